// The pages of each layout and the PDF they make, read back with pdftotext:
// the page counts, where the labels fall, the text exactly as on the cards,
// and no file after a cancel or a failure.

#include "CardSheetPages.h"
#include "Error.h"
#include "LabelPages.h"
#include "PdfText.h"
#include "PrintFont.h"
#include "PrintPdf.h"
#include "TestSupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

using cardprint::Layout;
using cardprint::PrintOptions;
using testsupport::card;
using testsupport::TempCardFile;

// Lets Layout be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(cardprint::Layout)

namespace {

// Cards whose text holds the characters that fonts draw with a radical's
// glyph (手, 门, 口, 日, 月, 人, 长, 网), in print order: A, L, Z.
std::vector<cardfile::Card> textCards()
{
    // Names that sort under A, L (李) and Z (张). The phone-list case expects the letter headings in
    // that order.
    return {
        card({{"Name", "Anna Chen"},
              {"Dept", "Chen Trading Ltd."},
              {"Job", "CEO"},
              {"Moblio", "139 0000 0003"},
              {"E_Mail", "anna@chen-trading.com"},
              {"Del", "否"}}),
        card({{"Name", "李口"},
              {"Dept", "长网公司"},
              {"Part", "部门一"},
              {"Job", "职员"},
              {"JPhone", "021-8765 4321"},
              {"JAddress", "上海市人民路8号"},
              {"Del", "否"}}),
        card({{"Name", "张手月"},
              {"Dept", "日月网络有限公司"},
              {"Part", "人事部"},
              {"Job", "门店经理"},
              {"JPhone", "010-12345678"},
              {"Fax", "010-12345679"},
              {"JAddress", "北京市长安街1号"},
              {"WWW", "www.riyue.cn"},
              {"E_Mail", "zhang@riyue.cn"},
              {"Moblio", "13800000001"},
              {"Del", "否"}}),
    };
}

// An empty string when the card holds no value in that column.
QString value(const cardfile::Card &card, int column)
{
    return card[std::size_t(column)].value_or(QString());
}

// Cards named 名片01, 名片02, ... in that order.
std::vector<cardfile::Card> numberedCards(int count)
{
    // arg(i, 3, 10, '0') pads to three digits, so card 7 is named 名片007.
    std::vector<cardfile::Card> cards;
    for (int i = 1; i <= count; ++i)
        cards.push_back(card({{"Name", QStringLiteral("名片%1").arg(i, 3, 10, QLatin1Char('0'))},
                              {"Dept", "某某有限公司"},
                              {"JAddress", "北京市海淀区中关村大街1号"},
                              {"Moblio", "13800000000"},
                              {"Del", "否"}}));
    return cards;
}

// Builds the pages from the card file with a default CardChoice, without writing a PDF.
std::unique_ptr<cardprint::PrintPages> pagesOf(const QString &path, const PrintOptions &options)
{
    return cardprint::PrintPages::make(
        std::make_shared<const cardprint::PrintCards>(path, cardprint::CardChoice()), options);
}

} // namespace

class TestPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sheetPageCounts_data();
    void sheetPageCounts();
    void phoneListPages();
    void labelPositions_data();
    void labelPositions();
    void pdfText_data();
    void pdfText();
    void fontsThatNameTheirCharacters();
    void noFileAfterCancelOrFailure();

private:
    // Shared by the tests. They reuse file names in it and overwrite them with Replace::Allowed.
    QTemporaryDir m_folder;
};

void TestPages::initTestCase()
{
    // QSKIP in initTestCase skips every test in the class.
    if (!pdftext::available())
        QSKIP(pdftext::missing);
}

