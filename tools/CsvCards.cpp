/*
 * Reads CSV text, chunk by chunk, into cards that it hands to a CardSink. readCsvCards picks the
 * separator from the first chunk, then feeds every chunk to libcsv; the C callbacks onField and
 * onRecord gather each record's fields in a reused buffer and pass them to record(). The first
 * record is the header: header() maps each field index straight to a card column, to a given or
 * family name part, or to a numbered phone, e-mail or address group, and each later record becomes
 * a card through that mapping. An exception raised inside a callback is kept in m_failure and
 * rethrown after csv_parse returns.
 */
#include "CardHeaders.h"
#include "CardSource.h"

#include <QRegularExpression>
#include <csv.h>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools {

namespace {

// The separator the first line holds most of, outside quotes: comma,
// semicolon or tab; comma when it holds none.
char findSeparator(const QByteArray &text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    // A quote toggles the quoted state, so separators and line breaks inside a quoted header do
    // not count. The scan stops at the first line break outside quotes, or at the end of the text
    // it was given.
    for (const char ch : text) {
        if (ch == '"')
            quoted = !quoted;
        else if (!quoted && (ch == '\n' || ch == '\r'))
            break;
        else if (!quoted && ch == ',')
            ++commas;
        else if (!quoted && ch == ';')
            ++semicolons;
        else if (!quoted && ch == '\t')
            ++tabs;
    }
    // On ties, tab beats semicolon at equal counts but needs strictly more than commas, and
    // semicolon needs strictly more than commas. For Name;Tel,Fax;City that is 2 semicolons
    // against 1 comma, so ';'; for a,b;c it is a tie, so ','.
    if (tabs > commas && tabs >= semicolons)
        return '\t';
    if (semicolons > commas)
        return ';';
    return ',';
}

QString separatorName(char separator)
{
    switch (separator) {
    case '\t':
        return QStringLiteral("tab");
    case ';':
        return QStringLiteral("semicolon");
    default:
        return QStringLiteral("comma");
    }
}

// A numbered group of Google's export: "Phone 1 - Type" with "Phone 1 - Value".
struct PairGroup
{
    QString kind; // "phone", "e-mail" or "address"
    // These are the field indexes of the group's parts in a record; -1 where the header has no
    // such part.
    int type = -1;
    int value = -1;
    int city = -1;
};

class CsvCards
{
public:
    CsvCards(const QHash<QString, int> &overrides, CardSink &sink)
        : m_overrides(overrides), m_sink(sink)
    {
    }

    // This is libcsv's field callback. It copies the field into the next slot of m_fields and
    // grows the vector only when a record has more fields than any before, so slots are reused
    // across records.
    static void onField(void *text, std::size_t size, void *self)
    {
        auto *reader = static_cast<CsvCards *>(self);
        if (reader->m_failure)
            return;
        if (reader->m_fieldCount == reader->m_fields.size())
            reader->m_fields.emplace_back();
        Field &field = reader->m_fields[reader->m_fieldCount++];
        // With CSV_EMPTY_IS_NULL set, an empty unquoted field arrives as a null pointer. Its slot
        // keeps its old bytes, but value() reads it as absent.
        field.null = !text;
        if (text)
            field.bytes.assign(static_cast<const char *>(text), size);
    }

    // This is libcsv's record callback. It turns the gathered fields into the header or a card,
    // then resets the field count for the next record.
    static void onRecord(int, void *self)
    {
        auto *reader = static_cast<CsvCards *>(self);
        if (reader->m_failure)
            return;
        // Exceptions are caught and kept so that they never unwind through libcsv's C code;
        // checkParse rethrows them. Once one is kept, every later callback returns at once.
        try {
            reader->record();
        } catch (...) {
            reader->m_failure = std::current_exception();
        }
        reader->m_fieldCount = 0;
    }

    void rethrow() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    int records() const { return m_records; }

private:
    // The first record is the header and makes no card. m_records counts only data records, from
    // 1, and that number names the record in notes and in the sink.
    void record()
    {
        if (!m_haveHeader) {
            header();
            m_haveHeader = true;
            return;
        }
        ++m_records;
        Card card(column::Count);
        for (const auto &[index, col] : m_direct)
            card[std::size_t(col)] = value(index);
        // The given and family name fields fill Name only when no mapped column gave a non-empty
        // Name and the joined text is not empty.
        if ((!card[column::Name] || card[column::Name]->isEmpty()) &&
            (m_given >= 0 || m_family >= 0)) {
            const QString joined = joinName(text(m_given), text(m_family));
            if (!joined.isEmpty())
                card[column::Name] = joined;
        }
        // m_groups is ordered by kind, then by number: address groups come before e-mail and
        // phone, and Phone 2 comes before Phone 10. Because place() keeps the first value, this
        // order decides which value wins a column.
        for (const auto &[number, group] : m_groups)
            placeGroup(group, card);
        m_sink.add(m_records, std::move(card));
    }

