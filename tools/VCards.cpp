/*
 * Turns vCard text into cards for import. readVCards cuts chunks into physical lines. VCardReader
 * joins them into logical lines, both folded lines that start with a space or tab and
 * quoted-printable soft breaks. parseLine splits each logical line into a name, parameters and a
 * value, and the reader maps known properties onto card columns between BEGIN:VCARD and END:VCARD.
 * Each finished card goes to the sink with its 1-based number, and the sink also hears each
 * property-to-column mapping once and each unmapped property name once.
 */
#include "CardHeaders.h"
#include "CardSource.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace tools {

namespace {

// One content line: group.NAME;param;param:value, the group dropped.
struct Property
{
    // Upper-cased, with any group prefix removed.
    QByteArray name;
    // Upper-cased types, taken from TYPE= lists and from bare parameters.
    QSet<QByteArray> types;
    QByteArray encoding;
    // Kept as written; decode() upper-cases it when comparing.
    QByteArray charset;
    // Set only by VALUE=uri, matched without regard to case.
    bool uri = false;
    // The raw bytes after the first colon outside quotes, not yet decoded or unescaped.
    QByteArray value;
};

// Quotes switch the quoted state and stay in the parts, so a;"b;c";d gives a, "b;c" and d. There
// is always at least one part, and a trailing separator gives an empty last part.
QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char separator)
{
    QList<QByteArray> parts;
    QByteArray part;
    bool quoted = false;
    for (const char ch : text) {
        if (ch == '"')
            quoted = !quoted;
        if (ch == separator && !quoted) {
            parts.append(part);
            part.clear();
        } else {
            part.append(ch);
        }
    }
    parts.append(part);
    return parts;
}

// The value starts after the first colon outside double quotes. A line with no such colon gives
// nullopt and is skipped.
std::optional<Property> parseLine(const QByteArray &line)
{
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return std::nullopt;
    Property property;
    property.value = line.mid(colon + 1);
    // splitOutsideQuotes always returns at least one part, so first() is the name even when there
    // are no parameters.
    const QList<QByteArray> parts = splitOutsideQuotes(line.left(colon), ';');
    property.name = parts.first().trimmed().toUpper();
    // item1.TEL becomes TEL.
    const qsizetype dot = property.name.lastIndexOf('.');
    if (dot >= 0)
        property.name = property.name.mid(dot + 1);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype eq = parameter.indexOf('=');
        // A parameter without '=' counts as a TYPE, so TEL;CELL:... gives the types {CELL}. All
        // quotes are removed from the value.
        const QByteArray key = eq < 0 ? QByteArray("TYPE") : parameter.left(eq).toUpper();
        QByteArray value = eq < 0 ? parameter : parameter.mid(eq + 1);
        value.replace('"', QByteArray());
        if (key == "TYPE") {
            // TYPE=work,voice adds WORK and VOICE. Parameters with other keys are ignored.
            for (const QByteArray &type : value.toUpper().split(','))
                property.types.insert(type.trimmed());
        } else if (key == "ENCODING") {
            property.encoding = value.toUpper();
        } else if (key == "CHARSET") {
            property.charset = value;
        } else if (key == "VALUE") {
            property.uri = value.toLower() == "uri";
        }
    }
    // vCard 2.1 writes the encoding as a bare parameter.
    if (property.types.contains("QUOTED-PRINTABLE"))
        property.encoding = "QUOTED-PRINTABLE";
    // These bare words stay in types as well; only the encoding is overridden.
    if (property.types.contains("BASE64") || property.types.contains("B"))
        property.encoding = "BASE64";
    return property;
}

// Looks only at the text before the first colon, ignoring quotes, and matches without regard to
// case. line() uses it to decide whether a trailing '=' is a soft break.
bool isQuotedPrintable(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// A '=' followed by two hex digits becomes that byte, so =E4=BD=A0 gives three bytes. A '='
// without two valid hex digits after it is copied as it is.
QByteArray decodeQuotedPrintable(const QByteArray &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text.at(i);
        if (ch == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(byte));
                i += 2;
                continue;
            }
        }
        bytes.append(ch);
    }
    return bytes;
}

// \n and \N become a newline, and any other escaped character stands for itself, so \, gives a
// comma. A backslash at the very end is kept.
QString unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(u'\n') : next);
        } else {
            out.append(ch);
        }
    }
    return out;
}

