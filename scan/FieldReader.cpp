#include "FieldReader.h"

#include "Pinyin.h"
#include "TextSize.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>
#include <functional>
#include <iconv.h>
#include <memory>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/translit.h>

namespace scan {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

// What a label says the value behind it is.
enum class Kind
{
    None,
    Office,
    Mobile,
    Fax,
    OfficeFax,
    HomePhone,
    Email,
    Web,
    Address,
    HomeAddress,
    Scope,
    Name,
    Company,
    Dept,
    Job,
    Ignore // a postcode, a messenger account: nothing the card keeps
};

struct LabelWord
{
    const char *text;
    Kind kind;
};

// Chinese labels; longer ones first, so that 公司地址 wins over 地址.
const LabelWord chineseLabels[] = {
    {"电话/传真", Kind::OfficeFax},
    {"电邮", Kind::Email},
    {"电话传真", Kind::OfficeFax},
    {"办公电话", Kind::Office},
    {"公司电话", Kind::Office},
    {"联系电话", Kind::Office},
    {"固定电话", Kind::Office},
    {"移动电话", Kind::Mobile},
    {"住宅电话", Kind::HomePhone},
    {"家庭电话", Kind::HomePhone},
    {"电子邮件", Kind::Email},
    {"电子邮箱", Kind::Email},
    {"公司地址", Kind::Address},
    {"单位地址", Kind::Address},
    {"办公地址", Kind::Address},
    {"家庭地址", Kind::HomeAddress},
    {"家庭住址", Kind::HomeAddress},
    {"住宅地址", Kind::HomeAddress},
    {"经营范围", Kind::Scope},
    {"主营业务", Kind::Scope},
    {"业务范围", Kind::Scope},
    {"经营项目", Kind::Scope},
    {"邮政编码", Kind::Ignore},
    {"公司网址", Kind::Web},
    {"电话", Kind::Office},
    {"座机", Kind::Office},
    {"总机", Kind::Office},
    {"手机", Kind::Mobile},
    {"传真", Kind::Fax},
    {"宅电", Kind::HomePhone},
    {"住宅", Kind::HomePhone},
    {"邮箱", Kind::Email},
    {"邮件", Kind::Email},
    {"网址", Kind::Web},
    {"网站", Kind::Web},
    {"主页", Kind::Web},
    {"地址", Kind::Address},
    {"住址", Kind::HomeAddress},
    {"主营", Kind::Scope},
    {"姓名", Kind::Name},
    {"公司", Kind::Company},
    {"单位", Kind::Company},
    {"部门", Kind::Dept},
    {"职务", Kind::Job},
    {"职位", Kind::Job},
    {"邮编", Kind::Ignore},
    {"微信", Kind::Ignore},
    {"家", Kind::HomePhone},
};

// Latin labels, matched in any letter case and never inside a word.
const LabelWord latinLabels[] = {
    {"Tel/Fax", Kind::OfficeFax},
    {"Tel & Fax", Kind::OfficeFax},
    {"Mobile Phone", Kind::Mobile},
    {"Home Address", Kind::HomeAddress},
    {"Telephone", Kind::Office},
    {"Website", Kind::Web},
    {"Web Site", Kind::Web},
    {"Address", Kind::Address},
    {"Post Code", Kind::Ignore},
    {"Postcode", Kind::Ignore},
    {"Zip Code", Kind::Ignore},
    {"E-mail", Kind::Email},
    {"Mobile", Kind::Mobile},
    {"Office", Kind::Office},
    {"Direct", Kind::Office},
    {"WeChat", Kind::Ignore},
    {"Email", Kind::Email},
    {"Phone", Kind::Office},
    {"Cell", Kind::Mobile},
    {"Home", Kind::HomePhone},
    {"Mail", Kind::Email},
    {"Addr", Kind::Address},
    {"Skype", Kind::Ignore},
    {"Tel", Kind::Office},
    {"Mob", Kind::Mobile},
    {"Fax", Kind::Fax},
    {"Web", Kind::Web},
    {"URL", Kind::Web},
    {"Add", Kind::Address},
    {"Zip", Kind::Ignore},
    {"QQ", Kind::Ignore},
    {"T", Kind::Office},
    {"P", Kind::Office},
    {"M", Kind::Mobile},
    {"C", Kind::Mobile},
    {"F", Kind::Fax},
    {"H", Kind::HomePhone},
    {"E", Kind::Email},
    {"W", Kind::Web},
    {"A", Kind::Address},
};

bool isPhoneKind(Kind kind)
{
    return kind == Kind::Office || kind == Kind::Mobile || kind == Kind::Fax ||
           kind == Kind::OfficeFax || kind == Kind::HomePhone;
}

bool isHan(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF);
}

int hanCount(const QString &text)
{
    return int(std::count_if(text.begin(), text.end(), isHan));
}

QString alternation(const QStringList &words)
{
    QStringList escaped;
    for (const QString &word : words) {
        QString pattern = QRegularExpression::escape(word);
        pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s*"));
        escaped.append(pattern);
    }
    return escaped.join(QLatin1Char('|'));
}

// The labels of a line and where they stand.
class LabelFinder
{
public:
    LabelFinder()
    {
        QStringList chinese;
        QStringList chineseWords;
        QStringList chinesePhone;
        for (const LabelWord &label : chineseLabels) {
            const QString word = QString::fromUtf8(label.text);
            m_kinds.insert(key(word), label.kind);
            chinese.append(word);
            if (word.size() > 1) {
                if (isPhoneKind(label.kind) || label.kind == Kind::Email ||
                    label.kind == Kind::Web || label.kind == Kind::Address ||
                    label.kind == Kind::HomeAddress || label.kind == Kind::Scope)
                    chineseWords.append(word);
                if (isPhoneKind(label.kind))
                    chinesePhone.append(word);
            }
        }
        QStringList latinWords;
        QStringList latinPhone;
        for (const LabelWord &label : latinLabels) {
            const QString word = QString::fromLatin1(label.text);
            m_kinds.insert(key(word), label.kind);
            if (word.size() > 1)
                latinWords.append(word);
            if (isPhoneKind(label.kind))
                latinPhone.append(word);
        }
        // A label ends in a colon (which recognition may read as a
        // semicolon); a phone label may also stand right before its number,
        // and a Chinese label at the start of a line right before its value.
        // Single Latin letters count only in upper case. A phone label with
        // one character misread (传旺 for 传真) may stand right before its
        // number too.
        const QString pattern =
            QStringLiteral("(?<cj>%1)\\s*[:：;；∶︰]\\s*"
                           "|(?<![A-Za-z])(?<lt>(?i:%2)|[TPMCFHEWA])\\.?\\s*[:：;；∶︰]\\s*"
                           "|(?<cjp>%3)\\s*(?=[+(\\d])"
                           "|(?<![A-Za-z])(?<ltp>(?i:%4)|[TPMCFH])\\.?\\s*(?=[+(\\d])"
                           "|^(?<cjs>%5)\\s*"
                           "|(?<fz>[电传手邮网地]\\S|\\S[话真机箱址])\\s*[:：;；∶︰]\\s*"
                           "|(?<fzp>[电传手]\\S|\\S[话真机])\\s*(?=[+(\\d])")
                .arg(alternation(chinese), alternation(latinWords), alternation(chinesePhone),
                     alternation(latinPhone), alternation(chineseWords));
        m_pattern.setPattern(pattern);
    }

    struct Found
    {
        qsizetype start;
        qsizetype end;
        Kind kind;
    };

    std::vector<Found> find(const QString &line) const
    {
        std::vector<Found> found;
        QRegularExpressionMatchIterator it = m_pattern.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            QString word;
            for (const char *group : {"cj", "lt", "cjp", "ltp", "cjs"}) {
                if (match.hasCaptured(QLatin1String(group)))
                    word = match.captured(QLatin1String(group));
            }
            Kind kind = kindOf(word);
            if (word.isEmpty() && match.hasCaptured(QLatin1String("fz")))
                kind = misreadKind(match.captured(QStringLiteral("fz")));
            if (word.isEmpty() && match.hasCaptured(QLatin1String("fzp")) &&
                isPhoneKind(misreadKind(match.captured(QStringLiteral("fzp")))))
                kind = misreadKind(match.captured(QStringLiteral("fzp")));
            if (kind != Kind::None)
                found.push_back({match.capturedStart(), match.capturedEnd(), kind});
        }
        return found;
    }

    // The label a text is, and nothing more (手机, E-mail:), else None.
    Kind labelOnly(const QString &text) const
    {
        static const QRegularExpression colon(QStringLiteral("\\s*[:：;；∶︰.]?\\s*$"));
        QString word = text.trimmed();
        word.remove(colon);
        return word.isEmpty() ? Kind::None : kindOf(word);
    }

private:
    // Single letters count in upper case only; longer words in any case and
    // with any spaces.
    static QString key(const QString &word)
    {
        if (word.size() == 1)
            return word;
        QString folded = word.toLower();
        folded.remove(QRegularExpression(QStringLiteral("\\s")));
        return folded;
    }
    Kind kindOf(const QString &word) const { return m_kinds.value(key(word), Kind::None); }

    // A two-character label with one character misread (传赣 for 传真):
    // the other one, in its place, still tells the label.
    static Kind misreadKind(const QString &word)
    {
        static const QHash<QChar, Kind> first = {
            {QChar(u'电'), Kind::Office}, {QChar(u'传'), Kind::Fax}, {QChar(u'手'), Kind::Mobile},
            {QChar(u'邮'), Kind::Email},  {QChar(u'网'), Kind::Web}, {QChar(u'地'), Kind::Address},
        };
        static const QHash<QChar, Kind> second = {
            {QChar(u'话'), Kind::Office},  {QChar(u'真'), Kind::Fax},
            {QChar(u'机'), Kind::Mobile},  {QChar(u'箱'), Kind::Email},
            {QChar(u'址'), Kind::Address},
        };
        if (word.size() != 2)
            return Kind::None;
        if (isHan(word.at(1)) || !word.at(1).isLetterOrNumber())
            if (const auto it = first.constFind(word.at(0)); it != first.constEnd())
                return *it;
        if (isHan(word.at(0)))
            if (const auto it = second.constFind(word.at(1)); it != second.constEnd())
                return *it;
        return Kind::None;
    }

    QHash<QString, Kind> m_kinds;
    QRegularExpression m_pattern;
};

const LabelFinder &labelFinder()
{
    static const LabelFinder finder;
    return finder;
}

// A line made plain: full-width letters, digits and signs as their ASCII
// forms, wide gaps and middle dots as separators, one space between words.
QString plainLine(const QString &text)
{
    // A wide gap parts two things, as a bar does.
    static const QRegularExpression wideGap(QStringLiteral("(?<=\\S)\\s{2,}(?=\\S)"));
    QString line = text.normalized(QString::NormalizationForm_KC);
    line.replace(wideGap, QStringLiteral(" | "));
    line = line.simplified();
    for (QChar &ch : line) {
        if (ch == QChar(u'•') || ch == QChar(u'·'))
            ch = QLatin1Char('|');
        else if (ch == QChar(u'’') || ch == QChar(u'‘'))
            ch = QLatin1Char('\'');
    }
    // Recognition sets the dots and the at sign of addresses apart at times.
    static const QRegularExpression looseAddress(QStringLiteral(
        "(?<=[A-Za-z0-9])\\s*@\\s*(?=[A-Za-z0-9])|(?<=\\b[Ww]{3})\\s*\\.\\s*(?=[A-Za-z0-9])|"
        "\\s+\\.(?=(?:com|cn|net|org)\\b)|(?<=[A-Za-z0-9])\\.\\s+(?=(?:com|cn|net|org)\\b)|"
        "(?<=[A-Za-z0-9])\\s*\\.\\s*(?=[A-Za-z0-9][A-Za-z0-9._-]*\\s*@)"));
    QString out;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = looseAddress.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += line.mid(at, match.capturedStart() - at);
        out += match.captured().trimmed();
        at = match.capturedEnd();
    }
    out += line.mid(at);
    // The last dot of a host name is read as a comma at times.
    static const QRegularExpression commaDot(
        QStringLiteral("(?<=[A-Za-z0-9]),(?=(?:com|cn|net|org)\\b)"));
    out.replace(commaDot, QStringLiteral("."));
    // A slash of http:// is lost at times, or read as a letter before www.
    static const QRegularExpression oneSlash(
        QStringLiteral("\\b(https?):/(?:/?[A-Za-z](?=[Ww]{3}\\.))?(?=[A-Za-z0-9])"));
    out.replace(oneSlash, QStringLiteral("\\1://"));
    // The dot after www is lost at times, or read as a gap, and the middle w
    // is read as an e.
    static const QRegularExpression wwwDot(QStringLiteral(
        "\\b(?:[Ww]{3}|wew)(?:\\.\\s*|\\s*)(?=[A-Za-z0-9-]+\\.(?:com|cn|net|org)\\b)"));
    out.replace(wwwDot, QStringLiteral("www."));
    // An e-mail label read together with the address behind it
    // (E-mailsales@ruihe.com).
    static const QRegularExpression gluedLabel(
        QStringLiteral("\\b((?i:e-mail)|Email)(?=[a-z0-9][A-Za-z0-9._-]*@)"));
    out.replace(gluedLabel, QStringLiteral("\\1: "));
    // An e-mail address read together with the web address behind it
    // (sales@ruihe.comwww.ruihe.com) is two.
    static const QRegularExpression joined(
        QStringLiteral("(?<=\\.com|\\.cn|\\.net|\\.org)(?=[Ww]{3,4}\\.|https?://)"));
    out.replace(joined, QStringLiteral(" "));
    // "Www" is how recognition reads the "www" of a web address.
    static const QRegularExpression capitalWww(QStringLiteral("\\bWww\\."));
    out.replace(capitalWww, QStringLiteral("www."));
    return out;
}

// A line of business as a list: the gaps and bars recognition read beside
// its commas are none.
QString scopeText(const QString &text)
{
    static const QRegularExpression gaps(QStringLiteral("[\\s|]*([、，,；;])[\\s|]*|\\s*\\|\\s*"));
    QString out = text;
    out.replace(gaps, QStringLiteral("\\1"));
    return out;
}

