/*
 * Runs one statement on either an SQLite file or a server behind one interface: each method checks
 * whether m_sqlite holds a prepared statement, and otherwise works on the server. For a server,
 * bound values collect as text in m_values, and the SQL, with "?" rewritten to $n, runs at the
 * first step() with them, its whole result held in m_result. forEachRow() instead streams rows,
 * pointing m_streamed at each while the callback runs, and the readers look at m_streamed before
 * m_result. StoreTransaction pairs with it, beginning, committing and rolling back the same way on
 * either store.
 */
#include "StoreStatement.h"

#include "Connection.h"
#include "DataSetError.h"
#include "Params.h"
#include "PgConnection.h"

#include <charconv>
#include <sqlite3.h>

namespace dataset {

namespace {

// Hands the rows of a stream to the statement's reader one at a time.
class StreamedRows : public PgRowSink
{
public:
    StreamedRows(const RawValue *&current, const std::function<void()> &row)
        : m_current(current), m_row(row)
    {
    }
    void columns(const std::vector<PgColumn> &) override {}
    void row(const RawValue *values) override
    {
        // m_current refers to the statement's m_streamed, so its readers see this row during the
        // callback; clearing it afterwards makes them fall back to m_result.
        m_current = values;
        m_row();
        m_current = nullptr;
    }

private:
    const RawValue *&m_current;
    const std::function<void()> &m_row;
};

} // namespace

QString StoreStatement::numberedParameters(const QString &sql)
{
    QString numbered;
    numbered.reserve(sql.size() + 16);
    int parameter = 0;
    QChar quote;
    // Only a "?" outside single or double quotes is numbered; a doubled quote closes and reopens
    // the quote, so what follows stays inside. For example SELECT ? WHERE a = '?' AND b = ?
    // becomes SELECT $1 WHERE a = '?' AND b = $2.
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            numbered += QLatin1Char('$') + QString::number(++parameter);
            continue;
        }
        numbered += c;
    }
    return numbered;
}

StoreStatement::StoreStatement(Connection &connection, const QString &sql)
    : m_server(connection.server())
{
    if (m_server) {
        m_sql = numberedParameters(sql);
        return;
    }
    m_db = connection.handle();
    m_sqlite.emplace(m_db, sql.toUtf8());
}

void StoreStatement::bind(int index, long long value)
{
    if (m_sqlite) {
        m_sqlite->bind(index, value);
        return;
    }
    // The values grow to the highest index bound, and slots never bound go to the server as NULL:
    // binding index 3 first leaves slots 0 and 1 empty and sets slot 2.
    if (int(m_values.size()) < index)
        m_values.resize(std::size_t(index));
    m_values[std::size_t(index - 1)] = QByteArray::number(value);
}

void StoreStatement::bindText(int index, std::string_view utf8)
{
    if (m_sqlite) {
        m_sqlite->bindText(index, utf8.data(), int(utf8.size()));
        return;
    }
    if (int(m_values.size()) < index)
        m_values.resize(std::size_t(index));
    m_values[std::size_t(index - 1)] = QByteArray(utf8.data(), qsizetype(utf8.size()));
}

void StoreStatement::bindText(int index, const QString &text)
{
    if (m_sqlite) {
        m_sqlite->bindTransient(index, text.toUtf8());
        return;
    }
    if (int(m_values.size()) < index)
        m_values.resize(std::size_t(index));
    m_values[std::size_t(index - 1)] = text.toUtf8();
}

void StoreStatement::bindNull(int index)
{
    if (m_sqlite) {
        m_sqlite->bindNull(index);
        return;
    }
    if (int(m_values.size()) < index)
        m_values.resize(std::size_t(index));
    m_values[std::size_t(index - 1)].reset();
}

