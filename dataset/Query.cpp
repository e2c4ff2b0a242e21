#include "Query.h"

#include "Abort.h"
#include "Connection.h"
#include "DataSetError.h"
#include "PgConnection.h"
#include "PgResult.h"
#include "SplitFetch.h"
#include "SplitRead.h"
#include "SqliteValues.h"
#include "Statement.h"

#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace dataset {

namespace {

QString decode(const RawValue &value)
{
    return value.isNull ? QString()
                        : QString::fromUtf8(value.text.data(), qsizetype(value.text.size()));
}

// Hands the rows of a server's result to a row store.
class RowStoreSink : public PgRowSink
{
public:
    explicit RowStoreSink(RowStore &rows) : m_rows(rows) {}
    void columns(const std::vector<PgColumn> &) override {}
    void row(const RawValue *values) override { m_rows.append(values); }

private:
    RowStore &m_rows;
};

Params parameters(const QStringList &values)
{
    Params params;
    for (const QString &value : values)
        params.add(value);
    return params;
}

// The columns of a server's result as the fields see them: text types hold
// text, every other type is named for the type-mismatch message.
std::vector<ResultColumn> serverColumns(PgConnection &connection, const PgResult &description)
{
    // text, varchar, bpchar (char(n)) and name
    static const unsigned textTypes[] = {25, 1043, 1042, 19};
    std::vector<ResultColumn> columns;
    for (const PgColumn &column : description.columns()) {
        ResultColumn result;
        result.name = column.name;
        result.isText = std::find(std::begin(textTypes), std::end(textTypes), column.type) !=
                        std::end(textTypes);
        if (!result.isText)
            result.declaredType = connection
                                      .exec(QStringLiteral("SELECT format_type($1, NULL)"),
                                            Params().add((long long)column.type))
                                      .text(0, 0)
                                      .toUpper();
        columns.push_back(result);
    }
    return columns;
}

} // namespace

Query::Query(const QString &name, Connection *connection, QObject *parent)
    : QObject(parent), SQL(std::make_unique<StringList>()), m_connection(connection),
      m_writer(*connection), m_closedLayout{{}, m_writer, {}}, m_parallelLoadRows(splitMinimumRows)
{
    setObjectName(name);
}

Field *Query::AddField(const FieldDef &def)
{
    m_fields.push_back(std::make_unique<Field>(this, int(m_fields.size()), def));
    return m_fields.back().get();
}

