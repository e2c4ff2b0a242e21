// Passwords taken out of connection strings: every form libpq reads a password
// in, the rest of the string left as written, and the arguments of a program
// overwritten in place.

#include "ServerPasswords.h"

#include <QtTest>
#include <cstring>
#include <vector>

class TestServerPasswords : public QObject
{
    Q_OBJECT
private slots:
    void takePassword_data();
    void takePassword();
    void arguments();
};

void TestServerPasswords::takePassword_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("without");
    QTest::addColumn<QString>("password");
    QTest::newRow("URI, user and password")
        << QByteArray("postgresql://zhang:s3cret@db.example:5432/cards?sslmode=require")
        << QByteArray("postgresql://zhang@db.example:5432/cards?sslmode=require")
        << QStringLiteral("s3cret");
    QTest::newRow("URI, password percent-encoded")
        << QByteArray("postgres://zhang:a%40b%2Fc@/cards?host=/tmp/pg")
        << QByteArray("postgres://zhang@/cards?host=/tmp/pg") << QStringLiteral("a@b/c");
    QTest::newRow("URI, password among the parameters")
        << QByteArray("postgresql:///cards?host=/tmp/pg&password=s3cret&user=zhang")
        << QByteArray("postgresql:///cards?host=/tmp/pg&user=zhang") << QStringLiteral("s3cret");
    QTest::newRow("URI, password the only parameter")
        << QByteArray("postgresql://zhang@server/cards?password=s3cret")
        << QByteArray("postgresql://zhang@server/cards") << QStringLiteral("s3cret");
    QTest::newRow("URI, several hosts")
        << QByteArray("postgresql://zhang:s3cret@one:5432,two:5433/cards")
        << QByteArray("postgresql://zhang@one:5432,two:5433/cards") << QStringLiteral("s3cret");
    QTest::newRow("pairs, password last")
        << QByteArray("host=server dbname=cards password=s3cret")
        << QByteArray("host=server dbname=cards") << QStringLiteral("s3cret");
    QTest::newRow("pairs, password first, spaces around =")
        << QByteArray("password = s3cret host=server dbname=cards")
        << QByteArray(" host=server dbname=cards") << QStringLiteral("s3cret");
    QTest::newRow("pairs, quoted with a quote, a backslash and spaces")
        << QByteArray("host=server password='it\\'s a \\\\ 密码' user='li si'")
        << QByteArray("host=server user='li si'") << QStringLiteral("it's a \\ 密码");
    QTest::newRow("pairs, escaped space unquoted")
        << QByteArray("password=a\\ b dbname=cards") << QByteArray(" dbname=cards")
        << QStringLiteral("a b");
    QTest::newRow("no password") << QByteArray("host=server dbname=cards") << QByteArray()
                                 << QString();
    QTest::newRow("not libpq's form")
        << QByteArray("host=server password='open") << QByteArray() << QString();
}

void TestServerPasswords::takePassword()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, without);
    QFETCH(QString, password);
    const std::optional<dataset::PasswordApart> apart = dataset::takePassword(given);
    QCOMPARE(apart.has_value(), !without.isEmpty());
    if (!apart)
        return;
    QCOMPARE(apart->connectionString, without);
    QCOMPARE(apart->password, password);
}

// The arguments' own bytes are overwritten: what a reader of the process's
// memory (/proc/PID/cmdline) sees is the connection without its password, and
// the password is kept for that connection. Other arguments stay.
void TestServerPasswords::arguments()
{
    static const char given[] = "namecards\0--\0postgresql://zhang:s3cret@server/cards\0"
                                "host=server password='it\\'s'\0/home/zhang/crm.mdb";
    QByteArray memory(given, sizeof given);
    std::vector<char *> argv;
    for (qsizetype at = 0; at < memory.size(); at += qsizetype(std::strlen(memory.data() + at)) + 1)
        argv.push_back(memory.data() + at);
    QCOMPARE(argv.size(), std::size_t(5));
    dataset::hideServerPasswords(int(argv.size()), argv.data());
    QVERIFY2(!memory.contains("s3cret") && !memory.contains("it\\'s"), memory.constData());
    QCOMPARE(dataset::argumentText(argv[1]), QByteArray("--"));
    QCOMPARE(dataset::argumentText(argv[2]), QByteArray("postgresql://zhang@server/cards"));
    QCOMPARE(dataset::argumentText(argv[3]), QByteArray("host=server"));
    QCOMPARE(dataset::argumentText(argv[4]), QByteArray("/home/zhang/crm.mdb"));
    QCOMPARE(dataset::keptPassword(QStringLiteral("postgresql://zhang@server/cards")),
             QStringLiteral("s3cret"));
    QCOMPARE(dataset::keptPassword(QStringLiteral("host=server")), QStringLiteral("it's"));
}

QTEST_GUILESS_MAIN(TestServerPasswords)
#include "tst_serverpasswords.moc"
