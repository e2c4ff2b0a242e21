#pragma once

#include "Card.h"
#include "CardRows.h"
#include "Progress.h"
#include "SplitRead.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace cardfile {

// A phone number as compared between cards: its digits only (full-width
// digits too), a leading country code 86 (or 0086) dropped and the national
// trunk 0 put back in front of a landline, so that "+86 10 6275 1234" and
// "010-6275 1234" compare equal. Empty when it has no digits.
std::string comparablePhone(std::string_view text);

// The keys by which findDuplicates joins cards, each as one text: two cards
// that share a key are probably the same person. None for a card with
// nothing to match by.
std::vector<std::string> duplicateKeys(const Card &card);

// Groups of live cards that are probably the same person.
struct DuplicateGroups
{
    // The cards of every group, group after group: each card's key and listed
    // columns (ID, 姓名, 单位名称, 办公电话, 移动电话), as stored.
    CardRows cards{5};
    // The key of each card of cards.
    std::vector<long long> ids;
    // Where each group ends in cards: the row after its last card.
    std::vector<std::size_t> groupEnds;
};

// The probable duplicates among the live cards of the card file at path. A
// group holds cards that are probably the same person: the same name and a
// phone number in common (office, home or mobile, in any column), or the same
// mobile number, or the same e-mail address without regard to letter case;
// linked cards chain into one group. The cards of a group are ordered by key,
// the groups by the name of their first card (Chinese collation), then by its
// key. One pass over the cards, their keys then matched by hash (never card
// against card); the file is opened for reading only. A card file whose table
// spans at least splitRows keys is read on two threads, each over its own
// ranges of keys. The Progress counts the keys read through. Throws
// dataset::DataSetError when the file does not open, cardfile::Error
// CannotUse when it cannot be read, Cancelled when cancelled.
DuplicateGroups findDuplicates(const QString &path, const Progress &progress = Progress(),
                               int splitRows = dataset::splitMinimumRows);

} // namespace cardfile
