#include "Query.h"

#include "Abort.h"
#include "Connection.h"
#include "DataSetError.h"
#include "SplitRead.h"
#include "SqlQuote.h"
#include "Statement.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace dataset {

namespace {

// SQLite's column affinity rules: a declared type is text when it names no INT
// and contains CHAR, CLOB or TEXT. An expression (no declared type) is taken as
// text too.
bool isTextType(const char *declared)
{
    if (!declared || !*declared)
        return declared == nullptr;
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("INT"))
        return false;
    return type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT");
}

void bindValue(sqlite3_stmt *stmt, int index, const QByteArray &text, bool isNull)
{
    if (isNull)
        sqlite3_bind_null(stmt, index);
    else
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// A value as it was read, with the type it is stored with, so that comparing
// it with the file finds the same value.
void bindStored(sqlite3_stmt *stmt, int index, const RawValue &value)
{
    const QByteArray text =
        QByteArray::fromRawData(value.text.data(), qsizetype(value.text.size()));
    if (value.isNull) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.type) {
    case StoredType::Integer:
        sqlite3_bind_int64(stmt, index, text.toLongLong());
        break;
    case StoredType::Real:
        sqlite3_bind_double(stmt, index, text.toDouble());
        break;
    case StoredType::Blob:
        sqlite3_bind_blob(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    case StoredType::Text:
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
}

// One column of the current result row. A real is written with every digit it
// needs to read back as the same number. The value is read through one
// sqlite3_column_value call: its sqlite3_value_* calls take no lock, which is
// safe since a connection is used by one thread only, and a load reads
// millions of values.
RawValue columnValue(sqlite3_stmt *stmt, int column, QByteArray &realText)
{
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_FLOAT) {
        realText = QByteArray::number(sqlite3_value_double(value), 'g', 17);
        return {std::string_view(realText.constData(), std::size_t(realText.size())), false,
                StoredType::Real};
    }
    const auto *bytes = type == SQLITE_BLOB
                            ? static_cast<const char *>(sqlite3_value_blob(value))
                            : reinterpret_cast<const char *>(sqlite3_value_text(value));
    const std::size_t size = std::size_t(sqlite3_value_bytes(value));
    return {std::string_view(bytes ? bytes : "", size), false,
            type == SQLITE_INTEGER ? StoredType::Integer
            : type == SQLITE_BLOB  ? StoredType::Blob
                                   : StoredType::Text};
}

QString decode(const RawValue &value)
{
    return value.isNull ? QString()
                        : QString::fromUtf8(value.text.data(), qsizetype(value.text.size()));
}

// Steps the statement to its end, keeping every row; returns SQLite's last
// result code, SQLITE_DONE when every row was read.
int readRows(sqlite3_stmt *stmt, RowStore &rows)
{
    const int columns = sqlite3_column_count(stmt);
    std::vector<RawValue> values(static_cast<std::size_t>(columns));
    std::vector<QByteArray> realTexts(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            values[std::size_t(c)] = columnValue(stmt, c, realTexts[std::size_t(c)]);
        rows.append(values.data());
    }
    return rc;
}

} // namespace

Query::Query(const QString &name, Connection *connection, QObject *parent)
    : QObject(parent), SQL(std::make_unique<StringList>()), m_connection(connection)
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
    return m_rows.rowCount();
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
    std::unique_ptr<Statement> stmt;
    try {
        stmt = std::make_unique<Statement>(*m_connection, SQL->Text());
    } catch (const DataSetError &error) {
        const QString noTable = QStringLiteral("no such table: ");
        if (error.message().startsWith(noTable))
            throw DataSetError(
                QStringLiteral("数据库文件 '%1' 中没有表 '%2'")
                    .arg(m_connection->databasePath(), error.message().mid(noTable.size())));
        throw;
    }
    bindFields(stmt->get());
    findRowIdentity(stmt->get());
    emit aboutToReset();
    try {
        fetch(stmt->get());
    } catch (...) {
        emit resetDone();
        throw;
    }
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_state = State::Browse;
    emit resetDone();
    emit stateChanged();
    emit currentRowChanged(m_current);
}

