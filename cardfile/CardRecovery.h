#pragma once

#include "Progress.h"

#include <QByteArray>

namespace cardfile {

// Copies every readable card of the card file at source into a new card file
// at target, made as createCardFile makes one (table Dept with the program's
// columns, built as a NewFile; an existing target is an error and stays as it
// was). Returns the number of cards copied.
//
// The source is never written: it is read into a private copy (with its
// rollback journal, so that an interrupted write is undone in the copy). The
// cards are those that SQLite still reads from table Dept, in key order up to
// the first damaged page, and then every further row found on the file's
// table leaf pages whose record has Dept's number of columns, which finds the
// cards below a damaged inner page of the table. Each card keeps its key and
// its values as they are stored (no value is cut or converted), so that
// checkCardFile reports on the copy what needs a hand. The Progress sees the
// read, the scan of the pages and the writing as three equal parts. Throws
// cardfile::Error, or Cancelled (leaving no target).
int recoverCardFile(const QByteArray &source, const QByteArray &target,
                    const Progress &progress = Progress());

} // namespace cardfile
