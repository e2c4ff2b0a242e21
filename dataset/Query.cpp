/*
 * Query is a dataset over one SQL statement, read either from a local database file through
 * Statement or from a PostgreSQL server through PgConnection, with all rows kept in a RowStore. A
 * load binds each Field to a result column by name, describes the writable table to the matching
 * writer, and fills the store inside replaceRows, which frames the fill with reset signals. An
 * optional shared order lists stored rows in another sequence; m_current counts listed positions
 * and storedRow converts them. Editing copies the current row into m_buffer, and Post or any move
 * writes it back through the writer while Cancel drops it or removes an appended row. Close keeps
 * the row memory and layout so that restoreClosed can bring the same rows back.
 */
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
#include <string>

namespace dataset {

namespace {

// NULL becomes a default QString; any other value is decoded from its UTF-8 bytes.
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
    // The column list is ignored: loadFromServer sizes the store with recycle before the read
    // starts.
    void columns(const std::vector<PgColumn> &) override {}
    void row(const RawValue *values) override { m_rows.append(values); }

private:
    RowStore &m_rows;
};

// Each value goes as a text parameter in list order, so $1 is the first entry.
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
        // Every other column costs one format_type query, and its name is upper-cased, so a
        // numeric column is reported as NUMERIC.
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

// m_closedLayout holds what restoreClosed copies back; it starts from the local writer with no
// field columns. The split-load threshold starts at splitMinimumRows.
Query::Query(const QString &name, Connection *connection, QObject *parent)
    : QObject(parent), SQL(std::make_unique<StringList>()), m_connection(connection),
      m_writer(*connection), m_closedLayout{{}, m_writer, {}}, m_parallelLoadRows(splitMinimumRows)
{
    setObjectName(name);
}

Field *Query::AddField(const FieldDef &def)
{
    // A field's index is its position in m_fields, which bindFields uses to index m_fieldColumn.
    m_fields.push_back(std::make_unique<Field>(this, int(m_fields.size()), def));
    return m_fields.back().get();
}

Field *Query::FindField(const QString &fieldName) const
{
    // Names compare case-insensitively, and the first matching field wins when two share a name.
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
    // A new order has no place for the row being appended, so the change is refused in Insert
    // state.
    if (m_state == State::Insert)
        fail(QStringLiteral("Cannot list the rows in another order while a row is appended"));
    // The current row keeps its stored row: with no order its listed position equals the stored
    // index; otherwise it is looked up in the new order and stays -1 when that order leaves it
    // out.
    int current = -1;
    if (m_current >= 0) {
        const int stored = storedRow(m_current);
        if (!order)
            current = stored;
        else if (const auto at = std::find(order->begin(), order->end(), stored);
                 at != order->end())
            current = int(at - order->begin());
    }
    // In Edit state the buffer belongs to the current row, so an order that would drop it is
    // refused before anything changes.
    if (current < 0 && editing())
        fail(QStringLiteral("The row being edited must stay listed"));
    const int count = order ? int(order->size()) : m_rows.rowCount();
    // When the old current row is not listed, the first listed row becomes current; with no listed
    // rows it stays -1.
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
    // The server path runs entirely inside readWithReconnect and returns; the rest reads a local
    // file.
    m_connection->Open();
    if (m_connection->isServer()) {
        m_connection->readWithReconnect([this] { loadFromServer(); });
        return;
    }
    std::unique_ptr<Statement> stmt;
    try {
        stmt = std::make_unique<Statement>(*m_connection, SQL->Text());
        // Parameters bind to positions 1 to n in list order, as UTF-8.
        for (int i = 0; i < Parameters.size(); ++i) {
            const QByteArray value = Parameters.at(i).toUtf8();
            stmt->bindTransient(i + 1, value);
        }
    } catch (const DataSetError &error) {
        // A "no such table: " error is reworded to name the database file and the table, taken
        // from the text after that prefix; any other error passes on unchanged.
        const QString noTable = QStringLiteral("no such table: ");
        if (error.message().startsWith(noTable))
            throw DataSetError(
                QStringLiteral("数据库文件 '%1' 中没有表 '%2'")
                    .arg(m_connection->databasePath(), error.message().mid(noTable.size())));
        throw;
    }
    // Fields are bound before any row is read, so a missing field or a non-text column fails
    // without touching the row store.
    const std::vector<ResultColumn> columns = resultColumns(*stmt);
    bindFields(columns);
    m_columnNames.clear();
    for (const ResultColumn &column : columns)
        m_columnNames.append(column.name);
    m_writer.describe(*stmt);
    // fetch runs inside replaceRows, so order, current row and state are reset only after the rows
    // were read.
    replaceRows([&] { fetch(*stmt, int(columns.size())); });
}

void Query::bindFields(const std::vector<ResultColumn> &columns)
{
    // Every field must find a column by case-insensitive name that holds text, otherwise the load
    // fails naming the field; with a duplicated column name the first column is taken.
    m_fieldColumn.assign(m_fields.size(), -1);
    for (const auto &field : m_fields) {
        int column = -1;
        for (int c = 0; c < int(columns.size()) && column < 0; ++c)
            if (columns[std::size_t(c)].name.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                column = c;
        if (column < 0)
            fail(QStringLiteral("Field '%1' not found").arg(field->DisplayLabel()));
        const ResultColumn &result = columns[std::size_t(column)];
        // A column without a declared type name is reported as BLOB.
        if (!result.isText)
            fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                     .arg(field->DisplayLabel(),
                          field->Kind() == TextKind::Wide ? QStringLiteral("WideString")
                                                          : QStringLiteral("String"),
                          result.declaredType.isEmpty() ? QStringLiteral("BLOB")
                                                        : result.declaredType));
        m_fieldColumn[std::size_t(field->Index())] = column;
    }
}

void Query::loadFromServer()
{
    PgConnection &server = *m_connection->server();
    const QString sql = SQL->Text();
    // The statement is described once: its columns bind the fields and its table origins set up
    // m_serverWriter, all before any row is read.
    const PgResult description = server.describe(sql);
    const std::vector<ResultColumn> columns = serverColumns(server, description);
    bindFields(columns);
    m_columnNames.clear();
    for (const ResultColumn &column : columns)
        m_columnNames.append(column.name);
    m_serverWriter.describe(server, description);
    // The connection learns whether the role may both insert and update the table.
    m_connection->noteWritable(m_serverWriter.writable());
    replaceRows([&] {
        // The store is resized to the column count, each row the server streams is appended
        // through the sink, and releaseSpare runs only when the read returned.
        m_rows.recycle(int(columns.size()));
        m_loadThreads = 1;
        RowStoreSink sink(m_rows);
        server.readRows(sql, parameters(Parameters), sink);
        m_rows.releaseSpare();
    });
}

// The key index is dropped before filling, since stored positions change.
void Query::replaceRows(const std::function<void()> &fill)
{
    emit aboutToReset();
    m_keyIndex.clear();
    try {
        fill();
    } catch (...) {
        // A failed fill still pairs the earlier aboutToReset with resetDone, but order, current
        // row and state are left untouched.
        emit resetDone();
        throw;
    }
    m_order.reset();
    // After a load the first row is current, or -1 when there are none, and no order applies.
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_state = State::Browse;
    emit resetDone();
    emit stateChanged();
    emit currentRowChanged(m_current);
}

bool Query::canRefreshRows() const
{
    // Refreshing needs a server and a one-column key, since a row is found again by its key value
    // alone.
    return Active() && m_connection->isServer() && m_serverWriter.keyColumn() >= 0;
}

void Query::refreshRow(const QString &key)
{
    if (m_state != State::Browse || !canRefreshRows())
        return;
    const int keyColumn = m_serverWriter.keyColumn();
    const QByteArray keyText = key.toUtf8();
    const std::string_view wanted(keyText.constData(), std::size_t(keyText.size()));
    // found is a stored row index, or negative when the key index knows no row with this key.
    const int found = m_keyIndex.find(m_rows, keyColumn, wanted);
    // The statement decides whether the row still belongs to the list.
    Params params = parameters(Parameters);
    params.add(key);
    // The user's statement becomes a subquery filtered on the key column's result name; the key
    // goes as the last parameter, e.g. $3 after two Parameters.
    const QString sql = QStringLiteral("SELECT * FROM (%1) AS listed WHERE listed.%2 = $%3")
                            .arg(SQL->Text(), m_connection->server()->quoteIdentifier(
                                                  m_serverWriter.columnNames().at(keyColumn)))
                            .arg(params.count());
    const PgResult result = m_connection->server()->exec(sql, params);
    // An edit begun while the statement ran makes the result be dropped rather than change rows
    // under that edit.
    if (m_state != State::Browse)
        return;
    std::vector<RawValue> values(std::size_t(m_rows.columnCount()));
    // A result with a different column count is treated like no row: a known row is then removed.
    if (result.rowCount() > 0 && result.columnCount() == m_rows.columnCount()) {
        const std::vector<PgColumn> columns = result.columns();
        for (int c = 0; c < int(values.size()); ++c) {
            RawValue &value = values[std::size_t(c)];
            value.isNull = result.isNull(0, c);
            value.text = value.isNull ? std::string_view() : result.utf8(0, c);
            value.type = columns[std::size_t(c)].storedType;
        }
        // A row listed under the current order, or with no order at all, is replaced in place and
        // reported at its listed position.
        if (found >= 0 && listedAt(found) >= 0) {
            const int row = listedAt(found);
            emit rowAboutToBeWritten(row);
            m_rows.replace(found, values.data());
            emit rowDataChanged(row);
        } else if (m_order) {
            changeUnderOrder(
                [&] {
                    if (found >= 0) {
                        m_rows.replace(found, values.data());
                    } else {
                        m_rows.append(values.data());
                        m_keyIndex.add(m_rows, keyColumn, m_rows.rowCount() - 1);
                    }
                },
                -1);
        } else if (found >= 0) {
            emit rowAboutToBeWritten(found);
            m_rows.replace(found, values.data());
            emit rowDataChanged(found);
        } else {
            // Without an order a new row goes last and becomes current only when nothing was
            // current.
            const int row = m_rows.rowCount();
            emit rowAboutToBeAppended(row);
            m_rows.append(values.data());
            m_keyIndex.add(m_rows, keyColumn, row);
            emit rowAppended(row);
            if (m_current < 0) {
                m_current = row;
                emit currentRowChanged(m_current);
            }
        }
        return;
    }
    if (found < 0)
        return;
    // The rows after it move up: their places are read again at the next
    // refresh.
    m_keyIndex.clear();
    if (m_order) {
        changeUnderOrder([&] { m_rows.remove(found); }, found);
        return;
    }
    // The current row moves up when it came after the removed row, or when it was the last row and
    // that one went; e.g. with 3 rows, current 2 and row 2 removed, current becomes 1. Removing
    // the only row leaves -1.
    const int before = m_current;
    emit rowAboutToBeRemoved(found);
    m_rows.remove(found);
    if (m_current > found || m_current >= m_rows.rowCount())
        --m_current;
    emit rowRemoved(found);
    // The signal also fires when the current row itself was removed, since another row now sits at
    // that position.
    if (m_current != before || found == before)
        emit currentRowChanged(m_current);
}

int Query::listedAt(int stored) const
{
    if (!m_order)
        return stored;
    // A linear search of the order; -1 when the order does not list this stored row.
    const auto at = std::find(m_order->begin(), m_order->end(), stored);
    return at != m_order->end() ? int(at - m_order->begin()) : -1;
}

void Query::changeUnderOrder(const std::function<void()> &change, int removed)
{
    // Whether a row that another order left out or that was not there
    // belongs in it is not known here: the change lists all rows again, in
    // the order they were read, as a load does.
    int stored = m_current >= 0 ? storedRow(m_current) : 0;
    if (removed >= 0 && stored > removed)
        --stored;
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
    // A pending edit is discarded without being written.
    dropEdit();
    // The field binding and both writers are saved so that restoreClosed can bring back the same
    // rows without describing the statement again.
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
    // Only rows Close recycled intact can return; otherwise resetDone pairs the aboutToReset and
    // the set stays closed.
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
    // Edit on a set without listed rows appends a row instead.
    if (listedCount() == 0) {
        Append();
        return;
    }
    std::vector<RawValue> raw;
    m_rows.values(storedRow(m_current), raw);
    // The buffer copies the row's bytes, so it stays valid while the store changes; nothing is
    // assigned or modified yet.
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
    // A pending edit is posted or dropped first; if that throws, nothing is appended.
    postOrCancelPendingChange();
    const int row = listedCount();
    m_rowBeforeInsert = m_current;
    emit rowAboutToBeAppended(row);
    // The order is held as a shared pointer to const, so a copy is extended and swapped in rather
    // than changed in place.
    if (m_order) {
        // The new row is listed last.
        auto order = std::make_shared<std::vector<int>>(*m_order);
        // The new stored row's index is the row count before appendNulls adds it last.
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
    // While OnNewRecord runs, setFieldValue does not mark the row modified, so a row holding only
    // values set there is dropped as unchanged at the next move.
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
    // release runs on both paths, so a throwing handler does not leave changes held; the single
    // rowDataChanged fires only if some field actually changed.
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
    // The checks run before any signal or write; a damaged file, or a read-only server connection,
    // fails with the connection's own error.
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
    // The edited views point into m_buffer, which must stay unchanged until the write returns.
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
        // The key's text is copied because the write replaces the stored row, after which the old
        // view no longer points at valid bytes.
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
    // Reached only when the write succeeded; a throwing write leaves the edit and state as they
    // were, so the user can retry or cancel.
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
        // The row that was current before Append comes back when it is still listed, else the last
        // listed row, or -1 when none remain.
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
    // An edit with no change made through setFieldValue is dropped rather than written, including
    // an appended row holding only OnNewRecord values.
    if (!m_modified) {
        Cancel();
        return;
    }
    // BeforeMovePost may refuse the write; Abort then stops the move with the edit still pending.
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
    // Targets outside the list clamp to its ends, e.g. -1 becomes 0.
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
    // listedCount is read after the pending change, so a dropped new row is not counted.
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
    // The row under edit shows the buffer, so fields read their own unsaved values.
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
    // Unlike cellText, this reads the stored row even during an edit and does not cut the text to
    // any size.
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
    // Rows arrive as listed positions; duplicates are dropped and each is turned into its stored
    // row, sorted for removeRows and the order rebuild.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    std::vector<int> stored;
    stored.reserve(rows.size());
    for (const int row : rows)
        stored.push_back(storedRow(row));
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
            // For example, with stored rows 2 and 5 removed, an order entry 6 has two removed rows
            // below it and becomes 4, while entry 5 is left out.
            const auto below = std::lower_bound(stored.begin(), stored.end(), row);
            if (below == stored.end() || *below != row)
                order->push_back(row - int(below - stored.begin()));
        }
        m_order = std::move(order);
    }
    // If the current row itself was dropped, the row after it takes its place; the result is
    // clamped to the last listed row, giving -1 when none remain.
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
    // The value is cut to the field's size before comparing, so an overlong value whose cut form
    // equals the buffer counts as unchanged.
    const QByteArray text = cutToSize(field->Kind(), value, field->Size()).toUtf8();
    Value &slot = m_buffer[column];
    // Writing the same text still marks the column assigned, so an insert writes it, but raises no
    // change.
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
