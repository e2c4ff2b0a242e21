#pragma once

#include "Card.h"
#include "CardHeaders.h"
#include "TextInput.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace cardfile {

// The readers of the files cards are imported from. Each reads its source
// into a CardSink: the cards, where each column of the source goes, and what
// the user should know. A failure that stops the reading is a cardfile::Error.

// The next chunk of the file being imported; false at its end. CSV is read
// as UTF-8 text, vCards as the file's own bytes (see readVCards).
using ChunkReader = std::function<bool(QByteArray &chunk)>;

// A column of the source (a CSV header, a vCard property) and where its
// values go.
struct SourceColumn
{
    enum class Target
    {
        // A card column: column.
        Column,
        // The name, from a given and a family name.
        GivenName,
        FamilyName,
        // The name, from N, when the vCard has no FN.
        NameWithoutFn,
        // One of a numbered type and value pair of columns (Google's "Phone 1
        // - Type", "Phone 1 - Value"): the value goes where its type says.
        ByType,
        // The names of the card's groups: a CSV column (分组, Categories,
        // Groups) of names separated by ";", or vCard's CATEGORIES.
        Groups,
        // Nowhere: the column is not imported.
        None
    };
    // The header or the property's name.
    QString source;
    // The CSV field's place in each record, or the Access column's place in
    // the table, from 0; -1 for a vCard property.
    int index = -1;
    Target target = Target::None;
    int column = -1;
    // The column's value in the first record or row (empty when there is
    // none).
    QString sample;
};

// Something the user should know that does not stop the import.
struct ImportNote
{
    enum class Kind
    {
        // The CSV separator, text: ",", ";" or "\t".
        Separator,
        // Record number on line has count fields, the header limit: the
        // extra ones are ignored.
        LongRecord,
        // count more records than those noted one by one have more fields
        // than the header, the last on line.
        MoreLongRecords,
        // Card number's value from source finds its column taken: ignored.
        NoFreeColumn,
        // Card number's property source names the charset text, which the
        // system does not know: read as fallback.
        UnknownCharset,
        // Card number's property source holds bytes that are not text
        // (charset or encoding); they read as U+FFFD. Number 0: the file's
        // text is not text.
        NotDecodable,
        // Card number has no values: skipped.
        Empty,
        // Card number's group value cannot be a group's name (see
        // checkGroupName): the card is imported without that group.
        BadGroupName,
    };
    explicit ImportNote(Kind kind) : kind(kind) {}

    Kind kind;
    int number = 0;
    int line = 0;
    int count = 0;
    int limit = 0;
    QString source;
    QString value;
    QString text;
    QString fallback;
};

// Where a reader puts what it reads and what it has to say.
class CardSink
{
public:
    virtual ~CardSink() = default;
    // A card read from the source with the names of its groups, as the
    // source spells them; number counts the cards (or data records) of the
    // source from 1. Columns it has no value for are NULL; Del too, unless the
    // source keeps a deleted flag.
    virtual void add(int number, Card card, QStringList groups) = 0;
    // Where a column of the source goes: once for each, in the order met.
    virtual void mapped(const SourceColumn &column) = 0;
    virtual void note(const ImportNote &note) = 0;
};

// Reads cards from CSV text as spreadsheets read it (quoted fields per RFC
// 4180; separator comma, semicolon or tab, the one the header line holds most
// of). The header maps columns to card columns through the mapping, then
// Google's type/value pairs by their type, the parts of a name
// (namePartOfHeader()) and columnForHeader(). An empty field without quotes is NULL, "" is an empty
// text. Throws cardfile::Error for text that cannot be read as CSV (CsvTextAfterQuote,
// CsvQuoteNotClosed, with the line) and for a header without a name column
// (NoNameColumn, once the columns are announced with their samples).
void readCsvCards(const ChunkReader &read, const ColumnMapping &mapping, CardSink &sink);

// Reads vCards 2.1, 3.0 and 4.0 from the file's bytes. Lines are unfolded on
// the bytes, since a fold may fall inside a character; each value is decoded
// after that: by its CHARSET parameter, as UTF-8 in a vCard 4.0, else in
// encoding, the encoding of the file (a UTF-16 file comes as UTF-8 already).
// Properties without a column are ignored. Of several e-mail addresses, web
// addresses or phones of one kind, the preferred one goes into the card
// (lowest PREF=n, or TYPE=PREF; else the first), the others are noted. Throws
// cardfile::Error VCardNotEnded for a card that does not end.
void readVCards(const ChunkReader &read, TextEncoding encoding, CardSink &sink);

// Hands text the bytes of every vCard value that names no charset, outside
// vCards 4.0, unfolded and with quoted-printable decoded: the text whose
// encoding the file leaves open. Stops when text returns false. Throws as
// readVCards does.
void vCardTextOfTheFile(const ChunkReader &read,
                        const std::function<bool(const QByteArray &bytes)> &text);

} // namespace cardfile
