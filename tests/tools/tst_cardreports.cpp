// namecards-db deleted, restore and duplicates, run as a process on small card
// files made by each test.

#include "Table.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cwchar>
#include <locale.h>

using testsupport::card;
using testsupport::rows;

using testsupport::fileDigest;

namespace {

using testsupport::Run;

Run runTool(const QStringList &arguments)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments);
}

// Reads RFC 4180 CSV back: quoted values may hold commas, doubled quotes and
// line breaks; records end with CRLF or LF. Returns no records on a malformed
// text.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString value;
    bool quoted = false;
    bool afterQuote = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                value += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
                afterQuote = true;
            } else {
                value += c;
            }
        } else if (c == QLatin1Char('"') && value.isEmpty() && !afterQuote) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record.append(value);
            value.clear();
            afterQuote = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            record.append(value);
            records.append(record);
            record.clear();
            value.clear();
            afterQuote = false;
        } else if (afterQuote) {
            return {};
        } else {
            value += c;
        }
    }
    if (quoted || !value.isEmpty() || !record.isEmpty())
        return {};
    return records;
}

// Display columns of the fixtures' texts: CJK ideographs take two.
int columns(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ? 2 : 1;
    return width;
}

// The display column at which each of the given cells starts in line.
QList<int> cellStarts(const QString &line, const QStringList &cells)
{
    QList<int> starts;
    qsizetype from = 0;
    for (const QString &cell : cells) {
        const qsizetype at = line.indexOf(cell, from);
        if (at < 0)
            return {};
        starts.append(columns(line.left(at)));
        from = at + cell.size();
    }
    return starts;
}

} // namespace

class TestCardReports : public QObject
{
    Q_OBJECT

private slots:
    void deletedListsEveryHiddenCard();
    void deletedTableAlignsChineseText();
    void displayWidthAgreesWithTheCLibrary();
    void restore_data();
    void restore();
    void targetMustBeACardFile_data();
    void targetMustBeACardFile();
    void duplicates();
    void groups();
};

void TestCardReports::deletedListsEveryHiddenCard()
{
    testsupport::TempCardFile file(testsupport::cardsNotShown());
    const QByteArray before = fileDigest(file.path());

    const Run csv = runTool({"deleted", file.path(), "--format", "csv"});
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(csv.err, QString());
    QCOMPARE(parseCsv(csv.out),
             (QList<QStringList>{
                 {"ID", "姓名", "单位名称", "办公电话", "移动电话", "Del"},
                 {"2", "李四", "华信, \"东方\"\n北京", "010-6275 1234", "13800138000", "是"},
                 {"3", "王五", "", "", "", ""},
                 {"4", "赵六", "", "", "", ""},
                 {"5", "钱七", "", "", "", "x"}}));

    const Run table = runTool({"deleted", file.path()});
    QCOMPARE(table.exitCode, 0);
    const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    for (const char *name : {"李四", "王五", "赵六", "钱七"})
        QVERIFY2(table.out.contains(QString::fromUtf8(name)), qPrintable(table.out));
    QVERIFY(!table.out.contains(QLatin1String("张三")));
    QCOMPARE(fileDigest(file.path()), before);
}

