// namecards-db deleted, restore and duplicates, run as a process on small card
// files made by each test.

#include "Duplicates.h"
#include "Report.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <clocale>
#include <cwchar>
#include <limits>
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

// Keys of the groups in a CSV duplicate report, group by group.
QList<QStringList> groupKeys(const QList<QStringList> &records)
{
    QList<QStringList> groups;
    QString current;
    for (const QStringList &record : records.mid(1)) {
        if (record.value(0) != current) {
            current = record.value(0);
            groups.append(QStringList());
        }
        groups.last().append(record.value(1));
    }
    return groups;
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
    void usageErrorExitsTwo_data();
    void usageErrorExitsTwo();
    void targetMustBeACardFile_data();
    void targetMustBeACardFile();
    void comparablePhone_data();
    void comparablePhone();
    void duplicates_data();
    void duplicates();
    void duplicateGroupsOrderedByName();
    void duplicatesReadInRangesAsInOnePiece();
};

void TestCardReports::deletedListsEveryHiddenCard()
{
    testsupport::TempCardFile file({
        card({{"Name", "张三"}, {"Del", "否"}}),
        card({{"Name", "李四"},
              {"Dept", "华信, \"东方\"\n北京"},
              {"JPhone", "010-6275 1234"},
              {"Moblio", "13800138000"},
              {"Del", "是"}}),
        card({{"Name", "王五"}, {"Del", ""}}),
        card({{"Name", "赵六"}}),
        card({{"Name", "钱七"}, {"Del", "x"}}),
    });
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
    QTest::addColumn<QStringList>("flags"); // Del of cards 1 to 5 afterwards
    QTest::addColumn<QString>("message");   // in standard error

    const QStringList unchanged{"否", "是", "是", "", "x"};
    QTest::newRow("one") << QStringList{"2"} << 0 << QStringList{"否", "否", "是", "", "x"}
                         << QString();
    QTest::newRow("several, any mark") << QStringList{"5", "2", "4"} << 0
                                       << QStringList{"否", "否", "是", "否", "否"} << QString();
    QTest::newRow("missing ID") << QStringList{"2", "9"} << 1 << unchanged << "9";
    QTest::newRow("already live") << QStringList{"1", "3"} << 1 << unchanged << "1";
    QTest::newRow("not an ID") << QStringList{"2", "二"} << 1 << unchanged << "二";
    QTest::newRow("--all") << QStringList{"--all"} << 0 << QStringList{"否", "否", "否", "", "x"}
                           << QString();
}

void TestCardReports::restore()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, flags);
    QFETCH(QString, message);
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
    QList<QStringList> expected;
    for (const QString &flag : flags)
        expected.append({flag});
    QCOMPARE(rows(file.path(), QStringLiteral("select Del from Dept order by ID")), expected);
    if (exitCode != 0) {
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(fileDigest(file.path()), before);
    }
}

void TestCardReports::usageErrorExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("deleted without FILE") << QStringList{"deleted"};
    QTest::newRow("deleted, two files") << QStringList{"deleted", "a.mdb", "b.mdb"};
    QTest::newRow("deleted, unknown format") << QStringList{"deleted", "a.mdb", "--format", "xml"};
    QTest::newRow("deleted, --format without value") << QStringList{"deleted", "a.mdb", "--format"};
    QTest::newRow("restore without ID") << QStringList{"restore", "a.mdb"};
    QTest::newRow("restore, IDs and --all") << QStringList{"restore", "a.mdb", "1", "--all"};
    QTest::newRow("restore, unknown option") << QStringList{"restore", "a.mdb", "--force", "1"};
    QTest::newRow("duplicates without FILE") << QStringList{"duplicates"};
    QTest::newRow("duplicates, unknown format")
        << QStringList{"duplicates", "a.mdb", "--format", "json"};
}