// A value without the spaces beside Chinese characters: Chinese is printed
// without spaces, and those recognition reads into it are none. A wide gap
// (a bar) between Chinese characters or digits is no gap either.
QString withoutHanSpaces(const QString &value)
{
    static const QRegularExpression bar(
        QStringLiteral("(?<=[\\x{3400}-\\x{9FFF}0-9])\\s*\\|\\s*(?=[\\x{3400}-\\x{9FFF}0-9])"));
    QString text = value;
    text.replace(bar, QString());
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char(' ') && ((!out.isEmpty() && isHan(out.back())) ||
                                       (i + 1 < text.size() && isHan(text.at(i + 1)))))
            continue;
        out += ch;
    }
    return out;
}

QString trimSeparators(const QString &text)
{
    static const QRegularExpression edges(
        QStringLiteral("^[\\s|,;:：/\\\\_*.~\"'“”‘’「」-]+|[\\s|,;:：/\\\\_*~-]+$"));
    QString out = text;
    out.remove(edges);
    return out;
}

// An e-mail address, its top-level domain whole: one read with a digit in it
// (.co1) is none.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "[A-Za-z0-9][A-Za-z0-9._%+-]*@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}"
        "(?![A-Za-z0-9])"));
    return pattern;
}

const QRegularExpression &webPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![@A-Za-z0-9.-])(?:(?:https?://)(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,}|"
                       "(?i:w{3,4})\\.(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,})"
                       "(?![A-Za-z0-9-]|\\.[A-Za-z0-9])(?:/[\\w./?=&%#-]*)?"));
    return pattern;
}

// A web address written without www or http: a host name whose last part is a
// usual top-level domain (and whose first is none: com.cn is the end of a
// host). Taken only behind a web label.
const QRegularExpression &hostPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![@\\w.-])(?!(?:com|net|org)\\.)(?:[A-Za-z0-9-]+\\.)+(?:com|cn|net|org|"
                       "edu|gov|info|biz|cc|"
                       "top|tech|io|hk|tw)(?:/[\\w./?=&%#-]*)?(?![\\w@])"));
    return pattern;
}

// An e-mail or web address with its host name in small letters, as host
// names are the same in any case and recognition reads capitals into them.
// The first part of an e-mail address in small letters but for a first
// capital shaped as its small letter (Sales@, for sales@) is in small
// letters: the size alone tells them apart, and recognition misjudges it. A www read
// with a w too many is one.
QString addressCase(const QString &address)
{
    static const QRegularExpression likeSmall(
        QStringLiteral("^[CKOSUVWXZ](?=[a-z0-9._%+-]*[a-z])[a-z0-9._%+-]*$"));
    static const QRegularExpression extraW(QStringLiteral("^(https?://)?w{4}\\."),
                                           QRegularExpression::CaseInsensitiveOption);
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString user = address.left(at);
        return (likeSmall.match(user).hasMatch() ? user.toLower() : user) +
               address.mid(at).toLower();
    }
    if (extraW.match(address).hasMatch()) {
        const qsizetype www = address.indexOf(QLatin1Char('.'));
        return addressCase(address.left(www - 4) + QStringLiteral("www") + address.mid(www));
    }
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    const qsizetype path = address.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
    return path < 0 ? address.toLower() : address.left(path).toLower() + address.mid(path);
}

