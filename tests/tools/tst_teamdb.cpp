// namecards-db create and copy on the test run's PostgreSQL server, run as a
// process.

#include "PgTestServer.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using testsupport::Run;

namespace {

// workingFolder matters for copy, where a.mdb and b.mdb are named relative to it.
Run runTool(const QStringList &arguments, const QString &workingFolder = QString())
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments, workingFolder);
}

// The database as copy's messages print it: server, port 5432, then the database name after a
// slash.
QString place(const pgtest::TempDatabase &database)
{
    return QStringLiteral("%1:5432/%2").arg(database.server(), database.name());
}

} // namespace

class TestTeamDb : public QObject
{
    Q_OBJECT

private slots:
    void createGrantsAndNeverTouchesATable();
    void createRefusesAMissingRole();
    void createOnAServerTakesNoDemo();
    void copyRefusesCardsUnlessAppend();
};

void TestTeamDb::createGrantsAndNeverTouchesATable()
{
    // reader and writer are granted by the first create; late is named only in the second create,
    // which must be refused.
    const pgtest::TempRole reader;
    const pgtest::TempRole writer;
    const pgtest::TempRole late;
    const pgtest::TempDatabase database;
    Run run = runTool(
        {"create", database.conninfo(), "--readers", reader.name(), "--writers", writer.name()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Created the card tables Dept and CardImage in database %1 on "
                                     "server %2:5432.\n"
                                     "Role \"%3\" may read the cards.\n"
                                     "Role \"%4\" may read, add, change and remove cards.\n")
                          .arg(database.name(), database.server(), reader.name(), writer.name()));
    // A card added after create, which the refused second create must leave in place.
    database.exec(QStringLiteral("insert into Dept (Name) values ('张三')"));

    // Again, with another role: refused, and nothing changes.
    run = runTool({"create", database.conninfo(), "--writers", late.name()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("namecards-db: 数据库里已经有表 Dept，没有做任何改动。"
                                     "服务器：'%1:5432'，数据库：'%2'\n")
                          .arg(database.server(), database.name()));
    // PostgreSQL folds the unquoted Dept to lower case, hence 'dept'; $$ quoting passes each role
    // name intact. Expected: the one card is still there, reader may select, writer may insert,
    // late got nothing.
    QCOMPARE(
        database.exec(QStringLiteral("select Name, has_table_privilege($$%1$$, 'dept', 'select'), "
                                     "has_table_privilege($$%2$$, 'dept', 'insert'), "
                                     "has_table_privilege($$%3$$, 'dept', 'select') from Dept")
                          .arg(reader.name(), writer.name(), late.name())),
        (QList<QStringList>{{QStringLiteral("张三"), QStringLiteral("t"), QStringLiteral("t"),
                             QStringLiteral("f")}}));
}

// A role that does not exist, named after one that does: nothing is made.
// The name reaches the server as it is written, quotes and all.
void TestTeamDb::createRefusesAMissingRole()
{
    const pgtest::TempRole reader;
    const pgtest::TempDatabase database;
    // A role name holding a double quote, a semicolon, a DROP ROLE of reader and a comment marker;
    // the server must take it whole as one unknown role name.
    const QString missing = QStringLiteral("x\"; DROP ROLE %1; --'").arg(reader.name());
    const Run run =
        runTool({"create", database.conninfo(), "--readers", reader.name(), "--writers", missing});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(
        run.err,
        QStringLiteral("namecards-db: 数据库服务器上没有角色 '%1'，表 Dept 没有建立。"
                       "请先建立这个角色，或者改正角色名后再试。服务器：'%2:5432'，数据库：'%3'\n")
            .arg(missing, database.server(), database.name()));
    // Neither table exists afterwards, and reader's role is still there, counted once in pg_roles.
    QCOMPARE(database.exec(
                 QStringLiteral(
                     "select to_regclass('dept') is null and to_regclass('cardimage') is null, "
                     "(select count(*) from pg_roles where rolname = $$%1$$)")
                     .arg(reader.name())),
             (QList<QStringList>{{QStringLiteral("t"), QStringLiteral("1")}}));
}

void TestTeamDb::createOnAServerTakesNoDemo()
{
    const pgtest::TempDatabase database;
    // --demo is refused on a server as an unknown option, with exit code 2 and no Dept table made.
    const Run run = runTool({"create", database.conninfo(), "--demo"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QLatin1String("namecards-db: Unknown option 'demo'.\n")),
             qPrintable(run.err));
    QCOMPARE(database.exec(QStringLiteral("select to_regclass('dept') is null")),
             (QList<QStringList>{{QStringLiteral("t")}}));
}

void TestTeamDb::copyRefusesCardsUnlessAppend()
{
    const pgtest::TempDatabase database;
    QTemporaryDir folder;
    // The demo file gives the card count every message below is checked against; its cards carry
    // no pictures, hence "0 pictures".
    QCOMPARE(runTool({"create", "a.mdb", "--demo"}, folder.path()).exitCode, 0);
    const QString cards = testsupport::rows(folder.filePath(QStringLiteral("a.mdb")),
                                            QStringLiteral("select count(*) from Dept"))
                              .at(0)
                              .at(0);

    Run run = runTool({"copy", "a.mdb", database.conninfo()}, folder.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Copied %1 cards and 0 pictures from a.mdb to %2 (made new), "
                                     "keeping their keys.\n")
                          .arg(cards, place(database)));

    // A second copy into the now filled database is refused with exit code 1 and nothing on
    // standard output.
    run = runTool({"copy", "a.mdb", database.conninfo()}, folder.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("namecards-db: %1 already holds %2 cards; nothing was copied. "
                                     "--append adds the cards after them, with new keys\n")
                          .arg(place(database), cards));

    // The database's cards go out to a new b.mdb and come back with --append, so the database then
    // holds every card twice.
    run = runTool({"copy", database.conninfo(), "b.mdb", "--append"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    run = runTool({"copy", "b.mdb", database.conninfo(), "--append"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Copied %1 cards and 0 pictures from b.mdb to %2, numbered "
                                     "after its cards.\n")
                          .arg(cards, place(database)));
    // With N demo cards, count(*) must be 2N and count(distinct Name) times 2 also 2N, so the demo
    // names must all differ and each appears exactly twice.
    QCOMPARE(database.exec(QStringLiteral("select count(*), count(distinct Name) * 2 from Dept")),
             (QList<QStringList>{
                 {QString::number(2 * cards.toInt()), QString::number(2 * cards.toInt())}}));
}

QTEST_GUILESS_MAIN(TestTeamDb)
#include "tst_teamdb.moc"
