#include "CsvWriter.h"

#include "SpreadsheetText.h"

namespace cardfile {

namespace {

// A CSV field: NULL as nothing, the empty text as "", a value a spreadsheet
// would run as a formula as text, quoted when it holds a comma, a quote or a
// line break.
void appendField(QString &line, const CardValue &value)
{
    if (!value)
        return;
    const QString text = spreadsheetText(*value);
    if (text.isEmpty() || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        QString quoted = text;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += QLatin1Char('"') + quoted + QLatin1Char('"');
    } else {
        line += text;
    }
}

} // namespace

CsvWriter::CsvWriter(Encoding encoding, bool withFlag, bool withGroups)
    : m_encoder(encoding == Encoding::Gb18030 ? "GB18030" : "UTF-8"),
      m_utf8(encoding == Encoding::Utf8), m_withFlag(withFlag), m_withGroups(withGroups)
{
}

QByteArray CsvWriter::header()
{
    QByteArray out = m_utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    QStringList titles = cardCaptions();
    if (!m_firstColumn.isEmpty())
        titles.prepend(m_firstColumn);
    if (m_withFlag)
        titles.append(deletedCaption);
    if (m_withGroups)
        titles.append(groupsCaption);
    out += QByteArray(m_encoder.encode(titles.join(QLatin1Char(',')) + QStringLiteral("\r\n")));
    return out;
}

void CsvWriter::append(QByteArray &out, const Card &card, const QStringList &groups)
{
    m_line.clear();
    appendCard(out, card, groups);
}

void CsvWriter::append(QByteArray &out, const QString &first, const Card &card,
                       const QStringList &groups)
{
    m_line.clear();
    appendField(m_line, first);
    m_line += QLatin1Char(',');
    appendCard(out, card, groups);
}

void CsvWriter::appendCard(QByteArray &out, const Card &card, const QStringList &groups)
{
    const int columns = m_withFlag ? column::Count : column::Del;
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            m_line += QLatin1Char(',');
        appendField(m_line, card[std::size_t(c)]);
    }
    if (m_withGroups) {
        m_line += QLatin1Char(',');
        if (!groups.isEmpty())
            appendField(m_line, groups.join(QLatin1Char(';')));
    }
    m_line += QStringLiteral("\r\n");
    out += QByteArray(m_encoder.encode(m_line));
}

} // namespace cardfile
