#include "LatinVote.h"

#include "LineVote.h"

#include <QHash>
#include <algorithm>

namespace scan {

namespace {

// A reading without its spaces, and where they stood.
struct Plain
{
    QString text;
    std::vector<bool> spaceBefore; // of each character
};

Plain plainOf(const QString &text)
{
    Plain plain;
    bool space = false;
    for (QChar ch : text) {
        if (ch.isSpace()) {
            space = true;
            continue;
        }
        plain.spaceBefore.push_back(space && !plain.text.isEmpty());
        plain.text += ch;
        space = false;
    }
    return plain;
}

// Another reading set against the lead: the place of its character aligned
// with each character of the lead (-1 where it has none), and what it has
// in each gap of the lead (before each of its characters, and after the
// last), by least edit distance.
struct Aligned
{
    Plain plain;
    std::vector<qsizetype> at;
    std::vector<QString> inserted;
};

Aligned alignedTo(const QString &lead, const Plain &other)
{
    const QString &text = other.text;
    const qsizetype n = lead.size();
    const qsizetype m = text.size();
    std::vector<int> cost(std::size_t((n + 1) * (m + 1)));
    const auto index = [m](qsizetype i, qsizetype j) { return std::size_t(i * (m + 1) + j); };
    for (qsizetype i = 0; i <= n; ++i)
        cost[index(i, 0)] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        cost[index(0, j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = lead.at(i - 1) == text.at(j - 1) ? 0 : 1;
            cost[index(i, j)] = std::min({cost[index(i - 1, j - 1)] + change,
                                          cost[index(i - 1, j)] + 1, cost[index(i, j - 1)] + 1});
        }
    }
    Aligned aligned{other, std::vector<qsizetype>(std::size_t(n), -1),
                    std::vector<QString>(std::size_t(n + 1))};
    qsizetype i = n;
    qsizetype j = m;
    while (i > 0 || j > 0) {
        const int here = cost[index(i, j)];
        if (i > 0 && j > 0 &&
            here == cost[index(i - 1, j - 1)] + (lead.at(i - 1) == text.at(j - 1) ? 0 : 1)) {
            aligned.at[std::size_t(i - 1)] = j - 1;
            --i;
            --j;
        } else if (i > 0 && here == cost[index(i - 1, j)] + 1) {
            --i;
        } else {
            aligned.inserted[std::size_t(i)].prepend(text.at(j - 1));
            --j;
        }
    }
    return aligned;
}

} // namespace

TextLine votedLatinReading(const std::vector<TextLine> &readings)
{
    if (readings.empty())
        return TextLine();
    const auto lead = std::max_element(
        readings.begin(), readings.end(),
        [](const TextLine &a, const TextLine &b) { return a.confidence < b.confidence; });
    TextLine out = *lead;
    if (readings.size() < 2)
        return out;
    const Plain leadPlain = plainOf(lead->text);
    const qsizetype n = leadPlain.text.size();
    std::vector<Aligned> others;
    for (auto it = readings.begin(); it != readings.end(); ++it) {
        if (it != lead)
            others.push_back(alignedTo(leadPlain.text, plainOf(it->text)));
    }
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
            if (vote.value() > votes.value(best))
                best = vote.key();
        }
        if (!majority(votes.value(best))) {
            agreed = false;
            best = leadPlain.text.at(i);
        }
        if (best.isNull())
            continue;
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
