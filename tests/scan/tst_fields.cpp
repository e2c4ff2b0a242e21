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
    void isLabelOnly_data();
    void isLabelOnly();
    void holdsInvalidNumber_data();
    void holdsInvalidNumber();
    void brandToReread();
};

namespace {

// A line is its text, or "@H text" for a line H pixels high (else 20), or
// "@H:C text" for one read with confidence C (else 100), or "@H:C:U text" for
// one whose readings disagreed on the characters U, or "@H:C:U:X,Y text"
// where the readings had the characters X in the place of the first of U,
// those of Y in the place of the second, or "@H:C:U:X=YZ/… text" for one
// where the characters Y and Z were weighed for X.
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
                line.confidence = size.section(QLatin1Char(':'), 1, 1).toInt();
            line.unsure = size.section(QLatin1Char(':'), 2, 2);
            const QString weighed = size.section(QLatin1Char(':'), 3);
            if (weighed.contains(QLatin1Char('='))) {
                for (const QString &character : weighed.split(QLatin1Char('/')))
                    line.alternatives[character.front()] = character.mid(2);
            } else {
                const QStringList choices = weighed.split(QLatin1Char(','), Qt::SkipEmptyParts);
                for (qsizetype i = 0; i < choices.size(); ++i)
                    line.choices.insert(line.unsure.at(i), choices.at(i));
            }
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
    QTest::newRow("a title word cut in two")
        << QStringList{"@40 孙伟", "市场总 监"} << QStringList{"姓名=孙伟", "职务=市场总监"};
    QTest::newRow("a title word cut in two behind a bar")
        << QStringList{"@40 孙伟", "办公室 | 技术 支持"}
        << QStringList{"姓名=孙伟", "部门=办公室", "职务=技术支持"};
    QTest::newRow("a bar read as a quotation mark")
        << QStringList{"@40 孙伟", "办公室”客户经理"}
        << QStringList{"姓名=孙伟", "部门=办公室", "职务=客户经理"};
    QTest::newRow("a name and a title parted by a quotation mark")
        << QStringList{"@40 孙伟 ”客户经理"} << QStringList{"姓名=孙伟", "职务=客户经理"};
    QTest::newRow("a name and a title word beside it are not joined")
        << QStringList{"@40 王伟 总监"} << QStringList{"姓名=王伟", "职务=总监"};
    QTest::newRow("departments with words a name or a title begins with")
        << QStringList{"@40 孙伟", "华东事业部", "质量管理部 | 销售代表"}
        << QStringList{"姓名=孙伟", "部门=华东事业部", "职务=销售代表"};
    QTest::newRow("a department and a title parted by a bar")
        << QStringList{"@40 孙伟", "研发中心|主管"}
        << QStringList{"姓名=孙伟", "部门=研发中心", "职务=主管"};
    QTest::newRow("a brand set large is no name")
        << QStringList{"@60 盛锦", "@30 深圳盛锦印刷包装有限公司", "@20 市场总监"}
        << QStringList{"单位名称=深圳盛锦印刷包装有限公司", "职务=市场总监"};
    QTest::newRow("the line of business without the gaps read into it")
        << QStringList{"@40 孙伟", "经营范围：管理咨询| 、 |维修保养、 |食品批发"}
        << QStringList{"姓名=孙伟", "经营范围=管理咨询、维修保养、食品批发"};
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
    QTest::newRow("an unsure name that the e-mail address spells")
        << QStringList{"@60:46 李静", "福州智通国际贸易有限公司", "Email: lij42@zhitong-trade.com"}
        << QStringList{"姓名=李静", "单位名称=福州智通国际贸易有限公司",
                       "E_mail=lij42@zhitong-trade.com"};
    QTest::newRow("the given name first, a compound surname")
        << QStringList{"@60:50 欧阳明华", "技术总监", "E: minghua.ouyang@example.com"}
        << QStringList{"姓名=欧阳明华", "职务=技术总监", "E_mail=minghua.ouyang@example.com"};
    QTest::newRow("an unsure name that the e-mail address does not spell")
        << QStringList{"@60:44 马觅斌", "技术总监", "E: mapengbin@example.com"}
        << QStringList{"职务=技术总监", "E_mail=mapengbin@example.com"};
    QTest::newRow("an unsure name beside an e-mail address without a name")
        << QStringList{"@60:44 马鹏斌", "技术总监", "E: sales@example.com"}
        << QStringList{"职务=技术总监", "E_mail=sales@example.com"};
    QTest::newRow("an unsure name settles on the reading the e-mail address spells")
        << QStringList{"@60:60:豆:豆彭彩 豆丽晨 董事长", "E: lichen.peng@zhitong.com"}
        << QStringList{"姓名=彭丽晨", "职务=董事长", "E_mail=lichen.peng@zhitong.com"};
    QTest::newRow("an e-mail address read too unsurely to be taken still spells a name")
        << QStringList{"@60:60:责:责豆袁 责琳", "@20:65 E: yuanl74@helu.cn"}
        << QStringList{"姓名=袁琳"};
    QTest::newRow("of two readings the e-mail address spells alike, the one read")
        << QStringList{"@60:60:静:静晶 李静", "E: lijing@zhitong.com"}
        << QStringList{"姓名=李静", "E_mail=lijing@zhitong.com"};
    QTest::newRow("two other readings the e-mail address spells alike settle on none")
        << QStringList{"@60:60:营:营静晶 李营", "E: lijing@zhitong.com"}
        << QStringList{"E_mail=lijing@zhitong.com"};
    QTest::newRow("a full stop read behind a name beside its title")
        << QStringList{"@60 朱琳雪。 项目部 业务员"}
        << QStringList{"姓名=朱琳雪", "部门=项目部", "职务=业务员"};
    QTest::newRow("an unsure name with many readings, the one read spelled by the e-mail address")
        << QStringList{"@60:60:鹏斌:鹏册曲赎峭帆觅甩月,斌泛沁肖湛光添衣汪 马鹏斌",
                       "E: map96@jinyu.net"}
        << QStringList{"姓名=马鹏斌", "E_mail=map96@jinyu.net"};
    QTest::newRow("an unsure name settles by an e-mail address whose host was misread")
        << QStringList{"@60:49:窒:窒秆岩碑汪作崔鹤 窒玲思", "区域经理", "苏州乐创国际贸易有限公司",
                       "E: lingsi.cui@lechuang-trade.co1"}
        << QStringList{"姓名=崔玲思", "单位名称=苏州乐创国际贸易有限公司", "职务=区域经理"};
    QTest::newRow("an unsure name settles on a character weighed that the e-mail address spells")
        << QStringList{"@60:60:舌:舌=蔡硬奈符乔森杨磊 刘舌晨", "E: liul97@lanyuan-eco.com"}
        << QStringList{"姓名=刘磊晨", "E_mail=liul97@lanyuan-eco.com"};
    QTest::newRow("two characters weighed that the e-mail address spells alike settle on none")
        << QStringList{"@60:60:舌:舌=蔡磊林 刘舌晨", "E: liul97@lanyuan-eco.com"} << QStringList{};
    QTest::newRow("a character weighed for a sure character of a name is not taken")
        << QStringList{"@60:60:晨:晨=明/舌=磊 刘舌晨", "E: liul97@lanyuan-eco.com"}
        << QStringList{};
    QTest::newRow("an unsure surname settles on the one reading that is a surname")
        << QStringList{"@60:60:能:能熊 能芳明", "@60:60:本:本丁 丁敏"}
        << QStringList{"姓名=熊芳明"};
    QTest::newRow("an unsure surname with two readings that are surnames settles on none")
        << QStringList{"@60:60:豆:豆彭彩 豆丽晨", "E: sales@zhitong.com"}
        << QStringList{"E_mail=sales@zhitong.com"};
    QTest::newRow("an unsure given name settles only by the e-mail address")
        << QStringList{"@60:60:营:营慧 王静营", "E: sales@zhitong.com"}
        << QStringList{"E_mail=sales@zhitong.com"};
    QTest::newRow("a gap read into an e-mail address behind its label")
        << QStringList{"E: songchaot ing@hechen.com"}
        << QStringList{"E_mail=songchaoting@hechen.com"};
    QTest::newRow("a gap read into an unlabelled e-mail address, a label without colon")
        << QStringList{"huiting yang@ruimenme.com", "E-mail jack.wu@dinglenm.com"}
        << QStringList{"E_mail=jack.wu@dinglenm.com"};
    QTest::newRow("a chief executive officer")
        << QStringList{"@40 李明", "首席执行官"} << QStringList{"姓名=李明", "职务=首席执行官"};
    QTest::newRow("technical support as a title")
        << QStringList{"@40 李明", "技术支持"} << QStringList{"姓名=李明", "职务=技术支持"};
    QTest::newRow("a department that ends in 部 with a title word in it")
        << QStringList{"@40 李明", "技术支持部", "工程师"}
        << QStringList{"姓名=李明", "部门=技术支持部", "职务=工程师"};
    QTest::newRow("host names in small letters, a space after the last dot")
        << QStringList{"@40 李静", "www.Zhitong-trade .com", "Email: lij42@Zhitong-Trade. com"}
        << QStringList{"姓名=李静", "网址=www.zhitong-trade.com", "E_mail=lij42@zhitong-trade.com"};
    QTest::newRow("the last dot of a host name read as a comma")
        << QStringList{"网址 : changyuan-media,net"} << QStringList{"网址=changyuan-media.net"};
    QTest::newRow("a slash of http:// lost")
        << QStringList{"Web: http:/www.ruihe.com"} << QStringList{"网址=http://www.ruihe.com"};
    QTest::newRow("digits read as capitals in an e-mail address")
        << QStringList{"E: lij1S@changle-print.net", "E: liuyS8@leheng.com.cn",
                       "E: Wang.Li2@leheng.com.cn"}
        << QStringList{"E_mail=Wang.Li2@leheng.com.cn"};
    QTest::newRow("a 1 for an l at the start of a part of an e-mail address")
        << QStringList{"E: 1ij42@zhitong-trade.com", "E: junguo.1li@taibo-media.com",
                       "E: li18@ruihe.net"}
        << QStringList{"E_mail=li18@ruihe.net"};
    QTest::newRow("a sign read into an e-mail address")
        << QStringList{"E-mail: zhangh]2@ningsheng.com", "Web: ningsheng.com"}
        << QStringList{"网址=ningsheng.com"};
    QTest::newRow("a capital for a digit at the end, a part of ones in an e-mail address")
        << QStringList{"litsO@lele-nm.com", "E: 11.li@shengtongbio.com"} << QStringList{};
    QTest::newRow("an at sign read as a letter, placed by the name the address spells")
        << QStringList{"@40 杨鹏艳", "技术总监", "手机：187-3123-6598",
                       "邮箱: yangpengyanGliantianmed.cn", "网址，www .daxing.com.cn"}
        << QStringList{"姓名=杨鹏艳", "职务=技术总监", "移动电话=18731236598",
                       "E_mail=yangpengyan@liantianmed.cn", "网址=www.daxing.com.cn"};
    QTest::newRow("an at sign read as a letter, an address that spells no name")
        << QStringList{"@40 王伟", "技术总监", "手机：187-3123-6598", "邮箱: salesGliantianmed.cn"}
        << QStringList{"姓名=王伟", "职务=技术总监", "移动电话=18731236598"};
    QTest::newRow("a comma read into an e-mail address")
        << QStringList{"E-mail: zhaoxue,juan@fengan.net"} << QStringList{};
    QTest::newRow("an e-mail address unsure in an l, read as it spells the name")
        << QStringList{"@40 王立子", "E: wangl44@dahai.net"}
        << QStringList{"姓名=王立子", "E_mail=wangl44@dahai.net"};
    QTest::newRow("an e-mail address with an l for a 1, read as it spells the name")
        << QStringList{"@40 任伟建", "邮箱: renwl8@lanrui-print.net"}
        << QStringList{"姓名=任伟建", "E_mail=renw18@lanrui-print.net"};
    QTest::newRow("an e-mail address with a capital for a digit, read as it spells the name")
        << QStringList{"@40 韩梦春", "hanmS0@shenglan.net"}
        << QStringList{"姓名=韩梦春", "E_mail=hanm50@shenglan.net"};
    QTest::newRow("a 1 read before a letter in an e-mail address, read as it spells the name")
        << QStringList{"@40 李军国", "E-mail: junguo.1li@taibo-media.com"}
        << QStringList{"姓名=李军国", "E_mail=junguo.li@taibo-media.com"};
    QTest::newRow("an l read as 1 and a stroke read twice in an e-mail address")
        << QStringList{"@40 李静", "Email: 1i1j42@zhitong-trade.com"}
        << QStringList{"姓名=李静", "E_mail=lij42@zhitong-trade.com"};
    QTest::newRow("a 1 before a letter in an e-mail address, no reading spelling the name")
        << QStringList{"@40 李军国", "E-mail: junguo.1lu@taibo-media.com"}
        << QStringList{"姓名=李军国"};
    QTest::newRow("a stroke read twice in an e-mail address that spells the name two ways")
        << QStringList{"CHUNJIA WANG", "Director", "Email: wangcl10@anchen-soft.com"}
        << QStringList{"姓名=CHUNJIA WANG", "职务=Director"};
    QTest::newRow("an e-mail label without its colon and an i for a j before the address")
        << QStringList{"@40 王军平", "@40:60 Ewangi22@hengtai.net W: www.hengtai.net"}
        << QStringList{"姓名=王军平", "E_mail=wangj22@hengtai.net", "网址=www.hengtai.net"};
    QTest::newRow("a small s among the digits of an e-mail address that spells the name")
        << QStringList{"Tony Li", "Regional Manager", "litsO@lele-nm.com www.lele-nm.com"}
        << QStringList{"姓名=Tony Li", "职务=Regional M", "E_mail=lit50@lele-nm.com",
                       "网址=www.lele-nm.com"};
    QTest::newRow("an unsure e-mail address spelling the name and the company's brand")
        << QStringList{"@40 西安通天环保科技有限责任公司", "@60 张刚嘉",
                       "@30:74 邮箱: zhanggang jia@tongtianeco.com"}
        << QStringList{"姓名=张刚嘉", "单位名称=西安通天环保科技有限责任公司",
                       "E_mail=zhanggangjia@tongtianeco.com"};
    QTest::newRow("an unsure e-mail address spelling the name but not the company's brand")
        << QStringList{"@40 西安天通环保科技有限责任公司", "@60 张刚嘉",
                       "@30:74 邮箱: zhanggang jia@tongtianeco.com"}
        << QStringList{"姓名=张刚嘉"};
    QTest::newRow("an e-mail address unsure in an l, read as an unsure line's name spells it")
        << QStringList{"@60:60 刘磊晨 项目部 业务员", "E-mail: liul97@lanyuan-eco.com"}
        << QStringList{"E_mail=liul97@lanyuan-eco.com"};
    QTest::newRow("an e-mail address unsure in an l, a name with a sign beside it spelling it")
        << QStringList{"@40 澄源新材料科技股份有限公司", "@60 朱琳雪。 项目部 业务员",
                       "Email: zhul75@chengyuannm.com.cn"}
        << QStringList{"单位名称=澄源新材料科技股份有限公司", "姓名=朱琳雪", "部门=项目部",
                       "职务=业务员", "E_mail=zhul75@chengyuannm.com.cn"};
    QTest::newRow("an e-mail address unsure in an l, no line's name spelling it")
        << QStringList{"@60:60 刘舌晨 项目部 业务员", "E-mail: liul97@lanyuan-eco.com"}
        << QStringList{};
    QTest::newRow("an e-mail address unsure in an l, read as the Latin name beside spells it")
        << QStringList{"@40 福州安源机电设备有限公司", "Li Wang", "Email: wangl90@anyuanme.net"}
        << QStringList{"单位名称=福州安源机电设备有限公司", "E_mail=wangl90@anyuanme.net"};
    QTest::newRow("an e-mail address unsure in an l, read as it spells a Latin name")
        << QStringList{"@40 Liping Zhong", "E-mail zhongl83@yuanchang.com.cn"}
        << QStringList{"姓名=Liping Zhong", "E_mail=zhongl83@yuanchang.com.cn"};
    QTest::newRow("an e-mail label read together with the address")
        << QStringList{"E-mailsales@chenyueauto.cn www.chenyueauto.cn"}
        << QStringList{"E_mail=sales@chenyueauto.cn", "网址=www.chenyueauto.cn"};
    QTest::newRow("an unsure e-mail address that does not spell the name")
        << QStringList{"@40 王伟", "E: zhaol74@helu.cn"} << QStringList{"姓名=王伟"};
    QTest::newRow("the end of a company name cut apart is none")
        << QStringList{"@40 李明", "@50 责任公司", "@50 团有限公司", "技术总监"}
        << QStringList{"姓名=李明", "职务=技术总监"};
    QTest::newRow("the end of a Latin company name cut apart is none")
        << QStringList{"@50 David Wang", "@30 tion Technology Inc.", "Director"}
        << QStringList{"姓名=David Wang", "职务=Director"};
    QTest::newRow("a company name cut in its legal form")
        << QStringList{"@50 智通机电设备 有限责任", "@48 公司", "@40 李明"}
        << QStringList{"姓名=李明", "单位名称=智通机电设备有限责任公司"};
    QTest::newRow("a company name cut in its legal form without the rest")
        << QStringList{"@50 青岛青瑞文化传播有限责任", "@40 李明"} << QStringList{"姓名=李明"};
    QTest::newRow("the dot after www lost")
        << QStringList{"wwwchuangle-yq.com"} << QStringList{"网址=www.chuangle-yq.com"};
    QTest::newRow("the dot after www read as a gap, the middle w as an e")
        << QStringList{"W: www helu.cn", "E: yuanl@helu.cn"}
        << QStringList{"网址=www.helu.cn", "E_mail=yuanl@helu.cn"};
    QTest::newRow("www read with an e")
        << QStringList{"W: wew.lianrui-me.com"} << QStringList{"网址=www.lianrui-me.com"};
    QTest::newRow("a web address behind the e-mail address under its label")
        << QStringList{"Email: bo.ye@chending.com.cn www.chending.com.cn"}
        << QStringList{"网址=www.chending.com.cn", "E_mail=bo.ye@chending.com.cn"};
    QTest::newRow("a host name behind the e-mail address under its label")
        << QStringList{"Email: yangc67@yuanhui.net — yuanhui.net"}
        << QStringList{"网址=yuanhui.net", "E_mail=yangc67@yuanhui.net"};
    QTest::newRow("other text behind the e-mail address is no web address")
        << QStringList{"E: li@ruihe.com ext. 5 ruihe.com"} << QStringList{"E_mail=li@ruihe.com"};
    QTest::newRow("domains a letter apart: the surer line's address stays")
        << QStringList{"@20:80 E: fang.chen@kangding-vq.com", "@20:90 W: www.kangding-yq.com"}
        << QStringList{"网址=www.kangding-yq.com"};
    QTest::newRow("domains a letter apart, the e-mail address surer")
        << QStringList{"@20:90 E: li@ruihe-yq.com", "@20:80 W: www.ruihe-vq.com"}
        << QStringList{"E_mail=li@ruihe-yq.com"};
    QTest::newRow("domains a letter apart, the one in pinyin is both")
        << QStringList{"@20:90 E: sales@langing.com", "@20:80 W: www.lanqing.com"}
        << QStringList{"E_mail=sales@lanqing.com", "网址=www.lanqing.com"};
    QTest::newRow("domains a letter apart, the web address's in pinyin")
        << QStringList{"@20:80 E: sales@vuyuan-nm.com.cn", "@20:90 W: www.yuyuan-nm.com.cn"}
        << QStringList{"E_mail=sales@yuyuan-nm.com.cn", "网址=www.yuyuan-nm.com.cn"};
    QTest::newRow("a g for a q that keeps the domain from being pinyin")
        << QStringList{"Email: zhangchunzi@xingging.com.cn", "W: www.vuyuan-nm.com", "@40 张春子"}
        << QStringList{"E_mail=zhangchunzi@xingqing.com.cn", "网址=www.yuyuan-nm.com",
                       "姓名=张春子"};
    QTest::newRow("a g for a q that keeps a brand in pinyin with an English word from being one")
        << QStringList{"E: juanhui.sun@bogingit.com", "W: www.bogingit.com"}
        << QStringList{"E_mail=juanhui.sun@boqingit.com", "网址=www.boqingit.com"};
    QTest::newRow("a domain that is no pinyin either way stays")
        << QStringList{"Email: sales@energy-trade.com", "W: www.google.com"}
        << QStringList{"E_mail=sales@energy-trade.com", "网址=www.google.com"};
    QTest::newRow("a top-level domain read with a digit, the end of a host alone")
        << QStringList{"E: lingsi.cui@lechuang-trade.co1", ".com.cn Web: www.",
                       "sales@rongchennet.com_http://www.rongchennet.c"}
        << QStringList{"E_mail=sales@rongchennet.com", "网址=http://www.rongchennet.com"};
    QTest::newRow("domains that differ more are no misreading")
        << QStringList{"E: fang.chen@163.com", "W: www.kangding-yq.com"}
        << QStringList{"网址=www.kangding-yq.com", "E_mail=fang.chen@163.com"};
    QTest::newRow("no at sign restored behind a word that may belong to the address")
        << QStringList{"E-mail: huiting. yangOruimenme.com", "Web: www.ruimenme .com",
                       "huiting yang0ruimenme.com"}
        << QStringList{"网址=www.ruimenme.com"};
    QTest::newRow("unsure addresses that share their domain")
        << QStringList{"@20:65 E-mail: sales@qingrui.com Web: www.qingrui.com"}
        << QStringList{"网址=www.qingrui.com", "E_mail=sales@qingrui.com"};
    QTest::newRow("an unsure address that another domain does not confirm")
        << QStringList{"@40 王伟", "@20:65 E-mail: sales@qingrui.com", "@20:90 www.ruihe.net",
                       "@20:50 W: www.qingrui.com"}
        << QStringList{"姓名=王伟", "网址=www.ruihe.net"};
    QTest::newRow("an at sign misread before the web address's domain")
        << QStringList{"网址：changyuan-media.net", "邮箱：hur530changyuan-media.net"}
        << QStringList{"网址=changyuan-media.net", "E_mail=hur53@changyuan-media.net"};
    QTest::newRow("an at sign read as .c, a web address is no e-mail address")
        << QStringList{"@20:69 zhangh33.c lekang.com", "@20:80 www. lekang.com"}
        << QStringList{"网址=www.lekang.com", "E_mail=zhangh33@lekang.com"};
    QTest::newRow("an at sign read as a capital before the web address's domain")
        << QStringList{"W: www.zhijin.cn", "E: yangpengyanGzhijin.cn"}
        << QStringList{"网址=www.zhijin.cn", "E_mail=yangpengyan@zhijin.cn"};
    QTest::newRow("an at sign lost behind an e-mail label only")
        << QStringList{"info zhijin.cn", "W: www.zhijin.cn", "E: liuqiangzhijin.cn"}
        << QStringList{"网址=www.zhijin.cn", "E_mail=liuqiang@zhijin.cn"};
    QTest::newRow("a company name unsure only in the brand that the domain spells")
        << QStringList{"@60 叶博", "@30:60:辰鼎 东莞辰鼎食品有限责任公司",
                       "www.chendingfood.com.cn"}
        << QStringList{"姓名=叶博", "单位名称=东莞辰鼎食品有限责任公司",
                       "网址=www.chendingfood.com.cn"};
    QTest::newRow("a company name unsure outside the brand the domain spells")
        << QStringList{"@60 叶博", "@30:60:食 东莞辰鼎食品有限责任公司", "www.chending.com"}
        << QStringList{"姓名=叶博", "网址=www.chending.com"};
    QTest::newRow("brands read two ways, the domain of the e-mail address")
        << QStringList{"@30:60:长 长乐晟通物流有限公司", "E: sales@changle-wl.com"}
        << QStringList{"单位名称=长乐晟通物流有限公司", "E_mail=sales@changle-wl.com"};
    QTest::newRow("brands read two ways, the web address's domain")
        << QStringList{"@30:60:晟 长乐晟通物流有限公司", "E: sales@changle-wl.com",
                       "W: www.shengtong.cn"}
        << QStringList{"单位名称=长乐晟通物流有限公司", "E_mail=sales@changle-wl.com",
                       "网址=www.shengtong.cn"};
    QTest::newRow("a brand that the domain shows misread, in its second or first character")
        << QStringList{"@30 远蹇机电设备有限公司", "www.yuanrui-me.com"}
        << QStringList{"网址=www.yuanrui-me.com"};
    QTest::newRow("a brand misread in its first character, the domain of the e-mail address")
        << QStringList{"@30 东莞电华精密仪器集团有限公司", "E: lin@shenghua.com"}
        << QStringList{"E_mail=lin@shenghua.com"};
    QTest::newRow("a company name unsure only in the city the address names")
        << QStringList{"@37:60:福 福州瑞天设计工作室", "W: www.ruitian.cn",
                       "A: 福州市仓山区文化南路244号"}
        << QStringList{"单位名称=福州瑞天设计工作室", "网址=www.ruitian.cn",
                       "单位地址=福州市仓山区文化南路244号", "城市=福州"};
    QTest::newRow("a company name unsure in a city the card does not name")
        << QStringList{"@37:60:福 福州瑞天设计工作室", "W: www.ruitian.cn",
                       "A: 厦门市思明区文化南路244号"}
        << QStringList{"网址=www.ruitian.cn", "单位地址=厦门市思明区文化南路244号", "城市=厦门"};
    QTest::newRow("a company name unsure in its brand, the building named after it alike")
        << QStringList{"@52:60:辰 东莞辰创电子科技有限公司", "A: 东莞市南城区辰创广场1613室"}
        << QStringList{"单位名称=东莞辰创电子科技有限公司", "单位地址=东莞市南城区辰创广场1613室",
                       "城市=东莞"};
    QTest::newRow("a company name unsure in its brand, the building named after it otherwise")
        << QStringList{"@34:60:素 素宇物流有限公司", "A: 厦门市湖里区泰宇大厦2413室"}
        << QStringList{"单位名称=泰宇物流有限公司", "单位地址=厦门市湖里区泰宇大厦2413室",
                       "城市=厦门"};
    QTest::newRow("a company name unsure in its brand the domain spells, the building misread")
        << QStringList{"@52:60:辰 辰汇汽车服务有限公司", "W: www.chenhuiauto.com",
                       "A: 郑州市金水区展汇广场2楼"}
        << QStringList{"单位名称=辰汇汽车服务有限公司", "网址=www.chenhuiauto.com"};
    QTest::newRow("a company name unsure in its brand, a street beside the same character")
        << QStringList{"@34:60:素 素宇物流有限公司", "A: 厦门市湖里区泰宇路770号"}
        << QStringList{"单位地址=厦门市湖里区泰宇路770号", "城市=厦门"};
    QTest::newRow("a domain that misspells the brand but for a look-alike letter")
        << QStringList{"@30 郑州博青信息技术有限公司", "W: www.boging88.com"}
        << QStringList{"单位名称=郑州博青信息技术有限公司", "网址=www.boging88.com"};
    QTest::newRow("a building named after the brand, misread in the address")
        << QStringList{"@30 大连睿智建筑工程集团有限公司", "W: www.ruizhi.com",
                       "A: 大连市西岗区金融南路125号蹇智中心9楼"}
        << QStringList{"单位名称=大连睿智建筑工程集团有限公司", "网址=www.ruizhi.com"};
    QTest::newRow("a building named after a brand misread alike in the company name")
        << QStringList{"@30 远蹇机电设备有限公司", "W: www.yuanrui.com",
                       "A: 广州市天河区金融路8号远蹇大厦6楼"}
        << QStringList{"网址=www.yuanrui.com"};
    QTest::newRow("a building named after the brand read right, a street like it")
        << QStringList{"@30 远蹇机电设备有限公司", "W: www.yuanrui.com",
                       "A: 广州市远大路8号远睿大厦6楼"}
        << QStringList{"网址=www.yuanrui.com", "单位地址=广州市远大路8号远睿大厦6楼", "城市=广州"};
    QTest::newRow("the brand written with other characters in the address, both spelled")
        << QStringList{"@30 苏州星心网络科技有限公司", "Email: litiangui@xingxinnet.net",
                       "Add: 苏州市东风路691号星芯广场702室"}
        << QStringList{"E_mail=litiangui@xingxinnet.net", "单位地址=苏州市东风路691号星芯广场702室",
                       "城市=苏州"};
    QTest::newRow("a province in the address that the domain spells, the brand alike")
        << QStringList{"@30 宁盛电子科技有限责任公司", "E-mail: sales@ningsheng.com",
                       "地址:辽宁省大连市胜利东路875号"}
        << QStringList{"单位名称=宁盛电子科技有限责任公司", "E_mail=sales@ningsheng.com",
                       "单位地址=辽宁省大连市胜利东路875号", "城市=大连"};
    QTest::newRow("the brand written alike in the address")
        << QStringList{"@30 苏州星芯网络科技有限公司", "Email: litiangui@xingxinnet.net",
                       "Add: 苏州市东风路691号星芯广场702室"}
        << QStringList{"单位名称=苏州星芯网络科技有限公司", "E_mail=litiangui@xingxinnet.net",
                       "单位地址=苏州市东风路691号星芯广场702室", "城市=苏州"};
    QTest::newRow("a domain that is no pinyin of the company name")
        << QStringList{"@30 北京联想科技有限公司", "www.lenovo.com"}
        << QStringList{"单位名称=北京联想科技有限公司", "网址=www.lenovo.com"};
    QTest::newRow("a letter-spaced name read in words of one and two characters")
        << QStringList{"@50 杨慧 婷", "@30 陈 建霞"} << QStringList{"姓名=杨慧婷"};
    QTest::newRow("an unsure name beside sure parts that the e-mail address spells")
        << QStringList{"@50:60:立 王立子 研发中心", "E: wanglz@dahai.net"}
        << QStringList{"姓名=王立子", "部门=研发中心", "E_mail=wanglz@dahai.net"};
    QTest::newRow("titles beside unsure characters: a title word and two characters at most")
        << QStringList{"@50:60:和 肖和大桂 研发心部长", "@30:60:和 销售部副总经理 | 和"}
        << QStringList{"部门=销售部", "职务=副总经理"};
    QTest::newRow("the parts of an unsure line without its unsure characters")
        << QStringList{"@50:60:童 谢建立 童事长", "@30:60:总 马宇 销售总监 | 技术部"}
        << QStringList{"姓名=谢建立", "部门=技术部"};
    QTest::newRow("a digit misread as a letter in an address the web address confirms")
        << QStringList{"W: www.zhitong-trade.com", "Email: 1ij42@zhitong-trade.com"}
        << QStringList{"网址=www.zhitong-trade.com"};
    QTest::newRow("an l before a digit in an e-mail address is unsure, a 1 is not")
        << QStringList{"Email: renwl8@lanrui.net", "邮箱：simaf18@ruihe.net"}
        << QStringList{"E_mail=simaf18@ruihe.net"};
    QTest::newRow("an at sign read as c before the web address's domain")
        << QStringList{"@20:60 zhangh33clekang.com", "www.lekang.com"}
        << QStringList{"网址=www.lekang.com", "E_mail=zhangh33@lekang.com"};
    QTest::newRow("an at sign read as u before the web address's domain")
        << QStringList{"@20:60 zhangh33ulekang.com", "www.lekang.com"}
        << QStringList{"网址=www.lekang.com", "E_mail=zhangh33@lekang.com"};
    QTest::newRow("an e-mail address read together with the web address behind it")
        << QStringList{"E-mail zhenglinda@huiningbio.comWwww.huiningbio.com"}
        << QStringList{"E_mail=zhenglinda@huiningbio.com", "网址=www.huiningbio.com"};
    QTest::newRow("a first capital shaped as its small letter in an e-mail address")
        << QStringList{"邮箱: Sales@huiyue.net", "E: Wang.Li2@leheng.com.cn",
                       "Web: wwww.huiyue.net"}
        << QStringList{"E_mail=sales@huiyue.net", "网址=www.huiyue.net"};
    QTest::newRow("a g for a q in an e-mail address that spells the name")
        << QStringList{"@40 刘强强", "E: liugiangqiang@zhijinwl.cn"}
        << QStringList{"姓名=刘强强", "E_mail=liuqiangqiang@zhijinwl.cn"};
    QTest::newRow("a web address read without its end, the e-mail address's domain")
        << QStringList{"E: jian.zhou@shengmen.cn W: www.shengmen.", "W: www.shengmen"}
        << QStringList{"E_mail=jian.zhou@shengmen.cn", "网址=www.shengmen.cn"};
    QTest::newRow("a web address without its end and another host")
        << QStringList{"E: jian.zhou@shengmen.cn", "W: www.shengmenx"}
        << QStringList{"E_mail=jian.zhou@shengmen.cn"};
    QTest::newRow("a sign read before http://")
        << QStringList{"sales@bojin-edu.com _http://www.bojin-edu.com"}
        << QStringList{"E_mail=sales@bojin-edu.com", "网址=http://www.bojin-edu.com"};
    QTest::newRow("a dot among the digits of a number on an unsure line")
        << QStringList{"@20:60 传真 : 023 66.18 3815", "@20:90 电话: 023.2206.7091"}
        << QStringList{"办公电话=023-22067091", "城市=重庆"};
    QTest::newRow("a fax label misread right before its number")
        << QStringList{"+86 551 3640 5018  传旺+86 551 6800 1308", "手札 139 0101 2345"}
        << QStringList{"办公电话=0551-36405018", "传真=0551-68001308", "移动电话=13901012345",
                       "城市=合肥"};
    QTest::newRow("a web address behind a misread label")
        << QStringList{"E: yuanh74@helu.cn", "页>  www helu.cn"}
        << QStringList{"网址=www.helu.cn", "E_mail=yuanh74@helu.cn"};
    QTest::newRow("a slash of http:// read as a letter before www")
        << QStringList{"W: http:/Awww.ningxin-trade.net"}
        << QStringList{"网址=http://www.ningxin-trade.net"};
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
    QTest::newRow("Latin titles that begin like a department or a name")
        << QStringList{"@50 Tony Liu", "Head of Department", "Human Resources"}
        << QStringList{"姓名=Tony Liu", "职务=Head of De", "部门=Human Reso"};
    QTest::newRow("a Latin title of three words")
        << QStringList{"@50 Tony Liu", "Deputy General Manager"}
        << QStringList{"姓名=Tony Liu", "职务=Deputy Gen"};
    QTest::newRow("a Latin name and a title of two words on one line")
        << QStringList{"@60 Helen Liu Project Manager", "Administration"}
        << QStringList{"姓名=Helen Liu", "职务=Project Ma", "部门=Administra"};
    QTest::newRow("a Latin name with a middle initial and a department on one line")
        << QStringList{"@60 Mary J. Chen Marketing Department"}
        << QStringList{"姓名=Mary J. Chen", "部门=Marketing"};
    QTest::newRow("a Latin department named after a region is no name")
        << QStringList{"@50 Alice Li", "East China Division",
                       "@60 Alice Zhang  East China Division Partner"}
        << QStringList{"姓名=Alice Zhang", "部门=East China", "职务=Partner"};
    QTest::newRow("a Latin department and a title on one line")
        << QStringList{"@60 HONGCHUN HE", "Sales Department Deputy General Manager"}
        << QStringList{"姓名=HONGCHUN HE", "部门=Sales Depa", "职务=Deputy Gen"};
    QTest::newRow("departments cut in two by recognition")
        << QStringList{"@60 周建", "人力 资源部", "总经理"}
        << QStringList{"姓名=周建", "部门=人力资源部", "职务=总经理"};
    QTest::newRow("a department's first character set apart by a wide gap")
        << QStringList{"@60 邓斌东", "人  力资源部", "主任"}
        << QStringList{"姓名=邓斌东", "部门=人力资源部", "职务=主任"};
    QTest::newRow("a department cut in two beside a title")
        << QStringList{"@60 袁琳", "质量 管理部| 采购 专员", "总经 办"}
        << QStringList{"姓名=袁琳", "部门=质量管理部", "职务=采购专员"};
    QTest::newRow("a misread name beside a department on a large line is no part of it")
        << QStringList{"@60 责琳 项目部", "总监", "销售"}
        << QStringList{"部门=项目部", "职务=总监"};
    QTest::newRow("a department cut before its ending, on a large line")
        << QStringList{"@15:0 Bn",
                       "@10:36 Re",
                       "@52:93 西安通天环保科技有限责 任公司",
                       "@194:90 张刚嘉",
                       "@47:93 研发 中心",
                       "@45:96 财务主管",
                       "@28:96 (029) 2810 5049",
                       "@28:95 电话: 029 5491 1194",
                       "@9:11 人"}
        << QStringList{"姓名=张刚嘉",           "单位名称=西安通天环保科技有限责任公司",
                       "部门=研发中心",         "职务=财务主管",
                       "办公电话=029-54911194", "城市=西安"};
    QTest::newRow("a department's ending alone is none")
        << QStringList{"@60 张刚嘉", "中心", "财务主管"}
        << QStringList{"姓名=张刚嘉", "职务=财务主管"};
    QTest::newRow("a department beside the name on an unsure line, read again on its own")
        << QStringList{"@60:60:荫 陈荫晓 项上部主管", "项目部 主管"}
        << QStringList{"部门=项目部", "职务=主管"};
    QTest::newRow("a department on an unsure line, the same on its own")
        << QStringList{"@60:60:荫 陈荫晓 项目部主管", "@20:60:荫 项目部 主管"}
        << QStringList{"部门=项目部", "职务=主管"};
    QTest::newRow("a brand misread, a character weighed for it that the domain spells")
        << QStringList{"@60 杜洋", "@30:60:晨:晨=有晟 晨晟文化传播有限公司",
                       "E: sales@shengsheng-media.com.cn"}
        << QStringList{"姓名=杜洋", "单位名称=晟晟文化传播有限公司",
                       "E_mail=sales@shengsheng-media.com.cn"};
    QTest::newRow("a sure line with a brand misread, repaired")
        << QStringList{"@60 司马峰", "@30:90::玫=不禾/瑞=琴 南京瑞玫家居用品股份有限公司",
                       "Email: simaf18@ruihe.net"}
        << QStringList{"姓名=司马峰", "单位名称=南京瑞禾家居用品股份有限公司",
                       "E_mail=simaf18@ruihe.net"};
    QTest::newRow("two characters of a brand misread, both repaired")
        << QStringList{"@60 林艳浩", "@30:60:匡窒:匡=玫蓉/窒=害睿 匡窒网络科技有限责任公司",
                       "网址: www.rongrui.com"}
        << QStringList{"姓名=林艳浩", "单位名称=蓉睿网络科技有限责任公司", "网址=www.rongrui.com"};
    QTest::newRow("a character weighed for a misread one that spells the domain's u with ü")
        << QStringList{"@60 王东", "@30:60:警:警=侣 青岛恒警精密仪器有限公司",
                       "Web: www.hengluyq.cn"}
        << QStringList{"姓名=王东", "网址=www.hengluyq.cn"};
    QTest::newRow("no character weighed that the domain spells: no company")
        << QStringList{"@60 杜洋", "@30:60:晨:晨=有展 晨晟文化传播有限公司",
                       "E: sales@shengsheng-media.com.cn"}
        << QStringList{"姓名=杜洋", "E_mail=sales@shengsheng-media.com.cn"};
    QTest::newRow("Latin company name read fairly surely, its brand the domain's")
        << QStringList{"@80:81 Anchen Software Technology Co., Ltd.", "@60 CHUNJIA WANG",
                       "Email: wangc10@anchen-soft.com"}
        << QStringList{"姓名=CHUNJIA WANG", "单位名称=Anchen Software Technology Co.",
                       "E_mail=wangc10@anchen-soft.com"};
    QTest::newRow("Latin company name read fairly surely, a brand the domain is not")
        << QStringList{"@80:81 Ronggqing Investment Group", "@60 Cindy Liu", "www.rongqing.com"}
        << QStringList{"姓名=Cindy Liu", "网址=www.rongqing.com"};
    QTest::newRow("Latin company name beside marks read unsurely as characters")
        << QStringList{"@70:60:四加 Lekang International Trading Group 四” 加",
                       "http://www.lekang.com.cn"}
        << QStringList{"单位名称=Lekang International Trading G", "网址=http://www.lekang.com.cn"};
    QTest::newRow("Latin company name beside marks read unsurely, a brand the domain is not")
        << QStringList{"@70:60:四加 Lekang International Trading Group 四” 加",
                       "http://www.lecang.com.cn"}
        << QStringList{"网址=http://www.lecang.com.cn"};
    QTest::newRow("Latin company name on two lines, the legal form on the second")
        << QStringList{"@80 Rongsheng Apparel Co.,", "@40 Ltd.", "@60 Xinfang Cao",
                       "Marketing Department"}
        << QStringList{"姓名=Xinfang Cao", "单位名称=Rongsheng Apparel Co., Ltd.",
                       "部门=Marketing"};
    QTest::newRow("Latin company name whose Ltd lost its period")
        << QStringList{"@30 Lansheng Food Co., Ltd", "@40 XIACHAO ZHU", "Human Resources"}
        << QStringList{"姓名=XIACHAO ZHU", "单位名称=Lansheng Food Co., Ltd.", "部门=Human Reso"};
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

void TestFields::isLabelOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("label");

