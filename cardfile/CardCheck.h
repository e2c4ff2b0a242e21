#pragma once

#include "Card.h"
#include "Progress.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace cardfile {

// One problem of a card file. key names the card (by the value of
// CheckResult::keyColumn), column is a card column.
struct CheckProblem
{
    enum class Kind
    {
        // The file's journal holds a save that was cut short; until a writer
        // undoes it nothing else can be read, so nothing else is checked.
        UnfinishedSave,
        // text: a line of SQLite's integrity check.
        Integrity,
        // text: why the integrity check could not run to its end.
        IntegrityFailed,
        // Table Dept is missing.
        NoTable,
        // column is missing from table Dept.
        NoColumn,
        // The card's column holds storage instead of text.
        NotText,
        // The card's column is not valid UTF-8.
        NotUtf8,
        // The card's value is longer than its column: tooLong.
        TooLong,
        // The card's Del is value (NULL when it has none), neither the live
        // nor the deleted flag.
        BadFlag,
        // text: why reading the cards stopped part way.
        ReadStopped,
        // text: why the cards could not be read at all.
        ReadFailed,
        // Table CardImage holds a picture (key) for a card that table Dept
        // does not have.
        ImageWithoutCard,
        // The card's picture is not a JPEG file.
        ImageNotJpeg,
        // The card's picture is larger than maxCardImageBytes; text: its
        // size in bytes.
        ImageTooLarge,
        // text: why reading table CardImage failed.
        ImagesUnreadable,
        // On a server: table Dept has no column ID, which keys the cards;
        // they are not checked one by one.
        NoKeyColumn,
        // On a server: column is not a text column; text: its type.
        ColumnNotText,
        // On a server: text: how many cards have no ID.
        NullKey,
        // On a server: the card's ID is also another card's; text: how many
        // cards have it.
        DuplicateKey,
        // Table CardGroup puts the card (key) into the group text, but table
        // Dept has no such card.
        GroupWithoutCard,
        // text: why reading table CardGroup failed.
        GroupsUnreadable,
    };
    enum class Storage
    {
        Integer,
        Real,
        Blob
    };

    Kind kind = Kind::Integrity;
    long long key = 0;
    int column = -1;
    QString text;
    Storage storage = Storage::Blob;
    CardValue value;
    std::optional<TooLong> tooLong;
};

struct CheckResult
{
    // The column whose value names a card: the table's INTEGER PRIMARY KEY
    // ("ID" in the program's files), else "rowid".
    QString keyColumn;
    std::vector<CheckProblem> problems;
    // On a server: the server and the database checked, as texts name them;
    // empty for a file.
    QString server;
};

// Checks the card file at path without writing to it (it is opened read-only)
// and returns its problems, none when there are none: everything PRAGMA
// integrity_check reports, a missing table Dept or missing card columns, and
// for each card a value that is not text or NULL, text that is not valid
// UTF-8, text over its column's size as dataset::textSize counts it, and a
// Del flag other than the live and the deleted one, and the pictures of table
// CardImage that belong to no card, are not JPEG files or are too large, and
// the memberships of table CardGroup whose card does not exist. Reports the integrity
// check with no total, then the cards by key. Throws cardfile::Error when the
// file cannot be opened at all (NotRegularFile, CannotOpen), Cancelled when
// cancelled.
//
// For a connection to a server (path a postgresql:// URI or key=value pairs)
// it checks what a server leaves to check, reading only: table Dept, its card
// columns and their types, its key ID (NULL or shared by several cards), and
// each card's values and flag as above, and tables CardImage and CardGroup
// when there are. The server keeps its own files whole. Throws dataset::DataSetError,
// with the server's text, when it cannot connect.
CheckResult checkCardFile(const QByteArray &path, const Progress &progress = Progress());

} // namespace cardfile