void Query::bindFields(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    m_columns.clear();
    for (int c = 0; c < columns; ++c)
        m_columns.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
    m_fieldColumn.assign(m_fields.size(), -1);
    for (const auto &field : m_fields) {
        int column = -1;
        for (int c = 0; c < columns && column < 0; ++c)
            if (m_columns[c].compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                column = c;
        if (column < 0)
            fail(QStringLiteral("Field '%1' not found").arg(field->DisplayLabel()));
        const char *declared = sqlite3_column_decltype(stmt, column);
        if (!isTextType(declared))
            fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                     .arg(field->DisplayLabel(),
                          field->Kind() == TextKind::Wide ? QStringLiteral("WideString")
                                                          : QStringLiteral("String"),
                          declared && *declared ? QString::fromUtf8(declared)
                                                : QStringLiteral("BLOB")));
        m_fieldColumn[std::size_t(field->Index())] = column;
    }
}

void Query::findRowIdentity(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    m_table.clear();
    m_origins.clear();
    m_identity.clear();
    for (int c = 0; c < columns; ++c) {
        const char *table = sqlite3_column_table_name(stmt, c);
        if (m_table.isEmpty() && table)
            m_table = QString::fromUtf8(table);
    }
    for (int c = 0; c < columns; ++c) {
        const char *table = sqlite3_column_table_name(stmt, c);
        const char *origin = sqlite3_column_origin_name(stmt, c);
        const bool fromTable = table && origin && QString::fromUtf8(table) == m_table;
        m_origins.append(fromTable ? QString::fromUtf8(origin) : QString());
    }
    if (m_table.isEmpty())
        return;
    QStringList keys;
    Statement info(*m_connection,
                   QStringLiteral("pragma table_info(%1)").arg(quoteIdentifier(m_table)));
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        if (sqlite3_column_int(info.get(), 5) > 0)
            keys.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1))));
    for (const QString &key : keys) {
        const qsizetype at = m_origins.indexOf(key);
        if (at < 0) {
            m_identity.clear();
            break;
        }
        m_identity.push_back(int(at));
    }
    if (m_identity.empty())
        for (int c = 0; c < columns; ++c)
            if (!m_origins[c].isEmpty())
                m_identity.push_back(c);
}

void Query::fetch(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    m_rows.recycle(columns);
    m_loadThreads = 1;
    // A damaged file is read on one thread, up to the damage.
    if (m_connection->Damaged() || !fetchInParallel()) {
        const int rc = readRows(stmt, m_rows);
        // A damaged file, opened read-only after its check failed, lists the
        // rows that could be read before the damage.
        const bool damageReached = (rc & 0xff) == SQLITE_CORRUPT && m_connection->Damaged();
        if (rc != SQLITE_DONE && !damageReached)
            throw m_connection->lastError();
    }
    m_rows.releaseSpare();
}

// Reads the statement's rowid ranges here and on a second thread, each range
// into a store of its own, then appends the stores in range order: the same
// rows in the same order as one reader, in the memory the last load left.
// False when the statement is not split, or when a range fails: the caller
// then reads it in one piece over the query's own connection, which meets the
// same failure and reports it as every other load does.
bool Query::fetchInParallel()
{
    const bool fromTable =
        !m_table.isEmpty() && std::none_of(m_origins.begin(), m_origins.end(),
                                           [](const QString &origin) { return origin.isEmpty(); });
    sqlite3 *db = m_connection->handle();
    const QByteArray file(sqlite3_db_filename(db, "main"));
    if (!fromTable || file.isEmpty())
        return false;
    const std::optional<RowidSplit> split =
        splitByRowid(db, SQL->Text(), m_table, m_parallelLoadRows);
    if (!split)
        return false;
    // Range 0 goes straight into the query's store, every other range into a
    // store of its own; each thread hands its spare memory to each range's
    // store and takes back what is left after it.
    std::vector<RowStore *> stores{&m_rows};
    std::vector<std::unique_ptr<RowStore>> owned;
    for (int i = 1; i < split->ranges(); ++i) {
        owned.push_back(std::make_unique<RowStore>(m_rows.columnCount()));
        stores.push_back(owned.back().get());
    }
    RowStore hereSpare(m_rows.columnCount());
    RowStore thereSpare(m_rows.columnCount());
    m_rows.shareSpare(thereSpare);
    m_rows.giveSpare(hereSpare);
    RowStore *spares[] = {&hereSpare, &thereSpare};
    const bool complete =
        readSplit(file, *split, [&stores, &spares](int reader, int range, const Statement &stmt) {
            RowStore &rows = *stores[std::size_t(range)];
            RowStore &spare = *spares[reader];
            spare.giveSpare(rows);
            const bool read = readRows(stmt, rows) == SQLITE_DONE;
            rows.giveSpare(spare);
            return read;
        });
    for (const auto &rows : owned)
        m_rows.appendRows(std::move(*rows));
    m_rows.appendRows(std::move(hereSpare));
    m_rows.appendRows(std::move(thereSpare));
    if (!complete) {
        m_rows.dropRows();
        return false;
    }
    m_loadThreads = 2;
    return true;
}

