#pragma once

#include "Field.h"
#include "PgRowWriter.h"
#include "RowKeyIndex.h"
#include "RowStore.h"
#include "SqliteRowWriter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace dataset {

class Connection;
class Statement;
struct ResultColumn;

// The statement text of a query, a list of lines.
class StringList
{
public:
    void Clear() { m_lines.clear(); }
    void Add(const QString &line) { m_lines.append(line); }
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};

// A dataset over one statement: it fetches the whole result at Open and keeps
// it in memory, has one current row, and edits or appends one row at a time,
// writing it to the file at Post. Errors are thrown as DataSetError; the
// query's own texts read "<name>: <text>", the store's carry its text alone.
class Query : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };
    Q_ENUM(State)

    Query(const QString &name, Connection *connection, QObject *parent = nullptr);

    QString Name() const { return objectName(); }
    const std::unique_ptr<StringList> SQL;
    // The values of the statement's parameters $1, $2, ..., as text: a value
    // reaches the store apart from the statement, never inside it.
    QStringList Parameters;

    Field *AddField(const FieldDef &def);
    const std::vector<std::unique_ptr<Field>> &Fields() const { return m_fields; }
    // By column name, without regard to case; nullptr when there is none.
    Field *FindField(const QString &fieldName) const;
    // As FindField, but a missing field is an error.
    Field *FieldByName(const QString &fieldName) const;

    void Open();
    // Drops the rows and any pending change. The rows' memory is kept for the
    // next Open, which frees what it does not reuse.
    void Close();
    // After Opens that failed before they read a row: opens the set again on
    // the rows that the last Close dropped, without reading the file, and
    // returns true; the statement text is the caller's to restore. False, and
    // the set stays closed, when rows were read since or it is open.
    bool restoreClosed();
    void Edit();
    void Append();
    void Post();
    void Cancel();
    void First();
    void Prior();
    void Next();
    void Last();
    void MoveTo(int row);

    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool editing() const { return m_state == State::Edit || m_state == State::Insert; }
    int RecordCount() const;
    bool IsEmpty() const { return rowCount() == 0; }
    // Rows shown (0 when closed) and the current row (-1 when there is none).
    int rowCount() const { return Active() ? listedCount() : 0; }
    int currentRow() const { return m_current; }
    // True once a field of the row being edited or appended has been changed.
    bool Modified() const { return m_modified; }

    // A field's value in any row, cut to its size; the current row shows the
    // values being edited.
    QString cellText(int row, const Field *field) const;
    bool cellIsNull(int row, const Field *field) const;
    // The order in which the fetched rows are listed: their numbers, each at
    // most once, or nullptr for all of them in the order they were read. Row
    // numbers everywhere else (the current row, moves, cells, the signals)
    // count in this order. The current row's card stays current where it is
    // listed, else the first listed card becomes current; a row being edited
    // must stay listed, and none may be being appended. A load or Close lists
    // all rows again.
    void setRowOrder(std::shared_ptr<const std::vector<int>> order);
    std::shared_ptr<const std::vector<int>> rowOrder() const { return m_order; }
    // The fetched row listed at row.
    int storedRow(int row) const { return m_order ? (*m_order)[std::size_t(row)] : row; }
    // The column of the fetched rows that holds field (an open set's).
    int resultColumn(const Field *field) const
    {
        return m_fieldColumn[std::size_t(field->Index())];
    }
    // The fetched rows, in the order they were read.
    const RowStore &rowStore() const { return m_rows; }
    // The current row's value of a result column by name, without regard to
    // case, for a column that no field shows (the table's key); empty when
    // there is no current row or the result has no such column.
    QString columnText(const QString &columnName) const;
    // The result column of that name, without regard to case; -1 when the
    // result has none.
    int columnIndex(const QString &columnName) const;
    // Takes the listed rows of those numbers off the list, without reading
    // the store (another statement removed or changed them there), only in
    // browse mode. The row at the current row's place (or the last) becomes
    // current.
    void dropRows(std::vector<int> rows);
    // Bytes of text held by the fetched rows.
    std::size_t loadedTextBytes() const { return m_rows.textBytes(); }

    // A statement that scans one table in its stored order, such as
    // "select * from T where ...", is read by two threads, each over its own
    // connection and ranges of the table's rowids, when the table spans at
    // least this many rowids (splitMinimumRows unless set); the rows come in
    // the same order as from one reader.
    void setParallelLoadRows(int rows) { m_parallelLoadRows = rows; }
    // The threads that read the rows at the last Open: 1 or 2.
    int loadThreads() const { return m_loadThreads; }

    // Whether refreshRow can read single rows again: the store announces
    // others' changes and the result carries the table's one-column key.
    bool canRefreshRows() const;
    // Someone else may have added, changed or removed the row with this key:
    // reads it again through the statement and adds, replaces or drops it in
    // the list, keeping the current row current (when it is gone, the row now
    // at its place becomes current). Only in browse mode. A row listed in
    // another order (setRowOrder) is replaced where it is listed; any other
    // change under such an order lists all rows again, as a load does.
    void refreshRow(const QString &key);

    // Called right after Append has made the new row; values assigned in it are
    // written with the row but do not count as a change of their own.
    std::function<void()> OnNewRecord;
    // Asked before a move (or Append) writes the changed row it leaves. When
    // it returns false nothing is written and nothing moves: the row keeps its
    // state and its values, and the move ends with Abort.
    std::function<bool()> BeforeMovePost;