void TestCardReports::usageErrorExitsTwo()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(NAMECARDS_DB_PATH), arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("Usage: namecards-db ") + arguments.first()),
             qPrintable(err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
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

void TestCardReports::comparablePhone_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("comparable");
    QTest::newRow("spaces and dashes") << "010-6275 1234"
                                       << "01062751234";
    QTest::newRow("brackets") << "(010)62751234"
                              << "01062751234";
    QTest::newRow("+86 landline") << "+86 10 6275 1234"
                                  << "01062751234";
    QTest::newRow("+86 with the trunk 0") << "+86 (0)10 6275 1234"
                                          << "01062751234";
    QTest::newRow("0086 mobile") << "0086 138-0013-8000"
                                 << "13800138000";
    QTest::newRow("86 mobile") << "8613800138000"
                               << "13800138000";
    QTest::newRow("local number beginning 86") << "8627 5123"
                                               << "86275123";
    QTest::newRow("full-width digits") << "１３８００１３８０００"
                                       << "13800138000";
    QTest::newRow("no digits") << "无"
                               << "";
}

void TestCardReports::comparablePhone()
{
    QFETCH(QString, number);
    QFETCH(QString, comparable);
    const QByteArray text = number.toUtf8();
    QCOMPARE(QString::fromStdString(tools::comparablePhone(text.toStdString())), comparable);
}

void TestCardReports::duplicates_data()
{
    QTest::addColumn<std::vector<tools::Card>>("cards");
    QTest::addColumn<QList<QStringList>>("groups"); // keys

    QTest::newRow("same name, office phone formatted differently")
        << std::vector<tools::Card>{card({{"Name", "张三"}, {"JPhone", "010-6275 1234"}}),
                                    card({{"Name", "张三"}, {"JPhone", "01062751234"}}),
                                    card({{"Name", "李四"}, {"JPhone", "01062751234"}})}
        << QList<QStringList>{{"1", "2"}};
    QTest::newRow("same name, a number in another column, country code")
        << std::vector<tools::Card>{card({{"Name", "张三"}, {"HPhone", "+86 10 62751234"}}),
                                    card({{"Name", "李四"}}),
                                    card({{"Name", " 张三 "}, {"JPhone", "010 62751234"}})}
        << QList<QStringList>{{"1", "3"}};
    QTest::newRow("same name, different numbers")
        << std::vector<tools::Card>{card({{"Name", "张三"}, {"JPhone", "010-6275 1234"}}),
                                    card({{"Name", "张三"}, {"JPhone", "010-6275 1235"}}),
                                    card({{"Name", "张三"}})}
        << QList<QStringList>{};
    QTest::newRow("same mobile, different names")
        << std::vector<tools::Card>{card({{"Name", "王伟"}, {"Moblio", "138 0013 8000"}}),
                                    card({{"Name", "David Wang"}, {"Moblio", "+8613800138000"}}),
                                    card({{"Name", "王伟"}, {"Moblio", "13800138001"}})}
        << QList<QStringList>{{"1", "2"}};
    QTest::newRow("same e-mail, any case")
        << std::vector<tools::Card>{card({{"Name", "刘洋"}, {"E_Mail", "Liu.Yang@Example.COM"}}),
                                    card({{"Name", "刘阳"}, {"E_Mail", "liu.yang@example.com "}}),
                                    card({{"Name", "刘洋"}, {"E_Mail", "liuyang@example.com"}})}
        << QList<QStringList>{{"1", "2"}};
    QTest::newRow("links chain into one group")
        << std::vector<tools::Card>{card({{"Name", "甲"}, {"Moblio", "13900139000"}}),
                                    card({{"Name", "乙"}, {"E_Mail", "a@b.cn"}}),
                                    card({{"Name", "丙"},
                                          {"Moblio", "13900139000"},
                                          {"E_Mail", "A@B.CN"}})}
        << QList<QStringList>{{"1", "2", "3"}};
    QTest::newRow("deleted and unmarked cards left out")
        << std::vector<tools::Card>{card({{"Name", "张三"}, {"Moblio", "13800138000"}}),
                                    card({{"Name", "张三"},
                                          {"Moblio", "13800138000"},
                                          {"Del", "是"}}),
                                    card(
                                        {{"Name", "张三"}, {"Moblio", "13800138000"}, {"Del", ""}})}
        << QList<QStringList>{};
    QTest::newRow("empty names and numbers never match")
        << std::vector<tools::Card>{card({{"Name", ""}, {"JPhone", "01062751234"}}),
                                    card({{"Name", ""}, {"JPhone", "01062751234"}}),
                                    card({{"Name", "张三"}, {"JPhone", "无"}, {"E_Mail", " "}}),
                                    card({{"Name", "张三"}, {"JPhone", "无"}, {"E_Mail", ""}})}
        << QList<QStringList>{};
}

