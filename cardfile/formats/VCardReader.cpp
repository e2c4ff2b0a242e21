#include "CardHeaders.h"
#include "CardSource.h"
#include "Error.h"
#include "VCardLayout.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <array>
#include <functional>
#include <limits>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace cardfile {

namespace {

// One content line: group.NAME;param;param:value, the group dropped. The
// value is still the file's bytes.
struct Property
{
    QByteArray name;
    QSet<QByteArray> types;
    QByteArray encoding;
    QByteArray charset;
    bool uri = false;
    // PREF=n of vCard 4.0; 0 when there is none.
    int pref = 0;
    QByteArray value;
    // The line before the value's colon, unfolded.
    QByteArray prefix;
    // Where the line stands in the text: its first byte and the byte after
    // its line end, folds included.
    qsizetype begin = 0;
    qsizetype end = 0;
};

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
    property.prefix = line.left(colon);
    const QList<QByteArray> parts = splitOutsideQuotes(line.left(colon), ';');
    property.name = parts.first().trimmed().toUpper();
    const qsizetype dot = property.name.lastIndexOf('.');
    if (dot >= 0)
        property.name = property.name.mid(dot + 1);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype eq = parameter.indexOf('=');
        const QByteArray key = eq < 0 ? QByteArray("TYPE") : parameter.left(eq).toUpper();
        QByteArray value = eq < 0 ? parameter : parameter.mid(eq + 1);
        value.replace('"', QByteArray());
        if (key == "TYPE") {
            for (const QByteArray &type : value.toUpper().split(','))
                property.types.insert(type.trimmed());
        } else if (key == "ENCODING") {
            property.encoding = value.toUpper();
        } else if (key == "CHARSET") {
            property.charset = value;
        } else if (key == "VALUE") {
            property.uri = value.toLower() == "uri";
        } else if (key == "PREF") {
            bool ok = false;
            const int pref = value.trimmed().toInt(&ok);
            property.pref = ok && pref > 0 ? pref : 0;
        }
    }
    // vCard 2.1 writes the encoding as a bare parameter.
    if (property.types.contains("QUOTED-PRINTABLE"))
        property.encoding = "QUOTED-PRINTABLE";
    if (property.types.contains("BASE64") || property.types.contains("B"))
        property.encoding = "BASE64";
    return property;
}

bool isQuotedPrintable(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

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
// semicolons, or the values of a list (CATEGORIES) at unescaped commas, and
// unescaped.
QStringList components(const QString &value, QChar separator = QLatin1Char(';'))
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < value.size()) {
            part.append(ch);
            part.append(value.at(++i));
        } else if (ch == separator) {
            parts.append(unescape(part));
            part.clear();
        } else {
            part.append(ch);
        }
    }
    parts.append(unescape(part));
    return parts;
}

bool isBase64(const Property &property)
{
    return property.encoding == "BASE64" || property.encoding == "B";
}

// The bytes of a value with quoted-printable decoded.
QByteArray valueBytes(const Property &property)
{
    return property.encoding == "QUOTED-PRINTABLE" ? decodeQuotedPrintable(property.value)
                                                   : property.value;
}

// The properties of a vCard between BEGIN:VCARD and END:VCARD, in file order.
using Properties = std::vector<Property>;
// Where a vCard stands in the text: its BEGIN line's first byte, its END
// line's first byte and the byte after the END line.
struct CardSpan
{
    qsizetype begin = 0;
    qsizetype endLine = 0;
    qsizetype end = 0;
};
// Takes one card (numbered from 1); false stops the reading.
using CardHandler =
    std::function<bool(int number, const Properties &properties, const CardSpan &span)>;

// Splits vCard text into cards of properties: lines are unfolded on the
// file's bytes (a line that begins with a blank continues the one before, and
// so does the line after a quoted-printable line that ends with "="), since a
// fold may fall inside a character; nothing is decoded yet.
class VCardLines
{
public:
    explicit VCardLines(const CardHandler &onCard) : m_onCard(onCard) {}

