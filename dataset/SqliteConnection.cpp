#include "SqliteConnection.h"

#include "DataSetError.h"
#include "FileName.h"
#include "Statement.h"

#include <QStringList>
#include <fcntl.h>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dataset {

namespace {

// The value of the Provider key and the Data Source path. The path runs to the
// end of the string: it is neither quoted nor followed by anything.
struct ParsedConnectionString
{
    QString provider;
    QString path;
    bool hasPath = false;
};

ParsedConnectionString parse(const QString &text)
{
    ParsedConnectionString parsed;
    static const QString dataSource = QStringLiteral("data source=");
    const qsizetype at = text.indexOf(dataSource, 0, Qt::CaseInsensitive);
    const QString settings = at < 0 ? text : text.left(at);
    if (at >= 0) {
        parsed.path = text.mid(at + dataSource.size());
        parsed.hasPath = true;
    }
    for (const QString &pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (pair.left(eq).trimmed().compare(QLatin1String("provider"), Qt::CaseInsensitive) == 0)
            parsed.provider = pair.mid(eq + 1).trimmed();
    }
    return parsed;
}

bool isAccessFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[19];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    const QByteArray kind(head + 4, got == ssize_t(sizeof head) ? 15 : 0);
    return kind == "Standard Jet DB" || kind == "Standard ACE DB";
}

// The folder part of a path: everything before its last slash.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Checks the path before SQLite sees it, so that each failure gets its own text.
// The texts name the file last, in quotes, so that the error box adds nothing.
// The checks work on the name's bytes, which need not be valid UTF-8.
void checkPath(const QString &path)
{
    const QByteArray bytes = encodeFileName(path);
    struct stat info;
    if (::stat(bytes.constData(), &info) != 0) {
        const QString folder = folderOf(path);
        struct stat folderInfo;
        if (::stat(encodeFileName(folder).constData(), &folderInfo) != 0 ||
            !S_ISDIR(folderInfo.st_mode))
            throw DataSetError(
                QStringLiteral("找不到数据库文件 '%2' 所在的文件夹 '%1'").arg(folder, path));
        throw DataSetError(QStringLiteral("找不到文件 '%1'").arg(path));
    }
    if (S_ISDIR(info.st_mode))
        throw DataSetError(QStringLiteral("这是一个文件夹，不是数据库文件：'%1'").arg(path));
    // A pipe, device or socket is never read: reading a pipe would wait for a
    // writer that may never come.
    if (!S_ISREG(info.st_mode))
        throw DataSetError(
            QStringLiteral("不是普通文件（可能是管道、设备或套接字），不能作为数据库文件打开：'%1'")
                .arg(path));
    if (isAccessFile(bytes))
        throw DataSetError(
            QStringLiteral("这是旧的 Access 格式的文件，请先把它转换为 SQLite 数据库文件：'%1'")
                .arg(path));
}

// SQLite's quick check: SQLITE_OK when the file passed it, SQLITE_CORRUPT
// when it found damage, another code when it could not run (a lock held by
// another program, a disk error).
int quickCheck(sqlite3 *db)
{
    const Statement stmt(db, QByteArrayLiteral("PRAGMA quick_check"), Statement::NoThrow());
    int rc = stmt.prepareResult();
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const bool ok = stmt.utf8(0) == "ok";
            rc = ok && sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? SQLITE_CORRUPT : rc;
}

QString readOnlyText()
{
    return QStringLiteral("数据库文件或它所在的文件夹是只读的，不能写入，"
                          "这次操作没有完成。请取得写权限后再试。");
}

} // namespace

SqliteConnection::~SqliteConnection()
{
    Close();
}

QString SqliteConnection::databasePath() const
{
    return parse(ConnectionString).path;
}

void SqliteConnection::Open()
{
    const ParsedConnectionString parsed = parse(ConnectionString);
    if (m_db && m_path == parsed.path && !fileHasMoved())
        return;
    if (parsed.provider.compare(providerName(), Qt::CaseInsensitive) != 0)
        throw DataSetError(QStringLiteral("Provider cannot be found: '%1'. Only the provider '%2' "
                                          "opens the database file '%3'")
                               .arg(parsed.provider, providerName(), parsed.path));
    if (!parsed.hasPath || parsed.path.isEmpty())
        throw DataSetError(QStringLiteral("The connection string names no database file"));
    checkPath(parsed.path);
    // The file that was open (since deleted or replaced, or another file)
    // stays open until the one now named opens.
    bool damaged = false;
    sqlite3 *db = openFile(parsed.path, damaged);
    Close();
    m_db = db;
    m_path = parsed.path;
    m_damaged = damaged;
}