Field *Query::FindField(const QString &fieldName) const
{
    for (const auto &field : m_fields)
        if (field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

Field *Query::FieldByName(const QString &fieldName) const
{
    Field *field = FindField(fieldName);
    if (!field)
        fail(QStringLiteral("Field '%1' not found").arg(fieldName));
    return field;
}

void Query::fail(const QString &text) const
{
    throw DataSetError(Name() + QStringLiteral(": ") + text);
}

void Query::checkActive() const
{
    if (!Active())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Query::checkEditing() const
{
    if (!editing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
}

int Query::RecordCount() const
{
    checkActive();
    return listedCount();
}

void Query::setRowOrder(std::shared_ptr<const std::vector<int>> order)
{
    checkActive();
    if (m_state == State::Insert)
        fail(QStringLiteral("Cannot list the rows in another order while a row is appended"));
    int current = -1;
    if (m_current >= 0) {
        const int stored = storedRow(m_current);
        if (!order)
            current = stored;
        else if (const auto at = std::find(order->begin(), order->end(), stored);
                 at != order->end())
            current = int(at - order->begin());
    }
    if (current < 0 && editing())
        fail(QStringLiteral("The row being edited must stay listed"));
    const int count = order ? int(order->size()) : m_rows.rowCount();
    if (current < 0 && count > 0)
        current = 0;
    emit aboutToReset();
    m_order = std::move(order);
    m_current = current;
    emit resetDone();
    emit currentRowChanged(m_current);
}

void Query::setState(State state)
{
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

void Query::Open()
{
    if (Active())
        return;
    try {
        load();
    } catch (...) {
        // A set that fails to open holds no rows. The memory that Close kept
        // is freed too, unless it still holds the closed rows intact for
        // restoreClosed().
        m_rows.abandon();
        throw;
    }
}

void Query::load()
{
    m_connection->Open();
    if (m_connection->isServer()) {
        m_connection->readWithReconnect([this] { loadFromServer(); });
        return;
    }
    const std::unique_ptr<Statement> stmt = prepared(SQL->Text(), Parameters);
    const std::vector<ResultColumn> columns = resultColumns(*stmt);
    bindFields(columns);
    setColumnNames(columns);
    m_writer.describe(*stmt);
    replaceRows([&] { fetch(*stmt, int(columns.size())); });
}

std::unique_ptr<Statement> Query::prepared(const QString &sql, const QStringList &parameters)
{
    std::unique_ptr<Statement> stmt;
    try {
        stmt = std::make_unique<Statement>(*m_connection, sql);
        for (int i = 0; i < parameters.size(); ++i) {
            const QByteArray value = parameters.at(i).toUtf8();
            stmt->bindTransient(i + 1, value);
        }
    } catch (const DataSetError &error) {
        const QString noTable = QStringLiteral("no such table: ");
        if (error.message().startsWith(noTable))
            throw DataSetError(
                QStringLiteral("数据库文件 '%1' 中没有表 '%2'")
                    .arg(m_connection->databasePath(), error.message().mid(noTable.size())));
        throw;
    }
    return stmt;
}

void Query::setColumnNames(const std::vector<ResultColumn> &columns)
{
    m_columnNames.clear();
    for (const ResultColumn &column : columns)
        m_columnNames.append(column.name);
}

namespace {

// Asks the reading apart, every thousand steps of SQLite's, whether to stop.
int stopWhenAsked(void *stopped)
{
    return (*static_cast<std::function<bool()> *>(stopped))() ? 1 : 0;
}

} // namespace

bool Query::reopenApart(const QString &sql, const QStringList &parameters,
                        const std::function<void(const ApartRead &read)> &readApart)
{
    if (m_state != State::Browse || m_connection->isServer() || m_connection->Damaged() ||
        !sqlite3_get_autocommit(m_connection->handle()))
        return false;
    // Everything that can fail on the set's own connection is done here,
    // before the read: a statement that fails, or whose columns the fields do
    // not find, is left to the usual load, which reports it.
    std::vector<ResultColumn> columns;
    std::vector<int> fieldColumn;
    SqliteRowWriter writer = m_writer;
    try {
        const std::unique_ptr<Statement> stmt = prepared(sql, parameters);
        columns = resultColumns(*stmt);
        fieldColumn = fieldColumns(columns);
        writer.describe(*stmt);
    } catch (const DataSetError &) {
        return false;
    }
    // The reading thread gets copies of its own.
    const QByteArray file(sqlite3_db_filename(m_connection->handle(), "main"));
    const QByteArray text = sql.toUtf8();
    std::vector<QByteArray> values;
    for (const QString &parameter : parameters)
        values.push_back(parameter.toUtf8());
    const int columnCount = int(columns.size());
    RowStore apart(columnCount);
    bool read = false;
    readApart([&](const std::function<bool()> &stopped) {
        sqlite3 *handle = nullptr;
        const int opened = sqlite3_open_v2(file.constData(), &handle,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        // Closed after the statement below is finalized.
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(handle, sqlite3_close_v2);
        if (opened != SQLITE_OK)
            return;
        sqlite3_busy_timeout(db.get(), Connection::busyTimeoutMs);
        std::function<bool()> stop = stopped;
        sqlite3_progress_handler(db.get(), 1000, stopWhenAsked, &stop);
        Statement apartStmt(db.get(), text, Statement::NoThrow());
        if (apartStmt.prepareResult() != SQLITE_OK ||
            sqlite3_column_count(apartStmt) != columnCount)
            return;
        for (std::size_t i = 0; i < values.size(); ++i)
            apartStmt.bindTransient(int(i) + 1, values[i]);
        read = readRows(apartStmt, apart) == SQLITE_DONE;
    });
    if (!read)
        return false;
    Close();
    SQL->Clear();
    SQL->Add(sql);
    Parameters = parameters;
    m_fieldColumn = std::move(fieldColumn);
    setColumnNames(columns);
    m_writer = writer;
    replaceRows([&] {
        m_rows.recycle(columnCount);
        m_loadThreads = 1;
        m_rows.appendRows(std::move(apart));
        m_rows.releaseSpare();
    });
    return true;
}

void Query::bindFields(const std::vector<ResultColumn> &columns)
{
    m_fieldColumn = fieldColumns(columns);
}

std::vector<int> Query::fieldColumns(const std::vector<ResultColumn> &columns) const
{
    std::vector<int> fieldColumn(m_fields.size(), -1);
    for (const auto &field : m_fields) {
        int column = -1;
        for (int c = 0; c < int(columns.size()) && column < 0; ++c)
            if (columns[std::size_t(c)].name.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                column = c;
        if (column < 0)
            fail(QStringLiteral("Field '%1' not found").arg(field->DisplayLabel()));
        const ResultColumn &result = columns[std::size_t(column)];
        if (!result.isText)
            fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                     .arg(field->DisplayLabel(),
                          field->Kind() == TextKind::Wide ? QStringLiteral("WideString")
                                                          : QStringLiteral("String"),
                          result.declaredType.isEmpty() ? QStringLiteral("BLOB")
                                                        : result.declaredType));
        fieldColumn[std::size_t(field->Index())] = column;
    }
    return fieldColumn;
}

void Query::loadFromServer()
{
    PgConnection &server = *m_connection->server();
    const QString sql = SQL->Text();
    const PgResult description = server.describe(sql);
    const std::vector<ResultColumn> columns = serverColumns(server, description);
    bindFields(columns);
    setColumnNames(columns);
    m_serverWriter.describe(server, description);
    m_connection->noteWritable(m_serverWriter.writable());
    replaceRows([&] {
        m_rows.recycle(int(columns.size()));
        m_loadThreads = 1;
        RowStoreSink sink(m_rows);
        server.readRows(sql, parameters(Parameters), sink);
        m_rows.releaseSpare();
    });
}

void Query::replaceRows(const std::function<void()> &fill)
{
    emit aboutToReset();
    m_keyIndex.clear();
    try {
        fill();
    } catch (...) {
        emit resetDone();
        throw;
    }
    m_order.reset();
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_state = State::Browse;
    emit resetDone();
    emit stateChanged();
    emit currentRowChanged(m_current);
}

bool Query::canRefreshRows() const
{
    return Active() && m_connection->isServer() && m_serverWriter.keyColumn() >= 0;
}

QString Query::refreshStatement() const
{
    if (!canRefreshRows())
        return QString();
    QString key = m_serverWriter.columnNames().at(m_serverWriter.keyColumn());
    key.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QStringLiteral("SELECT * FROM (%1) AS listed WHERE listed.\"%2\" = ANY($%3)")
        .arg(SQL->Text(), key)
        .arg(Parameters.size() + 1);
}

void Query::refreshRows(const std::vector<QByteArray> &keys, const RowStore &rows)
{
    if (m_state != State::Browse || !canRefreshRows() || rows.columnCount() != m_rows.columnCount())
        return;
    const int keyColumn = m_serverWriter.keyColumn();
    std::unordered_map<std::string_view, int> fresh;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const RawValue key = rows.value(r, keyColumn);
        if (!key.isNull)
            fresh.emplace(key.text, r);
    }
    // What becomes of each key's row, found before anything changes.
    std::vector<std::pair<int, int>> replaced; // fetched row, row of rows
    std::vector<int> added;                    // row of rows
    std::vector<int> gone;                     // fetched row
    std::unordered_set<std::string_view> seen;
    for (const QByteArray &key : keys) {
        const std::string_view wanted(key.constData(), std::size_t(key.size()));
        if (!seen.insert(wanted).second)
            continue;
        const int stored = m_keyIndex.find(m_rows, keyColumn, wanted);
        const auto at = fresh.find(wanted);
        if (at != fresh.end() && stored >= 0)
            replaced.emplace_back(stored, at->second);
        else if (at != fresh.end())
            added.push_back(at->second);
        else if (stored >= 0)
            gone.push_back(stored);
    }
    std::sort(gone.begin(), gone.end());
    std::vector<RawValue> values;
    const auto replace = [&] {
        for (const auto &[stored, row] : replaced) {
            rows.values(row, values);
            m_rows.replace(stored, values.data());
        }
    };
    // Under another order only rows replaced where they are listed keep it.
    std::vector<int> listed;
    if (m_order) {
        listed.assign(std::size_t(m_rows.rowCount()), -1);
        for (std::size_t at = 0; at < m_order->size(); ++at)
            listed[std::size_t((*m_order)[at])] = int(at);
        const bool inPlace = added.empty() && gone.empty() &&
                             std::all_of(replaced.begin(), replaced.end(), [&](const auto &change) {
                                 return listed[std::size_t(change.first)] >= 0;
                             });
        if (!inPlace) {
            changeUnderOrder(
                [&] {
                    replace();
                    for (const int row : added) {
                        rows.values(row, values);
                        m_rows.append(values.data());
                        m_keyIndex.add(m_rows, keyColumn, m_rows.rowCount() - 1);
                    }
                    for (auto stored = gone.rbegin(); stored != gone.rend(); ++stored)
                        m_rows.remove(*stored);
                    if (!gone.empty())
                        m_keyIndex.clear();
                },
                gone);
            return;
        }
    }
    for (const auto &[stored, row] : replaced) {
        const int at = m_order ? listed[std::size_t(stored)] : stored;
        emit rowAboutToBeWritten(at);
        rows.values(row, values);
        m_rows.replace(stored, values.data());
        emit rowDataChanged(at);
    }
    for (const int row : added) {
        const int at = m_rows.rowCount();
        emit rowAboutToBeAppended(at);
        rows.values(row, values);
        m_rows.append(values.data());
        m_keyIndex.add(m_rows, keyColumn, at);
        emit rowAppended(at);
        if (m_current < 0) {
            m_current = at;
            emit currentRowChanged(m_current);
        }
    }
    if (gone.empty())
        return;
    removeRows(std::vector<int>(gone.rbegin(), gone.rend()));
    // The rows after them have moved up: their places are read again at the
    // next refresh.
    m_keyIndex.clear();
}

void Query::removeRows(const std::vector<int> &removed)
{
    for (const int row : removed) {
        const int before = m_current;
        emit rowAboutToBeRemoved(row);
        m_rows.remove(row);
        if (m_current > row || m_current >= m_rows.rowCount())
            --m_current;
        emit rowRemoved(row);
        if (m_current != before || row == before)
            emit currentRowChanged(m_current);
    }
}

int Query::listedAt(int stored) const
{
    if (!m_order)
        return stored;
    const auto at = std::find(m_order->begin(), m_order->end(), stored);
    return at != m_order->end() ? int(at - m_order->begin()) : -1;
}

void Query::changeUnderOrder(const std::function<void()> &change, const std::vector<int> &removed)
{
    // Whether a row that another order left out or that was not there
    // belongs in it is not known here: the change lists all rows again, in
    // the order they were read, as a load does. The current row stays
    // current; when it is gone, the row now at its place.
    int stored = m_current >= 0 ? storedRow(m_current) : 0;
    stored -= int(std::lower_bound(removed.begin(), removed.end(), stored) - removed.begin());
    emit aboutToReset();
    change();
    m_order.reset();
    m_current = std::min(stored, m_rows.rowCount() - 1);
    emit resetDone();
    emit currentRowChanged(m_current);
}

void Query::fetch(const Statement &stmt, int columns)
{
    m_rows.recycle(columns);
    m_loadThreads = 1;
    // A damaged file is read on one thread, up to the damage; a statement
    // with parameters in one piece.
    if (!m_connection->Damaged() && Parameters.isEmpty() &&
        fetchSplit(m_connection->handle(), SQL->Text(), m_writer.soleTable(), m_parallelLoadRows,
                   m_rows))
        m_loadThreads = 2;
    else
        readResult(*m_connection, stmt, m_rows);
    m_rows.releaseSpare();
}

void Query::Close()
{
    if (!Active())
        return;
    emit aboutToReset();
    dropEdit();
    m_closedLayout = {m_fieldColumn, m_writer, m_serverWriter};
    // The rows' memory is kept for the Open that normally follows.
    m_rows.recycle(0);
    m_keyIndex.clear();
    m_order.reset();
    m_current = -1;
    m_state = State::Inactive;
    emit resetDone();
    emit stateChanged();
    emit currentRowChanged(-1);
}

bool Query::restoreClosed()
{
    if (Active())
        return false;
    emit aboutToReset();
    if (!m_rows.restoreRecycled()) {
        emit resetDone();
        return false;
    }
    m_fieldColumn = m_closedLayout.fieldColumn;
    m_writer = m_closedLayout.writer;
    m_serverWriter = m_closedLayout.serverWriter;
    m_order.reset();
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_state = State::Browse;
    emit resetDone();
    emit stateChanged();
    emit currentRowChanged(m_current);
    return true;
}

void Query::dropEdit()
{
    m_buffer.clear();
    m_assigned.clear();
    m_modified = false;
}

void Query::Edit()
{
    checkActive();
    if (editing())
        return;
    if (listedCount() == 0) {
        Append();
        return;
    }
    std::vector<RawValue> raw;
    m_rows.values(storedRow(m_current), raw);
    m_buffer.assign(raw.size(), Value{});
    for (std::size_t c = 0; c < raw.size(); ++c)
        m_buffer[c] = {QByteArray(raw[c].text.data(), qsizetype(raw[c].text.size())),
                       raw[c].isNull};
    m_assigned.assign(raw.size(), false);
    m_modified = false;
    setState(State::Edit);
}

void Query::Append()
{
    checkActive();
    postOrCancelPendingChange();
    const int row = listedCount();
    m_rowBeforeInsert = m_current;
    emit rowAboutToBeAppended(row);
    if (m_order) {
        // The new row is listed last.
        auto order = std::make_shared<std::vector<int>>(*m_order);
        order->push_back(m_rows.rowCount());
        m_order = std::move(order);
    }
    m_rows.appendNulls();
    m_buffer.assign(std::size_t(m_rows.columnCount()), Value{});
    m_assigned.assign(m_buffer.size(), false);
    m_modified = false;
    m_current = row;
    m_state = State::Insert;
    emit rowAppended(row);
    if (OnNewRecord) {
        m_inNewRecord = true;
        try {
            OnNewRecord();
        } catch (...) {
            m_inNewRecord = false;
            throw;
        }
        m_inNewRecord = false;
    }
    emit stateChanged();
    emit currentRowChanged(row);
}

void Query::Post()
{
    checkEditing();
    takePendingText();
    writeRow();
}

// The controls hand their pending text to the fields; the row's change is
// announced once for all of them.
void Query::takePendingText()
{
    m_rowChangeHeld = true;
    m_rowChangePending = false;
    const auto release = [this] {
        m_rowChangeHeld = false;
        if (m_rowChangePending)
            emit rowDataChanged(m_current);
    };
    try {
        emit updateRecord();
    } catch (...) {
        release();
        throw;
    }
    release();
}

void Query::writeRow()
{
    const bool server = m_connection->isServer();
    if (!(server ? m_serverWriter.canWrite() : m_writer.canWrite()))
        fail(QStringLiteral("The result of this statement cannot be changed"));
    if (m_connection->Damaged())
        throw m_connection->damagedError();
    if (server && m_connection->FileReadOnly())
        throw m_connection->readOnlyError();
    // A server connection lost since the last statement is made again: a
    // save after an outage goes through once the server is back.
    if (server)
        m_connection->Open();
    std::vector<RawValue> edited(m_buffer.size());
    for (std::size_t c = 0; c < m_buffer.size(); ++c)
        edited[c] = {
            std::string_view(m_buffer[c].text.constData(), std::size_t(m_buffer[c].text.size())),
            m_buffer[c].isNull};
    emit rowAboutToBeWritten(m_current);
    if (server) {
        const int stored = storedRow(m_current);
        const int keyColumn = m_serverWriter.keyColumn();
        const RawValue keyBefore = keyColumn >= 0 ? m_rows.value(stored, keyColumn) : RawValue{};
        const std::string keyWas(keyBefore.text);
        m_serverWriter.write(*m_connection->server(), m_rows, stored, edited, m_assigned,
                             m_state == State::Insert);
        // A new row is found by its key from now on; a row whose key
        // changed is no longer where the index has it.
        if (keyColumn >= 0) {
            if (m_state == State::Insert)
                m_keyIndex.add(m_rows, keyColumn, stored);
            else if (m_rows.value(stored, keyColumn).text != keyWas)
                m_keyIndex.clear();
        }
    } else {
        m_writer.write(m_rows, storedRow(m_current), edited, m_assigned, m_state == State::Insert);
    }
    dropEdit();
    setState(State::Browse);
    emit rowDataChanged(m_current);
}

void Query::Cancel()
{
    if (!editing())
        return;
    if (m_state == State::Insert) {
        // Back in browse first: whatever the removal signals set off finds no
        // pending row to post or cancel a second time.
        const int row = m_current;
        dropEdit();
        m_state = State::Browse;
        emit rowAboutToBeRemoved(row);
        m_rows.remove(storedRow(row));
        if (m_order) {
            auto order = std::make_shared<std::vector<int>>(*m_order);
            order->pop_back();
            m_order = std::move(order);
        }
        m_current = m_rowBeforeInsert >= 0 && m_rowBeforeInsert < listedCount() ? m_rowBeforeInsert
                                                                                : listedCount() - 1;
        emit rowRemoved(row);
        emit stateChanged();
        emit currentRowChanged(m_current);
        return;
    }
    dropEdit();
    setState(State::Browse);
    emit rowDataChanged(m_current);
}

void Query::postOrCancelPendingChange()
{
    if (!editing())
        return;
    takePendingText();
    if (!m_modified) {
        Cancel();
        return;
    }
    if (BeforeMovePost && !BeforeMovePost())
        throw Abort();
    writeRow();
}

void Query::moveTo(int row)
{
    checkActive();
    postOrCancelPendingChange();
    const int count = listedCount();
    if (count == 0)
        return;
    row = std::clamp(row, 0, count - 1);
    if (row != m_current) {
        m_current = row;
        emit currentRowChanged(row);
    }
}

void Query::First()
{
    moveTo(0);
}

// Prior and Next count from the row that was current before a pending change
// was posted or cancelled: a new row that is dropped then no longer shifts the
// target.
void Query::Prior()
{
    checkActive();
    const int from = m_current;
    postOrCancelPendingChange();
    moveTo(from - 1);
}

void Query::Next()
{
    checkActive();
    const int from = m_current;
    postOrCancelPendingChange();
    moveTo(from + 1);
}

void Query::Last()
{
    checkActive();
    postOrCancelPendingChange();
    moveTo(listedCount() - 1);
}

void Query::MoveTo(int row)
{
    moveTo(row);
}

QString Query::fieldValue(int fieldIndex) const
{
    if (m_current < 0)
        return QString();
    return cellText(m_current, m_fields[std::size_t(fieldIndex)].get());
}

bool Query::fieldIsNull(int fieldIndex) const
{
    if (m_current < 0)
        return true;
    return cellIsNull(m_current, m_fields[std::size_t(fieldIndex)].get());
}

QString Query::cellText(int row, const Field *field) const
{
    if (!Active() || row < 0 || row >= listedCount())
        return QString();
    const int column = m_fieldColumn[std::size_t(field->Index())];
    QString text;
    if (row == m_current && editing())
        text = QString::fromUtf8(m_buffer[std::size_t(column)].text);
    else
        text = decode(m_rows.value(storedRow(row), column));
    // A value that another program stored longer than the field is never
    // handed on whole.
    return cutToSize(field->Kind(), text, field->Size());
}

QString Query::columnText(const QString &columnName) const
{
    const int column = columnIndex(columnName);
    if (!Active() || m_current < 0 || m_current >= listedCount() || column < 0)
        return QString();
    return decode(m_rows.value(storedRow(m_current), column));
}

int Query::columnIndex(const QString &columnName) const
{
    for (int c = 0; c < m_columnNames.size(); ++c) {
        if (m_columnNames.at(c).compare(columnName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void Query::dropRows(std::vector<int> rows)
{
    checkActive();
    if (m_state != State::Browse)
        fail(QStringLiteral("Rows can be dropped in browse mode only"));
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    std::vector<int> stored;
    stored.reserve(rows.size());
    for (const int row : rows)
        stored.push_back(storedRow(row));
    if (m_order)
        std::sort(stored.begin(), stored.end());
    // The listed rows before the current one that go.
    const int before = int(std::lower_bound(rows.begin(), rows.end(), m_current) - rows.begin());
    emit aboutToReset();
    m_rows.removeRows(stored);
    m_keyIndex.clear();
    if (m_order) {
        // Each stored row that stays moves up by the rows below it that went.
        auto order = std::make_shared<std::vector<int>>();
        order->reserve(m_order->size() - rows.size());
        for (const int row : *m_order) {
            const auto below = std::lower_bound(stored.begin(), stored.end(), row);
            if (below == stored.end() || *below != row)
                order->push_back(row - int(below - stored.begin()));
        }
        m_order = std::move(order);
    }
    m_current = std::min(m_current - before, listedCount() - 1);
    emit resetDone();
    emit currentRowChanged(m_current);
}

bool Query::cellIsNull(int row, const Field *field) const
{
    if (!Active() || row < 0 || row >= listedCount())
        return true;
    const int column = m_fieldColumn[std::size_t(field->Index())];
    if (row == m_current && editing())
        return m_buffer[std::size_t(column)].isNull;
    return m_rows.value(storedRow(row), column).isNull;
}

void Query::setFieldValue(int fieldIndex, const QString &value)
{
    checkEditing();
    const Field *field = m_fields[std::size_t(fieldIndex)].get();
    const std::size_t column = std::size_t(m_fieldColumn[std::size_t(fieldIndex)]);
    const QByteArray text = cutToSize(field->Kind(), value, field->Size()).toUtf8();
    Value &slot = m_buffer[column];
    const bool same = !slot.isNull && slot.text == text;
    slot = {text, false};
    m_assigned[column] = true;
    if (same)
        return;
    if (!m_inNewRecord)
        m_modified = true;
    if (m_rowChangeHeld)
        m_rowChangePending = true;
    else
        emit rowDataChanged(m_current);
}

} // namespace dataset
