// namecards-db scan, run as a process on pictures of cards drawn by each test.
// The cards carry a QR code, which gives their fields exactly.

#include "CardQrCode.h"
#include "TestSupport.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::rows;
using testsupport::Run;

namespace {

// The pictures are passed as absolute paths inside m_folder, so no working folder is given.
Run runTool(const QStringList &arguments)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments);
}

// Makes a card with one slot per column, column::Count of them, and fills only the listed ones;
// slots left out hold no value, which picture() draws as an empty string through value_or.
cardfile::Card values(std::initializer_list<std::pair<int, const char *>> fields)
{
    cardfile::Card card(cardfile::column::Count);
    for (const auto &[field, value] : fields)
        card[std::size_t(field)] = QString::fromUtf8(value);
    return card;
}

using namespace cardfile::column;
// Two cards with different fields filled, so the expected CSV lines show where each field lands:
// Dept under 单位名称, Job under 职务, Moblio under 移动电话, while 部门 stays empty for both.
const cardfile::Card wang = values({{Name, "王建国"},
                                    {Dept, "北京澄岚软件技术有限公司"},
                                    {Job, "总经理"},
                                    {JPhone, "010-62751234"},
                                    {JAddress, "北京市海淀区中关村大街 27 号"},
                                    {City, "北京"},
                                    {E_Mail, "wang@chenglan.cn"},
                                    {Moblio, "13901012345"}});
const cardfile::Card zhao = values({{Name, "赵敏"},
                                    {Dept, "广州岭南医药集团"},
                                    {JPhone, "020-83451234"},
                                    {JAddress, "广州市越秀区中山五路 33 号"},
                                    {City, "广州"},
                                    {WWW, "www.lingnan-med.cn"}});

// The picture's path first, then 14 card fields, 15 columns in all, ended by CRLF like every CSV
// line the tool writes.
const char header[] = "图像,姓名,单位名称,部门,职务,办公电话,传真,单位地址,城市,网址,E_mail,"
                      "住宅电话,移动电话,家庭地址,"
                      "经营范围\r\n";

} // namespace

class TestScanTool : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets a new temporary folder; replacing the unique_ptr destroys the
    // previous QTemporaryDir, which removes its pictures, so no file carries over between tests.
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }
    void printsOneCardPerPictureInOrder();
    void csvKeepsALineForAPictureWithoutCard();
    void printsVCards();
    void importsTheCardsWithTheirPictures();
    void badPictureIsNamedAndTheOthersGoOn();
    void usageErrors_data();
    void usageErrors();

