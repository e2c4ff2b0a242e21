#pragma once

#include "ReportRows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

namespace dataset {
class Connection;
}

namespace tools {

// What the commands that list cards share: opening the card file, the columns
// they show, and writing rows as an aligned table or as CSV.

enum class ReportFormat
{
    Table,
    Csv
};

// "table" or "csv"; anything else is no format.
std::optional<ReportFormat> reportFormat(const QString &name);

// The titles of the main columns shown for a card: 姓名, 单位名称, 办公电话,
// 移动电话 (Name, Dept, JPhone, Moblio).
QStringList mainColumnTitles();
inline const char mainColumnsSql[] = "Name, Dept, JPhone, Moblio";

// Opens the card file at path through the program's connection, with its
// checks and messages; throws dataset::DataSetError.
void openCardFile(dataset::Connection &connection, const QString &path, bool readOnly);

// The columns UTF-8 text takes in a terminal, by the C library's wcwidth()
// under a UTF-8 locale: wide (East Asian) characters count two, combining
// marks none; a control character or a byte that is not UTF-8 counts one, as
// the table shows it as a space.
int displayWidth(std::string_view text);

// The header, a rule of dashes and the rows, columns two spaces apart and padded
// to their widest cell by displayWidth; no trailing spaces; control characters
// shown as spaces. UTF-8.
QByteArray formatTable(const ReportRows &rows);

// RFC 4180 CSV in UTF-8: the header line, then one line per row, each ending
// in CRLF; a value with a comma, quote or line break is quoted, its quotes
// doubled.
QByteArray formatCsv(const ReportRows &rows);

// Output of the commands: standard output in UTF-8, errors prefixed with the
// tool's name.
void printOut(const QString &text);
void printOut(const QByteArray &utf8);
void printError(const QString &text);
// Prints the problem and the command's synopsis to standard error; returns the
// exit status of a usage error, 2.
int usageError(const QString &problem, const QString &synopsis);
// Runs a command and gives its exit status; a failure it raises is printed as
// an error and gives 1.
int runReporting(const std::function<int()> &command);

// The arguments of a listing command, "FILE [--format table|csv]" (the format
// defaults to table). On a usage error prints it and returns false.
bool parseReportArguments(const QString &command, const QStringList &arguments, QString &file,
                          ReportFormat &format);

} // namespace tools
