/*
 * Draws the text of one random business card from a shared Mersenne Twister and turns that text
 * into the values a card file is expected to hold. writeContent builds a one-use Writer that draws
 * the language first, then the city, and then runs person, company, role, address, phones,
 * internet and extras in that fixed order. Later steps read what earlier ones leave in the
 * Writer's members (city, name pinyin, brand pinyin and letters, English brand, industry), so
 * reordering them changes or breaks domains, e-mails, WeChat ids and scope lines. Each step builds
 * both Chinese and Latin text and then clears what the card's language does not print.
 * expectedValues prefers each Chinese field and falls back to its Latin one.
 */
#include "FamilyBContent.h"

#include "ExpectedCard.h"
#include "FamilyBWords.h"
#include "TextSize.h"

#include <QRegularExpression>

namespace bench::familyb {

namespace {

namespace column = cardfile::column;

// Every Chinese table entry and literal passes through here as UTF-8.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Upper-cases only the first character, so "huaxin" becomes "Huaxin"; an empty string comes back
// unchanged.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Width of the text under the Narrow measure; callers keep Latin names at 12 or under and company
// names at 30 or under.
int narrowSize(const QString &text)
{
    return dataset::textSize(dataset::TextKind::Narrow, text);
}

// Holds a reference to the caller's engine, which must outlive it, and keeps per-card state in its
// members; each instance is meant for a single write().
class Writer
{
public:
    explicit Writer(std::mt19937 &random) : m_random(random) {}

    // The city is drawn before any step because company, address, phones and domains all read
    // m_city.
    Content write()
    {
        Content c;
        // Thresholds split the draw 45% Chinese, 33% bilingual, 22% English.
        const double language = real(0, 1);
        c.language = language < 0.45   ? Language::Chinese
                     : language < 0.78 ? Language::Bilingual
                                       : Language::English;
        m_city = &cities[index(cityCount)];
        c.city = u(m_city->han);
        person(c);
        company(c);
        role(c);
        address(c);
        phones(c);
        internet(c);
        extras(c);
        return c;
    }

private:
    // Both bounds are inclusive.
    int uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // Half-open range [low, high).
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // Needs size of at least 1; for size 0 the range would be (0, -1).
    std::size_t index(std::size_t size) { return std::size_t(uniform(0, int(size) - 1)); }
    // N is deduced from the array type, so only true arrays can be passed, not pointers.
    template <typename T, std::size_t N> const T &pick(const T (&items)[N])
    {
        return items[index(N)];
    }

    // The first digit is 1 to 9, so digits(3) may give "507" but never "057"; a count of 0 gives
    // an empty string.
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + uniform(i == 0 ? 1 : 0, 9));
        return text;
    }

    // Weighted draw: with weights 5, 3 and 2 the total is 10; a draw of 6 skips the first (6 is
    // not below 5, leaving 1) and returns the second because 1 < 3.
    const Surname &surname()
    {
        int total = 0;
        for (std::size_t i = 0; i < surnameCount; ++i)
            total += surnames[i].weight;
        int at = uniform(0, total - 1);
        for (std::size_t i = 0; i < surnameCount; ++i) {
            if (at < surnames[i].weight)
                return surnames[i];
            at -= surnames[i].weight;
        }
        return surnames[0];
    }

