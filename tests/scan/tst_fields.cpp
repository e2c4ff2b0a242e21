// The last stages of reading a card's fields and the whole of it: the name,
// company, department, title and address placed by their words; agreement
// between fields, which only chooses among the readings of one line; and the
// card from its text lines.

#include "FieldAgreement.h"
#include "FieldReader.h"
#include "WordFields.h"

#include <QtTest>

// Qt Test runs each private slot as a test function. A slot named X_data fills the rows that its
// namesake X reads one at a time with QFETCH, so the column names and types in the two must match.
class TestFields : public QObject
{
    Q_OBJECT
private slots:
    void wordPieces_data();
    void wordPieces();
    void emailSpellsName_data();
    void emailSpellsName();
    void readingSpelledByDomain_data();
    void readingSpelledByDomain();
    void fieldsFromLines_data();
    void fieldsFromLines();
};

namespace {

// A line is its text, or "@H text" for a line H pixels high (else 20), or
// "@H:C text" for one read with confidence C (else 100), or "@H:C:U:X,Y
// text" for one whose readings disagreed on the characters U and had the
// characters X in the place of the first of them, Y in that of the second.
std::vector<scan::TextLine> textLines(const QStringList &texts)
{
    std::vector<scan::TextLine> lines;
    int top = 0;
    for (const QString &text : texts) {
        scan::TextLine line;
        int height = 20;
        line.text = text;
        if (text.startsWith(QLatin1Char('@'))) {
            // size is the first word without its '@', so "@44:60:律:律建 王律国" gives "44:60:律:律建". The
            // fields inside it are then taken by their place between colons.
            const QString size = text.section(QLatin1Char(' '), 0, 0).mid(1);
            // The height is the part before the first colon, or the whole of size when there is no
            // colon.
            height = size.section(QLatin1Char(':'), 0, 0).toInt();
            // Without a colon there is no confidence field, so the line keeps TextLine's default
            // confidence.
            if (size.contains(QLatin1Char(':')))
                line.confidence = size.section(QLatin1Char(':'), 1, 1).toInt();
            // For a size such as "44", section 2 is empty, so the line has no unsure characters
            // and no choices.
            line.unsure = size.section(QLatin1Char(':'), 2, 2);
            // Section 3 has no end index, so it runs to the end of size. Its commas divide it into
            // one choice string for each unsure character.
            const QStringList choices =
                size.section(QLatin1Char(':'), 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
            // The i-th choice string goes under the i-th unsure character. So "律:律建" maps 律 to 律建:
            // the character as read first, then its alternative.
            for (qsizetype i = 0; i < choices.size(); ++i)
                line.choices.insert(line.unsure.at(i), choices.at(i));
            // The text is everything after the first space, so a wide gap inside a line, as in the
            // title row further down, is kept.
            line.text = text.section(QLatin1Char(' '), 1);
        }
        // Every line is 400 wide at x 10. It sits 10 pixels below the one before: heights 30 and
        // 44 give tops 0 and 40. Only the heights differ between lines, and their order on the
        // card is the list's order.
        line.box = QRect(10, top, 400, height);
        top += height + 10;
        lines.push_back(line);
    }
    return lines;
}

// The card's values as "caption=value", the fields that have one.
QStringList described(const cardfile::Card &card)
{
    QStringList values;
    // Walking the columns by index fixes the order of the result. Each expected list is therefore
    // written in column order (name, company, department, title, phones, address, city, web,
    // e-mail, mobile), not in the order of the card's lines.
    for (int column = 0; column < cardfile::column::Count; ++column) {
        // A column with no value is left out instead of shown empty, so a card with nothing read
        // gives an empty list.
        if (card[std::size_t(column)])
            values.append(cardfile::columnCaption(column) + QLatin1Char('=') +
                          *card[std::size_t(column)]);
    }
    return values;
}

} // namespace

void TestFields::wordPieces_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("chinese");
    // Each piece as "kind:text", kinds: name, company, dept, job, address, ?.
    QTest::addColumn<QStringList>("pieces");