// Cards and labels fill their sheets in turn; labels may begin further along
// the first.
void TestPages::sheetPageCounts_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<int>("firstLabel");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("pages");
    const auto up = QPageLayout::Portrait;
    const auto across = QPageLayout::Landscape;
    // The counts the layouts must give: ten A4 portrait cards fit one page, eleven need two; nine
    // fit A4 landscape; A5 takes three portrait or four landscape; 24 labels fit a sheet.
    QTest::newRow("no cards") << Layout::Cards << QPageSize::A4 << up << 0 << 0 << 0;
    QTest::newRow("one card") << Layout::Cards << QPageSize::A4 << up << 0 << 1 << 1;
    QTest::newRow("ten cards on A4") << Layout::Cards << QPageSize::A4 << up << 0 << 10 << 1;
    QTest::newRow("eleven cards on A4") << Layout::Cards << QPageSize::A4 << up << 0 << 11 << 2;
    QTest::newRow("nine on A4 across") << Layout::Cards << QPageSize::A4 << across << 0 << 9 << 1;
    QTest::newRow("ten on A4 across") << Layout::Cards << QPageSize::A4 << across << 0 << 10 << 2;
    QTest::newRow("three on A5") << Layout::Cards << QPageSize::A5 << up << 0 << 3 << 1;
    QTest::newRow("four on A5") << Layout::Cards << QPageSize::A5 << up << 0 << 4 << 2;
    QTest::newRow("four on A5 across") << Layout::Cards << QPageSize::A5 << across << 0 << 4 << 1;
    QTest::newRow("24 labels") << Layout::Labels << QPageSize::A4 << up << 0 << 24 << 1;
    QTest::newRow("25 labels") << Layout::Labels << QPageSize::A4 << up << 0 << 25 << 2;
    // Starting at the second label leaves 23 places on the first sheet, so 24 labels spill onto a
    // second.
    QTest::newRow("24 labels from the 2nd")
        << Layout::Labels << QPageSize::A4 << up << 1 << 24 << 2;
    QTest::newRow("23 labels from the 2nd")
        << Layout::Labels << QPageSize::A4 << up << 1 << 23 << 1;
    // Index 23 is the last place on the sheet, so one label lands there and the other starts the
    // next sheet.
    QTest::newRow("2 labels from the 24th")
        << Layout::Labels << QPageSize::A4 << up << 23 << 2 << 2;
    // With A5 landscape asked for, 24 labels still fit one sheet, as on A4.
    QTest::newRow("labels ignore A5 across")
        << Layout::Labels << QPageSize::A5 << across << 0 << 24 << 1;
}

void TestPages::sheetPageCounts()
{
    QFETCH(Layout, layout);
    QFETCH(QPageSize::PageSizeId, paper);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(int, firstLabel);
    QFETCH(int, cards);
    QFETCH(int, pages);
    const TempCardFile file(numberedCards(cards));
    PrintOptions options;
    options.layout = layout;
    options.paper = paper;
    options.orientation = orientation;
    options.firstLabel = firstLabel;
    // The page count from the pages alone must match what writePdf and pdftotext report below.
    QCOMPARE(pagesOf(file.path(), options)->pageCount(), pages);
    // No PDF is written for zero cards. Only the page count is checked.
    if (cards == 0)
        return;
    const QString pdf = m_folder.filePath(QStringLiteral("sheets.pdf"));
    const cardprint::PrintResult result =
        cardprint::writePdf(file.path(), {}, options, pdf, cardfile::NewFile::Replace::Allowed);
    QCOMPARE(result.pages, pages);
    QCOMPARE(result.cards, cards);
    QCOMPARE(pdftext::pages(pdf).size(), pages);
}

// The phone list holds every card once, in order, with its page numbers; a
// letter's heading never ends a page; smaller paper takes more pages.
void TestPages::phoneListPages()
{
    std::vector<cardfile::Card> cards = numberedCards(150);
    // Another letter half way, so that a heading falls within the list.
    for (int i = 75; i < 150; ++i)
        cards[std::size_t(i)][cardfile::column::Name] =
            QStringLiteral("王%1").arg(i, 3, 10, QLatin1Char('0'));
    const TempCardFile file(cards);
    PrintOptions options;
    std::map<QPageSize::PageSizeId, int> counts;
    for (const QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::A5}) {
        options.paper = paper;
        // Both papers write to the same path and replace the previous file.
        const QString pdf = m_folder.filePath(QStringLiteral("list.pdf"));
        const cardprint::PrintResult result =
            cardprint::writePdf(file.path(), {}, options, pdf, cardfile::NewFile::Replace::Allowed);
        const QList<QStringList> pages = pdftext::pages(pdf);
        QCOMPARE(pages.size(), result.pages);
        QStringList names;
        for (int page = 0; page < pages.size(); ++page) {
            const QStringList &lines = pages[page];
            QCOMPARE(lines.constFirst(), QStringLiteral("通讯录"));
            QCOMPARE(lines.constLast(),
                     QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pages.size()));
            // The line before the footer. If it were a lone M or W, a heading would end the page
            // with its cards on the next.
            const QString lastBody = lines[lines.size() - 2];
            QVERIFY2(lastBody != QLatin1String("M") && lastBody != QLatin1String("W"),
                     qPrintable(QStringLiteral("page %1 ends with a heading").arg(page + 1)));
            // A name line's first word is the card name. Collected over all pages, the names must
            // be every card once, in card order.
            for (const QString &line : lines)
                if (line.startsWith(QStringLiteral("名片")) || line.startsWith(QChar(u'王')))
                    names.append(line.section(QLatin1Char(' '), 0, 0));
        }
        QStringList expected;
        for (const cardfile::Card &card : cards)
            expected.append(value(card, cardfile::column::Name));
        QCOMPARE(names, expected);
        counts[paper] = result.pages;
    }
    QVERIFY(counts[QPageSize::A4] > 1);
    // A5 holds fewer lines per page, so the same list needs more pages.
    QVERIFY(counts[QPageSize::A5] > counts[QPageSize::A4]);
}