// The components of a structured value (N, ORG, ADR), split at unescaped
// semicolons and unescaped.
QStringList components(const QString &value)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        // An escaped pair is kept whole, so an escaped semicolon does not split. Each part is
        // unescaped only after splitting, so Doe;John\;Jr gives Doe and John;Jr.
        if (ch == QLatin1Char('\\') && i + 1 < value.size()) {
            part.append(ch);
            part.append(value.at(++i));
        } else if (ch == QLatin1Char(';')) {
            parts.append(unescape(part));
            part.clear();
        } else {
            part.append(ch);
        }
    }
    parts.append(unescape(part));
    return parts;
}

// Takes physical lines one at a time through line(), then finish() once at the end. A logical line
// is handled only when the next one starts or when finish() runs.
class VCardReader
{
public:
    explicit VCardReader(CardSink &sink) : m_sink(sink) {}

    void line(const QByteArray &physical)
    {
        // After a soft break the next physical line is added exactly as it is. A line starting
        // with a space or tab is a folded continuation and loses only that first character.
        if (m_haveLine && m_softBreak) {
            m_line.append(physical);
        } else if (m_haveLine && !physical.isEmpty() &&
                   (physical.at(0) == ' ' || physical.at(0) == '\t')) {
            m_line.append(physical.mid(1));
        } else {
            if (m_haveLine)
                logicalLine(m_line);
            m_line = physical;
            m_haveLine = true;
        }
        // The check runs on the whole line joined so far. For NOTE;ENCODING=QUOTED-PRINTABLE:ab=
        // followed by cd, the '=' is removed and the line becomes ...:abcd.
        m_softBreak = m_line.endsWith('=') && isQuotedPrintable(m_line);
        if (m_softBreak)
            m_line.chop(1);
    }

    void finish()
    {
        // Handles the last held line before checking for an open card, because that line may be
        // the END:VCARD.
        if (m_haveLine)
            logicalLine(m_line);
        m_haveLine = false;
        // A card still open means BEGIN:VCARD had no END:VCARD; the error names that card's
        // number.
        if (m_card)
            throw dataset::DataSetError(
                QStringLiteral("vCard %1 has no END:VCARD; nothing was imported").arg(m_number));
    }

private:
    void logicalLine(const QByteArray &text)
    {
        // Blank lines are skipped, and so are lines that have no colon.
        if (text.trimmed().isEmpty())
            return;
        const std::optional<Property> property = parseLine(text);
        if (!property)
            return;
        const QByteArray &name = property->name;
        // Starts a new empty card and clears the saved N parts. The card number counts every
        // BEGIN:VCARD.
        if (name == "BEGIN" && property->value.trimmed().toUpper() == "VCARD") {
            ++m_number;
            m_card = Card(column::Count);
            m_family.clear();
            m_given.clear();
            return;
        }
        // Lines outside BEGIN and END are ignored.
        if (!m_card)
            return;
        // The value of END is not checked. The name built from N is used only when no FN filled
        // the Name column.
        if (name == "END") {
            Card &card = *m_card;
            if (!card[column::Name]) {
                const QString joined = joinName(m_given, m_family);
                if (!joined.isEmpty())
                    card[column::Name] = joined;
            }
            m_sink.add(m_number, std::move(card));
            m_card.reset();
            return;
        }
        // Base64 values, such as photos, are skipped and not reported as unmapped.
        if (property->encoding == "BASE64" || property->encoding == "B")
            return;
        const QString value = decode(*property);
        // VERSION is never reported. Any other property without a column is reported once per
        // import, by name.
        if (!apply(*property, value) && name != "VERSION" && !m_unmapped.contains(name)) {
            m_unmapped.insert(name);
            m_sink.unmapped(QString::fromLatin1(name));
        }
    }

