/*
 * Finds phone numbers and e-mail and web addresses in the plain text of a line part, and rewrites
 * each in the form the card keeps. Phone numbers are found in two passes. libphonenumber's
 * matcher, with China as the default region, gives the numbers it knows, and knownPhone formats
 * them. Digit runs that overlap none of those are then read by shapedPhone, which keeps a run only
 * if it has a Chinese mobile or fixed-line shape and an area code the geocoder names. geocodedCity
 * keeps one cache, shared by all callers, behind a mutex. Before hosts are looked for, e-mail
 * addresses are blanked out, so that an address's domain is not taken for a web address.
 */
#include "FieldGrammar.h"

#include "Card.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <optional>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

namespace scan {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

QString withExtension(const QString &number, const QString &extension)
{
    // The extension is kept only if fitToColumn leaves the longer text unchanged in the JPhone
    // column: "010-62751234" with "801" gives "010-62751234-801" when that fits, and the bare
    // number when it does not.
    const QString longer = number + QLatin1Char('-') + extension;
    return extension.isEmpty() || cardfile::fitToColumn(cardfile::column::JPhone, longer) != longer
               ? number
               : longer;
}

// The city a Chinese area code belongs to, as the geocoder names it: 杭州 of
// 浙江省杭州市; the first of a code that several cities share.
QString geocodedCity(const QString &areaCode)
{
    static const i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
    static QMutex lock;
    static QHash<QString, QString> known;
    // The lock covers the cache and the geocoder. An area code that names no city is cached as
    // empty too, so it is not looked up again.
    const QMutexLocker locker(&lock);
    if (const auto it = known.constFind(areaCode); it != known.constEnd())
        return *it;
    // An optional province or autonomous-region prefix is dropped, and the city is taken from a
    // place ending in 市, 地区, 自治州 or 盟. For example, 浙江省杭州市 gives 杭州.
    static const QRegularExpression city(
        QStringLiteral("^(?:.+?(?:省|自治区))?(?<city>[^省区]+?)(?:市|地区|自治州|盟)$"));
    QString name;
    // The area code is completed with an eight-digit and then a seven-digit local number, so that
    // it parses as a whole number. The first one that geocodes to a city wins.
    for (const char *local : {"62345678", "6234567"}) {
        PhoneNumber number;
        if (PhoneNumberUtil::GetInstance()->Parse(areaCode.toStdString() + local, "CN", &number) !=
            PhoneNumberUtil::NO_PARSING_ERROR)
            continue;
        const QString place = QString::fromStdString(
                                  geocoder.GetDescriptionForNumber(number, icu::Locale("zh", "CN")))
                                  .section(QChar(u'、'), 0, 0);
        const QRegularExpressionMatch match = city.match(place);
        if (match.hasMatch()) {
            name = match.captured(QStringLiteral("city"));
            break;
        }
    }
    known.insert(areaCode, name);
    return name;
}

FoundPhone knownPhone(const PhoneNumber &number)
{
    PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    std::string national;
    util->GetNationalSignificantNumber(number, &national);
    FoundPhone found;
    found.known = true;
    found.mobile = util->GetNumberType(number) == PhoneNumberUtil::MOBILE;
    QString text;
    if (number.country_code() == 86) {
        const int areaCode = util->GetLengthOfGeographicalAreaCode(number);
        if (found.mobile) {
            text = QString::fromStdString(national);
        } else if (areaCode > 0) {
            // The national number is split after the geographic area code, and the trunk 0 is put
            // back. With national 1062751234 and an area-code length of 2, this gives
            // 010-62751234.
            const QString code = QLatin1Char('0') +
                                 QString::fromStdString(national.substr(0, std::size_t(areaCode)));
            text = code + QLatin1Char('-') +
                   QString::fromStdString(national.substr(std::size_t(areaCode)));
            found.city = geocodedCity(code);
        } else {
            std::string formatted;
            util->Format(number, PhoneNumberUtil::NATIONAL, &formatted);
            // A Chinese number that is neither mobile nor geographic keeps the library's national
            // format, with its spaces turned into dashes.
            text = QString::fromStdString(formatted).replace(QLatin1Char(' '), QLatin1Char('-'));
        }
    } else {
        // A foreign number is written with the 00 prefix: country code 1 and national 2125551234
        // give 001-2125551234.
        text = QStringLiteral("00%1-%2")
                   .arg(number.country_code())
                   .arg(QString::fromStdString(national));
    }
    found.text = withExtension(text, QString::fromStdString(number.extension()));
    return found;
}

std::vector<FoundPhone> knownPhonesIn(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), utf8.toStdString(), "CN",
                               PhoneNumberMatcher::VALID, std::numeric_limits<int>::max());
    std::vector<FoundPhone> numbers;
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        FoundPhone found = knownPhone(match.number());
        // The matcher's offsets count UTF-8 bytes. The start is turned back into QString
        // characters by decoding the prefix, and the end adds the length of the raw match.
        found.start = QString::fromUtf8(utf8.left(qsizetype(match.start()))).size();
        found.end = found.start + QString::fromStdString(match.raw_string()).size();
        numbers.push_back(found);
    }
    return numbers;
}

