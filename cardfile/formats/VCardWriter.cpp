#include "VCardWriter.h"

namespace cardfile {

namespace {

constexpr qsizetype foldOctets = 75;

bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

QString VCardWriter::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char(',') || ch == QLatin1Char(';'))
            out += QLatin1Char('\\') + ch;
        else if (ch == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += ch;
    }
    return out;
}

// A content line folded at 75 octets, never inside a UTF-8 sequence.
void VCardWriter::appendFolded(QByteArray &out, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = foldOctets;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        while (end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        out += bytes.mid(start, end - start);
        out += "\r\n ";
        start = end;
        room = foldOctets - 1;
    }
    out += bytes.mid(start);
    out += "\r\n";
}

void VCardWriter::append(QByteArray &out, const Card &card) const
{
    const auto value = [&card](int col) {
        return escape(card[std::size_t(col)].value_or(QString()));
    };
    const auto property = [&](const char *name, int col) {
        if (present(card[std::size_t(col)]))
            appendFolded(out, QString::fromLatin1(name) + QLatin1Char(':') + value(col));
    };
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    appendFolded(out, QStringLiteral("N:%1;;;;").arg(value(column::Name)));
    appendFolded(out, QStringLiteral("FN:%1").arg(value(column::Name)));
    if (present(card[column::Dept]) || present(card[column::Part]))
        appendFolded(out,
                     QStringLiteral("ORG:%1;%2").arg(value(column::Dept), value(column::Part)));
    property("TITLE", column::Job);
    property("TEL;TYPE=WORK,VOICE", column::JPhone);
    property("TEL;TYPE=WORK,FAX", column::Fax);
    property("TEL;TYPE=HOME,VOICE", column::HPhone);
    property("TEL;TYPE=CELL", column::Moblio);
    if (present(card[column::JAddress]) || present(card[column::City]))
        appendFolded(out, QStringLiteral("ADR;TYPE=WORK:;;%1;%2;;;")
                              .arg(value(column::JAddress), value(column::City)));
    if (present(card[column::HAddress]))
        appendFolded(out, QStringLiteral("ADR;TYPE=HOME:;;%1;;;;").arg(value(column::HAddress)));
    property("URL", column::WWW);
    property("EMAIL;TYPE=INTERNET", column::E_Mail);
    property("NOTE", column::Des);
    if (m_withFlag)
        property("X-NAMECARDS-DELETED", column::Del);
    out += "END:VCARD\r\n";
}

} // namespace cardfile
