#pragma once

#include "SplitRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace tools {

enum class ReportFormat;

// A phone number as compared between cards: its digits only (full-width
// digits too), a leading country code 86 (or 0086) dropped and the national
// trunk 0 put back in front of a landline, so that "+86 10 6275 1234" and
// "010-6275 1234" compare equal. Empty when it has no digits.
std::string comparablePhone(std::string_view text);

// The report of probable duplicates among the live cards of the card file at
// path, as a table or CSV. A group holds cards that are probably the same
// person: the same name and a phone number in common (office, home or mobile,
// in any column), or the same mobile number, or the same e-mail address without
// regard to letter case; linked cards chain into one group. Each row is the
// group's number, then the card's key and main columns; the cards of a group
// ordered by key, the groups by the name of their first card (Chinese
// collation), then by key. One pass over the cards, their keys then matched
// by hash (never card against card); the file is opened for reading only.
// A card file whose table spans at least splitRows keys is read on two
// threads, each over its own ranges of keys.
QByteArray duplicateReport(const QString &path, ReportFormat format,
                           int splitRows = dataset::splitMinimumRows);

// namecards-db duplicates FILE [--format table|csv]
int runDuplicates(const QStringList &arguments);

} // namespace tools