void TestCardReports::deletedTableAlignsChineseText()
{
    testsupport::TempCardFile file({
        card({{"Name", "Li"}, {"Dept", "北京华信科技有限公司"}, {"Moblio", "139"}, {"Del", "是"}}),
        card({{"Name", "欧阳明华"}, {"Dept", "ABC"}, {"Moblio", "13800138000"}, {"Del", "是"}}),
    });
    const Run run = runTool({"deleted", file.path(), "--format", "table"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QList<int> header = cellStarts(lines[0], {"ID", "姓名", "单位名称", "移动电话", "Del"});
    QCOMPARE(cellStarts(lines[2], {"1", "Li", "北京华信科技有限公司", "139", "是"}), header);
    QCOMPARE(cellStarts(lines[3], {"2", "欧阳明华", "ABC", "13800138000", "是"}), header);
    for (const QString &line : lines)
        QVERIFY2(!line.endsWith(QLatin1Char(' ')), qPrintable(line));
}

// Chinese text is measured without the C library's conversion; around and
// across the ideographs every character must still measure as wcwidth() says.
void TestCardReports::displayWidthAgreesWithTheCLibrary()
{
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    QVERIFY(utf8);
    const locale_t previous = uselocale(utf8);
    int differences = 0;
    QString first;
    for (char32_t c = 0x3000; c < 0xA100; ++c) {
        const int width = wcwidth(wchar_t(c));
        const int expected = width < 0 ? 1 : width;
        const std::string text = QString::fromUcs4(&c, 1).toStdString();
        if (tools::displayWidth(text) != expected && differences++ == 0)
            first = QString::number(uint(c), 16);
    }
    uselocale(previous);
    freelocale(utf8);
    QVERIFY2(differences == 0, qPrintable(QStringLiteral("first at U+%1").arg(first)));
    // Broken sequences count a column per byte, as the table shows each as a space.
    QCOMPARE(tools::displayWidth("\xE4\xB8"), 2);
    QCOMPARE(tools::displayWidth("\xE4\xB8"
                                 "A"),
             3);
}

void TestCardReports::restore_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("one") << QStringList{"2"} << 0 << "Restored 1 card.\n" << QString();
    QTest::newRow("several") << QStringList{"5", "2", "4"} << 0 << "Restored 3 cards.\n"
                             << QString();
    QTest::newRow("missing and live IDs")
        << QStringList{"9", "2", "1"} << 1 << QString()
        << "namecards-db: card 1 is already live\nnamecards-db: no card has the ID 9\n"
           "namecards-db: nothing was restored\n";
    QTest::newRow("not an ID") << QStringList{"2", "二"} << 1 << QString()
                               << "namecards-db: '二' is not a card ID\n"
                                  "namecards-db: nothing was restored\n";
    QTest::newRow("--all") << QStringList{"--all"} << 0 << "Restored 2 cards.\n" << QString();
}

void TestCardReports::restore()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    testsupport::TempCardFile file({
        card({{"Name", "张三"}, {"Del", "否"}}),
        card({{"Name", "李四"}, {"Del", "是"}}),
        card({{"Name", "王五"}, {"Del", "是"}}),
        card({{"Name", "赵六"}, {"Del", ""}}),
        card({{"Name", "钱七"}, {"Del", "x"}}),
    });
    const QByteArray before = fileDigest(file.path());
    const Run run = runTool(QStringList{"restore", file.path()} + arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    if (exitCode != 0)
        QCOMPARE(fileDigest(file.path()), before);
}

void TestCardReports::targetMustBeACardFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    for (const char *command : {"deleted", "restore", "duplicates"}) {
        QTest::addRow("%s, missing file", command) << command << "missing";
        QTest::addRow("%s, not a database", command) << command << "text";
        QTest::addRow("%s, folder", command) << command << "folder";
    }
}

void TestCardReports::targetMustBeACardFile()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    if (target == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'a'));
    } else if (target == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("crm.mdb")));
    }
    const QByteArray before = fileDigest(path);

    QStringList arguments{command, path};
    if (command == QLatin1String("restore"))
        arguments.append(QStringLiteral("--all"));
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QLatin1String("namecards-db: ")) && run.err.contains(path),
             qPrintable(run.err));
    QCOMPARE(fileDigest(path), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             target == QLatin1String("missing") ? QStringList() : QStringList{"crm.mdb"});
}