signals:
    void stateChanged();
    void currentRowChanged(int row);
    void rowDataChanged(int row);
    // A post or a refresh is about to write the row into the fetched rows.
    void rowAboutToBeWritten(int row);
    void aboutToReset();
    void resetDone();
    void rowAboutToBeAppended(int row);
    void rowAppended(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // Data-aware controls hand their pending text to their fields now.
    void updateRecord();

private:
    friend class Field;
    struct Value
    {
        QByteArray text;
        bool isNull = true;
    };

    [[noreturn]] void fail(const QString &text) const;
    void checkActive() const;
    void checkEditing() const;
    QString fieldValue(int fieldIndex) const;
    bool fieldIsNull(int fieldIndex) const;
    void setFieldValue(int fieldIndex, const QString &value);
    void load();
    void bindFields(const std::vector<ResultColumn> &columns);
    void fetch(const Statement &stmt, int columns);
    void loadFromServer();
    // Reads the list anew through fill, between the reset signals; the first
    // row becomes current in browse state. A failing fill ends the reset and
    // is thrown on.
    void replaceRows(const std::function<void()> &fill);
    // Where the fetched row stored is listed, or -1 when the order leaves it
    // out.
    int listedAt(int stored) const;
    // Makes a change of the fetched rows while another order lists them;
    // removed: the fetched row the change drops, or -1.
    void changeUnderOrder(const std::function<void()> &change, int removed);
    // Ends a pending change before a move: takes the controls' pending text,
    // cancels an untouched row and posts a changed one; when BeforeMovePost
    // refuses the post, nothing changes and Abort ends the move.
    void postOrCancelPendingChange();
    void takePendingText();
    void moveTo(int row);
    void writeRow();
    void dropEdit();
    void setState(State state);
    int listedCount() const { return m_order ? int(m_order->size()) : m_rows.rowCount(); }

    Connection *m_connection;
    std::vector<std::unique_ptr<Field>> m_fields;
    State m_state = State::Inactive;
    RowStore m_rows;
    // The fetched rows by their key, for refreshRow.
    RowKeyIndex m_keyIndex;
    std::shared_ptr<const std::vector<int>> m_order;
    std::vector<int> m_fieldColumn; // per field: its result column
    QStringList m_columnNames;      // of the result, in order
    // Where a posted row is written.
    SqliteRowWriter m_writer;
    PgRowWriter m_serverWriter;
    // The layout of the result that the last Close dropped, for restoreClosed().
    struct Layout
    {
        std::vector<int> fieldColumn;
        SqliteRowWriter writer;
        PgRowWriter serverWriter;
    } m_closedLayout;
    int m_current = -1;
    int m_rowBeforeInsert = -1;
    std::vector<Value> m_buffer; // per result column, while editing
    std::vector<bool> m_assigned;
    bool m_modified = false;
    bool m_inNewRecord = false;
    // While the controls hand over their text, a changed field only marks
    // the row's change, announced once at the end.
    bool m_rowChangeHeld = false;
    bool m_rowChangePending = false;
    int m_parallelLoadRows;
    int m_loadThreads = 1;
};

} // namespace dataset
