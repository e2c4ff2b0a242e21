/*
 * Generates synthetic business cards: each card draws random content from the tables below, in
 * Chinese or in Latin letters, renders it onto an RGB image in one of four layouts, and records
 * the values a typist would enter for it. FamilyA owns one seeded Mersenne Twister and builds a
 * fresh Drawer on it for every card, so a seed fixes the whole sequence of cards. Within a card
 * the content comes first, then the expected values, then the picture. Every choice consumes draws
 * from the shared generator, so reordering any call shifts every card that follows.
 */
#include "FamilyA.h"

#include "ExpectedCard.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <qrencode.h>
#include <random>
#include <vector>

namespace bench {

namespace {

namespace column = cardfile::column;

// One surname with its pinyin and its relative weight; surname() draws by weight, so a weight of
// 70 is seventy times as likely as a weight of 1.
struct Surname
{
    const char *han;
    const char *pinyin;
    int weight;
};

// Common surnames, roughly by how many people bear them.
const Surname surnames[] = {
    {"王", "wang", 70},    {"李", "li", 70},    {"张", "zhang", 65},      {"刘", "liu", 55},
    {"陈", "chen", 45},    {"杨", "yang", 32},  {"黄", "huang", 25},      {"赵", "zhao", 22},
    {"吴", "wu", 20},      {"周", "zhou", 20},  {"徐", "xu", 17},         {"孙", "sun", 15},
    {"马", "ma", 15},      {"朱", "zhu", 14},   {"胡", "hu", 13},         {"郭", "guo", 12},
    {"何", "he", 12},      {"林", "lin", 11},   {"高", "gao", 11},        {"罗", "luo", 10},
    {"郑", "zheng", 9},    {"梁", "liang", 9},  {"谢", "xie", 8},         {"宋", "song", 7},
    {"唐", "tang", 7},     {"许", "xu", 7},     {"韩", "han", 6},         {"邓", "deng", 6},
    {"冯", "feng", 6},     {"曹", "cao", 6},    {"彭", "peng", 6},        {"曾", "zeng", 5},
    {"肖", "xiao", 5},     {"田", "tian", 5},   {"董", "dong", 5},        {"潘", "pan", 4},
    {"袁", "yuan", 4},     {"蔡", "cai", 4},    {"蒋", "jiang", 4},       {"余", "yu", 4},
    {"于", "yu", 4},       {"杜", "du", 4},     {"叶", "ye", 4},          {"程", "cheng", 4},
    {"魏", "wei", 3},      {"苏", "su", 3},     {"吕", "lv", 3},          {"丁", "ding", 3},
    {"任", "ren", 3},      {"沈", "shen", 3},   {"姚", "yao", 3},         {"卢", "lu", 3},
    {"傅", "fu", 2},       {"钟", "zhong", 2},  {"姜", "jiang", 2},       {"崔", "cui", 2},
    {"谭", "tan", 2},      {"廖", "liao", 2},   {"范", "fan", 2},         {"汪", "wang", 2},
    {"陆", "lu", 2},       {"金", "jin", 2},    {"石", "shi", 2},         {"戴", "dai", 2},
    {"贾", "jia", 2},      {"韦", "wei", 1},    {"夏", "xia", 1},         {"邱", "qiu", 1},
    {"方", "fang", 1},     {"侯", "hou", 1},    {"邹", "zou", 1},         {"熊", "xiong", 1},
    {"孟", "meng", 1},     {"秦", "qin", 1},    {"白", "bai", 1},         {"江", "jiang", 1},
    {"欧阳", "ouyang", 1}, {"司马", "sima", 1}, {"上官", "shangguan", 1},
};

// A character and its pinyin; given names and brands build the characters and the pinyin side by
// side from the same picks.
struct Syllable
{
    const char *han;
    const char *pinyin;
};

// Characters for Chinese given names; a Latin card may also join the pinyin of two of them into
// one given name.
const Syllable givenChars[] = {
    {"伟", "wei"},   {"芳", "fang"}, {"娜", "na"},   {"敏", "min"},  {"静", "jing"}, {"丽", "li"},
    {"强", "qiang"}, {"磊", "lei"},  {"军", "jun"},  {"洋", "yang"}, {"勇", "yong"}, {"艳", "yan"},
    {"杰", "jie"},   {"娟", "juan"}, {"涛", "tao"},  {"明", "ming"}, {"超", "chao"}, {"秀", "xiu"},
    {"霞", "xia"},   {"平", "ping"}, {"刚", "gang"}, {"桂", "gui"},  {"建", "jian"}, {"国", "guo"},
    {"华", "hua"},   {"志", "zhi"},  {"红", "hong"}, {"文", "wen"},  {"晓", "xiao"}, {"海", "hai"},
    {"东", "dong"},  {"燕", "yan"},  {"鹏", "peng"}, {"辉", "hui"},  {"玲", "ling"}, {"婷", "ting"},
    {"宇", "yu"},    {"浩", "hao"},  {"凯", "kai"},  {"欣", "xin"},  {"雪", "xue"},  {"琳", "lin"},
    {"晨", "chen"},  {"博", "bo"},   {"思", "si"},   {"佳", "jia"},  {"俊", "jun"},  {"峰", "feng"},
    {"斌", "bin"},   {"慧", "hui"},  {"新", "xin"},  {"春", "chun"}, {"立", "li"},   {"永", "yong"},
    {"瑞", "rui"},   {"天", "tian"}, {"子", "zi"},   {"梦", "meng"}, {"泽", "ze"},   {"嘉", "jia"},
};

// Given names that half the Latin cards use instead of pinyin.
const char *const englishGiven[] = {"David", "Michael", "Kevin", "Jason", "Tony",  "Eric",
                                    "Frank", "Peter",   "Lucy",  "Grace", "Helen", "Amy",
                                    "Cindy", "Linda",   "Alice", "Jack",  "Leo",   "Vivian"};

// A city with everything its cards print: names in both scripts, the province for the longest
// address form, the dialling code and two space-separated district lists, each split and picked
// from on its own.
struct City
{
    const char *han;
    const char *english;
    const char *province; // empty for a municipality
    const char *provinceEnglish;
    const char *areaCode;
    int digits; // of a fixed-line number after the area code
    const char *districts;
    const char *districtsEnglish;
};

const City cities[] = {
    {"北京", "Beijing", "", "", "10", 8, "海淀区 朝阳区 东城区 西城区 丰台区",
     "Haidian Chaoyang Dongcheng Xicheng Fengtai"},
    {"上海", "Shanghai", "", "", "21", 8, "浦东新区 徐汇区 静安区 长宁区 闵行区",
     "Pudong Xuhui Jing'an Changning Minhang"},
    {"天津", "Tianjin", "", "", "22", 8, "和平区 河西区 南开区", "Heping Hexi Nankai"},
    {"重庆", "Chongqing", "", "", "23", 8, "渝中区 江北区 九龙坡区", "Yuzhong Jiangbei Jiulongpo"},
    {"广州", "Guangzhou", "广东省", "Guangdong", "20", 8, "天河区 越秀区 海珠区 白云区",
     "Tianhe Yuexiu Haizhu Baiyun"},
    {"深圳", "Shenzhen", "广东省", "Guangdong", "755", 8, "南山区 福田区 罗湖区 宝安区",
     "Nanshan Futian Luohu Bao'an"},
    {"杭州", "Hangzhou", "浙江省", "Zhejiang", "571", 8, "西湖区 滨江区 拱墅区 上城区",
     "Xihu Binjiang Gongshu Shangcheng"},
    {"南京", "Nanjing", "江苏省", "Jiangsu", "25", 8, "鼓楼区 玄武区 江宁区 建邺区",
     "Gulou Xuanwu Jiangning Jianye"},
    {"苏州", "Suzhou", "江苏省", "Jiangsu", "512", 8, "姑苏区 吴中区 工业园区",
     "Gusu Wuzhong Industrial Park"},
    {"武汉", "Wuhan", "湖北省", "Hubei", "27", 8, "江汉区 武昌区 洪山区",
     "Jianghan Wuchang Hongshan"},
    {"成都", "Chengdu", "四川省", "Sichuan", "28", 8, "锦江区 武侯区 青羊区 高新区",
     "Jinjiang Wuhou Qingyang Gaoxin"},
    {"西安", "Xi'an", "陕西省", "Shaanxi", "29", 8, "雁塔区 碑林区 未央区", "Yanta Beilin Weiyang"},
    {"厦门", "Xiamen", "福建省", "Fujian", "592", 7, "思明区 湖里区 集美区", "Siming Huli Jimei"},
    {"青岛", "Qingdao", "山东省", "Shandong", "532", 8, "市南区 崂山区 黄岛区",
     "Shinan Laoshan Huangdao"},
    {"长沙", "Changsha", "湖南省", "Hunan", "731", 8, "岳麓区 芙蓉区 天心区",
     "Yuelu Furong Tianxin"},
    {"郑州", "Zhengzhou", "河南省", "Henan", "371", 8, "金水区 二七区 中原区",
     "Jinshui Erqi Zhongyuan"},
    {"沈阳", "Shenyang", "辽宁省", "Liaoning", "24", 8, "和平区 沈河区 皇姑区",
     "Heping Shenhe Huanggu"},
    {"合肥", "Hefei", "安徽省", "Anhui", "551", 8, "蜀山区 包河区 庐阳区", "Shushan Baohe Luyang"},
    {"济南", "Jinan", "山东省", "Shandong", "531", 8, "历下区 市中区 槐荫区",
     "Lixia Shizhong Huaiyin"},
    {"宁波", "Ningbo", "浙江省", "Zhejiang", "574", 8, "鄞州区 海曙区 江北区",
     "Yinzhou Haishu Jiangbei"},
    {"东莞", "Dongguan", "广东省", "Guangdong", "769", 8, "南城区 东城区 莞城区",
     "Nancheng Dongcheng Guancheng"},
    {"福州", "Fuzhou", "福建省", "Fujian", "591", 8, "鼓楼区 台江区 仓山区",
     "Gulou Taijiang Cangshan"},
    {"大连", "Dalian", "辽宁省", "Liaoning", "411", 8, "中山区 西岗区 沙河口区",
     "Zhongshan Xigang Shahekou"},
    {"昆明", "Kunming", "云南省", "Yunnan", "871", 8, "五华区 盘龙区 官渡区",
     "Wuhua Panlong Guandu"},
};

// Road names in characters and in pinyin; Chinese and Latin cards each pick from their own list,
// so the two lists need not line up by index.
const char *const roadNames[] = {"人民", "解放", "中山", "建设", "文化", "科技", "学院",
                                 "新华", "和平", "长江", "黄河", "光明", "东风", "胜利",
                                 "青年", "滨江", "高新", "创业", "金融", "湖滨"};
const char *const roadEnglish[] = {"Renmin",   "Jiefang",   "Zhongshan", "Jianshe", "Wenhua",
                                   "Keji",     "Xueyuan",   "Xinhua",    "Heping",  "Changjiang",
                                   "Huanghe",  "Guangming", "Dongfeng",  "Shengli", "Qingnian",
                                   "Binjiang", "Gaoxin",    "Chuangye",  "Jinrong", "Hubin"};

// Syllables for two-character brands; the brand's pinyin also becomes the domain and the email
// host.
const Syllable brandChars[] = {
    {"澄", "cheng"},  {"岚", "lan"},  {"恒", "heng"}, {"睿", "rui"},   {"汇", "hui"},
    {"芯", "xin"},    {"粤", "yue"},  {"禾", "he"},   {"青", "qing"},  {"锦", "jin"},
    {"蓉", "rong"},   {"宁", "ning"}, {"远", "yuan"}, {"通", "tong"},  {"达", "da"},
    {"长", "chang"},  {"乐", "le"},   {"吴", "wu"},   {"门", "men"},   {"海", "hai"},
    {"晟", "sheng"},  {"鹭", "lu"},   {"华", "hua"},  {"信", "xin"},   {"博", "bo"},
    {"创", "chuang"}, {"智", "zhi"},  {"联", "lian"}, {"盛", "sheng"}, {"泰", "tai"},
    {"安", "an"},     {"康", "kang"}, {"星", "xing"}, {"辰", "chen"},  {"瑞", "rui"},
    {"鼎", "ding"},   {"峰", "feng"}, {"源", "yuan"}, {"天", "tian"},  {"宇", "yu"},
};

// A trade, named in each script, that ends commercial company names and tags the domain.
struct Industry
{
    const char *han;
    const char *english;
    const char *tag; // for the domain
};

const Industry industries[] = {
    {"软件技术", "Software Technology", "soft"},
    {"电子科技", "Electronic Technology", "tech"},
    {"国际贸易", "International Trading", "trade"},
    {"机电设备", "Electromechanical Equipment", "me"},
    {"文化传播", "Culture Media", "media"},
    {"新材料科技", "New Material Technology", "nm"},
    {"物流", "Logistics", "wl"},
    {"餐饮管理", "Catering Management", "food"},
    {"建筑工程", "Construction Engineering", "build"},
    {"医疗器械", "Medical Devices", "med"},
    {"环保科技", "Environmental Technology", "eco"},
    {"网络科技", "Network Technology", "net"},
    {"投资管理", "Investment Management", "invest"},
    {"食品", "Food", "food"},
    {"服饰", "Apparel", "fashion"},
    {"印刷包装", "Printing & Packaging", "print"},
    {"汽车服务", "Auto Service", "auto"},
    {"信息技术", "Information Technology", "it"},
    {"生物科技", "Biotechnology", "bio"},
    {"教育咨询", "Education Consulting", "edu"},
    {"精密仪器", "Precision Instruments", "yq"},
    {"家居用品", "Home Furnishing", "home"},
};

// A Chinese text and its English form; Chinese cards use han, Latin cards use english.
struct Pair
{
    const char *han;
    const char *english;
};

const Pair departments[] = {
    {"技术部", "Technical Department"},
    {"销售部", "Sales Department"},
    {"市场部", "Marketing Department"},
    {"财务部", "Finance Department"},
    {"人力资源部", "Human Resources"},
    {"研发中心", "R&D Center"},
    {"客服中心", "Service Center"},
    {"采购部", "Purchasing Dept."},
    {"行政部", "Administration"},
    {"国际业务部", "International Business"},
    {"工程部", "Engineering Dept."},
    {"质量管理部", "Quality Management"},
    {"总经办", "General Office"},
    {"华东事业部", "East China Division"},
    {"办公室", "Office"},
    {"项目部", "Project Department"},
};

const Pair jobs[] = {
    {"总经理", "General Manager"},
    {"副总经理", "Deputy General Manager"},
    {"销售经理", "Sales Manager"},
    {"技术总监", "Technical Director"},
    {"高级工程师", "Senior Engineer"},
    {"工程师", "Engineer"},
    {"项目经理", "Project Manager"},
    {"市场总监", "Marketing Director"},
    {"董事长", "Chairman"},
    {"主管", "Supervisor"},
    {"销售代表", "Sales Representative"},
    {"客户经理", "Account Manager"},
    {"财务主管", "Finance Supervisor"},
    {"设计师", "Designer"},
    {"主任", "Director"},
    {"部长", "Head of Department"},
    {"行政助理", "Administrative Assistant"},
    {"业务员", "Sales Agent"},
    {"首席执行官", "CEO"},
    {"合伙人", "Partner"},
    {"区域经理", "Regional Manager"},
    {"执行董事", "Executive Director"},
    {"采购专员", "Purchasing Specialist"},
    {"技术支持", "Technical Support"},
};

// Business scope entries; a Chinese card with a scope lists two to four distinct ones.
const char *const scopeItems[] = {
    "软件开发", "系统集成", "技术服务", "电子产品销售", "进出口贸易", "仓储配送",
    "广告设计", "会展服务", "工程施工", "设备安装",     "维修保养",   "管理咨询",
    "食品批发", "服装加工", "包装印刷", "检测认证",     "网站建设",   "培训服务",
};

// Fonts that Debian ships: the Noto CJK fonts, WenQuanYi and AR PL for
// Chinese text, Liberation and DejaVu for Latin text.
const char *const chineseFonts[] = {"Noto Sans CJK SC",  "Noto Serif CJK SC", "WenQuanYi Micro Hei",
                                    "WenQuanYi Zen Hei", "AR PL UMing CN",    "AR PL UKai CN"};
// Latin cards take every font from this list, Chinese cards from chineseFonts, and font() picks
// anew for each text it makes.
const char *const latinFonts[] = {"Liberation Sans", "Liberation Serif", "DejaVu Sans",
                                  "Noto Sans CJK SC", "DejaVu Serif"};

// A phone number as printed and as the card's field keeps it.
struct Phone
{
    QString printed;
    QString value;
};

// One printed line: its parts left to right, a label before each.
struct Item
{
    QString label;
    QString value;
};

// Everything one card shows, filled by chineseContent or latinContent. Empty strings and absent
// phones mean the card prints no such item. expectedValues and drawCard both read this one record,
// so the picture and the expectation agree.
struct Content
{
    bool latin = false;
    QString name;
    QString company;
    QString brand;
    QString dept;
    QString job;
    QString address;
    QString homeAddress;
    QString web;
    QString email;
    QString scope;
    // Each phone holds both forms: the picture prints printed, the expected card keeps value.
    std::optional<Phone> office;
    std::optional<Phone> fax;
    std::optional<Phone> mobile;
    std::optional<Phone> home;
    QString city;           // as the card writes it
    QString cityHan;        // as a typist enters it, also from a card in Latin letters
    bool cityShown = false; // the address names the city, or a fixed line is printed
    // Text of the QR code in the top right corner; empty when the card has none.
    QString qrText;
};

// Makes one card from a borrowed generator; it holds nothing besides the reference, so a Drawer
// lives only for one call of card().
class Drawer
{
public:
    explicit Drawer(std::mt19937 &random) : m_random(random) {}

