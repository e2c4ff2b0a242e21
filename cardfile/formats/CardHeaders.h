#pragma once

#include "Card.h"

#include <QString>
#include <QStringList>

namespace cardfile {

// The program's captions of the fourteen shown columns, in column order; the
// header of an exported CSV file.
const QStringList &cardCaptions();
// The header of the deleted flag in a CSV file that holds deleted cards too.
inline const QString deletedCaption = QStringLiteral("已删除");

// The card column a header of a CSV file names, or -1: the program's captions
// (地址 too), the table's column names, and the headers other programs write
// (Chinese ones, Outlook's, Google's). Letter case and spaces around the
// header do not matter. The deleted flag is never mapped: imported cards are
// live.
int columnForHeader(const QString &header);

// A header as columnForHeader compares it: trimmed and case-folded.
QString headerKey(const QString &header);

// The header of the card's groups in a CSV file that the program writes.
inline const QString groupsCaption = QStringLiteral("分组");
// Whether a header (as headerKey gives it) names the column of the card's
// groups: 分组 (分組 in traditional characters), Categories or Groups.
bool isGroupsHeader(const QString &key);

// A person's name from a given and a family name: family name first without
// a space when either holds a Chinese character, else given name first with a
// space. Either part may be empty.
QString joinName(const QString &given, const QString &family);

} // namespace cardfile
