#pragma once

#include "Card.h"
#include "Progress.h"

#include <QString>
#include <map>
#include <vector>

namespace cardfile {

// A card with its key, as read from the file.
struct KeyedCard
{
    long long id = 0;
    Card card;
};

// The cards with those keys, in the order given; a key that no card has is
// left out. Throws dataset::DataSetError when the file does not open,
// cardfile::Error CannotUse when it cannot be read.
std::vector<KeyedCard> readCards(const QString &path, const std::vector<long long> &ids);

// Whether a value counts as filled: it holds something other than spaces.
bool filled(const CardValue &value);

// How many of their fields the cards with those keys have filled (the
// deletion mark not counted), in the order given; 0 for a key that no card
// has. Reads only the counts, for many cards at once; the Progress counts the
// cards. Throws as readCards, and Cancelled when cancelled.
std::vector<int> filledFieldCounts(const QString &path, const std::vector<long long> &ids,
                                   const Progress &progress = Progress());

// The card of a group kept by default, from the cards' keys and filled field
// counts: the one with the most filled fields, on a tie the one with the
// lowest key. Returns its position; ids must not be empty.
std::size_t defaultKeptCard(const std::vector<long long> &ids, const std::vector<int> &filled);

struct MergeResult
{
    // The kept card with the merged values; its deletion mark is its own.
    Card card;
    // The fields (column numbers, in column order) where the cards hold more
    // than one filled value: the user chooses among them.
    std::vector<int> differing;
};

// Merges a group of cards into the one at keep. A field with a choice takes
// the value of the card at that position; any other field keeps the kept
// card's value when it is filled, else takes the first filled value of the
// other cards in their order (and stays as it was when none has one).
MergeResult mergeCards(const std::vector<KeyedCard> &cards, std::size_t keep,
                       const std::map<int, std::size_t> &choices = {});

// Writes a merge in one transaction: the card keptId gets the fields of
// merged (its deletion mark stays), and the cards in others are marked
// deleted, so that they can be restored. Returns the keys among keptId and
// others that no live card has any more; when there is any, nothing was
// written.
std::vector<long long> writeMerge(const QString &path, long long keptId, const Card &merged,
                                  const std::vector<long long> &others);

} // namespace cardfile
