#include "SplitRead.h"

#include "Connection.h"
#include "DataSetError.h"
#include "SqlQuote.h"
#include "Statement.h"

#include <QStringList>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace dataset {

namespace {

// The lines of the statement's query plan; empty when it does not prepare.
QStringList queryPlan(sqlite3 *db, const QString &sql)
{
    QStringList lines;
    try {
        Statement plan(db, (QStringLiteral("explain query plan ") + sql).toUtf8());
        while (plan.step())
            lines.append(plan.text(3));
    } catch (const DataSetError &) {
        // A plan that cannot be read or ends early shows no more lines.
    }
    return lines;
}

// Where the first WHERE outside brackets, quotes and comments starts; -1 when
// there is none.
qsizetype topLevelWhere(const QString &sql)
{
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    int depth = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const auto skipTo = [&](const QString &end) {
            const qsizetype at = sql.indexOf(end, i + 1);
            i = at < 0 ? sql.size() : at + end.size() - 1;
        };
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            skipTo(QString(c)); // a doubled quote reads as two quoted texts in a row
        else if (c == QLatin1Char('['))
            skipTo(QStringLiteral("]"));
        else if (sql.mid(i, 2) == QLatin1String("--"))
            skipTo(QStringLiteral("\n"));
        else if (sql.mid(i, 2) == QLatin1String("/*"))
            skipTo(QStringLiteral("*/"));
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && (i == 0 || !isWordChar(sql[i - 1])) &&
                 sql.mid(i, 5).compare(QLatin1String("where"), Qt::CaseInsensitive) == 0 &&
                 (i + 5 == sql.size() || !isWordChar(sql[i + 5])))
            return i;
    }
    return -1;
}

// The statement narrowed to the rows whose rowid satisfies bound ("rowid < ?").
// The bound starts a line of its own: a comment at the end of the statement
// cannot swallow it.
QString withRowidBound(const QString &sql, const QString &bound)
{
    const qsizetype where = topLevelWhere(sql);
    if (where < 0)
        return sql + QStringLiteral("\nwhere ") + bound;
    return sql.left(where) + QStringLiteral("where (") + sql.mid(where + 5) +
           QStringLiteral("\n) and ") + bound;
}

constexpr int splitRanges = 8;

// The ranges of one split read, shared by the reading threads.
struct SplitState
{
    const QByteArray &file;
    const RowidSplit &split;
    const std::function<bool(int, int, const Statement &)> &readRange;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
};

// Reads the next unread range, again and again, over a connection of its own.
// A range that fails marks the read failed; a thread that cannot open leaves
// its ranges to the other.
void readRanges(SplitState &state, int reader)
{
    sqlite3 *handle = nullptr;
    const int opened = sqlite3_open_v2(state.file.constData(), &handle,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Closed after the statement below is finalized, also when a read throws.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(handle, sqlite3_close_v2);
    if (opened != SQLITE_OK)
        return;
    sqlite3_busy_timeout(db.get(), Connection::busyTimeoutMs);
    const Statement stmt(db.get(), state.split.sql, Statement::NoThrow());
    if (stmt.prepareResult() != SQLITE_OK)
        return;
    const int last = sqlite3_bind_parameter_count(stmt);
    for (int i = state.next++; i < state.split.ranges() && !state.failed; i = state.next++) {
        sqlite3_bind_int64(stmt, last - 1, state.split.first[std::size_t(i)]);
        sqlite3_bind_int64(stmt, last, state.split.first[std::size_t(i) + 1] - 1);
        const bool read = state.readRange(reader, i, stmt);
        sqlite3_reset(stmt);
        if (!read) {
            state.failed = true;
            return;
        }
        ++state.done;
    }
}

} // namespace

std::optional<RowidSplit> splitByRowid(sqlite3 *db, QString sql, const QString &table,
                                       int minimumRows)
{
    while (!sql.isEmpty() && (sql.back().isSpace() || sql.back() == QLatin1Char(';')))
        sql.chop(1);
    if (queryPlan(db, sql) != QStringList{QStringLiteral("SCAN ") + table})
        return std::nullopt;
    sqlite3_int64 low = 0;
    sqlite3_int64 high = 0;
    {
        // Each in a query of its own: SQLite finds a lone min() or max() of the
        // rowid at one end of the table, but both in one query by a full scan.
        Statement span(db, QStringLiteral("select (select min(rowid) from %1), (select "
                                          "max(rowid) from %1)")
                               .arg(quoteIdentifier(table))
                               .toUtf8());
        if (sqlite3_step(span.get()) != SQLITE_ROW ||
            sqlite3_column_type(span.get(), 0) == SQLITE_NULL)
            return std::nullopt;
        low = sqlite3_column_int64(span.get(), 0);
        high = sqlite3_column_int64(span.get(), 1);
    }
    if (high - low < sqlite3_int64(minimumRows) - 1)
        return std::nullopt;
    const QString range = withRowidBound(sql, QStringLiteral("rowid between ? and ?"));
    const QStringList plan = queryPlan(db, range);
    if (plan.size() != 1 ||
        !plan.front().startsWith(
            QStringLiteral("SEARCH %1 USING INTEGER PRIMARY KEY (rowid").arg(table)))
        return std::nullopt;
    RowidSplit split{range.toUtf8(), {std::numeric_limits<long long>::min()}};
    const sqlite3_int64 span = high - low + 1;
    for (int i = 1; i < splitRanges; ++i)
        split.first.push_back(low + span / splitRanges * i);
    split.first.push_back(std::numeric_limits<long long>::max());
    return split;
}

bool readSplit(const QByteArray &file, const RowidSplit &split,
               const std::function<bool(int reader, int range, const Statement &stmt)> &readRange)
{
    SplitState state{file, split, readRange};
    std::exception_ptr failure;
    std::thread there([&state, &failure] {
        try {
            readRanges(state, 1);
        } catch (...) {
            state.failed = true;
            failure = std::current_exception();
        }
    });
    try {
        readRanges(state, 0);
    } catch (...) {
        state.failed = true;
        there.join();
        throw;
    }
    there.join();
    if (failure)
        std::rethrow_exception(failure);
    return state.done == split.ranges() && !state.failed;
}

} // namespace dataset
