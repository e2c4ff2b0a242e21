/*
 * Loads the word lists used to recognise a card's fields, and builds tables of Chinese places.
 * dataItems reads a resource into items. Each WordList keeps its Chinese words longest first and
 * matches them as plain substrings, and it compiles its Latin words into three case-insensitive
 * patterns: anywhere, at the end and whole. CardWords is built once, on the first call to
 * instance(). It loads surnames, then asks libphonenumber's offline geocoder about a sample number
 * under each Chinese area code to fill the province, city and Latin city tables. cityIn,
 * beginsWithPlace and cityInLatin only read these tables.
 */
#include "CardWords.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <string>
#include <unicode/locid.h>

namespace scan {

namespace {

bool hasLatin(const QString &text)
{
    // Only ASCII letters count. The result decides both whether dataItems splits a line and
    // whether WordList treats an item as Latin or Chinese.
    return std::any_of(text.begin(), text.end(), [](QChar ch) {
        return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
               (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
    });
}

// A Latin word of a list as a pattern: its spaces stand for any gap, and
// its full stops may be lost.
QString latinPattern(const QStringList &words)
{
    QStringList patterns;
    for (const QString &word : words) {
        QString pattern = QRegularExpression::escape(word);
        pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s*"));
        pattern.replace(QStringLiteral("\\."), QStringLiteral("\\.?"));
        patterns.append(pattern);
    }
    // The caller passes the words longest first, so the alternation tries a longer word before a
    // shorter word at the same place.
    return patterns.join(QLatin1Char('|'));
}

} // namespace

QStringList dataItems(const QString &resource)
{
    QFile file(resource);
    QStringList items;
    // A resource that cannot be opened gives an empty list rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return items;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // Lines with Latin letters or a tab are kept whole because their spaces belong to the
        // item; any other line gives each of its space-separated words.
        if (hasLatin(trimmed) || trimmed.contains(QLatin1Char('\t')))
            items.append(trimmed);
        else
            items.append(trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    return items;
}

WordList::WordList(const QString &resource)
{
    QStringList latin;
    // Chinese duplicates are dropped; Latin duplicates stay, which only repeats an alternative in
    // the pattern.
    for (const QString &item : dataItems(resource)) {
        if (hasLatin(item))
            latin.append(item);
        else if (!m_chinese.contains(item))
            m_chinese.append(item);
    }
    const auto longestFirst = [](const QString &a, const QString &b) {
        return a.size() > b.size();
    };
    // stable_sort keeps the file's order among words of equal length, and longest first lets
    // endingOf return the longest Chinese word that matches.
    std::stable_sort(m_chinese.begin(), m_chinese.end(), longestFirst);
    std::stable_sort(latin.begin(), latin.end(), longestFirst);
    const QString words = latinPattern(latin);
    const auto options = QRegularExpression::CaseInsensitiveOption;
    // An empty list matches nothing.
    const QString none = QStringLiteral("(?!)");
    m_latin.setPatternOptions(options);
    m_latinEnd.setPatternOptions(options);
    m_latinWhole.setPatternOptions(options);
    // The lookarounds stop a word from matching inside a longer run of Latin letters.
    m_latin.setPattern(
        latin.isEmpty() ? none : QStringLiteral("(?<![A-Za-z])(?:%1)(?![A-Za-z])").arg(words));
    // The ending pattern lets spaces, full stops and commas follow the word up to the end of the
    // text.
    m_latinEnd.setPattern(
        latin.isEmpty() ? none : QStringLiteral("(?<![A-Za-z])(?:%1)[\\s.,]*$").arg(words));
    m_latinWhole.setPattern(latin.isEmpty() ? none : QStringLiteral("^(?:%1)$").arg(words));
}

bool WordList::foundIn(const QString &text) const
{
    // Chinese words are found as substrings anywhere, with no word boundaries.
    return std::any_of(m_chinese.begin(), m_chinese.end(),
                       [&text](const QString &word) { return text.contains(word); }) ||
           m_latin.match(text).hasMatch();
}

QString WordList::endingOf(const QString &text) const
{
    QString trimmed = text.trimmed();
    // Trailing full stops are removed only for the Chinese check; the Latin pattern allows them
    // itself and runs on the untrimmed text.
    while (trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QChar(u'。')))
        trimmed.chop(1);
    for (const QString &word : m_chinese) {
        if (trimmed.endsWith(word))
            return word;
    }
    const QRegularExpressionMatch match = m_latinEnd.match(text);
    return match.hasMatch() ? match.captured().trimmed() : QString();
}

bool WordList::isWord(const QString &text) const
{
    const QString trimmed = text.trimmed();
    return m_chinese.contains(trimmed) || m_latinWhole.match(trimmed).hasMatch();
}

int WordList::countIn(const QString &text) const
{
    int count = 0;
    // Every Chinese word is counted on its own, so a word and a longer word of the list that
    // contains it both count.
    for (const QString &word : m_chinese)
        count += int(text.count(word));
    QRegularExpressionMatchIterator it = m_latin.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

const CardWords &CardWords::instance()
{
    // A function-local static is built once, on the first call, and that construction is
    // thread-safe in C++.
    static const CardWords words;
    return words;
}

CardWords::CardWords()
    : titles(QStringLiteral(":/scan/data/titles.txt")),
      departments(QStringLiteral(":/scan/data/departments.txt")),
      organisations(QStringLiteral(":/scan/data/organisations.txt")),
      industries(QStringLiteral(":/scan/data/industries.txt")),
      addresses(QStringLiteral(":/scan/data/addresses.txt")),
      notNames(QStringLiteral(":/scan/data/notnames.txt"))
{
    for (const QString &surname : dataItems(QStringLiteral(":/scan/data/surnames.txt"))) {
        // One-character surnames go into a set of characters; longer ones go into
        // m_compoundSurnames, of which surnameLength checks only the first two characters of a
        // text.
        if (surname.size() == 1)
            m_surnames.insert(surname.front());
        else
            m_compoundSurnames.insert(surname);
    }

    // The places come from libphonenumber's geocoder, which names the city
    // of every area code: 江苏省南京市, 北京市, 辽宁省沈阳市、铁岭市、抚顺市.
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
    PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    const icu::Locale chinese("zh", "CN");
    const icu::Locale english("en");
    // The name group is lazy, so an optional prefix before 自治区 goes into end along with 自治区, not
    // into name.
    static const QRegularExpression province(
        QStringLiteral("^(?<name>.+?)(?<end>省|(?:壮族|回族|维吾尔)?自治区)"));
    static const QRegularExpression cityEnd(QStringLiteral("(?:市|地区|自治州|盟)$"));
    QSet<QString> shared;
    // The area codes probed are 10, 20 to 29 and 310 to 999; a code that fails to parse or has no
    // description is skipped.
    std::vector<int> codes{10};
    for (int code = 20; code <= 29; ++code)
        codes.push_back(code);
    for (int code = 310; code <= 999; ++code)
        codes.push_back(code);
    for (const int code : codes) {
        // The two endings make subscriber numbers of eight and seven digits; the break below stops
        // after the first one that gives a place.
        for (const char *rest : {"62345678", "6234567"}) {
            PhoneNumber number;
            // The leading 0 makes a number in national format for region CN.
            if (util->Parse("0" + std::to_string(code) + rest, "CN", &number) !=
                PhoneNumberUtil::NO_PARSING_ERROR)
                continue;
            QString place =
                QString::fromStdString(geocoder.GetDescriptionForNumber(number, chinese));
            if (place.isEmpty())
                continue;
            // "Shenyang/Tieling/Fushun, Liaoning" names the same cities in
            // the same order.
            const QStringList latinNames =
                QString::fromStdString(geocoder.GetDescriptionForNumber(number, english))
                    .section(QLatin1Char(','), 0, 0)
                    .split(QLatin1Char('/'));
            const QRegularExpressionMatch match = province.match(place);
            if (match.hasMatch()) {
                m_provinces.insert(match.captured(QStringLiteral("name")),
                                   match.captured(QStringLiteral("end")));
                // Once the province is cut off, only the list of cities remains.
                place = place.mid(match.capturedEnd());
            }
            const QStringList cities = place.split(QChar(u'、'), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < cities.size(); ++i) {
                const QString &city = cities.at(i);
                const QRegularExpressionMatch end = cityEnd.match(city);
                const QString name = end.hasMatch() ? city.left(end.capturedStart()) : city;
                // Names shorter than two characters are dropped, which matches the shortest length
                // that cityIn and beginsWithPlace try.
                if (name.size() < 2)
                    continue;
                m_cities.insert(name, end.hasMatch() ? end.captured() : QString());
                // A Latin name is paired with a Chinese city only by position, so pairing is
                // skipped when the two lists differ in length.
                if (cities.size() != latinNames.size())
                    continue;
                const QString latin = latinNames.at(i).trimmed().toLower();
                const auto known = m_latinCities.constFind(latin);
                // A Latin name first seen with one city and later with another is collected in
                // shared and removed after the loop, so it maps to no city.
                if (known == m_latinCities.constEnd())
                    m_latinCities.insert(latin, name);
                else if (*known != name)
                    shared.insert(latin);
            }
            break;
        }
    }
    for (const QString &latin : std::as_const(shared))
        m_latinCities.remove(latin);
    // m_longestPlace is the upper bound on the lengths that cityIn and beginsWithPlace try.
    for (auto it = m_cities.constBegin(); it != m_cities.constEnd(); ++it)
        m_longestPlace = std::max(m_longestPlace, int(it.key().size()));
    for (auto it = m_provinces.constBegin(); it != m_provinces.constEnd(); ++it)
        m_longestPlace = std::max(m_longestPlace, int(it.key().size()));
}

int CardWords::surnameLength(const QString &text) const
{
    // The two-character surname is checked first, so it wins over a one-character surname that is
    // its first character.
    if (text.size() >= 2 && m_compoundSurnames.contains(text.left(2)))
        return 2;
    return !text.isEmpty() && m_surnames.contains(text.front()) ? 1 : 0;
}

QString CardWords::cityIn(const QString &address) const
{
    // A city's name stands at the start of the address, behind its
    // province, or with 市 behind it; the same name followed by a street's
    // word is a street (中山路).
    static const QRegularExpression street(
        QStringLiteral("^(?:路|街|大街|道|大道|巷|弄|号|东|西|南|北)"));
    // For 江苏省南京市鼓楼区, once 江苏 is a province that is not a city, afterProvince becomes 2 + 1 = 3 and
    // the scan moves on to position 3. There 南京 starts right after the province and is followed by
    // 市, so 南京 is returned.
    qsizetype afterProvince = 0;
    for (qsizetype at = 0; at < address.size(); ++at) {
        for (int length = m_longestPlace; length >= 2; --length) {
            if (at + length > address.size())
                continue;
            const QString name = address.mid(at, length);
            const QString rest = address.mid(at + length);
            // A name that is in both tables is not skipped as a province but tried as a city.
            if (m_provinces.contains(name) && !m_cities.contains(name)) {
                const QString end = m_provinces.value(name);
                afterProvince = at + length + (rest.startsWith(end) ? end.size() : 0);
                // The minus one makes up for the outer loop's increment, so the scan goes on right
                // after the province and its ending.
                at = afterProvince - 1;
                break;
            }
            if (!m_cities.contains(name))
                continue;
            const bool placed = at == 0 || at == afterProvince || rest.startsWith(QChar(u'市'));
            // A city name that is not placed, or is followed by a street's word, is passed over,
            // and shorter names and later positions are still tried.
            if (placed && !street.match(rest).hasMatch())
                return name;
        }
    }
    return QString();
}

bool CardWords::beginsWithPlace(const QString &text) const
{
    // Only the start of the text is checked, longest name first, and never a name shorter than two
    // characters.
    for (int length = std::min(m_longestPlace, int(text.size())); length >= 2; --length) {
        const QString name = text.left(length);
        if (m_cities.contains(name) || m_provinces.contains(name))
            return true;
    }
    return false;
}

QString CardWords::cityInLatin(const QString &address) const
{
    static const QRegularExpression noise(
        QStringLiteral("\\b\\d{6}\\b|\\b(?:City|P\\.?\\s?R\\.?\\s?China|China|PRC)\\b|[.]"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList parts = address.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Parts are tried from the last one backwards, so the last part that names a city wins.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        // " Nanjing City 210000" becomes "nanjing": the postcode, the word City and any full stops
        // are removed before the whitespace is simplified and the text lowered.
        const QString part = QString(*it).remove(noise).simplified().toLower();
        const QString city = m_latinCities.value(part);
        if (!city.isEmpty())
            return city;
    }
    return QString();
}

} // namespace scan
