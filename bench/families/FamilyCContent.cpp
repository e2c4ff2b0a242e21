/*
 * Builds the text of one random Chinese business card, together with the column values a reader of
 * that card is expected to fill in. writeCard draws a city and a person, then picks an
 * organisation kind weighted by the card's script. One builder per kind fills an Organisation with
 * both Chinese and English names, a domain, a role and a mark. writeCard then chooses which
 * contact lines to print, formats them in varied styles and sorts them into one of three line
 * orders. Last, it stores the normalised, size-cut values per card column in card.expected. Every
 * draw comes from the one Dice passed in, so adding, removing or reordering a draw shifts every
 * later draw.
 */
#include "FamilyCContent.h"

#include "CardTable.h"
#include "FamilyCRandom.h"
#include "FamilyCWords.h"
#include "TextSize.h"

#include <QStringList>
#include <algorithm>

namespace bench::familyc {

namespace col = cardfile::column;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Measures text in the dataset's narrow text-size units; latinName uses it to test a name against
// the name field's limit of 12.
int narrowSize(const QString &text)
{
    return dataset::textSize(dataset::TextKind::Narrow, text);
}

// Pinyin syllables ("xi an") as one word ("Xi'an"): a syllable that begins
// with a, o or e after another one takes an apostrophe.
QString pinyinWord(const char *syllables)
{
    QString word;
    for (const QString &part : u8(syllables).split(u' ', Qt::SkipEmptyParts)) {
        // The first syllable never takes an apostrophe, because word is still empty then; "chang
        // e" becomes "Chang'e" and "xiao ming" becomes "Xiaoming".
        if (!word.isEmpty() && QStringLiteral("aoe").contains(part.front()))
            word += u'\'';
        word += part;
    }
    // Only the first letter is raised, so a two-syllable given name reads as one capitalised word.
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

// The syllables joined the way e-mail users and domains write them: "xian".
QString pinyinPlain(const char *syllables)
{
    return u8(syllables).remove(u' ');
}

// Takes the first letter of each space-separated syllable, keeping its case, so "zhong guo" gives
// "zg". Callers call toUpper themselves when they need a mark.
QString initials(const char *syllables)
{
    QString letters;
    for (const QString &part : u8(syllables).split(u' ', Qt::SkipEmptyParts))
        letters += part.front();
    return letters;
}

// The initials of an English name's words, leaving out the little ones.
QString englishInitials(const QString &name)
{
    // Words are compared in lower case and must start with a letter, so "Jiangsu Institute of Soil
    // Science" gives "jiss", and a stray "(" or digit word adds nothing.
    static const QStringList small = {QStringLiteral("of"), QStringLiteral("and"),
                                      QStringLiteral("the"), QStringLiteral("&")};
    QString letters;
    for (const QString &word : name.split(u' ', Qt::SkipEmptyParts))
        if (!small.contains(word.toLower()) && word.front().isLetter())
            letters += word.front().toLower();
    return letters;
}

// Each character is '0' plus one dice.below(10) draw, so leading zeros are possible. Callers that
// need a non-zero first digit prepend one themselves.
QString digits(Dice &dice, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + dice.below(10));
    return text;
}

QString upperLetters(Dice &dice, int count)
{
    // The pool leaves out I, O and Q, so lettered names, marks and domains built from it never
    // contain those letters.
    static const QString pool = QStringLiteral("ABCDEFGHJKLMNPRSTUVWXYZ");
    QString text;
    for (int i = 0; i < count; ++i)
        text += pool.at(dice.below(int(pool.size())));
    return text;
}

const char *chineseNumber(int n)
{
    // Precondition: n must be 1 to 9, because the table is indexed by n - 1. The hospital code
    // only passes values from dice.between(1, 6).
    static const char *numbers[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    return numbers[n - 1];
}

const char *ordinal(int n)
{
    // Indexed the same way as chineseNumber, so one number gives matching Chinese and English
    // hospital names, e.g. 2 gives 二 and "Second".
    static const char *words[] = {"First", "Second",  "Third",  "Fourth", "Fifth",
                                  "Sixth", "Seventh", "Eighth", "Ninth"};
    return words[n - 1];
}

// ---- people ----------------------------------------------------------------

struct Person
{
    // surname and given hold Chinese characters. The Py byte arrays hold the matching pinyin, one
    // space between syllables, which pinyinWord, pinyinPlain and initials split on.
    QString surname, given;
    QByteArray surnamePy, givenPy; // syllables apart
    QString english;               // an English given name
    QString chinese() const { return surname + given; }
};

// Draws a surname from the common, rare or compound list (weights 80, 15, 5), a sex at 55% male,
// and a one- or two-character given name. Compound surnames take a single given character half the
// time, other surnames 30% of the time. In a two-character name, the first character comes from
// the either-sex list at even odds, the second from the person's own sex at 85%.
Person drawPerson(Dice &dice)
{
    Person person;
    const int surnameKind = dice.weighted({80, 15, 5});
    const Pinyin &surname = surnameKind == 0   ? dice.pick(commonSurnames())
                            : surnameKind == 1 ? dice.pick(rareSurnames())
                                               : dice.pick(compoundSurnames());
    person.surname = u8(surname.zh);
    person.surnamePy = surname.py;
    const bool male = dice.chance(0.55);
    const std::vector<Pinyin> &own = male ? maleGiven() : femaleGiven();
    std::vector<Pinyin> given;
    if (dice.chance(surnameKind == 2 ? 0.5 : 0.3)) {
        given.push_back(dice.chance(0.9) ? dice.pick(own) : dice.pick(eitherGiven()));
    } else {
        given.push_back(dice.chance(0.5) ? dice.pick(eitherGiven()) : dice.pick(own));
        given.push_back(dice.chance(0.85) ? dice.pick(own) : dice.pick(eitherGiven()));
    }
    QByteArray py;
    for (const Pinyin &part : given) {
        person.given += u8(part.zh);
        // Joins the given name's pinyin with single spaces and no leading space, so "xiao" then
        // "ming" becomes "xiao ming". This keeps syllable boundaries for the pinyin helpers.
        py += (py.isEmpty() ? "" : " ") + QByteArray(part.py);
    }
    person.givenPy = py;
    person.english = u8(male ? dice.pick(maleEnglish()) : dice.pick(femaleEnglish()));
    return person;
}

// The Latin name a card prints; on an English card, one that fits the name
// field where a few tries find one.
QString latinName(Dice &dice, const Person &person, bool fit)
{
    const QString surname = pinyinWord(person.surnamePy.constData());
    const QString given = pinyinWord(person.givenPy.constData());
    QString name;
    // Up to four draws among the five name orders. Without fit the first draw is kept. With fit,
    // the loop stops at the first name of at most 12 narrow units, and after four misses the
    // fourth name stays even if too long.
    for (int attempt = 0; attempt < 4; ++attempt) {
        switch (dice.weighted({40, 22, 20, 12, 6})) {
        case 0:
            name = person.english + u' ' + surname;
            break;
        case 1:
            name = surname + u' ' + given;
            break;
        case 2:
            name = given + u' ' + surname;
            break;
        case 3:
            name = surname.toUpper() + u' ' + given;
            break;
        default:
            name = person.english + u' ' + surname.toUpper();
            break;
        }
        if (!fit || narrowSize(name) <= 12)
            break;
    }
    return name;
}

// ---- organisations ---------------------------------------------------------

enum class Org
{
    // The order of these values is the order of the weight lists in drawOrg, which casts a
    // weighted index to Org. Inserting or moving a value shifts which kind every weight belongs
    // to.
    Company,
    Group,
    Initials,
    Foreign,
    Institute,
    Firm,
    Hospital,
    Bank,
    University,
    Shop
};

// One organisation as a card shows it. Each Chinese field has an En partner for English and
// two-language cards, and a field stays empty when the card should print nothing for it.
struct Organisation
{
    QString zh, en;
    QString domain;     // its own domain; empty when it has no web site
    QString webHost;    // the host its web address names, when not www + domain
    QString mailDomain; // where its staff's mail lives; empty: free mail
    // Filled by pickRole or the kind's own role code. Empty department or title means the card
    // prints no such line.
    QString department, departmentEn, title, titleEn;
    // mark is the short text or character drawn as a logo. tagline is the group membership line,
    // which only company sets. business is set only by shop. summary is a label naming how the
    // domain was formed.
    QString mark, tagline, business, summary;
};

QString topLevel(Dice &dice)
{
    // Appends one of five endings by weight 40/30/18/7/5, so ".com" and ".com.cn" cover 70% of
    // domains.
    static const char *endings[] = {".com", ".com.cn", ".cn", ".net", ".net.cn"};
    return QString::fromLatin1(endings[dice.weighted({40, 30, 18, 7, 5})]);
}

// On an English card the English words are what the typist enters, so a few
// tries look for ones that fit their field.
const Bilingual &pickWord(Dice &dice, const std::vector<Bilingual> &list, bool english)
{
    const Bilingual *word = &dice.pick(list);
    // qstrlen counts the English word's bytes. Up to four rerolls look for one of at most 10
    // bytes, but only on English cards, and the last draw is kept even if still longer.
    for (int attempt = 0; english && attempt < 4 && qstrlen(word->en) > 10; ++attempt)
        word = &dice.pick(list);
    return *word;
}

void pickRole(Dice &dice, Organisation &org, const std::vector<Bilingual> &departments,
              const std::vector<Bilingual> &titles, double seniorShare, bool english)
{
    // Four role shapes: 0 gives department and title, 1 title only, 2 a senior title with no
    // department, 3 neither. The senior weight is seniorShare × 100, so 0.15 gives 15 against 55 +
    // 22 + 4, and 0.0 never draws shape 2.
    const int shape = dice.weighted({55, 22, int(seniorShare * 100), 4});
    if (shape == 0) {
        const Bilingual &department = pickWord(dice, departments, english);
        org.department = u8(department.zh);
        org.departmentEn = u8(department.en);
    }
    if (shape <= 1) {
        const Bilingual &title = pickWord(dice, titles, english);
        org.title = u8(title.zh);
        org.titleEn = u8(title.en);
    } else if (shape == 2) {
        const Bilingual &title = pickWord(dice, seniorTitles(), english);
        org.title = u8(title.zh);
        org.titleEn = u8(title.en);
    }
}

// Another brand than the one given, for domains that spell a group or an
// older name.
const Pinyin &otherBrand(Dice &dice, const Pinyin &brand)
{
    // Redraws until the Chinese name differs from the given brand. This loops forever unless
    // brands() holds at least two brands with different zh text.
    for (;;) {
        const Pinyin &other = dice.pick(brands());
        if (qstrcmp(other.zh, brand.zh) != 0)
            return other;
    }
}

// A Chinese limited company named city (55%), brand, industry and legal form. Its domain comes
// from one of five sources, and summary records which one. The English name uses the English brand
// only for source 1, and staff mail uses the own domain 90% of the time, else free mail.
Organisation company(Dice &dice, const City &city, bool english)
{
    Organisation org;
    const Pinyin &brand = dice.pick(brands());
    const Industry &industry = dice.pick(industries());
    static const char *legalForms[] = {"有限公司", "股份有限公司", "有限责任公司"};
    const QString legal = u8(legalForms[dice.weighted({65, 22, 13})]);
    const bool withCity = dice.chance(0.55);
    // When withCity is false the Chinese name starts straight with the brand, and the English name
    // below drops the city the same way.
    org.zh = (withCity ? u8(city.zh) : QString()) + u8(brand.zh) + u8(industry.zh) + legal;
    const QString englishBrand = u8(dice.pick(englishBrands()));
    const QString brandWord = pinyinWord(brand.py);
    const QString plain = pinyinPlain(brand.py);
    const int source = dice.weighted({30, 20, 20, 15, 15});
    switch (source) {
    case 0: {
        // The industry's first English word, lower-cased and without '&', e.g. "Electronics &
        // Tech" gives "electronics". This feeds the "brand-industry" domain shape.
        const QString firstWord = u8(industry.en).section(u' ', 0, 0).toLower().remove(u'&');
        const QString shapes[] = {plain, plain + u'-' + firstWord, initials(city.py) + plain,
                                  plain + initials(industry.py), plain + QStringLiteral("group")};
        org.domain = shapes[dice.weighted({40, 20, 15, 15, 10})];
        org.summary = QStringLiteral("domain from the brand's pinyin");
        break;
    }
    case 1:
        org.domain =
            englishBrand.toLower() + (dice.chance(0.3) ? QStringLiteral("-china") : QString());
        org.summary = QStringLiteral("domain from an English brand");
        break;
    case 2:
        org.domain = dice.chance(0.6) ? initials(brand.py) + initials(industry.py).left(1)
                                      : upperLetters(dice, 3).toLower();
        org.summary = QStringLiteral("domain from initials");
        break;
    case 3: {
        const Pinyin &group = otherBrand(dice, brand);
        org.domain = pinyinPlain(group.py) +
                     (dice.chance(0.5) ? QStringLiteral("group") : QStringLiteral("-group"));
        if (dice.chance(0.5))
            org.tagline = u8(group.zh) + u8("集团成员企业");
        org.summary = QStringLiteral("domain from its group");
        break;
    }
    default:
        org.domain = pinyinPlain(otherBrand(dice, brand).py);
        org.summary = QStringLiteral("domain from an older brand");
        break;
    }
    org.domain += topLevel(dice);
    const QString industryEn = u8(industry.en);
    const QString cityEn = pinyinWord(city.py);
    // Only an English-brand domain may also carry the English brand in the company's English name
    // (70%), half the time with the city in brackets. Every other case uses the pinyin brand word.
    if (source == 1 && dice.chance(0.7))
        org.en = dice.chance(0.5)
                     ? QStringLiteral("%1 %2 Co., Ltd.").arg(englishBrand, industryEn)
                     : QStringLiteral("%1 %2 (%3) Co., Ltd.").arg(englishBrand, industryEn, cityEn);
    else
        org.en = (withCity ? cityEn + u' ' : QString()) +
                 QStringLiteral("%1 %2 Co., Ltd.").arg(brandWord, industryEn);
    // Source 1 marks the card with the English brand's first letter, the others with the
    // upper-cased pinyin initials. A further 15% replaces either mark with the first Chinese
    // character of the brand.
    org.mark = source == 1 ? englishBrand.left(1) : initials(brand.py).toUpper();
    if (dice.chance(0.15))
        org.mark = u8(brand.zh).left(1);
    pickRole(dice, org, businessDepartments(), businessTitles(), 0.15, english);
    // An empty mailDomain makes writeCard fall back to a free-mail address.
    org.mailDomain = dice.chance(0.9) ? org.domain : QString();
    return org;
}

// A group or group branch, named by one of five patterns. The domain comes from the brand's pinyin
// plus "group", the initials plus "group", or an unrelated English brand. Staff mail always uses
// that domain, and senior titles are more likely here (0.35) than for companies.
Organisation group(Dice &dice, const City &city, bool english)
{
    Organisation org;
    const Pinyin &brand = dice.pick(brands());
    const QString word = pinyinWord(brand.py);
    const QString cityEn = pinyinWord(city.py);
    switch (dice.weighted({35, 20, 20, 15, 10})) {
    case 0:
        org.zh = u8(brand.zh) + u8("集团有限公司");
        org.en = word + QStringLiteral(" Group Co., Ltd.");
        break;
    case 1:
        org.zh = u8(brand.zh) + u8("控股集团有限公司");
        org.en = word + QStringLiteral(" Holding Group Co., Ltd.");
        break;
    case 2:
        org.zh = u8(city.zh) + u8(brand.zh) + u8("集团股份有限公司");
        org.en = cityEn + u' ' + word + QStringLiteral(" Group Co., Ltd.");
        break;
    case 3:
        org.zh = u8(brand.zh) + u8("实业集团有限公司");
        org.en = word + QStringLiteral(" Industrial Group Co., Ltd.");
        break;
    default:
        org.zh = u8(brand.zh) + u8("集团") + u8(city.zh) + u8("分公司");
        org.en = word + QStringLiteral(" Group ") + cityEn + QStringLiteral(" Branch");
        break;
    }
    switch (dice.weighted({40, 30, 30})) {
    case 0:
        org.domain = pinyinPlain(brand.py) +
                     (dice.chance(0.5) ? QStringLiteral("group") : QStringLiteral("-group"));
        org.summary = QStringLiteral("group, domain from the brand's pinyin");
        break;
    case 1:
        org.domain = initials(brand.py) + QStringLiteral("group");
        org.summary = QStringLiteral("group, domain from initials");
        break;
    default:
        org.domain = u8(dice.pick(englishBrands())).toLower();
        org.summary = QStringLiteral("group, domain from an English name");
        break;
    }
    org.domain += topLevel(dice);
    org.mark = initials(brand.py).toUpper();
    pickRole(dice, org, businessDepartments(), businessTitles(), 0.35, english);
    org.mailDomain = org.domain;
    return org;
}

Organisation lettered(Dice &dice, const City &city, bool english)
{
    Organisation org;
    // Letter count comes from a weighted index whose weights are zero at indices 0 and 1, leaving
    // 2, 3 or 4 letters at weights 25, 55 and 20.
    const QString letters = upperLetters(dice, dice.weighted({0, 0, 25, 55, 20}));
    const Industry &industry = dice.pick(industries());
    const QString cityEn = pinyinWord(city.py);
    const QString industryEn = u8(industry.en);
    switch (dice.weighted({30, 40, 30})) {
    case 0:
        org.zh = letters + u8("（中国）有限公司");
        org.en = letters + QStringLiteral(" (China) Co., Ltd.");
        break;
    case 1:
        org.zh = u8(city.zh) + letters + u8(industry.zh) + u8("有限公司");
        org.en = QStringLiteral("%1 %2 %3 Co., Ltd.").arg(cityEn, letters, industryEn);
        break;
    default:
        org.zh = letters + u8(industry.zh) + u8("（") + u8(city.zh) + u8("）有限公司");
        org.en = QStringLiteral("%1 %2 (%3) Co., Ltd.").arg(letters, industryEn, cityEn);
        break;
    }
    // %1 is the letters in lower case, e.g. "ABC" with shape 1 and ".com" gives "abc-china.com".
    static const char *shapes[] = {"%1", "%1-china", "%1group", "%1china"};
    org.domain =
        QString::fromLatin1(shapes[dice.weighted({50, 20, 15, 15})]).arg(letters.toLower()) +
        topLevel(dice);
    org.summary = QStringLiteral("company named by initials");
    org.mark = letters;
    pickRole(dice, org, businessDepartments(), businessTitles(), 0.15, english);
    org.mailDomain = org.domain;
    return org;
}

// A foreign brand's Chinese branch or representative office. The domain is the brand's English
// name in lower case with one of four fixed shapes, each of which already contains its top-level
// ending, so topLevel is not called.
Organisation foreign(Dice &dice, const City &city, bool english)
{
    Organisation org;
    const Bilingual &brand = dice.pick(foreignBrands());
    const Bilingual &trade = dice.pick(foreignTrades());
    const QString en = u8(brand.en);
    const QString cityEn = pinyinWord(city.py);
    const int shape = dice.weighted({30, 30, 25, 15});
    switch (shape) {
    case 0:
        org.zh = u8(brand.zh) + u8("（中国）") + u8(trade.zh) + u8("有限公司");
        org.en = QStringLiteral("%1 (China) %2 Co., Ltd.").arg(en, u8(trade.en));
        break;
    case 1:
        org.zh = u8(brand.zh) + u8(trade.zh) + u8("（") + u8(city.zh) + u8("）有限公司");
        org.en = QStringLiteral("%1 %2 (%3) Co., Ltd.").arg(en, u8(trade.en), cityEn);
        break;
    case 2:
        org.zh = u8(brand.zh) + u8("（") + u8(city.zh) + u8("）") + u8(trade.zh) + u8("有限公司");
        org.en = QStringLiteral("%1 (%2) %3 Co., Ltd.").arg(en, cityEn, u8(trade.en));
        break;
    default:
        org.zh = u8(brand.zh) + u8("公司") + u8(city.zh) + u8("代表处");
        org.en = QStringLiteral("%1 %2 Representative Office").arg(en, cityEn);
        break;
    }
    static const char *shapes[] = {"%1.com", "%1-group.com", "%1.com.cn", "%1china.com"};
    org.domain = QString::fromLatin1(shapes[dice.weighted({45, 20, 20, 15})]).arg(en.toLower());
    if (dice.chance(0.12))
        org.webHost = QStringLiteral("www.") + org.domain + QStringLiteral("/cn");
    org.summary = QStringLiteral("foreign company's Chinese branch");
    org.mark = en.left(dice.chance(0.5) ? 1 : 2).toUpper();
    // A representative office (shape 3) always gets the fixed chief-representative title and no
    // department; other shapes go through pickRole.
    if (shape == 3) {
        org.title = u8("首席代表");
        org.titleEn = QStringLiteral("Chief Rep.");
    } else {
        pickRole(dice, org, businessDepartments(), businessTitles(), 0.15, english);
    }
    org.mailDomain = org.domain;
    return org;
}

// A provincial institute, a city academy or a CAS institute. The domain is the English initials of
// the English name plus an ending, and mail uses that domain 80% of the time.
Organisation institute(Dice &dice, const City &city, bool english)
{
    Organisation org;
    const Bilingual &topic = dice.pick(instituteTopics());
    const QString cityEn = pinyinWord(city.py);
    // Cities with no province text fall back to the city name plus 市, and the English side falls
    // back to the city's pinyin word.
    const QString place = qstrlen(city.province) ? u8(city.province) : u8(city.zh) + u8("市");
    const QString placeEn = qstrlen(city.provinceEn) ? u8(city.provinceEn) : cityEn;
    QString suffix;
    switch (dice.weighted({45, 35, 20})) {
    case 0:
        org.zh = place + u8(topic.zh) + u8("研究所");
        org.en = QStringLiteral("%1 Institute of %2").arg(placeEn, u8(topic.en));
        break;
    case 1:
        org.zh = u8(city.zh) + u8("市") + u8(topic.zh) + u8("研究院");
        org.en = QStringLiteral("%1 Academy of %2").arg(cityEn, u8(topic.en));
        break;
    default:
        org.zh = u8("中国科学院") + u8(city.zh) + u8(topic.zh) + u8("研究所");
        org.en = QStringLiteral("%1 Institute of %2, CAS").arg(cityEn, u8(topic.en));
        suffix = QStringLiteral(".ac.cn");
        break;
    }
    static const char *endings[] = {".org.cn", ".cn", ".com", ".ac.cn"};
    // Only the CAS branch sets ".ac.cn" before this point and keeps it. The others draw one of
    // four endings evenly, and ".ac.cn" is among them.
    if (suffix != QLatin1String(".ac.cn"))
        suffix = QString::fromLatin1(endings[dice.below(4)]);
    // Initials are taken from the text before the first comma, so ", CAS" never reaches the
    // domain: "Wuxi Institute of Soil Science, CAS" gives "wiss".
    org.domain = englishInitials(org.en.section(u',', 0, 0)) + suffix;
    org.summary = QStringLiteral("institute, domain from its English initials");
    // The mark uses the whole English name, so a CAS name's trailing "CAS" counts too. It is then
    // upper-cased and cut to three letters.
    org.mark = englishInitials(org.en).toUpper().left(3);
    pickRole(dice, org, instituteDepartments(), instituteTitles(), 0.0, english);
    org.mailDomain = dice.chance(0.8) ? org.domain : QString();
    return org;
}

// A professional firm (e.g. accounting, patent or tax). Its Chinese name may gain a partnership or
// company suffix chosen by the kind's first two characters. Department (60%) and title always come
// from the kind's own lists.
Organisation firm(Dice &dice, const City &city, bool english)
{
    Organisation org;
    const FirmKind &kind = dice.pick(firmKinds());
    const Pinyin &brand = dice.pick(brands());
    const bool withCity = dice.chance(0.5);
    org.zh = (withCity ? u8(city.zh) : QString()) + u8(brand.zh) + u8(kind.zh);
    const QString kindZh = u8(kind.zh);
    // Checked in order, and at most one suffix is added; a kind matching none keeps its bare name.
    if (kindZh.startsWith(u8("会计")) && dice.chance(0.35))
        org.zh += u8("（特殊普通合伙）");
    else if (kindZh.startsWith(u8("专利")) && dice.chance(0.35))
        org.zh += u8("（普通合伙）");
    else if (kindZh.startsWith(u8("税务")) && dice.chance(0.4))
        org.zh += u8("有限公司");
    org.en = (withCity ? pinyinWord(city.py) + u' ' : QString()) + pinyinWord(brand.py) + u' ' +
             u8(kind.en);
    // Case 2 spells a different brand than the firm's own name, so the domain does not match the
    // brand on the card.
    switch (dice.weighted({40, 30, 30})) {
    case 0:
        org.domain = pinyinPlain(brand.py) + u8(kind.domainWord);
        org.summary = QStringLiteral("firm, domain from the brand's pinyin");
        break;
    case 1:
        org.domain = initials(brand.py) + u8(kind.domainWord);
        org.summary = QStringLiteral("firm, domain from initials");
        break;
    default:
        org.domain = pinyinPlain(otherBrand(dice, brand).py);
        org.summary = QStringLiteral("firm, domain from another name");
        break;
    }
    org.domain += topLevel(dice);
    org.mark = u8(brand.zh).left(1);
    if (dice.chance(0.6)) {
        const Bilingual &department = pickWord(dice, kind.departments, english);
        org.department = u8(department.zh);
        org.departmentEn = u8(department.en);
    }
    const Bilingual &title = pickWord(dice, kind.titles, english);
    org.title = u8(title.zh);
    org.titleEn = u8(title.en);
    org.mailDomain = dice.chance(0.85) ? org.domain : QString();
    return org;
}

// City, traditional medicine, maternity, children's, brand dental or eye, or provincial hospital.
// The domain is built from pinyin initials plus a short code, then one of four endings. Hospitals
// have no English-card variant, so role lists are drawn without pickWord.
Organisation hospital(Dice &dice, const City &city)
{
    Organisation org;
    const QString cityEn = pinyinWord(city.py);
    const QString abbr = initials(city.py);
    const int number = dice.between(1, 6);
    switch (dice.weighted({35, 15, 12, 10, 15, 13})) {
    case 0:
        org.zh = u8(city.zh) + u8("市第") + u8(chineseNumber(number)) + u8("人民医院");
        org.en = QStringLiteral("The %1 People's Hospital of %2").arg(u8(ordinal(number)), cityEn);
        // For "shen zhen" and number 2 the stem is "sz2yy", and the ending comes later.
        org.domain = abbr + QString::number(number) + QStringLiteral("yy");
        break;
    case 1:
        org.zh = u8(city.zh) + u8("市中医院");
        org.en = cityEn + QStringLiteral(" Hospital of Traditional Chinese Medicine");
        org.domain = abbr + QStringLiteral("zyy");
        break;
    case 2:
        org.zh = u8(city.zh) + u8("市妇幼保健院");
        org.en = cityEn + QStringLiteral(" Maternal and Child Health Hospital");
        org.domain = abbr + QStringLiteral("fy");
        break;
    case 3:
        org.zh = u8(city.zh) + u8("市儿童医院");
        org.en = cityEn + QStringLiteral(" Children's Hospital");
        org.domain = abbr + QStringLiteral("etyy");
        break;
    case 4: {
        const Pinyin &brand = dice.pick(brands());
        const bool dental = dice.chance(0.6);
        org.zh = u8(brand.zh) + (dental ? u8("口腔医院") : u8("眼科医院"));
        org.en = pinyinWord(brand.py) +
                 (dental ? QStringLiteral(" Dental Hospital") : QStringLiteral(" Eye Hospital"));
        org.domain =
            pinyinPlain(brand.py) + (dental ? QStringLiteral("dental") : QStringLiteral("eye"));
        break;
    }
    default:
        // A city without province text reuses the numbered city hospital of case 0, so the
        // provincial shape needs province, provinceEn and provinceAbbr set together.
        if (qstrlen(city.province)) {
            org.zh = u8(city.province) + u8("人民医院");
            org.en = u8(city.provinceEn) + QStringLiteral(" Provincial People's Hospital");
            org.domain = u8(city.provinceAbbr) + QStringLiteral("ph");
        } else {
            org.zh = u8(city.zh) + u8("市第") + u8(chineseNumber(number)) + u8("人民医院");
            org.en =
                QStringLiteral("The %1 People's Hospital of %2").arg(u8(ordinal(number)), cityEn);
            org.domain = abbr + QString::number(number) + QStringLiteral("yy");
        }
        break;
    }
    static const char *endings[] = {".com", ".cn", ".org.cn", ".com.cn"};
    org.domain += QString::fromLatin1(endings[dice.below(4)]);
    org.summary = QStringLiteral("hospital, domain from initials");
    // Every hospital card uses "+" as its mark.
    org.mark = u8("+");
    const Bilingual &department = dice.pick(hospitalDepartments());
    org.department = u8(department.zh);
    org.departmentEn = u8(department.en);
    const Bilingual &title = dice.pick(hospitalTitles());
    org.title = u8(title.zh);
    org.titleEn = u8(title.en);
    org.mailDomain = dice.chance(0.5) ? org.domain : QString();
    return org;
}

// A bank branch, sub-branch or branch business department in the card's city. A sub-branch is
// named after a district stem. The domain is the bank's own, shared by all its branches.
Organisation bank(Dice &dice, const City &city)
{
    Organisation org;
    const Bank &bank = dice.pick(banks());
    const Bilingual &district = dice.pick(city.districts);
    QString stem = u8(district.zh);
    // Strips the first matching district ending, but only if at least two characters remain. 新区 is
    // tested before 区, so 浦东新区 becomes 浦东 rather than 浦东新.
    for (const char *ending : {"新区", "街道", "区", "镇"})
        if (stem.endsWith(u8(ending)) && stem.size() > u8(ending).size() + 1) {
            stem.chop(u8(ending).size());
            break;
        }
    const QString cityEn = pinyinWord(city.py);
    switch (dice.weighted({25, 55, 20})) {
    case 0:
        org.zh = u8(bank.zh) + u8(city.zh) + u8("分行");
        org.en = QStringLiteral("%1 %2 Branch").arg(u8(bank.en), cityEn);
        break;
    case 1:
        org.zh = u8(bank.zh) + u8(city.zh) + stem + u8("支行");
        org.en = QStringLiteral("%1 %2 %3 Sub-branch")
                     .arg(u8(bank.en), cityEn, u8(district.en).section(u' ', 0, 0));
        break;
    default:
        org.zh = u8(bank.zh) + u8(city.zh) + u8("分行营业部");
        org.en = QStringLiteral("%1 %2 Branch").arg(u8(bank.en), cityEn);
        break;
    }
    org.domain = u8(bank.domain);
    org.summary = QStringLiteral("bank branch, the bank's own domain");
    org.mark = u8(bank.en).left(1);
    if (dice.chance(0.55)) {
        const Bilingual &department = dice.pick(bankDepartments());
        org.department = u8(department.zh);
        org.departmentEn = u8(department.en);
    }
    const Bilingual &title = dice.pick(bankTitles());
    org.title = u8(title.zh);
    org.titleEn = u8(title.en);
    org.mailDomain = dice.chance(0.5) ? org.domain : QString();
    return org;
}

// A university school or department. A kind flagged as provincial names itself with the province's
// short name and abbreviation, otherwise with the city and its pinyin initials. The domain is that
// abbreviation plus the kind's code plus ".edu.cn".
Organisation university(Dice &dice, const City &city)
{
    Organisation org;
    const UniversityKind &kind = dice.pick(universityKinds());
    const bool byProvince = kind.province;
    const QString place = byProvince ? u8(city.provinceShort) : u8(city.zh);
    const QString placeEn =
        byProvince && qstrlen(city.provinceEn) ? u8(city.provinceEn) : pinyinWord(city.py);
    org.zh = place + u8(kind.zh);
    // kind.en is a QString pattern holding %1 for the place, filled in by arg.
    org.en = u8(kind.en).arg(placeEn);
    const QString abbr = byProvince ? u8(city.provinceAbbr) : initials(city.py);
    org.domain = abbr + u8(kind.code) + QStringLiteral(".edu.cn");
    const SchoolOf &school = dice.pick(schools());
    org.department = u8(school.zh);
    org.departmentEn = u8(school.en);
    const Bilingual &title = dice.pick(academicTitles());
    org.title = u8(title.zh);
    org.titleEn = u8(title.en);
    if (dice.chance(0.5))
        org.webHost = u8(school.code) + u'.' + org.domain;
    org.summary = QStringLiteral("university department");
    org.mark = abbr.toUpper() + u8(kind.code).toUpper();
    org.mailDomain = dice.chance(0.8) ? org.domain : QString();
    return org;
}

// A small shop named by brand, 老 plus the owner's surname, the surname plus 记, or the city, then
// the shop kind. The shop gets no domain and no mail domain, so its card never prints a web line
// and any e-mail is free mail.
Organisation shop(Dice &dice, const City &city, const Person &owner)
{
    Organisation org;
    const ShopKind &kind = dice.pick(shopKinds());
    QString prefix;
    switch (dice.weighted({50, 25, 15, 10})) {
    case 0:
        prefix = u8(dice.pick(brands()).zh);
        break;
    case 1:
        prefix = u8("老") + owner.surname;
        break;
    case 2:
        prefix = owner.surname + u8("记");
        break;
    default:
        prefix = u8(city.zh);
        break;
    }
    org.zh = prefix + u8(kind.zh);
    if (dice.chance(0.8))
        org.title = u8(dice.pick(kind.titles));
    std::vector<const char *> goods = kind.goods;
    // Fisher–Yates shuffle on a copy, so the kind's shared goods list keeps its order.
    for (std::size_t i = goods.size(); i > 1; --i)
        std::swap(goods[i - 1], goods[std::size_t(dice.below(int(i)))]);
    // Two to four goods, capped at how many the kind lists, joined with the Chinese enumeration
    // comma.
    const int count = std::min<int>(int(goods.size()), dice.between(2, 4));
    QStringList business;
    for (int i = 0; i < count; ++i)
        business << u8(goods[std::size_t(i)]);
    org.business = business.join(u8("、"));
    org.mark = prefix.left(1);
    org.summary = QStringLiteral("small shop");
    return org;
}

// ---- contact lines ---------------------------------------------------------

struct FixedLine
{
    // The area code is kept without its trunk 0 because the +86 styles print it without one, while
    // the domestic styles add the 0 back.
    QString area; // without the trunk 0
    QString local;
    // The normalised form the expected column holds whatever style the card prints, e.g. area "21"
    // and local "12345678" give "021-12345678".
    QString expected() const { return u'0' + area + u'-' + local; }
};

// Eight-digit numbers split 4+4 and all others 3+rest, so "12345678" becomes "1234 5678" and
// "1234567" becomes "123 4567".
QString spaced(const QString &local)
{
    return local.size() == 8 ? local.left(4) + u' ' + local.mid(4)
                             : local.left(3) + u' ' + local.mid(3);
}

// Eight print styles for one line. With area "21" and local "12345678", style 1 gives "(021) 1234
// 5678", style 3 gives "+86 21 1234 5678", and style 5 gives "(021)12345678". Styles 3, 4 and 7
// are the international ones writeCard tests for.
QString printFixed(const FixedLine &line, int style)
{
    switch (style) {
    case 0:
        return line.expected();
    case 1:
        return QStringLiteral("(0%1) %2").arg(line.area, spaced(line.local));
    case 2:
        return QStringLiteral("0%1 %2").arg(line.area, spaced(line.local));
    case 3:
        return QStringLiteral("+86 %1 %2").arg(line.area, spaced(line.local));
    case 4:
        return QStringLiteral("+86-%1-%2").arg(line.area, line.local);
    case 5:
        return QStringLiteral("(0%1)%2").arg(line.area, line.local);
    case 6:
        return QStringLiteral("0%1-%2").arg(line.area, spaced(line.local));
    default:
        return QStringLiteral("+86 (0)%1 %2").arg(line.area, spaced(line.local));
    }
}

QString printMobile(const QString &number, int style)
{
    // Splits after the third and seventh characters, so "13812345678" groups as "138 1234 5678".
    // Styles 3 to 5 add +86, which writeCard picks to match an international fixed-line style.
    const QString grouped = number.left(3) + u' ' + number.mid(3, 4) + u' ' + number.mid(7);
    switch (style) {
    case 0:
        return number;
    case 1:
        return grouped;
    case 2:
        return number.left(3) + u'-' + number.mid(3, 4) + u'-' + number.mid(7);
    case 3:
        return QStringLiteral("+86 ") + grouped;
    case 4:
        return QStringLiteral("+86-") + number;
    default:
        return QStringLiteral("(+86) ") + grouped;
    }
}

// A drawn prefix followed by eight random digits. The expected mobile column stores this plain
// form.
QString mobileNumber(Dice &dice)
{
    return u8(dice.pick(mobilePrefixes())) + digits(dice, 8);
}

QString mailUserOnce(Dice &dice, const Person &person)
{
    const QString surname = pinyinPlain(person.surnamePy.constData());
    const QString given = pinyinPlain(person.givenPy.constData());
    const QString english = person.english.toLower();
    // Nine address-user shapes weighted to 100. Shapes 7 and 8 ignore the person and give a role
    // mailbox or "www", so two people at one domain can share a user part.
    switch (dice.weighted({24, 14, 10, 10, 14, 8, 8, 10, 2})) {
    case 0:
        return surname + given;
    case 1:
        return initials(person.givenPy.constData()) + surname;
    case 2:
        return surname + initials(person.givenPy.constData());
    case 3:
        return given + u'.' + surname;
    case 4:
        return english + u'.' + surname;
    case 5:
        return english;
    case 6:
        // The suffix comes from dice.between(1, 99) printed without padding, so it may be one
        // digit or two.
        return surname + initials(person.givenPy.constData()) +
               QString::number(dice.between(1, 99));
    case 7: {
        static const char *roles[] = {"info",   "sales", "service", "contact",
                                      "office", "hr",    "market"};
        return QString::fromLatin1(roles[dice.below(7)]);
    }
    default:
        return QStringLiteral("www");
    }
}

// A user part of an e-mail address; none that spells a rude word.
QString mailUser(Dice &dice, const Person &person)
{
    QString user = mailUserOnce(dice, person);
    // Redraws the whole user part until neither substring appears. Each draw is a new weighted
    // shape, so the loop ends once a shape without them comes up.
    while (user.contains(QLatin1String("shit")) || user.contains(QLatin1String("fuck")))
        user = mailUserOnce(dice, person);
    return user;
}

QString freeMailAddress(Dice &dice, const Person &person)
{
    const QString host = u8(dice.pick(freeMail()));
    if (host == QLatin1String("qq.com"))
        return QString::number(dice.between(1, 9)) + digits(dice, dice.between(5, 9)) + u'@' + host;
    const QString user =
        pinyinPlain(person.surnamePy.constData()) + pinyinPlain(person.givenPy.constData()) +
        (dice.chance(0.6) ? QString::number(dice.between(1960, 2005) % 100) : QString());
    return user + u'@' + host;
}

// A set webHost wins outright. Otherwise one of six forms of www plus domain, bare domain, scheme,
// trailing slash or all upper case.
QString webAddress(Dice &dice, const Organisation &org)
{
    if (!org.webHost.isEmpty())
        return org.webHost;
    const QString host = QStringLiteral("www.") + org.domain;
    switch (dice.weighted({68, 12, 9, 4, 4, 3})) {
    case 0:
        return host;
    case 1:
        return org.domain;
    case 2:
        return QStringLiteral("http://") + host;
    case 3:
        return QStringLiteral("https://") + org.domain;
    case 4:
        return host + u'/';
    default:
        return host.toUpper();
    }
}

QString webExpected(QString web)
{
    for (const char *scheme : {"http://", "https://"})
        if (web.startsWith(QLatin1String(scheme)))
            web = web.mid(qsizetype(qstrlen(scheme)));
    while (web.endsWith(u'/'))
        web.chop(1);
    return web;
}

// zh and en are whole one-line addresses. cityShown tells writeCard whether the city name appears
// in them, which decides whether the expected City column is filled.
struct Address
{
    QString zh, en;
    bool cityShown = true;
};

int houseNumber(Dice &dice)
{
    return dice.chance(0.7) ? dice.between(1, 299) : dice.between(300, 2999);
}

Address drawAddress(Dice &dice, const City &city, bool mayOmitCity)
{
    Address address;
    const QString cityEn = pinyinWord(city.py);
    // The city is dropped from 15% of addresses, but only when the caller allows it; writeCard
    // allows it only when a tel or fax line is printed.
    address.cityShown = !(mayOmitCity && dice.chance(0.15));
    // The province is printed only on cities that have one and only when the city is also shown.
    const bool province = address.cityShown && qstrlen(city.province) && dice.chance(0.15);
    const bool zone = qstrlen(city.zone.zh) && dice.chance(0.25);
    const Bilingual district = zone ? city.zone : dice.pick(city.districts);

    QString street, streetEn;
    const int number = houseNumber(dice);
    // Street shapes: 0 plain road, 1 road plus office building, 2 road plus park building, 3 lane.
    // Lane weight is zero when the city has no lane word or when the district is its zone.
    const int shape = dice.weighted({55, 20, 10, qstrlen(city.lane) && !zone ? 15 : 0});
    // A city whose lane word is 弄 gets road, lane number and house number. Any other lane word
    // gives a named lane, printed as "Hutong" in English only for 胡同.
    if (shape == 3 && qstrcmp(city.lane, "弄") == 0) {
        const Pinyin &road = dice.pick(roadNames());
        const int lane = dice.between(10, 1200);
        const int house = dice.between(1, 40);
        street = u8(road.zh) + u8("路") + QString::number(lane) + u8("弄") +
                 QString::number(house) + u8("号");
        streetEn = QStringLiteral("No. %1, Lane %2, %3 Road")
                       .arg(house)
                       .arg(lane)
                       .arg(pinyinWord(road.py));
    } else if (shape == 3) {
        const Pinyin &lane = dice.pick(laneNames());
        const int house = dice.between(1, 120);
        const bool hutong = qstrcmp(city.lane, "胡同") == 0;
        street = u8(lane.zh) + u8(city.lane) + QString::number(house) + u8("号");
        streetEn = QStringLiteral("No. %1 %2 %3")
                       .arg(house)
                       .arg(pinyinWord(lane.py),
                            hutong ? QStringLiteral("Hutong") : QStringLiteral("Lane"));
    } else {
        const Pinyin &road = dice.pick(roadNames());
        const Bilingual &ending = dice.pick(roadEndings());
        street = u8(road.zh) + u8(ending.zh) + QString::number(number) + u8("号");
        streetEn =
            QStringLiteral("No. %1 %2 %3").arg(number).arg(pinyinWord(road.py), u8(ending.en));
    }

    QString place, placeEn;
    if (shape == 1) {
        const Pinyin &name = dice.pick(buildingNames());
        const Bilingual &ending = dice.pick(buildingEndings());
        const int floor = dice.between(2, 38);
        // Room numbers are floor × 100 plus 1 to 12, so floor 15 gives rooms 1501 to 1512.
        const int room = floor * 100 + dice.between(1, 12);
        const QString building = u8(name.zh) + u8(ending.zh);
        const QString buildingEn = pinyinWord(name.py) + u' ' + u8(ending.en);
        switch (dice.weighted({45, 25, 20, 10})) {
        case 0:
            place = building + QString::number(room) + u8("室");
            placeEn = QStringLiteral("Room %1, %2").arg(room).arg(buildingEn);
            break;
        case 1: {
            // A block letter from A onward, picked by below(4).
            const QString block = QString(QChar(char16_t(u'A' + dice.below(4))));
            place = building + block + u8("座") + QString::number(room) + u8("室");
            placeEn = QStringLiteral("Room %1, Block %2, %3").arg(room).arg(block, buildingEn);
            break;
        }
        case 2:
            place = building + QString::number(floor) + u8("楼");
            placeEn = QStringLiteral("%1F, %2").arg(floor).arg(buildingEn);
            break;
        default:
            place = building + QString::number(floor) + u8("层");
            placeEn = QStringLiteral("%1F, %2").arg(floor).arg(buildingEn);
            break;
        }
    } else if (shape == 2) {
        const Pinyin &name = dice.pick(roadNames());
        const Bilingual &ending = dice.pick(parkEndings());
        const int block = dice.between(1, 20);
        const int floor = dice.between(1, 12);
        const bool numbered = dice.chance(0.5);
        place = u8(name.zh) + u8(ending.zh) + QString::number(block) +
                (numbered ? u8("号楼") : u8("栋")) + QString::number(floor) + u8("楼");
        placeEn = QStringLiteral("%1F, Building %2, %3 %4")
                      .arg(floor)
                      .arg(block)
                      .arg(pinyinWord(name.py), u8(ending.en));
    } else if (shape == 0 && dice.chance(0.25)) {
        const int room = dice.between(2, 25) * 100 + dice.between(1, 9);
        place = QString::number(room) + u8("室");
        placeEn = QStringLiteral("Room %1").arg(room);
    }

    // Chinese order runs from largest to smallest: province, city with 市, district, street, then
    // building or room.
    address.zh = (province ? u8(city.province) : QString()) +
                 (address.cityShown ? u8(city.zh) + u8("市") : QString()) + u8(district.zh) +
                 street + place;
    QStringList en;
    if (!placeEn.isEmpty())
        en << placeEn;
    // English order is the reverse: room or building first, then street, district, city, optional
    // province and optional country.
    en << streetEn << u8(district.en) << cityEn;
    if (province)
        en << u8(city.provinceEn);
    if (dice.chance(0.35))
        en << (dice.chance(0.5) ? QStringLiteral("China") : QStringLiteral("P.R. China"));
    address.en = en.join(QStringLiteral(", "));
    return address;
}

// Compares the Chinese title with every senior title's Chinese text, so a senior title picked
// through the English list also matches.
bool isSenior(const QString &title)
{
    for (const Bilingual &senior : seniorTitles())
        if (title == u8(senior.zh))
            return true;
    return false;
}

// Trims the value, cuts it to the column's size in narrow units, then trims again so a cut that
// ends on a space leaves no trailing blank.
QString cut(int column, const QString &value)
{
    return dataset::cutToSize(dataset::TextKind::Narrow, value.trimmed(),
                              store::cardColumns()[std::size_t(column)].size)
        .trimmed();
}

// Weights follow the Org order. English cards give zero weight to hospital, bank, university and
// shop, whose builders take no english flag; two-language cards give zero weight only to shop.
Org drawOrg(Dice &dice, Script script)
{
    switch (script) {
    case Script::Chinese:
        return Org(dice.weighted({30, 8, 7, 5, 7, 8, 7, 8, 7, 13}));
    case Script::TwoLanguage:
        return Org(dice.weighted({34, 12, 10, 14, 7, 10, 3, 4, 6, 0}));
    case Script::English:
        break;
    }
    return Org(dice.weighted({35, 10, 15, 30, 5, 5, 0, 0, 0, 0}));
}

} // namespace

// Counts any UTF-16 code unit at or above U+2E80 as Chinese. That covers the CJK blocks but also
// full-width forms and surrogate halves.
bool hasChinese(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() >= 0x2E80)
            return true;
    return false;
}

