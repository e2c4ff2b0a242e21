#pragma once

#include "CsvWriter.h"
#include "NewFile.h"
#include "Progress.h"

#include <QString>
#include <optional>
#include <vector>

class QIODevice;

namespace cardfile {

struct ExportOptions
{
    enum class Format
    {
        Csv,
        VCard
    };
    Format format = Format::Csv;
    // CSV only: a vCard is always UTF-8.
    CsvWriter::Encoding encoding = CsvWriter::Encoding::Utf8;
    // The deleted cards too, each marked (a 已删除 column, an
    // X-NAMECARDS-DELETED property); else the live cards only.
    bool withDeleted = false;
    // Only the cards with these keys (those listed in a window, say), when
    // given; the others are left out.
    std::optional<std::vector<long long>> ids;
};

struct ExportResult
{
    int cards = 0;
};

// Writes the cards of the card file at path to out, in key order, as the
// options say. The file is opened read-only. The Progress counts keys. Throws
// dataset::DataSetError when the file does not open, cardfile::Error
// NotACardFile, CannotRead (a read that failed part way), CannotWrite, or
// Cancelled.
ExportResult exportCards(const QString &path, QIODevice &out, const ExportOptions &options,
                         const Progress &progress = Progress());

// As above, into the new file target, written as a NewFile: a failure or a
// cancel leaves no file, and an existing target stays unless replace allows.
// The target is checked first, before the card file is opened.
ExportResult exportCards(const QString &path, const QString &target, NewFile::Replace replace,
                         const ExportOptions &options, const Progress &progress = Progress());

} // namespace cardfile