// How many characters must change to make one text the other.
int editDistance(const QString &a, const QString &b)
{
    std::vector<int> row(std::size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[std::size_t(b.size())];
}

// The host of a web address without its www: the domain its e-mail
// addresses have.
QString hostOf(const QString &web)
{
    static const QRegularExpression host(QStringLiteral("^(?:https?://)?(?:www\\.)?([^/]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = host.match(web);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

QString firstMatch(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured() : QString();
}

// An e-mail address whose first part holds a letter that is a misread digit
// or a digit that is a misread letter: the address is unsure.
bool misreadUser(const QString &address)
{
    // A capital letter beside a digit (lij1S@, liuyS8@) is a misread digit.
    static const QRegularExpression capitalByDigit(
        QStringLiteral("[A-Z](?=[A-Za-z0-9._-]*@)(?<=\\d[A-Z])|[A-Z](?=\\d[A-Za-z0-9._-]*@)"));
    // A 1 before letters at the start of the first part or of a part of it
    // (1ij42@, junguo.1li@) is a misread l.
    static const QRegularExpression oneForEl(
        QStringLiteral("(?:^|[._-])1[A-Za-z](?=[A-Za-z0-9._-]*@)"));
    // In many fonts a 1 and an l differ in a flag of a pixel or two, and
    // every reading of them agrees: an l right before a digit (renwl8@ for
    // renw18@) is a 1 as often as not.
    static const QRegularExpression elBeforeDigit(
        QStringLiteral("(?<=[A-Za-z])l(?=\\d[A-Za-z0-9._-]*@)"));
    // A capital shaped as a digit right behind a small letter, before the at
    // sign or a digit (litsO@ for lit50@), is a misread digit; a part of
    // the first part made of ones only (11.li@) holds misread letters.
    static const QRegularExpression digitShaped(
        QStringLiteral("(?<=[a-z])[OSZBI](?=\\d|@)|(?:^|[._-])1+(?=[._-][A-Za-z0-9._-]*@)"));
    return capitalByDigit.match(address).hasMatch() || oneForEl.match(address).hasMatch() ||
           elBeforeDigit.match(address).hasMatch() || digitShaped.match(address).hasMatch();
}

// The e-mail address in a text. Recognition may read a gap into its first
// part (songchaot ing@hechen.com): behind an e-mail label the word before
// belongs to it; elsewhere the address is unsure and none is taken, unless
// that word is a label. An address whose first part may hold a misread letter
// or digit is none either; misread, where given, gets it.
QString emailIn(const QString &text, bool labelled, QString *misread = nullptr)
{
    const QRegularExpressionMatch match = emailPattern().match(text);
    if (!match.hasMatch())
        return QString();
    if (misreadUser(match.captured())) {
        if (misread)
            *misread = match.captured();
        return QString();
    }
    static const QRegularExpression wordBefore(QStringLiteral("(?:^|\\s)([A-Za-z0-9._-]+)\\s+$"));
    const QString before = text.left(match.capturedStart());
    // A sign right before it (zhangh]2@), or a comma right behind a letter
    // (zhaoxue,juan@), is a misread part of it.
    static const QRegularExpression signBefore(
        QStringLiteral("(?:[^\\s:：;；,，|(（<]|[A-Za-z0-9][,，])$"));
    if (signBefore.match(before).hasMatch())
        return QString();
    const QRegularExpressionMatch word = wordBefore.match(before);
    if (!word.hasMatch() || isLabelOnly(word.captured(1)))
        return match.captured();
    if (labelled && before.trimmed() == word.captured(1))
        return word.captured(1) + match.captured();
    return QString();
}

// The letters and digits that recognition takes for one another in print,
// each with the one it is taken for.
const QHash<QChar, QChar> &lookAlikes()
{
    static const QHash<QChar, QChar> alike = {
        {QLatin1Char('g'), QLatin1Char('q')}, {QLatin1Char('q'), QLatin1Char('g')},
        {QLatin1Char('y'), QLatin1Char('v')}, {QLatin1Char('v'), QLatin1Char('y')},
        {QLatin1Char('l'), QLatin1Char('1')}, {QLatin1Char('1'), QLatin1Char('l')},
        {QLatin1Char('I'), QLatin1Char('1')}, {QLatin1Char('S'), QLatin1Char('5')},
        {QLatin1Char('B'), QLatin1Char('8')}, {QLatin1Char('O'), QLatin1Char('0')},
        {QLatin1Char('Z'), QLatin1Char('2')}, {QLatin1Char('G'), QLatin1Char('6')},
    };
    return alike;
}

// The ways of reading the first part of an e-mail address whose letters
// and digits look alike in print (l and 1, S and 5, q and g, y and v), as a
// name's pinyin with digits behind it: small letters, then digits, and no
// other signs than dots, dashes and underscores between the letters. An i
// right before the digits, where initials stand, may be a j whose tail the
// blur took (wangi22@ for wangj22@). A 1 before a
// letter, or an l before a 1, may be one stroke read twice (junguo.1li@ for
// junguo.li@, 1i1j42@ for lij42@, wangcl10@ for wangc10@), and an E before
// a small letter an e-mail label read without its colon (Ewangi22@ for
// E: wangj22@): these may go.
QStringList userReadings(const QString &address)
{
    const QHash<QChar, QChar> &alike = lookAlikes();
    static const QRegularExpression pinyinUser(QStringLiteral("^[a-z][a-z._-]*\\d*$"));
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return QStringList();
    const QString user = address.left(at);
    // Past this many readings, the part holds too little that is sure.
    constexpr qsizetype mostReadings = 1024;
    QStringList readings{QString()};
    for (qsizetype i = 0; i < user.size(); ++i) {
        const QChar ch = user.at(i);
        QStringList options{QString(ch)};
        const QChar next = i + 1 < user.size() ? user.at(i + 1) : QChar();
        if (alike.contains(ch))
            options.append(alike.value(ch));
        if (ch == QLatin1Char('i') && next.isDigit())
            options.append(QStringLiteral("j"));
        // Among the digits at the end, a small s is a 5 (litsO@ for lit50@).
        if (ch == QLatin1Char('s') && i + 1 < user.size() &&
            std::all_of(user.begin() + i + 1, user.end(),
                        [&alike](QChar c) { return c.isDigit() || alike.value(c).isDigit(); }))
            options.append(QStringLiteral("5"));
        if ((ch == QLatin1Char('1') && next.isLetter()) ||
            (ch == QLatin1Char('l') && next == QLatin1Char('1')) ||
            (i == 0 && ch == QLatin1Char('E') && next.isLower()))
            options.append(QString());
        QStringList longer;
        for (const QString &reading : std::as_const(readings)) {
            for (const QString &option : options)
                longer.append(reading + option);
        }
        readings = longer;
        if (readings.size() > mostReadings)
            return QStringList();
    }
    readings.removeIf([](const QString &reading) { return !pinyinUser.match(reading).hasMatch(); });
    readings.removeDuplicates();
    for (QString &reading : readings)
        reading += address.mid(at);
    return readings;
}

QString removeMatches(const QRegularExpression &pattern, const QString &text)
{
    QString out = text;
    out.replace(pattern, QStringLiteral(" "));
    return out;
}

// A web address printed after the e-mail address behind an e-mail label,
// without a label of its own: the rest of the text is a web address, or a
// host name and nothing more.
QString webAfterEmail(const QString &text)
{
    if (!emailPattern().match(text).hasMatch())
        return QString();
    static const QRegularExpression signs(QStringLiteral("^[^A-Za-z0-9]+|[^A-Za-z0-9/]+$"));
    QString rest = removeMatches(emailPattern(), text);
    rest.remove(signs);
    const QString web = firstMatch(webPattern(), rest);
    if (!web.isEmpty())
        return web;
    const QRegularExpressionMatch host = hostPattern().match(rest);
    return host.hasMatch() && host.capturedLength() == rest.size() ? rest : QString();
}

// A number found in a text, with where it stood.
struct FoundNumber
{
    PhoneNumber number;
    qsizetype start;
    qsizetype end;
};

std::vector<FoundNumber> findNumbers(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    PhoneNumberMatcher matcher(*util, utf8.toStdString(), "CN", PhoneNumberMatcher::VALID,
                               std::numeric_limits<int>::max());
    std::vector<FoundNumber> numbers;
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        const qsizetype start = QString::fromUtf8(utf8.left(match.start())).size();
        const qsizetype end =
            start + QString::fromUtf8(QByteArray::fromStdString(match.raw_string())).size();
        numbers.push_back({match.number(), start, end});
    }
    return numbers;
}

QString numberText(const PhoneNumber &number)
{
    PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    std::string national;
    util->GetNationalSignificantNumber(number, &national);
    QString text;
    if (number.country_code() == 86) {
        const int areaCode = util->GetLengthOfGeographicalAreaCode(number);
        if (util->GetNumberType(number) == PhoneNumberUtil::MOBILE) {
            text = QString::fromStdString(national);
        } else if (areaCode > 0) {
            text = QStringLiteral("0%1-%2").arg(
                QString::fromStdString(national.substr(0, std::size_t(areaCode))),
                QString::fromStdString(national.substr(std::size_t(areaCode))));
        } else {
            std::string formatted;
            util->Format(number, PhoneNumberUtil::NATIONAL, &formatted);
            text = QString::fromStdString(formatted).replace(QLatin1Char(' '), QLatin1Char('-'));
        }
    } else {
        text = QStringLiteral("00%1-%2")
                   .arg(number.country_code())
                   .arg(QString::fromStdString(national));
    }
    if (number.has_extension()) {
        const QString withExtension =
            text + QLatin1Char('-') + QString::fromStdString(number.extension());
        if (fitToField(field::JPhone, withExtension) == withExtension)
            text = withExtension;
    }
    return text;
}

bool isMobile(const PhoneNumber &number)
{
    return PhoneNumberUtil::GetInstance()->GetNumberType(number) == PhoneNumberUtil::MOBILE;
}

// The city a fixed line's area code belongs to, as the geocoder names it:
// 杭州 of 浙江省杭州市, Hangzhou of "Hangzhou, Zhejiang".
QString cityOfNumber(const PhoneNumber &number, bool chinese)
{
    static const i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
    if (number.country_code() != 86 ||
        PhoneNumberUtil::GetInstance()->GetLengthOfGeographicalAreaCode(number) <= 0)
        return QString();
    const icu::Locale locale = chinese ? icu::Locale("zh", "CN") : icu::Locale("en");
    // An area code that two cities share names both: 四川省成都市、资阳市.
    QString place = QString::fromStdString(geocoder.GetDescriptionForNumber(number, locale))
                        .section(QChar(u'、'), 0, 0);
    if (chinese) {
        static const QRegularExpression city(
            QStringLiteral("^(?:.+?(?:省|自治区))?(?<city>[^省区]+?)(?:市|地区|自治州|盟)$"));
        const QRegularExpressionMatch match = city.match(place);
        return match.hasMatch() ? match.captured(QStringLiteral("city")) : QString();
    }
    // "Zhuzhou/Changsha/Xiangtan, Hunan": a code that several cities share
    // names no one of them.
    place = place.section(QLatin1Char(','), 0, 0).trimmed();
    return place == QLatin1String("China") || place.contains(QLatin1Char('/')) ? QString() : place;
}

// Words that tell what an unlabelled text is.
const QStringList &companyWords()
{
    static const QStringList words = {
        QStringLiteral("公司"),   QStringLiteral("集团"),   QStringLiteral("有限"),
        QStringLiteral("大学"),   QStringLiteral("学院"),   QStringLiteral("研究所"),
        QStringLiteral("研究院"), QStringLiteral("银行"),   QStringLiteral("医院"),
        QStringLiteral("事务所"), QStringLiteral("协会"),   QStringLiteral("商行"),
        QStringLiteral("工作室"), QStringLiteral("出版社"), QStringLiteral("委员会"),
        QStringLiteral("学校"),   QStringLiteral("酒店"),   QStringLiteral("商会"),
        QStringLiteral("厂"),     QStringLiteral("中学"),   QStringLiteral("小学"),
        QStringLiteral("幼儿园"), QStringLiteral("诊所"),   QStringLiteral("药房"),
    };
    return words;
}

const QRegularExpression &latinCompanyPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:Co\\.?,?\\s*Ltd|Ltd|Limited|Inc|Incorporated|Corp|Corporation|"
                       "Company|Group|LLC|LLP|GmbH|PLC|University|College|Bank|Hospital|"
                       "Institute|Association|Studio|Firm)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QStringList &deptEndings()
{
    static const QStringList words = {
        QStringLiteral("事业部"), QStringLiteral("部"),     QStringLiteral("处"),
        QStringLiteral("中心"),   QStringLiteral("科"),     QStringLiteral("办公室"),
        QStringLiteral("总经办"), QStringLiteral("事业群"), QStringLiteral("分公司"),
    };
    return words;
}

const QRegularExpression &latinDeptPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:Department|Dept|Division|Center|Centre|Office|Unit|Team)\\b\\.?"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QStringList &jobWords()
{
    static const QStringList words = {
        QStringLiteral("经理"),     QStringLiteral("总监"),   QStringLiteral("主任"),
        QStringLiteral("工程师"),   QStringLiteral("董事长"), QStringLiteral("主管"),
        QStringLiteral("总裁"),     QStringLiteral("董事"),   QStringLiteral("总经理"),
        QStringLiteral("秘书"),     QStringLiteral("会计"),   QStringLiteral("顾问"),
        QStringLiteral("专员"),     QStringLiteral("助理"),   QStringLiteral("代表"),
        QStringLiteral("设计师"),   QStringLiteral("教授"),   QStringLiteral("讲师"),
        QStringLiteral("律师"),     QStringLiteral("医师"),   QStringLiteral("部长"),
        QStringLiteral("处长"),     QStringLiteral("科长"),   QStringLiteral("院长"),
        QStringLiteral("校长"),     QStringLiteral("厂长"),   QStringLiteral("店长"),
        QStringLiteral("行长"),     QStringLiteral("主席"),   QStringLiteral("业务员"),
        QStringLiteral("合伙人"),   QStringLiteral("创始人"), QStringLiteral("监事"),
        QStringLiteral("架构师"),   QStringLiteral("分析师"), QStringLiteral("策划"),
        QStringLiteral("编辑"),     QStringLiteral("记者"),   QStringLiteral("老师"),
        QStringLiteral("总工"),     QStringLiteral("组长"),   QStringLiteral("会计师"),
        QStringLiteral("研究员"),   QStringLiteral("规划师"), QStringLiteral("建筑师"),
        QStringLiteral("翻译"),     QStringLiteral("出纳"),   QStringLiteral("医生"),
        QStringLiteral("护士长"),   QStringLiteral("经纪人"), QStringLiteral("掌柜"),
        QStringLiteral("主编"),     QStringLiteral("书记"),   QStringLiteral("秘书长"),
        QStringLiteral("理事"),     QStringLiteral("会长"),   QStringLiteral("执行官"),
        QStringLiteral("技术支持"),
    };
    return words;
}

const QRegularExpression &latinJobPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "\\b(?:Manager|Director|Engineer|President|Chairman|Chairwoman|CEO|CTO|CFO|COO|"
            "CIO|VP|Consultant|Officer|Representative|Assistant|Specialist|Partner|Head|"
            "Architect|Designer|Lawyer|Attorney|Professor|Lecturer|Supervisor|Secretary|"
            "Accountant|Analyst|Founder|Executive|Coordinator|Administrator|Editor|Advisor|"
            "Adviser|Agent|Developer|Scientist|Researcher|Doctor|Sales|Owner|Head of|Deputy|"
            "Vice|Senior|Chief|Associate)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The usual departments of a company, named by what they do without a word
// for department: a line that is one of them and nothing more.
const QRegularExpression &latinFunctionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:Administration|Human Resources|HR|Finance|Accounting|Marketing|"
                       "Purchasing|Procurement|Logistics|Operations|Legal|Customer Service|"
                       "Public Relations|Research and Development|R&D|International Business|"
                       "Business Development|Information Technology|"
                       "Quality (?:Management|Assurance|Control))$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Words that begin a title and nothing else: Head of Department is a title.
const QRegularExpression &latinTitleStart()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:Head of|Deputy|Vice|Senior|Chief|Associate)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QStringList &addressWords()
{
    static const QStringList words = {
        QStringLiteral("省"),   QStringLiteral("市"),   QStringLiteral("区"),
        QStringLiteral("县"),   QStringLiteral("路"),   QStringLiteral("街"),
        QStringLiteral("号"),   QStringLiteral("大厦"), QStringLiteral("室"),
        QStringLiteral("大道"), QStringLiteral("弄"),   QStringLiteral("巷"),
        QStringLiteral("镇"),   QStringLiteral("楼"),   QStringLiteral("层"),
        QStringLiteral("座"),   QStringLiteral("园"),   QStringLiteral("村"),
        QStringLiteral("乡"),   QStringLiteral("广场"), QStringLiteral("中心"),
    };
    return words;
}

const QRegularExpression &latinAddressPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:Road|Rd|Street|St|Avenue|Ave|Lane|District|Building|Bldg|Floor|"
                       "Room|Rm|Suite|Tower|Plaza|Block|Park|Province|Zone|Village|Town|"
                       "County|Boulevard|Blvd|Way|Square|Center|Centre)\\b\\.?"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The city of a Latin address: its last part before the country and the
// postcode, when that part is a place name and no street or district.
QString latinCity(const QString &address)
{
    static const QRegularExpression country(
        QStringLiteral("^(?:P\\.?\\s?R\\.?\\s?)?China$|^PRC$|^\\d{6}$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression postcode(QStringLiteral("\\s*\\b\\d{6}\\b\\s*"));
    static const QRegularExpression place(QStringLiteral("^[A-Z][A-Za-z']+(?: [A-Z][A-Za-z']+)?$"));
    QStringList parts = address.split(QLatin1Char(','), Qt::SkipEmptyParts);
    while (!parts.isEmpty()) {
        QString last = parts.last().trimmed();
        last.remove(postcode);
        if (!last.isEmpty() && !country.match(last).hasMatch())
            break;
        parts.removeLast();
    }
    if (parts.size() < 2)
        return QString();
    QString last = parts.last().trimmed();
    last.remove(postcode);
    if (!place.match(last).hasMatch() || latinAddressPattern().match(last).hasMatch())
        return QString();
    return last;
}

int addressScore(const QString &text)
{
    int score = 0;
    for (const QString &word : addressWords())
        score += int(text.count(word));
    return score;
}

bool hasAny(const QString &text, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(),
                       [&text](const QString &word) { return text.contains(word); });
}

// Latin letters outside e-mail and web addresses.
int latinLetterCount(const QString &text)
{
    QString words = removeMatches(emailPattern(), text);
    words = removeMatches(webPattern(), words);
    return int(std::count_if(words.begin(), words.end(), [](QChar ch) {
        return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
               (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
    }));
}

bool hasDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
}

const QString &surnames()
{
    static const QString names =
        QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘"
                       "于蒋蔡余杜叶程苏魏"
                       "吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付傅方白邹孟熊秦邱江尹薛闫阎段雷侯龙"
                       "史陶黎贺顾毛郝龚邵万"
                       "钱严覃武戴莫孔向汤常温康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟殷詹申欧耿"
                       "关兰焦俞左柳甘祝包"
                       "宁尚符舒阮柯纪梅童凌毕单季裴霍涂成苗谷盛曲翁冉骆蓝路游辛靳管柴蒙鲍华喻祁蒲"
                       "房滕屈饶解牟艾尤阳"
                       "时穆农司卓古吉缪简车项连芦麦褚娄窦戚岑景党宫费卜冷晏席卫米柏宗瞿桂全佟应臧"
                       "闵苟邬边卞姬师和仇"
                       "栾隋商刁沙荣巫寇桑郎甄丛仲虞敖巩明佘池查麻苑迟邝官封谈匡鞠惠荆乐冀郁胥南班"
                       "储原栗燕楚鄢劳谌奚"
                       "皮粟冼蔺楼盘满闻位厉伊仝区郜海阚花权强帅屠豆朴盖练廉禹井祖漆巴丰支卿国狄平"
                       "计索宣晋相初门云容"
                       "敬来扈晁芮都普阙浦戈伏鹿薄邸雍辜羊阿乌母裘亓修邰赫杭况那宿鲜印逯隆茹诸战慕"
                       "危玉银亢嵇公哈湛宾"
                       "戎勾茅利於呼居揭干但尉冶斯元束檀衣信展阴昝智幸奉植衡富尧闭由");
    return names;
}

const QStringList &compoundSurnames()
{
    static const QStringList names = {
        QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("上官"),
        QStringLiteral("诸葛"), QStringLiteral("东方"), QStringLiteral("皇甫"),
        QStringLiteral("慕容"), QStringLiteral("令狐"), QStringLiteral("夏侯"),
        QStringLiteral("尉迟"), QStringLiteral("公孙"), QStringLiteral("长孙"),
        QStringLiteral("宇文"), QStringLiteral("司徒"), QStringLiteral("澹台"),
        QStringLiteral("端木"), QStringLiteral("申屠"), QStringLiteral("轩辕"),
    };
    return names;
}

// Common words on cards that begin with a character that is also a surname.
const QStringList &wordsLikeNames()
{
    static const QStringList words = {
        QStringLiteral("项目"), QStringLiteral("管理"), QStringLiteral("国际"),
        QStringLiteral("高级"), QStringLiteral("高新"), QStringLiteral("董事"),
        QStringLiteral("华东"), QStringLiteral("华南"), QStringLiteral("华北"),
        QStringLiteral("金融"), QStringLiteral("文化"), QStringLiteral("安全"),
        QStringLiteral("信息"), QStringLiteral("程序"), QStringLiteral("江南"),
        QStringLiteral("海外"), QStringLiteral("商务"), QStringLiteral("区域"),
        QStringLiteral("成都"), QStringLiteral("常务"), QStringLiteral("季度"),
        QStringLiteral("于是"), QStringLiteral("和平"), QStringLiteral("宁波"),
        QStringLiteral("南京"), QStringLiteral("广州"), QStringLiteral("长沙"),
        QStringLiteral("合肥"), QStringLiteral("武汉"), QStringLiteral("苏州"),
    };
    return words;
}

// A title word with at most two characters before it: 经理, 销售经理,
// 副总经理, 首席执行官.
bool isPlainTitle(const QString &text)
{
    return std::any_of(jobWords().begin(), jobWords().end(), [&text](const QString &word) {
        return text.endsWith(word) && text.size() - word.size() <= 2;
    });
}

// Whether a title word begins in one part of Chinese characters and ends in
// the next: recognition cut it (总 监).
bool jobWordAcross(const QString &before, const QString &after)
{
    if (hanCount(before) != before.size() || hanCount(after) != after.size())
        return false;
    const QString joined = before + after;
    return std::any_of(jobWords().begin(), jobWords().end(), [&](const QString &word) {
        for (qsizetype at = joined.indexOf(word); at >= 0; at = joined.indexOf(word, at + 1)) {
            if (at < before.size() && at + word.size() > before.size())
                return true;
        }
        return false;
    });
}

bool endsWithDeptEnding(const QString &text)
{
    return std::any_of(deptEndings().begin(), deptEndings().end(),
                       [&text](const QString &end) { return text.endsWith(end); });
}

// Two to four Chinese characters that begin with a surname; four only behind
// a surname of two characters.
bool looksLikeChineseName(const QString &text)
{
    if (hasAny(text, wordsLikeNames()))
        return false;
    if (text.size() < 2 || text.size() > 4 || hanCount(text) != text.size())
        return false;
    const bool compound = hasAny(text.left(2), compoundSurnames());
    if (text.size() == 4 && !compound)
        return false;
    if (!compound && !surnames().contains(text.at(0)))
        return false;
    return !hasAny(text, companyWords()) && !hasAny(text, jobWords()) &&
           !hasAny(text, deptEndings()) && addressScore(text) == 0;
}

// An ICU transliterator by its identifier, or none where ICU lacks it.
std::unique_ptr<icu::Transliterator> transliterator(const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

// The syllables of a Chinese text in pinyin without tones: 蔡思嘉 is
// cai si jia.
QStringList pinyinOf(const QString &text)
{
    // A transliterator is not to be shared between threads.
    thread_local const std::unique_ptr<icu::Transliterator> toPinyin =
        transliterator("Han-Latin; Latin-ASCII");
    if (!toPinyin)
        return QStringList();
    // The readings of an e-mail address are weighed against the same few
    // names many times over.
    thread_local QHash<QString, QStringList> known;
    if (const auto it = known.constFind(text); it != known.constEnd())
        return *it;
    if (known.size() > 1024)
        known.clear();
    icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), int(text.size()));
    toPinyin->transliterate(unicode);
    const QStringList syllables =
        QString(reinterpret_cast<const QChar *>(unicode.getBuffer()), unicode.length())
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    known.insert(text, syllables);
    return syllables;
}

