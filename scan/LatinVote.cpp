/*
 * Merges several readings of one Latin line into one by majority vote. The lead is copied, every
 * other reading is aligned to the lead's spaceless text, then each gap and each character of the
 * lead is voted on in turn. The voted text and an agreed or unsure confidence replace the lead's
 * own.
 */
#include "LatinVote.h"

#include "LineVote.h"
#include "ReadingAlignment.h"

#include <QHash>
#include <algorithm>

namespace scan {

namespace {

// Another reading, and how it lines up with the lead.
struct Aligned
{
    PlainReading plain;
    // at[i] is this reading's index aligned with lead character i, negative where it dropped that
    // character; inserted[i] is what it has before lead character i, with inserted[n] after the
    // last.
    std::vector<qsizetype> at;
    std::vector<QString> inserted;
};

Aligned alignedTo(const QString &lead, const PlainReading &other)
{
    ReadingAlignment alignment = alignReadings(lead, other.text);
    return {other, std::move(alignment.at), std::move(alignment.inserted)};
}

} // namespace

TextLine votedLatinReading(const std::vector<TextLine> &readings)
{
    if (readings.empty())
        return TextLine();
    const auto lead = leadReading(readings);
    TextLine out = *lead;
    if (readings.size() < 2)
        return out;
    const PlainReading leadPlain = plainReading(lead->text);
    const qsizetype n = leadPlain.text.size();
    std::vector<Aligned> others;
    for (auto it = readings.begin(); it != readings.end(); ++it) {
        if (it != lead)
            others.push_back(alignedTo(leadPlain.text, plainReading(it->text)));
    }
    // More than half of all readings, the lead included: with three readings two votes win, and
    // with two both must agree.
    const auto majority = [&readings](int votes) {
        return std::size_t(votes) * 2 > readings.size();
    };
    const auto spaceConfirmed = [&others](qsizetype before) {
        return std::any_of(others.begin(), others.end(), [before](const Aligned &other) {
            const qsizetype at = other.at[std::size_t(before)];
            return at > 0 && other.plain.spaceBefore[std::size_t(at)];
        });
    };
    bool agreed = true;
    QString text;
    for (qsizetype i = 0; i <= n; ++i) {
        QHash<QString, int> gapVotes;
        // The lead inserts nothing, so it votes for the empty gap.
        gapVotes[QString()] = 1;
        for (const Aligned &other : others)
            ++gapVotes[other.inserted[std::size_t(i)]];
        QString gap;
        int gapBest = 0;
        for (auto vote = gapVotes.constBegin(); vote != gapVotes.constEnd(); ++vote) {
            if (vote.value() > gapBest) {
                gap = vote.key();
                gapBest = vote.value();
            }
        }
        if (!majority(gapBest))
            agreed = false;
        else
            text += gap;
        if (i == n)
            break;
        // A dropped character votes as the null character.
        QHash<QChar, int> votes;
        votes[leadPlain.text.at(i)] = 1;
        for (const Aligned &other : others) {
            const qsizetype at = other.at[std::size_t(i)];
            ++votes[at >= 0 ? other.plain.text.at(at) : QChar()];
        }
        QChar best = leadPlain.text.at(i);
        for (auto vote = votes.constBegin(); vote != votes.constEnd(); ++vote) {
            // Only a strictly larger count displaces the lead's character, so the lead keeps any
            // tie with it.
            if (vote.value() > votes.value(best))
                best = vote.key();
        }
        // Without a majority the lead's character stays, and the whole line is unsure.
        if (!majority(votes.value(best))) {
            agreed = false;
            best = leadPlain.text.at(i);
        }
        if (best.isNull())
            continue;
        // A space needs the lead and at least one other reading to have one there, and is never
        // put first.
        if (leadPlain.spaceBefore[std::size_t(i)] && !text.isEmpty() && spaceConfirmed(i))
            text += QLatin1Char(' ');
        text += best;
    }
    out.text = text;
    out.confidence = agreed ? std::max(out.confidence, agreedConfidence)
                            : std::min(out.confidence, unsureConfidence);
    return out;
}

} // namespace scan