    // One or two given-name characters (two with 72% chance); their pinyin is kept in members for
    // the Latin name and the e-mail user.
    void person(Content &c)
    {
        const Surname &family = surname();
        const int given = chance(0.72) ? 2 : 1;
        QString givenHan;
        QString givenPinyin;
        for (int i = 0; i < given; ++i) {
            const Word &w = givenChars[index(givenCharCount)];
            givenHan += u(w.han);
            givenPinyin += u(w.latin);
        }
        m_surnamePinyin = u(family.pinyin);
        m_givenPinyin = givenPinyin;
        if (c.language != Language::English)
            c.name = u(family.han) + givenHan;
        // An English given name is held on 40% of cards, whatever the language.
        m_english = chance(0.4) ? u(englishNames[index(englishNameCount)]) : QString();
        // A Chinese card gets no Latin name 85% of the time.
        if (c.language == Language::Chinese && !chance(0.15))
            return;
        // The Latin name in one of the ways people print theirs; on an
        // English card one that fits the name's field, where one does.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // With an English name, forms 0 to 2 print "English Surname"; otherwise 0 and 3 print
            // "Given Surname", 1 "Surname Given", and 2 and 4 "SURNAME Given".
            const QString surname = capitalised(m_surnamePinyin);
            const QString givenName = capitalised(m_givenPinyin);
            const int form = uniform(0, 4);
            if (!m_english.isEmpty() && form < 3)
                c.latinName = m_english + QLatin1Char(' ') + surname;
            else if (form == 0 || form == 3)
                c.latinName = givenName + QLatin1Char(' ') + surname;
            else if (form == 1)
                c.latinName = surname + QLatin1Char(' ') + givenName;
            else
                c.latinName = surname.toUpper() + QLatin1Char(' ') + givenName;
            // The first form measuring 12 or under is kept; if none of the four attempts fits, the
            // last one stays.
            if (narrowSize(c.latinName) <= 12)
                break;
        }
    }

    // A brand of a few characters: its pinyin and the initials of its
    // syllables.
    QString brand(QString &pinyin, QString &letters, int syllables)
    {
        QString han;
        pinyin.clear();
        letters.clear();
        // Characters already in the brand are redrawn, so the table needs at least `syllables`
        // distinct entries or this loop does not end; the initials take the first byte of each
        // pinyin, so "hua" and "xin" give "HX".
        while (han.size() < syllables) {
            const Word &w = brandChars[index(brandCharCount)];
            if (han.contains(u(w.han)))
                continue;
            han += u(w.han);
            pinyin += u(w.latin);
            letters += QChar(w.latin[0]).toUpper();
        }
        return han;
    }

    // An autonomous region keeps its first two characters and a trailing 省 is dropped; an empty
    // province falls back to the city's name.
    QString provinceShort() const
    {
        QString province = u(m_city->province);
        if (province.endsWith(u"自治区"))
            return province.left(2);
        if (province.endsWith(QChar(u'省')))
            province.chop(1);
        return province.isEmpty() ? u(m_city->han) : province;
    }

    QString latinLegal()
    {
        // "Co., Ltd." appears three times, so it is drawn three times in eight.
        static const char *const forms[] = {"Co., Ltd.", "Co., Ltd.", "Co., Ltd.", "Ltd.",
                                            "Limited",   "Group",     "Inc.",      "Corp."};
        return QString::fromLatin1(pick(forms));
    }

    // A company in one of the forms companies take, with its English name
    // where the card prints one; a few tries for one that fits the field.
    void company(Content &c)
    {
        // Up to four tries; the name that is shown (Latin on English cards) must measure 30 or
        // under, and the fourth try is kept regardless.
        for (int attempt = 0; attempt < 4; ++attempt) {
            companyOnce(c);
            const QString shown = c.language == Language::English ? c.latinCompany : c.company;
            if (narrowSize(shown) <= 30 || attempt == 3)
                break;
        }
        // A Chinese card keeps its English company name only 25% of the time.
        if (c.language == Language::Chinese && !chance(0.25))
            c.latinCompany.clear();
    }

    // Also records the brand's pinyin, its lower-case initials and the industry for later steps;
    // since company() may call this up to four times, the last try's values are the ones that
    // remain.
    void companyOnce(Content &c)
    {
        const Industry &industry = industries[index(industryCount)];
        const QString cityHan = u(m_city->han);
        const QString cityLatin = QString::fromUtf8(m_city->english);
        QString pinyin;
        QString brandLetters;
        // Two-syllable brands 85% of the time, three otherwise.
        const QString brandHan = brand(pinyin, brandLetters, chance(0.85) ? 2 : 3);
        m_brandPinyin = pinyin;
        m_brandLetters = brandLetters.toLower();
        const QString brandLatin = capitalised(pinyin);
        const QString industryHan = u(industry.han);
        const QString industryLatin = QString::fromUtf8(industry.english);
        m_industry = &industry;
        c.letters = brandLetters;
        c.brandWord = brandLatin.toUpper();
        // Plain 有限公司 is half of the six entries.
        static const char *const legal[] = {"有限公司",     "有限公司",     "有限公司",
                                            "股份有限公司", "有限责任公司", "集团有限公司"};
        // kind 0 to 9 picks the company's form below; on English cards 7 to 9 (30%) become the
        // initials form instead.
        const int kind = uniform(0, 9);
        if (c.language == Language::English && kind >= 7) {
            // Initials of the brand, as a company abroad knows it.
            const QString letters =
                chance(0.5) ? c.letters + QChar(u'A' + uniform(0, 25)) : c.letters;
            c.kind = QStringLiteral("initials");
            c.latinCompany =
                letters + QLatin1Char(' ') + industryLatin + QLatin1Char(' ') + latinLegal();
            c.company.clear();
            c.letters = letters;
            c.brandWord = letters;
            // Domains built later use the initials, not the unused pinyin brand.
            m_brandPinyin = letters.toLower();
            m_brandLetters = letters.toLower();
            return;
        }
        switch (kind) {
        case 0:
        // The city prefix is added 75% of the time, and 市 follows it in the Chinese name only, in
        // 40% of those.
        case 1: {
            c.kind = QStringLiteral("city brand industry");
            const bool withCity = chance(0.75);
            c.company = (withCity ? cityHan + (chance(0.4) ? u("市") : QString()) : QString()) +
                        brandHan + industryHan + u(pick(legal));
            c.latinCompany = (withCity ? cityLatin + QLatin1Char(' ') : QString()) + brandLatin +
                             QLatin1Char(' ') + industryLatin + QLatin1Char(' ') + latinLegal();
            break;
        }
        case 2:
            c.kind = QStringLiteral("brand (city)");
            // The city sits in full-width brackets after the industry, as a company's local arm.
            c.company = brandHan + industryHan + u("（") + cityHan + u("）有限公司");
            c.latinCompany = brandLatin + QLatin1Char(' ') + industryLatin + QStringLiteral(" (") +
                             cityLatin + QStringLiteral(") Co., Ltd.");
            break;
        case 3:
            c.kind = QStringLiteral("provincial group");
            c.company = provinceShort() + brandHan +
                        (chance(0.5) ? u("集团有限公司") : u("集团股份有限公司"));
            // Uses the province's English name only when the city has a non-empty province,
            // otherwise the city's.
            c.latinCompany =
                QString::fromUtf8(*m_city->province ? m_city->provinceEnglish : m_city->english) +
                QLatin1Char(' ') + brandLatin + QStringLiteral(" Group");
            break;
        // A transliterated foreign name of two or three sounds, located either in China or in the
        // city; its letters, upper-case word and lower-case domain word all come from the Latin
        // spelling.
        case 4: {
            c.kind = QStringLiteral("foreign");
            QString han;
            QString latin;
            const int sounds = uniform(2, 3);
            for (int i = 0; i < sounds; ++i) {
                const Word &w = foreignSounds[index(foreignSoundCount)];
                han += u(w.han);
                latin += QString::fromUtf8(w.latin).toLower();
            }
            latin = capitalised(latin);
            const bool china = chance(0.5);
            c.company = han + (china ? u("（中国）") : u("（") + cityHan + u("）")) + industryHan +
                        u("有限公司");
            c.latinCompany = latin + QStringLiteral(" (") +
                             (china ? QStringLiteral("China") : cityLatin) + QStringLiteral(") ") +
                             industryLatin + QStringLiteral(" Co., Ltd.");
            c.letters = latin.left(1);
            c.brandWord = latin.toUpper();
            m_brandPinyin = latin.toLower();
            break;
        }
        case 5: {
            c.kind = QStringLiteral("english brand");
            const Pair &b = englishBrands[index(englishBrandCount)];
            const QString word = QString::fromLatin1(b.english);
            // The Chinese name is the brand's own Chinese form, not a transliteration drawn here.
            c.company = (chance(0.5) ? cityHan + u("市") : QString()) + u(b.han) + industryHan +
                        u(pick(legal));
            c.latinCompany =
                word + QLatin1Char(' ') + industryLatin + QLatin1Char(' ') + latinLegal();
            c.letters = word.left(1);
            c.brandWord = word;
            // Stored so domainWord can prefer the English word 70% of the time.
            m_englishBrand = word.toLower();
            break;
        }
        case 6:
            c.kind = QStringLiteral("branch");
            c.company = brandHan + industryHan + u("股份有限公司") + cityHan + u("分公司");
            c.latinCompany = brandLatin + QLatin1Char(' ') + industryLatin +
                             QStringLiteral(" Co., Ltd. ") + cityLatin + QStringLiteral(" Branch");
            break;
        case 7: {
            c.kind = QStringLiteral("institution");
            // Six forms with equal chance; the association form names the industry rather than the
            // brand.
            const int which = uniform(0, 5);
            if (which == 0) {
                c.company = brandHan + u("律师事务所");
                c.latinCompany = brandLatin + QStringLiteral(" Law Firm");
            } else if (which == 1) {
                c.company = brandHan + u("会计师事务所");
                c.latinCompany = brandLatin + QStringLiteral(" CPAs");
            } else if (which == 2) {
                c.company = cityHan + u("市") + brandHan + u("建筑设计研究院");
                c.latinCompany = cityLatin + QLatin1Char(' ') + brandLatin +
                                 QStringLiteral(" Architectural Design Institute");
            } else if (which == 3) {
                c.company = cityHan + brandHan + u("医院");
                c.latinCompany =
                    cityLatin + QLatin1Char(' ') + brandLatin + QStringLiteral(" Hospital");
            } else if (which == 4) {
                c.company = cityHan + u("市") + industryHan + u("行业协会");
                c.latinCompany =
                    cityLatin + QLatin1Char(' ') + industryLatin + QStringLiteral(" Association");
            } else {
                c.company = cityHan + brandHan + u("职业技术学院");
                c.latinCompany = cityLatin + QLatin1Char(' ') + brandLatin +
                                 QStringLiteral(" Vocational College");
            }
            break;
        }
        case 8: {
            c.kind = QStringLiteral("small business");
            // Each shop kind pairs its Chinese suffix with the English words used in the Latin
            // name.
            static const Pair shops[] = {
                {"茶庄", "Tea House"},           {"餐厅", "Restaurant"},
                {"花艺工作室", "Floral Studio"}, {"摄影工作室", "Photo Studio"},
                {"五金商行", "Hardware Store"},  {"设计工作室", "Design Studio"},
                {"汽车维修中心", "Auto Repair"}, {"印务部", "Printing"}};
            const Pair &shop = pick(shops);
            c.company = (chance(0.4) ? cityHan + u("市") : QString()) + brandHan + u(shop.han);
            c.latinCompany = brandLatin + QLatin1Char(' ') + QString::fromLatin1(shop.english);
            break;
        }
        // Reached for kind 9 only, and only on non-English cards, since English cards take kinds 7
        // to 9 as initials.
        default:
            c.kind = QStringLiteral("brand industry");
            c.company = brandHan + industryHan + u(pick(legal));
            c.latinCompany =
                brandLatin + QLatin1Char(' ') + industryLatin + QLatin1Char(' ') + latinLegal();
            break;
        }
        // English cards drop the Chinese name after it has been built, so the draws stay the same
        // for every language.
        if (c.language == Language::English)
            c.company.clear();
    }

    // Department 55%, title 90%; English cards keep only the Latin forms, Chinese cards never keep
    // the Latin department and keep the Latin title 20% of the time.
    void role(Content &c)
    {
        if (chance(0.55)) {
            const Pair &d = departments[index(departmentCount)];
            c.department = u(d.han);
            c.latinDepartment = QString::fromLatin1(d.english);
        }
        if (chance(0.9)) {
            const Pair &t = titles[index(titleCount)];
            c.title = u(t.han);
            c.latinTitle = QString::fromLatin1(t.english);
        }
        if (c.language == Language::English) {
            c.department.clear();
            c.title.clear();
        } else if (c.language == Language::Chinese) {
            c.latinDepartment.clear();
            if (!chance(0.2))
                c.latinTitle.clear();
        }
    }

    void address(Content &c)
    {
        // 12% of cards have no address and therefore no postcode.
        if (!chance(0.88))
            return;
        // Draws among the first four districts, so each city's table needs at least four.
        const District &district = m_city->districts[index(4)];
        const Word &road = roads[index(roadCount)];
        const Word &kind = roadKinds[index(roadKindCount)];
        // 70% of street numbers fall in 1 to 399, the rest in 400 to 2999.
        const int number = chance(0.7) ? uniform(1, 399) : uniform(400, 2999);
        const int floor = uniform(2, 36);
        const int room = uniform(1, 28);
        // Floor then room padded to two digits: floor 12, room 5 gives "1205".
        const QString roomText =
            QStringLiteral("%1%2").arg(floor).arg(room, 2, 10, QLatin1Char('0'));
        QString han =
            u(district.han) + u(road.han) + u(kind.han) + QString::number(number) + u("号");
        QString latinStreet =
            QStringLiteral("No. %1 %2 %3")
                .arg(number)
                .arg(QString::fromUtf8(road.latin), QString::fromLatin1(kind.latin));
        QString latinPlace;
        // 0 to 6 adds a building to the street, 7 to 8 replaces the line with an industrial-zone
        // address, 9 keeps the bare street.
        const int form = uniform(0, 9);
        if (form < 7) {
            const Pair &b = buildings[index(buildingCount)];
            const QString name = u(b.han);
            const QString latin = QString::fromLatin1(b.english);
            const QChar block(u'A' + uniform(0, 3));
            switch (uniform(0, 4)) {
            case 0:
                han += name + block + u("座") + roomText + u("室");
                latinPlace = QStringLiteral("Room %1, Block %2, %3, ").arg(roomText, block, latin);
                break;
            case 1:
                han += name + QString::number(uniform(1, 9)) + u("号楼") + QString::number(floor) +
                       u("层");
                latinPlace = QStringLiteral("%1F, %2, ").arg(floor).arg(latin);
                break;
            case 2:
                han += name + QString::number(floor) + u("楼");
                latinPlace = QStringLiteral("%1/F, %2, ").arg(floor).arg(latin);
                break;
            case 3:
                han += name + QString::number(floor) + QStringLiteral("F");
                latinPlace = QStringLiteral("%1F, %2, ").arg(floor).arg(latin);
                break;
            default:
                han += name + QString::number(uniform(1, 12)) + u("栋") + roomText;
                latinPlace = QStringLiteral("Rm. %1, %2, ").arg(roomText, latin);
                break;
            }
        } else if (form < 9) {
            han = u(district.han) + u(road.han) + u("工业区") + QString::number(uniform(1, 60)) +
                  u("号");
            latinStreet = QStringLiteral("No. %1 %2 Industrial Zone")
                              .arg(uniform(1, 60))
                              .arg(QString::fromUtf8(road.latin));
        }
        // The city's postcode prefix followed by "0" and two padded digits; a draw of 7 appends
        // "007".
        c.postcode = QString::fromLatin1(m_city->postcode) +
                     QStringLiteral("0%1").arg(uniform(0, 99), 2, 10, QLatin1Char('0'));
        // Most addresses name the city, some the province too; some begin
        // at the district, as local cards do.
        const int start = uniform(0, 9);
        const QString city = u(m_city->han) + u("市");
        if (start < 2 && *m_city->province)
            c.address = u(m_city->province) + city + han;
        else if (start < 8)
            c.address = (chance(0.1) ? u(m_city->han) : city) + han;
        else
            c.address = han;
        c.addressNamesCity = start < 8;
        // Every Latin address ends with the city, so a card that prints one always counts as
        // naming the city.
        if (c.language != Language::Chinese) {
            c.latinAddress = latinPlace + latinStreet + QStringLiteral(", ") +
                             QString::fromUtf8(district.english) + QStringLiteral(" District, ") +
                             QString::fromUtf8(m_city->english);
            if (chance(0.3) && *m_city->province)
                c.latinAddress += QStringLiteral(", ") + QString::fromUtf8(m_city->provinceEnglish);
            if (chance(0.3))
                c.latinAddress += QLatin1Char(' ') + c.postcode;
            if (chance(0.4))
                c.latinAddress +=
                    chance(0.5) ? QStringLiteral(", China") : QStringLiteral(", P.R. China");
            c.addressNamesCity = true;
        }
        if (c.language == Language::English)
            c.address.clear();
        // Only Chinese or bilingual cards keep a postcode, and only 15% of the time.
        if (c.language == Language::English || !chance(0.15))
            c.postcode.clear();
    }

    // value is always "area-number"; only printed varies. The local number starts with 2 to 8 and
    // has m_city->digits digits; head is all but its last four. With area "0123" and number
    // "87654321", value is "0123-87654321" and case 4 prints "+86 123 8765 4321", the area's first
    // character dropped.
    Phone fixedLine()
    {
        const QString area = QString::fromLatin1(m_city->areaCode);
        const QString bare = area.mid(1);
        const QString number = QString(QChar(u'0' + uniform(2, 8))) + digits(m_city->digits - 1);
        const QString head = number.left(number.size() - 4);
        const QString tail = number.right(4);
        Phone phone;
        phone.value = area + QLatin1Char('-') + number;
        switch (uniform(0, 9)) {
        case 0:
        case 1:
            phone.printed = phone.value;
            break;
        case 2:
            phone.printed = area + QLatin1Char(' ') + head + QLatin1Char(' ') + tail;
            break;
        case 3:
            phone.printed =
                QLatin1Char('(') + area + QStringLiteral(") ") + head + QLatin1Char(' ') + tail;
            break;
        case 4:
            phone.printed =
                QStringLiteral("+86 ") + bare + QLatin1Char(' ') + head + QLatin1Char(' ') + tail;
            break;
        case 5:
            phone.printed = QStringLiteral("+86-") + bare + QLatin1Char('-') + number;
            break;
        case 6:
            phone.printed = QStringLiteral("86-") + bare + QLatin1Char('-') + number;
            break;
        case 7:
            phone.printed = area + QLatin1Char('-') + head + QLatin1Char(' ') + tail;
            break;
        case 8:
            phone.printed = QStringLiteral("(+86) ") + bare + QLatin1Char(' ') + number;
            break;
        default:
            phone.printed = area + QLatin1Char('.') + head + QLatin1Char('.') + tail;
            break;
        }
        return phone;
    }

    Phone mobileNumber()
    {
        // Repeated prefixes at the end are drawn twice as often as the others.
        static const char *const prefixes[] = {
            "130", "131", "132", "133", "134", "135", "136", "137", "138", "139", "145", "147",
            "149", "150", "151", "152", "153", "154", "155", "156", "157", "158", "159", "162",
            "165", "166", "167", "170", "171", "172", "173", "174", "175", "176", "177", "178",
            "180", "181", "182", "183", "184", "185", "186", "187", "188", "189", "190", "191",
            "192", "193", "195", "196", "197", "198", "199", "135", "138", "139", "186", "188"};
        // Three-digit prefix plus eight digits gives 11 digits, e.g. "13812345678", spaced as "138
        // 1234 5678".
        QString number = QString::fromLatin1(pick(prefixes));
        for (int i = 0; i < 8; ++i)
            number += QChar(u'0' + uniform(0, 9));
        const QString spaced = number.left(3) + QLatin1Char(' ') + number.mid(3, 4) +
                               QLatin1Char(' ') + number.right(4);
        Phone phone;
        // value is the bare 11 digits whatever format is printed.
        phone.value = number;
        switch (uniform(0, 7)) {
        case 0:
        case 1:
            phone.printed = number;
            break;
        case 2:
            phone.printed = spaced;
            break;
        case 3:
            phone.printed = number.left(3) + QLatin1Char('-') + number.mid(3, 4) +
                            QLatin1Char('-') + number.right(4);
            break;
        case 4:
            phone.printed = QStringLiteral("+86 ") + spaced;
            break;
        case 5:
            phone.printed = QStringLiteral("+86-") + number;
            break;
        case 6:
            phone.printed = QStringLiteral("(+86) ") + spaced;
            break;
        default:
            phone.printed = QStringLiteral("86 ") + number;
            break;
        }
        return phone;
    }

    void phones(Content &c)
    {
        if (chance(0.8))
            c.office = fixedLine();
        if (c.office && chance(0.12)) {
            const Phone second = fixedLine();
            // The second office number is a plain value, either in full or as the text after its
            // first '-', i.e. without the area code.
            c.secondOffice = chance(0.5)
                                 ? second.value
                                 : second.value.mid(second.value.indexOf(QLatin1Char('-')) + 1);
        }
        if (chance(0.35))
            c.fax = fixedLine();
        if (chance(0.85) || (!c.office && !c.fax))
            c.mobile = mobileNumber();
        if (c.mobile && chance(0.08))
            c.secondMobile = mobileNumber().printed;
    }

    // Prefers the English brand 70% when one exists; otherwise 0 to 2 give the brand pinyin, 3 to
    // 4 initials, 5 to 6 another brand, 7 to 8 a stock word, 9 the city's first two letters and
    // four of the brand: "Ningbo" with "huaxin" gives "nihuax".
    QString domainWord()
    {
        if (!m_englishBrand.isEmpty() && chance(0.7))
            return m_englishBrand;
        const int kind = uniform(0, 9);
        QString pinyin;
        QString letters;
        if (kind < 3)
            return m_brandPinyin;
        if (kind < 5) {
            // Initials: the brand's, with the city's before them, or any
            // three letters.
            if (chance(0.5))
                return (chance(0.5) ? QString::fromUtf8(m_city->english).left(1).toLower()
                                    : QString()) +
                       m_brandLetters;
            for (int i = 0; i < 3; ++i)
                letters += QChar(u'a' + uniform(0, 25));
            return letters;
        }
        if (kind < 7) {
            // The group's name or an old brand: another word than this one.
            brand(pinyin, letters, 2);
            return pinyin + (chance(0.4) ? QStringLiteral("group") : QString());
        }
        if (kind < 9) {
            static const char *const words[] = {"sunrise",  "bestway",   "goldsea",   "topway",
                                                "easylink", "greenland", "starlight", "union",
                                                "smartone", "bluesky",   "fortune",   "harmony"};
            return QString::fromLatin1(pick(words));
        }
        return QString::fromUtf8(m_city->english).left(2).toLower() + m_brandPinyin.left(4);
    }

    // Apostrophes are stripped, a suffix is added 20% of the time, and the top-level entry is
    // appended with nothing in between.
    QString domain()
    {
        QString word = domainWord();
        word.remove(QLatin1Char('\''));
        if (chance(0.2)) {
            static const char *const tails[] = {"-tech", "china", "-cn", "88", "gf", "-sh", "net"};
            word += QString::fromLatin1(pick(tails));
        }
        return word + QString::fromLatin1(topDomains[index(topDomainCount)]);
    }

    void internet(Content &c)
    {
        // The host is drawn even when no web address is printed, because the e-mail may use it.
        const QString host = domain();
        if (chance(0.7)) {
            const int form = uniform(0, 9);
            const QString address = form < 7 ? QStringLiteral("www.") + host : host;
            const int scheme = uniform(0, 9);
            c.web = scheme < 7   ? address
                    : scheme < 9 ? QStringLiteral("http://") + address
                                 : QStringLiteral("https://") + address + QLatin1Char('/');
        }
        // 82% of cards print an e-mail.
        if (!chance(0.82))
            return;
        QString user;
        const QString given = m_givenPinyin;
        const QString english = m_english.toLower();
        // Ten-way draw of the user part; cases 5 and 6 fall back to pinyin forms when no English
        // name was drawn.
        switch (uniform(0, 9)) {
        case 0:
        case 1:
            user = m_surnamePinyin + given;
            break;
        case 2:
            user = given + QLatin1Char('.') + m_surnamePinyin;
            break;
        case 3:
            user = given.left(1) + m_surnamePinyin;
            break;
        case 4:
            user = m_surnamePinyin + QString::number(uniform(1, 2023));
            break;
        case 5:
            user = english.isEmpty() ? m_surnamePinyin + given.left(1) : english;
            break;
        case 6:
            user = english.isEmpty() ? given : english + QLatin1Char('.') + m_surnamePinyin;
            break;
        case 7: {
            static const char *const roles[] = {"info",   "sales", "service", "contact", "hr",
                                                "office", "www",   "admin",   "market"};
            user = QString::fromLatin1(pick(roles));
            break;
        }
        default:
            user = m_surnamePinyin.left(1) + given.left(1) + QString::number(uniform(10, 999));
            break;
        }
        QString mailHost = host;
        // A free-mail host replaces the company's 25% of the time; on qq.com the user becomes a
        // six- to ten-digit number 70% of the time.
        if (chance(0.25)) {
            mailHost = QString::fromLatin1(freeMail[index(freeMailCount)]);
            if (mailHost == QLatin1String("qq.com") && chance(0.7))
                user = digits(uniform(6, 10));
        }
        c.email = user + QLatin1Char('@') + mailHost;
    }

    void extras(Content &c)
    {
        // A card in two languages has the room for fewer extras.
        const double room = c.language == Language::Bilingual ? 0.4 : 1.0;
        if (chance(0.15 * room))
            c.wechat = chance(0.5) && c.mobile
                           ? c.mobile->value
                           : m_surnamePinyin + QLatin1Char('_') + digits(uniform(2, 4));
        if (chance(0.07 * room))
            c.qq = digits(uniform(6, 10));
        // Needs the industry recorded by companyOnce, since the scope text comes from it.
        if (c.language != Language::English && chance(0.12 * room) && m_industry) {
            static const char *const labels[] = {"主营", "经营范围", "主营业务"};
            c.scope = u(m_industry->scope);
            c.scopeLabel = u(pick(labels));
        }
        if (chance(0.15 * room)) {
            const Pair &s = slogans[index(sloganCount)];
            if (c.language != Language::English)
                c.slogan = u(s.han);
            if (c.language != Language::Chinese)
                c.latinSlogan = QString::fromUtf8(s.english);
        }
    }

    // Not owned; every draw advances the caller's engine.
    std::mt19937 &m_random;
    // Set at the start of write() and read by most later steps.
    const City *m_city = nullptr;
    const Industry *m_industry = nullptr;
    // Name pinyin from person(), read by the e-mail user and the WeChat id.
    QString m_surnamePinyin;
    QString m_givenPinyin;
    QString m_english;
    // Lower-case brand word and initials for domains; after initials or foreign forms they hold
    // those, not Chinese pinyin.
    QString m_brandPinyin;
    QString m_brandLetters;
    // Set only by the English-brand form and never cleared within a Writer.
    QString m_englishBrand;
};

} // namespace