// Half the time the city comes from the first twelve entries of cities(), which makes those cities
// more frequent. This assumes the list holds at least twelve.
CardText writeCard(Dice &dice, Script script, bool labelled)
{
    const std::vector<City> &all = cities();
    const City &city = dice.chance(0.5) ? all[std::size_t(dice.below(12))] : dice.pick(all);
    const Person person = drawPerson(dice);
    const Org kind = drawOrg(dice, script);
    const bool english = script == Script::English;
    Organisation org;
    switch (kind) {
    case Org::Company:
        org = company(dice, city, english);
        break;
    case Org::Group:
        org = group(dice, city, english);
        break;
    case Org::Initials:
        org = lettered(dice, city, english);
        break;
    case Org::Foreign:
        org = foreign(dice, city, english);
        break;
    case Org::Institute:
        org = institute(dice, city, english);
        break;
    case Org::Firm:
        org = firm(dice, city, english);
        break;
    case Org::Hospital:
        org = hospital(dice, city);
        break;
    case Org::Bank:
        org = bank(dice, city);
        break;
    case Org::University:
        org = university(dice, city);
        break;
    case Org::Shop:
        org = shop(dice, city, person);
        break;
    }
    const bool shopCard = kind == Org::Shop;

    CardText card;
    card.script = script;
    card.summary = org.summary;
    card.mark = org.mark;
    if (english) {
        card.name = latinName(dice, person, true);
        card.company = org.en;
        card.title = org.titleEn;
        card.department = org.departmentEn;
    } else {
        card.name = person.chinese();
        card.company = org.zh;
        card.title = org.title;
        card.department = org.department;
        if (script == Script::TwoLanguage) {
            card.latinName = latinName(dice, person, false);
            card.companyEn = org.en;
            card.titleEn = org.titleEn;
            card.departmentEn = org.departmentEn;
        }
    }
    // A group tagline set by company wins on Chinese and two-language cards. Otherwise 12% of
    // cards get a random tagline: English on English cards and on half of two-language ones.
    if (!org.tagline.isEmpty() && !english)
        card.tagline = org.tagline;
    else if (dice.chance(0.12))
        card.tagline = english || (script == Script::TwoLanguage && dice.chance(0.5))
                           ? u8(dice.pick(englishTaglines()))
                           : u8(dice.pick(chineseTaglines()));

    // Which lines the card prints.
    const bool senior = org.department.isEmpty() && isSenior(org.title);
    // The senior flag is set only for a title without a department, matching pickRole's senior
    // shape; it lowers the mobile chance to 0.6.
    const bool tel = dice.chance(shopCard ? 0.5 : kind == Org::Bank ? 0.9 : 0.85);
    bool mobile = dice.chance(shopCard ? 1.0 : kind == Org::Hospital ? 0.5 : senior ? 0.6 : 0.8);
    // A card without a tel line always prints a mobile, so each card carries at least one phone
    // number.
    if (!tel)
        mobile = true;
    const double faxShare = shopCard                                     ? 0.1
                            : kind == Org::Hospital || kind == Org::Bank ? 0.2
                            : kind == Org::University                    ? 0.15
                                                                         : 0.4;
    // Fax is printed only on labelled cards that also print tel, because an unlabelled fax line
    // could not be told apart from tel.
    const bool fax = labelled && tel && dice.chance(faxShare);
    const bool mail = dice.chance(shopCard                ? 0.3
                                  : kind == Org::Hospital ? 0.4
                                  : kind == Org::Bank     ? 0.6
                                                          : 0.85);
    // An organisation with an empty domain, i.e. a shop, never prints a web line.
    const bool web = !org.domain.isEmpty() && dice.chance(kind == Org::Bank ? 0.8 : 0.65);
    const bool address = dice.chance(0.9);
    const bool chinese = !english;
    // QQ, WeChat, postcode and business lines appear only on labelled cards; QQ also needs a
    // Chinese card, and business a purely Chinese one.
    const bool qq = labelled && chinese && dice.chance(shopCard ? 0.3 : 0.08);
    const bool wechat = labelled && dice.chance(shopCard ? 0.35 : 0.08);
    const bool postcode = labelled && address && dice.chance(0.08);
    const bool business = labelled && chinese && script == Script::Chinese &&
                          !org.business.isEmpty() && dice.chance(0.8);

    const int fixedStyle = english ? dice.weighted({15, 10, 10, 30, 15, 0, 5, 15})
                                   : dice.weighted({45, 12, 10, 6, 4, 8, 12, 3});
    // International fixed styles lead 70% of the time to a +86 mobile style (3 to 5), so both
    // phone lines on a card usually agree.
    const bool international = fixedStyle == 3 || fixedStyle == 4 || fixedStyle == 7;
    const int mobileStyle = international && dice.chance(0.7) ? dice.between(3, 5)
                            : english ? dice.weighted({20, 40, 15, 15, 5, 5})
                                      : dice.weighted({45, 30, 15, 4, 3, 3});

    // The local number starts with a digit from 2 to 8 and fills up to the city's localDigits.
    FixedLine telLine{u8(city.areaCode),
                      QChar(u'0' + dice.between(2, 8)) + digits(dice, city.localDigits - 1)};
    FixedLine faxLine = telLine;
    // Seventy percent of faxes share all but the last two digits with tel; the rest get an
    // unrelated number of the same length.
    faxLine.local = dice.chance(0.7)
                        ? telLine.local.left(telLine.local.size() - 2) + digits(dice, 2)
                        : QChar(u'0' + dice.between(2, 8)) + digits(dice, city.localDigits - 1);
    // A fax equal to tel has its last digit raised by one modulo 10, so "…59" becomes "…50" and
    // the two expected columns always differ.
    if (faxLine.local == telLine.local)
        faxLine.local[faxLine.local.size() - 1] =
            QChar(u'0' + (telLine.local.back().digitValue() + 1) % 10);
    const QString mobileDigits = mobileNumber(dice);

    std::vector<Item> lines;
    if (tel) {
        QString text = printFixed(telLine, fixedStyle);
        // One tel line in ten adds a second number one higher in its last digit, either as a bare
        // local number after " / " or fully printed after a comma. Only the first goes to the
        // expected column.
        if (dice.chance(0.1)) {
            FixedLine second = telLine;
            second.local = telLine.local.left(telLine.local.size() - 1) +
                           QChar(u'0' + (telLine.local.back().digitValue() + 1) % 10);
            text += dice.chance(0.5) ? QStringLiteral(" / ") + second.local
                                     : (english ? QStringLiteral(", ") : u8("、")) +
                                           printFixed(second, fixedStyle);
        }
        lines.push_back({Kind::Tel, text, {}});
    }
    if (fax)
        lines.push_back({Kind::Fax, printFixed(faxLine, fixedStyle), {}});
    if (mobile) {
        QString text = printMobile(mobileDigits, mobileStyle);
        // A rare second mobile, or on labelled Chinese cards without a WeChat line, a note that
        // the number is also the WeChat ID; neither part reaches the expected column.
        if (dice.chance(0.04))
            text += QStringLiteral(" / ") + printMobile(mobileNumber(dice), mobileStyle);
        else if (chinese && labelled && !wechat && dice.chance(0.07))
            text += u8("（微信同号）");
        lines.push_back({Kind::Mobile, text, {}});
    }
    QString mailText;
    if (mail) {
        // Up to six tries for an address of at most 30 characters; the sixth is kept whatever its
        // length. The own domain is used unless it is empty or an 8% draw picks free mail.
        for (int attempt = 0; attempt < 6; ++attempt) {
            mailText = org.mailDomain.isEmpty() || dice.chance(0.08)
                           ? freeMailAddress(dice, person)
                           : mailUser(dice, person) + u'@' + org.mailDomain;
            if (mailText.size() <= 30)
                break;
        }
        lines.push_back({Kind::Email, mailText, {}});
    }
    if (qq)
        lines.push_back(
            {Kind::QQ, QString::number(dice.between(1, 9)) + digits(dice, dice.between(6, 9)), {}});
    if (wechat)
        lines.push_back({Kind::WeChat,
                         dice.chance(0.4) ? mobileDigits
                                          : pinyinPlain(person.surnamePy.constData()) +
                                                (dice.chance(0.5) ? u'_' : u'-') +
                                                pinyinPlain(person.givenPy.constData()) +
                                                QString::number(dice.between(1, 99)),
                         {}});
    QString webText;
    if (web) {
        webText = webAddress(dice, org);
        lines.push_back({Kind::Web, webText, {}});
    }
    Address place;
    if (address) {
        // The city may be left out of the address only when a fixed line is printed.
        place = drawAddress(dice, city, tel || fax);
        lines.push_back({Kind::Address, english ? place.en : place.zh,
                         script == Script::TwoLanguage ? place.en : QString()});
        if (postcode)
            lines.push_back({Kind::Postcode, u8(city.postcode) + digits(dice, 3), {}});
    }
    if (business)
        lines.push_back({Kind::Business, org.business, {}});

    // The orders cards print their lines in: phones first, the mobile
    // first, or the address first.
    const int order = dice.weighted({50, 25, 25});
    // Maps each kind to its place in the chosen order. Every list holds all ten kinds, so each
    // kind gets a distinct rank from 0 to 9.
    auto rank = [order](Kind kind) {
        static const Kind phonesFirst[] = {
            Kind::Tel,   Kind::Fax, Kind::Mobile,  Kind::WeChat,   Kind::QQ,
            Kind::Email, Kind::Web, Kind::Address, Kind::Postcode, Kind::Business};
        static const Kind mobileFirst[] = {Kind::Mobile,   Kind::WeChat,  Kind::Tel, Kind::Fax,
                                           Kind::Email,    Kind::QQ,      Kind::Web, Kind::Address,
                                           Kind::Postcode, Kind::Business};
        static const Kind addressFirst[] = {Kind::Address, Kind::Postcode, Kind::Tel, Kind::Fax,
                                            Kind::Mobile,  Kind::Email,    Kind::QQ,  Kind::WeChat,
                                            Kind::Web,     Kind::Business};
        const Kind *list = order == 0 ? phonesFirst : order == 1 ? mobileFirst : addressFirst;
        return int(std::find(list, list + 10, kind) - list);
    };
    // stable_sort keeps the build order among equal ranks, so lines of one kind, such as the
    // address and its postcode, keep their relative order.
    std::stable_sort(lines.begin(), lines.end(),
                     [&rank](const Item &a, const Item &b) { return rank(a.kind) < rank(b.kind); });
    card.items = lines;

    // Every column starts empty, and columns for lines the card does not print stay empty.
    card.expected.assign(col::Count, QString());
    // The Dept column holds the company name and Part the department. On English cards the Latin
    // name and English texts go in; on two-language cards the Chinese ones do.
    card.expected[col::Name] = cut(col::Name, card.name);
    card.expected[col::Dept] = cut(col::Dept, card.company);
    card.expected[col::Part] = cut(col::Part, card.department);
    card.expected[col::Job] = cut(col::Job, card.title);
    if (tel)
        card.expected[col::JPhone] = cut(col::JPhone, telLine.expected());
    if (fax)
        card.expected[col::Fax] = cut(col::Fax, faxLine.expected());
    // The mobile column holds the plain digits, not the printed grouping.
    if (mobile)
        card.expected[col::Moblio] = cut(col::Moblio, mobileDigits);
    if (mail)
        card.expected[col::E_Mail] = cut(col::E_Mail, mailText);
    // The web column holds the address without scheme or trailing slash, but in the printed case.
    if (web)
        card.expected[col::WWW] = cut(col::WWW, webExpected(webText));
    if (address)
        card.expected[col::JAddress] = cut(col::JAddress, english ? place.en : place.zh);
    // Because the city is omitted from an address only when tel or fax is printed, any card with
    // an address fills the City column, as does any card with a fixed line.
    if ((address && place.cityShown) || tel || fax)
        card.expected[col::City] = cut(col::City, u8(city.zh));
    if (business)
        card.expected[col::Des] = cut(col::Des, org.business);
    return card;
}

} // namespace bench::familyc