    void read(const ChunkReader &read)
    {
        QByteArray rest;
        QByteArray chunk;
        // The offset in the text of rest's first byte.
        qsizetype restAt = 0;
        while (!m_stopped && read(chunk)) {
            rest.append(chunk);
            qsizetype start = 0;
            qsizetype end;
            while (!m_stopped && (end = rest.indexOf('\n', start)) >= 0) {
                QByteArray line = rest.mid(start, end - start);
                if (line.endsWith('\r'))
                    line.chop(1);
                physicalLine(line, restAt + start, restAt + end + 1);
                start = end + 1;
            }
            rest.remove(0, start);
            restAt += start;
        }
        if (m_stopped)
            return;
        const qsizetype textEnd = restAt + rest.size();
        if (rest.endsWith('\r'))
            rest.chop(1);
        if (!rest.isEmpty())
            physicalLine(rest, restAt, textEnd);
        if (m_haveLine)
            logicalLine(m_line);
        if (m_inCard && !m_stopped) {
            Error error(Error::Kind::VCardNotEnded, QString());
            error.number = m_number;
            throw error;
        }
    }

private:
    void physicalLine(const QByteArray &physical, qsizetype begin, qsizetype end)
    {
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
            m_lineBegin = begin;
        }
        m_lineEnd = end;
        m_softBreak = m_line.endsWith('=') && isQuotedPrintable(m_line);
        if (m_softBreak)
            m_line.chop(1);
    }

    void logicalLine(const QByteArray &text)
    {
        if (m_stopped || text.trimmed().isEmpty())
            return;
        std::optional<Property> property = parseLine(text);
        if (!property)
            return;
        property->begin = m_lineBegin;
        property->end = m_lineEnd;
        const QByteArray &name = property->name;
        if (name == "BEGIN" && property->value.trimmed().toUpper() == "VCARD") {
            ++m_number;
            m_inCard = true;
            m_properties.clear();
            m_span.begin = m_lineBegin;
            return;
        }
        if (!m_inCard)
            return;
        if (name == "END") {
            m_inCard = false;
            m_span.endLine = m_lineBegin;
            m_span.end = m_lineEnd;
            m_stopped = !m_onCard(m_number, m_properties, m_span);
            m_properties.clear();
            return;
        }
        m_properties.push_back(std::move(*property));
    }

    const CardHandler &m_onCard;
    QByteArray m_line;
    qsizetype m_lineBegin = 0;
    qsizetype m_lineEnd = 0;
    CardSpan m_span;
    bool m_haveLine = false;
    bool m_softBreak = false;
    bool m_stopped = false;
    bool m_inCard = false;
    int m_number = 0;
    Properties m_properties;
};

bool isVersion4(const Properties &properties)
{
    for (const Property &property : properties)
        if (property.name == "VERSION")
            return property.value.trimmed() == "4.0";
    return false;
}

// How much a value is preferred among values for the same column: the lower
// the more. PREF=n gives n, TYPE=PREF (or a bare PREF) 1; no preference comes
// after every preference.
int preference(const Property &property)
{
    if (property.pref > 0)
        return property.pref;
    return property.types.contains("PREF") ? 1 : std::numeric_limits<int>::max();
}

// Puts the properties of each vCard on a card.
class VCardCards
{
public:
    VCardCards(TextEncoding encoding, CardSink &sink) : m_encoding(encoding), m_sink(sink) {}

    void card(int number, const Properties &properties)
    {
        m_number = number;
        m_card = Card(column::Count);
        m_family.clear();
        m_given.clear();
        m_groups.clear();
        m_source.fill(-1);
        int nameLine = -1;

        const bool version4 = isVersion4(properties);
        std::vector<QString> values(properties.size());
        // Of the values that compete for one column (e-mail addresses, web
        // addresses, phones of one kind), the preferred one, first on a tie.
        std::array<std::size_t, column::Count> chosen;
        chosen.fill(properties.size());
        for (std::size_t i = 0; i < properties.size(); ++i) {
            const Property &property = properties[i];
            if (isBase64(property))
                continue;
            values[i] = decode(property, version4);
            const auto [col, text] = competing(property, values[i]);
            if (col < 0 || text.isEmpty())
                continue;
            if (chosen[std::size_t(col)] == properties.size() ||
                preference(property) < preference(properties[chosen[std::size_t(col)]]))
                chosen[std::size_t(col)] = i;
        }

        for (std::size_t i = 0; i < properties.size(); ++i) {
            const Property &property = properties[i];
            if (isBase64(property))
                continue;
            m_at = int(i);
            if (property.name == "N")
                nameLine = int(i);
            const auto [col, text] = competing(property, values[i]);
            if (col >= 0) {
                if (chosen[std::size_t(col)] == i)
                    put(col, text, property.name);
                else
                    refuse(col, text, property.name);
                continue;
            }
            if (!apply(property, values[i]) && property.name != "VERSION")
                report(property.name, SourceColumn::Target::None, -1);
        }

        if (!m_card[column::Name]) {
            const QString joined = joinName(m_given, m_family);
            if (!joined.isEmpty()) {
                m_card[column::Name] = joined;
                m_source[column::Name] = nameLine;
            }
        }
        m_sink.add(m_number, std::move(m_card), m_groups);
    }

