/*
 * Shared helpers for the commands that list cards: they parse the FILE and --format arguments,
 * open the card file, and turn ReportRows into an aligned terminal table or CSV, along with
 * standard output, error output and exit statuses. The table is built in two passes. displayWidth
 * measures each cell's terminal columns by walking its UTF-8 with forEachCharacter under a private
 * C.UTF-8 locale, then appendShown writes the cell with every control character or stray byte
 * replaced by one space, so the written width matches the measured one. Usage errors exit with 2
 * and failures caught by runReporting exit with 1.
 */
#include "Report.h"

#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <numeric>

namespace tools {

namespace {

// Only bytes 0x20 to 0x7E pass; where char is signed, every byte of 0x80 or above is negative and
// fails. Text that passes has one column per byte and nothing to replace, so the callers skip the
// per-character walk.
bool isPlainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Covers C0 controls, DEL and the C1 range 0x80 to 0x9F.
bool isControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// A UTF-8 locale of our own for the C library, whatever the user's locale is.
locale_t utf8Locale()
{
    // Made once, as a function static. It is null if C.UTF-8 cannot be created, and then
    // forEachCharacter treats every byte as a one-column control character.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return utf8;
}

// Calls visit(bytes, width, control) for each character of text; a byte that
// does not start a UTF-8 character, or a NUL, is a control character of width
// one, shown as a space like the others.
template <typename Visit> void forEachCharacter(std::string_view text, Visit visit)
{
    const locale_t utf8 = utf8Locale();
    // uselocale changes only the calling thread's locale, so mbrtowc and wcwidth read UTF-8 here
    // without touching the process locale; the previous locale is put back at the end.
    const locale_t previous = utf8 ? uselocale(utf8) : locale_t(nullptr);
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        // Most text in a card is Chinese: a character of the CJK Unified
        // Ideographs block (U+4E00 to U+9FFF, three bytes from E4 to E9) is
        // always wide, which spares the C library's conversion.
        const auto byte = [&text, at](std::size_t i) { return (unsigned char)text[at + i]; };
        // For E4 the second byte must be at least B8, because U+4E00 is E4 B8 80 and U+4DFF is E4
        // B7 BF. For example, 中 (E4 B8 AD) is taken as 3 bytes of width 2, and U+9FFF is E9 BF BF.
        if (utf8 && text.size() - at >= 3 && byte(0) >= 0xE4 && byte(0) <= 0xE9 &&
            (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80 &&
            (byte(0) > 0xE4 || byte(1) >= 0xB8)) {
            visit(text.substr(at, 3), 2, false);
            at += 3;
            continue;
        }
        wchar_t c = 0;
        const std::size_t bytes =
            utf8 ? std::mbrtowc(&c, text.data() + at, text.size() - at, &state) : std::size_t(-1);
        // A return of 0 means a NUL. (size_t)-1 (invalid) and (size_t)-2 (incomplete) both exceed
        // the bytes left. The shift state is undefined after an error, so it is cleared before
        // moving on by one byte.
        if (bytes == 0 || bytes > text.size() - at) {
            state = std::mbstate_t{};
            visit(text.substr(at, 1), 1, true);
            ++at;
            continue;
        }
        const bool control = isControl(c);
        // wcwidth gives -1 for a character it cannot print; the next line counts that as one
        // column.
        const int width = control ? 1 : wcwidth(c);
        visit(text.substr(at, bytes), width < 0 ? 1 : width, control);
        at += bytes;
    }
    if (utf8)
        uselocale(previous);
}

void appendShown(QByteArray &out, std::string_view text)
{
    if (isPlainAscii(text)) {
        out.append(text.data(), qsizetype(text.size()));
        return;
    }
    // Each control character or invalid byte becomes exactly one space, matching the one column
    // forEachCharacter counted for it.
    forEachCharacter(text, [&out](std::string_view character, int, bool control) {
        if (control)
            out.append(' ');
        else
            out.append(character.data(), qsizetype(character.size()));
    });
}

void appendCsv(QByteArray &out, std::string_view value)
{
    // Only a value containing a comma, quote, CR or LF is quoted. For example, a"b becomes "a""b",
    // while plain text is copied unchanged.
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(value.data(), qsizetype(value.size()));
        return;
    }
    out.append('"');
    for (const char c : value) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

} // namespace

std::optional<ReportFormat> reportFormat(const QString &name)
{
    if (name == QLatin1String("table"))
        return ReportFormat::Table;
    if (name == QLatin1String("csv"))
        return ReportFormat::Csv;
    return std::nullopt;
}

QStringList mainColumnTitles()
{
    QStringList titles;
    // The outer loop runs over the names, so the titles follow this fixed order rather than the
    // order of cardColumns(); a name missing from cardColumns() adds no title.
    for (const char *name : {"Name", "Dept", "JPhone", "Moblio"})
        for (const dataset::FieldDef &column : store::cardColumns())
            if (column.fieldName == QLatin1String(name))
                titles.append(column.displayLabel);
    return titles;
}

void openCardFile(dataset::Connection &connection, const QString &path, bool readOnly)
{
    // Both properties are set before Open() so that the connection opens with them.
    connection.ConnectionString = store::connectionString(path);
    connection.ReadOnly = readOnly;
    connection.Open();
}

// For example, "张三 A" measures 2 + 2 + 1 + 1 = 6 columns, while its byte length is 8.
int displayWidth(std::string_view text)
{
    if (isPlainAscii(text))
        return int(text.size());
    int width = 0;
    forEachCharacter(text, [&width](std::string_view, int columns, bool) { width += columns; });
    return width;
}

QByteArray formatTable(const ReportRows &rows)
{
    // lines counts the header as row 0. cellWidths keeps every cell's width so that the second
    // pass can pad without measuring again.
    const int columns = rows.columnCount();
    const std::size_t lines = rows.rowCount() + 1;
    std::vector<int> cellWidths(lines * std::size_t(columns));
    std::vector<int> widths(std::size_t(columns), 0);
    for (std::size_t row = 0; row < lines; ++row) {
        for (int column = 0; column < columns; ++column) {
            int &width = cellWidths[row * std::size_t(columns) + std::size_t(column)];
            width = displayWidth(rows.cell(row, column));
            widths[std::size_t(column)] = std::max(widths[std::size_t(column)], width);
        }
    }
    // This is only a capacity estimate: three bytes per column of width, since a CJK character
    // takes 3 bytes for 2 columns, plus two separator spaces per column. The lines + 1 in the
    // reserve allows for the dash rule.
    const qsizetype lineBytes =
        std::accumulate(widths.begin(), widths.end(), qsizetype(0)) * 3 + 2 * columns;
    QByteArray table;
    table.reserve(lineBytes * qsizetype(lines + 1));
    // Trims the spaces left by empty trailing cells, by a cell that ends in spaces, and by the "
    // " after the last dash run.
    const auto endLine = [&table]() {
        while (table.endsWith(' '))
            table.chop(1);
        table.append('\n');
    };
    for (std::size_t row = 0; row < lines; ++row) {
        for (int column = 0; column < columns; ++column) {
            appendShown(table, rows.cell(row, column));
            if (column + 1 < columns)
                table.append(widths[std::size_t(column)] -
                                 cellWidths[row * std::size_t(columns) + std::size_t(column)] + 2,
                             ' ');
        }
        endLine();
        if (row == 0) {
            for (int column = 0; column < columns; ++column)
                table.append(widths[std::size_t(column)], '-').append("  ");
            endLine();
        }
    }
    return table;
}

QByteArray formatCsv(const ReportRows &rows)
{
    QByteArray csv;
    // Reserves the text bytes plus one comma or line-end byte per cell per line; quoting or CRLF
    // can still make the buffer grow.
    csv.reserve(
        qsizetype(rows.textBytes() + (rows.rowCount() + 1) * std::size_t(rows.columnCount() + 1)));
    // The loop uses <= because row 0 is the header, so there are rowCount() + 1 lines.
    for (std::size_t row = 0; row <= rows.rowCount(); ++row) {
        for (int column = 0; column < rows.columnCount(); ++column) {
            if (column > 0)
                csv.append(',');
            appendCsv(csv, rows.cell(row, column));
        }
        csv.append("\r\n");
    }
    return csv;
}

void printOut(const QByteArray &utf8)
{
    // fwrite writes exactly size() bytes, so a NUL inside the text does not cut the output short,
    // as it would with the fputs overload.
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stdout);
}