    // Decides the script, builds the content, derives the expected values and renders the picture,
    // in that order; the description reads like "latin columns qr" or "chinese left".
    DrawnCard card()
    {
        Content content = m_latin() ? latinContent() : chineseContent();
        DrawnCard card;
        card.expected = expectedValues(content);
        QString layout;
        card.picture = drawCard(content, layout);
        card.description = QStringLiteral("%1 %2%3").arg(
            content.latin ? QStringLiteral("latin") : QStringLiteral("chinese"), layout,
            content.qrText.isEmpty() ? QString() : QStringLiteral(" qr"));
        return card;
    }

private:
    // Inclusive at both ends, as std::uniform_int_distribution is; uniform(2, 8) yields any of
    // seven values.
    int uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // Any element of a fixed array, each equally likely; the template deduces N, so the tables can
    // grow with no edit here.
    template <typename T, std::size_t N> const T &pick(const T (&items)[N])
    {
        return items[std::size_t(uniform(0, int(N) - 1))];
    }
    // A quarter of the cards are set in Latin letters.
    bool m_latin() { return chance(0.25); }

    // A random string of decimal digits; with leadingNonZero the first digit lies in 2 to 8, so
    // digits(8) can give "52345678" but never starts with 0, 1 or 9.
    QString digits(int count, bool leadingNonZero = true)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + (i == 0 && leadingNonZero ? uniform(2, 8) : uniform(0, 9)));
        return text;
    }

