#pragma once

#include "Card.h"
#include "DataSetError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

namespace tools {

using cardfile::Card;

// The next chunk of UTF-8 text of the file being imported; false at its end.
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

// Reads vCards 2.1, 3.0 and 4.0. Properties without a column are ignored;
// phones and e-mails beyond their columns are noted. Throws dataset::DataSetError for
// a card that does not end.
void readVCards(const ChunkReader &read, CardSink &sink);

} // namespace tools
