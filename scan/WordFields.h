#pragma once

#include <QString>
#include <vector>

namespace scan {

// What the words of a part of a line make it, where no label says.
enum class WordKind
{
    Unknown,
    Name,
    Company,
    Dept,
    Job,
    Address
};

struct WordPiece
{
    WordKind kind = WordKind::Unknown;
    QString text;
};

// The pieces of a part of a line that is no phone number, e-mail or web
// address, each placed by its words (the word lists of scan/data): a
// company by its legal form or the word an organisation's name ends in, a
// department and a title by their endings, an address by its words with a
// number or a place of China at its start, a name as two to four Chinese
// characters that begin with a surname (or a Latin name) and hold no word of
// the other lists. A part may hold several, set apart by a wide gap or a
// bar (张伟 | 销售经理) or run together where a title follows a department
// (市场部经理). chinese tells whether the card is mostly Chinese: there a
// part without Chinese characters is no company, department, title or
// address, and a Latin name only the name's other writing.
std::vector<WordPiece> wordPieces(const QString &part, bool chinese);

// The words of a Chinese text without the spaces recognition read between
// its characters; Latin words keep theirs.
QString withoutHanSpaces(const QString &text);

// The city of a Latin address: its last part before the country and the
// postcode, when that part is a place's name and no street or district.
QString latinCity(const QString &address);

int hanCount(const QString &text);

} // namespace scan