    QTest::newRow("phone label") << "手机" << true;
    QTest::newRow("with colon") << "邮箱：" << true;
    QTest::newRow("Latin word") << "E-mail:" << true;
    QTest::newRow("Latin letter") << "M" << true;
    QTest::newRow("address") << "Add." << true;
    QTest::newRow("the end of a company name") << "公司" << false;
    QTest::newRow("a title label") << "职务：" << false;
    QTest::newRow("a label with its value") << "手机：13901012345" << false;
    QTest::newRow("no label") << "经理" << false;
}

void TestFields::isLabelOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, label);
    QCOMPARE(scan::isLabelOnly(text), label);
}

void TestFields::holdsInvalidNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("valid numbers") << "T: 027-44961444  M: 186 5306 2831" << false;
    QTest::newRow("a digit read twice") << "T: (0769) 35205 0705" << true;
    QTest::newRow("a digit read into the area code") << "Fax: 03871-25081419" << true;
    QTest::newRow("a valid number beside an invalid one")
        << "+86-532-52653658  +86 188 84385 0017" << true;
    QTest::newRow("a mobile number a digit short") << "M: 139 0101 234" << true;
    QTest::newRow("short numbers of an address") << "Room 1120, No. 622, 310012" << false;
}

void TestFields::holdsInvalidNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, invalid);
    QCOMPARE(scan::holdsInvalidNumber(text), invalid);
}

