#include "WordFields.h"

#include "CardWords.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace scan {

namespace {

bool isHan(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF);
}

bool hasDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
}

bool isChineseName(const QString &text)
{
    const CardWords &words = CardWords::instance();
    const int surname = words.surnameLength(text);
    if (surname == 0 || text.size() < 2 || text.size() > 3 + (surname == 2 ? 1 : 0) ||
        hanCount(text) != text.size())
        return false;
    return !words.notNames.foundIn(text) && !words.titles.foundIn(text) &&
           words.organisations.endingOf(text).isEmpty() &&
           words.departments.endingOf(text).isEmpty() && !words.industries.foundIn(text) &&
           words.addresses.countIn(text.mid(surname)) == 0 && !words.beginsWithPlace(text);
}

bool isLatinName(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(
        "^(?:[A-Z][a-z'-]+|[A-Z]{2,})(?: [A-Z]\\.?)?(?: (?:[A-Z][a-z'-]+|[A-Z]{2,})){1,2}$"));
    const CardWords &words = CardWords::instance();
    return name.match(text).hasMatch() && !words.titles.foundIn(text) &&
           !words.organisations.foundIn(text) && !words.departments.foundIn(text) &&
           !words.addresses.foundIn(text);
}

WordKind chineseKind(const QString &text)
{
    const CardWords &words = CardWords::instance();
    const int han = hanCount(text);
    if (han == 0)
        return WordKind::Unknown;
    const QString organisation = words.organisations.endingOf(text);
    const int addressWords = words.addresses.countIn(text);
    if (han >= 5 && organisation.isEmpty() &&
        (addressWords >= 3 || (addressWords >= 2 && hasDigit(text)) ||
         (words.beginsWithPlace(text) && addressWords >= 1 && hasDigit(text))))
        return WordKind::Address;
    if (!organisation.isEmpty() && text.size() > organisation.size() + 1 &&
        words.titles.endingOf(text).isEmpty())
        return WordKind::Company;
    if (isChineseName(text))
        return WordKind::Name;
    const QString title = words.titles.endingOf(text);
    if (!title.isEmpty() && text.size() <= 12)
        return WordKind::Job;
    // A department's ending alone names none (部, 中心), but a longer
    // department's word does (办公室, 项目部).
    const QString dept = words.departments.endingOf(text);
    if (!dept.isEmpty() && (text.size() > dept.size() || dept.size() >= 3) && text.size() <= 12)
        return WordKind::Dept;
    return WordKind::Unknown;
}

