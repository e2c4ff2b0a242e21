/*
 * Gives tests a card file in its own temporary folder that they set up and read through the plain
 * SQLite C API, each call on a fresh connection that is closed when the call returns. run() is the
 * shared path for statements: exec() hands back its error text and create() ends the program on
 * it. select() steps a dataset::Statement and flattens the rows into text. errorOf() turns a
 * thrown DataSetError into its message, and CardQuery binds a store::CardList's connection and
 * query to one connection string and statement.
 */
#include "SqliteFile.h"

#include "CardTable.h"
#include "DataSetError.h"
#include "Statement.h"

#include <sqlite3.h>

namespace datasettest {

namespace {

// A connection of its own to the file, made if it is missing.
class Handle
{
public:
    explicit Handle(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    sqlite3 *get() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// Runs every statement in sql on a connection of its own and returns an empty string on success,
// otherwise SQLite's error text.
QString run(const QString &path, const QString &sql)
{
    const Handle db(path);
    char *message = nullptr;
    if (sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return QString();
    // message can be null on a failure, and then the connection's last error text is used instead.
    const QString error = QString::fromUtf8(message ? message : sqlite3_errmsg(db.get()));
    // sqlite3_free accepts a null pointer, so this line is reached on every failure whichever text
    // was used.
    sqlite3_free(message);
    return error;
}

} // namespace

// m_path is built from m_dir, which the class declares first, so the folder already exists when
// the path is made.
SqliteFile::SqliteFile(const QStringList &statements)
    : m_path(m_dir.filePath(QStringLiteral("crm.mdb")))
{
    for (const QString &statement : statements)
        create(m_path, statement);
}

SqliteFile::SqliteFile() : SqliteFile(QStringList{store::createTableStatement()}) {}

void SqliteFile::create(const QString &path, const QString &statements)
{
    const QString error = run(path, statements);
    if (!error.isEmpty())
        qFatal("cannot set up the test file: %s", qPrintable(error));
}

QString SqliteFile::connectionString() const
{
    return store::connectionString(m_path);
}

QString SqliteFile::exec(const QString &sql) const
{
    return run(m_path, sql);
}

QString SqliteFile::select(const QString &sql) const
{
    const Handle db(m_path);
    QStringList rows;
    try {
        dataset::Statement statement(db.get(), sql.toUtf8());
        while (statement.step()) {
            QStringList values;
            // A NULL column shows as nullText; an empty string shows as nothing between two bars,
            // so the two stay apart.
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                values.append(sqlite3_column_type(statement, c) == SQLITE_NULL ? nullText
                                                                               : statement.text(c));
            rows.append(values.join(QLatin1Char('|')));
        }
    } catch (const dataset::DataSetError &error) {
        qFatal("cannot read the test file: %s", qPrintable(error.message()));
    }
    return rows.join(QLatin1Char('\n'));
}

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const dataset::DataSetError &error) {
        return error.message();
    }
    return QString();
}

// connection and query are references into list, which the class declares before them, so list is
// already built when they bind.
CardQuery::CardQuery(const QString &connectionString, const QString &statement)
    : connection(*list.ADOConnection1), query(*list.ADOQuery1)
{
    connection.ConnectionString = connectionString;
    // CurrentSQL keeps the statement so that reload() can put it back after Close.
    list.CurrentSQL = statement;
    query.SQL->Clear();
    query.SQL->Add(statement);
}

void CardQuery::reload()
{
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(list.CurrentSQL);
    query.Open();
}

} // namespace datasettest