// A company name whose brand the domain misspells names its line, the
// character misread and the characters of the syllable the domain has in
// its place; a name the domain spells, or no domain, names none.
void TestFields::brandToReread()
{
    const scan::BrandReread misspelled = scan::brandToReread(textLines(
        {"@60 杜洋", "@30:60:晨 晨晟文化传播有限公司", "E: sales@shengsheng-media.com.cn"}));
    QCOMPARE(misspelled.line, 1);
    QCOMPARE(misspelled.misread, QStringLiteral("晨"));
    QVERIFY(misspelled.spelling.contains(QChar(u'晟')));
    QVERIFY(misspelled.spelling.contains(QChar(u'胜')));
    QVERIFY(!misspelled.spelling.contains(QChar(u'晨')));
    const scan::BrandReread twoSyllables = scan::brandToReread(
        textLines({"@60 叶博", "@30:60:黑 东莞辰黑食品有限责任公司", "www.chendingfood.com.cn"}));
    QCOMPARE(twoSyllables.misread, QStringLiteral("黑"));
    QVERIFY(twoSyllables.spelling.contains(QChar(u'鼎')));
    QCOMPARE(scan::brandToReread(textLines({"@60 杜洋", "晟晟文化传播有限公司",
                                            "E: sales@shengsheng-media.com.cn"}))
                 .line,
             -1);
    QCOMPARE(scan::brandToReread(textLines({"@60 杜洋", "@30:60:晨 晨晟文化传播有限公司"})).line,
             -1);
}

QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
