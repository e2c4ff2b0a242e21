#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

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

// The columns text takes in a terminal: wide (East Asian) characters count
// two, combining marks none; a control character counts as the space it is
// shown as.
int displayWidth(const QString &text);

// A header, a rule of dashes and the rows, columns two spaces apart and padded
// to their widest cell by displayWidth; no trailing spaces; control characters
// shown as spaces.
QString formatTable(const QStringList &header, const QList<QStringList> &rows);

// RFC 4180 CSV in UTF-8 text: a header line, then one line per row; a value
// with a comma, quote or line break is quoted, its quotes doubled.
QString formatCsv(const QStringList &header, const QList<QStringList> &rows);

// Output of the commands: standard output in UTF-8, errors prefixed with the
// tool's name.
void printOut(const QString &text);
void printError(const QString &text);
// Prints the problem and the command's synopsis to standard error; returns the
// exit status of a usage error, 2.
int usageError(const QString &problem, const QString &synopsis);

// The arguments of a listing command, "FILE [--format table|csv]" (the format
// defaults to table). On a usage error prints it and returns false.
bool parseReportArguments(const QString &command, const QStringList &arguments, QString &file,
                          ReportFormat &format);

} // namespace tools