    const Surname &surname()
    {
        int total = 0;
        for (const Surname &s : surnames)
            total += s.weight;
        // Weighted draw: at falls in [0, total-1] and the walk subtracts each weight until at
        // lands inside one. With at = 100, 王 (70) is passed, leaving 30, which is below 李's 70, so
        // 李 is returned.
        int at = uniform(0, total - 1);
        for (const Surname &s : surnames) {
            if (at < s.weight)
                return s;
            at -= s.weight;
        }
        // Every weight in the table is positive, so the loop always returns before this line.
        return surnames[0];
    }

    Phone fixedLine(const City &city, bool latin)
    {
        const QString area = QString::fromLatin1(city.areaCode);
        const QString number = digits(city.digits);
        // Splits off the last four digits for the spaced styles: Xiamen's 7-digit "5234567" gives
        // "523" and "4567".
        const QString half1 = number.left(number.size() - 4);
        const QString half2 = number.right(4);
        Phone phone;
        // The kept value always takes the form 0area-number, whatever style is printed, e.g.
        // "010-52345678".
        phone.value = QStringLiteral("0%1-%2").arg(area, number);
        // Latin cards use only styles 3 to 5, the +86 forms and the spaced form with a 0; Chinese
        // cards may use any of the six.
        const int style = latin ? uniform(3, 5) : uniform(0, 5);
        switch (style) {
        case 0:
            phone.printed = QStringLiteral("0%1-%2").arg(area, number);
            break;
        case 1:
            phone.printed = QStringLiteral("0%1-%2 %3").arg(area, half1, half2);
            break;
        case 2:
            phone.printed = QStringLiteral("(0%1) %2 %3").arg(area, half1, half2);
            break;
        case 3:
            phone.printed = QStringLiteral("+86 %1 %2 %3").arg(area, half1, half2);
            break;
        case 4:
            phone.printed = QStringLiteral("+86-%1-%2").arg(area, number);
            break;
        default:
            phone.printed = QStringLiteral("0%1 %2 %3").arg(area, half1, half2);
            break;
        }
        return phone;
    }