// Whether an e-mail address is made of a name in Latin letters, as most are
// that carry one: lipingzhong, zhongliping, zhongl83 or liping.zhong for
// Liping Zhong, the family name first or last.
bool emailSpellsLatinName(const QString &email, const QString &name)
{
    static const QRegularExpression notLetters(QStringLiteral("[^a-z]"));
    QString user = email.section(QLatin1Char('@'), 0, 0).toLower();
    user.remove(notLetters);
    const QStringList words = name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (user.isEmpty() || words.size() != 2)
        return false;
    for (int family = 0; family < 2; ++family) {
        const QString &last = words.at(family);
        const QString &given = words.at(1 - family);
        if (user == last + given || user == given + last || user == last + given.front() ||
            user == given.front() + last)
            return true;
    }
    return false;
}

// Whether an e-mail address is made of a Chinese name's pinyin, as most are
// that carry a name: caisijia, sijia.cai, caisj, cais88 for 蔡思嘉.
bool emailSpellsName(const QString &email, const QString &name)
{
    static const QRegularExpression notLetters(QStringLiteral("[^a-z]"));
    QString user = email.section(QLatin1Char('@'), 0, 0).toLower();
    user.remove(notLetters);
    const QStringList syllables = pinyinOf(name);
    const int familySize = hasAny(name.left(2), compoundSurnames()) ? 2 : 1;
    if (user.isEmpty() || syllables.size() != name.size() || syllables.size() <= familySize)
        return false;
    const QString family = syllables.mid(0, familySize).join(QString());
    const QString given = syllables.mid(familySize).join(QString());
    QString initials;
    for (const QString &syllable : syllables.mid(familySize))
        initials += syllable.front();
    return user == family + given || user == given + family || user == family + initials ||
           user == family + given.front() || user == initials + family;
}

// The readings in pinyin of a Chinese character: ICU's, and for a
// character read two ways the other one that names and brands use (长 is
// zhang and chang, 晟 cheng and sheng).
// The readings of characters that a company's brand has besides the one
// the transliteration gives (晟 is cheng and sheng).
const QHash<QChar, QString> &otherReadings()
{
    static const QHash<QChar, QString> others = {
        {QChar(u'长'), QStringLiteral("chang")}, {QChar(u'乐'), QStringLiteral("yue")},
        {QChar(u'重'), QStringLiteral("chong")}, {QChar(u'晟'), QStringLiteral("sheng")},
        {QChar(u'行'), QStringLiteral("hang")},  {QChar(u'曾'), QStringLiteral("zeng")},
        {QChar(u'单'), QStringLiteral("shan")},  {QChar(u'解'), QStringLiteral("xie")},
        {QChar(u'厦'), QStringLiteral("xia")},   {QChar(u'会'), QStringLiteral("kuai")},
        {QChar(u'朝'), QStringLiteral("zhao")},  {QChar(u'传'), QStringLiteral("zhuan")},
        {QChar(u'藏'), QStringLiteral("zang")},  {QChar(u'调'), QStringLiteral("tiao")},
        {QChar(u'都'), QStringLiteral("du")},    {QChar(u'盛'), QStringLiteral("cheng")},
        {QChar(u'查'), QStringLiteral("zha")},   {QChar(u'朴'), QStringLiteral("piao")},
        {QChar(u'翟'), QStringLiteral("zhai")},  {QChar(u'覃'), QStringLiteral("qin")},
    };
    return others;
}

// Whether a character is read with ü (吕 lǚ, 铝 lǚ). pinyinOf() writes u in
// its place, the syllable of a dozen other characters too (路, 陆, 鹭).
bool readWithUmlaut(QChar ch)
{
    thread_local const std::unique_ptr<icu::Transliterator> toPinyin =
        transliterator("Han-Latin; NFD");
    if (!toPinyin)
        return false;
    icu::UnicodeString unicode(char16_t(ch.unicode()));
    toPinyin->transliterate(unicode);
    return unicode.indexOf(char16_t(0x0308)) >= 0;
}

QStringList readingsOf(QChar ch)
{
    const QHash<QChar, QString> &others = otherReadings();
    QStringList readings = pinyinOf(QString(ch));
    if (readings.size() != 1)
        return QStringList();
    if (const auto it = others.constFind(ch); it != others.constEnd())
        readings.append(*it);
    return readings;
}

bool isPinyinSyllable(const QString &text)
{
    static const QRegularExpression syllable(
        QStringLiteral("^(?:zh|ch|sh|[bpmfdtnlgkhjqxrzcsyw])?(?:iang|iong|uang|ang|eng|ong|ing|"
                       "iao|ian|uai|uan|ai|ei|ao|ou|an|en|er|ia|ie|iu|in|ua|uo|ui|un|ve|ue|a|o|"
                       "e|i|u|v)$"));
    return syllable.match(text).hasMatch();
}

// Whether a word is pinyin: syllables of Mandarin one after another, as
// Unihan reads Chinese characters. The syllables without a vowel (m, n, ng,
// hm of interjections) count for none: most pairs of letters would be pinyin.
bool spelledInPinyin(const QString &word)
{
    static const QRegularExpression vowel(QStringLiteral("[aeiouv]"));
    const cardfind::Pinyin &pinyin = cardfind::Pinyin::instance();
    std::vector<bool> reached(std::size_t(word.size() + 1), false);
    reached[0] = true;
    for (qsizetype end = 1; end <= word.size(); ++end) {
        for (qsizetype size = 1; size <= 6 && size <= end && !reached[std::size_t(end)]; ++size) {
            const QString syllable = word.mid(end - size, size);
            reached[std::size_t(end)] = reached[std::size_t(end - size)] &&
                                        syllable.contains(vowel) &&
                                        pinyin.syllableIndex(syllable.toStdString()) >= 0;
        }
    }
    return !word.isEmpty() && reached[std::size_t(word.size())];
}

