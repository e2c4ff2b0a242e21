#pragma once

#include "CardFile.h"
#include "TextInput.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

namespace tools {

// The next chunk of the file being imported; false at its end. CSV is read
// as UTF-8 text, vCards as the file's own bytes (see readVCards).
using ChunkReader = std::function<bool(QByteArray &chunk)>;

// Where a reader of cards puts what it reads and what it has to say.
class CardSink
{
public:
    virtual ~CardSink() = default;
    // A card read from the source; number counts the cards (or data records)
    // of the source from 1. Columns it has no value for are NULL; Del too.
    virtual void add(int number, Card card) = 0;
    // How a header or property was mapped: "姓名 -> Name".
    virtual void mapped(const QString &line) = 0;
    // A column of the source that maps to no card column.
    virtual void unmapped(const QString &header) = 0;
    // Something the user should know that does not stop the import.
    virtual void note(const QString &text) = 0;
};

// Reads cards from CSV text (RFC 4180; separator comma, semicolon or tab, the
// one the header line holds most of). The header maps columns to card columns
// through columnForHeader(), Google's type/value pairs by their type, and split
// names; overrides (case-folded header -> column) come first. An empty field
// without quotes is NULL, "" is an empty text. Throws dataset::DataSetError for text
// that is not CSV and for a header without a name column.
void readCsvCards(const ChunkReader &read, const QHash<QString, int> &overrides, CardSink &sink);

// Reads vCards 2.1, 3.0 and 4.0 from the file's bytes. Lines are unfolded on
// the bytes, since a fold may fall inside a character; each value is decoded
// after that: by its CHARSET parameter, as UTF-8 in a vCard 4.0, else in
// encoding, the encoding of the file (a UTF-16 file comes as UTF-8 already).
// Properties without a column are ignored. Of several e-mail addresses, web
// addresses or phones of one kind, the preferred one goes into the card
// (lowest PREF=n, or TYPE=PREF; else the first), the others are noted. Throws
// dataset::DataSetError for a card that does not end.
void readVCards(const ChunkReader &read, TextEncoding encoding, CardSink &sink);

// Hands text the bytes of every vCard value that names no charset, outside
// vCards 4.0, unfolded and with quoted-printable decoded: the text whose
// encoding the file leaves open. Stops when text returns false. Throws as
// readVCards does.
void vCardTextOfTheFile(const ChunkReader &read,
                        const std::function<bool(const QByteArray &bytes)> &text);

} // namespace tools