    Phone mobileNumber(bool latin)
    {
        static const char *const prefixes[] = {"139", "138", "137", "136", "135", "186", "188",
                                               "150", "151", "158", "159", "177", "180", "189",
                                               "133", "153", "199", "187", "182", "130"};
        // A three-digit prefix plus eight free digits makes eleven; the free digits may start with
        // 0.
        const QString number = QString::fromLatin1(pick(prefixes)) + digits(8, false);
        Phone phone;
        phone.value = number;
        // Latin cards print only the +86 or hyphenated forms; "13912345678" is printed as "139
        // 1234 5678", "+86 139 1234 5678" or "139-1234-5678".
        const int style = latin ? uniform(2, 3) : uniform(0, 3);
        const QString spaced =
            QStringLiteral("%1 %2 %3").arg(number.left(3), number.mid(3, 4), number.right(4));
        if (style == 0)
            phone.printed = number;
        else if (style == 1)
            phone.printed = spaced;
        else if (style == 2)
            phone.printed = QStringLiteral("+86 ") + spaced;
        else
            phone.printed =
                QStringLiteral("%1-%2-%3").arg(number.left(3), number.mid(3, 4), number.right(4));
        return phone;
    }

    // Returns the characters and hands back their pinyin through the out-parameter; both picks may
    // be the same syllable.
    QString brandName(QString &pinyin)
    {
        const Syllable &a = pick(brandChars);
        const Syllable &b = pick(brandChars);
        pinyin = QString::fromUtf8(a.pinyin) + QString::fromUtf8(b.pinyin);
        return QString::fromUtf8(a.han) + QString::fromUtf8(b.han);
    }

    QString domain(const QString &brandPinyin, const Industry &industry)
    {
        static const char *const tlds[] = {".com", ".cn", ".com.cn", ".net", ".com"};
        QString name = brandPinyin;
        // Six domains in ten carry the industry tag, half of those after a hyphen, e.g.
        // "chenglan-soft.com"; .com is listed twice, so it is drawn two times in five.
        if (chance(0.6))
            name +=
                (chance(0.5) ? QStringLiteral("-") : QString()) + QString::fromLatin1(industry.tag);
        return name + QString::fromLatin1(pick(tlds));
    }

    // Adds the email, web address and phones that both scripts share. It runs after the address is
    // chosen because it can only set cityShown, never clear it.
    void commonContent(Content &content, const City &city, const QString &brandPinyin,
                       const Industry &industry, const QString &familyPinyin,
                       const QString &givenPinyin)
    {
        const QString host = domain(brandPinyin, industry);
        if (chance(0.8)) {
            QString user;
            // Four equally likely user forms, e.g. "wangweifang", "weifang.wang", "wangw37" or
            // "sales".
            const int style = uniform(0, 3);
            if (style == 0)
                user = familyPinyin + givenPinyin;
            else if (style == 1)
                user = givenPinyin + QLatin1Char('.') + familyPinyin;
            else if (style == 2)
                user = familyPinyin + givenPinyin.left(1) + QString::number(uniform(1, 99));
            else
                user = QStringLiteral("sales");
            content.email = user + QLatin1Char('@') + host;
        }
        if (chance(0.6)) {
            const int style = uniform(0, 9);
            content.web = style == 0   ? QStringLiteral("http://www.") + host
                          : style == 1 ? host
                                       : QStringLiteral("www.") + host;
        }
        // The chances are independent, so a card may print no phone at all; a home line appears on
        // one card in twenty.
        if (chance(0.85))
            content.office = fixedLine(city, content.latin);
        if (chance(0.4))
            content.fax = fixedLine(city, content.latin);
        if (chance(0.85))
            content.mobile = mobileNumber(content.latin);
        if (chance(0.05))
            content.home = fixedLine(city, content.latin);
        // A fixed line carries the city's area code, which counts as showing the city even without
        // an address.
        content.cityShown = content.cityShown || content.office || content.fax || content.home;
    }

