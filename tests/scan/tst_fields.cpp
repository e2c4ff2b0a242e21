// The fields of a card read from recognised text lines: labels, patterns,
// phone numbers by kind, the words of company, department, title and
// address, the name, the city, and values cut to their field's size.

#include "CardFields.h"
#include "FieldReader.h"

#include <QtTest>

class TestFields : public QObject
{
    Q_OBJECT
private slots:
    void fieldsFromLines_data();
    void fieldsFromLines();
    void phoneText_data();
    void phoneText();
};

namespace {

// A line is its text, or "@H text" for a line H pixels high (else 20), or
// "@H:C text" for one read with confidence C (else 100).
std::vector<scan::TextLine> textLines(const QStringList &texts)
{
    std::vector<scan::TextLine> lines;
    int top = 0;
    for (const QString &text : texts) {
        scan::TextLine line;
        int height = 20;
        line.text = text;
        if (text.startsWith(QLatin1Char('@'))) {
            const QString size = text.section(QLatin1Char(' '), 0, 0).mid(1);
            height = size.section(QLatin1Char(':'), 0, 0).toInt();
            if (size.contains(QLatin1Char(':')))
                line.confidence = size.section(QLatin1Char(':'), 1).toInt();
            line.text = text.section(QLatin1Char(' '), 1);
        }
        line.box = QRect(10, top, 400, height);
        top += height + 10;
        lines.push_back(line);
    }
    return lines;
}

// The expected values as "caption=value"; fields not named are empty.
QStringList expectedValues(const QStringList &pairs)
{
    QStringList values;
    for (int f = 0; f < scan::field::Count; ++f)
        values.append(QString());
    for (const QString &pair : pairs) {
        const QString caption = pair.section(QLatin1Char('='), 0, 0);
        int f = 0;
        while (f < scan::field::Count && scan::fieldCaption(f) != caption)
            ++f;
        if (f == scan::field::Count)
            qFatal("no field %s", qPrintable(caption));
        values[f] = pair.section(QLatin1Char('='), 1);
    }
    return values;
}

} // namespace

