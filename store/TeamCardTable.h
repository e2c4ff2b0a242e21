#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace dataset {
class PgConnection;
}

namespace store {

// Table Dept on a PostgreSQL server, which a team shares.
//
// The table and its columns are created without quotes, so PostgreSQL keeps
// their names in lower case and finds them under any spelling that is not
// quoted (Dept, DEPT, del), as the card statements write them. Every text
// column compares and orders by its bytes (COLLATE "C"): UTF-8 bytes order as
// code points, which is the order SQLite gives the same text, so a search
// lists its cards in the same order on either store, whatever language the
// server was set up with.

// The channel on which table Dept announces every change of its rows, with
// the changed card's ID and the kind of change.
inline const QString cardChangeChannel = QStringLiteral("dept_changes");

// What table CardGroup also announces on cardChangeChannel when the groups
// change (made, renamed, deleted, cards added or taken out); a list of cards
// takes no notice of it.
inline const QString groupChangeNotice = QStringLiteral("groups");

// A statement that changes more cards than this announces one reload instead
// of a notice per card.
constexpr int cardChangeNoticeLimit = 100;

// What one notice on cardChangeChannel says: a card added, changed (a
// deletion mark included) or removed, or so many cards changed that the list
// is best read again.
struct CardChange
{
    enum class Kind
    {
        Added,
        Changed,
        Removed,
        Reload
    };
    Kind kind = Kind::Reload;
    long long id = 0; // 0 for Reload
};

// The change a notice's payload names ("insert 7", "update 7", "delete 7",
// "reload"); nothing for a payload that is none of these (groupChangeNotice).
std::optional<CardChange> parseCardChange(const QString &payload);

// Roles given access to the card tables, by their exact names (as createuser
// takes them: not folded to lower case). Readers may read the cards, their
// pictures and their groups. Writers may also add, change and remove them (the deleted cards'
// purge removes rows), and use the sequence that numbers the cards (a copy
// that adds numbered cards sets its next value).
struct TeamRoles
{
    QStringList readers;
    QStringList writers;
};

// Makes, in the transaction the caller has begun on the connection, table
// Dept in the connection's current schema: a key ID that the server numbers,
// the fifteen card columns (varchar of each column's size, Del defaulting to
// the live flag), the trigger that announces changes on cardChangeChannel;
// table CardImage for the cards' pictures; table CardGroup for their groups,
// with its trigger; and the grants. Every role is
// checked first. Throws DataSetError, naming the server and the database,
// when a role does not exist or a table is already there, and PgError for
// whatever else the server refuses; the caller then rolls back.
void makeTeamCardTables(dataset::PgConnection &connection, const TeamRoles &roles = TeamRoles());

// makeTeamCardTables in a transaction of its own: when anything fails (a
// table Dept is already there, a role does not exist, the connecting role may
// not create tables), nothing is made, an existing table is not touched, and
// the error passes on.
void createTeamCardTable(dataset::PgConnection &connection, const TeamRoles &roles = TeamRoles());

// Makes table CardImage, in the caller's transaction, when the database has
// none (table Dept made before the pictures were kept on the server).
void makeCardImageTable(dataset::PgConnection &connection);

// Makes table CardGroup and its trigger, in the caller's transaction, when
// the database has none (table Dept made before the groups were kept).
void makeCardGroupTable(dataset::PgConnection &connection);

// The sequence that numbers the cards (table Dept's ID), quoted as the
// server quotes a qualified name.
QString cardNumberSequence(dataset::PgConnection &connection);

// The condition of a search on the server: column contains the text of
// parameter $parameter, given as containsPattern(text). Letter case counts
// as in SQLite's LIKE: A to Z match a to z, every other letter only itself;
// "%" and "_" in the text stay wildcards and a backslash is an ordinary
// character, as in SQLite's LIKE without ESCAPE.
QString containsCondition(const QString &column, int parameter);
QString containsPattern(const QString &text);

} // namespace store
