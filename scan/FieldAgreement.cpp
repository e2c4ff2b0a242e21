/*
 * Checks whether a reading of recognised text agrees with an e-mail address or web domain on the
 * card, by spelling Chinese characters in pinyin without tones. partReadings and emailReadings
 * expand a text or an address into readings that recognition could have confused. emailSpellsName
 * and the domain check compare these with spellings of whole syllables or initials that spellings
 * builds from cardfind::Pinyin. readingSpelledByEmail and readingSpelledByDomain return the index
 * of the one reading that agrees, or -1 when none agrees or the result is ambiguous.
 */
#include "FieldAgreement.h"

#include "Pinyin.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace scan {

namespace {

// The readings of a Chinese character in pinyin without tones, with ü
// written u and v, as e-mail addresses write it.
QStringList syllablesOf(QChar ch)
{
    const cardfind::Pinyin &pinyin = cardfind::Pinyin::instance();
    const cardfind::Pinyin::Readings readings = pinyin.readings(char32_t(ch.unicode()));
    QStringList out;
    // The readings are a range of syllable ids, and pinyin.syllable turns each id into its text.
    for (const std::uint16_t *it = readings.begin; it != readings.end; ++it) {
        const QString syllable = QString::fromStdString(std::string(pinyin.syllable(*it)));
        if (!out.contains(syllable))
            out.append(syllable);
        // A syllable with v is kept and its u form is added as well, so both are accepted.
        if (syllable.contains(QLatin1Char('v'))) {
            const QString withU = QString(syllable).replace(QLatin1Char('v'), QLatin1Char('u'));
            if (!out.contains(withU))
                out.append(withU);
        }
    }
    return out;
}

bool isHan(QChar ch)
{
    // The range 0x3400 to 0x9FFF covers CJK Extension A and the Unified Ideographs block; a
    // character outside it makes a name count as non-Han.
    return ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF;
}

// Every way of writing the characters of a text one after another, each
// character by one of its forms; empty where a character has none.
QSet<QString> spellings(const QString &text, bool initials)
{
    // The set starts with one empty string so the first character's forms have something to
    // extend. The set grows as a product: two characters with 2 and 3 readings give 6 spellings,
    // and one character with no reading empties the result.
    QSet<QString> out{QString()};
    for (const QChar ch : text) {
        const QStringList syllables = syllablesOf(ch);
        if (syllables.isEmpty())
            return {};
        QSet<QString> longer;
        for (const QString &before : std::as_const(out)) {
            for (const QString &syllable : syllables)
                longer.insert(before + (initials ? syllable.left(1) : syllable));
        }
        out = longer;
    }
    return out;
}

QSet<QString> joined(const QSet<QString> &first, const QSet<QString> &second)
{
    QSet<QString> out;
    for (const QString &a : first) {
        for (const QString &b : second)
            out.insert(a + b);
    }
    return out;
}

QString userLetters(const QString &email)
{
    QString user = email.section(QLatin1Char('@'), 0, 0).toLower();
    // The part before @ is lowered and stripped of anything but a to z, so "Zhang.Wei2@…" gives
    // "zhangwei".
    user.remove(QRegularExpression(QStringLiteral("[^a-z]")));
    return user;
}

bool latinNameSpelled(const QString &user, const QString &name)
{
    const QStringList words = name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return false;
    QString all;
    for (const QString &word : words)
        all += QString(word).remove(QRegularExpression(QStringLiteral("[^a-z]")));
    const QString first = words.front();
    const QString last = words.back();
    // For "Wei Zhang" the accepted user parts are weizhang, zhangwei, wzhang, zhangw, wei and
    // zhang.
    return user == all || user == first + last || user == last + first ||
           user == first.left(1) + last || user == last + first.left(1) || user == first ||
           user == last;
}

} // namespace

QStringList partReadings(const QString &text, const TextLine &line)
{
    // The text itself is always the first reading. Each unsure character then adds single
    // substitutions from its choices at each place it occurs, in every reading made so far, so the
    // readings from earlier unsure characters are expanded again.
    QStringList readings{text};
    for (const QChar unsure : line.unsure) {
        const QString choices = line.choices.value(unsure);
        QStringList more;
        for (const QString &reading : std::as_const(readings)) {
            for (qsizetype at = reading.indexOf(unsure); at >= 0;
                 at = reading.indexOf(unsure, at + 1)) {
                for (const QChar choice : choices) {
                    if (choice == unsure)
                        continue;
                    QString other = reading;
                    other[at] = choice;
                    if (!readings.contains(other) && !more.contains(other))
                        more.append(other);
                }
            }
        }
        readings.append(more);
        // The list is cut to mostReadings as soon as it reaches that size, so any later unsure
        // characters are not tried.
        if (readings.size() >= mostReadings)
            return readings.mid(0, mostReadings);
    }
    return readings;
}