private:
    // A card as a printer makes it, saved as a picture of the given name.
    QString picture(const QString &name, const cardfile::Card &card)
    {
        // A 1050 by 600 white canvas: name and department as text on the left, and a 420-pixel
        // square on the right for the QR code made from the whole card.
        QImage image(1050, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(56);
        painter.setFont(font);
        painter.drawText(QPoint(60, 140), card[Name].value_or(QString()));
        font.setPixelSize(30);
        painter.setFont(font);
        painter.drawText(QPoint(60, 230), card[Dept].value_or(QString()));
        // The expected outputs match the cards field for field, including fields never drawn as
        // text, such as the mobile number, so those can only come from this code.
        painter.drawImage(QRect(580, 120, 420, 420), scan::makeCardQrCode(card, 4).image);
        painter.end();
        const QString path = m_folder->filePath(name);
        // A picture that cannot be saved stops the whole test run, since no later comparison would
        // mean anything.
        if (!image.save(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestScanTool::printsOneCardPerPictureInOrder()
{
    const QString b = picture(QStringLiteral("b.png"), zhao);
    const QString a = picture(QStringLiteral("a.jpg"), wang);
    // The pictures are given as b.png then a.jpg and the output keeps that argument order instead
    // of sorting by name; one PNG and one JPEG are both read.
    const Run run = runTool({QStringLiteral("scan"), b, a});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // Each line starts with the picture's path as given, then the fields in header order; zhao's
    // line has empty 部门 and 职务 after the company, an empty fax after the office phone, and five
    // empty fields after the web site.
    QCOMPARE(run.out,
             QString::fromUtf8(header) + b +
                 QStringLiteral(",赵敏,广州岭南医药集团,,,020-83451234,,广州市越秀区中山五路 33 "
                                "号,广州,www.lingnan-med.cn,,,,,\r\n") +
                 a +
                 QStringLiteral(",王建国,北京澄岚软件技术有限公司,,总经理,010-62751234,,"
                                "北京市海淀区中关村大街 27 号,北京,,wang@chenglan.cn,,13901012345,,"
                                "\r\n"));
}

// A picture that gives no card keeps its line, with empty fields, so that
// the lines after it still belong to their pictures.
void TestScanTool::csvKeepsALineForAPictureWithoutCard()
{
    const QString a = picture(QStringLiteral("a.png"), wang);
    // A plain white picture holds no QR code and gives no card: the run exits with 1 and names the
    // file on standard error, yet still writes the other two cards.
    const QString blank = m_folder->filePath(QStringLiteral("空白.png"));
    QImage white(800, 500, QImage::Format_RGB32);
    white.fill(Qt::white);
    QVERIFY(white.save(blank));
    const QString b = picture(QStringLiteral("b.png"), zhao);
    const Run run = runTool(
        {QStringLiteral("scan"), a, blank, b, QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("空白.png")), qPrintable(run.err));
    // SkipEmptyParts drops the empty piece after the last CRLF, leaving the header plus one line
    // per picture, 4 in all; the header's CRLF is added back before comparing.
    const QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0) + QStringLiteral("\r\n"), QString::fromUtf8(header));
    QVERIFY2(lines.at(1).startsWith(a + QStringLiteral(",王建国,")), qPrintable(lines.at(1)));
    // The blank picture's line is its path and 14 commas, that is 14 empty fields, so it keeps the
    // same 15 columns as the header.
    QCOMPARE(lines.at(2), blank + QString(14, QLatin1Char(',')));
    QVERIFY2(lines.at(3).startsWith(b + QStringLiteral(",赵敏,")), qPrintable(lines.at(3)));
}

void TestScanTool::printsVCards()
{
    const Run run = runTool({QStringLiteral("scan"), picture(QStringLiteral("a.png"), wang),
                             QStringLiteral("--format"), QStringLiteral("vcard")});
    QCOMPARE(run.exitCode, 0);
    // One picture gives exactly one vCard; name and mobile number are checked only as values
    // ending a CRLF line, so the property names before them are not pinned.
    QCOMPARE(run.out.count(QStringLiteral("BEGIN:VCARD")), 1);
    QVERIFY(run.out.contains(QStringLiteral(":王建国\r\n")));
    QVERIFY(run.out.contains(QStringLiteral(":13901012345\r\n")));
}

void TestScanTool::importsTheCardsWithTheirPictures()
{
    // threeLiveCards fills IDs 1 to 3, so the scanned cards must be appended as 4 and 5 in
    // argument order, neither marked deleted.
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    const Run run =
        runTool({QStringLiteral("scan"), picture(QStringLiteral("a.png"), wang),
                 picture(QStringLiteral("b.jpg"), zhao), QStringLiteral("--into"), file.path()});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
             QStringLiteral("Imported 2 cards with their pictures into %1.\n").arg(file.path()));
    // LEFT JOIN keeps the three cards without a picture, whose picture columns come out as "" and
    // null; each new picture starts with FF D8 FF, the JPEG signature, even the one scanned from a
    // PNG, and is at most 204800 bytes, 200 KiB.
    QCOMPARE(
        rows(file.path(), QStringLiteral("SELECT d.ID, d.Name, d.Moblio, d.Del, "
                                         "substr(hex(i.Picture), 1, 6), "
                                         "length(i.Picture) <= 204800 FROM Dept d "
                                         "LEFT JOIN CardImage i ON i.ID = d.ID ORDER BY d.ID")),
        (QList<QStringList>{{"1", "张三", testsupport::null, "否", "", testsupport::null},
                            {"2", "李四", testsupport::null, "否", "", testsupport::null},
                            {"3", "王五", testsupport::null, "否", "", testsupport::null},
                            {"4", "王建国", "13901012345", "否", "FFD8FF", "1"},
                            {"5", "赵敏", testsupport::null, "否", "FFD8FF", "1"}}));
    // check on the same file must then find no problem with the imported rows and pictures.
    const Run check = runTool({QStringLiteral("check"), file.path()});
    QCOMPARE(check.exitCode, 0);
}

void TestScanTool::badPictureIsNamedAndTheOthersGoOn()
{
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    // The file has a .png name but holds two lines of CSV text, so it cannot be read as a picture.
    const QString text = m_folder->filePath(QStringLiteral("名单.png"));
    testsupport::writeFile(text, "姓名,单位名称\n张三,某公司\n");
    const Run run = runTool({QStringLiteral("scan"), text, picture(QStringLiteral("a.png"), wang),
                             QStringLiteral("--into"), file.path()});
    QCOMPARE(run.exitCode, 1);
    const QStringList errors = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.first().startsWith(QStringLiteral("namecards-db: ")) &&
                 errors.first().contains(QStringLiteral("名单.png")),
             qPrintable(errors.first()));
    QCOMPARE(errors.last(), QStringLiteral("namecards-db: 1 of 2 pictures gave no card"));
    // Only wang's card got a picture row: the good picture after the bad one was still imported,
    // although the exit code is 1.
    QCOMPARE(rows(file.path(), QStringLiteral("SELECT d.Name FROM Dept d JOIN CardImage i "
                                              "ON i.ID = d.ID")),
             QList<QStringList>{{QStringLiteral("王建国")}});
}

void TestScanTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    // a.png and crm.mdb never exist here, so these rows pass only if the arguments are refused
    // before any file is opened.
    QTest::newRow("no picture") << QStringList{} << "scan needs one or more IMAGE files";
    QTest::newRow("unknown format")
        << QStringList{"a.png", "--format", "xml"} << "unknown format 'xml'";
    QTest::newRow("format and into") << QStringList{"a.png", "--format", "csv", "--into", "crm.mdb"}
                                     << "--format is for printing; --into prints no cards";
    QTest::newRow("unknown option") << QStringList{"a.png", "--fast"} << "Unknown option 'fast'.";
}

void TestScanTool::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const Run run = runTool(QStringList{QStringLiteral("scan")} + arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("namecards-db: ") + problem +
                                QStringLiteral("\nUsage: namecards-db scan IMAGE...")),
             qPrintable(run.err));
}

// QTEST_MAIN rather than the guiless form, because picture() draws text with QFont and QPainter,
// which need a GUI application object.
QTEST_MAIN(TestScanTool)
#include "tst_scan.moc"