    QString decode(const Property &property)
    {
        // Without quoted-printable encoding the value is read as UTF-8, whatever its CHARSET says.
        if (property.encoding != "QUOTED-PRINTABLE")
            return QString::fromUtf8(property.value);
        const QByteArray bytes = decodeQuotedPrintable(property.value);
        if (property.charset.isEmpty() || property.charset.toUpper() == "UTF-8")
            return QString::fromUtf8(bytes);
        QByteArray charset = property.charset.toUpper();
        // GBK and GB2312 are decoded with the GB18030 decoder. A charset that QStringDecoder does
        // not know falls back to UTF-8.
        if (charset == "GBK" || charset == "GB2312")
            charset = "GB18030";
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid())
            return QString::fromUtf8(bytes);
        return decoder.decode(bytes);
    }

    // Puts a property's value on the card; false when it has no column.
    bool apply(const Property &property, const QString &value)
    {
        const QByteArray &name = property.name;
        if (name == "FN") {
            put(column::Name, unescape(value), name);
        } else if (name == "N") {
            // N only saves the family and given names for END; it does not fill a column itself.
            const QStringList parts = components(value);
            m_family = parts.value(0);
            m_given = parts.value(1);
            report(name, QStringLiteral("Name, when there is no FN"));
        } else if (name == "ORG") {
            // Only the first two ORG components are used; any further units are dropped.
            const QStringList parts = components(value);
            put(column::Dept, parts.value(0), name);
            put(column::Part, parts.value(1), name);
        } else if (name == "TITLE") {
            put(column::Job, unescape(value), name);
        } else if (name == "TEL") {
            QString number = unescape(value).trimmed();
            // The tel: prefix is removed only when VALUE=uri is given.
            if (property.uri && number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            const auto &types = property.types;
            // CELL wins over FAX, and FAX over HOME, so TYPE=HOME,FAX goes to Fax. A number with
            // none of these goes to JPhone.
            const int col = types.contains("CELL")   ? column::Moblio
                            : types.contains("FAX")  ? column::Fax
                            : types.contains("HOME") ? column::HPhone
                                                     : column::JPhone;
            put(col, number, name);
        } else if (name == "ADR") {
            const QStringList parts = components(value);
            // ADR components are PO box, extended, street, locality and so on. The street is used,
            // or the extended part when the street is empty. City is filled only for an address
            // that is not HOME.
            const QString street = parts.value(2).isEmpty() ? parts.value(1) : parts.value(2);
            if (property.types.contains("HOME")) {
                put(column::HAddress, street, name);
            } else {
                put(column::JAddress, street, name);
                put(column::City, parts.value(3), name);
            }
        } else if (name == "URL") {
            put(column::WWW, unescape(value), name);
        } else if (name == "EMAIL") {
            put(column::E_Mail, unescape(value), name);
        } else if (name == "NOTE") {
            put(column::Des, unescape(value), name);
        } else {
            return false;
        }
        return true;
    }

    // An empty value is dropped without a report. The first value in a column wins: a second CELL
    // number is reported as mapped but then noted and ignored.
    void put(int col, const QString &text, const QByteArray &property)
    {
        const QString &value = text;
        if (value.isEmpty())
            return;
        report(property, columnName(col));
        std::optional<QString> &slot = (*m_card)[std::size_t(col)];
        if (slot) {
            m_sink.note(QStringLiteral("vCard %1: %2 \"%3\" finds no free column; ignored")
                            .arg(m_number)
                            .arg(QString::fromLatin1(property), value));
            return;
        }
        slot = value;
    }

    void report(const QByteArray &property, const QString &target)
    {
        // The same mapping text is passed to the sink only once for the whole reader.
        const QString line = QStringLiteral("%1 -> %2").arg(QString::fromLatin1(property), target);
        if (!m_reported.contains(line)) {
            m_reported.insert(line);
            m_sink.mapped(line);
        }
    }

    CardSink &m_sink;
    // The logical line being built, waiting for possible continuations.
    QByteArray m_line;
    bool m_haveLine = false;
    bool m_softBreak = false;
    // The number of the latest BEGIN:VCARD, starting at 1; used in notes and errors.
    int m_number = 0;
    // Set only between BEGIN:VCARD and END:VCARD.
    std::optional<Card> m_card;
    // The family and given names from N, used at END when there is no FN.
    QString m_family;
    QString m_given;
    QSet<QByteArray> m_unmapped;
    QSet<QString> m_reported;
};

} // namespace

// Chunks are joined in rest until a '\n' ends a line. Each line goes to the reader without its LF
// or CR, and the unfinished tail waits for the next chunk.
void readVCards(const ChunkReader &read, CardSink &sink)
{
    VCardReader reader(sink);
    QByteArray rest;
    QByteArray chunk;
    while (read(chunk)) {
        rest.append(chunk);
        qsizetype start = 0;
        qsizetype end;
        while ((end = rest.indexOf('\n', start)) >= 0) {
            QByteArray line = rest.mid(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            reader.line(line);
            start = end + 1;
        }
        rest.remove(0, start);
    }
    // A last line without a newline is still passed on, but an empty one is not. finish() then
    // flushes the held line and checks for an open card.
    if (rest.endsWith('\r'))
        rest.chop(1);
    if (!rest.isEmpty())
        reader.line(rest);
    reader.finish();
}

} // namespace tools