// A fresh Writer per card, so no member state carries over between cards; only the engine moves
// on.
Content writeContent(std::mt19937 &random)
{
    return Writer(random).write();
}

// Each text column takes the Chinese value when present, else the Latin one; phones use the
// normalised value rather than the printed text. No column is set here for the second numbers,
// WeChat, QQ, slogan or postcode.
cardfile::Card expectedValues(const Content &c)
{
    cardfile::Card card = blankCard();
    const auto first = [](const QString &a, const QString &b) { return a.isEmpty() ? b : a; };
    setExpected(card, column::Name, first(c.name, c.latinName));
    setExpected(card, column::Dept, first(c.company, c.latinCompany));
    setExpected(card, column::Part, first(c.department, c.latinDepartment));
    setExpected(card, column::Job, first(c.title, c.latinTitle));
    setExpected(card, column::JAddress, first(c.address, c.latinAddress));
    if (c.office)
        setExpected(card, column::JPhone, c.office->value);
    if (c.fax)
        setExpected(card, column::Fax, c.fax->value);
    if (c.mobile)
        setExpected(card, column::Moblio, c.mobile->value);
    // The city is expected whenever the address names it or an office or fax number is present.
    if (c.addressNamesCity || c.office || c.fax)
        setExpected(card, column::City, c.city);
    // bareWebAddress shapes the printed web text before it is stored.
    setExpected(card, column::WWW, bareWebAddress(c.web));
    setExpected(card, column::E_Mail, c.email);
    setExpected(card, column::Des, c.scope);
    return card;
}

} // namespace bench::familyb
