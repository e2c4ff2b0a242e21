/*
 * Supports voting between readings of one line: the most confident reading leads, spaces are
 * stripped while their places are kept, and another reading is aligned to the lead through an
 * edit-distance table that is then walked back from its far corner to pair characters and gather
 * the extra ones in each gap.
 */
#include "ReadingAlignment.h"

#include <algorithm>

namespace scan {

std::vector<TextLine>::const_iterator leadReading(const std::vector<TextLine> &readings)
{
    return std::max_element(
        readings.begin(), readings.end(),
        [](const TextLine &a, const TextLine &b) { return a.confidence < b.confidence; });
}

PlainReading plainReading(const QString &text)
{
    PlainReading plain;
    bool space = false;
    for (QChar ch : text) {
        if (ch.isSpace()) {
            space = true;
            continue;
        }
        // A space before the first kept character is not recorded, so leading spaces vanish, and a
        // run of spaces counts as one.
        plain.spaceBefore.push_back(space && !plain.text.isEmpty());
        plain.text += ch;
        space = false;
    }
    return plain;
}

ReadingAlignment alignReadings(const QString &lead, const QString &other)
{
    const qsizetype n = lead.size();
    const qsizetype m = other.size();
    std::vector<int> cost(std::size_t((n + 1) * (m + 1)));
    const auto index = [m](qsizetype i, qsizetype j) { return std::size_t(i * (m + 1) + j); };
    for (qsizetype i = 0; i <= n; ++i)
        cost[index(i, 0)] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        cost[index(0, j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = lead.at(i - 1) == other.at(j - 1) ? 0 : 1;
            cost[index(i, j)] = std::min({cost[index(i - 1, j - 1)] + change,
                                          cost[index(i - 1, j)] + 1, cost[index(i, j - 1)] + 1});
        }
    }
    ReadingAlignment aligned{std::vector<qsizetype>(std::size_t(n), -1),
                             std::vector<QString>(std::size_t(n + 1))};
    qsizetype i = n;
    qsizetype j = m;
    while (i > 0 || j > 0) {
        const int here = cost[index(i, j)];
        // Backtracking tries a diagonal step first, then a lead character with no partner; e.g.
        // lead "ab" against "axb" yields at {0, 2} and inserted[1] = "x".
        if (i > 0 && j > 0 &&
            here == cost[index(i - 1, j - 1)] + (lead.at(i - 1) == other.at(j - 1) ? 0 : 1)) {
            aligned.at[std::size_t(i - 1)] = j - 1;
            --i;
            --j;
        } else if (i > 0 && here == cost[index(i - 1, j)] + 1) {
            --i;
        } else {
            aligned.inserted[std::size_t(i)].prepend(other.at(j - 1));
            --j;
        }
    }
    return aligned;
}

} // namespace scan
