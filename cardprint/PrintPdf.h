#pragma once

#include "NewFile.h"
#include "PrintPages.h"

#include <QString>

namespace cardprint {

struct PrintResult
{
    int cards = 0;
    int pages = 0;
};

// Writes every page as a PDF to the new file target, written as a NewFile: a
// failure or a cancel leaves no file, and an existing target stays unless
// replace allows. The Progress counts pages. Throws cardfile::Error
// (AlreadyExists, CannotWrite and the other failures of a NewFile) or
// Cancelled.
PrintResult writePdf(const PrintPages &pages, const QString &target,
                     cardfile::NewFile::Replace replace,
                     const cardfile::Progress &progress = cardfile::Progress());

// Reads the chosen cards of the card file at path, lays them out and writes
// them as above. No cards write no file: the result then counts none. The
// target is checked first, before the card file is opened. The Progress
// counts the keys read, then the pages written. Throws as PrintCards and the
// above.
PrintResult writePdf(const QString &path, const CardChoice &choice, const PrintOptions &options,
                     const QString &target, cardfile::NewFile::Replace replace,
                     const cardfile::Progress &progress = cardfile::Progress());

} // namespace cardprint