// Digits in groups, with the spaces, dashes, dots and brackets a card sets
// between them: one number, or a number and its extension.
const QRegularExpression &digitRun()
{
    // The run may not follow a digit or a letter, and may not be followed by a digit. It may start
    // with +, and its digit groups may be separated by up to two spaces, dots or dashes, with
    // brackets allowed.
    static const QRegularExpression run(QStringLiteral(
        "(?<![\\dA-Za-z])(?:\\(?\\+\\s?)?\\(?\\d[\\d()]*(?:[\\s.-]{1,2}\\(?\\d[\\d()]*)*(?!\\d)"));
    return run;
}

// A number the numbering plan does not know, read from a run of digit
// groups by the shape of Chinese numbers; none where the run has no such
// shape.
std::optional<FoundPhone> shapedPhone(const QString &run)
{
    static const QRegularExpression separators(QStringLiteral("[^\\d]+"));
    QStringList groups = run.split(separators, Qt::SkipEmptyParts);
    QString digits = groups.join(QString());
    // The country's code, written +86 or 0086 before the number.
    const bool plus =
        run.trimmed().startsWith(QLatin1Char('+')) || run.trimmed().startsWith(QLatin1String("(+"));
    // A + that is not followed by 86 marks a foreign number, so there is none. After 86 or 0086 is
    // removed, a non-mobile number gets its trunk 0 back: +86 10 6275 1234 becomes 01062751234.
    if (plus || digits.startsWith(QLatin1String("0086"))) {
        const qsizetype skip = digits.startsWith(QLatin1String("0086")) ? 4 : 2;
        if (!digits.startsWith(QLatin1String("86")) && skip == 2)
            return std::nullopt;
        digits = digits.mid(skip);
        if (!digits.startsWith(QLatin1Char('1')))
            digits.prepend(QLatin1Char('0'));
    }
    // An extension is the last group, of one to five digits, behind a
    // complete number.
    QString extension;
    const auto complete = [](const QString &number) {
        static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
        static const QRegularExpression fixed(
            QStringLiteral("^0(?:[12]\\d|[3-9]\\d{2})[2-9]\\d{6,7}$"));
        return mobile.match(number).hasMatch() || fixed.match(number).hasMatch();
    };
    // For "010-62751234-801", the digits 01062751234801 are not complete, but dropping the last
    // group of three leaves a complete fixed line, so 801 is the extension.
    if (!complete(digits) && groups.size() >= 2 && groups.last().size() <= 5 &&
        complete(digits.chopped(groups.last().size()))) {
        extension = groups.last();
        digits.chop(extension.size());
    }
    if (!complete(digits))
        return std::nullopt;
    FoundPhone found;
    PhoneNumber number;
    // known records whether the plan still validates the digits that were read by shape.
    found.known = PhoneNumberUtil::GetInstance()->Parse(digits.toStdString(), "CN", &number) ==
                      PhoneNumberUtil::NO_PARSING_ERROR &&
                  PhoneNumberUtil::GetInstance()->IsValidNumber(number);
    if (digits.startsWith(QLatin1Char('1'))) {
        found.mobile = true;
        found.text = digits;
        return found;
    }
    // Area codes starting 01 or 02 have three digits (010, 021); all others have four (0571).
    const qsizetype area =
        digits.at(1) == QLatin1Char('1') || digits.at(1) == QLatin1Char('2') ? 3 : 4;
    found.city = geocodedCity(digits.left(area));
    // A fixed-line shape whose area code the geocoder cannot name is not taken as a number.
    if (found.city.isEmpty())
        return std::nullopt;
    found.text = withExtension(digits.left(area) + QLatin1Char('-') + digits.mid(area), extension);
    return found;
}

const QRegularExpression &emailPattern()
{
    // Requires a dotted domain ending in two or more letters, with no letter or digit right after
    // it.
    static const QRegularExpression pattern(QStringLiteral(
        "[A-Za-z0-9][A-Za-z0-9._%+-]*@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}"
        "(?![A-Za-z0-9])"));
    return pattern;
}

const QRegularExpression &webPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![@A-Za-z0-9.-])(?:https?://(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,}|"
                       "(?i:www)\\.(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,})"
                       "(?![A-Za-z0-9-]|\\.[A-Za-z0-9]|@)(?:/[\\w./?=&%#-]*)?"));
    return pattern;
}

// A host name without www or http: labels of letters, digits and dashes,
// the last of two letters or more; not the end of an e-mail address.
const QRegularExpression &hostPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "(?<![@\\w.-])(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,}(?:/[\\w./?=&%#-]*)?(?![\\w@.])"));
    return pattern;
}

