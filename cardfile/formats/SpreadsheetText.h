#pragma once

#include <QString>

namespace cardfile {

// Excel and WPS run a CSV cell that begins with =, @, + or - as a formula
// (and some trim a tab or a carriage return before one first), so a card
// value from someone else could run code or reach out when the export
// is opened. Such a value is written after an apostrophe, which spreadsheets
// take as "text follows" and do not show. A phone number (+86 138 0013 8000,
// +86-10-8888-6666) is written as it stands: digits and separators alone
// make no formula that does anything.
//
// A value that already begins with apostrophes gets one more when the text
// after them would get one, so that textFromSpreadsheet, which takes away
// exactly one in that case, gives every value back as it was.
QString spreadsheetText(const QString &value);

// The value spreadsheetText was given: one apostrophe less where it added one.
QString textFromSpreadsheet(const QString &cell);

} // namespace cardfile
