#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <string_view>

namespace tools {

// How the listing commands print rows of cards: an aligned table for a
// terminal or CSV for other programs.

enum class ReportFormat
{
    Table,
    Csv
};

// The words of a listing command, "FILE [--format table|csv]" (the format
// defaults to table): the file, and the format; a UsageError when they are
// not that.
ReportFormat parseListing(const char *command, const QStringList &arguments, QString &file);

// The titles of the listed columns of a card (cardfile::listedColumns): 姓名,
// 单位名称, 办公电话, 移动电话.
QStringList listedColumnTitles();

// The columns UTF-8 text takes in a terminal, by the C library's wcwidth()
// under a UTF-8 locale: wide (East Asian) characters count two, combining
// marks none; a control character or a byte that is not UTF-8 counts one, as
// the table shows it as a space.
int displayWidth(std::string_view text);

// Appends text as the table shows it: control characters as spaces.
void appendShown(QByteArray &out, std::string_view text);
// Appends a CSV value: quoted when it holds a comma, quote or line break, its
// quotes doubled.
void appendCsv(QByteArray &out, std::string_view value);

// The header, a rule of dashes and the rows, columns two spaces apart and
// padded to their widest cell by displayWidth; no trailing spaces; control
// characters shown as spaces. UTF-8. Rows gives rowCount(), columnCount() and
// cell(row, column) as UTF-8.
template <typename Rows> QByteArray formatTable(const QStringList &header, const Rows &rows);

// RFC 4180 CSV in UTF-8: the header line, then one line per row, each ending
// in CRLF.
template <typename Rows> QByteArray formatCsv(const QStringList &header, const Rows &rows);

} // namespace tools

#include <numeric>
#include <string>
#include <vector>

template <typename Rows> QByteArray tools::formatTable(const QStringList &header, const Rows &rows)
{
    const int columns = rows.columnCount();
    const std::size_t lines = rows.rowCount() + 1;
    std::vector<std::string> titles;
    for (const QString &title : header)
        titles.push_back(title.toStdString());
    const auto cell = [&](std::size_t line, int column) {
        return line == 0 ? std::string_view(titles[std::size_t(column)])
                         : rows.cell(line - 1, column);
    };
    std::vector<int> cellWidths(lines * std::size_t(columns));
    std::vector<int> widths(std::size_t(columns), 0);
    for (std::size_t line = 0; line < lines; ++line) {
        for (int column = 0; column < columns; ++column) {
            int &width = cellWidths[line * std::size_t(columns) + std::size_t(column)];
            width = displayWidth(cell(line, column));
            widths[std::size_t(column)] = std::max(widths[std::size_t(column)], width);
        }
    }
    const qsizetype lineBytes =
        std::accumulate(widths.begin(), widths.end(), qsizetype(0)) * 3 + 2 * columns;
    QByteArray table;
    table.reserve(lineBytes * qsizetype(lines + 1));
    const auto endLine = [&table]() {
        while (table.endsWith(' '))
            table.chop(1);
        table.append('\n');
    };
    for (std::size_t line = 0; line < lines; ++line) {
        for (int column = 0; column < columns; ++column) {
            appendShown(table, cell(line, column));
            if (column + 1 < columns)
                table.append(widths[std::size_t(column)] -
                                 cellWidths[line * std::size_t(columns) + std::size_t(column)] + 2,
                             ' ');
        }
        endLine();
        if (line == 0) {
            for (int column = 0; column < columns; ++column)
                table.append(widths[std::size_t(column)], '-').append("  ");
            endLine();
        }
    }
    return table;
}

template <typename Rows> QByteArray tools::formatCsv(const QStringList &header, const Rows &rows)
{
    QByteArray csv;
    csv.reserve(
        qsizetype(rows.textBytes() + (rows.rowCount() + 1) * std::size_t(rows.columnCount() + 1)));
    for (int column = 0; column < header.size(); ++column) {
        if (column > 0)
            csv.append(',');
        appendCsv(csv, header.at(column).toStdString());
    }
    csv.append("\r\n");
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        for (int column = 0; column < rows.columnCount(); ++column) {
            if (column > 0)
                csv.append(',');
            appendCsv(csv, rows.cell(row, column));
        }
        csv.append("\r\n");
    }
    return csv;
}
