#pragma once

#include "Import.h"
#include "Progress.h"

#include <QByteArray>
#include <QString>

namespace cardfile {

struct ConvertOptions
{
    // The table that holds the cards: accessCardTable when empty.
    QString table;
    // Cut values longer than their column to fit, instead of refusing.
    bool cut = false;
};

// Makes a new card file at target holding every card of a table of the
// Access file source, each with its Del mark as it stands (deleted cards,
// and cards with no mark, stay unlisted). The file is written under a
// temporary name and moved into place only once complete, never over an
// existing file. When a value is too long (and not cut) no file is made and
// the result says why (imported is false). Throws as importCards does, and
// cardfile::Error for the new file (AlreadyExists, TemporaryNotMade,
// NotMoved, ...); a failure or a cancel leaves nothing behind.
ImportResult convertAccessFile(const QByteArray &source, const QByteArray &target,
                               const ConvertOptions &options,
                               const Progress &progress = Progress());

// Puts a card file converted from the Access file at path in its place, and
// keeps the Access file under the name backup, which must not exist. The
// card file is made complete beside it first; only then does the old file
// take its second name and the new one its place, so that something whole
// always stands at path and the old file is never deleted. When anything
// fails, or no card file is made (imported false), the old file stays at path
// as it was and no backup is left. Throws as convertAccessFile does;
// AlreadyExists names an existing backup.
ImportResult replaceAccessFile(const QByteArray &path, const QByteArray &backup,
                               const ConvertOptions &options,
                               const Progress &progress = Progress());

} // namespace cardfile