    Content chineseContent()
    {
        Content content;
        const Surname &family = surname();
        QString given;
        QString givenPinyin;
        // Three given names in ten have one character, the rest have two.
        const int givenCount = chance(0.3) ? 1 : 2;
        for (int i = 0; i < givenCount; ++i) {
            const Syllable &s = pick(givenChars);
            given += QString::fromUtf8(s.han);
            givenPinyin += QString::fromUtf8(s.pinyin);
        }
        content.name = QString::fromUtf8(family.han) + given;
        const City &city = pick(cities);
        content.city = QString::fromUtf8(city.han);
        content.cityHan = content.city;
        QString brandPinyin;
        content.brand = brandName(brandPinyin);
        const Industry &industry = pick(industries);
        // The first suffix is listed four times, so it ends four of every seven commercial names.
        static const char *const suffixes[] = {"有限公司",    "有限公司",     "有限公司",
                                               "有限公司",    "股份有限公司", "集团有限公司",
                                               "有限责任公司"};
        // Nine names in ten are commercial, with the city in front seven times in ten; the others
        // are institutions and always start with the city. The company text keeps the city even
        // when the City column is later left empty.
        if (chance(0.9)) {
            content.company = (chance(0.7) ? content.city : QString()) + content.brand +
                              QString::fromUtf8(industry.han) + QString::fromUtf8(pick(suffixes));
        } else {
            static const char *const others[] = {"大学",       "研究所",       "医院",
                                                 "律师事务所", "会计师事务所", "设计工作室"};
            content.company = content.city + content.brand + QString::fromUtf8(pick(others));
        }
        if (chance(0.6))
            content.dept = QString::fromUtf8(pick(departments).han);
        if (chance(0.9))
            content.job = QString::fromUtf8(pick(jobs).han);
        if (chance(0.85)) {
            const QStringList districts = QString::fromUtf8(city.districts).split(QLatin1Char(' '));
            const QString district = districts.at(uniform(0, int(districts.size()) - 1));
            static const char *const roadKinds[] = {"路", "大道", "街", "路", "东路", "南路"};
            QString street = QString::fromUtf8(pick(roadNames)) +
                             QString::fromUtf8(pick(roadKinds)) + QString::number(uniform(1, 999)) +
                             QStringLiteral("号");
            if (chance(0.6)) {
                static const char *const buildings[] = {"大厦", "广场", "科技园", "中心", "大楼"};
                street += content.brand + QString::fromUtf8(pick(buildings));
                // Floor or room: floor 12 gives "12楼", while floor 12 with room 5 gives "1205室",
                // the room padded to two digits.
                street += chance(0.5) ? QString::number(uniform(2, 30)) + QStringLiteral("楼")
                                      : QString::number(uniform(2, 30)) +
                                            QStringLiteral("%1室").arg(uniform(1, 20), 2, 10,
                                                                       QLatin1Char('0'));
            }
            // Styles 0 and 1 put the province first where city.province is not empty and otherwise
            // fall to the city form; 2 to 7 start with the city; 8 and 9 start at the district and
            // so do not show the city.
            const int style = uniform(0, 9);
            if (style < 2 && *city.province)
                content.address = QString::fromUtf8(city.province) + content.city +
                                  QStringLiteral("市") + district + street;
            else if (style < 8)
                content.address = content.city + QStringLiteral("市") + district + street;
            else
                content.address = district + street;
            if (style < 8)
                content.cityShown = true;
        }
        // One card in twenty-five has a home address in the same city.
        if (chance(0.04)) {
            const QStringList districts = QString::fromUtf8(city.districts).split(QLatin1Char(' '));
            content.homeAddress = districts.at(uniform(0, int(districts.size()) - 1)) +
                                  QString::fromUtf8(pick(roadNames)) + QStringLiteral("路") +
                                  QString::number(uniform(1, 300)) + QStringLiteral("号");
        }
        if (chance(0.15)) {
            QStringList items;
            const int count = uniform(2, 4);
            // Draws until count distinct items are held; with eighteen items and at most four
            // wanted, the loop soon ends.
            while (items.size() < count) {
                const QString item = QString::fromUtf8(pick(scopeItems));
                if (!items.contains(item))
                    items.append(item);
            }
            content.scope = items.join(QStringLiteral("、"));
        }
        commonContent(content, city, brandPinyin, industry, QString::fromUtf8(family.pinyin),
                      givenPinyin);
        // addCode runs last so that its vCard sees every field, and it may mark the city as shown
        // through the address it embeds.
        addCode(content);
        // A cleared city tells expectedValues to leave the City column empty for a card that never
        // names its city.
        if (!content.cityShown)
            content.city.clear();
        return content;
    }

    Content latinContent()
    {
        Content content;
        content.latin = true;
        const Surname &family = surname();
        QString familyPinyin = QString::fromUtf8(family.pinyin);
        // Capitalises only the first letter, "zhang" becoming "Zhang"; the lowercase form is
        // recovered for the email and domain below.
        familyPinyin[0] = familyPinyin[0].toUpper();
        QString givenPinyin;
        if (chance(0.5)) {
            givenPinyin = QString::fromLatin1(pick(englishGiven));
        } else {
            for (int i = 0; i < 2; ++i)
                givenPinyin += QString::fromUtf8(pick(givenChars).pinyin);
            givenPinyin[0] = givenPinyin[0].toUpper();
        }
        // Given name first: "David Zhang" or "Weifang Zhang", set wholly in capitals one time in
        // five.
        content.name = givenPinyin + QLatin1Char(' ') + familyPinyin;
        if (chance(0.2))
            content.name = content.name.toUpper();
        const City &city = pick(cities);
        content.city = QString::fromLatin1(city.english);
        content.cityHan = QString::fromUtf8(city.han);
        QString brandPinyin;
        // Only the pinyin is kept: "chenglan" becomes "Chenglan" in the company name, while the
        // logo prints content.brand as "CHENGLAN".
        brandName(brandPinyin);
        QString brand = brandPinyin;
        brand[0] = brand[0].toUpper();
        content.brand = brand.toUpper();
        const Industry &industry = pick(industries);
        static const char *const suffixes[] = {"Co., Ltd.", "Co., Ltd.", "Group",
                                               "Inc.",      "Limited",   "Corporation"};
        // E.g. "Chenglan Software Technology Co., Ltd."; a Latin company name never includes the
        // city.
        content.company = brand + QLatin1Char(' ') + QString::fromLatin1(industry.english) +
                          QLatin1Char(' ') + QString::fromLatin1(pick(suffixes));
        if (chance(0.5))
            content.dept = QString::fromLatin1(pick(departments).english);
        if (chance(0.9))
            content.job = QString::fromLatin1(pick(jobs).english);
        if (chance(0.85)) {
            const QStringList districts =
                QString::fromLatin1(city.districtsEnglish).split(QLatin1Char(' '));
            const QString district = districts.at(uniform(0, int(districts.size()) - 1));
            static const char *const roadKinds[] = {"Road", "Avenue", "Street", "Rd."};
            QString address;
            // Builds e.g. "Room 1205, No. 88 Renmin Road, Haidian District, Beijing, China"; the
            // city always appears, so cityShown is set.
            if (chance(0.5))
                address = QStringLiteral("Room %1%2, ")
                              .arg(uniform(2, 30))
                              .arg(uniform(1, 20), 2, 10, QLatin1Char('0'));
            address += QStringLiteral("No. %1 %2 %3, %4 District, %5")
                           .arg(uniform(1, 999))
                           .arg(QString::fromLatin1(pick(roadEnglish)),
                                QString::fromLatin1(pick(roadKinds)), district,
                                QString::fromLatin1(city.english));
            if (chance(0.5))
                address += QStringLiteral(", China");
            content.address = address;
            content.cityShown = true;
        }
        commonContent(content, city, brandPinyin.toLower(), industry, familyPinyin.toLower(),
                      givenPinyin.toLower());
        addCode(content);
        if (!content.cityShown)
            content.city.clear();
        return content;
    }