void Query::Close()
{
    if (!Active())
        return;
    emit aboutToReset();
    dropEdit();
    m_closedLayout = {m_columns, m_fieldColumn, m_table, m_origins, m_identity};
    // The rows' memory is kept for the Open that normally follows.
    m_rows.recycle(0);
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
    m_columns = m_closedLayout.columns;
    m_fieldColumn = m_closedLayout.fieldColumn;
    m_table = m_closedLayout.table;
    m_origins = m_closedLayout.origins;
    m_identity = m_closedLayout.identity;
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
    if (m_rows.rowCount() == 0) {
        Append();
        return;
    }
    std::vector<RawValue> raw;
    m_rows.values(m_current, raw);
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
    settle();
    const int row = m_rows.rowCount();
    m_rowBeforeInsert = m_current;
    emit rowAboutToBeAppended(row);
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
    emit updateRecord();
    writeRow();
}

void Query::writeRow()
{
    if (m_table.isEmpty())
        fail(QStringLiteral("The result of this statement cannot be changed"));
    if (m_connection->Damaged())
        throw m_connection->damagedError();
    std::vector<RawValue> original;
    m_rows.values(m_current, original);
    const std::vector<int> changed = changedColumns(original);
    if (m_state == State::Edit)
        updateRow(original, changed);
    else
        insertRow(changed);
    dropEdit();
    setState(State::Browse);
    emit rowDataChanged(m_current);
}

// The table columns that the post writes: every assigned one for a new row,
// else those whose value differs from the row as loaded.
std::vector<int> Query::changedColumns(const std::vector<RawValue> &original) const
{
    std::vector<int> changed;
    for (std::size_t c = 0; c < m_buffer.size(); ++c) {
        if (!m_assigned[c] || m_origins[int(c)].isEmpty())
            continue;
        const bool same =
            m_buffer[c].isNull == original[c].isNull &&
            std::string_view(m_buffer[c].text.constData(), std::size_t(m_buffer[c].text.size())) ==
                original[c].text;
        if (m_state == State::Insert || !same)
            changed.push_back(int(c));
    }
    return changed;
}

// Writes the changed columns of the current row and keeps them in the list.
void Query::updateRow(const std::vector<RawValue> &original, const std::vector<int> &changed)
{
    if (!changed.empty()) {
        QStringList sets;
        for (int c : changed)
            sets.append(quoteIdentifier(m_origins[c]) + QStringLiteral(" = ?"));
        // The row is found by its key, and must still hold the values that
        // this change replaces: a change made meanwhile by another program is
        // never overwritten.
        QStringList where;
        std::vector<int> compared = m_identity;
        for (int c : changed)
            if (std::find(compared.begin(), compared.end(), c) == compared.end())
                compared.push_back(c);
        for (int c : compared)
            where.append(quoteIdentifier(m_origins[c]) + QStringLiteral(" IS ?"));
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT rowid FROM "
                                           "%1 WHERE %3 LIMIT 1)")
                                .arg(quoteIdentifier(m_table), sets.join(QStringLiteral(", ")),
                                     where.join(QStringLiteral(" AND ")));
        Statement update(*m_connection, sql);
        int index = 1;
        for (int c : changed)
            bindValue(update.get(), index++, m_buffer[std::size_t(c)].text,
                      m_buffer[std::size_t(c)].isNull);
        for (int c : compared)
            bindStored(update.get(), index++, original[std::size_t(c)]);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            throw m_connection->lastError();
        if (sqlite3_changes(m_connection->handle()) == 0)
            throw DataSetError(QStringLiteral(
                "The row cannot be saved: another program changed or removed it since the "
                "list was loaded. Nothing was written; cancel and load the list again"));
    }
    std::vector<RawValue> updated(original);
    for (int c : changed)
        updated[std::size_t(c)] = {
            std::string_view(m_buffer[std::size_t(c)].text.constData(),
                             std::size_t(m_buffer[std::size_t(c)].text.size())),
            m_buffer[std::size_t(c)].isNull};
    m_rows.replace(m_current, updated.data());
}

