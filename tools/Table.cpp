#include "Table.h"

#include "Card.h"
#include "CardTable.h"
#include "CommandLine.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cwchar>
#include <locale.h>

namespace tools {

namespace {

bool isPlainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

bool isControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// A UTF-8 locale of our own for the C library, whatever the user's locale is.
locale_t utf8Locale()
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return utf8;
}

// Calls visit(bytes, width, control) for each character of text; a byte that
// does not start a UTF-8 character, or a NUL, is a control character of width
// one, shown as a space like the others.
template <typename Visit> void forEachCharacter(std::string_view text, Visit visit)
{
    const locale_t utf8 = utf8Locale();
    const locale_t previous = utf8 ? uselocale(utf8) : locale_t(nullptr);
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        // Most text in a card is Chinese: a character of the CJK Unified
        // Ideographs block (U+4E00 to U+9FFF, three bytes from E4 to E9) is
        // always wide, which spares the C library's conversion.
        const auto byte = [&text, at](std::size_t i) { return (unsigned char)text[at + i]; };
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
        if (bytes == 0 || bytes > text.size() - at) {
            state = std::mbstate_t{};
            visit(text.substr(at, 1), 1, true);
            ++at;
            continue;
        }
        const bool control = isControl(c);
        const int width = control ? 1 : wcwidth(c);
        visit(text.substr(at, bytes), width < 0 ? 1 : width, control);
        at += bytes;
    }
    if (utf8)
        uselocale(previous);
}

} // namespace

void appendShown(QByteArray &out, std::string_view text)
{
    if (isPlainAscii(text)) {
        out.append(text.data(), qsizetype(text.size()));
        return;
    }
    forEachCharacter(text, [&out](std::string_view character, int, bool control) {
        if (control)
            out.append(' ');
        else
            out.append(character.data(), qsizetype(character.size()));
    });
}

void appendCsv(QByteArray &out, std::string_view value)
{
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

ReportFormat parseListing(const char *command, const QStringList &arguments, QString &file)
{
    QCommandLineParser parser;
    const QCommandLineOption formatOption(QStringLiteral("format"), QStringLiteral("table or csv"),
                                          QStringLiteral("format"), QStringLiteral("table"));
    parser.addOption(formatOption);
    if (!parser.parse(QStringList{QLatin1String(command)} + arguments))
        throw UsageError{parser.errorText()};
    if (parser.positionalArguments().size() != 1 || parser.positionalArguments().first().isEmpty())
        throw UsageError{QStringLiteral("%1 takes one FILE").arg(QLatin1String(command))};
    const QString format = parser.value(formatOption);
    file = parser.positionalArguments().first();
    if (format == QLatin1String("table"))
        return ReportFormat::Table;
    if (format == QLatin1String("csv"))
        return ReportFormat::Csv;
    throw UsageError{QStringLiteral("unknown format '%1'").arg(format)};
}

QStringList listedColumnTitles()
{
    QStringList titles;
    for (const int column : cardfile::listedColumns)
        titles.append(store::cardColumns()[std::size_t(column)].displayLabel);
    return titles;
}

int displayWidth(std::string_view text)
{
    if (isPlainAscii(text))
        return int(text.size());
    int width = 0;
    forEachCharacter(text, [&width](std::string_view, int columns, bool) { width += columns; });
    return width;
}

} // namespace tools