    // A QR code on some cards: the card as a vCard, as a card app writes it,
    // or a link that is no card at all.
    void addCode(Content &content)
    {
        // One card in ten carries a code; half of those hold a link with a 22-character path that
        // matches no card field.
        if (!chance(0.1))
            return;
        if (chance(0.5)) {
            static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
            QString path;
            // sizeof counts the terminating null as well, so the last letter's index is sizeof
            // letters - 2.
            for (int i = 0; i < 22; ++i)
                path += QLatin1Char(letters[uniform(0, int(sizeof letters) - 2)]);
            content.qrText = QStringLiteral("https://u.wechat.com/") + path;
            return;
        }
        // Backslash-escapes commas and semicolons, which separate components in ORG, TITLE and ADR
        // values.
        const auto escaped = [](QString text) {
            return text.replace(QLatin1Char(','), QStringLiteral("\\,"))
                .replace(QLatin1Char(';'), QStringLiteral("\\;"));
        };
        QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                          QStringLiteral("FN:") + content.name};
        // ORG holds the company and the department after a semicolon; an empty department leaves
        // "ORG:name;".
        if (!content.company.isEmpty())
            lines.append(
                QStringLiteral("ORG:%1;%2").arg(escaped(content.company), escaped(content.dept)));
        if (!content.job.isEmpty())
            lines.append(QStringLiteral("TITLE:") + escaped(content.job));
        // Phones go into the vCard in their printed form, the same form the picture shows.
        if (content.office)
            lines.append(QStringLiteral("TEL;TYPE=WORK,VOICE:") + content.office->printed);
        if (content.fax)
            lines.append(QStringLiteral("TEL;TYPE=WORK,FAX:") + content.fax->printed);
        if (content.mobile)
            lines.append(QStringLiteral("TEL;TYPE=CELL:") + content.mobile->printed);
        if (content.home)
            lines.append(QStringLiteral("TEL;TYPE=HOME:") + content.home->printed);
        if (!content.address.isEmpty()) {
            // The address fills the street component and the city the locality, so whoever reads
            // the code sees the city; hence cityShown.
            lines.append(QStringLiteral("ADR;TYPE=WORK:;;%1;%2;;;")
                             .arg(escaped(content.address), content.city));
            content.cityShown = true;
        }
        if (!content.web.isEmpty())
            lines.append(QStringLiteral("URL:") + content.web);
        if (!content.email.isEmpty())
            lines.append(QStringLiteral("EMAIL:") + content.email);
        lines.append(QStringLiteral("END:VCARD"));
        // The vCard lines are joined with CRLF, the format's line break.
        content.qrText = lines.join(QStringLiteral("\r\n"));
    }

    // What a typist enters: each text passes through setExpected, the web address loses its scheme
    // and trailing slashes, and the phones use their kept value instead of the printed form. The
    // brand and the QR text have no column.
    static cardfile::Card expectedValues(const Content &content)
    {
        cardfile::Card values = blankCard();
        const auto set = [&values](int c, const QString &value) { setExpected(values, c, value); };
        set(column::Name, content.name);
        set(column::Dept, content.company);
        set(column::Part, content.dept);
        set(column::Job, content.job);
        set(column::JAddress, content.address);
        // City is expected only when the card shows it, and then in characters, even on a Latin
        // card.
        if (!content.city.isEmpty())
            set(column::City, content.cityHan);
        set(column::WWW, bareWebAddress(content.web));
        set(column::E_Mail, content.email);
        set(column::HAddress, content.homeAddress);
        set(column::Des, content.scope);
        if (content.office)
            set(column::JPhone, content.office->value);
        if (content.fax)
            set(column::Fax, content.fax->value);
        if (content.mobile)
            set(column::Moblio, content.mobile->value);
        if (content.home)
            set(column::HPhone, content.home->value);
        return values;
    }

    // The contact lines of a card in the labels of one style.
    std::vector<std::vector<Item>> contactLines(const Content &content)
    {
        struct Labels
        {
            const char *office, *fax, *mobile, *home, *email, *web, *address, *homeAddress, *scope;
        };
        // Five Chinese label sets; an empty label prints the value alone, as the last set does for
        // most items.
        static const Labels chineseStyles[] = {
            {"电话：", "传真：", "手机：", "住宅：", "邮箱：", "网址：", "地址：", "住址：",
             "经营范围："},
            {"电话: ", "传真: ", "手机: ", "家: ", "E-mail: ", "Web: ", "地址: ", "住址: ",
             "主营："},
            {"T: ", "F: ", "M: ", "H: ", "E: ", "W: ", "A: ", "住址: ", "主营："},
            {"Tel: ", "Fax: ", "Mob: ", "住宅电话：", "Email: ", "", "Add: ", "家庭地址：",
             "主营业务："},
            {"", "传真 ", "", "住宅 ", "", "", "", "住址 ", "经营范围 "},
        };
        // The Latin sets leave the home address and scope labels empty, and latinContent never
        // fills those items.
        static const Labels latinStyles[] = {
            {"Tel: ", "Fax: ", "Mobile: ", "Home: ", "Email: ", "Web: ", "Address: ", "", ""},
            {"T: ", "F: ", "M: ", "H: ", "E: ", "W: ", "A: ", "", ""},
            {"Tel ", "Fax ", "Cell ", "Home ", "E-mail ", "", "Add: ", "", ""},
            {"Phone: ", "Fax: ", "Mobile: ", "Home: ", "", "", "", "", ""},
        };
        const Labels &labels = content.latin ? pick(latinStyles) : pick(chineseStyles);
        const auto item = [](const char *label, const QString &value) {
            return Item{QString::fromUtf8(label), value};
        };
        std::vector<std::vector<Item>> lines;
        // When pairing, phones share lines two by two in the order office, fax, mobile, home:
        // three phones give [office, fax] and [mobile].
        const bool pairPhones = chance(0.4);
        std::vector<Item> phones;
        if (content.office)
            phones.push_back(item(labels.office, content.office->printed));
        if (content.fax)
            phones.push_back(item(labels.fax, content.fax->printed));
        if (content.mobile)
            phones.push_back(item(labels.mobile, content.mobile->printed));
        if (content.home)
            phones.push_back(item(labels.home, content.home->printed));
        for (std::size_t i = 0; i < phones.size(); ++i) {
            if (pairPhones && i + 1 < phones.size()) {
                lines.push_back({phones[i], phones[i + 1]});
                ++i;
            } else {
                lines.push_back({phones[i]});
            }
        }
        // When both exist, three cards in ten set the email and the web address on one line.
        if (!content.email.isEmpty() && !content.web.isEmpty() && chance(0.3)) {
            lines.push_back({item(labels.email, content.email), item(labels.web, content.web)});
        } else {
            if (!content.email.isEmpty())
                lines.push_back({item(labels.email, content.email)});
            if (!content.web.isEmpty())
                lines.push_back({item(labels.web, content.web)});
        }
        if (!content.address.isEmpty())
            lines.push_back({item(labels.address, content.address)});
        if (!content.homeAddress.isEmpty())
            lines.push_back({item(labels.homeAddress, content.homeAddress)});
        if (!content.scope.isEmpty())
            lines.push_back({item(labels.scope, content.scope)});
        return lines;
    }

    QFont font(bool latinText, double pixelSize, bool bold)
    {
        QFont f(QString::fromLatin1(latinText ? pick(latinFonts) : pick(chineseFonts)));
        // Rounded to whole pixels and at least 6 px.
        f.setPixelSize(std::max(6, int(std::lround(pixelSize))));
        f.setBold(bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    // Draws a text at a baseline, shrinking it to fit the width.
    static void drawFitted(QPainter &painter, QFont f, const QString &text, double x,
                           double baseline, double maxWidth, Qt::Alignment align)
    {
        QFontMetricsF metrics(f);
        // Steps down one pixel at a time until the text fits maxWidth or reaches 6 px; the font is
        // a copy, so the caller's font keeps its size for the next text.
        while (metrics.horizontalAdvance(text) > maxWidth && f.pixelSize() > 6) {
            f.setPixelSize(f.pixelSize() - 1);
            metrics = QFontMetricsF(f);
        }
        const double width = metrics.horizontalAdvance(text);
        double left = x;
        // x is the left edge by default, the centre for AlignHCenter and the right edge for
        // AlignRight.
        if (align & Qt::AlignHCenter)
            left = x - width / 2;
        else if (align & Qt::AlignRight)
            left = x - width;
        painter.setFont(f);
        painter.drawText(QPointF(left, baseline), text);
    }

    // Renders the content and reports the layout through layoutName; every size derives from mm,
    // so cards of any pixel width look alike.
    QImage drawCard(const Content &content, QString &layoutName)
    {
        // The card is 90 by 54 mm. With width 1800 the height is 1080, mm is 20 px and pt, at
        // 0.3528 mm per point, is 7.056 px, so an 18 pt name is about 127 px.
        const int width = uniform(1000, 2000);
        const int height = width * 54 / 90;
        const double mm = width / 90.0;
        const double pt = mm * 0.3528;
        QImage image(width, height, QImage::Format_RGB32);
        // White is listed twice, so it is chosen one time in three.
        static const QColor papers[] = {QColor(255, 255, 255), QColor(250, 248, 240),
                                        QColor(245, 245, 245), QColor(236, 242, 250),
                                        QColor(250, 244, 232), QColor(255, 255, 255)};
        static const QColor inks[] = {QColor(20, 20, 20), QColor(30, 40, 90), QColor(60, 60, 60),
                                      QColor(90, 30, 30), QColor(0, 0, 0),    QColor(20, 60, 50)};
        static const QColor accents[] = {QColor(200, 30, 40), QColor(0, 90, 170),
                                         QColor(0, 130, 90),  QColor(230, 120, 0),
                                         QColor(90, 40, 130), QColor(40, 40, 40)};
        const QColor paper = pick(papers);
        const QColor ink = pick(inks);
        const QColor accent = pick(accents);
        image.fill(paper);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);

        const bool latin = content.latin;
        const double namePt = real(14, 22);
        const double companyPt = real(9, 12);
        const double detailPt = real(6.5, 8.5);
        const bool boldName = chance(0.6);
        QFont nameFont = font(latin, namePt * pt, boldName);
        QFont companyFont = font(latin, companyPt * pt, chance(0.7));
        QFont detailFont = font(latin, detailPt * pt, false);
        QFont jobFont = font(latin, real(8, 10) * pt, false);
        // Two characters means a one-character given name; half the time such a name is spread
        // apart by 0.4 to 1.0 of the font's pixel size.
        if (!latin && content.name.size() == 2 && chance(0.5))
            nameFont.setLetterSpacing(QFont::AbsoluteSpacing,
                                      nameFont.pixelSize() * real(0.4, 1.0));

        // Layout 0 sets the text at the left under a logo, 1 centres it, 2 puts the contacts in a
        // right-hand column and 3 puts the company in a coloured band.
        const int layout = uniform(0, 3);
        static const char *const layoutNames[] = {"left", "centred", "columns", "band"};
        layoutName = QString::fromLatin1(layoutNames[layout]);
        const std::vector<std::vector<Item>> lines = contactLines(content);
        // The baseline distance for contact lines; fitContacts may lower it, and drawContacts
        // reads the changed step and font through its reference captures.
        double lineStep = detailFont.pixelSize() * real(1.45, 1.8);

        // The logo: a mark and the brand.
        const auto drawLogo = [&](double x, double y, QColor colour, QColor brandInk) {
            // A 7 mm mark, round or square, with the brand beside it seven times in ten, at most
            // 30 mm wide.
            const double size = 7 * mm;
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            if (chance(0.5))
                painter.drawEllipse(QRectF(x, y, size, size));
            else
                painter.drawRect(QRectF(x, y, size, size));
            painter.setPen(brandInk);
            if (chance(0.7))
                drawFitted(painter, font(latin, real(10, 14) * pt, true), content.brand,
                           x + size + 2 * mm, y + size * 0.8, 30 * mm, Qt::AlignLeft);
        };

        // Draws each contact line with its items joined by four spaces, one lineStep apart,
        // starting at top.
        const auto drawContacts = [&](double x, double top, double maxWidth, Qt::Alignment align) {
            double baseline = top;
            painter.setPen(ink);
            for (const std::vector<Item> &line : lines) {
                QStringList parts;
                for (const Item &item : line)
                    parts.append(item.label + item.value);
                drawFitted(painter, detailFont, parts.join(QStringLiteral("    ")), x, baseline,
                           maxWidth, align);
                baseline += lineStep;
            }
            return baseline;
        };

        // The contact lines stand at the card's foot. Where there are many of
        // them they are set closer, and smaller when they must, so that they
        // keep clear of the name and the title above them (bottom, the lowest
        // ink there) and the rule over them (extra, in lines) crosses no text.
        const auto fitContacts = [&](double bottom, double extra) {
            // The room runs from the lowest ink plus a 1.5 mm gap down to the 4 mm bottom margin.
            // With height 1080, mm 20 and bottom 600, room is 370; six lines plus 0.3 need 6.3
            // steps, so lineStep becomes 58.7.
            const double room = height - 4 * mm - bottom - 1.5 * mm;
            const double needed = double(lines.size()) + extra;
            if (lineStep * needed <= room)
                return;
            lineStep = room / needed;
            // When the step falls below 1.25 times the font's pixel size, the font shrinks too: a
            // 53 px font would need 66, so it drops to int(58.7 / 1.25) = 46 px.
            if (lineStep < detailFont.pixelSize() * 1.25)
                detailFont.setPixelSize(std::max(6, int(lineStep / 1.25)));
        };
        // The company name and the name keep clear of the QR code in the top
        // right corner, as a designer sets them.
        const bool coded = !content.qrText.isEmpty();
        // With a code the limit drops from 80 to 65 mm, so text starting at 5 mm ends by 70 mm,
        // short of the code at 73 mm.
        const double topWidth = coded ? 65 * mm : 80 * mm;
        // Layouts 0 and 3 share the name, role and ruled contact block; only their headers differ.
        if (layout == 0 || layout == 3) {
            double top = 5 * mm;
            if (layout == 3) {
                const double band = 12 * mm;
                // darker(100) keeps the accent as it is and darker(150) darkens it, each half the
                // time.
                painter.fillRect(QRectF(0, 0, width, band), accent.darker(chance(0.5) ? 100 : 150));
                painter.setPen(Qt::white);
                drawFitted(painter, companyFont, content.company, 5 * mm, band * 0.65, topWidth,
                           Qt::AlignLeft);
                top = band + 4 * mm;
            } else {
                drawLogo(5 * mm, 4 * mm, accent, ink);
                painter.setPen(ink);
                drawFitted(painter, companyFont, content.company, 5 * mm, 16 * mm, topWidth,
                           Qt::AlignLeft);
                top = 19 * mm;
            }
            painter.setPen(ink);
            // The baseline sits 0.9 of the pixel size below top, leaving room for the ascent.
            const double nameBase = top + nameFont.pixelSize() * 0.9;
            drawFitted(painter, nameFont, content.name, 6 * mm, nameBase, 45 * mm, Qt::AlignLeft);
            const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(content.name);
            QStringList role;
            if (!content.dept.isEmpty())
                role.append(content.dept);
            if (!content.job.isEmpty())
                role.append(content.job);
            // bottom tracks the lowest descender so far, a quarter of the pixel size under each
            // baseline, and is passed to fitContacts.
            double bottom = nameBase + nameFont.pixelSize() * 0.25;
            // Half the time the department and job follow the name on its baseline, within
            // whatever width remains of 80 mm; otherwise they stack under it.
            if (chance(0.5) && !role.isEmpty()) {
                drawFitted(painter, jobFont, role.join(QStringLiteral("  ")),
                           6 * mm + nameWidth + 4 * mm, nameBase, 80 * mm - nameWidth,
                           Qt::AlignLeft);
            } else {
                // Stacked roles start 1.6 job sizes below the name's baseline and step 1.4 sizes
                // apart.
                double y = nameBase + jobFont.pixelSize() * 1.6;
                for (const QString &r : role) {
                    drawFitted(painter, jobFont, r, 6 * mm, y, 60 * mm, Qt::AlignLeft);
                    bottom = std::max(bottom, y + jobFont.pixelSize() * 0.25);
                    y += jobFont.pixelSize() * 1.4;
                }
            }
            // This must run before contactsTop is computed, since it may shrink lineStep and the
            // font.
            fitContacts(bottom, 0.3);
            painter.setPen(QPen(accent, std::max(1.0, 0.4 * mm)));
            // Places the last baseline 0.3 of a step above the 4 mm margin: contactsTop +
            // (n-1)·lineStep = height - 4 mm - 0.3·lineStep.
            const double contactsTop =
                height - 4 * mm - lineStep * double(lines.size()) + lineStep * 0.7;
            // The rule lies one step above the first baseline, at height - 4 mm - (n +
            // 0.3)·lineStep, which fitContacts kept at least 1.5 mm below bottom; that is why 0.3
            // is passed as extra.
            painter.drawLine(QPointF(5 * mm, contactsTop - lineStep),
                             QPointF(85 * mm, contactsTop - lineStep));
            drawContacts(6 * mm, contactsTop, 80 * mm, Qt::AlignLeft);
        } else if (layout == 1) {
            painter.setPen(accent.darker(130));
            // Centred texts narrow to 50 mm when there is a code, so their right half stays clear
            // of it.
            drawFitted(painter, companyFont, content.company, width / 2.0, 9 * mm,
                       coded ? 50 * mm : 80 * mm, Qt::AlignHCenter);
            painter.setPen(ink);
            const double nameBase = 13 * mm + nameFont.pixelSize() * 0.9;
            drawFitted(painter, nameFont, content.name, width / 2.0, nameBase,
                       coded ? 50 * mm : 60 * mm, Qt::AlignHCenter);
            QStringList role;
            if (!content.dept.isEmpty())
                role.append(content.dept);
            if (!content.job.isEmpty())
                role.append(content.job);
            drawFitted(painter, jobFont, role.join(QStringLiteral(" | ")), width / 2.0,
                       nameBase + jobFont.pixelSize() * 1.7, 70 * mm, Qt::AlignHCenter);
            // There is no rule here, so extra is only 0.1; bottom is the role line's baseline plus
            // a quarter of the job font's size.
            fitContacts(nameBase + jobFont.pixelSize() * 1.95, 0.1);
            const double contactsTop =
                height - 4 * mm - lineStep * double(lines.size()) + lineStep * 0.7;
            drawContacts(width / 2.0, contactsTop, 84 * mm, Qt::AlignHCenter);
        } else {
            drawLogo(5 * mm, 5 * mm, accent, ink);
            painter.setPen(ink);
            drawFitted(painter, companyFont, content.company, 5 * mm, 17 * mm, topWidth,
                       Qt::AlignLeft);
            const double nameBase = 27 * mm + nameFont.pixelSize() * 0.5;
            drawFitted(painter, nameFont, content.name, 5 * mm, nameBase, 38 * mm, Qt::AlignLeft);
            double y = nameBase + jobFont.pixelSize() * 1.7;
            // In this layout the job comes before the department, both under the name in a 38 mm
            // left column.
            for (const QString &r : {content.job, content.dept}) {
                if (r.isEmpty())
                    continue;
                drawFitted(painter, jobFont, r, 5 * mm, y, 38 * mm, Qt::AlignLeft);
                y += jobFont.pixelSize() * 1.4;
            }
            // The right column starts no higher than 22 mm, below the company line at 17 mm; this
            // layout does not call fitContacts.
            const double contactsTop = std::max(
                22 * mm, height - 4 * mm - lineStep * double(lines.size()) + lineStep * 0.7);
            drawContacts(45 * mm, contactsTop, 43 * mm, Qt::AlignLeft);
        }
        // Drawn last, over anything beneath it, 14 mm square, 3 mm from the top and 3 mm from the
        // right edge.
        if (!content.qrText.isEmpty())
            drawQr(painter, content.qrText, width - 17 * mm, 3 * mm, 14 * mm);
        painter.end();
        return image;
    }

    static void drawQr(QPainter &painter, const QString &text, double x, double y, double side)
    {
        const QByteArray bytes = text.toUtf8();
        // Version 0 lets libqrencode pick the smallest symbol that holds the UTF-8 bytes at error
        // level M; if encoding fails, nothing is drawn, though the description still says qr.
        QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
        if (!code)
            return;
        // The module size in pixels; a white margin two modules wide is painted first, so the code
        // stands apart from coloured paper or a band.
        const double module = side / code->width;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(
            QRectF(x - 2 * module, y - 2 * module, side + 4 * module, side + 4 * module));
        painter.setBrush(Qt::black);
        for (int row = 0; row < code->width; ++row) {
            for (int col = 0; col < code->width; ++col) {
                // The lowest bit of each libqrencode byte marks a dark module.
                if (code->data[row * code->width + col] & 1)
                    painter.drawRect(QRectF(x + col * module, y + row * module, module, module));
            }
        }
        QRcode_free(code);
    }

    // Borrowed from FamilyA; every draw advances the family's shared sequence.
    std::mt19937 &m_random;
};

class FamilyA : public CardFamily
{
public:
    // The seed fixes every card this family produces, in order.
    explicit FamilyA(unsigned seed) : m_random(seed) {}
    // A fresh Drawer per card holds no state of its own, so only the generator carries over
    // between calls.
    DrawnCard next() override { return Drawer(m_random).card(); }

private:
    std::mt19937 m_random;
};

} // namespace

// Used by the family table; the returned family owns its generator.
std::unique_ptr<CardFamily> makeFamilyA(unsigned seed)
{
    return std::make_unique<FamilyA>(seed);
}

} // namespace bench
