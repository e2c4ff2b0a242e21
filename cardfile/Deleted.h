#pragma once

#include "CardRows.h"
#include "Progress.h"

#include <QString>
#include <set>
#include <vector>

namespace dataset {
class Connection;
} // namespace dataset

namespace cardfile {

// Every card the program does not list (Del "是", empty, NULL or any value
// other than the live flag), by key: its key, its listed columns and then the mark
// (Del; NULL as an empty cell). The file is opened read-only. Throws
// dataset::DataSetError when it does not open, cardfile::Error CannotUse when
// it cannot be read.
CardRows deletedCards(const QString &path);

// Why a card was not restored.
struct RestoreProblem
{
    enum class Kind
    {
        NoSuchCard,
        AlreadyLive
    };
    Kind kind;
    long long id;
};

struct RestoreResult
{
    // How many cards were marked live; 0 when there were problems.
    int restored = 0;
    // By ID; when there is any, nothing was written.
    std::vector<RestoreProblem> problems;
};

// Marks the cards with those keys live, in one transaction: a key that no
// card has, or whose card is already live, is a problem, and then nothing is
// written.
RestoreResult restoreCards(const QString &path, const std::set<long long> &ids);

// Marks every card flagged "是" live in one transaction (a card with an empty
// or another mark is left: restore it by its key). Returns their number.
int restoreAllCards(const QString &path);

// Marks the live cards with those keys deleted, in one transaction (already
// deleted cards and keys that no card has are left as they are), so that
// 已删除的名片… can restore them. Returns how many were marked. The Progress
// counts the keys; a cancel writes nothing. A damaged or read-only file
// refuses it (CannotUse, with the connection's text). The connection form
// takes one the caller opened (see CardGroups.h).
qint64 markCardsDeleted(dataset::Connection &connection, const std::vector<long long> &ids,
                        const Progress &progress = Progress());
qint64 markCardsDeleted(const QString &path, const std::vector<long long> &ids,
                        const Progress &progress = Progress());

} // namespace cardfile
