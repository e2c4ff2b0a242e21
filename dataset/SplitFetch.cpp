#include "SplitFetch.h"

#include "RowStore.h"
#include "SplitRead.h"
#include "SqliteValues.h"
#include "Statement.h"

#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace dataset {

bool fetchSplit(sqlite3 *db, const QString &sql, const QString &table, int minimumRows,
                RowStore &rows)
{
    const QByteArray file(sqlite3_db_filename(db, "main"));
    if (table.isEmpty() || file.isEmpty())
        return false;
    const std::optional<RowidSplit> split = splitByRowid(db, sql, table, minimumRows);
    if (!split)
        return false;
    // Range 0 goes straight into rows, every other range into a store of its
    // own. Each reading thread has memory of its own, half of what rows kept:
    // it hands that to each range it reads and takes back what is left after.
    std::vector<RowStore *> stores{&rows};
    std::vector<std::unique_ptr<RowStore>> owned;
    for (int i = 1; i < split->ranges(); ++i) {
        owned.push_back(std::make_unique<RowStore>(rows.columnCount()));
        stores.push_back(owned.back().get());
    }
    RowStore callingThreadMemory(rows.columnCount());
    RowStore secondThreadMemory(rows.columnCount());
    rows.shareSpare(secondThreadMemory);
    rows.giveSpare(callingThreadMemory);
    RowStore *readerMemory[] = {&callingThreadMemory, &secondThreadMemory};
    const bool complete = readSplit(
        file, *split, [&stores, &readerMemory](int reader, int range, const Statement &stmt) {
            RowStore &rangeRows = *stores[std::size_t(range)];
            RowStore &memory = *readerMemory[reader];
            memory.giveSpare(rangeRows);
            const bool read = readRows(stmt, rangeRows) == SQLITE_DONE;
            rangeRows.giveSpare(memory);
            return read;
        });
    for (const auto &rangeRows : owned)
        rows.appendRows(std::move(*rangeRows));
    rows.appendRows(std::move(callingThreadMemory));
    rows.appendRows(std::move(secondThreadMemory));
    if (!complete) {
        rows.dropRows();
        return false;
    }
    return true;
}

} // namespace dataset
