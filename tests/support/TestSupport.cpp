#include "TestSupport.h"

#include "CardFile.h"
#include "CardTable.h"
#include "DataSetError.h"
#include "Error.h"
#include "Statement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtDebug>
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

[[noreturn]] void fail(const QString &message)
{
    qWarning().noquote() << message;
    throw std::runtime_error(message.toStdString());
}

// An open database, closed at scope end; never creates a file.
class Database
{
public:
    explicit Database(const QString &path) : m_path(path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            failHere(QStringLiteral("cannot open"));
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }

    [[noreturn]] void failHere(const QString &what, const QString &sql = QString()) const
    {
        const QString reason =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        fail(QStringLiteral("testsupport: %1 '%2'%3: %4")
                 .arg(what, m_path, sql.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(sql),
                      reason));
    }

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

} // namespace

Card card(std::initializer_list<std::pair<QString, CardValue>> values)
{
    const std::vector<dataset::FieldDef> &columns = store::cardColumns();
    Card result(columns.size());
    for (const auto &[name, value] : values) {
        std::size_t i = 0;
        while (i < columns.size() && columns[i].fieldName.compare(name, Qt::CaseInsensitive) != 0)
            ++i;
        if (i == columns.size())
            fail(QStringLiteral("testsupport::card: no column named '%1'").arg(name));
        result[i] = value;
    }
    return result;
}

std::vector<Card> threeLiveCards()
{
    return {card({{"Name", "张三"},
                  {"Dept", "北方仪器公司"},
                  {"JPhone", "010-62751234"},
                  {"JAddress", "北京市海淀路5号"},
                  {"City", "北京"},
                  {"Del", "否"}}),
            card({{"Name", "李四"},
                  {"Dept", "南方电子厂"},
                  {"JPhone", "020-87654321"},
                  {"JAddress", "广州市天河路8号"},
                  {"City", "广州"},
                  {"Del", "否"}}),
            card({{"Name", "王五"},
                  {"Dept", "东海船舶"},
                  {"JPhone", "010-55550000"},
                  {"JAddress", "北京市朝阳路1号"},
                  {"City", "北京"},
                  {"Del", "否"}})};
}

std::vector<Card> cardsNotShown()
{
    return {card({{"Name", "张三"}, {"Del", "否"}}),
            card({{"Name", "李四"},
                  {"Dept", "华信, \"东方\"\n北京"},
                  {"JPhone", "010-6275 1234"},
                  {"Moblio", "13800138000"},
                  {"Fax", "010-1"},
                  {"Del", "是"}}),
            card({{"Name", "王五"}, {"Del", ""}}), card({{"Name", "赵六"}}),
            card({{"Name", "钱七"}, {"Del", "x"}})};
}

TempCardFile::TempCardFile(const std::vector<Card> &cards)
{
    if (!m_folder.isValid())
        fail(QStringLiteral("testsupport: cannot make a temporary folder: %1")
                 .arg(m_folder.errorString()));
    m_path = m_folder.filePath(QStringLiteral("Date/crm.mdb"));
    try {
        cardfile::createCardFile(m_path, cards);
    } catch (const cardfile::Error &error) {
        fail(QStringLiteral("testsupport: cannot make the card file (%1, %2)")
                 .arg(int(error.kind))
                 .arg(error.path));
    }
}

QList<QStringList> rows(const QString &path, const QString &sql)
{
    Database db(path);
    QList<QStringList> result;
    try {
        dataset::Statement statement(db.handle(), sql.toUtf8());
        while (statement.step()) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row.append(sqlite3_column_type(statement, i) == SQLITE_NULL ? null
                                                                            : statement.text(i));
            result.append(row);
        }
    } catch (const dataset::DataSetError &) {
        db.failHere(QStringLiteral("cannot read"), sql);
    }
    return result;
}

void exec(const QString &path, const QString &sql)
{
    Database db(path);
    if (sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        db.failHere(QStringLiteral("cannot run on"), sql);
}

Run runProgram(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("testsupport: cannot write '%1'").arg(path));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden |
                                  QDir::System);
}

void addManyCards(const QString &path, int count)
{
    exec(path, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < %1) insert into Dept (ID, Name, Dept, City, Des, Del) "
                              "select i, '名片' || i, '公司' || i, '北京', "
                              "substr('经营范围说明文字', 1 + i % 8) || printf('%.*c', i % 120, "
                              "'x'), '否' from n; update Dept set Name = x'00ff01' where ID = 5; "
                              "update Dept set Des = printf('%.20000c', '长') where ID = 9")
                   .arg(count));
}

void copyWithUnfinishedSave(const QString &path, const QString &copy)
{
    Database db(path);
    if (sqlite3_exec(db.handle(), "PRAGMA cache_size = 10; BEGIN; UPDATE Dept SET City = '上海'",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        db.failHere(QStringLiteral("cannot change"));
    if (!QFile::copy(path, copy) ||
        !QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")))
        fail(QStringLiteral("testsupport: cannot copy '%1' half way through a save").arg(path));
}

void makeOddEntry(const QString &path, const QString &kind)
{
    if (kind == QLatin1String("FIFO") && ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        fail(QStringLiteral("testsupport: cannot make the FIFO '%1'").arg(path));
    if (kind == QLatin1String("folder") && !QDir().mkdir(path))
        fail(QStringLiteral("testsupport: cannot make the folder '%1'").arg(path));
}

void damagePage(const QString &path, int page)
{
    const int pageSize = rows(path, QStringLiteral("pragma page_size")).at(0).at(0).toInt();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * pageSize) ||
        file.write(QByteArray(pageSize, char(0xab))) != pageSize)
        fail(QStringLiteral("testsupport: cannot damage page %1 of '%2'").arg(page).arg(path));
}

void damage(const QString &path)
{
    exec(path, QStringLiteral("PRAGMA writable_schema = 1"));
    // A free-list trunk page number past the end of the file.
    QFile bytes(path);
    const char trunk[] = {0, 0, 0x7f, 0x7f, 0, 0, 0, 1};
    if (!bytes.open(QIODevice::ReadWrite) || !bytes.seek(32) ||
        bytes.write(trunk, sizeof trunk) != qint64(sizeof trunk))
        fail(QStringLiteral("testsupport: cannot damage '%1'").arg(path));
}

ReadOnlyFolder::ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
{
    struct stat status;
    if (::stat(m_path.constData(), &status) != 0)
        fail(QStringLiteral("testsupport: no folder '%1'").arg(path));
    m_mode = status.st_mode & 07777;
    if (::geteuid() == 0)
        setImmutable(true);
    else if (::chmod(m_path.constData(), 0555) != 0)
        fail(QStringLiteral("testsupport: cannot make '%1' read-only").arg(path));
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (::geteuid() == 0)
        setImmutable(false);
    else
        ::chmod(m_path.constData(), m_mode);
}

void ReadOnlyFolder::setImmutable(bool on)
{
    const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    if (!set && on)
        fail(QStringLiteral("testsupport: cannot make '%1' immutable")
                 .arg(QFile::decodeName(m_path)));
}

} // namespace testsupport
