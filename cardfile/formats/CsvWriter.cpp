#include "CsvWriter.h"

namespace cardfile {

namespace {

// A CSV field: NULL as nothing, the empty text as "", quoted when it holds a
// comma, a quote or a line break.
void appendField(QString &line, const CardValue &value)
{
    if (!value)
        return;
    if (value->isEmpty() || value->contains(QLatin1Char(',')) ||
        value->contains(QLatin1Char('"')) || value->contains(QLatin1Char('\n')) ||
        value->contains(QLatin1Char('\r'))) {
        QString quoted = *value;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += QLatin1Char('"') + quoted + QLatin1Char('"');
    } else {
        line += *value;
    }
}

} // namespace

CsvWriter::CsvWriter(Encoding encoding, bool withFlag)
    : m_encoder(encoding == Encoding::Gb18030 ? "GB18030" : "UTF-8"),
      m_utf8(encoding == Encoding::Utf8), m_withFlag(withFlag)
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
    out += QByteArray(m_encoder.encode(titles.join(QLatin1Char(',')) + QStringLiteral("\r\n")));
    return out;
}

void CsvWriter::append(QByteArray &out, const Card &card)
{
    m_line.clear();
    appendCard(out, card);
}

void CsvWriter::append(QByteArray &out, const QString &first, const Card &card)
{
    m_line.clear();
    appendField(m_line, first);
    m_line += QLatin1Char(',');
    appendCard(out, card);
}

void CsvWriter::appendCard(QByteArray &out, const Card &card)
{
    const int columns = m_withFlag ? column::Count : column::Del;
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            m_line += QLatin1Char(',');
        appendField(m_line, card[std::size_t(c)]);
    }
    m_line += QStringLiteral("\r\n");
    out += QByteArray(m_encoder.encode(m_line));
}

} // namespace cardfile