// The English words of Debian's word list (wamerican) in small letters, of
// two letters or more. Empty where the list is not installed.
const QSet<QString> &englishWords()
{
    static const QSet<QString> words = [] {
        static const QRegularExpression small(QStringLiteral("^[a-z]{2,}$"));
        QSet<QString> found;
        QFile file(QStringLiteral("/usr/share/dict/american-english"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return found;
        while (!file.atEnd()) {
            const QString word = QString::fromUtf8(file.readLine()).trimmed();
            if (small.match(word).hasMatch())
                found.insert(word);
        }
        return found;
    }();
    return words;
}

// Whether a part of a host name is a brand in pinyin: pinyin, or pinyin of
// four letters or more with an English word behind it (boqingit).
bool brandInPinyin(const QString &part)
{
    if (spelledInPinyin(part))
        return true;
    for (qsizetype split = 4; split + 2 <= part.size(); ++split) {
        if (englishWords().contains(part.mid(split)) && spelledInPinyin(part.left(split)))
            return true;
    }
    return false;
}

// How many parts of a host name's first label (parted by dashes) are pinyin:
// the brand of a Chinese company's domain mostly is.
int pinyinParts(const QString &host)
{
    const QStringList parts = host.section(QLatin1Char('.'), 0, 0).split(QLatin1Char('-'));
    return int(std::count_if(parts.begin(), parts.end(), spelledInPinyin));
}

// A host name whose first label has a part that is no pinyin but would be
// with one g read for a q, or a v for a y, or the other way round (xingging
// for xingqing, bogingit for boqingit): that part with the letter swapped,
// where one swap does it.
QString hostInPinyin(const QString &host)
{
    const qsizetype labelEnd = host.indexOf(QLatin1Char('.'));
    if (labelEnd <= 0)
        return host;
    QStringList parts = host.left(labelEnd).split(QLatin1Char('-'));
    for (QString &part : parts) {
        if (part.size() < 4 || brandInPinyin(part))
            continue;
        QStringList swapped;
        for (qsizetype i = 0; i < part.size(); ++i) {
            // Host names are in small letters: only a small letter taken for
            // another counts.
            const QChar alike = lookAlikes().value(part.at(i));
            if (!alike.isLower())
                continue;
            QString other = part;
            other[i] = alike;
            if (brandInPinyin(other))
                swapped.append(other);
        }
        if (swapped.size() == 1)
            part = swapped.front();
    }
    return parts.join(QLatin1Char('-')) + host.mid(labelEnd);
}

// How a company's domain spells its Chinese name.
enum class Spelling
{
    None,       // not at all: the domain is no pinyin of the name
    Spelled,    // two characters of the name in a row, or more, begin it
    Misspelled, // as they would but for one character, whose place in the
                // domain holds another syllable: that character is misread
};

struct BrandSpelling
{
    Spelling spelling = Spelling::None;
    QString spelled; // the characters the domain spells
    // Where misspelled: the character misread, and the syllables the domain
    // may have in its place.
    QChar misread;
    QStringList syllables;
};

// Company domains are mostly the pinyin of the company's brand (睿源 of
// ruiyuan-soft.com.cn); the letters that begin the domain's first part are
// matched with the pinyin of runs of the name's characters. A run spelled
// whole confirms its characters; a run spelled but for one character, where
// no run is spelled whole, shows that character misread.
BrandSpelling brandSpelling(const QString &company, const QString &host)
{
    static const QRegularExpression leadingLetters(QStringLiteral("^[a-z]+"));
    const QString label = leadingLetters.match(host).captured();
    BrandSpelling found;
    if (label.size() < 4)
        return found;
    // The longest run from character i spelled from the label's position at
    // on, with at most `misses` characters whose place holds another
    // syllable; the run's length, and whether it used the miss.
    struct Run
    {
        int length = 0;
        bool missed = false;
        qsizetype missedAt = -1;
        QStringList syllables;
    };
    std::vector<QStringList> readings;
    for (const QChar ch : company)
        readings.push_back(isHan(ch) ? readingsOf(ch) : QStringList());
    const std::function<Run(qsizetype, qsizetype, bool)> spell = [&](qsizetype i, qsizetype at,
                                                                     bool miss) {
        Run best;
        if (i >= company.size() || at >= label.size() || readings[std::size_t(i)].isEmpty())
            return best;
        for (const QString &reading : readings[std::size_t(i)]) {
            if (label.mid(at, reading.size()) != reading)
                continue;
            Run rest = spell(i + 1, at + reading.size(), miss);
            if (rest.length + 1 > best.length)
                best = {rest.length + 1, rest.missed, rest.missedAt, rest.syllables};
        }
        if (miss && best.length < 2) {
            for (qsizetype size = 1; size <= 6 && at + size <= label.size(); ++size) {
                if (!isPinyinSyllable(label.mid(at, size)))
                    continue;
                const Run rest = spell(i + 1, at + size, false);
                if (rest.length + 1 > best.length)
                    best = {rest.length + 1, true, i, {label.mid(at, size)}};
                else if (rest.length + 1 == best.length && best.missedAt == i)
                    best.syllables.append(label.mid(at, size));
            }
        }
        return best;
    };
    for (qsizetype i = 0; i < company.size(); ++i) {
        const Run whole = spell(i, 0, false);
        if (whole.length >= 2) {
            found.spelling = Spelling::Spelled;
            found.spelled = company.mid(i, whole.length);
            return found;
        }
    }
    for (qsizetype i = 0; i < company.size(); ++i) {
        const Run near = spell(i, 0, true);
        if (near.length >= 2 && near.missed) {
            found.spelling = Spelling::Misspelled;
            found.spelled = company.mid(i, near.length);
            found.misread = company.at(near.missedAt);
            found.syllables = near.syllables;
            break;
        }
    }
    return found;
}

// The characters of the GB 2312 character set, in which nearly every
// company name is written, each followed by a space.
QString commonCharacters()
{
    QByteArray codes;
    for (int row = 0xB0; row <= 0xF7; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            codes += char(row);
            codes += char(cell);
            codes += ' ';
        }
    }
    QByteArray text(codes.size() * 2, '\0');
    iconv_t convert = iconv_open("UTF-8", "GB2312");
    if (convert == iconv_t(-1))
        return QString();
    char *in = codes.data();
    std::size_t inLeft = std::size_t(codes.size());
    char *out = text.data();
    std::size_t outLeft = std::size_t(text.size());
    // A code of the rows' last places that names no character is left out.
    while (inLeft > 0 && iconv(convert, &in, &inLeft, &out, &outLeft) == std::size_t(-1)) {
        const std::size_t skip = std::min<std::size_t>(inLeft, 3);
        in += skip;
        inLeft -= skip;
    }
    iconv_close(convert);
    text.truncate(text.size() - qsizetype(outLeft));
    return QString::fromUtf8(text);
}

// Every common Chinese character with a syllable as its pinyin.
QString charactersSpelling(const QString &syllable)
{
    static const QHash<QString, QString> bySyllable = [] {
        const QString all = commonCharacters();
        QHash<QString, QString> characters;
        const QStringList syllables = pinyinOf(all);
        if (syllables.size() != all.size() / 2)
            return characters;
        for (qsizetype i = 0; i < syllables.size(); ++i)
            characters[syllables.at(i)] += all.at(2 * i);
        const QHash<QChar, QString> &others = otherReadings();
        for (auto it = others.constBegin(); it != others.constEnd(); ++it)
            characters[it.value()] += it.key();
        return characters;
    }();
    return bySyllable.value(syllable);
}

bool looksLikeLatinName(const QString &text)
{
    static const QRegularExpression name(
        QStringLiteral("^[A-Z][A-Za-z'-]+(?: [A-Z]\\.)?(?: [A-Z][A-Za-z'-]+){1,2}$"));
    return name.match(text).hasMatch() && !latinCompanyPattern().match(text).hasMatch() &&
           !latinJobPattern().match(text).hasMatch() &&
           !latinDeptPattern().match(text).hasMatch() &&
           !latinFunctionPattern().match(text).hasMatch() &&
           !latinAddressPattern().match(text).hasMatch();
}

// Recognition is unsure of a line read with less confidence than this: no
// name, department, title or address is guessed from it, and no e-mail or
// web address taken from it (one letter read wrong spoils them).
constexpr int minGuessConfidence = 75;
// An e-mail or web address from a line read with at least this confidence
// counts when the other address confirms its domain.
constexpr int minAgreedConfidence = 60;
// A company name or an address is long, and one character read wrong spoils
// it: it is taken only from a line read with at least this confidence.
constexpr int minLongValueConfidence = 85;

// A part of a line: the text behind one label, or text behind none.
struct Segment
{
    int line;
    Kind kind;
    QString text;
    QString read;           // the text as read, before anything was taken from it
    bool continued = false; // ends in a comma: goes on in the next line
    bool used = false;      // taken as the rest of an address
};

class CardText
{
public:
    explicit CardText(const std::vector<TextLine> &lines)
    {
        int hanTotal = 0;
        int latinLetters = 0;
        for (const TextLine &line : lines) {
            const QString text = plainLine(line.text);
            if (text.isEmpty())
                continue;
            hanTotal += hanCount(text);
            latinLetters += latinLetterCount(text);
            m_heights.push_back(line.box.height());
            m_confidences.push_back(line.confidence);
            m_unsureChars.push_back(line.unsure);
            m_choices.push_back(line.choices);
            m_alternatives.push_back(line.alternatives);
            m_lineIndex.push_back(int(&line - lines.data()));
            const int index = int(m_heights.size()) - 1;
            const std::vector<LabelFinder::Found> labels = labelFinder().find(text);
            qsizetype at = 0;
            Kind kind = Kind::None;
            for (const LabelFinder::Found &label : labels) {
                addSegment(index, kind, text.mid(at, label.start - at));
                kind = label.kind;
                at = label.end;
            }
            addSegment(index, kind, text.mid(at));
        }
        // A Chinese character says about as much as three Latin letters.
        m_chinese = hanTotal >= 2 && hanTotal * 3 >= latinLetters;
        if (!m_heights.empty()) {
            std::vector<int> heights = m_heights;
            const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
            std::nth_element(heights.begin(), middle, heights.end());
            m_commonHeight = *middle;
        }
    }

    CardValues values()
    {
        takeLabelled();
        takePatterns();
        takeAgreedAddresses();
        takeWebWithoutEnd();
        takeHostsInPinyin();
        takeWords();
        takeEmailByNameAndBrand();
        takeEmailByName();
        dropMisreadBuilding();
        findCity();
        for (int f = 0; f < field::Count; ++f)
            m_values[std::size_t(f)] = fitToField(f, withoutHanSpaces(m_values[std::size_t(f)]));
        return m_values;
    }

    // The line of a company name whose brand the domain spells but for
    // characters misread, the characters misread and every character that
    // the domain's syllables spell. After values(), while no company name
    // was taken.
    BrandReread brandReread() const
    {
        const QString host = companyHost();
        if (!m_chinese || !m_values[std::size_t(field::Dept)].isEmpty() || host.isEmpty())
            return BrandReread();
        for (const Segment &segment : m_segments) {
            if ((segment.kind != Kind::None && segment.kind != Kind::Company) ||
                (segment.kind == Kind::None && !isCompany(segment.text)))
                continue;
            const QString name = withoutHanSpaces(companyPart(segment.text));
            const BrandSpelling brand = brandSpelling(name, host);
            if (brand.spelling != Spelling::Misspelled)
                continue;
            QString spelling;
            for (const QString &syllable : brand.syllables)
                spelling += charactersSpelling(syllable);
            return {m_lineIndex[std::size_t(segment.line)], brand.misread, spelling};
        }
        return BrandReread();
    }

private:
    void addSegment(int line, Kind kind, const QString &text)
    {
        const QString trimmed = trimSeparators(text);
        if (!trimmed.isEmpty() || kind != Kind::None)
            m_segments.push_back(
                {line, kind, trimmed, trimmed, text.trimmed().endsWith(QLatin1Char(','))});
    }

    QString &value(int f) { return m_values[std::size_t(f)]; }

    bool sure(const Segment &segment) const
    {
        return m_confidences[std::size_t(segment.line)] >= minLongValueConfidence;
    }

    bool fairlySure(const Segment &segment) const
    {
        return m_confidences[std::size_t(segment.line)] >= minGuessConfidence;
    }

    void put(int f, const QString &text)
    {
        const QString trimmed = trimSeparators(text);
        if (value(f).isEmpty() && !trimmed.isEmpty())
            value(f) = trimmed;
    }

    // The phone numbers of a text by the kind its label names. A number with
    // a dot among its digits (023 66.18 3815) from a line recognition is
    // unsure of has a digit misread as the dot or beside it.
    void putPhones(Kind kind, const QString &text, const Segment &segment)
    {
        static const QRegularExpression dotInside(QStringLiteral("\\d\\.\\d"));
        for (const FoundNumber &found : findNumbers(text)) {
            if (!fairlySure(segment) &&
                dotInside.match(text.mid(found.start, found.end - found.start)).hasMatch())
                continue;
            const QString number = numberText(found.number);
            switch (kind) {
            case Kind::Office:
                put(field::JPhone, number);
                break;
            case Kind::OfficeFax:
                put(field::JPhone, number);
                put(field::Fax, number);
                break;
            case Kind::Mobile:
                put(field::Moblio, number);
                break;
            case Kind::Fax:
                put(field::Fax, number);
                break;
            case Kind::HomePhone:
                put(field::HPhone, number);
                break;
            default:
                if (isMobile(found.number))
                    put(field::Moblio, number);
                else
                    put(field::JPhone, number);
                break;
            }
            if (!isMobile(found.number) && m_officeNumber.country_code() == 0 &&
                (kind == Kind::Office || kind == Kind::OfficeFax || kind == Kind::Fax ||
                 kind == Kind::None))
                m_officeNumber = found.number;
        }
    }

    // An e-mail or web address from a fairly sure line is taken; one from an
    // unsure line is kept aside, for the other address to confirm.
    void putAddress(int f, const QString &address, const Segment &segment)
    {
        if (address.isEmpty())
            return;
        if (fairlySure(segment)) {
            if (value(f).isEmpty())
                m_addressConfidence[std::size_t(f)] = m_confidences[std::size_t(segment.line)];
            put(f, addressCase(address));
        } else if (m_confidences[std::size_t(segment.line)] >= minAgreedConfidence &&
                   m_unsure[std::size_t(f)].isEmpty())
            m_unsure[std::size_t(f)] = addressCase(address);
    }

    // A card's e-mail address mostly has the domain of its web address. Read
    // from two places, the same domain is no misreading: an unsure address
    // whose domain the other address has is taken. An at sign read as a
    // letter (a, c, o, u), a digit or ".c" before the web address's domain is one
    // again.
    void takeAgreedAddresses()
    {
        const QString unsureEmail = m_unsure[std::size_t(field::E_Mail)];
        const QString unsureWeb = m_unsure[std::size_t(field::WWW)];
        const QString email = value(field::E_Mail).isEmpty() ? unsureEmail : value(field::E_Mail);
        const QString web = value(field::WWW).isEmpty() ? unsureWeb : value(field::WWW);
        const QString host = hostOf(web);
        if (!email.isEmpty() && !web.isEmpty() && email.section(QLatin1Char('@'), 1) == host) {
            put(field::E_Mail, email);
            put(field::WWW, web);
        }
        dropNearDomain();
        if (!value(field::E_Mail).isEmpty() || host.isEmpty() || web != value(field::WWW))
            return;
        // A letter or digit for the at sign stands right between the two
        // parts; behind an e-mail label the at sign may be lost altogether.
        const QRegularExpression lostAt(
            QStringLiteral("(?<![A-Za-z0-9._-])([A-Za-z0-9][A-Za-z0-9._-]*?)(?<![.-])"
                           "(?:([acouO0©®])|\\s*(@|\\.c)\\s*|)%1(?![A-Za-z0-9.-])")
                .arg(QRegularExpression::escape(host)),
            QRegularExpression::CaseInsensitiveOption);
        for (const Segment &segment : m_segments) {
            if ((segment.kind != Kind::Email && segment.kind != Kind::None) ||
                m_confidences[std::size_t(segment.line)] < minAgreedConfidence)
                continue;
            const QRegularExpressionMatch match = lostAt.match(segment.read);
            if (!match.hasMatch())
                continue;
            // A word before the address may be a part of it that recognition
            // set apart: the address is unsure.
            static const QRegularExpression wordBefore(QStringLiteral("[A-Za-z0-9._-]\\s+$"));
            const QString before = segment.read.left(match.capturedStart());
            if (segment.kind == Kind::Email ? !before.trimmed().isEmpty()
                                            : wordBefore.match(before).hasMatch())
                continue;
            // A capital behind small letters where the at sign was lost
            // (yangpengyanG) is the at sign misread.
            static const QRegularExpression capitalAt(QStringLiteral("(?<=[a-z])[A-Z]$"));
            QString user = match.captured(1);
            if (match.capturedLength(2) == 0 && match.capturedLength(3) == 0)
                user.remove(capitalAt);
            const QString email = user + QLatin1Char('@') + host;
            if ((segment.kind == Kind::Email || match.capturedLength(2) > 0 ||
                 match.capturedLength(3) > 0) &&
                !misreadUser(email)) {
                put(field::E_Mail, email);
                return;
            }
        }
    }

    // A company's domain is mostly its brand in pinyin: a letter that keeps
    // the e-mail domain or the web host from being pinyin, where swapping it
    // for its look-alike makes it so, is that look-alike misread.
    void takeHostsInPinyin()
    {
        QString &email = value(field::E_Mail);
        const qsizetype at = email.indexOf(QLatin1Char('@'));
        if (at > 0)
            email = email.left(at + 1) + hostInPinyin(email.mid(at + 1));
        QString &web = value(field::WWW);
        const QString host = hostOf(web);
        const qsizetype hostAt = web.indexOf(host);
        if (!host.isEmpty() && hostAt >= 0)
            web.replace(hostAt, host.size(), hostInPinyin(host));
    }

    // A web address read without its top-level domain (www.shengmen. for
    // www.shengmen.cn) has the e-mail address's domain, where that is the
    // same but for its end.
    void takeWebWithoutEnd()
    {
        const QString domain = value(field::E_Mail).section(QLatin1Char('@'), 1);
        const qsizetype dot = domain.indexOf(QLatin1Char('.'));
        if (!value(field::WWW).isEmpty() || dot <= 0)
            return;
        const QRegularExpression cut(
            QStringLiteral("(?<![A-Za-z0-9.@-])((?:https?://)?www\\.)%1\\.?(?![A-Za-z0-9-])")
                .arg(QRegularExpression::escape(domain.left(dot))),
            QRegularExpression::CaseInsensitiveOption);
        for (const Segment &segment : m_segments) {
            if (segment.kind != Kind::Web && segment.kind != Kind::None)
                continue;
            const QRegularExpressionMatch match = cut.match(segment.read);
            if (match.hasMatch() && fairlySure(segment)) {
                put(field::WWW, match.captured(1).toLower() + domain);
                return;
            }
        }
    }

    // An e-mail domain that differs from the web address's host in a letter
    // or two is one of them misread: the one from the less sure line goes,
    // unless the brand tells which is read right.
    void dropNearDomain()
    {
        const QString domain = value(field::E_Mail).section(QLatin1Char('@'), 1);
        const QString host = hostOf(value(field::WWW));
        if (domain.isEmpty() || host.isEmpty() || domain == host || editDistance(domain, host) > 2)
            return;
        // Where one of them is pinyin in more of its parts (lanqing, where
        // the other reads langing), it is the domain of both.
        const int domainPinyin = pinyinParts(domain);
        const int hostPinyin = pinyinParts(host);
        QString &web = value(field::WWW);
        const qsizetype hostAt = web.indexOf(host);
        if (domainPinyin != hostPinyin && hostAt >= 0) {
            if (domainPinyin > hostPinyin)
                web.replace(hostAt, host.size(), domain);
            else
                value(field::E_Mail) =
                    value(field::E_Mail).section(QLatin1Char('@'), 0, 0) + QLatin1Char('@') + host;
            return;
        }
        const bool webSurer = m_addressConfidence[std::size_t(field::WWW)] >
                              m_addressConfidence[std::size_t(field::E_Mail)];
        value(webSurer ? field::E_Mail : field::WWW).clear();
    }

    // Where an e-mail address whose first part may be misread is kept: the
    // first from a fairly sure line.
    QString *misreadEmail(const Segment &segment)
    {
        return fairlySure(segment) && m_misreadEmail.isEmpty() ? &m_misreadEmail : nullptr;
    }

    // An e-mail address whose first part may hold a misread letter or digit
    // (renwl8@ for renw18@, hanmS0@ for hanm50@), or one that does not spell
    // the card's name as read (liugiang@ for 刘强), is the one way of reading
    // it that spells the name, as most addresses that carry a name do.
    void takeEmailByName()
    {
        const QString &name = value(field::Name);
        QString &email = value(field::E_Mail);
        const QString read = email.isEmpty() ? m_misreadEmail : email;
        if (name.isEmpty()) {
            if (email.isEmpty() && !read.isEmpty())
                email = emailByNameReadings(read);
            return;
        }
        const auto spells = [&name](const QString &address) {
            return hanCount(name) > 0 ? emailSpellsName(address, name)
                                      : emailSpellsLatinName(address, name);
        };
        if (read.isEmpty()) {
            put(field::E_Mail, emailWithMisreadAt(spells));
            return;
        }
        // A 1 in the first part spells no letter of the name: an address
        // that may hold one misread spells it only as read right.
        if (spells(read) && !misreadUser(read)) {
            email = addressCase(read);
            return;
        }
        QStringList spelling;
        for (const QString &reading : userReadings(read)) {
            if (spells(reading))
                spelling.append(reading);
        }
        if (spelling.size() == 1)
            email = addressCase(spelling.front());
    }

    // An e-mail address whose first part may hold a misread letter or digit
    // on a card whose name was not taken: the name is still on the card, read
    // unsurely or in Latin letters beside the Chinese, so the one way of
    // reading the address that spells one of the names the lines may hold is
    // the address (wangl90@ where a line reads 王丽 unsurely, as wang190@
    // spells no name).
    QString emailByNameReadings(const QString &read) const
    {
        const QStringList names = nameReadings();
        QStringList spelling;
        for (const QString &reading : userReadings(read)) {
            if (std::any_of(names.begin(), names.end(), [&reading](const QString &name) {
                    return hanCount(name) > 0 ? emailSpellsName(reading, name)
                                              : emailSpellsLatinName(reading, name);
                }))
                spelling.append(reading);
        }
        return spelling.size() == 1 ? addressCase(spelling.front()) : QString();
    }

    // The names the card's unlabelled lines may hold, however surely read:
    // every part of two to four Chinese characters that begins with a
    // surname, with each character its readings had in place of an unsure
    // one, and every Latin name.
    QStringList nameReadings() const
    {
        // Past this many readings of a part, its readings agree on too little.
        constexpr qsizetype mostReadings = 64;
        QStringList names;
        for (const Segment &segment : m_segments) {
            if (segment.kind != Kind::None)
                continue;
            const QString &unsure = m_unsureChars[std::size_t(segment.line)];
            const QHash<QChar, QString> &choices = m_choices[std::size_t(segment.line)];
            for (const QString &part : lineParts(segment.text)) {
                if (looksLikeLatinName(part))
                    names.append(part);
                for (QString word : chineseParts(part)) {
                    // A sign read beside the name (朱琳雪。) is no part of it.
                    word.removeIf([](QChar ch) { return !isHan(ch); });
                    QStringList readings{QString()};
                    for (const QChar ch : word) {
                        const QString options =
                            unsure.contains(ch) ? choices.value(ch, QString(ch)) : QString(ch);
                        QStringList longer;
                        for (const QString &reading : std::as_const(readings)) {
                            for (const QChar option : options)
                                longer.append(reading + option);
                        }
                        readings = longer;
                        if (readings.size() > mostReadings)
                            break;
                    }
                    if (readings.size() > mostReadings)
                        continue;
                    for (const QString &reading : std::as_const(readings)) {
                        if (looksLikeChineseName(reading))
                            names.append(reading);
                    }
                }
            }
        }
        return names;
    }

    // An e-mail address read too unsurely to be taken alone counts where its
    // first part spells the card's name and its domain the company's brand:
    // the two parts confirm each other, as the web address confirms a
    // domain.
    void takeEmailByNameAndBrand()
    {
        const QString &name = value(field::Name);
        const QString email = m_unsure[std::size_t(field::E_Mail)];
        if (!value(field::E_Mail).isEmpty() || email.isEmpty() || name.isEmpty() ||
            misreadUser(email))
            return;
        const bool spells =
            hanCount(name) > 0 ? emailSpellsName(email, name) : emailSpellsLatinName(email, name);
        const QString domain = email.section(QLatin1Char('@'), 1);
        if (spells && std::any_of(m_companyLines.begin(), m_companyLines.end(),
                                  [&domain](const QString &company) {
                                      return brandSpelling(company, domain).spelling ==
                                             Spelling::Spelled;
                                  }))
            value(field::E_Mail) = email;
    }

    // An address behind an e-mail label whose at sign was read as a letter
    // (yangpengyanGliantianmed.cn): the one place for it where the part
    // before spells the name and a host name in small letters follows.
    template <typename Spells> QString emailWithMisreadAt(const Spells &spells) const
    {
        static const QRegularExpression host(
            QStringLiteral("^[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.(?:com|cn|net|org)$"));
        static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9._-]+$"));
        for (const Segment &segment : m_segments) {
            const QString text = segment.text.trimmed();
            if (segment.kind != Kind::Email || !fairlySure(segment) ||
                text.contains(QLatin1Char('@')) || !word.match(text).hasMatch())
                continue;
            QStringList found;
            for (qsizetype at = 1; at + 1 < text.size(); ++at) {
                const QString address = text.left(at) + QLatin1Char('@') + text.mid(at + 1);
                if (host.match(text.mid(at + 1)).hasMatch() && spells(address))
                    found.append(address);
            }
            if (found.size() == 1)
                return addressCase(found.front());
        }
        return QString();
    }

    void takeLabelled()
    {
        for (Segment &segment : m_segments) {
            const QString &text = segment.text;
            switch (segment.kind) {
            case Kind::None:
            case Kind::Ignore:
                break;
            case Kind::Email:
                putAddress(field::E_Mail, emailIn(text, true, misreadEmail(segment)), segment);
                putAddress(field::WWW, webAfterEmail(text), segment);
                break;
            case Kind::Web: {
                const QString web = firstMatch(webPattern(), text);
                putAddress(field::WWW, web.isEmpty() ? firstMatch(hostPattern(), text) : web,
                           segment);
                break;
            }
            case Kind::Address:
                if (sure(segment) && (hanCount(text) >= 4 || text.size() >= 8))
                    put(field::JAddress, joinedAddress(segment));
                break;
            case Kind::HomeAddress:
                put(field::HAddress, text);
                break;
            case Kind::Scope:
                put(field::Des, scopeText(text));
                break;
            case Kind::Name:
                put(field::Name, text);
                break;
            case Kind::Company: {
                QString replaced;
                QString confirmed;
                const QString company =
                    brandFromBuilding(segment, repairedBrand(segment, text, replaced), confirmed);
                if (companySure(segment, company, replaced, confirmed))
                    put(field::Dept, company);
                break;
            }
            case Kind::Dept:
                put(field::Part, text);
                break;
            case Kind::Job:
                put(field::Job, text);
                break;
            default:
                putPhones(segment.kind, text, segment);
                break;
            }
        }
    }

    // An address that goes on in the next line: the line ends in a comma, or
    // the next line is an unlabelled part of an address.
    QString joinedAddress(const Segment &segment)
    {
        QString address = segment.text;
        const auto it = std::find_if(m_segments.begin(), m_segments.end(),
                                     [&](const Segment &s) { return s.line == segment.line + 1; });
        if (it == m_segments.end() || it->kind != Kind::None || it->used)
            return address;
        const QString &next = it->text;
        if (m_chinese) {
            if (addressScore(next) > 0 && !hasAny(next, companyWords()) && hanCount(next) > 0 &&
                findNumbers(next).empty() && !emailPattern().match(next).hasMatch()) {
                address += next;
                it->used = true;
            }
        } else if (segment.continued || latinAddressPattern().match(next).hasMatch()) {
            address += QStringLiteral(", ") + next;
            it->used = true;
        }
        return address;
    }

    // E-mail, web addresses and phone numbers of unlabelled text; what is
    // left of the text is placed by its words.
    void takePatterns()
    {
        for (Segment &segment : m_segments) {
            if (segment.kind != Kind::None)
                continue;
            QString text = segment.text;
            putAddress(field::E_Mail, emailIn(text, false, misreadEmail(segment)), segment);
            text = removeMatches(emailPattern(), text);
            putAddress(field::WWW, firstMatch(webPattern(), text), segment);
            text = removeMatches(webPattern(), text);
            // A host name alone on its part of a line is a web address too.
            const QRegularExpressionMatch host = hostPattern().match(text.trimmed());
            if (host.hasMatch() && host.capturedLength() == text.trimmed().size()) {
                putAddress(field::WWW, host.captured(), segment);
                text.clear();
            }
            if (!looksLikeAddress(text) || !m_chinese) {
                const std::vector<FoundNumber> numbers = findNumbers(text);
                if (!numbers.empty()) {
                    putPhones(Kind::None, text, segment);
                    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
                        text.replace(it->start, it->end - it->start, QStringLiteral(" "));
                }
            }
            segment.text = trimSeparators(text.simplified());
        }
    }

    bool looksLikeAddress(const QString &text) const
    {
        if (m_chinese)
            return hanCount(text) >= 4 && !hasAny(text, companyWords()) &&
                   (addressScore(text) >= 3 || (addressScore(text) >= 2 && hasDigit(text)));
        return hasDigit(text) && latinAddressPattern().match(text).hasMatch() &&
               !latinCompanyPattern().match(text).hasMatch();
    }

    void takeWords()
    {
        int nameHeight = -1;
        int companyHeight = -1;
        QString name;
        QString company;
        // A company's brand, set large as its logo, is no name.
        m_companyLines.clear();
        for (const Segment &segment : m_segments) {
            if (hasAny(withoutHanSpaces(segment.text), companyWords()))
                m_companyLines.append(withoutHanSpaces(segment.text));
        }
        for (Segment &segment : m_segments) {
            if (segment.kind != Kind::None || segment.used || segment.text.isEmpty())
                continue;
            const QString text = segment.text;
            const int height = m_heights[std::size_t(segment.line)];
            // The characters of a line that its readings disagreed on: a
            // part of it without them is read right all the same.
            QString unsure;
            if (m_confidences[std::size_t(segment.line)] < minGuessConfidence) {
                // A name read unsurely that the e-mail address spells is
                // read right.
                unsure = m_unsureChars[std::size_t(segment.line)];
                const QString whole = withoutHanSpaces(text);
                const QString part =
                    unsure.isEmpty()
                        ? whole
                        : settledName(whole, unsure, m_choices[std::size_t(segment.line)],
                                      m_alternatives[std::size_t(segment.line)]);
                if (m_chinese && height > nameHeight && looksLikeChineseName(part) &&
                    emailSpellsName(nameEmail(), part)) {
                    name = part;
                    nameHeight = height;
                }
                const QString latinCompany =
                    m_chinese ? QString() : latinCompanyBefore(text, unsure);
                if (!latinCompany.isEmpty() && height > companyHeight) {
                    company = latinCompany;
                    companyHeight = height;
                }
                if (!m_chinese || unsure.isEmpty())
                    continue;
            }
            if (m_chinese && hanCount(text) == 0)
                continue;
            if (looksLikeAddress(text)) {
                if (value(field::JAddress).isEmpty() && sure(segment))
                    value(field::JAddress) = joinedAddress(segment);
                continue;
            }
            if (isCompany(text)) {
                QString replaced;
                QString confirmed;
                const QString part =
                    m_chinese
                        ? brandFromBuilding(segment,
                                            repairedBrand(segment, companyPart(text), replaced),
                                            confirmed)
                        : wholeLatinCompany(segment, companyPart(text));
                if (height > companyHeight && companySure(segment, part, replaced, confirmed)) {
                    company = part;
                    companyHeight = height;
                }
                continue;
            }
            // A line may hold the name, the department and the title apart.
            for (const QString &part : lineParts(text)) {
                if (m_chinese)
                    takeChineseParts(chineseParts(part), height, unsure,
                                     m_choices[std::size_t(segment.line)],
                                     m_alternatives[std::size_t(segment.line)], name, nameHeight);
                else
                    takeLatinPart(part, height, name, nameHeight);
            }
        }
        put(field::Name, name);
        put(field::Dept, wholeCompany(company));
    }

    // The card's e-mail address, to spell a name: the one taken, else one
    // read too unsurely to be taken, else the part before the at sign of one
    // whose host was misread (.co1 for .com). A misreading of it spells no
    // name.
    QString nameEmail() const
    {
        for (const QString &email :
             {m_values[std::size_t(field::E_Mail)], m_unsure[std::size_t(field::E_Mail)]}) {
            if (!email.isEmpty())
                return email;
        }
        for (const Segment &segment : m_segments) {
            const QRegularExpressionMatch email = emailPattern().match(segment.read);
            if (email.hasMatch())
                return email.captured();
        }
        static const QRegularExpression user(QStringLiteral("[A-Za-z][A-Za-z0-9._-]*@"));
        for (const Segment &segment : m_segments) {
            const QRegularExpressionMatch match = user.match(segment.read);
            if (match.hasMatch())
                return match.captured();
        }
        return QString();
    }

    // The host of the card's web address, else of its e-mail address.
    QString companyHost() const
    {
        for (const QString &web :
             {m_values[std::size_t(field::WWW)], m_unsure[std::size_t(field::WWW)]}) {
            if (!web.isEmpty())
                return hostOf(web);
        }
        for (const QString &email :
             {m_values[std::size_t(field::E_Mail)], m_unsure[std::size_t(field::E_Mail)]}) {
            if (!email.isEmpty())
                return email.section(QLatin1Char('@'), 1).toLower();
        }
        // An address read too unsurely to be taken still shows the domain.
        for (const Segment &segment : m_segments) {
            const QRegularExpressionMatch email = emailPattern().match(segment.read);
            if (email.hasMatch())
                return email.captured().section(QLatin1Char('@'), 1).toLower();
            const QString web = firstMatch(webPattern(), segment.read);
            if (!web.isEmpty())
                return hostOf(web);
        }
        return QString();
    }

    // A company name is taken from a sure line, or from one whose readings
    // disagreed only on characters of the brand that the company's domain
    // spells, or that a repair of the brand replaced; never when the domain
    // shows a character of the brand misread.
    // A building named after the company (辰创广场 for 东莞辰创电子…) is the
    // brand read a second time, on another line at another size. Each
    // character of the name the readings disagreed on that such a building
    // writes beside the same neighbour is settled by it: the same character
    // confirms it, another one the building's line read surely replaces it.
    // The settled characters, as the name had them, go to confirmed. Where
    // the domain spells the name as read, the building is not asked.
    QString brandFromBuilding(const Segment &segment, const QString &company,
                              QString &confirmed) const
    {
        static const QRegularExpression building(
            QStringLiteral("^(?:大厦|大楼|广场|中心|科技园|园区)"));
        const QString &unsure = m_unsureChars[std::size_t(segment.line)];
        QString name = withoutHanSpaces(company);
        // The domain spelling the name as read outweighs the building.
        if (brandInDomain(name).spelling == Spelling::Spelled)
            return company;
        for (qsizetype i = 0; i < name.size() && i < 8; ++i) {
            const QChar read = name.at(i);
            if (!unsure.contains(read))
                continue;
            for (const Segment &other : m_segments) {
                if (other.line == segment.line)
                    continue;
                const QString text = withoutHanSpaces(other.text);
                const QString &otherUnsure = m_unsureChars[std::size_t(other.line)];
                // The neighbour after the character, then the one before.
                for (const qsizetype side : {qsizetype(1), qsizetype(-1)}) {
                    const qsizetype n = i + side;
                    if (n < 0 || n >= name.size() || !isHan(name.at(n)) ||
                        unsure.contains(name.at(n)))
                        continue;
                    for (qsizetype at = text.indexOf(name.at(n)); at >= 0;
                         at = text.indexOf(name.at(n), at + 1)) {
                        const qsizetype place = at - side;
                        const qsizetype end = std::max(at, place) + 1;
                        if (place < 0 || place >= text.size() ||
                            !building.match(text.mid(end)).hasMatch())
                            continue;
                        const QChar written = text.at(place);
                        if (written == read || (isHan(written) && !otherUnsure.contains(written))) {
                            name[i] = written;
                            confirmed += read;
                        }
                    }
                }
            }
        }
        return confirmed.isEmpty() ? company : name;
    }

    bool companySure(const Segment &segment, const QString &company, const QString &replaced,
                     const QString &confirmed)
    {
        if (!m_chinese)
            return sure(segment) || (fairlySure(segment) && latinBrandSpelled(company));
        const BrandSpelling brand = brandInDomain(withoutHanSpaces(company));
        if (brand.spelling != Spelling::None)
            m_brand = brand;
        if (brand.spelling == Spelling::Misspelled ||
            (brand.spelling == Spelling::Spelled && brandSpelledOtherwise(segment, brand.spelled)))
            return false;
        if (sure(segment))
            return true;
        // The characters the readings disagreed on are settled where the
        // domain spells them, the brand repair replaced them, or they spell
        // the card's city that the name begins with.
        const QString &unsure = m_unsureChars[std::size_t(segment.line)];
        const QString city = cityBeginning(withoutHanSpaces(company));
        return !unsure.isEmpty() && std::all_of(unsure.begin(), unsure.end(), [&](QChar ch) {
            return confirmed.contains(ch) ||
                   (brand.spelling == Spelling::Spelled &&
                    (brand.spelled.contains(ch) || replaced.contains(ch) || city.contains(ch)));
        });
    }

    // How the domain spells a company name. A domain that misspells the
    // brand but for a letter read as its look-alike (boging for boqing, 博青)
    // is misread itself, not the name.
    BrandSpelling brandInDomain(const QString &company) const
    {
        const QString host = companyHost();
        const BrandSpelling brand = brandSpelling(company, host);
        if (brand.spelling != Spelling::Misspelled)
            return brand;
        const qsizetype labelEnd = host.indexOf(QLatin1Char('.'));
        for (qsizetype i = 0; i < labelEnd; ++i) {
            const QChar alike = lookAlikes().value(host.at(i));
            if (!alike.isLower() || !host.at(i).isLower())
                continue;
            QString other = host;
            other[i] = alike;
            const BrandSpelling swapped = brandSpelling(company, other);
            if (swapped.spelling == Spelling::Spelled)
                return swapped;
        }
        return brand;
    }

    // The brand as another line of the card writes it (a building named
    // after the company in the address, a logo), where the domain spells
    // that too but with other characters: one of the two readings is a
    // homophone of the brand (星心 and 星芯, both xingxin), and the domain
    // cannot tell which. A line that writes the brand as the name does
    // somewhere agrees, and a place's name is no brand (辽宁省 spells
    // ningsheng as 宁盛 does).
    bool brandSpelledOtherwise(const Segment &segment, const QString &spelled) const
    {
        static const QRegularExpression placeWord(QStringLiteral("[省市区县镇路街道号]"));
        const QString host = companyHost();
        return std::any_of(m_segments.begin(), m_segments.end(), [&](const Segment &other) {
            const QString text = withoutHanSpaces(other.read);
            if (other.line == segment.line || text.contains(spelled))
                return false;
            const BrandSpelling brand = brandSpelling(text, host);
            return brand.spelling == Spelling::Spelled && !brand.spelled.startsWith(spelled) &&
                   !spelled.startsWith(brand.spelled) && !placeWord.match(brand.spelled).hasMatch();
        });
    }

    // A Latin company name whose first word, its brand, begins the card's
    // domain (Anchen of anchen-soft.com): recognition that read the brand
    // as the domain has it read the plain words after it too.
    bool latinBrandSpelled(const QString &company) const
    {
        const QString brand = company.section(QLatin1Char(' '), 0, 0).toLower();
        return brand.size() >= 4 &&
               std::all_of(brand.begin(), brand.end(),
                           [](QChar ch) { return ch >= u'a' && ch <= u'z'; }) &&
               companyHost().startsWith(brand);
    }

    // A Latin company name followed on its line by marks that recognition
    // read as characters it was unsure of (a logo beside the name): the name
    // up to its legal form, where none of those characters stand in it and
    // the domain begins with its brand.
    QString latinCompanyBefore(const QString &text, const QString &unsure) const
    {
        if (unsure.isEmpty())
            return QString();
        qsizetype end = -1;
        QRegularExpressionMatchIterator it = latinCompanyPattern().globalMatch(text);
        while (it.hasNext())
            end = it.next().capturedEnd();
        if (end < 0)
            return QString();
        if (end < text.size() && text.at(end) == QLatin1Char('.'))
            ++end;
        const QString name = text.left(end).trimmed();
        const bool clear = std::none_of(name.begin(), name.end(),
                                        [&unsure](QChar ch) { return unsure.contains(ch); });
        return clear && hanCount(name) == 0 && isCompany(name) && latinBrandSpelled(name)
                   ? name
                   : QString();
    }

    // A Latin company name as a card prints it: a name set on two lines whose
    // second holds only the legal form (Rongsheng Apparel Co., / Ltd.) is
    // one; the period that ends Ltd where Co. has its own, small at the end
    // of the line, is lost in recognition more often than left out in print.
    QString wholeLatinCompany(const Segment &segment, const QString &company) const
    {
        static const QRegularExpression legalFormOnly(
            QStringLiteral("^(?:Co\\.?,?\\s*)?(?:Ltd|Limited|Inc|Corp|Corporation|Group)\\.?$"),
            QRegularExpression::CaseInsensitiveOption);
        QString name = company;
        if (legalFormOnly.match(company).hasMatch()) {
            const auto before =
                std::find_if(m_segments.begin(), m_segments.end(),
                             [&segment](const Segment &s) { return s.line == segment.line - 1; });
            if (before == m_segments.end() || before->kind != Kind::None || before->used ||
                hasDigit(before->text) || before->text.isEmpty() ||
                !before->text.front().isUpper() ||
                m_confidences[std::size_t(before->line)] < minLongValueConfidence)
                return company;
            name = before->text + (before->continued ? QStringLiteral(", ") : QStringLiteral(" ")) +
                   company;
        }
        static const QRegularExpression ltdWithoutPeriod(QStringLiteral("\\bCo\\.,?\\s*Ltd$"));
        if (ltdWithoutPeriod.match(name).hasMatch())
            name += QLatin1Char('.');
        return name;
    }

    // A company name whose brand the domain does not spell, where one or two
    // characters of it replaced by others that recognition weighed for them
    // make the domain spell it (晨晟 for shengsheng, with 晟 weighed for 晨):
    // the name with those characters. replaced gets the characters given up.
    QString repairedBrand(const Segment &segment, const QString &company, QString &replaced) const
    {
        const QString host = companyHost();
        const QString name = withoutHanSpaces(company);
        if (host.isEmpty() || brandSpelling(name, host).spelling == Spelling::Spelled)
            return company;
        const QHash<QChar, QString> &alternatives = m_alternatives[std::size_t(segment.line)];
        // The brand stands in the name's first characters, before the
        // trade and the legal form.
        std::vector<qsizetype> places;
        for (qsizetype i = 0; i < name.size() && i < 8; ++i) {
            if (isHan(name.at(i)) && !alternatives.value(name.at(i)).isEmpty())
                places.push_back(i);
        }
        const auto spells = [&host](const QString &candidate, qsizetype i, qsizetype j) {
            const BrandSpelling brand = brandSpelling(candidate, host);
            const qsizetype start = candidate.indexOf(brand.spelled);
            return brand.spelling == Spelling::Spelled && start <= i &&
                   j < start + brand.spelled.size();
        };
        // A character read with ü spells the domain's u only as a dozen
        // others do, the one recognition failed to read among them: no
        // repair takes it.
        for (const qsizetype i : places) {
            for (const QChar other : alternatives.value(name.at(i))) {
                if (readWithUmlaut(other))
                    continue;
                QString candidate = name;
                candidate[i] = other;
                if (spells(candidate, i, i)) {
                    replaced = name.at(i);
                    return candidate;
                }
            }
        }
        for (std::size_t a = 0; a < places.size(); ++a) {
            for (std::size_t b = a + 1; b < places.size() && places[b] <= places[a] + 2; ++b) {
                const qsizetype i = places[a];
                const qsizetype j = places[b];
                for (const QChar first : alternatives.value(name.at(i))) {
                    for (const QChar second : alternatives.value(name.at(j))) {
                        if (readWithUmlaut(first) || readWithUmlaut(second))
                            continue;
                        QString candidate = name;
                        candidate[i] = first;
                        candidate[j] = second;
                        if (spells(candidate, i, j)) {
                            replaced = QString(name.at(i)) + name.at(j);
                            return candidate;
                        }
                    }
                }
            }
        }
        return company;
    }

    // The company name in a line that holds more: the part with the company
    // word, with the Chinese parts right before it that a wide gap set
    // apart (a letter-spaced city name).
    QString companyPart(const QString &text) const
    {
        const QStringList parts = text.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!isCompany(parts.at(i).trimmed()))
                continue;
            QString name = parts.at(i).trimmed();
            for (qsizetype j = i - 1; j >= 0; --j) {
                const QString before = parts.at(j).trimmed();
                if (!m_chinese || before.isEmpty() || hanCount(before) != before.size())
                    break;
                name.prepend(before);
            }
            return name;
        }
        return text;
    }

    // A Chinese company name that ends in the middle of its legal form
    // (有限责任) goes on in a part of its own, 公司, that recognition set
    // apart; without that part the name is cut, and none is taken.
    QString wholeCompany(const QString &company) const
    {
        static const QRegularExpression cutEnd(QStringLiteral("(?:有限|责任|股份)$"));
        if (!m_chinese || !cutEnd.match(company).hasMatch())
            return company;
        const bool rest = std::any_of(m_segments.begin(), m_segments.end(), [](const Segment &s) {
            return s.kind == Kind::None && withoutHanSpaces(s.text) == QStringLiteral("公司");
        });
        return rest ? company + QStringLiteral("公司") : QString();
    }

    bool isCompany(const QString &text) const
    {
        // A company name that begins with its legal form (责任公司) is the
        // end of one cut apart.
        // A company name that begins with its legal form (责任公司), or one
        // character before it (团有限公司), is the end of one cut apart: a
        // name has two characters at least before it.
        static const QRegularExpression legalFormFirst(
            QStringLiteral("^\\S?(?:有限|责任|股份|公司|集团)"));
        if (m_chinese)
            return hasAny(text, companyWords()) && hanCount(text) >= 4 &&
                   !text.endsWith(QStringLiteral("部")) && !legalFormFirst.match(text).hasMatch();
        // A Latin company name begins with a capital letter or a digit; one
        // that begins with a small letter is the end of one cut apart.
        return latinCompanyPattern().match(text).hasMatch() && !text.front().isLower();
    }

    // The words of a Chinese text; single characters in a row are one word,
    // as in a name printed with a gap between its characters (王  伟).
    static QStringList chineseParts(const QString &text)
    {
        QStringList parts;
        bool lastSingle = false;
        for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A full stop ends no name, title or department: recognition
            // reads one into the gap behind a large name (朱琳雪。 项目部).
            if (word.size() > 1 && word.endsWith(QChar(0x3002)))
                word.chop(1);
            const bool single = word.size() == 1 && isHan(word.at(0));
            if (single && lastSingle)
                parts.last() += word;
            else
                parts.append(word);
            lastSingle = single;
        }
        // A name set with wide letter spacing is read in words of one or
        // two characters (陈 建霞, 杨慧 婷): a text that is a name as a whole
        // is one.
        const QString whole = parts.join(QString());
        if (parts.size() > 1 && looksLikeChineseName(whole))
            return {whole};
        return parts;
    }

    void takeChineseParts(QStringList parts, int height, const QString &unsure,
                          const QHash<QChar, QString> &choices,
                          const QHash<QChar, QString> &alternatives, QString &name, int &nameHeight)
    {
        // A title that recognition cut in two (财务 主管, 市场总 监, 技术 支持)
        // is one again.
        for (qsizetype i = parts.size() - 1; i > 0; --i) {
            const QString &before = parts.at(i - 1);
            if (jobWordAcross(before, parts.at(i)) ||
                (hasAny(parts.at(i), jobWords()) && hanCount(before) == before.size() &&
                 before.size() <= 3 && !looksLikeChineseName(before) &&
                 !hasAny(before, jobWords()) &&
                 std::none_of(deptEndings().begin(), deptEndings().end(),
                              [&before](const QString &end) { return before.endsWith(end); }))) {
                parts[i - 1] += parts.at(i);
                parts.removeAt(i);
            }
        }
        joinDeptParts(parts, height);
        for (QString part : parts) {
            // A name read unsurely may settle on one of its readings; no
            // other part with an unsure character is taken.
            if (std::any_of(part.begin(), part.end(),
                            [&unsure](QChar ch) { return unsure.contains(ch); })) {
                part = settledName(part, unsure, choices, alternatives);
                if (part.isEmpty())
                    continue;
            }
            if (looksLikeChineseName(part) &&
                std::none_of(m_companyLines.begin(), m_companyLines.end(),
                             [&part](const QString &line) { return line.contains(part); })) {
                if (height > nameHeight) {
                    name = part;
                    nameHeight = height;
                }
            } else if (hasAny(part, jobWords()) && part.size() <= 8 && hanCount(part) >= 2 &&
                       !endsWithDeptEnding(part)) {
                const QString dept = deptPrefix(part);
                const bool withDept =
                    !dept.isEmpty() && dept.size() < part.size() && hanCount(dept) >= 2;
                // Beside characters read unsurely a character of the title
                // may be lost unseen (研发心部长): a title is taken only as a
                // title word with at most two characters before it.
                if (!unsure.isEmpty() && !isPlainTitle(withDept ? part.mid(dept.size()) : part))
                    continue;
                if (withDept) {
                    putDept(dept, !unsure.isEmpty());
                    put(field::Job, part.mid(dept.size()));
                } else {
                    put(field::Job, part);
                }
            } else if (part.size() <= 10 && hanCount(part) >= 2 && endsWithDeptEnding(part) &&
                       !isEndingAlone(part)) {
                // A department's ending alone (中心) lost the rest of its name.
                putDept(part, !unsure.isEmpty());
            }
        }
    }

    // A department read on a line whose readings disagreed on other
    // characters (the name's line, with the department set small beside the
    // name) may hold a character misread unseen: it gives way to one read on
    // a line that all readings agreed on.
    void putDept(const QString &dept, bool fromUnsureLine)
    {
        if (m_deptFromUnsureLine && !fromUnsureLine)
            value(field::Part).clear();
        if (value(field::Part).isEmpty() && !trimSeparators(dept).isEmpty())
            m_deptFromUnsureLine = fromUnsureLine;
        put(field::Part, dept);
    }

    // The name that a part read unsurely is, from the characters its
    // readings had in the places of its unsure ones: the one name among them
    // that the e-mail address spells (the part as read where it is one of
    // several, as homophones are), or, where only the surname is unsure,
    // the one among them that begins with a surname (熊芳明 where the other
    // readings have 能). Where the e-mail address spells none of them, the
    // one name it spells with one unsure character replaced by another that
    // the recogniser weighed for it (刘磊晨 for 刘舌晨 beside liul97@).
    QString settledName(const QString &part, const QString &unsure,
                        const QHash<QChar, QString> &choices,
                        const QHash<QChar, QString> &alternatives) const
    {
        const QString email = nameEmail();
        if (looksLikeChineseName(part) && emailSpellsName(email, part))
            return part;
        // Past this many names to weigh, the readings agree on too little.
        constexpr qsizetype mostNames = 64;
        QStringList names{QString()};
        for (const QChar ch : part) {
            const QString options = unsure.contains(ch) ? choices.value(ch, QString(ch)) : ch;
            QStringList longer;
            for (const QString &name : std::as_const(names)) {
                for (const QChar option : options)
                    longer.append(name + option);
            }
            names = longer;
            if (names.size() > mostNames)
                return QString();
        }
        names.removeIf([](const QString &name) { return !looksLikeChineseName(name); });
        QStringList spelled = names;
        spelled.removeIf([&email](const QString &name) { return !emailSpellsName(email, name); });
        if (spelled.size() == 1)
            return spelled.front();
        if (spelled.isEmpty()) {
            const QString weighed = weighedName(part, unsure, alternatives, email);
            if (!weighed.isEmpty())
                return weighed;
        }
        const bool surnameOnly = std::none_of(part.begin() + 1, part.end(),
                                              [&unsure](QChar ch) { return unsure.contains(ch); });
        return surnameOnly && names.size() == 1 ? names.front() : QString();
    }

    // The one name that the e-mail address spells with one unsure character
    // of part replaced by another the recogniser weighed for it; none where
    // it spells none or several.
    static QString weighedName(const QString &part, const QString &unsure,
                               const QHash<QChar, QString> &alternatives, const QString &email)
    {
        QString found;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (!unsure.contains(part.at(i)))
                continue;
            for (const QChar other : alternatives.value(part.at(i))) {
                QString name = part;
                name[i] = other;
                if (name == found || !looksLikeChineseName(name) || !emailSpellsName(email, name))
                    continue;
                if (!found.isEmpty())
                    return QString();
                found = name;
            }
        }
        return found;
    }

    // Whether a text is a department's ending that names none on its own
    // (中心, 事业部), unlike 办公室 and 总经办.
    static bool isEndingAlone(const QString &text)
    {
        return deptEndings().contains(text) && text != QStringLiteral("办公室") &&
               text != QStringLiteral("总经办");
    }

    // Whether two parts of a line joined are a department's name: Chinese
    // characters alone, a department's ending, and no title word.
    static bool isJoinedDept(const QString &joined)
    {
        return joined.size() <= 10 && hanCount(joined) == joined.size() &&
               endsWithDeptEnding(joined) && !hasAny(joined, jobWords());
    }

    // The parts of a line that separators or wide gaps set apart. A bar may
    // be read as a quotation mark (办公室”客户经理), which no name or title
    // holds, so both part it. A Chinese character alone before a department's
    // name is its first one, set apart by a wide gap (人  力资源部).
    QStringList lineParts(const QString &text) const
    {
        static const QRegularExpression separators(QStringLiteral("\\s*[|/“”]\\s*"));
        QStringList parts = text.split(separators, Qt::SkipEmptyParts);
        for (qsizetype i = parts.size() - 1; m_chinese && i > 0; --i) {
            const QString &before = parts.at(i - 1);
            const QString joined = before + parts.at(i);
            if (before.size() == 1 && isHan(before.front()) && isJoinedDept(joined)) {
                parts[i - 1] = joined;
                parts.removeAt(i);
            }
        }
        return parts;
    }

    // A department that recognition cut in two (人力 资源部, 总经 办) is one
    // again: a part that ends a department's name with the part before it,
    // which is no name, title or department of its own. A line as large as a
    // name may hold one that is misread, and is left as it is.
    void joinDeptParts(QStringList &parts, int height) const
    {
        for (qsizetype i = parts.size() - 1; i > 0; --i) {
            const QString &before = parts.at(i - 1);
            const QString &part = parts.at(i);
            // On a large line only a department's ending alone (研发 中心)
            // is the end of one: the rest may be a name beside a title.
            if (height * 2 >= m_commonHeight * 3 && !isEndingAlone(part))
                continue;
            const QString joined = before + part;
            if (isJoinedDept(joined) && !endsWithDeptEnding(before) &&
                !looksLikeChineseName(before)) {
                parts[i - 1] = joined;
                parts.removeAt(i);
            }
        }
    }

    // The department that a title such as 销售部经理 begins with: up to a
    // department ending that is not part of the title word itself.
    static QString deptPrefix(const QString &part)
    {
        for (const QString &ending : deptEndings()) {
            const qsizetype at = part.indexOf(ending);
            if (at <= 0)
                continue;
            const QString rest = part.mid(at + ending.size());
            if (!rest.isEmpty() && hasAny(rest, jobWords()) &&
                !hasAny(part.left(at + ending.size()), jobWords()))
                return part.left(at + ending.size());
        }
        return QString();
    }

    void takeLatinPart(const QString &part, int height, QString &name, int &nameHeight)
    {
        // A name and a title or a department on one line (Jiaping Xu
        // Director, Helen Liu Project Manager): the name is the first two
        // words, or three with a middle initial or a second given name. What
        // goes on with a department's word (East China Division) is a
        // department, and the words before it are its name, not a person's.
        const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype count = 2; count <= 3 && count < words.size(); ++count) {
            const QString first = words.mid(0, count).join(QLatin1Char(' '));
            const QString rest = words.mid(count).join(QLatin1Char(' '));
            if (looksLikeLatinName(first) && latinDeptPattern().match(rest).capturedStart() != 0 &&
                (latinJobPattern().match(rest).hasMatch() ||
                 latinDeptPattern().match(rest).hasMatch() ||
                 latinFunctionPattern().match(rest).hasMatch())) {
                takeLatinPart(first, height, name, nameHeight);
                takeLatinPart(rest, height, name, nameHeight);
                return;
            }
        }
        // A department and a title on one line (Sales Department Deputy
        // General Manager): the department ends with its word.
        const QRegularExpressionMatch dept = latinDeptPattern().match(part);
        if (dept.hasMatch() && dept.capturedStart() > 0 && !hasDigit(part) &&
            !latinTitleStart().match(part).hasMatch()) {
            const QString rest = part.mid(dept.capturedEnd()).trimmed();
            if (latinJobPattern().match(rest).hasMatch()) {
                put(field::Part, part.left(dept.capturedEnd()));
                put(field::Job, rest);
                return;
            }
        }
        if (looksLikeLatinName(part)) {
            if (height > nameHeight) {
                name = part;
                nameHeight = height;
            }
        } else if (latinFunctionPattern().match(part).hasMatch()) {
            put(field::Part, part);
        } else if (latinTitleStart().match(part).hasMatch() && !hasDigit(part)) {
            put(field::Job, part);
        } else if (latinDeptPattern().match(part).hasMatch() && !hasDigit(part)) {
            put(field::Part, part);
        } else if (latinJobPattern().match(part).hasMatch() && !hasDigit(part)) {
            put(field::Job, part);
        }
    }

    // A building named after the company (睿源大厦) is misread in the
    // address where its name is the brand with one character otherwise and
    // the domain does not spell it, or the brand as misread in the company
    // name: the address is dropped.
    void dropMisreadBuilding()
    {
        static const QRegularExpression building(
            QStringLiteral("^(?:大厦|大楼|广场|中心|科技园|园区|花园)"));
        const QString &brand = m_brand.spelled;
        const QString address = withoutHanSpaces(value(field::JAddress));
        if (brand.size() < 2 || address.isEmpty())
            return;
        for (qsizetype i = 0; i + brand.size() < address.size(); ++i) {
            const QString name = address.mid(i, brand.size());
            if (!building.match(address.mid(i + brand.size())).hasMatch())
                continue;
            qsizetype alike = 0;
            for (qsizetype j = 0; j < brand.size(); ++j)
                alike += name.at(j) == brand.at(j) ? 1 : 0;
            const bool misread =
                alike == brand.size()
                    ? m_brand.spelling == Spelling::Misspelled
                    : alike == brand.size() - 1 &&
                          brandSpelling(name, companyHost()).spelling != Spelling::Spelled;
            if (misread) {
                value(field::JAddress).clear();
                return;
            }
        }
    }

    // The city a Chinese address begins with (福州 of 福州市仓山区…), if any.
    static QString addressCity(const QString &address)
    {
        static const QRegularExpression city(QStringLiteral(
            "^(?:[^市区县路街号]{2,7}?(?:省|自治区))?(?<city>[^省市区县路街号\\d]{2,4}?)市"));
        return city.match(address).captured(QStringLiteral("city"));
    }

    // The city a Chinese company name begins with where the card names that
    // city elsewhere: in an address, or by the fixed line's area code.
    QString cityBeginning(const QString &company) const
    {
        QStringList cities;
        if (m_officeNumber.country_code() != 0)
            cities.append(cityOfNumber(m_officeNumber, true));
        for (const Segment &segment : m_segments) {
            const QString text = withoutHanSpaces(segment.text);
            if (segment.kind == Kind::Address ||
                (segment.kind == Kind::None && looksLikeAddress(text)))
                cities.append(addressCity(text));
        }
        for (const QString &city : cities) {
            if (city.size() >= 2 && company.startsWith(city))
                return city;
        }
        return QString();
    }

    void findCity()
    {
        const QString address = withoutHanSpaces(value(field::JAddress));
        if (m_chinese) {
            const QString city = addressCity(address);
            if (!city.isEmpty()) {
                put(field::City, city);
                return;
            }
        }
        if (!m_chinese) {
            const QString city = latinCity(address);
            if (!city.isEmpty()) {
                put(field::City, city);
                return;
            }
        }
        if (m_officeNumber.country_code() != 0)
            put(field::City, cityOfNumber(m_officeNumber, m_chinese));
    }

    // The brand of the company name that the domain spells, or misspells.
    BrandSpelling m_brand;
    std::vector<int> m_heights;
    std::vector<int> m_confidences;
    std::vector<QString> m_unsureChars;                // of each line, as its readings left them
    std::vector<QHash<QChar, QString>> m_choices;      // of each line's unsure characters
    std::vector<QHash<QChar, QString>> m_alternatives; // of each line's characters
    std::vector<int> m_lineIndex;                      // of each line in the lines read
    CardValues m_unsure;                               // e-mail and web addresses from unsure lines
    QString m_misreadEmail;                            // one whose first part may be misread
    // The confidence of the lines the e-mail and web addresses came from.
    std::array<int, field::Count> m_addressConfidence{};
    std::vector<Segment> m_segments;
    bool m_chinese = false;
    int m_commonHeight = 0; // the median height of the lines
    QStringList m_companyLines;
    bool m_deptFromUnsureLine = false;
    CardValues m_values;
    PhoneNumber m_officeNumber;
};

} // namespace

