#pragma once

#include <QString>
#include <set>
#include <vector>

namespace cardfile {

struct PurgeResult
{
    // How many cards were removed from the file; 0 when there were problems.
    int purged = 0;
    // The keys that name no card, or a live one, in key order; when there is
    // any, nothing was written.
    std::vector<long long> refused;
};

// Removes the deleted cards with those keys from the file for good (the rows
// themselves, not their mark, and their groups), in one transaction. Only cards the program
// does not list are removed: a key that no card has, or whose card is live,
// is refused, and then nothing is written.
PurgeResult purgeCards(const QString &path, const std::set<long long> &ids);

} // namespace cardfile