    const auto row = [](const char *name, const char *part, bool chinese, QStringList pieces) {
        // The part is read as UTF-8 so that the Chinese literals reach the reader intact. The
        // row's name labels it in the failure output.
        QTest::newRow(name) << QString::fromUtf8(part) << chinese << pieces;
    };
    row("a company by its legal form", "杭州中科医疗器械有限公司", true,
        {"company:杭州中科医疗器械有限公司"});
    // The spaces between single characters are closed up in the company piece.
    row("a letter-spaced company", "宁 波 海 天 集 团", true, {"company:宁波海天集团"});
    row("an address", "南京市鼓楼区中山北路100号", true, {"address:南京市鼓楼区中山北路100号"});
    row("a name and a title", "王建国 | 技术总监", true, {"name:王建国", "job:技术总监"});
    // Four characters make a name when the first two are a compound surname. The next row shows
    // that four characters without one are left of unknown kind.
    row("a name with a compound surname", "欧阳娜娜", true, {"name:欧阳娜娜"});
    row("four characters without a compound surname", "王建国华", true, {"?:王建国华"});
    // A department word and a title written together are split at the department's end into two
    // pieces.
    row("a department and a title run together", "市场部经理", true, {"dept:市场部", "job:经理"});
    row("a department and a title apart", "技术中心 主任", true, {"dept:技术中心", "job:主任"});
    // A space that recognition put inside a title is closed up. The next row shows this also
    // happens when the title's first character could begin a name.
    row("a title cut by recognition", "销售 经理", true, {"job:销售经理"});
    row("a title that begins with a surname's character", "项目 经理", true, {"job:项目经理"});
    // A place name alone, or words that merely begin with a surname's character, are not taken as
    // a name.
    row("a city is no name", "南京", true, {"?:南京"});
    row("words a surname begins are no name", "高新技术", true, {"?:高新技术"});
    // The same words give an unknown piece on a Chinese card and a title on a Latin one (see the
    // row "a Latin title"), so the chinese flag decides.
    row("Latin words on a Chinese card", "Sales Manager", true, {"?:Sales Manager"});
    // One part can hold two names, the Chinese one and its Latin writing, which come out as two
    // pieces in the order they stand.
    row("a Chinese name and its Latin writing", "侯伟 Wei Hou", true,
        {"name:侯伟", "name:Wei Hou"});
    row("a Latin name", "Wang Jianguo", false, {"name:Wang Jianguo"});
    row("a Latin company", "Bluefield Trading Co., Ltd.", false,
        {"company:Bluefield Trading Co., Ltd."});
    row("a Latin title", "Sales Manager", false, {"job:Sales Manager"});
    row("a Latin address", "Room 1203, 88 Century Avenue, Shanghai", false,
        {"address:Room 1203, 88 Century Avenue, Shanghai"});
}

void TestFields::wordPieces()
{
    QFETCH(QString, part);
    QFETCH(bool, chinese);
    QFETCH(QStringList, pieces);
    // The piece's kind is cast to int to index this array, so the order here must follow the kind
    // enum's order. The strings are the ones the pieces column uses.
    static const char *const kinds[] = {"?", "name", "company", "dept", "job", "address"};
    QStringList found;
    for (const scan::WordPiece &piece : scan::wordPieces(part, chinese))
        found.append(QString::fromLatin1(kinds[int(piece.kind)]) + QLatin1Char(':') + piece.text);
    QCOMPARE(found, pieces);
}

