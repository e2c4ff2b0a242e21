#include "TestSupport.h"

#include "CardTable.h"
#include "DataSetError.h"
#include "Statement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtDebug>
#include <sqlite3.h>
#include <stdexcept>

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

TempCardFile::TempCardFile(const std::vector<Card> &cards)
{
    if (!m_folder.isValid())
        fail(QStringLiteral("testsupport: cannot make a temporary folder: %1")
                 .arg(m_folder.errorString()));
    m_path = m_folder.filePath(QStringLiteral("Date/crm.mdb"));
    try {
        tools::createCardFile(m_path, cards);
    } catch (const dataset::DataSetError &error) {
        fail(QStringLiteral("testsupport: cannot make the card file: %1").arg(error.message()));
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

} // namespace testsupport