void printOut(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

void printError(const QString &text)
{
    std::fputs(QStringLiteral("namecards-db: %1\n").arg(text).toUtf8().constData(), stderr);
}

// DataSetError is caught first so that its message() is used. Other std::exception types are
// reported through what(), and anything not derived from std::exception propagates.
int runReporting(const std::function<int()> &command)
{
    try {
        return command();
    } catch (const dataset::DataSetError &error) {
        printError(error.message());
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
    }
    return 1;
}

int usageError(const QString &problem, const QString &synopsis)
{
    printError(problem);
    std::fputs(QStringLiteral("Usage: namecards-db %1\nTry 'namecards-db --help'.\n")
                   .arg(synopsis)
                   .toUtf8()
                   .constData(),
               stderr);
    return 2;
}

bool parseReportArguments(const QString &command, const QStringList &arguments, QString &file,
                          ReportFormat &format)
{
    const QString synopsis = command + QStringLiteral(" FILE [--format table|csv]");
    QCommandLineParser parser;
    const QCommandLineOption formatOption(QStringLiteral("format"), QStringLiteral("table or csv"),
                                          QStringLiteral("format"), QStringLiteral("table"));
    parser.addOption(formatOption);
    QString problem;
    std::optional<ReportFormat> chosen;
    // QCommandLineParser::parse treats the first element as the program name, so the command fills
    // that slot.
    if (!parser.parse(QStringList{command} + arguments))
        problem = parser.errorText();
    else if (parser.positionalArguments().size() != 1 ||
             parser.positionalArguments().first().isEmpty())
        problem = QStringLiteral("%1 takes one FILE").arg(command);
    else if (!(chosen = reportFormat(parser.value(formatOption))))
        problem = QStringLiteral("unknown format '%1'").arg(parser.value(formatOption));
    if (!problem.isEmpty()) {
        usageError(problem, synopsis);
        return false;
    }
    file = parser.positionalArguments().first();
    // chosen holds a value here, because an empty problem means the last branch ran and found a
    // known format.
    format = *chosen;
    return true;
}

} // namespace tools
