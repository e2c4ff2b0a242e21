// namecards-db on a team store whose role must give a password that only the
// desktop keyring holds, remembered there as the window remembers it:
// tests/main/with-private-keyring.sh runs this with no keyring on its session
// bus, then with one of its own.

#include "DesktopKeyring.h"
#include "KeyringPasswords.h"
#include "PgTestServer.h"

#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

bool keyringIs(const char *state)
{
    return qEnvironmentVariable("NAMECARDS_KEYRING") == QLatin1String(state);
}

struct Run
{
    int status = -1;
    QString output;
    QString errors;
};

// namecards-db with no password from PGPASSWORD or a password file.
Run namecardsDb(const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    environment.insert(QStringLiteral("PGPASSFILE"), QStringLiteral("/nonexistent/pgpass"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(NAMECARDS_DB_PATH), arguments);
    Run run;
    if (!tool.waitForFinished(60000))
        return run;
    run.status = tool.exitCode();
    run.output = QString::fromUtf8(tool.readAllStandardOutput());
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

const QString password = QStringLiteral("it's a \\ 密码");

} // namespace

class TestToolKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void passwordFromTheKeyring_data();
    void passwordFromTheKeyring();
    void noKeyring();
    void helpSaysSo();

private:
    QString keyFor(const QString &user) const;

    // The role first: it is dropped after the database that grants it rights.
    std::unique_ptr<pgtest::TempRole> m_role;
    std::unique_ptr<pgtest::TempDatabase> m_database;
};

void TestToolKeyring::initTestCase()
{
    m_role = std::make_unique<pgtest::TempRole>(password);
    m_database = std::make_unique<pgtest::TempDatabase>();
    const Run created = namecardsDb({QStringLiteral("create"), m_database->conninfo(),
                                     QStringLiteral("--writers"), m_role->name()});
    QVERIFY2(created.status == 0, qPrintable(created.errors));
    m_database->exec(QStringLiteral("insert into Dept (Name, Del) values ('张三', '是')"));
}

void TestToolKeyring::cleanupTestCase()
{
    m_database.reset();
    m_role.reset();
}

QString TestToolKeyring::keyFor(const QString &user) const
{
    return store::keyringKey(user, m_database->server(), 5432, m_database->name());
}

void TestToolKeyring::passwordFromTheKeyring_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("key=value pairs, the window's form") << QStringLiteral("pairs");
    QTest::newRow("URI without a port") << QStringLiteral("uri");
}

// The password the window remembered for the same user, server, port and
// database is found; without it, the server's refusal says that none was given.
void TestToolKeyring::passwordFromTheKeyring()
{
    QFETCH(QString, form);
    if (!keyringIs("running"))
        QSKIP("needs a Secret Service of its own: run through with-private-keyring.sh");
    const QString server = form == QLatin1String("pairs")
                               ? m_database->conninfo(m_role->name())
                               : QStringLiteral("postgresql://%1@/%2?host=%3")
                                     .arg(m_role->name(), m_database->name(), m_database->server());
    const QStringList deleted{QStringLiteral("deleted"), server};
    DesktopKeyring keyring;
    try {
        keyring.write(keyFor(m_role->name()), password);
    } catch (const KeyringError &error) {
        QFAIL(qPrintable(error.detail));
    }
    const Run found = namecardsDb(deleted);
    QVERIFY2(found.status == 0, qPrintable(found.errors));
    QVERIFY2(found.output.contains(QStringLiteral("张三")), qPrintable(found.output));

    keyring.remove(keyFor(m_role->name()));
    const Run refused = namecardsDb(deleted);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.errors.contains(QStringLiteral("没有给出密码")), qPrintable(refused.errors));
}

// With no keyring on the bus the tool says, as before, that no password was
// given, and writes no file in its stead.
void TestToolKeyring::noKeyring()
{
    if (!keyringIs("absent"))
        QSKIP("needs a session bus without a Secret Service: run through "
              "with-private-keyring.sh");
    const Run refused =
        namecardsDb({QStringLiteral("deleted"), m_database->conninfo(m_role->name())});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.errors.contains(QStringLiteral("没有给出密码")), qPrintable(refused.errors));
    QVERIFY(QDir(QDir::homePath())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                .isEmpty());
}

void TestToolKeyring::helpSaysSo()
{
    const Run help = namecardsDb({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY2(help.output.contains(QStringLiteral("desktop keyring")), qPrintable(help.output));
}

QTEST_GUILESS_MAIN(TestToolKeyring)
#include "tst_keyring.moc"