// An address with its host in small letters, since host names are the same
// in any case and recognition reads capitals into them.
QString smallHost(const QString &address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at >= 0)
        return address.left(at) + address.mid(at).toLower();
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    const qsizetype path = address.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
    return path < 0 ? address.toLower() : address.left(path).toLower() + address.mid(path);
}

// A web address as people type it: without http:// or https:// and
// without a slash at its end.
QString bare(QString address)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"),
                                           QRegularExpression::CaseInsensitiveOption);
    address.remove(scheme);
    // Every trailing slash is removed, not just one.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

std::vector<FoundPhone> phonesIn(const QString &text)
{
    // Known numbers come first. A run is read by shape only if it overlaps none of them. The
    // result is sorted because the two passes append separately.
    std::vector<FoundPhone> numbers = knownPhonesIn(text);
    QRegularExpressionMatchIterator it = digitRun().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        const bool overlaps =
            std::any_of(numbers.begin(), numbers.end(), [&](const FoundPhone &known) {
                return known.start < end && start < known.end;
            });
        if (overlaps)
            continue;
        std::optional<FoundPhone> shaped = shapedPhone(match.captured());
        if (!shaped)
            continue;
        shaped->start = start;
        shaped->end = end;
        numbers.push_back(*shaped);
    }
    std::sort(numbers.begin(), numbers.end(),
              [](const FoundPhone &a, const FoundPhone &b) { return a.start < b.start; });
    return numbers;
}

QString phoneText(const QString &text)
{
    const std::vector<FoundPhone> numbers = knownPhonesIn(text);
    // Numbers read only by shape are not considered here.
    return numbers.empty() ? QString() : numbers.front().text;
}

bool holdsInvalidNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\d(?:[\\s()-]*\\d){6,}"));
    // This is false whenever the matcher finds any valid number in the text, even if the long
    // digit run lies elsewhere.
    return digits.match(text).hasMatch() && knownPhonesIn(text).empty();
}

QString cityOfAreaCode(const QString &areaCode)
{
    return geocodedCity(areaCode);
}

QString emailIn(const QString &text)
{
    const QRegularExpressionMatch match = emailPattern().match(text);
    if (!match.hasMatch())
        return QString();
    // Recognition may read a gap into the first part (zhaoxue juan@…): a
    // word right before the address, where nothing else is, belongs to it;
    // where more stands before, the address is unsure. A sign run into it
    // (zhangh]2@) is a misread part of it.
    static const QRegularExpression wordBefore(QStringLiteral("^\\s*([A-Za-z0-9._-]+)\\s+$"));
    static const QRegularExpression endsInWord(QStringLiteral("[A-Za-z0-9._-]\\s+$"));
    static const QRegularExpression signBefore(QStringLiteral("[^\\s:：;；,，|(（<]$"));
    const QString before = text.left(match.capturedStart());
    if (signBefore.match(before).hasMatch())
        return QString();
    const QRegularExpressionMatch word = wordBefore.match(before);
    const bool webBefore = word.hasMatch() && !webIn(word.captured(1), true).isEmpty();
    if (word.hasMatch() && !webBefore)
        return smallHost(word.captured(1) + match.captured());
    // When several words stand before the address, its first part is unsure, so nothing is
    // returned.
    if (!webBefore && endsInWord.match(before).hasMatch())
        return QString();
    return smallHost(match.captured());
}

QString webIn(const QString &text, bool labelled)
{
    QString rest = text;
    // E-mail addresses are blanked first, so that their domains are not matched as hosts.
    rest.replace(emailPattern(), QStringLiteral(" "));
    const QRegularExpressionMatch web = webPattern().match(rest);
    if (web.hasMatch())
        return bare(smallHost(web.captured()));
    const QString trimmed = rest.trimmed();
    const QRegularExpressionMatch host = hostPattern().match(trimmed);
    // Without a label, a bare host counts only if it is the whole trimmed text.
    if (!host.hasMatch() || (!labelled && host.capturedLength() != trimmed.size()))
        return QString();
    return bare(smallHost(host.captured()));
}

QString domainOf(const QString &address)
{
    static const QRegularExpression host(
        QStringLiteral("^(?:[^@]*@|(?:https?://)?(?:www\\.)?)([^/]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = host.match(address);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

QString withoutGrammarValues(const QString &text)
{
    QString rest = text;
    rest.replace(emailPattern(), QStringLiteral(" "));
    rest.replace(webPattern(), QStringLiteral(" "));
    // Phone numbers are looked for only after the addresses are blanked, so digits inside an
    // address do not count. Numbers are removed from last to first, so the offsets of earlier ones
    // stay valid, and simplified collapses the leftover spaces.
    const std::vector<FoundPhone> numbers = phonesIn(rest);
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        rest.replace(it->start, it->end - it->start, QStringLiteral(" "));
    return rest.simplified();
}

} // namespace scan