void StoreStatement::bindBlob(int index, const QByteArray &bytes)
{
    if (m_sqlite) {
        sqlite3_bind_blob(*m_sqlite, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    if (int(m_values.size()) < index)
        m_values.resize(std::size_t(index));
    // bytea's text form: \x and the bytes in hexadecimal.
    m_values[std::size_t(index - 1)] = QByteArrayLiteral("\\x") + bytes.toHex();
}

bool StoreStatement::step()
{
    if (m_sqlite) {
        const bool row = m_sqlite->step();
        // The count is taken once the statement is done, when sqlite3_changes covers this run.
        if (!row)
            m_changes = sqlite3_changes(m_db);
        return row;
    }
    // The server runs the statement once, with the values bound so far; m_row starts at -1 so the
    // first increment reads row 0, and an empty result returns false at once.
    if (!m_ran) {
        m_result = m_server->exec(m_sql, boundParams());
        m_changes = m_result.affectedRows();
        m_ran = true;
        m_row = -1;
    }
    return ++m_row < m_result.rowCount();
}

Params StoreStatement::boundParams() const
{
    Params params;
    for (const std::optional<QByteArray> &value : m_values)
        if (value)
            params.add(std::string_view(value->constData(), std::size_t(value->size())));
        else
            params.addNull();
    return params;
}

void StoreStatement::reset()
{
    if (m_sqlite) {
        m_sqlite->reset();
        return;
    }
    m_result = PgResult();
    // Clearing m_ran makes the next step() run the statement again; m_values is kept, so
    // parameters not bound again keep their values.
    m_ran = false;
    m_row = -1;
}

void StoreStatement::forEachRow(const std::function<void()> &row)
{
    if (m_sqlite) {
        while (m_sqlite->step())
            row();
        return;
    }
    StreamedRows rows(m_streamed, row);
    // Runs the SQL apart from m_result and m_ran, so no step() is needed before; each row reaches
    // row() while m_streamed points at it.
    m_server->readRows(m_sql, boundParams(), rows);
}

bool StoreStatement::isNull(int column) const
{
    if (m_sqlite)
        return sqlite3_column_type(*m_sqlite, column) == SQLITE_NULL;
    if (m_streamed)
        return m_streamed[column].isNull;
    return m_result.isNull(m_row, column);
}

long long StoreStatement::integer(int column) const
{
    if (m_sqlite)
        return m_sqlite->integer(column);
    const std::string_view text = utf8(column);
    long long value = 0;
    // On the server every value is text: NULL or text without leading digits leaves value at 0,
    // and only the leading digits count, so "12x" reads as 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string_view StoreStatement::utf8(int column) const
{
    if (m_sqlite)
        return m_sqlite->utf8(column);
    if (m_streamed)
        return m_streamed[column].isNull ? std::string_view() : m_streamed[column].text;
    return m_result.utf8(m_row, column);
}

QString StoreStatement::text(int column) const
{
    const std::string_view value = utf8(column);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

QByteArray StoreStatement::blob(int column) const
{
    if (m_sqlite)
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(*m_sqlite, column)),
                          sqlite3_column_bytes(*m_sqlite, column));
    const std::string_view text = utf8(column);
    // A value not in the \x form, NULL included, gives an empty array; \x0aff gives the two bytes
    // 0x0a and 0xff.
    if (text.size() < 2 || text.substr(0, 2) != "\\x")
        return QByteArray();
    return QByteArray::fromHex(QByteArray(text.data() + 2, qsizetype(text.size() - 2)));
}

long long StoreStatement::changes() const
{
    return m_changes;
}

StoreTransaction::StoreTransaction(Connection &connection, Use use) : m_server(connection.server())
{
    if (m_server) {
        // A reading transaction on the server is read-only at REPEATABLE READ, so every statement
        // in it sees the same snapshot.
        m_server->exec(use == Use::Reading ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ "
                                                            "READ ONLY")
                                           : QStringLiteral("BEGIN"));
        m_open = true;
        return;
    }
    // On a file m_open stays false, because the Transaction rolls itself back in its own
    // destructor.
    m_sqlite.emplace(connection.handle(), use == Use::Reading ? Transaction::Lock::Deferred
                                                              : Transaction::Lock::Immediate);
}

StoreTransaction::~StoreTransaction()
{
    if (!m_open)
        return;
    try {
        m_server->exec(QStringLiteral("ROLLBACK"));
    } catch (const DataSetError &) {
        // A connection that broke has lost the transaction already.
    }
}

void StoreTransaction::commit()
{
    if (m_sqlite) {
        m_sqlite->commit();
        return;
    }
    // Cleared before COMMIT runs, so a COMMIT that throws is not followed by a ROLLBACK from the
    // destructor.
    m_open = false;
    m_server->exec(QStringLiteral("COMMIT"));
}

} // namespace dataset
