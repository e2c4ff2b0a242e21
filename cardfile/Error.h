#pragma once

#include "Card.h"

#include <QString>
#include <exception>
#include <optional>

namespace cardfile {

// A failure of an operation on a card file, as its kind and its data, for
// each front end to word in its own language. path is a file or folder name
// fit for messages; reason is the system's or SQLite's own text.
struct Error : std::exception
{
    enum class Kind
    {
        // path ends in a slash or names no file.
        NoFileName,
        // Something already stands at path, which was left as it was.
        AlreadyExists,
        // The folder path could not be made (reason may be empty).
        FolderNotMade,
        // No temporary file could be made in the folder path.
        TemporaryNotMade,
        // Every temporary name tried in the folder path was taken.
        NoTemporaryName,
        // The finished new file could not be moved into place as path.
        NotMoved,
        // path is a pipe, a device, a folder or the like.
        NotRegularFile,
        CannotOpen,
        CannotRead,
        CannotWrite,
        CannotClose,
        // A statement on the card file at path failed.
        CannotUse,
        // path lacks table Dept or one of its card columns.
        NotACardFile,
        // Card number of count has count values, not fifteen: number and
        // count, with the values it has in values.
        WrongValueCount,
        // Card number of count holds a value too long for its column.
        CardTooLong,
        // No folder for a working copy could be made.
        NoWorkingFolder,
        // A recovered card, number being its key, could not be written.
        RecoveredCardNotWritten,
        // The text encoding named in reason cannot be decoded on this system.
        NoDecoder,
        // CSV field count goes on after its closing quote on line number.
        CsvTextAfterQuote,
        // CSV field count begins on line number with a quote that none closes.
        CsvQuoteNotClosed,
        // The CSV header names no column that gives the name.
        NoNameColumn,
        // vCard number has no END:VCARD.
        VCardNotEnded,
        // A group's name is empty once the spaces at its ends are trimmed.
        GroupNameEmpty,
        // A group's name has number characters, more than
        // maxGroupNameLength.
        GroupNameTooLong,
        // A group's name holds the character reason, which no name may hold.
        GroupNameCharacter,
        // A group named reason (as it stands) is there already.
        GroupExists,
        // There is no group named reason.
        NoSuchGroup,
    };

    Error(Kind kind, const QString &path, const QString &reason = QString())
        : kind(kind), path(path), reason(reason)
    {
    }
    const char *what() const noexcept override { return "card file operation failed"; }

    Kind kind;
    QString path;
    QString reason;
    long long number = 0;
    long long count = 0;
    long long values = 0;
    std::optional<TooLong> tooLong;
};

// A file name as the system has it (bytes, not necessarily UTF-8) in a form
// fit for messages.
QString displayName(const QByteArray &path);

} // namespace cardfile