// The groups of cardfile::findDuplicates, numbered, in CSV and as a table.
void TestCardReports::duplicates()
{
    testsupport::TempCardFile file({
        card({{"Name", "张伟"}, {"Moblio", "13800138000"}, {"Del", "否"}}),
        card({{"Name", "王芳"}, {"E_Mail", "wf@163.com"}, {"Dept", "华信"}, {"Del", "否"}}),
        card({{"Name", "张伟"}, {"Moblio", "13800138000"}, {"Del", "否"}}),
        card({{"Name", "王芳"}, {"E_Mail", "WF@163.com"}, {"Del", "否"}}),
        card({{"Name", "安然"}, {"JPhone", "021-1234 5678"}, {"Del", "否"}}),
        card({{"Name", "安然"}, {"HPhone", "02112345678"}, {"Del", "否"}}),
    });
    const QByteArray before = fileDigest(file.path());

    // By pinyin: an ran, wang fang, zhang wei (not by code point: 安 张 王).
    const Run csv = runTool({"duplicates", file.path(), "--format", "csv"});
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(parseCsv(csv.out).first(),
             (QStringList{"Group", "ID", "姓名", "单位名称", "办公电话", "移动电话"}));
    QCOMPARE(parseCsv(csv.out).mid(1),
             (QList<QStringList>{{"1", "5", "安然", "", "021-1234 5678", ""},
                                 {"1", "6", "安然", "", "", ""},
                                 {"2", "2", "王芳", "华信", "", ""},
                                 {"2", "4", "王芳", "", "", ""},
                                 {"3", "1", "张伟", "", "", "13800138000"},
                                 {"3", "3", "张伟", "", "", "13800138000"}}));

    const Run table = runTool({"duplicates", file.path()});
    QCOMPARE(table.exitCode, 0);
    const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 8);
    QCOMPARE(cellStarts(lines[4], {"2", "2", "王芳", "华信"}),
             cellStarts(lines[0], {"Group", "ID", "姓名", "单位名称"}));
    QCOMPARE(fileDigest(file.path()), before);
}

// groups lists the groups with their live cards; import --group puts every
// card into a group, made when new; export --group writes that group's cards.
void TestCardReports::groups()
{
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    QCOMPARE(runTool({"groups", file.path()}).out, QStringLiteral("No groups.\n"));
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("new.csv"));
    testsupport::writeFile(source, "姓名,分组\n孙八,客户;VIP\n周九,\n");
    const Run imported = runTool({"import", file.path(), source, "--group", " 广交会 "});
    QCOMPARE(imported.exitCode, 0);
    QVERIFY2(imported.out.contains(QLatin1String("Put into groups: 4")), qPrintable(imported.out));
    QCOMPARE(runTool({"import", file.path(), source, "--group", "a;b"}).err,
             QStringLiteral("namecards-db: A group name cannot hold ';'\n"));

    const Run csv = runTool({"groups", file.path(), "--format", "csv"});
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(
        parseCsv(csv.out),
        (QList<QStringList>{{"Group", "Cards"}, {"VIP", "1"}, {"客户", "1"}, {"广交会", "2"}}));
    const Run table = runTool({"groups", file.path()});
    QCOMPARE(table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 5);

    const QString out = folder.filePath(QStringLiteral("group.csv"));
    const Run exported = runTool({"export", file.path(), out, "--group", "广交会"});
    QCOMPARE(exported.exitCode, 0);
    const QList<QStringList> lines =
        parseCsv(QString::fromUtf8(testsupport::fileBytes(out)).mid(1));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).constLast(), QStringLiteral("分组"));
    QCOMPARE(lines.at(1).constFirst(), QStringLiteral("孙八"));
    QCOMPARE(lines.at(1).constLast(), QStringLiteral("VIP;客户;广交会"));
    QCOMPARE(lines.at(2).constFirst(), QStringLiteral("周九"));
    const Run missing = runTool({"export", file.path(), out + "2", "--group", "没有"});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.err, QStringLiteral("namecards-db: There is no group '没有'\n"));
}

QTEST_GUILESS_MAIN(TestCardReports)
#include "tst_cardreports.moc"
