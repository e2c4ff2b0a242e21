/*
 * Writes one card as a vCard 3.0 block into a byte array. append emits BEGIN and VERSION, then
 * each property through appendLine. appendLine either folds the UTF-8 line through appendFolded
 * or, for the code form, writes it whole, adding CHARSET=UTF-8 when the value holds non-ASCII
 * characters. Values pass through escape first, so structured values (N, ORG, ADR) keep only their
 * joining semicolons unescaped.
 */
#include "VCardWriter.h"

#include <algorithm>

namespace cardfile {

namespace {

constexpr qsizetype foldOctets = 75;

bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

} // namespace

QString VCardWriter::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Backslash, comma and semicolon get a backslash before them; a newline becomes the two
        // characters \n.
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
    // The first line may hold 75 bytes; each continuation line starts with a space, so it gets 74.
    // A 160-byte ASCII line splits as 75, 74 and 11.
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        // Steps back over bytes of the form 10xxxxxx, so the cut falls before the lead byte of a
        // character.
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

void VCardWriter::appendLine(QByteArray &out, const QString &name, const QString &value) const
{
    if (m_lines == Lines::Folded) {
        appendFolded(out, name + QLatin1Char(':') + value);
        return;
    }
    // Only the value is checked for non-ASCII: "Zoë" as FN gives "FN;CHARSET=UTF-8:Zoë".
    out += (name + (isAscii(value) ? QString() : QStringLiteral(";CHARSET=UTF-8")) +
            QLatin1Char(':') + value)
               .toUtf8();
    out += "\r\n";
}

void VCardWriter::append(QByteArray &out, const Card &card, const QStringList &groups) const
{
    const auto value = [&card](int col) {
        // An absent column becomes an empty string before escaping.
        return escape(card[std::size_t(col)].value_or(QString()));
    };
    const auto property = [&](const char *name, int col) {
        if (present(card[std::size_t(col)]))
            appendLine(out, QString::fromLatin1(name), value(col));
    };
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // N is always written, with the whole name as the family part: "Li Wei" gives "N:Li Wei;;;;".
    appendLine(out, QStringLiteral("N"), QStringLiteral("%1;;;;").arg(value(column::Name)));
    appendLine(out, QStringLiteral("FN"), value(column::Name));
    // Either part is enough: a Dept of "Sales" with an empty Part gives "ORG:Sales;".
    if (present(card[column::Dept]) || present(card[column::Part]))
        appendLine(out, QStringLiteral("ORG"),
                   QStringLiteral("%1;%2").arg(value(column::Dept), value(column::Part)));
    property("TITLE", column::Job);
    property("TEL;TYPE=WORK,VOICE", column::JPhone);
    property("TEL;TYPE=WORK,FAX", column::Fax);
    property("TEL;TYPE=HOME,VOICE", column::HPhone);
    property("TEL;TYPE=CELL", column::Moblio);
    if (present(card[column::JAddress]) || present(card[column::City]))
        appendLine(out, QStringLiteral("ADR;TYPE=WORK"),
                   QStringLiteral(";;%1;%2;;;").arg(value(column::JAddress), value(column::City)));
    if (present(card[column::HAddress]))
        appendLine(out, QStringLiteral("ADR;TYPE=HOME"),
                   QStringLiteral(";;%1;;;;").arg(value(column::HAddress)));
    property("URL", column::WWW);
    property("EMAIL;TYPE=INTERNET", column::E_Mail);
    property("NOTE", column::Des);
    if (!groups.isEmpty()) {
        QStringList escaped;
        for (const QString &group : groups)
            escaped.append(escape(group));
        appendLine(out, QStringLiteral("CATEGORIES"), escaped.join(QLatin1Char(',')));
    }
    if (m_withFlag)
        property("X-NAMECARDS-DELETED", column::Del);
    out += "END:VCARD\r\n";
}

} // namespace cardfile