bool emailSpellsName(const QString &email, const QString &name)
{
    const QString user = userLetters(email);
    if (user.size() < 2 || name.isEmpty())
        return false;
    // A name with any character outside the Han range is compared as a Latin name.
    if (!std::all_of(name.begin(), name.end(), isHan))
        return latinNameSpelled(user, name);
    if (name.size() < 2 || name.size() > 4)
        return false;
    // The family name is one character, or two where the name has four.
    const qsizetype family = name.size() == 4 ? 2 : 1;
    const QString surname = name.left(family);
    const QString given = name.mid(family);
    const QSet<QString> surnameFull = spellings(surname, false);
    const QSet<QString> givenFull = spellings(given, false);
    QSet<QString> forms = joined(surnameFull, givenFull);
    forms.unite(joined(givenFull, surnameFull));
    forms.unite(joined(surnameFull, spellings(given, true)));
    forms.unite(joined(surnameFull, spellings(given.left(1), true)));
    forms.unite(joined(spellings(given, true), surnameFull));
    if (name.size() >= 3)
        forms.unite(spellings(name, true));
    return forms.contains(user);
}

int readingSpelledByEmail(const QStringList &readings, const QString &email)
{
    int found = -1;
    for (int i = 0; i < readings.size(); ++i) {
        if (!emailSpellsName(email, readings.at(i)))
            continue;
        // A second reading that matches makes the answer ambiguous, so no reading is chosen.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

QStringList emailReadings(const QString &email)
{
    // Without @, at is -1 and both loops are skipped, leaving only the address itself.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    QStringList readings{email};
    const auto isLetter = [](QChar ch) { return ch.isLetter() && ch.unicode() < 0x80; };
    for (qsizetype i = 0; i < at; ++i) {
        const QChar ch = email.at(i);
        if (ch != QLatin1Char('1') && ch != QLatin1Char('0'))
            continue;
        const bool letterAfter = i + 1 < at && isLetter(email.at(i + 1));
        const bool startOfPart = i == 0 || QStringLiteral("._-").contains(email.at(i - 1));
        const bool letterBefore = i > 0 && isLetter(email.at(i - 1));
        if (!letterAfter || (!startOfPart && !letterBefore))
            continue;
        // The digit is read for a letter, or is a stroke read twice.
        const QString looks = ch == QLatin1Char('1') ? QStringLiteral("li") : QStringLiteral("o");
        // For "1i.wei@…" the digit gives "i.wei@…" with the digit dropped, plus "li.wei@…" and
        // "ii.wei@…" with it read as a letter.
        readings.append(email.left(i) + email.mid(i + 1));
        for (const QChar letter : looks)
            readings.append(email.left(i) + letter + email.mid(i + 1));
    }
    // Letters that recognition takes for one another in print.
    static const QHash<QChar, QChar> alike = {
        {QLatin1Char('g'), QLatin1Char('q')},
        {QLatin1Char('q'), QLatin1Char('g')},
        {QLatin1Char('y'), QLatin1Char('v')},
        {QLatin1Char('v'), QLatin1Char('y')},
    };
    // Each swap changes one letter of the address as written and is not combined with the digit
    // readings above.
    for (qsizetype i = 0; i < at; ++i) {
        const QChar other = alike.value(email.at(i));
        if (!other.isNull())
            readings.append(email.left(i) + other + email.mid(i + 1));
    }
    readings.removeDuplicates();
    return readings;
}

int readingSpelledByDomain(const QStringList &readings, const QString &domain)
{
    // Only the first label counts, lowered and without hyphens: "abc-tech.com" gives "abctech".
    const QString letters =
        domain.section(QLatin1Char('.'), 0, 0).toLower().remove(QLatin1Char('-'));
    if (letters.size() < 2)
        return -1;
    const auto longestRun = [&letters](const QString &reading) {
        int longest = 0;
        for (qsizetype start = 0; start < reading.size(); ++start) {
            // Runs of two to six Han characters are tried, skipping lengths no longer than the
            // best run already found in this reading.
            for (qsizetype length = 2; start + length <= reading.size() && length <= 6; ++length) {
                const QString run = reading.mid(start, length);
                if (!std::all_of(run.begin(), run.end(), isHan) || length <= longest)
                    continue;
                QSet<QString> forms = spellings(run, false);
                // Initials count only for runs of three or more, so two letters that happen to
                // stand in the domain cannot match on initials.
                if (length >= 3)
                    forms.unite(spellings(run, true));
                const bool spelled =
                    std::any_of(forms.begin(), forms.end(), [&](const QString &form) {
                        return form.size() >= 2 && letters.contains(form);
                    });
                if (spelled)
                    longest = int(length);
            }
        }
        return longest;
    };
    int best = -1;
    int bestRun = 0;
    bool tie = false;
    for (int i = 0; i < readings.size(); ++i) {
        const int run = longestRun(readings.at(i));
        if (run > bestRun) {
            best = i;
            bestRun = run;
            tie = false;
        } else if (run == bestRun && run > 0) {
            tie = true;
        }
    }
    // A later reading with a longer run clears an earlier tie, but a tie at the best length, or a
    // best run under 2, gives -1.
    return bestRun >= 2 && !tie ? best : -1;
}

} // namespace scan