    // For each column of the card last read, the property it was read from;
    // -1 when none.
    const std::array<int, column::Count> &sources() const { return m_source; }

private:
    // The text of a value: by its CHARSET parameter, as UTF-8 in a vCard 4.0,
    // else in the file's encoding. A UTF-16 file came as UTF-8, so that there
    // only quoted-printable bytes can be in another charset.
    QString decode(const Property &property, bool version4)
    {
        const bool quotedPrintable = property.encoding == "QUOTED-PRINTABLE";
        const bool utf16 =
            m_encoding == TextEncoding::Utf16Le || m_encoding == TextEncoding::Utf16Be;
        QByteArray charset;
        if (!property.charset.isEmpty() && (quotedPrintable || !utf16))
            charset = property.charset.toUpper();
        if (charset == "GBK" || charset == "GB2312")
            charset = "GB18030";
        const QByteArray fileCharset =
            version4 || utf16 ? QByteArray("UTF-8") : encodingName(m_encoding).toLatin1();
        if (charset.isEmpty())
            charset = fileCharset;
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid()) {
            ImportNote note{ImportNote::Kind::UnknownCharset};
            note.number = m_number;
            note.source = QString::fromLatin1(property.name);
            note.text = QString::fromLatin1(property.charset);
            note.fallback = QString::fromLatin1(fileCharset);
            m_sink.note(note);
            charset = fileCharset;
            decoder = QStringDecoder(charset.constData());
        }
        const QString text = decoder.decode(valueBytes(property));
        if (decoder.hasError()) {
            ImportNote note{ImportNote::Kind::NotDecodable};
            note.number = m_number;
            note.source = QString::fromLatin1(property.name);
            note.text = QString::fromLatin1(charset);
            m_sink.note(note);
        }
        return text;
    }

    // The column and text of a value that competes with others of its kind
    // for one column; column -1 for any other property.
    static std::pair<int, QString> competing(const Property &property, const QString &value)
    {
        const QByteArray &name = property.name;
        if (name == "TEL") {
            QString number = unescape(value).trimmed();
            if (property.uri && number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            const auto &types = property.types;
            const int col = types.contains("CELL")   ? column::Moblio
                            : types.contains("FAX")  ? column::Fax
                            : types.contains("HOME") ? column::HPhone
                                                     : column::JPhone;
            return {col, number};
        }
        if (name == "EMAIL")
            return {column::E_Mail, unescape(value)};
        if (name == "URL")
            return {column::WWW, unescape(value)};
        return {-1, QString()};
    }

    // Puts a property's value on the card; false when it has no column.
    bool apply(const Property &property, const QString &value)
    {
        const QByteArray &name = property.name;
        if (name == "FN") {
            put(column::Name, unescape(value), name);
        } else if (name == "N") {
            const QStringList parts = components(value);
            m_family = parts.value(0);
            m_given = parts.value(1);
            report(name, SourceColumn::Target::NameWithoutFn, column::Name);
        } else if (name == "ORG") {
            const QStringList parts = components(value);
            put(column::Dept, parts.value(0), name);
            put(column::Part, parts.value(1), name);
        } else if (name == "TITLE") {
            put(column::Job, unescape(value), name);
        } else if (name == "ADR") {
            const QStringList parts = components(value);
            const QString street = parts.value(2).isEmpty() ? parts.value(1) : parts.value(2);
            if (property.types.contains("HOME")) {
                put(column::HAddress, street, name);
            } else {
                put(column::JAddress, street, name);
                put(column::City, parts.value(3), name);
            }
        } else if (name == "NOTE") {
            put(column::Des, unescape(value), name);
        } else if (name == "CATEGORIES") {
            for (const QString &category : components(value, QLatin1Char(',')))
                if (!category.trimmed().isEmpty())
                    m_groups.append(category.trimmed());
            report(name, SourceColumn::Target::Groups, -1);
        } else {
            return false;
        }
        return true;
    }

    void put(int col, const QString &value, const QByteArray &property)
    {
        if (value.isEmpty())
            return;
        std::optional<QString> &slot = m_card[std::size_t(col)];
        if (slot) {
            refuse(col, value, property);
            return;
        }
        report(property, SourceColumn::Target::Column, col);
        slot = value;
        m_source[std::size_t(col)] = m_at;
    }

    // A value for a column that another value of the card holds.
    void refuse(int col, const QString &value, const QByteArray &property)
    {
        if (value.isEmpty())
            return;
        report(property, SourceColumn::Target::Column, col);
        ImportNote note{ImportNote::Kind::NoFreeColumn};
        note.number = m_number;
        note.source = QString::fromLatin1(property);
        note.value = value;
        m_sink.note(note);
    }

    // Tells the sink, once, that property goes to target.
    void report(const QByteArray &property, SourceColumn::Target target, int col)
    {
        const QString name = QString::fromLatin1(property);
        const auto key = std::make_tuple(name, int(target), col);
        if (m_reported.count(key))
            return;
        m_reported.insert(key);
        m_sink.mapped(SourceColumn{name, -1, target, col, QString()});
    }

    const TextEncoding m_encoding;
    CardSink &m_sink;
    int m_number = 0;
    Card m_card;
    std::array<int, column::Count> m_source;
    // The property being put on the card.
    int m_at = -1;
    QString m_family;
    QString m_given;
    QStringList m_groups;
    std::set<std::tuple<QString, int, int>> m_reported;
};

} // namespace

