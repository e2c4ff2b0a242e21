// The first stage of reading a card's fields: the parts of a line by their
// labels, in each style cards print them, and the marks of icons dropped.

#include "LineLabels.h"

#include <QtTest>

// The first test checks how a line splits into labelled parts, and the second which texts are a
// label with no value.
class TestLabels : public QObject
{
    Q_OBJECT
private slots:
    void labelledParts_data();
    void labelledParts();
    void isLabelOnly_data();
    void isLabelOnly();
};

namespace {

// A part as "kind:text"; the kind by its name in ValueKind.
QString described(const scan::LabelledPart &part)
{
    // The part's kind is cast to int to index this array, so it needs one name for each of the 16
    // kinds, in the enum's order.
    static const char *const names[] = {
        "none",    "office",       "mobile", "fax",  "office-fax", "home-phone", "email", "web",
        "address", "home-address", "scope",  "name", "company",    "dept",       "job",   "ignore"};
    return QString::fromLatin1(names[int(part.kind)]) + QLatin1Char(':') + part.text;
}

} // namespace

void TestLabels::labelledParts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("parts");

    const auto row = [](const char *name, const char *line, QStringList parts) {
        QTest::newRow(name) << QString::fromUtf8(line) << parts;
    };
    // Chinese words, with a colon or without.
    row("电话 with a colon", "电话：025-84052671", {"office:025-84052671"});
    row("手机 before its number", "手机 13912345678", {"mobile:13912345678"});
    row("传真 with an ASCII colon", "传真: 025-84052672", {"fax:025-84052672"});
    row("邮箱", "邮箱：www@jiahe.com.cn", {"email:www@jiahe.com.cn"});
    row("网址 without a colon", "网址 www.jiahe.com.cn", {"web:www.jiahe.com.cn"});
    row("地址", "地址：南京市鼓楼区中山北路100号", {"address:南京市鼓楼区中山北路100号"});
    // 公司地址 is taken as one label instead of 地址 with 公司 left in the text.
    row("the longer label wins", "公司地址：杭州市西湖区文三路 1 号",
        {"address:杭州市西湖区文三路 1 号"});
    // A label naming both phone and fax gives the single combined kind.
    row("one number for phone and fax", "电话/传真：010-62751234", {"office-fax:010-62751234"});
    // A second label on the line starts a new part and ends the first.
    row("two labels on one line", "电话：025-84052671 传真：025-84052672",
        {"office:025-84052671", "fax:025-84052672"});
    // A label with one character misread is still recognised.
    row("a misread character of a label", "传旺：025-84052672", {"fax:025-84052672"});
    // Latin words, in any letter case.
    row("Tel with a colon", "Tel: +86 25 8405 2671", {"office:+86 25 8405 2671"});
    // A label may run straight into its number with no space after the dot.
    row("Tel. before its number", "Tel.025-84052671", {"office:025-84052671"});
    row("Mob", "Mob 186 1234 5678", {"mobile:186 1234 5678"});
    row("E-mail", "E-mail: li.ming@jiahe.com.cn", {"email:li.ming@jiahe.com.cn"});
    row("email in small letters", "email: li@jiahe.cn", {"email:li@jiahe.cn"});
    row("Web", "Web: www.jiahe.com.cn", {"web:www.jiahe.com.cn"});
    row("Add", "Add: 100 Zhongshan Road", {"address:100 Zhongshan Road"});
    // Single capitals: with a colon, or before the kind of value they stand for.
    row("T before a number", "T 025-84052671", {"office:025-84052671"});
    row("M before a number", "M 186 1234 5678", {"mobile:186 1234 5678"});
    row("F with a colon", "F: 025-84052672", {"fax:025-84052672"});
    row("E before an e-mail address", "E info@jiahe.com.cn", {"email:info@jiahe.com.cn"});
    row("W before a web address", "W www.jiahe.com.cn", {"web:www.jiahe.com.cn"});
    row("A before an address", "A 南京市南山区科技路 8 号", {"address:南京市南山区科技路 8 号"});
    row("A run into the address", "A南京市南山区科技路 8 号", {"address:南京市南山区科技路 8 号"});
    row("letters on one line", "T 025-84052671 | M 186 1234 5678",
        {"office:025-84052671", "mobile:186 1234 5678"});
    row("a letter set apart by a bar", "F | (+86) 451 33421075", {"fax:(+86) 451 33421075"});
    // A capital that begins a longer word, or a floor such as 5F, is not a label.
    row("a capital inside a word is none", "MBA 课程", {"none:MBA 课程"});
    row("a floor is no fax label", "5F 208 室", {"none:5F 208 室"});
    row("A before a Latin address", "A No. 55 Huayuan Road", {"address:No. 55 Huayuan Road"});
    row("Add behind a bar", "Add | No. 44 Taishan Road", {"address:No. 44 Taishan Road"});
    // An icon read as O is dropped and the part has no kind. A capital A before ordinary words is
    // no label either.
    row("an icon read as a letter before a Latin address", "O Rm. 2018, Oriental Building",
        {"none:Rm. 2018, Oriental Building"});
    row("a capital before words is none", "A Better Life", {"none:A Better Life"});
    // Signs and icons.
    row("a telephone sign", "☎ 025-84052671", {"office:025-84052671"});
    row("an envelope sign", "✉ info@jiahe.com.cn", {"email:info@jiahe.com.cn"});
    // Signs that are not known labels leave the part with kind none, with the sign dropped from
    // its text.
    row("an icon read as a sign", "© 025-84052671", {"none:025-84052671"});
    row("an icon read as two signs", "&% info@jiahe.com.cn", {"none:info@jiahe.com.cn"});
    row("an icon read as a letter", "Q 13912345678", {"none:13912345678"});
    row("an icon apart from an address", "@ | 南京市鼓楼区中山北路100号",
        {"none:南京市鼓楼区中山北路100号"});
    row("no label", "杭州中科医疗器械有限公司", {"none:杭州中科医疗器械有限公司"});
    row("a name and a title", "王建国 | 技术总监", {"none:王建国 | 技术总监"});
    // A quotation mark or full stop read behind a name becomes a bar between the words.
    row("a bar read as a quotation mark", "杨欣敏”办公室 业务员", {"none:杨欣敏 | 办公室 业务员"});
    row("a full stop read behind a name", "孙国琳。  技术部", {"none:孙国琳 | 技术部"});
    // Labels for values the card does not keep give the ignore kind.
    row("what the card does not keep", "邮编：210000", {"ignore:210000"});
}

