#include "LineLabels.h"

#include "CardWords.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>

namespace scan {

namespace {

bool isHan(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF);
}

bool isLatinLetter(QChar ch)
{
    return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
           (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
}

ValueKind kindNamed(const QString &name)
{
    static const QHash<QString, ValueKind> kinds = {
        {QStringLiteral("office"), ValueKind::Office},
        {QStringLiteral("mobile"), ValueKind::Mobile},
        {QStringLiteral("fax"), ValueKind::Fax},
        {QStringLiteral("office-fax"), ValueKind::OfficeFax},
        {QStringLiteral("home-phone"), ValueKind::HomePhone},
        {QStringLiteral("email"), ValueKind::Email},
        {QStringLiteral("web"), ValueKind::Web},
        {QStringLiteral("address"), ValueKind::Address},
        {QStringLiteral("home-address"), ValueKind::HomeAddress},
        {QStringLiteral("scope"), ValueKind::Scope},
        {QStringLiteral("name"), ValueKind::Name},
        {QStringLiteral("company"), ValueKind::Company},
        {QStringLiteral("department"), ValueKind::Dept},
        {QStringLiteral("title"), ValueKind::Job},
        {QStringLiteral("ignore"), ValueKind::Ignore},
    };
    return kinds.value(name, ValueKind::None);
}

QString alternation(QStringList words)
{
    std::stable_sort(words.begin(), words.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    for (const QString &word : words) {
        QString pattern = QRegularExpression::escape(word);
        pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s*"));
        escaped.append(pattern);
    }
    return escaped.join(QLatin1Char('|'));
}

// The words a Latin address begins with: No. 55 …, Rm. 2018, …
QString latinAddressStart()
{
    return QStringLiteral("(?:No\\.?|Rm\\.?|Room|Unit|Suite|Floor|Flat|Building|Bldg)\\b");
}

// What may begin a value of a kind, right behind a label printed without a
// colon: a number for the phones, an address for the e-mail, a host for the
// web, Chinese characters or a number for an address.
QString valueStart(ValueKind kind)
{
    if (isPhoneKind(kind))
        return QStringLiteral("[+(\\d]");
    switch (kind) {
    case ValueKind::Email:
        return QStringLiteral("[A-Za-z0-9._-]+@");
    case ValueKind::Web:
        return QStringLiteral("(?:https?:|www\\.|[A-Za-z0-9-]+\\.[A-Za-z])");
    case ValueKind::Address:
    case ValueKind::HomeAddress:
        return QStringLiteral("(?:[\\x{3400}-\\x{9FFF}0-9]|%1)").arg(latinAddressStart());
    default:
        return QString();
    }
}

// The labels of the card's values (scan/data/labels.txt) and how they stand
// in a line.
class LabelFinder
{
public:
    LabelFinder()
    {
        const QString colon = QStringLiteral("\\s*[:：;；∶︰]\\s*");
        // Each kind's labels in each style, as one pattern with a group per
        // kind: gN for the labels of kind N.
        std::map<ValueKind, QStringList> styles;
        for (const QString &item : dataItems(QStringLiteral(":/scan/data/labels.txt"))) {
            const QString word = item.section(QLatin1Char('\t'), 0, 0).trimmed();
            const ValueKind kind = kindNamed(item.section(QLatin1Char('\t'), 1).trimmed());
            if (word.isEmpty() || kind == ValueKind::None)
                continue;
            m_kinds.insert(key(word), kind);
            const bool latin = std::any_of(word.begin(), word.end(), isLatinLetter);
            const bool chinese = std::any_of(word.begin(), word.end(), isHan);
            if (chinese) {
                m_chinese[kind].append(word);
                if (word.size() == 2)
                    m_twoCharacters.append(word);
            } else if (latin && word.size() == 1) {
                m_letters[kind].append(word);
            } else if (latin) {
                m_latin[kind].append(word);
            } else {
                m_signs[kind].append(word);
            }
        }
        for (auto it = m_chinese.begin(); it != m_chinese.end(); ++it) {
            const QString words = alternation(it->second);
            const QString start = valueStart(it->first);
            QString pattern = QStringLiteral("(?:%1)%2").arg(words, colon);
            if (!start.isEmpty()) {
                // Without a colon: before its value, or at the start of a
                // part of the line with a space behind it.
                pattern += QStringLiteral("|(?:%1)\\s*(?=%2)").arg(words, start);
                pattern += QStringLiteral("|(?<=^|\\|\\s)(?:%1)\\s+").arg(words);
            }
            styles[it->first].append(pattern);
        }
        for (auto it = m_latin.begin(); it != m_latin.end(); ++it) {
            const QString words = alternation(it->second);
            const QString start = valueStart(it->first);
            QString pattern = QStringLiteral("(?<![A-Za-z])(?i:%1)\\.?%2").arg(words, colon);
            if (!start.isEmpty())
                pattern += QStringLiteral("|(?<![A-Za-z])(?i:%1)\\.?\\s*(?:\\|\\s*)?(?=%2)")
                               .arg(words, start);
            styles[it->first].append(pattern);
        }
        for (auto it = m_letters.begin(); it != m_letters.end(); ++it) {
            // A single capital is a label only with a colon or a full stop,
            // or right before the kind of value it stands for, where a word
            // could not go on (never inside a word or behind a digit: 5F).
            const QString letters = it->second.join(QString());
            const QString start = valueStart(it->first);
            QString pattern = QStringLiteral("(?<![A-Za-z0-9])[%1](?:%2|\\.\\s*)(?![A-Za-z]{2})")
                                  .arg(letters, colon);
            if (!start.isEmpty()) {
                const QString gap = isPhoneKind(it->first) || it->first == ValueKind::Address
                                        ? QStringLiteral("\\s*")
                                        : QStringLiteral("\\s+");
                pattern += QStringLiteral("|(?<![A-Za-z0-9.@-])[%1]%2(?:\\|\\s*)?(?=%3)")
                               .arg(letters, gap, start);
            }
            styles[it->first].append(pattern);
        }
        for (auto it = m_signs.begin(); it != m_signs.end(); ++it)
            styles[it->first].append(
                QStringLiteral("(?:%1)(?:%2|\\s*)").arg(alternation(it->second), colon));
        QStringList patterns;
        for (const auto &[kind, forms] : styles)
            patterns.append(group(kind, forms.join(QLatin1Char('|'))));
        // A two-character label with one character misread (传旺 for 传真)
        // is still known by the other one, in its place, before a colon.
        patterns.append(QStringLiteral("(?<misread>\\p{Han}{2})%1").arg(colon));
        m_pattern.setPattern(patterns.join(QLatin1Char('|')));
        m_pattern.optimize();
    }

    struct Found
    {
        qsizetype start;
        qsizetype end;
        ValueKind kind;
    };

    std::vector<Found> find(const QString &line) const
    {
        std::vector<Found> found;
        QRegularExpressionMatchIterator it = m_pattern.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            ValueKind kind = ValueKind::None;
            for (const QString &name : m_pattern.namedCaptureGroups()) {
                if (name.startsWith(QLatin1Char('g')) && match.hasCaptured(name)) {
                    kind = ValueKind(name.mid(1).toInt());
                    break;
                }
            }
            if (kind == ValueKind::None && match.hasCaptured(QStringLiteral("misread")))
                kind = misreadKind(match.captured(QStringLiteral("misread")));
            if (kind != ValueKind::None)
                found.push_back({match.capturedStart(), match.capturedEnd(), kind});
        }
        return found;
    }

    ValueKind labelOnly(const QString &text) const
    {
        static const QRegularExpression colon(QStringLiteral("\\s*[:：;；∶︰.]?\\s*$"));
        QString word = text.trimmed();
        word.remove(colon);
        return word.isEmpty() ? ValueKind::None : m_kinds.value(key(word), ValueKind::None);
    }

private:
    static QString group(ValueKind kind, const QString &pattern)
    {
        return QStringLiteral("(?<g%1>%2)").arg(int(kind)).arg(pattern);
    }

    // Single letters count in capitals only; longer words in any case and
    // with any spaces.
    static QString key(const QString &word)
    {
        if (word.size() == 1)
            return word;
        QString folded = word.toLower();
        folded.remove(QLatin1Char(' '));
        return folded;
    }

    // The one label of two characters that a word shares a character with,
    // in its place; none where it shares one with labels of several kinds.
    ValueKind misreadKind(const QString &word) const
    {
        ValueKind kind = ValueKind::None;
        for (const QString &label : m_twoCharacters) {
            if (label.at(0) != word.at(0) && label.at(1) != word.at(1))
                continue;
            const ValueKind other = m_kinds.value(label);
            if (kind != ValueKind::None && kind != other)
                return ValueKind::None;
            kind = other;
        }
        return kind;
    }

    QHash<QString, ValueKind> m_kinds;
    std::map<ValueKind, QStringList> m_chinese;
    std::map<ValueKind, QStringList> m_latin;
    std::map<ValueKind, QStringList> m_letters;
    std::map<ValueKind, QStringList> m_signs;
    QStringList m_twoCharacters;
    QRegularExpression m_pattern;
};

const LabelFinder &labelFinder()
{
    static const LabelFinder finder;
    return finder;
}

QString trimSeparators(const QString &text)
{
    static const QRegularExpression edges(
        QStringLiteral("^[\\s|,;:：/\\\\_*.~\"'“”‘’「」-]+|[\\s|,;:：/\\\\_*~-]+$"));
    QString out = text;
    out.remove(edges);
    return out;
}

// A mark at the start of a line that stands for a label no text says (an
// icon, read as a sign or a stray letter): the length to drop. Signs alone
// are dropped; a single letter or character only where a gap parts it from
// a value that has a shape of its own (a number, an e-mail or web address)
// or from Chinese characters after two spaces.
qsizetype iconLength(const QString &line)
{
    static const QRegularExpression signs(
        QStringLiteral("^[^\\p{L}\\p{N}\\s+(（|\\[【]{1,2}\\s*(?=\\S)"));
    static const QRegularExpression letter(
        QStringLiteral(
            "^[A-Za-z]\\s+(?=[+(]?\\d[\\d\\s()-]{5,}|[A-Za-z0-9._-]+@|www\\.|https?:|%1)")
            .arg(latinAddressStart()));
    static const QRegularExpression character(QStringLiteral("^[^\\p{Han}\\s]\\s*\\|\\s*(?=\\S)"));
    for (const QRegularExpression *mark : {&signs, &letter, &character}) {
        const QRegularExpressionMatch match = mark->match(line);
        if (match.hasMatch())
            return match.capturedLength();
    }
    return 0;
}

} // namespace

bool isPhoneKind(ValueKind kind)
{
    return kind == ValueKind::Office || kind == ValueKind::Mobile || kind == ValueKind::Fax ||
           kind == ValueKind::OfficeFax || kind == ValueKind::HomePhone;
}

QString plainLine(const QString &text)
{
    static const QRegularExpression wideGap(QStringLiteral("(?<=\\S)\\s{2,}(?=\\S)"));
    QString line = text.normalized(QString::NormalizationForm_KC);
    // A mark between Chinese words, or behind the first of them, that
    // recognition read as a quotation mark or a full stop parts them, as a
    // bar does (杨欣敏”办公室, 孙国琳。 技术部).
    static const QRegularExpression markBetween(
        QStringLiteral("(?<=[\\x{3400}-\\x{9FFF}])\\s*[”“\"'。]+\\s*(?=[\\x{3400}-\\x{9FFF}])"));
    line.replace(markBetween, QStringLiteral(" | "));
    line.replace(wideGap, QStringLiteral(" | "));
    line = line.simplified();
    for (QChar &ch : line) {
        if (ch == QChar(u'•') || ch == QChar(u'·') || ch == QChar(u'丨') || ch == QChar(u'｜'))
            ch = QLatin1Char('|');
        else if (ch == QChar(u'’') || ch == QChar(u'‘'))
            ch = QLatin1Char('\'');
        else if (ch == QChar(u'—') || ch == QChar(u'–'))
            ch = QLatin1Char('-');
    }
    // Recognition sets the dots and the at sign of addresses apart at times.
    static const QRegularExpression looseAddress(QStringLiteral(
        "(?<=[A-Za-z0-9])\\s*@\\s*(?=[A-Za-z0-9])|(?<=\\b[Ww]{3})\\s*\\.\\s*(?=[A-Za-z0-9])|"
        "\\s+\\.(?=(?:com|cn|net|org)\\b)|(?<=[A-Za-z0-9])\\.\\s+(?=(?:com|cn|net|org)\\b)"));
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
    // A slash of http:// is lost at times.
    static const QRegularExpression oneSlash(QStringLiteral("\\b(https?):/(?=[A-Za-z0-9])"));
    out.replace(oneSlash, QStringLiteral("\\1://"));
    // The dot after www is read as a gap at times.
    static const QRegularExpression wwwDot(
        QStringLiteral("\\b[Ww]{3}(?:\\.\\s*|\\s+)(?=[A-Za-z0-9-]+\\.[A-Za-z]{2,})"));
    out.replace(wwwDot, QStringLiteral("www."));
    return out;
}

std::vector<LabelledPart> labelledParts(const QString &line)
{
    std::vector<LabelledPart> parts;
    QString text = line;
    std::vector<LabelFinder::Found> labels = labelFinder().find(text);
    if (labels.empty() || labels.front().start > 0) {
        text = line.mid(iconLength(line));
        labels = labelFinder().find(text);
    }
    qsizetype at = 0;
    ValueKind kind = ValueKind::None;
    const auto add = [&parts](ValueKind kind, const QString &text) {
        const QString trimmed = trimSeparators(text);
        if (!trimmed.isEmpty() || kind != ValueKind::None)
            parts.push_back({kind, trimmed});
    };
    for (const LabelFinder::Found &label : labels) {
        add(kind, text.mid(at, label.start - at));
        kind = label.kind;
        at = label.end;
    }
    add(kind, text.mid(at));
    return parts;
}

bool isLabelOnly(const QString &text)
{
    return labelFinder().labelOnly(text) != ValueKind::None;
}

} // namespace scan