void readVCards(const ChunkReader &read, TextEncoding encoding, CardSink &sink)
{
    VCardCards cards(encoding, sink);
    const CardHandler onCard = [&cards](int number, const Properties &properties,
                                        const CardSpan &) {
        cards.card(number, properties);
        return true;
    };
    VCardLines(onCard).read(read);
}

void vCardTextOfTheFile(const ChunkReader &read,
                        const std::function<bool(const QByteArray &bytes)> &text)
{
    const CardHandler onCard = [&text](int, const Properties &properties, const CardSpan &) {
        if (isVersion4(properties))
            return true;
        for (const Property &property : properties)
            if (property.charset.isEmpty() && !isBase64(property) && !text(valueBytes(property)))
                return false;
        return true;
    };
    VCardLines(onCard).read(read);
}

namespace {

// Keeps the cards and forgets the rest: a layout is read from a server, whose
// notes nobody reads.
class KeptCards : public CardSink
{
public:
    void add(int, Card card, QStringList) override { cards.push_back(std::move(card)); }
    void mapped(const SourceColumn &) override {}
    void note(const ImportNote &) override {}

    std::vector<Card> cards;
};

} // namespace

std::vector<VCardLayout> readVCardLayouts(const QByteArray &text)
{
    KeptCards kept;
    VCardCards cards(TextEncoding::Utf8, kept);
    std::vector<VCardLayout> layouts;
    const CardHandler onCard = [&](int number, const Properties &properties, const CardSpan &span) {
        cards.card(number, properties);
        VCardLayout layout;
        layout.card = std::move(kept.cards.back());
        kept.cards.clear();
        layout.source = cards.sources();
        layout.version4 = isVersion4(properties);
        layout.begin = span.begin;
        layout.endLine = span.endLine;
        layout.end = span.end;
        for (const Property &property : properties)
            layout.properties.push_back({property.name, property.prefix, property.value,
                                         property.types, property.encoding, property.uri,
                                         property.begin, property.end});
        layouts.push_back(std::move(layout));
        return true;
    };
    bool given = false;
    VCardLines(onCard).read([&](QByteArray &chunk) {
        if (given)
            return false;
        chunk = text;
        given = true;
        return true;
    });
    return layouts;
}

} // namespace cardfile