void TestFields::fieldsFromLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("labelled Chinese card")
        << QStringList{"@60 王建国",
                       "技术总监",
                       "@30 北京澄岚软件技术有限公司",
                       "技术部",
                       "电话：010-6275 1234",
                       "传真：010-6275 1235",
                       "手机：139 0101 2345",
                       "邮箱：wangjg@chenglan-soft.com.cn",
                       "网址：www.chenglan-soft.com.cn",
                       "地址：北京市海淀区中关村南大街27号1203室"}
        << QStringList{"姓名=王建国",
                       "单位名称=北京澄岚软件技术有限公司",
                       "部门=技术部",
                       "职务=技术总监",
                       "办公电话=010-62751234",
                       "传真=010-62751235",
                       "移动电话=13901012345",
                       "E_mail=wangjg@chenglan-soft.com.cn",
                       "网址=www.chenglan-soft.com.cn",
                       "单位地址=北京市海淀区中关村南大街27号12",
                       "城市=北京"};
    QTest::newRow("unlabelled numbers by their kind")
        << QStringList{"@40 李秀英", "上海恒睿精密仪器有限公司", "021-5888 1234", "138 1765 4321",
                       "lixiuying@hengrui-yq.com"}
        << QStringList{
               "姓名=李秀英",          "单位名称=上海恒睿精密仪器有限公司", "办公电话=021-58881234",
               "移动电话=13817654321", "E_mail=lixiuying@hengrui-yq.com",   "城市=上海"};
    QTest::newRow("labels on one line, letters as labels")
        << QStringList{"@40 陈志强", "T: 0755-8888 1234  F: 0755-8888 1299", "M: +86 135 0234 5678",
                       "E: chenzq@huixin-micro.cn"}
        << QStringList{
               "姓名=陈志强",          "办公电话=0755-88881234",        "传真=0755-88881299",
               "移动电话=13502345678", "E_mail=chenzq@huixin-micro.cn", "城市=深圳"};
    QTest::newRow("a label wins over the number's kind")
        << QStringList{"@40 张丽娟", "手机：020-8756 2233", "电话：136 2233 4455"}
        << QStringList{"姓名=张丽娟", "移动电话=020-87562233", "办公电话=13622334455"};
    QTest::newRow("home numbers and a shared number")
        << QStringList{"@40 黄晓东", "电话/传真：025-8433 5566", "住宅：025-5210 1234",
                       "家：025-5210 9999"}
        << QStringList{"姓名=黄晓东", "办公电话=025-84335566", "传真=025-84335566",
                       "住宅电话=025-52101234", "城市=南京"};
    QTest::newRow("the address names the city before the area code does")
        << QStringList{"@40 刘洋", "电话 010-62751234", "地址：深圳市南山区高新南七道18号"}
        << QStringList{"姓名=刘洋", "办公电话=010-62751234", "单位地址=深圳市南山区高新南七道18号",
                       "城市=深圳"};
    QTest::newRow("an address without a city takes the area code's")
        << QStringList{"@40 刘洋", "0571-87654321", "西湖区文三路478号青岚大厦6楼"}
        << QStringList{"姓名=刘洋", "办公电话=0571-87654321",
                       "单位地址=西湖区文三路478号青岚大厦6楼", "城市=杭州"};
    QTest::newRow("an address on two lines")
        << QStringList{"@40 周婷", "地址：武汉市东西湖区", "金银湖路6号"}
        << QStringList{"姓名=周婷", "单位地址=武汉市东西湖区金银湖路6号", "城市=武汉"};
    QTest::newRow("name and title on one line, the larger name wins")
        << QStringList{"@24 联系人 李明", "@48 王建国 技术总监", "@20 南京宁远新材料科技有限公司"}
        << QStringList{"姓名=王建国", "职务=技术总监", "单位名称=南京宁远新材料科技有限公司"};
    QTest::newRow("a name printed with a gap, compound surnames")
        << QStringList{"@50 王 伟", "@30 欧阳建华"} << QStringList{"姓名=王伟"};
    QTest::newRow("a four-character name needs a compound surname")
        << QStringList{"@50 金石科技", "@30 欧阳建华"} << QStringList{"姓名=欧阳建华"};
    QTest::newRow("department and title together")
        << QStringList{"@40 孙伟", "市场部 | 市场总监", "销售部经理"}
        << QStringList{"姓名=孙伟", "部门=市场部", "职务=市场总监"};
    QTest::newRow("a title cut in two, an address with a wide gap")
        << QStringList{"@40 孙伟", "财务 主管", "地址∶ 广州  市海珠区新华路356号"}
        << QStringList{"姓名=孙伟", "职务=财务主管", "单位地址=广州市海珠区新华路356号",
                       "城市=广州"};
    QTest::newRow("department and title in one word")
        << QStringList{"@40 孙伟", "销售部经理"}
        << QStringList{"姓名=孙伟", "部门=销售部", "职务=经理"};
    QTest::newRow("full-width digits and colon")
        << QStringList{"@40 赵敏", "电话：０２８－８５２３６６７７"}
        << QStringList{"姓名=赵敏", "办公电话=028-85236677", "城市=成都"};
    QTest::newRow("nothing clear stays empty")
        << QStringList{"@60 欢迎光临", "QQ: 123456789", "邮编：100081", "12345", "Thank you"}
        << QStringList{};
    QTest::newRow("values cut to their field's size")
        << QStringList{"@40 司马相如", "北京澄岚软件技术开发与系统集成服务有限公司",
                       "经营范围：企业管理软件、客户关系管理系统的开发、销售与技术服务"}
        << QStringList{"姓名=司马相如", "单位名称=北京澄岚软件技术开发与系统集成",
                       "经营范围=企业管理软件、客户关系管理系统的开发、销售与技术服务"};
    QTest::newRow("a web address and an e-mail address on one line")
        << QStringList{"@40 吴国华", "www.changle-me.com | wugh@changle-me.com"}
        << QStringList{"姓名=吴国华", "网址=www.changle-me.com", "E_mail=wugh@changle-me.com"};
    QTest::newRow("an e-mail address read with a space after a dot")
        << QStringList{"@40 王伟", "E: lichen. peng@zhitong.com", "@20 2@example.com"}
        << QStringList{"姓名=王伟", "E_mail=lichen.peng@zhitong.com"};
    QTest::newRow("unsure lines give no guesses, numbers still count")
        << QStringList{"@40:60 王建国", "@30:80 北京澄岚软件技术有限公司",
                       "@20:60 wang@example.com", "@20:60 电话：010-62751234", "@20:90 技术总监"}
        << QStringList{"职务=技术总监", "办公电话=010-62751234", "城市=北京"};
    QTest::newRow("words that begin with a surname are no names")
        << QStringList{"@60 项目 经理", "@40 高级 工程师", "@30 李明"}
        << QStringList{"姓名=李明", "职务=项目经理"};
    QTest::newRow("a web address without www behind its label")
        << QStringList{"@40 徐静", "网址：wumen-media.cn"}
        << QStringList{"姓名=徐静", "网址=wumen-media.cn"};
    QTest::newRow("Latin card") << QStringList{"@50 David Wang",
                                               "Sales Manager",
                                               "Bluefield Trading Co., Ltd.",
                                               "Marketing Department",
                                               "Tel: +86 21 5888 1234",
                                               "Mobile: +86 138 1765 4321",
                                               "Email: david.wang@bluefield.com",
                                               "www.bluefield.com",
                                               "Add: Room 1203, 1388 Zhangjiang Road,",
                                               "Pudong, Shanghai"}
                                << QStringList{"姓名=David Wang",
                                               "职务=Sales Mana",
                                               "单位名称=Bluefield Trading Co., Ltd.",
                                               "部门=Marketing",
                                               "办公电话=021-58881234",
                                               "移动电话=13817654321",
                                               "E_mail=david.wang@bluefield.com",
                                               "网址=www.bluefield.com",
                                               "单位地址=Room 1203, 1388 Zhangjiang Roa",
                                               "城市=Shanghai"};
    QTest::newRow("Latin name beside a larger company name")
        << QStringList{"@60 Northwind Group", "@40 Mary O'Neil", "Director"}
        << QStringList{"姓名=Mary O'Neil", "单位名称=Northwind Group", "职务=Director"};
}

