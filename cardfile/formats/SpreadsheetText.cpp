#include "SpreadsheetText.h"

#include <QRegularExpression>

namespace cardfile {

namespace {

constexpr QChar apostrophe = QLatin1Char('\'');

bool isPhoneNumber(const QString &text)
{
    static const QRegularExpression phone(QStringLiteral("^\\+[0-9][0-9 ()./-]*$"));
    return phone.match(text).hasMatch();
}

// Whether a spreadsheet would take the text, with any apostrophes before it
// left out, for a formula.
bool readAsFormula(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == apostrophe)
        ++start;
    if (start == text.size())
        return false;
    const QChar first = text[start];
    const bool formula = first == QLatin1Char('=') || first == QLatin1Char('@') ||
                         first == QLatin1Char('+') || first == QLatin1Char('-') ||
                         first == QLatin1Char('\t') || first == QLatin1Char('\r');
    return formula && !isPhoneNumber(text.mid(start));
}

} // namespace

QString spreadsheetText(const QString &value)
{
    return readAsFormula(value) ? apostrophe + value : value;
}

QString textFromSpreadsheet(const QString &cell)
{
    return cell.startsWith(apostrophe) && readAsFormula(cell) ? cell.mid(1) : cell;
}

} // namespace cardfile