CardValues fieldsFromLines(const std::vector<TextLine> &lines)
{
    return CardText(lines).values();
}

BrandReread brandToReread(const std::vector<TextLine> &lines)
{
    CardText text(lines);
    text.values();
    return text.brandReread();
}

bool isLabelOnly(const QString &text)
{
    // 公司, 单位, 姓名 or 职务 alone is more often the end of a name or title
    // cut apart than a label.
    const Kind kind = labelFinder().labelOnly(plainLine(text));
    return isPhoneKind(kind) || kind == Kind::Email || kind == Kind::Web || kind == Kind::Address ||
           kind == Kind::HomeAddress || kind == Kind::Scope;
}

QString phoneText(const QString &text)
{
    const std::vector<FoundNumber> numbers = findNumbers(plainLine(text));
    return numbers.empty() ? QString() : numberText(numbers.front().number);
}

bool holdsInvalidNumber(const QString &text)
{
    QString rest = plainLine(text);
    const std::vector<FoundNumber> numbers = findNumbers(rest);
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        rest.replace(it->start, it->end - it->start, QStringLiteral(" "));
    static const QRegularExpression digits(QStringLiteral("[+(]?\\d[\\d\\s()-]*\\d"));
    QRegularExpressionMatchIterator it = digits.globalMatch(rest);
    while (it.hasNext()) {
        const QString run = it.next().captured();
        if (std::count_if(run.begin(), run.end(), [](QChar ch) { return ch.isDigit(); }) >= 7)
            return true;
    }
    return false;
}

} // namespace scan
