#include "Export.h"

#include "CardTable.h"
#include "Connection.h"
#include "Error.h"
#include "OpenCardFile.h"
#include "Statement.h"
#include "VCardWriter.h"

#include <QFile>
#include <algorithm>
#include <sqlite3.h>

namespace cardfile {

namespace {

// How much is gathered before it is written out.
constexpr qsizetype flushSize = 1 << 16;

} // namespace

ExportResult exportCards(const QString &path, QIODevice &out, const ExportOptions &options,
                         const Progress &progress)
{
    dataset::Connection connection;
    openCardTable(connection, path, Access::ReadOnly);
    sqlite3 *db = connection.handle();

    std::vector<long long> ids = options.ids.value_or(std::vector<long long>());
    std::sort(ids.begin(), ids.end());
    ProgressMeter meter(progress);
    {
        const dataset::Statement last(db, QByteArrayLiteral("SELECT max(rowid) FROM Dept"),
                                      dataset::Statement::NoThrow());
        if (last.prepareResult() == SQLITE_OK && sqlite3_step(last) == SQLITE_ROW)
            meter.setTotal(sqlite3_column_int64(last, 0));
    }
    const dataset::Statement cards(
        db, QStringLiteral("SELECT rowid, %1 FROM Dept%2 ORDER BY rowid")
                .arg(cardColumnNames().join(QLatin1Char(',')),
                     options.withDeleted ? QString()
                                         : QStringLiteral(" WHERE del='%1'").arg(store::liveFlag))
                .toUtf8());

    const bool vcard = options.format == ExportOptions::Format::VCard;
    CsvWriter csv(options.encoding, options.withDeleted);
    const VCardWriter vcards(options.withDeleted);
    QByteArray buffer;
    const auto flush = [&](bool always) {
        if (!always && buffer.size() < flushSize)
            return;
        if (out.write(buffer) != buffer.size())
            throw Error(Error::Kind::CannotWrite, QString(), out.errorString());
        buffer.clear();
    };
    if (!vcard)
        buffer += csv.header();
    ExportResult result;
    Card card(column::Count);
    int rc;
    while ((rc = sqlite3_step(cards)) == SQLITE_ROW) {
        const long long key = sqlite3_column_int64(cards, 0);
        meter.set(key);
        if (options.ids && !std::binary_search(ids.begin(), ids.end(), key))
            continue;
        for (int c = 0; c < column::Count; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(cards, c + 1));
            if (text)
                card[std::size_t(c)] = QString::fromUtf8(text, sqlite3_column_bytes(cards, c + 1));
            else
                card[std::size_t(c)].reset();
        }
        if (vcard)
            vcards.append(buffer, card);
        else
            csv.append(buffer, card);
        ++result.cards;
        flush(false);
    }
    if (rc != SQLITE_DONE)
        throw Error(Error::Kind::CannotRead, path, QString::fromUtf8(sqlite3_errmsg(db)));
    flush(true);
    return result;
}

ExportResult exportCards(const QString &path, const QString &target, NewFile::Replace replace,
                         const ExportOptions &options, const Progress &progress)
{
    NewFile file(QFile::encodeName(target), replace);
    ExportResult result;
    try {
        result = exportCards(path, file.device(), options, progress);
    } catch (const Error &error) {
        if (error.kind != Error::Kind::CannotWrite)
            throw;
        throw Error(Error::Kind::CannotWrite, target, error.reason);
    }
    file.commit();
    return result;
}

} // namespace cardfile