    std::optional<QString> value(std::size_t index) const
    {
        // A field index past this record's end and a null field both mean no value, so a short
        // record leaves its missing columns unset.
        if (index >= m_fieldCount || m_fields[index].null)
            return std::nullopt;
        const std::string &bytes = m_fields[index].bytes;
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    QString text(int index) const
    {
        // An index of -1 stands for a header without that column and gives empty text. Unlike
        // value(), this trims the text.
        return index < 0 ? QString() : value(std::size_t(index)).value_or(QString()).trimmed();
    }

    // Empty values are dropped. A column that already holds non-empty text keeps it, and the new
    // value is only noted, so the first value placed wins; a column holding an empty string still
    // counts as free.
    void place(Card &card, int col, const QString &value, const QString &what)
    {
        if (value.isEmpty())
            return;
        if (card[std::size_t(col)] && !card[std::size_t(col)]->isEmpty()) {
            m_sink.note(QStringLiteral("record %1: %2 \"%3\" finds no free column; ignored")
                            .arg(m_records)
                            .arg(what, value));
            return;
        }
        card[std::size_t(col)] = value;
    }

    void placeGroup(const PairGroup &group, Card &card)
    {
        // The type is lowercased and a leading "* " is removed, so "* Mobile" reads as mobile.
        QString type = text(group.type).toLower();
        if (type.startsWith(QLatin1String("* ")))
            type = type.mid(2);
        // One field can hold several values joined by " ::: ", and each one goes to the same
        // column. With a Mobile value of "138 ::: 139", the card gets 138 and 139 is noted as
        // finding no free column.
        const QStringList values =
            text(group.value).split(QStringLiteral(" ::: "), Qt::SkipEmptyParts);
        int col;
        if (group.kind == QLatin1String("phone")) {
            // Fax is tested first, so "home fax" goes to Fax; a phone type that names none of fax,
            // mobile or home lands in JPhone.
            col = type.contains(QLatin1String("fax"))      ? column::Fax
                  : type.contains(QLatin1String("mobile")) ? column::Moblio
                  : type.contains(QLatin1String("home"))   ? column::HPhone
                                                           : column::JPhone;
        } else if (group.kind == QLatin1String("e-mail")) {
            col = column::E_Mail;
        } else {
            col = type.contains(QLatin1String("home")) ? column::HAddress : column::JAddress;
            // The city is taken only for an address that is not a home address; it goes into City
            // before the address lines are placed.
            if (col == column::JAddress)
                place(card, column::City, text(group.city), QStringLiteral("city"));
        }
        for (const QString &value : values)
            place(card, col, value.trimmed(), QStringLiteral("%1 (%2)").arg(group.kind, type));
    }

    void header()
    {
        // This matches headers such as "Phone 1 - Value" or "Address 2 - City" in any letter case;
        // the lowercased kind and the number together key the group in m_groups.
        static const QRegularExpression pair(
            QStringLiteral("^(phone|e-mail|address) (\\d+) - (type|value|formatted|city)$"),
            QRegularExpression::CaseInsensitiveOption);
        // There is one flag per card column, so the first header that claims a column keeps it and
        // later ones are reported as unmapped.
        std::vector<bool> taken(column::Count, false);
        for (std::size_t i = 0; i < m_fieldCount; ++i) {
            const QString header = value(i).value_or(QString()).trimmed();
            const QString key = header.toCaseFolded();
            // A --map override, looked up by the trimmed, case-folded header, wins over every
            // built-in rule below; an override that points at a column already taken is reported
            // as unmapped.
            int col = m_overrides.value(key, -1);
            if (col < 0) {
                const QRegularExpressionMatch match = pair.match(header);
                if (match.hasMatch()) {
                    PairGroup &group =
                        m_groups[{match.captured(1).toLower(), match.captured(2).toInt()}];
                    group.kind = match.captured(1).toLower();
                    const QString part = match.captured(3).toLower();
                    // For an address, both a value header and a formatted header set the value
                    // field, and the later one in the header wins. For phone and e-mail a
                    // formatted header sets nothing, yet it is still reported as mapped.
                    if (part == QLatin1String("type"))
                        group.type = int(i);
                    else if (part == QLatin1String("city"))
                        group.city = int(i);
                    else if (part == QLatin1String("value") ||
                             group.kind == QLatin1String("address"))
                        group.value = int(i);
                    m_sink.mapped(QStringLiteral("%1 -> by its type").arg(header));
                    continue;
                }
                if (key == QLatin1String("given name") || key == QLatin1String("first name")) {
                    m_given = int(i);
                    m_sink.mapped(QStringLiteral("%1 -> Name (given name)").arg(header));
                    continue;
                }
                if (key == QLatin1String("family name") || key == QLatin1String("last name")) {
                    m_family = int(i);
                    m_sink.mapped(QStringLiteral("%1 -> Name (family name)").arg(header));
                    continue;
                }
                col = columnForHeader(header);
            }
            if (col < 0 || taken[std::size_t(col)]) {
                m_sink.unmapped(header);
                continue;
            }
            taken[std::size_t(col)] = true;
            m_direct.emplace_back(i, col);
            m_sink.mapped(QStringLiteral("%1 -> %2").arg(header, columnName(col)));
        }
        // With no Name column and no name parts, no card could get a name, so the header itself
        // fails before any data record is read.
        if (!taken[column::Name] && m_given < 0 && m_family < 0)
            throw dataset::DataSetError(QStringLiteral(
                "The header names no name column (such as 姓名, Name, First Name); nothing was "
                "imported. Map one with --map HEADER=Name"));
    }

    // This is held by reference, so the caller's hash must outlive the reader.
    const QHash<QString, int> &m_overrides;
    CardSink &m_sink;
    // A field as libcsv hands it over; kept as bytes, since only the mapped
    // fields are ever decoded.
    struct Field
    {
        std::string bytes;
        bool null = true;
    };
    std::vector<Field> m_fields;
    // This is the number of fields in the current record; m_fields may hold more slots left over
    // from longer records.
    std::size_t m_fieldCount = 0;
    bool m_haveHeader = false;
    int m_records = 0;
    // These are pairs of field index and card column, for headers that map one to one.
    std::vector<std::pair<std::size_t, int>> m_direct;
    std::map<std::pair<QString, int>, PairGroup> m_groups;
    int m_given = -1;
    int m_family = -1;
    // Holds the first exception raised in a callback; it stays null while parsing goes well.
    std::exception_ptr m_failure;
};

// This space function for libcsv treats no character as a space. Unquoted fields therefore keep
// their leading and trailing blanks, and a tab separator is never taken for one.
int keepSpaces(unsigned char)
{
    return 0;
}

void checkParse(csv_parser &parser, const CsvCards &cards)
{
    // A callback failure is rethrown first, so a header error is reported as itself rather than as
    // whatever libcsv found after it.
    cards.rethrow();
    if (csv_error(&parser) != CSV_SUCCESS)
        throw dataset::DataSetError(QStringLiteral("The CSV text is malformed after record %1: %2")
                                        .arg(cards.records())
                                        .arg(QString::fromUtf8(csv_strerror(csv_error(&parser)))));
}

} // namespace

void readCsvCards(const ChunkReader &read, const QHash<QString, int> &overrides, CardSink &sink)
{
    csv_parser parser;
    // Strict mode makes bad quoting an error, and CSV_STRICT_FINI makes csv_fini fail on text that
    // ends inside quotes.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0)
        throw dataset::DataSetError(QStringLiteral("Cannot start the CSV parser"));
    // Frees the parser on every way out of this function, throws included.
    struct Free
    {
        csv_parser &parser;
        ~Free() { csv_free(&parser); }
    } freeParser{parser};
    csv_set_space_func(&parser, keepSpaces);

    CsvCards cards(overrides, sink);
    QByteArray chunk;
    bool first = true;
    while (read(chunk)) {
        // The separator is chosen once, from the first non-empty chunk, before any text is parsed;
        // later chunks are read with it unchanged.
        if (first && !chunk.isEmpty()) {
            const char separator = findSeparator(chunk);
            csv_set_delim(&parser, static_cast<unsigned char>(separator));
            sink.note(QStringLiteral("separator: %1").arg(separatorName(separator)));
            first = false;
        }
        csv_parse(&parser, chunk.constData(), std::size_t(chunk.size()), CsvCards::onField,
                  CsvCards::onRecord, &cards);
        checkParse(parser, cards);
    }
    // csv_fini hands over a last record that has no line break after it. Its own failure is
    // checked here, and any callback failure from that record is checked just after.
    if (csv_fini(&parser, CsvCards::onField, CsvCards::onRecord, &cards) != 0)
        throw dataset::DataSetError(
            QStringLiteral("The CSV text ends inside a quoted field after record %1")
                .arg(cards.records()));
    cards.rethrow();
}

} // namespace tools
