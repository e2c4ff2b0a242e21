#pragma once

#include "Card.h"
#include "CardSource.h"
#include "Progress.h"
#include "TextInput.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace cardfile {

// The kinds of file cards are imported from. Each has its reader in formats/
// and its branch in importCards; the text formats share the decoding of
// TextInput.
enum class SourceFormat
{
    Csv,
    VCard,
    // An Access (Jet 3, Jet 4) database: one table of it, read by JetReader.
    Access
};

// The table of an Access file that holds the old program's cards.
inline const QString accessCardTable = QStringLiteral("Dept");

struct SourceResult;

struct ImportOptions
{
    // The format of every source; else each one's own, from its first bytes.
    std::optional<SourceFormat> format;
    // The encoding of every text source; else each one's own, as TextInput
    // finds it. Also the text of an Access 97 (Jet 3) file, in place of the
    // code page the file declares; later Access files hold UTF-16.
    std::optional<TextEncoding> encoding;
    // CSV files and Access tables: how columns map, ahead of what their
    // headers say. By header for every source; by place only for the
    // sources of indexedFormat (the window maps by place the columns it
    // shows, those of the first file of that format).
    ColumnMapping mapping;
    SourceFormat indexedFormat = SourceFormat::Csv;
    // Cut values longer than their column to fit, instead of refusing the
    // import.
    bool cut = false;
    // Access: the table read (accessCardTable when empty), its columns mapped
    // by the mapping, namePartOfHeader and columnForAccessColumn.
    QString table;
    // Access: also the cards whose Del is not 否 (deleted, or with no mark),
    // keeping their mark as it stands; without it they are left out, as the
    // program does not list them.
    bool allCards = false;
    // Every imported card joins this group, made when there is none (its name
    // is checked before anything is read); none when empty.
    QString group;
    // Read and check everything, and write nothing.
    bool dryRun = false;
    // How many of each source's first cards the result keeps.
    int firstCards = 0;
    // On a dry run: read no more than this many cards of each source (0: all
    // of them), for a quick look at a file before it is imported.
    int readLimit = 0;
    // Called as each source's format and encoding become known, before its
    // cards are read.
    std::function<void(const SourceResult &source)> sourceOpened;
    // Called with what a source gave before its reading failed (its format,
    // encoding and the columns met so far), just before the failure passes
    // on: a preview can still show the columns to map.
    std::function<void(const SourceResult &source)> sourceFailed;
};

// A value longer than its column: refused, or cut to fit (cutTo).
struct ValueProblem
{
    int number;
    TooLong tooLong;
    CardValue cutTo;
};

// One of the first cards of a source: as read, and as it would be saved
// (nothing when it is refused).
struct FirstCard
{
    int number;
    Card read;
    std::optional<Card> saved;
};

// What one source gave. Cards are numbered from 1 in the source (data records
// of a CSV file, vCards).
struct SourceResult
{
    QString path;
    SourceFormat format = SourceFormat::Csv;
    EncodingChoice encoding;
    // Where each column of the source goes, in the order met.
    std::vector<SourceColumn> columns;
    // In the order met.
    std::vector<ImportNote> notes;
    // Values longer than their column: refused, or cut with the option.
    std::vector<ValueProblem> tooLong;
    std::vector<ValueProblem> cuts;
    std::vector<FirstCard> firstCards;
    int read = 0;
    // Whether every card of the source was read (not so when readLimit
    // stopped the reading first).
    bool complete = true;
    // Cards that fit their columns (after any cut): saved when the import is.
    int accepted = 0;
    // Cards without values, or with a value too long.
    int refused = 0;
    // Access: the user tables of the file, the table read, and its cards
    // left out for their Del mark (without allCards), which count as read.
    QStringList tables;
    QString table;
    int leftOut = 0;
    // Access 97 (Jet 3): the code page the file declares (0 for none), and
    // the charset its text was read in, as iconv names it (CP1252, GB18030);
    // empty for later files, whose text is UTF-16.
    int declaredCodePage = 0;
    QString textCharset;
};

struct ImportResult
{
    std::vector<SourceResult> sources;
    // How many cards joined a group (its own, as the source names them, or
    // ImportOptions::group), counted once per card and group.
    qint64 memberships = 0;
    // Whether the cards were written: never on a dry run, nor when any value
    // of any source was too long.
    bool imported = false;
};

// Adds the cards of the sources to the card file at cardFile, in one
// transaction, all or none: as live cards (a card whose source gives a
// deleted flag keeps it), checked against their columns first, each in the
// groups the source names for it (made when there are none; a name that
// cannot be a group's is left out with a note) and in ImportOptions::group. Nothing is
// written when a value is too long (unless cut), on a dry run, on a failure
// or when cancelled. The card file must be one (it is never made). The
// Progress counts the bytes of all sources (an Access table's rows as their
// share of its file). A source's format is found from its first bytes unless
// given. Throws dataset::DataSetError when the card file does not open,
// cardfile::Error (NotACardFile, a source that cannot be read, naming it,
// NoNameColumn for a CSV header or an Access table, naming the table in
// reason, without a name column, CannotWrite), JetError for an Access file that cannot be read
// through or lacks the table (even after some of its rows were read: nothing is written), or
// Cancelled.
ImportResult importCards(const QString &cardFile, const QStringList &sources,
                         const ImportOptions &options, const Progress &progress = Progress());

} // namespace cardfile