void TestPages::labelPositions_data()
{
    QTest::addColumn<int>("firstLabel");
    QTest::addColumn<int>("cards");
    QTest::newRow("from the first label") << 0 << 26;
    QTest::newRow("from the 2nd") << 1 << 5;
    // Positions 7 to 26 run past the end of the first sheet.
    QTest::newRow("from the 8th, onto a second sheet") << 7 << 20;
    QTest::newRow("the last label alone") << 23 << 1;
}

// Each card's name lies within its label: the labels before the first label
// stay empty, and the next sheet begins at its first label.
void TestPages::labelPositions()
{
    QFETCH(int, firstLabel);
    QFETCH(int, cards);
    const TempCardFile file(numberedCards(cards));
    PrintOptions options;
    options.layout = Layout::Labels;
    options.firstLabel = firstLabel;
    const QString pdf = m_folder.filePath(QStringLiteral("labels.pdf"));
    // The result is not used. Only the label positions are checked.
    cardprint::writePdf(file.path(), {}, options, pdf, cardfile::NewFile::Replace::Allowed);
    QHash<QString, pdftext::Word> names;
    for (const pdftext::Word &word : pdftext::words(pdf))
        if (word.text.startsWith(QStringLiteral("名片")))
            names.insert(word.text, word);
    // Each name must come out as one whole word, so there is exactly one word per card.
    QCOMPARE(names.size(), cards);
    for (int i = 0; i < cards; ++i) {
        const QString name = QStringLiteral("名片%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        // The place counting the skipped labels. With firstLabel 7 and i 19 it is 26: with 24
        // places to a sheet, page 1, place 2.
        const int at = firstLabel + i;
        const QRectF label = cardprint::LabelPages::labelRect(at % cardprint::LabelPages::perSheet);
        // Dividing by cardprint::mm gives millimetres, the unit pdftext gives word boxes in.
        const QRectF labelMm(label.topLeft() / cardprint::mm, label.size() / cardprint::mm);
        const pdftext::Word &word = names[name];
        QCOMPARE(word.page, at / cardprint::LabelPages::perSheet);
        // The whole word box must lie inside the label, not just touch it.
        QVERIFY2(labelMm.contains(word.box),
                 qPrintable(QStringLiteral("%1 at (%2, %3) is not on label %4")
                                .arg(name)
                                .arg(word.box.x())
                                .arg(word.box.y())
                                .arg(at)));
    }
}

void TestPages::pdfText_data()
{
    namespace c = cardfile::column;
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QStringList>("lines");
    const std::vector<cardfile::Card> cards = textCards();

    // The phone list is expected to hold the title and column headings, then a letter heading and
    // a line of the card's non-empty default columns for each card, then the page footer.
    QStringList list{QStringLiteral("通讯录"),
                     QStringLiteral("姓名 单位名称 部门 职务 移动电话 办公电话 E_mail")};
    const QStringList headings{"A", "L", "Z"};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        list.append(headings[qsizetype(i)]);
        QStringList values;
        for (const int column : PrintOptions::defaultListColumns())
            if (!value(cards[i], column).isEmpty())
                values.append(value(cards[i], column));
        list.append(values.join(QLatin1Char(' ')));
    }
    list.append(QStringLiteral("第 1 页，共 1 页"));
    QTest::newRow("通讯录") << Layout::PhoneList << list;

    QStringList sheet;
    // The cards layout puts these words before the phone, fax, mail, web and address values.
    const std::pair<const char *, int> labelled[] = {{"手机 ", c::Moblio}, {"电话 ", c::JPhone},
                                                     {"传真 ", c::Fax},    {"邮箱 ", c::E_Mail},
                                                     {"网址 ", c::WWW},    {"地址 ", c::JAddress}};
    for (const cardfile::Card &card : cards) {
        // Name, job, company and department come first, without a label, and empty values are left
        // out.
        for (const int column : {c::Name, c::Job, c::Dept, c::Part})
            if (!value(card, column).isEmpty())
                sheet.append(value(card, column));
        for (const auto &[label, column] : labelled)
            if (!value(card, column).isEmpty())
                sheet.append(QString::fromUtf8(label) + value(card, column));
    }
    QTest::newRow("名片") << Layout::Cards << sheet;

    QStringList labels;
    // Each label is expected to read address, company, name, leaving out empty fields.
    for (const cardfile::Card &card : cards)
        for (const int column : {c::JAddress, c::Dept, c::Name})
            if (!value(card, column).isEmpty())
                labels.append(value(card, column));
    QTest::newRow("标签") << Layout::Labels << labels;
}

