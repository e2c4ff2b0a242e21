#include "Report.h"

#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"

#include <QCommandLineParser>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>

namespace tools {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// wcwidth() of the C library under a UTF-8 locale of its own, whatever the
// user's locale is.
int characterWidth(char32_t c)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (isControl(c))
        return 1;
    if (!utf8)
        return 1;
    const locale_t previous = uselocale(utf8);
    const int width = wcwidth(wchar_t(c));
    uselocale(previous);
    return width < 0 ? 1 : width;
}

QString shownText(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown)
        if (isControl(c.unicode()))
            c = QLatin1Char(' ');
    return shown;
}

QString csvValue(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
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
    for (const char *name : {"Name", "Dept", "JPhone", "Moblio"})
        for (const dataset::FieldDef &column : store::cardColumns())
            if (column.fieldName == QLatin1String(name))
                titles.append(column.displayLabel);
    return titles;
}

void openCardFile(dataset::Connection &connection, const QString &path, bool readOnly)
{
    connection.ConnectionString = store::connectionString(path);
    connection.ReadOnly = readOnly;
    connection.Open();
}

int displayWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += characterWidth(c);
    return width;
}

QString formatTable(const QStringList &header, const QList<QStringList> &rows)
{
    std::vector<int> widths(std::size_t(header.size()), 0);
    const auto widen = [&widths](const QStringList &cells) {
        for (qsizetype i = 0; i < cells.size(); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], displayWidth(cells[i]));
    };
    widen(header);
    for (const QStringList &row : rows)
        widen(row);

    QString table;
    const auto addLine = [&table, &widths](const QStringList &cells) {
        QString line;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QString cell = shownText(cells[i]);
            line += cell;
            if (i + 1 < cells.size())
                line += QString(widths[std::size_t(i)] - displayWidth(cell) + 2, QLatin1Char(' '));
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        table += line + QLatin1Char('\n');
    };
    addLine(header);
    QStringList rule;
    for (const int width : widths)
        rule.append(QString(width, QLatin1Char('-')));
    addLine(rule);
    for (const QStringList &row : rows)
        addLine(row);
    return table;
}

QString formatCsv(const QStringList &header, const QList<QStringList> &rows)
{
    QString csv;
    const auto addLine = [&csv](const QStringList &cells) {
        QStringList values;
        for (const QString &cell : cells)
            values.append(csvValue(cell));
        csv += values.join(QLatin1Char(',')) + QLatin1String("\r\n");
    };
    addLine(header);
    for (const QStringList &row : rows)
        addLine(row);
    return csv;
}

void printOut(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

void printError(const QString &text)
{
    std::fputs(QStringLiteral("namecards-db: %1\n").arg(text).toUtf8().constData(), stderr);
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
    format = *chosen;
    return true;
}

} // namespace tools
