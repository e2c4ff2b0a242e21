#pragma once

#include "Card.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace cardfile {

// The program's captions of the fourteen shown columns, in column order; the
// header of an exported CSV file.
const QStringList &cardCaptions();
// The header of the deleted flag in a CSV file that holds deleted cards too.
inline const QString deletedCaption = QStringLiteral("已删除");

// A header as the mappings compare it: case-folded, without spaces,
// underscores and hyphens, so that "First Name", "first_name", "FirstName"
// and "FIRST-NAME" are one header.
QString headerKey(const QString &header);

// The card column a header of a CSV file names, or -1: the program's captions
// (地址 too), the table's column names, the headers other programs write
// (Chinese ones, Outlook's, Google's) and the column names of English address
// tables (ContactName, CompanyName, Phone, ...). The deleted flag is never
// mapped: imported cards are live. Title is not a job title here: Outlook's
// CSV files use it for Mr. and Ms.
int columnForHeader(const QString &header);

// The card column a column of an Access table holds, or -1: what
// columnForHeader knows, Title as a job title (as Northwind's tables and
// Access's contact templates use it), and Del, the old program's deletion
// mark, which the card keeps. ID, the key, is none.
int columnForAccessColumn(const QString &name);

// The part of a person's name a header names: the given name (First Name,
// GivenName, first_name, 名) or the family name (Last Name, Surname,
// FamilyName, 姓). A source with either and no name column gives each card
// the name joinName makes of them.
enum class NamePart
{
    None,
    Given,
    Family
};
NamePart namePartOfHeader(const QString &header);

// The header of the card's groups in a CSV file that the program writes.
inline const QString groupsCaption = QStringLiteral("分组");
// Whether a header (as headerKey gives it) names the column of the card's
// groups: 分组 (分組 in traditional characters), Categories or Groups.
bool isGroupsHeader(const QString &key);

// A person's name from a given and a family name: family name first without
// a space when either holds a Chinese character, else given name first with a
// space. Either part may be empty.
QString joinName(const QString &given, const QString &family);

// The columns of a source (a CSV file, an Access table) as the user maps
// them, ahead of the mapping their headers give: by the column's place in the
// source, from 0 (a card column, or -1 for none), then by header (headerKey()
// -> card column).
struct ColumnMapping
{
    std::map<int, int> byIndex;
    QHash<QString, int> byHeader;

    // The card column the user chose for the column at index with that
    // header (-1: none), or nothing when the header decides.
    std::optional<int> chosen(int index, const QString &header) const;
};

} // namespace cardfile
