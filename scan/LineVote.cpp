#include "LineVote.h"

#include <QHash>
#include <algorithm>

namespace scan {

namespace {

// A lead reading as sure as this at least is read right more often than
// not; a reading of something else beside it says nothing about its
// characters.
constexpr int fairLeadConfidence = 70;

bool isHan(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF);
}

QString withoutSpaces(const QString &text)
{
    QString out;
    for (QChar ch : text) {
        if (!ch.isSpace())
            out += ch;
    }
    return out;
}

// For each character of lead, the place of the character of other aligned
// with it (-1 where other has none there), by least edit distance.
std::vector<qsizetype> alignedTo(const QString &lead, const QString &other)
{
    const qsizetype n = lead.size();
    const qsizetype m = other.size();
    std::vector<int> cost(std::size_t((n + 1) * (m + 1)));
    const auto at = [m](qsizetype i, qsizetype j) { return std::size_t(i * (m + 1) + j); };
    for (qsizetype i = 0; i <= n; ++i)
        cost[at(i, 0)] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        cost[at(0, j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = lead.at(i - 1) == other.at(j - 1) ? 0 : 1;
            cost[at(i, j)] = std::min(
                {cost[at(i - 1, j - 1)] + change, cost[at(i - 1, j)] + 1, cost[at(i, j - 1)] + 1});
        }
    }
    std::vector<qsizetype> aligned(std::size_t(n), -1);
    qsizetype i = n;
    qsizetype j = m;
    while (i > 0 && j > 0) {
        const int change = lead.at(i - 1) == other.at(j - 1) ? 0 : 1;
        if (cost[at(i, j)] == cost[at(i - 1, j - 1)] + change) {
            aligned[std::size_t(i - 1)] = j - 1;
            --i;
            --j;
        } else if (cost[at(i, j)] == cost[at(i - 1, j)] + 1) {
            --i;
        } else {
            --j;
        }
    }
    return aligned;
}

// The words of a line that say something: four letters or digits at least,
// without the signs at either end.
QStringList words(const QString &text)
{
    QStringList out;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && !word.front().isLetterOrNumber())
            word.remove(0, 1);
        while (!word.isEmpty() && !word.back().isLetterOrNumber())
            word.chop(1);
        if (std::count_if(word.begin(), word.end(),
                          [](QChar ch) { return ch.isLetterOrNumber(); }) >= 4)
            out.append(word.toLower());
    }
    return out;
}

} // namespace

TextLine confirmedReading(const TextLine &lead, const std::vector<TextLine> &others)
{
    TextLine out = lead;
    const QStringList leadWords = words(lead.text);
    if (leadWords.isEmpty())
        return out;
    QStringList otherWords;
    for (const TextLine &other : others)
        otherWords += words(other.text);
    if (std::all_of(leadWords.begin(), leadWords.end(),
                    [&otherWords](const QString &word) { return otherWords.contains(word); }))
        out.confidence = std::max(out.confidence, agreedConfidence);
    return out;
}

TextLine agreedReading(const std::vector<TextLine> &readings)
{
    if (readings.empty())
        return TextLine();
    const auto lead = std::max_element(
        readings.begin(), readings.end(),
        [](const TextLine &a, const TextLine &b) { return a.confidence < b.confidence; });
    TextLine out = *lead;
    out.unsure.clear();
    const QString leadText = withoutSpaces(lead->text);
    if (!std::any_of(leadText.begin(), leadText.end(), isHan) || readings.size() < 2)
        return out;
    struct Other
    {
        QString text;                  // without spaces
        std::vector<bool> spaceBefore; // of each character
        std::vector<qsizetype> aligned;
    };
    std::vector<Other> others;
    for (auto it = readings.begin(); it != readings.end(); ++it) {
        if (it == lead)
            continue;
        Other other;
        bool space = false;
        for (QChar ch : it->text) {
            if (ch.isSpace()) {
                space = true;
                continue;
            }
            other.spaceBefore.push_back(space && !other.text.isEmpty());
            other.text += ch;
            space = false;
        }
        other.aligned = alignedTo(leadText, other.text);
        // A reading that has few of the lead's Chinese characters in their
        // places read something else (a model that failed on the font): it
        // is no vote on any character beside a lead the model is fairly sure
        // of. Beside an unsure lead it counts against it.
        int alike = 0;
        int han = 0;
        for (qsizetype i = 0; i < leadText.size(); ++i) {
            if (!isHan(leadText.at(i)))
                continue;
            ++han;
            const qsizetype at = other.aligned[std::size_t(i)];
            if (at >= 0 && other.text.at(at) == leadText.at(i))
                ++alike;
        }
        if (alike * 3 >= han || lead->confidence < fairLeadConfidence)
            others.push_back(other);
    }
    if (others.empty())
        return out;
    // The spaces of the lead reading between Chinese characters stay only
    // where another reading has one too: the models part Chinese text into
    // words where nothing parts it.
    const auto spaceConfirmed = [&others](qsizetype before) {
        return std::any_of(others.begin(), others.end(), [before](const Other &other) {
            const qsizetype at = other.aligned[std::size_t(before)];
            return at > 0 && other.aligned[std::size_t(before - 1)] == at - 1 &&
                   other.spaceBefore[std::size_t(at)];
        });
    };
    bool agreed = true;
    QString text;
    qsizetype position = 0; // in leadText
    qsizetype spaces = 0;
    for (const QChar ch : lead->text) {
        if (ch.isSpace()) {
            ++spaces;
            continue;
        }
        const qsizetype i = position++;
        if (spaces > 0 && !text.isEmpty()) {
            const bool between = isHan(text.back()) && isHan(ch);
            if (!between || spaces > 1 || spaceConfirmed(i))
                text += QString(spaces, QLatin1Char(' '));
        }
        spaces = 0;
        if (!isHan(ch)) {
            text += ch;
            continue;
        }
        QHash<QChar, int> votes;
        votes[ch] = 1;
        for (const Other &other : others) {
            const qsizetype at = other.aligned[std::size_t(i)];
            if (at >= 0)
                ++votes[other.text.at(at)];
        }
        QChar best = ch;
        for (auto vote = votes.constBegin(); vote != votes.constEnd(); ++vote) {
            if (vote.value() > votes.value(best))
                best = vote.key();
        }
        const bool majority = votes.value(best) * 2 > qsizetype(others.size() + 1);
        if (!majority) {
            agreed = false;
            if (!out.unsure.contains(ch))
                out.unsure += ch;
        }
        text += majority ? best : ch;
    }
    out.text = text;
    out.confidence = agreed ? std::max(out.confidence, agreedConfidence)
                            : std::min(out.confidence, unsureConfidence);
    return out;
}

} // namespace scan
