// namecards-db print, run as a process: the PDF it writes, and what it
// refuses.

#include "CardGroups.h"
#include "PdfText.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using testsupport::card;
using testsupport::entries;
using testsupport::Run;
using testsupport::TempCardFile;

namespace {

// Runs the namecards-db binary at the build-given NAMECARDS_DB_PATH with folder as its working
// directory, so a relative OUT such as out.pdf lands in the test's temporary folder where
// entries() can see every file the run leaves.
Run runTool(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments, folder);
}

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesEachLayout_data();
    void writesEachLayout();
    void refusals_data();
    void refusals();
};

void TestPrint::initTestCase()
{
    // Every test here reads words back out of the written PDF, so without the pdftext helper the
    // whole case is skipped rather than failing.
    if (!pdftext::available())
        QSKIP(pdftext::missing);
}

void TestPrint::writesEachLayout_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("names");
    // The expected names are in the program's own print order, which is neither insertion nor ID
    // order: card 3 comes before card 1.
    QTest::newRow("the phone list by default")
        << QStringList() << "Printed 2 cards on 1 page to out.pdf (phone list).\n"
        << QStringList{"王五", "张三"};
    QTest::newRow("cards, the deleted too") << QStringList{"--layout", "cards", "--all"}
                                            << "Printed 3 cards on 1 page to out.pdf (cards).\n"
                                            << QStringList{"李四", "王五", "张三"};
    // The group was made as "VIP" with cards 1 and 2; asking for "vip" still finds it, and only
    // card 1 prints because card 2 is marked deleted and --all is not given.
    QTest::newRow("a group, its name in other letter case")
        << QStringList{"--group", "vip"} << "Printed 1 card on 1 page to out.pdf (phone list).\n"
        << QStringList{"张三"};
    QTest::newRow("labels") << QStringList{"--layout", "labels"}
                            << "Printed 2 cards on 1 page to out.pdf (address labels).\n"
                            << QStringList{"王五", "张三"};
}

// The cards asked for, in print order, and nothing said on standard error.
void TestPrint::writesEachLayout()
{
    QFETCH(QStringList, options);
    QFETCH(QString, report);
    QFETCH(QStringList, names);
    // Cards 1 and 3 carry Del "否" and card 2 carries "是"; the rows without --all print two cards
    // and the --all row prints three, which ties "是" to deleted cards.
    const TempCardFile file({card({{"Name", "张三"}, {"Dept", "甲公司"}, {"Del", "否"}}),
                             card({{"Name", "李四"}, {"Dept", "乙公司"}, {"Del", "是"}}),
                             card({{"Name", "王五"}, {"Dept", "丙公司"}, {"Del", "否"}})});
    cardfile::addToGroups(file.path(), {"VIP"}, {1, 2});
    QTemporaryDir folder;
    const Run run = runTool(QStringList{"print", file.path(), "out.pdf"} + options, folder.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, report);
    QCOMPARE(run.exitCode, 0);
    // Only out.pdf may remain in the folder, so any scratch file the print makes must be gone when
    // it exits.
    QCOMPARE(entries(folder.path()), QStringList{"out.pdf"});
    const QStringList everyName{"张三", "李四", "王五"};
    QStringList printed;
    // PDF words are kept only when they equal one of the three card names, so headings and
    // departments are ignored while order and repeats still count: a name printed twice fails the
    // comparison.
    for (const pdftext::Word &word : pdftext::words(folder.filePath(QStringLiteral("out.pdf"))))
        if (everyName.contains(word.text))
            printed.append(word.text);
    QCOMPARE(printed, names);
}

void TestPrint::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("an existing OUT")
        << QStringList{"print", "CARDS", "old.pdf"} << 1
        << "namecards-db: 'old.pdf' already exists; it was left as it is (--force replaces "
           "it)\n";
    QTest::newRow("no such group") << QStringList{"print", "CARDS", "out.pdf", "--group", "客户"}
                                   << 1 << "namecards-db: There is no group '客户'\n";
    QTest::newRow("no cards") << QStringList{"print", "EMPTY", "out.pdf"} << 1
                              << "namecards-db: no cards to print; 'out.pdf' was not written\n";
    // Usage mistakes end with exit code 2 and the usage text; refusals about files or cards end
    // with 1 and a single line.
    QTest::newRow("an unknown layout")
        << QStringList{"print", "CARDS", "out.pdf", "--layout", "booklet"} << 2
        << "namecards-db: unknown layout 'booklet'\nUsage: namecards-db print FILE OUT.pdf "
           "[--layout list|cards|labels] [--group NAME] [--all] [--force]\nTry 'namecards-db "
           "--help'.\n";
    QTest::newRow("no OUT")
        << QStringList{"print", "CARDS"} << 2
        << "namecards-db: print needs a card FILE and an OUT file\n"
           "Usage: namecards-db print FILE OUT.pdf [--layout "
           "list|cards|labels] [--group NAME] [--all] [--force]\nTry 'namecards-db "
           "--help'.\n";
}

// Each refusal writes nothing: an existing file stays as it was, and no
// other file is made.
void TestPrint::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // The data rows name the card files CARDS and EMPTY; replaceInStrings swaps in these files'
    // real temporary paths, which exist only once they are made here; empty holds no cards.
    const TempCardFile cards({card({{"Name", "张三"}, {"Del", "否"}})});
    const TempCardFile empty;
    QTemporaryDir folder;
    // Every row runs with old.pdf present, holding the three bytes "old", so each row also proves
    // that file is neither replaced nor changed.
    testsupport::writeFile(folder.filePath(QStringLiteral("old.pdf")), "old");
    arguments.replaceInStrings(QStringLiteral("CARDS"), cards.path());
    arguments.replaceInStrings(QStringLiteral("EMPTY"), empty.path());
    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.err, error);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(entries(folder.path()), QStringList{"old.pdf"});
    QCOMPARE(testsupport::fileBytes(folder.filePath(QStringLiteral("old.pdf"))), QByteArray("old"));
}

QTEST_GUILESS_MAIN(TestPrint)
#include "tst_print.moc"
