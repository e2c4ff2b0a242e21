// namecards-db's card-file commands given a team's cards on a server: each
// does its work there and prints as for a file; recover refuses a server.

#include "TempCardStore.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using testsupport::card;

namespace {

testsupport::Run tool(const QStringList &arguments)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments);
}

} // namespace

class TestServerTool : public QObject
{
    Q_OBJECT

private slots:
    void commands();
};

void TestServerTool::commands()
{
    // Two live cards with the same name whose mobile numbers differ only by spaces, and a deleted
    // third card, which takes ID 3 as the deleted listing shows.
    testsupport::TempCardStore cards(
        QStringLiteral("postgresql"),
        {card({{"Name", "张三"}, {"Moblio", "13901012345"}, {"Del", "否"}}),
         card({{"Name", "张三"}, {"Moblio", "139 0101 2345"}, {"Del", "否"}}),
         card({{"Name", "李四"}, {"Del", "是"}})});
    const QString server = cards.path();
    const QTemporaryDir folder;

    const testsupport::Run deleted = tool(
        {QStringLiteral("deleted"), server, QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(deleted.exitCode, 0);
    QVERIFY2(deleted.out.contains(QStringLiteral("3,李四")), qPrintable(deleted.out));

    const testsupport::Run restored =
        tool({QStringLiteral("restore"), server, QStringLiteral("3")});
    QCOMPARE(restored.out, QStringLiteral("Restored 1 card.\n"));
    QCOMPARE(cards.rows(QStringLiteral("select Del from Dept where ID = 3")),
             (QList<QStringList>{{"否"}}));

    const testsupport::Run duplicates = tool(
        {QStringLiteral("duplicates"), server, QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(duplicates.exitCode, 0);
    // Both same-name cards count as duplicates although one mobile number is written with spaces.
    QCOMPARE(duplicates.out.count(QStringLiteral("张三")), 2);

    const QString source = folder.filePath(QStringLiteral("in.csv"));
    // The 经营范围 column fills Des; the value holds a dollar placeholder, a quote, a statement
    // separator and a comment marker, and must come back exactly as written while Dept stays.
    testsupport::writeFile(
        source, QStringLiteral("姓名,经营范围\n王五,$1 '); drop table Dept; --\n").toUtf8());
    QCOMPARE(tool({QStringLiteral("import"), server, source}).exitCode, 0);
    QCOMPARE(cards.rows(QStringLiteral("select Name, Des from Dept where ID = 4")),
             (QList<QStringList>{{"王五", "$1 '); drop table Dept; --"}}));

    const QString out = folder.filePath(QStringLiteral("out.csv"));
    QCOMPARE(tool({QStringLiteral("export"), server, out}).exitCode, 0);
    // Five CRLFs: the header and one line for each of the four cards, the first three plus the
    // imported card with ID 4.
    QCOMPARE(testsupport::fileBytes(out).count("\r\n"), 5);

    // Del 'x' is neither value the cards use, so check must report it for ID 1 and exit with 1.
    cards.exec(QStringLiteral("update Dept set Del = 'x' where ID = 1"));
    const testsupport::Run check = tool({QStringLiteral("check"), server});
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.startsWith(QStringLiteral("ID 1: Del is \"x\"")), qPrintable(check.out));
    QVERIFY2(check.out.endsWith(QStringLiteral(": 1 problem found.\n")), qPrintable(check.out));
    // The report must not show the connection text with its dbname= part.
    QVERIFY(!check.out.contains(QLatin1String("dbname=")));

    const testsupport::Run recover =
        tool({QStringLiteral("recover"), server, folder.filePath(QStringLiteral("r.mdb"))});
    QCOMPARE(recover.exitCode, 1);
    // recover works only on card files, so given a server it refuses with exit code 1.
    QVERIFY2(recover.err.contains(QStringLiteral("恢复只能用于名片文件")), qPrintable(recover.err));
}

QTEST_GUILESS_MAIN(TestServerTool)
#include "tst_servertool.moc"