void TestFields::fieldsFromLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    const scan::CardValues values = scan::fieldsFromLines(textLines(lines));
    const QStringList wanted = expectedValues(expected);
    for (int f = 0; f < scan::field::Count; ++f) {
        const QString caption = scan::fieldCaption(f) + QLatin1Char('=');
        QCOMPARE(caption + values[std::size_t(f)], caption + wanted.at(f));
    }
}

void TestFields::phoneText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");

    QTest::newRow("fixed line with country code") << "+86 10 6275 1234"
                                                  << "010-62751234";
    QTest::newRow("area code in brackets") << "(0571) 8765-4321"
                                           << "0571-87654321";
    QTest::newRow("mobile with country code") << "+86 139 0101 2345"
                                              << "13901012345";
    QTest::newRow("service number") << "400-810-1234"
                                    << "400-810-1234";
    QTest::newRow("extension that fits") << "010-62751234 ext. 80"
                                         << "010-62751234-80";
    QTest::newRow("extension too long for the field") << "0571-87654321 ext. 8001"
                                                      << "0571-87654321";
    QTest::newRow("too short") << "12345"
                               << "";
    QTest::newRow("no number") << "电话"
                               << "";
}

void TestFields::phoneText()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    QCOMPARE(scan::phoneText(text), number);
}

QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