void TestFields::emailSpellsName_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spells");
    const auto row = [](const char *email, const char *name, bool spells) {
        QTest::newRow(email) << QString::fromLatin1(email) << QString::fromUtf8(name) << spells;
    };
    // The local part may spell the whole name, given name first or surname first.
    row("wangjianguo@jiahe.cn", "王建国", true);
    row("jianguo.wang@jiahe.cn", "王建国", true);
    // The surname with the given name's initials also counts, and digits after them do not stop
    // the match.
    row("wangjg@jiahe.cn", "王建国", true);
    row("wjg2008@jiahe.cn", "王建国", true);
    // 吕 is matched when written either as lv or as lu.
    row("lvxin@jiahe.cn", "吕欣", true);
    row("luxin@jiahe.cn", "吕欣", true);
    row("ouyangnana@jiahe.cn", "欧阳娜娜", true);
    // A surname with another character but the same Latin spelling still counts as spelled.
    row("wangjianguo@jiahe.cn", "汪建国", true);
    // One syllable of the given name spelled otherwise is enough for no match, as is a role word
    // with no name in it.
    row("wangjianhua@jiahe.cn", "王建国", false);
    row("sales@jiahe.cn", "王建国", false);
    // For a Latin name, the given name's initial followed by the surname matches.
    row("dwang@bluefield.com", "David Wang", true);
    row("info@bluefield.com", "David Wang", false);
}

void TestFields::emailSpellsName()
{
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(bool, spells);
    QCOMPARE(scan::emailSpellsName(email, name), spells);
}

void TestFields::readingSpelledByDomain_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("chosen");
    const auto row = [](const char *name, QStringList readings, const char *domain, int chosen) {
        QTest::newRow(name) << readings << QString::fromLatin1(domain) << chosen;
    };
    // The result is the index of the chosen reading. Here it is 1, the reading whose middle
    // characters the domain's first word spells.
    row("the reading the domain spells", {"杭州中料医疗有限公司", "杭州中科医疗有限公司"},
        "zhongke-med.com", 1);
    // The initials of the place and the name pick the first reading, because the second reading's
    // characters give other initials.
    row("by initials", {"北京晨光科技有限公司", "北京景光科技有限公司"}, "bjcg.cn", 0);
    // The result is -1 both when no reading is spelled and when the domain fits every reading
    // equally, so a tie picks none.
    row("a domain that spells neither", {"杭州中料医疗有限公司", "杭州中科医疗有限公司"},
        "jinqiao.com.cn", -1);
    row("a domain that spells both alike", {"杭州中料医疗有限公司", "杭州中科医疗有限公司"},
        "hangzhou.cn", -1);
}

void TestFields::readingSpelledByDomain()
{
    QFETCH(QStringList, readings);
    QFETCH(QString, domain);
    QFETCH(int, chosen);
    QCOMPARE(scan::readingSpelledByDomain(readings, domain), chosen);
}