WordKind latinKind(const QString &text)
{
    const CardWords &words = CardWords::instance();
    if (words.organisations.foundIn(text))
        return WordKind::Company;
    if (hasDigit(text) && words.addresses.foundIn(text))
        return WordKind::Address;
    if (words.addresses.countIn(text) >= 2 && text.contains(QLatin1Char(',')))
        return WordKind::Address;
    if (isLatinName(text))
        return WordKind::Name;
    // A department named by its head's title is the title (Head of Sales
    // Department); a title's word inside a department's name is no title
    // (Sales Engineering Department).
    static const QRegularExpression of(QStringLiteral("\\bof\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    if (!words.departments.endingOf(text).isEmpty() && !of.match(text).hasMatch())
        return WordKind::Dept;
    if (words.titles.foundIn(text))
        return WordKind::Job;
    if (words.departments.foundIn(text))
        return WordKind::Dept;
    return WordKind::Unknown;
}

// A Chinese piece that is a department and a title run together (市场部经理,
// 技术中心主任): the two, where the part before the title ends like a
// department.
std::vector<WordPiece> deptAndTitle(const QString &text)
{
    const CardWords &words = CardWords::instance();
    const QString title = words.titles.endingOf(text);
    if (title.isEmpty() || title.size() >= text.size())
        return {};
    // The longest title the text ends with may begin inside the department
    // (部长 in 市场部长): try each title ending, longest first.
    for (qsizetype cut = text.size() - title.size(); cut < text.size(); ++cut) {
        const QString job = text.mid(cut);
        const QString dept = text.left(cut);
        if (!words.titles.isWord(job))
            continue;
        const QString ending = words.departments.endingOf(dept);
        if (!ending.isEmpty() && dept.size() > ending.size())
            return {{WordKind::Dept, dept}, {WordKind::Job, job}};
    }
    return {};
}

// The parts of a text that bars or wide gaps set apart; in a Chinese text,
// also the words that a space parts (张伟 经理), where they are no name
// printed with a gap between its characters (王 伟).
QStringList piecesOf(const QString &text, bool chinese)
{
    QStringList pieces;
    for (const QString &bar : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString piece = bar.trimmed();
        if (piece.isEmpty())
            continue;
        const QStringList words = piece.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool allHan = std::all_of(words.begin(), words.end(), [](const QString &word) {
            return hanCount(word) == word.size();
        });
        const bool spacedName = std::all_of(words.begin(), words.end(),
                                            [](const QString &word) { return word.size() == 1; });
        if (chinese && !allHan) {
            // Chinese words and Latin ones apart: 侯伟 Wei Hou.
            QString run;
            bool runHan = false;
            for (const QString &word : words) {
                const bool han = hanCount(word) > 0;
                if (!run.isEmpty() && han != runHan) {
                    pieces.append(run);
                    run.clear();
                }
                run += run.isEmpty() || han ? word : QLatin1Char(' ') + word;
                runHan = han;
            }
            pieces.append(run);
            continue;
        }
        if (!chinese || words.size() < 2 || spacedName) {
            pieces.append(chinese ? words.join(QString()) : piece);
            continue;
        }
        // Words of one name or title cut by recognition join again where
        // neither means anything alone.
        QString pending;
        for (const QString &word : words) {
            const QString joined = pending + word;
            if (!pending.isEmpty() &&
                (chineseKind(pending) == WordKind::Unknown ||
                 chineseKind(word) == WordKind::Unknown) &&
                chineseKind(joined) != WordKind::Unknown) {
                pending = joined;
                continue;
            }
            if (!pending.isEmpty())
                pieces.append(pending);
            pending = word;
        }
        pieces.append(pending);
    }
    return pieces;
}

// A text without the spaces beside Chinese characters.
QString withoutSpaces(const QString &text)
{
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

} // namespace

int hanCount(const QString &text)
{
    return int(std::count_if(text.begin(), text.end(), isHan));
}

QString withoutHanSpaces(const QString &text)
{
    // Brackets among Chinese characters are the wide ones Chinese is
    // printed with: 艾利（中国）装饰.
    static const QRegularExpression brackets(
        QStringLiteral("\\(\\s*([\\x{3400}-\\x{9FFF}]+)\\s*\\)"));
    const QString wide = QString(text).replace(brackets, QStringLiteral("（\\1）"));
    return withoutSpaces(wide);
}

std::vector<WordPiece> wordPieces(const QString &part, bool chinese)
{
    std::vector<WordPiece> pieces;
    const QString text = part.simplified();
    // A line that is a company or an address as a whole stays whole, gaps
    // and all (a letter-spaced company name).
    const QString whole = withoutHanSpaces(QString(text).remove(QLatin1Char('|')).simplified());
    if (hanCount(whole) > 0) {
        // A Chinese company's name after its brand in Latin letters
        // (FANGLAN 惠州市方蓝…) is the Chinese name alone.
        static const QRegularExpression latinBefore(
            QStringLiteral("^[^\\x{3400}-\\x{9FFF}]*[A-Za-z]{2}[^\\x{3400}-\\x{9FFF}]*\\s(?=[\\x{"
                           "3400}-\\x{9FFF}])"));
        const QString chinesePart = withoutHanSpaces(
            QString(text).remove(QLatin1Char('|')).simplified().remove(latinBefore));
        const WordKind kind = chineseKind(whole);
        if (kind == WordKind::Company && hanCount(chinesePart) == hanCount(whole))
            return {{kind, chinesePart}};
        if (kind == WordKind::Company || kind == WordKind::Address)
            return {{kind, whole}};
    } else if (!chinese) {
        const WordKind kind = latinKind(text);
        if (kind == WordKind::Company || kind == WordKind::Address)
            return {{kind, text}};
    }
    for (const QString &piece : piecesOf(text, chinese)) {
        if (hanCount(piece) == 0) {
            // On a Chinese card a Latin name is the name's other writing;
            // Latin words are nothing else there.
            const WordKind kind = latinKind(piece);
            pieces.push_back(
                {!chinese || kind == WordKind::Name ? kind : WordKind::Unknown, piece});
            continue;
        }
        const std::vector<WordPiece> both = deptAndTitle(piece);
        if (!both.empty()) {
            pieces.insert(pieces.end(), both.begin(), both.end());
            continue;
        }
        pieces.push_back({chineseKind(piece), piece});
    }
    return pieces;
}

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
    if (!place.match(last).hasMatch() || CardWords::instance().addresses.foundIn(last))
        return QString();
    return last;
}

} // namespace scan
