#include "LineVote.h"

#include "ReadingAlignment.h"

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
    const auto lead = leadReading(readings);
    TextLine out = *lead;
    out.unsure.clear();
    out.choices.clear();
    const QString leadText = plainReading(lead->text).text;
    if (!std::any_of(leadText.begin(), leadText.end(), isHan) || readings.size() < 2)
        return out;
    struct Other
    {
        PlainReading plain;
        std::vector<qsizetype> aligned;
    };
    std::vector<Other> others;
    for (auto it = readings.begin(); it != readings.end(); ++it) {
        if (it == lead)
            continue;
        Other other{plainReading(it->text), {}};
        other.aligned = alignReadings(leadText, other.plain.text).at;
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
            if (at >= 0 && other.plain.text.at(at) == leadText.at(i))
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
                   other.plain.spaceBefore[std::size_t(at)];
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
                ++votes[other.plain.text.at(at)];
        }
        QChar best = ch;
        for (auto vote = votes.constBegin(); vote != votes.constEnd(); ++vote) {
            if (vote.value() > votes.value(best))
                best = vote.key();
        }
        const bool majority = votes.value(best) * 2 > qsizetype(others.size() + 1);
        const QChar taken = majority ? best : ch;
        text += taken;
        if (!majority) {
            // What the other readings had in its place may be the right one.
            agreed = false;
            if (!out.unsure.contains(ch))
                out.unsure += ch;
            QString &choices = out.choices[ch];
            if (!choices.contains(ch))
                choices += ch;
            for (auto vote = votes.constBegin(); vote != votes.constEnd(); ++vote) {
                if (isHan(vote.key()) && !choices.contains(vote.key()))
                    choices += vote.key();
            }
        }
    }
    out.text = text;
    out.confidence = agreed ? std::max(out.confidence, agreedConfidence)
                            : std::min(out.confidence, unsureConfidence);
    return out;
}

} // namespace scan