// Adds the new row with its assigned columns and reads it back.
void Query::insertRow(const std::vector<int> &changed)
{
    QString sql;
    if (changed.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_table));
    } else {
        QStringList names;
        QStringList marks;
        for (int c : changed) {
            names.append(quoteIdentifier(m_origins[c]));
            marks.append(QStringLiteral("?"));
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(m_table), names.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
    }
    Statement insert(*m_connection, sql);
    int index = 1;
    for (int c : changed)
        bindValue(insert.get(), index++, m_buffer[std::size_t(c)].text,
                  m_buffer[std::size_t(c)].isNull);
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
        throw m_connection->lastError();
    reloadRow(sqlite3_last_insert_rowid(m_connection->handle()));
}

// Reads a freshly added row back, so that the values the table supplied itself
// (its key, defaults) show as they are stored.
void Query::reloadRow(long long rowid)
{
    QStringList columns;
    for (const QString &origin : m_origins)
        columns.append(origin.isEmpty() ? QStringLiteral("NULL") : quoteIdentifier(origin));
    Statement select(*m_connection,
                     QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                         .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(m_table)));
    sqlite3_bind_int64(select.get(), 1, rowid);
    std::vector<RawValue> values(m_buffer.size());
    std::vector<QByteArray> realTexts(m_buffer.size());
    if (sqlite3_step(select.get()) == SQLITE_ROW) {
        for (int c = 0; c < int(values.size()); ++c)
            values[std::size_t(c)] = columnValue(select.get(), c, realTexts[std::size_t(c)]);
    } else {
        for (std::size_t c = 0; c < values.size(); ++c)
            values[c] = {std::string_view(m_buffer[c].text.constData(),
                                          std::size_t(m_buffer[c].text.size())),
                         m_buffer[c].isNull};
    }
    m_rows.replace(m_current, values.data());
}

void Query::Cancel()
{
    if (!editing())
        return;
    if (m_state == State::Insert) {
        // Back in browse first: whatever the removal signals set off finds no
        // pending row to settle a second time.
        const int row = m_current;
        dropEdit();
        m_state = State::Browse;
        emit rowAboutToBeRemoved(row);
        m_rows.remove(row);
        m_current = m_rowBeforeInsert >= 0 && m_rowBeforeInsert < m_rows.rowCount()
                        ? m_rowBeforeInsert
                        : m_rows.rowCount() - 1;
        emit rowRemoved(row);
        emit stateChanged();
        emit currentRowChanged(m_current);
        return;
    }
    dropEdit();
    setState(State::Browse);
    emit rowDataChanged(m_current);
}

void Query::settle()
{
    if (!editing())
        return;
    emit updateRecord();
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
    settle();
    const int count = m_rows.rowCount();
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
// was settled: a new row that is dropped then no longer shifts the target.
void Query::Prior()
{
    checkActive();
    const int from = m_current;
    settle();
    moveTo(from - 1);
}

void Query::Next()
{
    checkActive();
    const int from = m_current;
    settle();
    moveTo(from + 1);
}

void Query::Last()
{
    checkActive();
    settle();
    moveTo(m_rows.rowCount() - 1);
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
    if (!Active() || row < 0 || row >= m_rows.rowCount())
        return QString();
    const int column = m_fieldColumn[std::size_t(field->Index())];
    QString text;
    if (row == m_current && editing())
        text = QString::fromUtf8(m_buffer[std::size_t(column)].text);
    else
        text = decode(m_rows.value(row, column));
    // A value that another program stored longer than the field is never
    // handed on whole.
    return cutToSize(field->Kind(), text, field->Size());
}

bool Query::cellIsNull(int row, const Field *field) const
{
    if (!Active() || row < 0 || row >= m_rows.rowCount())
        return true;
    const int column = m_fieldColumn[std::size_t(field->Index())];
    if (row == m_current && editing())
        return m_buffer[std::size_t(column)].isNull;
    return m_rows.value(row, column).isNull;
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
    if (!same && !m_inNewRecord)
        m_modified = true;
    emit rowDataChanged(m_current);
}

} // namespace dataset