void TestFields::fieldsFromLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("values");

    const auto row = [](const char *name, QStringList lines, QStringList values) {
        QTest::newRow(name) << lines << values;
    };
    // Each labelled value lands in its column with its label dropped, and the spaces in the
    // address are closed up. The city is filled in although no line gives it on its own.
    row("a labelled Chinese card",
        {"@30 杭州中科医疗器械有限公司", "@44 王建国", "技术部 | 总监", "电话：0571-87654321",
         "传真：0571-87654322", "手机：13912345678", "邮箱：wangjg@zhongke-med.com",
         "网址：www.zhongke-med.com", "地址：杭州市西湖区文三路 100 号"},
        {"姓名=王建国", "单位名称=杭州中科医疗器械有限公司", "部门=技术部", "职务=总监",
         "办公电话=0571-87654321", "传真=0571-87654322", "单位地址=杭州市西湖区文三路100号",
         "城市=杭州", "网址=www.zhongke-med.com", "E_mail=wangjg@zhongke-med.com",
         "移动电话=13912345678"});
    // Single letters serve as labels. The mobile number after M is unknown to the numbering plan
    // but is kept from this sure line, with its groups joined.
    row("single letters and icons",
        {"@44 李明", "T 025-84052671", "M 154 1234 5678", "E www@jiahe.com.cn",
         "W www.jiahe.com.cn", "A 南京市南山区科技路 8 号"},
        {"姓名=李明", "办公电话=025-84052671", "单位地址=南京市南山区科技路8号", "城市=南京",
         "网址=www.jiahe.com.cn", "E_mail=www@jiahe.com.cn", "移动电话=15412345678"});
    // The signs are icons, not labels, so each number goes by its shape. The 025 number becomes
    // the office phone and gives the city; the 139 number becomes the mobile.
    row("numbers by their kind where no label says",
        {"@44 李明", "© 025-84052671", "& 13912345678"},
        {"姓名=李明", "办公电话=025-84052671", "城市=南京", "移动电话=13912345678"});
    // The same kind of unknown number as two rows up, now from a line with confidence 60, is
    // dropped.
    row("a number the plan does not know from an unsure line", {"@44 李明", "@20:60 15412345678"},
        {"姓名=李明"});
    // Agreement between fields never empties a field read surely.
    row("a company read surely whose domain spells another brand",
        {"@30 杭州中科医疗器械有限公司", "@44 王建国", "info@jinqiao.com.cn"},
        {"姓名=王建国", "单位名称=杭州中科医疗器械有限公司", "E_mail=info@jinqiao.com.cn"});
    row("a name read surely that the e-mail address does not spell",
        {"@44 王建国", "sales@jiahe.cn"}, {"姓名=王建国", "E_mail=sales@jiahe.cn"});
    // It chooses among the readings of an unsure line.
    row("an unsure name, the reading the e-mail address spells",
        {"@44:60:律:律建 王律国", "wangjianguo@jiahe.cn"},
        {"姓名=王建国", "E_mail=wangjianguo@jiahe.cn"});
    // No reading is spelled and the line is unsure, so the name stays empty instead of keeping the
    // first reading.
    row("an unsure name that the e-mail address does not spell",
        {"@44:60:律:律建 王律国", "sales@jiahe.cn"}, {"E_mail=sales@jiahe.cn"});
    // The company's unsure 料 gives way to 科, the reading the domain spells.
    row("an unsure company, the reading the domain spells",
        {"@30:60:料:料科 杭州中料医疗器械有限公司", "www.zhongke-med.com"},
        {"单位名称=杭州中科医疗器械有限公司", "网址=www.zhongke-med.com"});
    // With a domain that spells neither reading, the unsure company is left empty while the web
    // address is still kept.
    row("an unsure company that the domain does not spell",
        {"@30:60:料:料科 杭州中料医疗器械有限公司", "www.jinqiao.com.cn"},
        {"网址=www.jinqiao.com.cn"});
    // The unsure character lies in the title, so the name is still taken; the title itself is not
    // kept.
    row("an unsure character outside the name", {"@44:60:监:监盟 王建国  技术总监"},
        {"姓名=王建国"});
    // The Latin writing on the same line picks 伟 over 传, so no e-mail address is needed.
    row("an unsure name, the reading its Latin writing spells", {"@58:60:传:传伟 侯传 Wei Hou"},
        {"姓名=侯伟"});
    // Neither the Latin name nor the Chinese line read with confidence 40 becomes the name.
    row("a Latin name on a Chinese card is not the name",
        {"@58:40 曹帆三", "@30 Fanxia Cao", "杭州中科医疗器械有限公司"},
        {"单位名称=杭州中科医疗器械有限公司"});
    // ASCII brackets between Chinese characters become full-width ones.
    row("brackets among Chinese characters", {"艾利(中国)装饰工程有限公司"},
        {"单位名称=艾利（中国）装饰工程有限公司"});
    // The Latin brand before the Chinese company is dropped from the company's value.
    row("a Latin brand before a Chinese company", {"FANGLAN 惠州市方蓝教育科技有限公司"},
        {"单位名称=惠州市方蓝教育科技有限公司"});
    // An e-mail address from a line with confidence 65 is kept when a web address has its domain.
    // The next row shows that alone it is dropped.
    row("an unsure e-mail address that the web address confirms",
        {"@20:65 li@jiahe.cn", "www.jiahe.cn"}, {"网址=www.jiahe.cn", "E_mail=li@jiahe.cn"});
    row("an unsure e-mail address alone", {"@20:65 li@jiahe.cn"}, {});
    // A stroke read as 1 is dropped from the reading that spells the name. At confidence 80 with
    // no name spelled, the next row loses the address; from a sure line it is kept as read.
    row("an e-mail address with a stroke read as a 1, the reading that spells the name",
        {"@44 李君国", "@20:80 junguo.1li@jiahe.cn"}, {"姓名=李君国", "E_mail=junguo.li@jiahe.cn"});
    row("a 1 among letters that spells no name, from a fairly sure line",
        {"@44 李君国", "@20:80 sa1es@jiahe.cn"}, {"姓名=李君国"});
    row("a 1 among letters that spells no name, from a sure line", {"@44 李君国", "sa1es@jiahe.cn"},
        {"姓名=李君国", "E_mail=sa1es@jiahe.cn"});
    // After a label the gap is closed up. Behind other words, as in the next row, the address is
    // not taken at all.
    row("a gap read into an e-mail address", {"邮箱：zhaoxue juan@jiahe.cn"},
        {"E_mail=zhaoxuejuan@jiahe.cn"});
    row("a gap read into an e-mail address behind other words",
        {"@44 王建国", "wang zhaoxue juan@jiahe.cn"}, {"姓名=王建国"});
    // The second line is joined to the first without a break.
    row("an address on two lines", {"地址：南京市中山路 8 号", "金鹰大厦 B 座"},
        {"单位地址=南京市中山路8号金鹰大厦B座", "城市=南京"});
    // The address is cut to its column's size, and the city follows from the phone's area code,
    // since the address names none.
    row("a Latin address on two lines",
        {"Add: 24/F, Global Center,", "No. 49 Binhe Road", "Tel: 0755-83451234"},
        {"办公电话=0755-83451234", "单位地址=24/F, Global Center, No. 49 Bi", "城市=深圳"});
    // A labelled address from a line with confidence 60 still gives no value and no city.
    row("an unsure address stays empty", {"@20:60 地址：南京市鼓楼区中山北路 100 号"}, {});
    // On a Latin card the labelled values are kept as read. The phone with +86 and groups becomes
    // area code, hyphen and local number.
    row("a Latin card",
        {"@30 Bluefield Trading Co., Ltd.", "@40 David Wang", "Manager", "Tel: +86 21 6487 1234",
         "Email: dwang@bluefield.com", "Add: 88 Century Ave, Shanghai"},
        {"姓名=David Wang", "单位名称=Bluefield Trading Co., Ltd.", "职务=Manager",
         "办公电话=021-64871234", "单位地址=88 Century Ave, Shanghai", "城市=上海",
         "E_mail=dwang@bluefield.com"});
    // The brand is set tallest but read with confidence 31, so it is not taken as the name, and
    // the company's gap is closed.
    row("a brand set large beside the company is no name",
        {"@80:31 宁泰", "@44:92 厦门宁泰汽车服务 有限公司", "@77:90 马志秀"},
        {"姓名=马志秀", "单位名称=厦门宁泰汽车服务有限公司"});
    // The name comes from the sure line. The mobile loses its hyphens, and the bar after M is
    // taken as its separator.
    row("a name read unsurely beside marks, and again surely",
        {"@81:65 alll “*  WANG Tonglu", "@54:92 WANG Tonglu", "M | 139-6470-1770"},
        {"姓名=WANG Tonglu", "移动电话=13964701770"});
    // A legal form on the next line is joined to the company above it.
    row("a legal form on the line under the company",
        {"@40 河南正东集团", "@40 股份有限公司", "@44 王建国"},
        {"姓名=王建国", "单位名称=河南正东集团股份有限公司"});
    // Values longer than their column are cut: here the title keeps only its first five
    // characters.
    row("values cut to their column's size", {"@44 欧阳娜娜", "职务：高级客户关系管理经理"},
        {"姓名=欧阳娜娜", "职务=高级客户关"});
}

void TestFields::fieldsFromLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, values);
    const cardfile::Card card = scan::fieldsFromLines(textLines(lines));
    // The card must hold one slot per column even when nothing was read, as the rows with an empty
    // result check. described then lists only the filled slots.
    QCOMPARE(card.size(), std::size_t(cardfile::column::Count));
    QCOMPARE(described(card), values);
}

// Runs every slot of TestFields with a non-GUI application. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