// The text of the PDF is the text of the cards, character for character: no
// radical stands for the character it looks like.
void TestPages::pdfText()
{
    QFETCH(Layout, layout);
    QFETCH(QStringList, lines);
    // Only a font that names every character gives text that matches the cards.
    if (!cardprint::printFamily().searchable)
        QSKIP("no installed Chinese font names every character (fonts-wqy-microhei)");
    const TempCardFile file(textCards());
    PrintOptions options;
    options.layout = layout;
    const QString pdf = m_folder.filePath(QStringLiteral("text.pdf"));
    cardprint::writePdf(file.path(), {}, options, pdf, cardfile::NewFile::Replace::Allowed);
    // The whole PDF must be one page, line for line as expected.
    QCOMPARE(pdftext::pages(pdf), QList<QStringList>{lines});
}

// Noto Sans CJK draws 手 and the radical ⼿ with one glyph, which Qt's PDF
// names by the radical; WenQuanYi Micro Hei gives each its own.
void TestPages::fontsThatNameTheirCharacters()
{
    const QString noto = QStringLiteral("Noto Sans CJK SC");
    const QString wenQuanYi = QStringLiteral("WenQuanYi Micro Hei");
    if (!QFontDatabase::hasFamily(noto) || !QFontDatabase::hasFamily(wenQuanYi))
        QSKIP("Noto Sans CJK SC (fonts-noto-cjk) or WenQuanYi Micro Hei (fonts-wqy-microhei) "
              "is not installed");
    QVERIFY(!cardprint::namesEveryCharacter(noto));
    QVERIFY(cardprint::namesEveryCharacter(wenQuanYi));
    // With both fonts installed, the one that names each character is chosen for printing.
    QCOMPARE(cardprint::printFamily().family, wenQuanYi);
    QVERIFY(cardprint::printFamily().searchable);
}

// A cancel half way, an existing file and a folder that takes no file each
// leave the folder as it was.
void TestPages::noFileAfterCancelOrFailure()
{
    const TempCardFile file(numberedCards(40));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("list.pdf"));
    PrintOptions options;
    options.layout = Layout::Cards;
    int calls = 0;
    // The callback returns false once three quarters of the work is done, for example at 30 when
    // the total is 40. The write has then made some progress before it is cancelled.
    const cardfile::Progress cancelLate = [&calls](qint64 done, qint64 total) {
        ++calls;
        return !(total > 0 && done * 4 >= total * 3);
    };
    QVERIFY_THROWS_EXCEPTION(cardfile::Cancelled,
                             cardprint::writePdf(file.path(), {}, options, pdf,
                                                 cardfile::NewFile::Replace::Never, cancelLate));
    // More than one call shows the cancel came part way through, not on the first report.
    QVERIFY(calls > 1);
    // The cancelled write must leave no file, finished or partial, in the folder.
    QCOMPARE(testsupport::entries(folder.path()), QStringList());

    // An existing file with known bytes, which Replace::Never must refuse to overwrite.
    testsupport::writeFile(pdf, "kept");
    try {
        cardprint::writePdf(file.path(), {}, options, pdf, cardfile::NewFile::Replace::Never);
        QFAIL("an existing file was replaced");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::AlreadyExists);
    }
    // Besides refusing, the write must leave the old bytes and add no other file.
    QCOMPARE(testsupport::fileBytes(pdf), QByteArray("kept"));
    QCOMPARE(testsupport::entries(folder.path()), QStringList{QStringLiteral("list.pdf")});

    // The folder is now read-only. Even with Replace::Allowed the write must fail, and the
    // existing file must keep its bytes.
    const testsupport::ReadOnlyFolder readOnly(folder.path());
    QVERIFY_THROWS_EXCEPTION(
        cardfile::Error,
        cardprint::writePdf(file.path(), {}, options, pdf, cardfile::NewFile::Replace::Allowed));
    QCOMPARE(testsupport::fileBytes(pdf), QByteArray("kept"));
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