bool SqliteConnection::FileReadOnly() const
{
    if (!m_db)
        return false;
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return true;
    // SQLite itself asks the same of the folder before it makes a journal.
    return ::access(encodeFileName(folderOf(m_path)).constData(), W_OK | X_OK) != 0;
}

sqlite3 *SqliteConnection::openFile(const QString &path, bool &damaged)
{
    const QByteArray file = encodeFileName(path);
    damaged = false;
    for (;;) {
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(
            file.constData(), &db,
            (damaged || ReadOnly) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_handler(db, &SqliteConnection::busyHandler, this);
            // Opening is lazy: read the schema now so that a file that is not a
            // database fails here, with its name, rather than at the first
            // statement.
            rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        }
        const int code = db ? sqlite3_errcode(db) : rc;
        // A reader that never writes has no use for the check.
        if (rc == SQLITE_OK && !damaged && !ReadOnly && !CheckedElsewhere)
            rc = quickCheck(db);
        if (rc == SQLITE_OK)
            return db;
        if (!damaged && (rc == SQLITE_CORRUPT || (code & 0xff) == SQLITE_CORRUPT)) {
            sqlite3_close_v2(db);
            damaged = true;
            continue;
        }
        if (code == SQLITE_NOTADB) {
            sqlite3_close_v2(db);
            throw DataSetError(
                QStringLiteral("不是数据库文件（不是 SQLite 数据库）：'%1'").arg(path));
        }
        const DataSetError error =
            db ? errorFor(db, path)
               : DataSetError(QStringLiteral("无法打开数据库文件：'%1'").arg(path));
        sqlite3_close_v2(db);
        throw error;
    }
}

bool SqliteConnection::fileHasMoved() const
{
    int moved = 0;
    return m_db &&
           sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

int SqliteConnection::busyHandler(void *connection, int attempt)
{
    // About a second in all: long enough for another program's short write,
    // short enough that the window is never dead for long.
    static const int delays[] = {5, 10, 20, 40, 75, 100, 150, 200, 200, 200};
    if (attempt >= int(std::size(delays)))
        return 0;
    auto *self = static_cast<SqliteConnection *>(connection);
    if (attempt == 0 && self->OnBusyWait)
        self->OnBusyWait();
    sqlite3_sleep(delays[attempt]);
    return 1;
}

DataSetError SqliteConnection::lastError() const
{
    return errorFor(m_db, databasePath());
}

DataSetError SqliteConnection::errorFor(sqlite3 *db, const QString &path) const
{
    const int code = sqlite3_extended_errcode(db);
    const auto about = [&path](const QString &text) {
        return DataSetError(text + QStringLiteral("文件：'%1'").arg(path));
    };
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return about(QStringLiteral("另一个程序正在使用并锁定了数据库文件，这次操作没有完成。"
                                    "请稍后再试。"));
    case SQLITE_READONLY:
        if (db == m_db && m_damaged)
            return damagedError();
        if (code == SQLITE_READONLY_DBMOVED || (db == m_db && fileHasMoved()))
            return about(QStringLiteral("数据库文件已被删除或被另一个文件替换，这次操作没有完成。"
                                        "请重新查询，程序将打开现在位于原处的文件。"));
        return about(readOnlyText());
    case SQLITE_FULL:
        return about(QStringLiteral("磁盘已满，这次操作没有完成。请腾出磁盘空间后再试。"));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return about(QStringLiteral("数据库文件已损坏。") + RepairAdvice);
    case SQLITE_IOERR:
        return about(QStringLiteral("读写数据库文件时发生输入输出错误，这次操作没有完成。"
                                    "请检查磁盘后再试。"));
    case SQLITE_CANTOPEN:
        return about(QStringLiteral("无法打开数据库文件，它可能已被删除或移走。"
                                    "请检查文件后重新查询。"));
    default:
        return DataSetError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

DataSetError SqliteConnection::damagedError() const
{
    return DataSetError(QStringLiteral("数据库文件已损坏，只能以只读方式打开，不能写入任何修改。") +
                        RepairAdvice + QStringLiteral("文件：'%1'").arg(databasePath()));
}

DataSetError SqliteConnection::readOnlyError() const
{
    return DataSetError(readOnlyText() + QStringLiteral("文件：'%1'").arg(databasePath()));
}

void SqliteConnection::Close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_path.clear();
        m_damaged = false;
    }
}

} // namespace dataset