void TestLabels::labelledParts()
{
    QFETCH(QString, line);
    QFETCH(QStringList, parts);
    QStringList found;
    // The line goes through plainLine first. The expected parts are those of plainLine and
    // labelledParts together, not of labelledParts on raw text.
    for (const scan::LabelledPart &part : scan::labelledParts(scan::plainLine(line)))
        found.append(described(part));
    QCOMPARE(found, parts);
}

void TestLabels::isLabelOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("label");
    QTest::newRow("手机") << QStringLiteral("手机") << true;
    QTest::newRow("邮箱 with a colon") << QStringLiteral("邮箱：") << true;
    QTest::newRow("E-mail") << QStringLiteral("E-mail") << true;
    QTest::newRow("M.") << QStringLiteral("M.") << true;
    // Only a capital letter can be a label alone, and text with a value after the label is not
    // label-only.
    QTest::newRow("a small m") << QStringLiteral("m") << false;
    QTest::newRow("a label and its value") << QStringLiteral("手机 139") << false;
    QTest::newRow("a name") << QStringLiteral("王伟") << false;
}

void TestLabels::isLabelOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, label);
    QCOMPARE(scan::isLabelOnly(text), label);
}

QTEST_GUILESS_MAIN(TestLabels)
#include "tst_labels.moc"