void TestCardReports::duplicates()
{
    QFETCH(std::vector<tools::Card>, cards);
    QFETCH(QList<QStringList>, groups);
    for (tools::Card &one : cards)
        if (!one[14])
            one[14] = QStringLiteral("否");
    testsupport::TempCardFile file(cards);
    const QByteArray before = fileDigest(file.path());

    const Run run = runTool({"duplicates", file.path(), "--format", "csv"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    const QList<QStringList> records = parseCsv(run.out);
    QVERIFY2(!records.isEmpty(), qPrintable(run.out));
    QCOMPARE(records.first(),
             (QStringList{"Group", "ID", "姓名", "单位名称", "办公电话", "移动电话"}));
    QCOMPARE(groupKeys(records), groups);
    QCOMPARE(fileDigest(file.path()), before);
}

void TestCardReports::duplicateGroupsOrderedByName()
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

// A large file is read in ranges of keys on two threads: groups whose cards lie
// in different ranges, and deleted cards between them, must come out exactly
// as when the file is read in one piece.
void TestCardReports::duplicatesReadInRangesAsInOnePiece()
{
    std::vector<tools::Card> cards;
    for (int i = 0; i < 240; ++i) {
        const QString n = QString::number(i % 80);
        // Cards 80 apart share a mobile; cards 40 apart within each 80 share a
        // name and an office phone; every seventh card is deleted.
        cards.push_back(
            card({{"Name", QStringLiteral("张%1").arg(i % 40)},
                  {"JPhone", QStringLiteral("010-6275 %1").arg(i % 40, 4, 10, QLatin1Char('0'))},
                  {"Moblio", QStringLiteral("1380013%1").arg(n.rightJustified(4, '0'))},
                  {"E_Mail", i % 60 == 0 ? QStringLiteral("Same@Example.com") : ""},
                  {"Del", i % 7 == 3 ? "是" : "否"}}));
    }
    testsupport::TempCardFile file(cards);
    for (const tools::ReportFormat format :
         {tools::ReportFormat::Csv, tools::ReportFormat::Table}) {
        const QByteArray inRanges = tools::duplicateReport(file.path(), format, 1);
        const QByteArray inOnePiece =
            tools::duplicateReport(file.path(), format, std::numeric_limits<int>::max());
        QCOMPARE(inRanges, inOnePiece);
    }
    const QList<QStringList> groups = groupKeys(parseCsv(
        QString::fromUtf8(tools::duplicateReport(file.path(), tools::ReportFormat::Csv, 1))));
    // Forty groups by name and phone, joined by the mobiles into forty groups of
    // up to six cards; the e-mail chains groups 0 and 20 (cards 1, 61, 121, 181).
    QCOMPARE(groups.size(), 39);
    QVERIFY(std::any_of(groups.begin(), groups.end(), [](const QStringList &keys) {
        return keys.contains("1") && keys.contains("181");
    }));
}

QTEST_GUILESS_MAIN(TestCardReports)
#include "tst_cardreports.moc"
