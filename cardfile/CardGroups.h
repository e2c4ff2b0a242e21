#pragma once

#include "Progress.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace dataset {
class Connection;
} // namespace dataset

namespace cardfile {

// The groups of a card file live in table CardGroup beside table Dept, on a
// file and on a team's server alike: one row per membership (the card's ID
// and the group's Name), and one row with no ID per group, which keeps a
// group without cards. A card may be in any number of groups. A file without
// the table has no groups; it gets the table the first time a group is
// written, so that files without groups stay as older programs made them.
//
// A group's name is kept as typed with the spaces at both ends trimmed; it is
// 1 to 32 characters long, holds no control character and no ";" (which
// separates the names of a card's groups in a CSV file), and differs from
// every other group's name without regard to letter case. Memberships use the
// spelling of the group's row, so a group is found by its exact name.
//
// Every function takes the card file's path or a server's connection string
// and opens a connection of its own, or takes a connection the caller opened
// (a window's worker opens one with Access::ReadWriteChecked beside the
// window's own). They throw cardfile::Error: CannotUse when a statement
// fails, the group errors below, Cancelled through a Progress; a connection
// that does not open throws its dataset::DataSetError. A damaged or
// read-only file refuses every write (CannotUse, with the connection's text,
// which says why).

// The longest group name, in characters.
inline constexpr int maxGroupNameLength = 32;

// A name as a group keeps it: the typed text without spaces at both ends.
QString keptGroupName(const QString &typed);

// Throws Error GroupNameEmpty, GroupNameTooLong (number: its length) or
// GroupNameCharacter (reason: the character) when the kept name cannot be a
// group's.
void checkGroupName(const QString &name);

// Whether two names are one group's: equal without regard to letter case.
bool sameGroupName(const QString &a, const QString &b);

// The statement that lists the live cards of one group, in key order, with
// all their columns; its parameter $1 is the group's name. A card window
// lists a group with it as it lists a search.
QString groupCardsStatement();

struct GroupCount
{
    QString name;
    // The group's live cards.
    qint64 cards = 0;
};

struct GroupList
{
    // Every live card of the file, in a group or not.
    qint64 liveCards = 0;
    // By name without regard to letter case.
    std::vector<GroupCount> groups;
};

// The groups with their numbers of live cards. The file is opened read-only.
GroupList listGroups(const QString &path);

// The groups' names, by name, without their numbers.
QStringList groupNames(const QString &path);

// The number of live cards in the group; 0 when there is no such group.
qint64 groupCardCount(const QString &path, const QString &name);

// The keys of the live cards of the group, in key order; none when there is
// no such group.
std::vector<long long> groupCardIds(const QString &path, const QString &name);

// The groups each of the cards is in, by name, for the cards that are in
// any; a key that no card has is left out.
std::map<long long, QStringList> groupsOfCards(const QString &path,
                                               const std::vector<long long> &ids);
// The groups of one card, by name.
QStringList groupsOfCard(const QString &path, long long id);

// The names of the groups that hold at least one of the cards, by name.
QStringList groupsHolding(const QString &path, const std::vector<long long> &ids,
                          const Progress &progress = Progress());

// The spelling of the group whose name is name without regard to letter
// case; empty when there is none.
QString existingGroupName(const QString &path, const QString &name);

// Makes a group without cards and returns its name as kept. Throws the name's
// errors, and GroupExists (reason: the group's name as it stands) when there
// is one of that name.
QString createGroup(dataset::Connection &connection, const QString &name);
QString createGroup(const QString &path, const QString &name);

// Gives the group from the name to, kept; a change of letter case alone is a
// rename too. Throws NoSuchGroup (reason: from), the name's errors, and
// GroupExists when another group has the name. Returns the name as kept.
QString renameGroup(dataset::Connection &connection, const QString &from, const QString &to);
QString renameGroup(const QString &path, const QString &from, const QString &to);

// Deletes the group; its cards stay, in their other groups. Returns how many
// live cards lost the group. Throws NoSuchGroup.
qint64 deleteGroup(dataset::Connection &connection, const QString &name);
qint64 deleteGroup(const QString &path, const QString &name);

// Adds the cards with those keys to each of the groups, in one transaction;
// a group that does not exist yet is made (its name checked first). A key
// that no card has is left out, and so is a card already in the group.
// Returns how many memberships were added. The Progress counts the keys of
// each group in turn; a cancel writes nothing.
qint64 addToGroups(dataset::Connection &connection, const QStringList &groups,
                   const std::vector<long long> &ids, const Progress &progress = Progress());
qint64 addToGroups(const QString &path, const QStringList &groups,
                   const std::vector<long long> &ids, const Progress &progress = Progress());

// Takes the cards with those keys out of each of the groups, in one
// transaction; the cards stay. Returns how many memberships went. Throws
// NoSuchGroup for a group that does not exist.
qint64 removeFromGroups(dataset::Connection &connection, const QStringList &groups,
                        const std::vector<long long> &ids, const Progress &progress = Progress());
qint64 removeFromGroups(const QString &path, const QStringList &groups,
                        const std::vector<long long> &ids, const Progress &progress = Progress());

// On a connection already open, inside the caller's transaction, for the
// operations that write groups with other work (import, merge, copy); these
// throw the store's dataset::DataSetError and the name's errors:
//
// Makes table CardGroup when the store has none.
void makeCardGroupTable(dataset::Connection &connection);
// Whether the store has table CardGroup.
bool hasCardGroupTable(dataset::Connection &connection);
// The group of that name without regard to letter case, made when there is
// none (its name checked first); returns its name as it stands.
QString ensureGroup(dataset::Connection &connection, const QString &name);
// Adds memberships (card key, group name as it stands), leaving out those
// that are there already.
void addMemberships(dataset::Connection &connection,
                    const std::vector<std::pair<long long, QString>> &memberships,
                    const Progress &progress = Progress());

} // namespace cardfile
