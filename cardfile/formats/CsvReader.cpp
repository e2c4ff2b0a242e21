#include "CardHeaders.h"
#include "CardSource.h"
#include "Error.h"
#include "SpreadsheetText.h"

#include <QRegularExpression>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cardfile {

namespace {

// The separator the first line holds most of, outside quotes: comma,
// semicolon or tab; comma when it holds none.
char findSeparator(const QByteArray &text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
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
    if (tabs > commas && tabs >= semicolons)
        return '\t';
    if (semicolons > commas)
        return ';';
    return ',';
}

// A numbered group of Google's export: "Phone 1 - Type" with "Phone 1 - Value".
struct PairGroup
{
    QString kind; // "phone", "e-mail" or "address"
    int type = -1;
    int value = -1;
    int city = -1;
};

// Reads CSV text as spreadsheets read it, record by record, and hands each
// record to the card mapping. Quoted fields follow RFC 4180: a quote in them is
// written twice, and only a separator or a line end may follow the closing
// quote. A quote inside a field that does not begin with one is an ordinary
// character. CR, LF and CRLF end a record outside quotes; blank lines are
// skipped. Physical lines are counted so that every record and every fault is
// reported with its line.
class CsvCards
{
public:
    CsvCards(char separator, const ColumnMapping &mapping, CardSink &sink)
        : m_separator(separator), m_mapping(mapping), m_sink(sink)
    {
    }

    void parse(const char *data, std::size_t size)
    {
        const char *const end = data + size;
        const char *p = data;
        while (p < end) {
            const char ch = *p;
            switch (m_state) {
            case State::RecordStart:
                if (ch == '\r' || ch == '\n') {
                    // A blank line, or the LF of a CRLF that ended a record.
                    lineEnd(ch);
                    ++p;
                    continue;
                }
                m_recordLine = m_line;
                m_state = State::FieldStart;
                continue;
            case State::FieldStart:
                ++p;
                if (ch == '"') {
                    beginField();
                    m_quoteLine = m_line;
                    m_state = State::Quoted;
                } else if (ch == m_separator) {
                    nullField();
                } else if (ch == '\r' || ch == '\n') {
                    nullField();
                    endRecord();
                    lineEnd(ch);
                } else {
                    beginField().push_back(ch);
                    m_afterCr = false;
                    m_state = State::Unquoted;
                }
                continue;
            case State::Unquoted: {
                const char *run = p;
                while (p < end && *p != m_separator && *p != '\r' && *p != '\n')
                    ++p;
                m_fields[m_fieldCount - 1].bytes.append(run, std::size_t(p - run));
                m_afterCr = false;
                if (p == end)
                    continue;
                const char stop = *p++;
                m_state = State::FieldStart;
                if (stop != m_separator) {
                    endRecord();
                    lineEnd(stop);
                }
                continue;
            }
            case State::Quoted: {
                const char *run = p;
                while (p < end && *p != '"' && *p != '\r' && *p != '\n')
                    ++p;
                std::string &bytes = m_fields[m_fieldCount - 1].bytes;
                bytes.append(run, std::size_t(p - run));
                if (p > run)
                    m_afterCr = false;
                if (p == end)
                    continue;
                const char stop = *p++;
                if (stop == '"') {
                    m_afterCr = false;
                    m_state = State::QuoteInQuoted;
                } else {
                    bytes.push_back(stop);
                    lineEnd(stop);
                }
                continue;
            }
            case State::QuoteInQuoted:
                ++p;
                if (ch == '"') {
                    m_fields[m_fieldCount - 1].bytes.push_back('"');
                    m_state = State::Quoted;
                } else if (ch == m_separator) {
                    m_state = State::FieldStart;
                } else if (ch == '\r' || ch == '\n') {
                    endRecord();
                    lineEnd(ch);
                } else {
                    unreadable(Error::Kind::CsvTextAfterQuote, m_line);
                }
                continue;
            }
        }
    }

    // The end of the text: ends the last record, which needs no line end.
    void finish()
    {
        switch (m_state) {
        case State::RecordStart:
            break;
        case State::FieldStart:
            nullField();
            endRecord();
            break;
        case State::Unquoted:
        case State::QuoteInQuoted:
            endRecord();
            break;
        case State::Quoted:
            unreadable(Error::Kind::CsvQuoteNotClosed, m_quoteLine);
        }
        if (m_haveHeader && m_records == 0)
            announceColumns();
        refuseWithoutName();
        if (m_longRecords > longRecordsListed) {
            ImportNote note{ImportNote::Kind::MoreLongRecords};
            note.count = m_longRecords - longRecordsListed;
            note.line = m_lastLongLine;
            m_sink.note(note);
        }
    }

private:
    enum class State
    {
        RecordStart,
        FieldStart,
        Unquoted,
        Quoted,
        QuoteInQuoted
    };

    // Records with more fields than the header listed one by one; the rest
    // are counted.
    static constexpr int longRecordsListed = 20;

    // Counts a line end: CR, LF, or CRLF as one.
    void lineEnd(char ch)
    {
        if (ch == '\r' || !m_afterCr)
            ++m_line;
        m_afterCr = ch == '\r';
    }

    std::string &beginField()
    {
        if (m_fieldCount == m_fields.size())
            m_fields.emplace_back();
        Field &field = m_fields[m_fieldCount++];
        field.bytes.clear();
        field.null = false;
        return field.bytes;
    }

    // An empty field without quotes.
    void nullField()
    {
        beginField();
        m_fields[m_fieldCount - 1].null = true;
    }

    void endRecord()
    {
        m_state = State::RecordStart;
        record();
        m_fieldCount = 0;
    }

    [[noreturn]] void unreadable(Error::Kind kind, int line) const
    {
        Error error(kind, QString());
        error.number = line;
        error.count = qint64(m_fieldCount);
        throw error;
    }

    // Tells the sink where each column goes, with its value in the first
    // record as a sample.
    void announceColumns()
    {
        for (SourceColumn &column : m_columns) {
            if (m_records > 0)
                column.sample = value(std::size_t(column.index)).value_or(QString());
            m_sink.mapped(column);
        }
    }

    // After the columns are announced, so that the user can see them and map
    // one to the name.
    void refuseWithoutName() const
    {
        if (m_noName)
            throw Error(Error::Kind::NoNameColumn, QString());
    }

    void record()
    {
        if (!m_haveHeader) {
            header();
            m_haveHeader = true;
            m_headerFields = m_fieldCount;
            return;
        }
        ++m_records;
        if (m_records == 1) {
            announceColumns();
            refuseWithoutName();
        }
        if (m_fieldCount > m_headerFields) {
            ++m_longRecords;
            m_lastLongLine = m_recordLine;
            if (m_longRecords <= longRecordsListed) {
                ImportNote note{ImportNote::Kind::LongRecord};
                note.line = m_recordLine;
                note.number = m_records;
                note.count = int(m_fieldCount);
                note.limit = int(m_headerFields);
                m_sink.note(note);
            }
        }
        Card card(column::Count);
        for (const auto &[index, col] : m_direct)
            card[std::size_t(col)] = value(index);
        if ((!card[column::Name] || card[column::Name]->isEmpty()) &&
            (m_given >= 0 || m_family >= 0)) {
            const QString joined = joinName(text(m_given), text(m_family));
            if (!joined.isEmpty())
                card[column::Name] = joined;
        }
        for (const auto &[number, group] : m_groups)
            placeGroup(group, card);
        QStringList groups;
        if (m_groupColumn >= 0) {
            static const QRegularExpression separators(QStringLiteral("[;；]"));
            for (const QString &name : text(m_groupColumn).split(separators))
                if (!name.trimmed().isEmpty())
                    groups.append(name.trimmed());
        }
        m_sink.add(m_records, std::move(card), groups);
    }

    // A field of the record being read: of a data record, without the
    // apostrophe our export puts before a value a spreadsheet would run.
    std::optional<QString> value(std::size_t index) const
    {
        if (index >= m_fieldCount || m_fields[index].null)
            return std::nullopt;
        const std::string &bytes = m_fields[index].bytes;
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return m_haveHeader ? textFromSpreadsheet(text) : text;
    }

    QString text(int index) const
    {
        return index < 0 ? QString() : value(std::size_t(index)).value_or(QString()).trimmed();
    }

    void place(Card &card, int col, const QString &value, const QString &what)
    {
        if (value.isEmpty())
            return;
        if (card[std::size_t(col)] && !card[std::size_t(col)]->isEmpty()) {
            ImportNote note{ImportNote::Kind::NoFreeColumn};
            note.number = m_records;
            note.source = what;
            note.value = value;
            m_sink.note(note);
            return;
        }
        card[std::size_t(col)] = value;
    }

    void placeGroup(const PairGroup &group, Card &card)
    {
        QString type = text(group.type).toLower();
        if (type.startsWith(QLatin1String("* ")))
            type = type.mid(2);
        const QStringList values =
            text(group.value).split(QStringLiteral(" ::: "), Qt::SkipEmptyParts);
        int col;
        if (group.kind == QLatin1String("phone")) {
            col = type.contains(QLatin1String("fax"))      ? column::Fax
                  : type.contains(QLatin1String("mobile")) ? column::Moblio
                  : type.contains(QLatin1String("home"))   ? column::HPhone
                                                           : column::JPhone;
        } else if (group.kind == QLatin1String("e-mail")) {
            col = column::E_Mail;
        } else {
            col = type.contains(QLatin1String("home")) ? column::HAddress : column::JAddress;
            if (col == column::JAddress)
                place(card, column::City, text(group.city), QStringLiteral("city"));
        }
        for (const QString &value : values)
            place(card, col, value.trimmed(), QStringLiteral("%1 (%2)").arg(group.kind, type));
    }

    void header()
    {
        static const QRegularExpression pair(
            QStringLiteral("^(phone|e-mail|address) (\\d+) - (type|value|formatted|city)$"),
            QRegularExpression::CaseInsensitiveOption);
        using Target = SourceColumn::Target;
        std::vector<bool> taken(column::Count, false);
        for (std::size_t i = 0; i < m_fieldCount; ++i) {
            const QString header = value(i).value_or(QString()).trimmed();
            SourceColumn &mapped =
                m_columns.emplace_back(SourceColumn{header, int(i), Target::None, -1, QString()});
            const std::optional<int> chosen = m_mapping.chosen(int(i), header);
            int col = chosen.value_or(-1);
            if (!chosen) {
                const QRegularExpressionMatch match = pair.match(header);
                if (match.hasMatch()) {
                    PairGroup &group =
                        m_groups[{match.captured(1).toLower(), match.captured(2).toInt()}];
                    group.kind = match.captured(1).toLower();
                    const QString part = match.captured(3).toLower();
                    if (part == QLatin1String("type"))
                        group.type = int(i);
                    else if (part == QLatin1String("city"))
                        group.city = int(i);
                    else if (part == QLatin1String("value") ||
                             group.kind == QLatin1String("address"))
                        group.value = int(i);
                    mapped.target = Target::ByType;
                    continue;
                }
                // Of two columns for one part of the name, the first is taken.
                const NamePart part = namePartOfHeader(header);
                if (part == NamePart::Given && m_given < 0) {
                    m_given = int(i);
                    mapped.target = Target::GivenName;
                    continue;
                }
                if (part == NamePart::Family && m_family < 0) {
                    m_family = int(i);
                    mapped.target = Target::FamilyName;
                    continue;
                }
                if (m_groupColumn < 0 && isGroupsHeader(headerKey(header))) {
                    m_groupColumn = int(i);
                    mapped.target = Target::Groups;
                    continue;
                }
                col = columnForHeader(header);
            }
            if (col < 0 || taken[std::size_t(col)])
                continue;
            taken[std::size_t(col)] = true;
            m_direct.emplace_back(i, col);
            mapped.target = Target::Column;
            mapped.column = col;
        }
        m_noName = !taken[column::Name] && m_given < 0 && m_family < 0;
    }

    const char m_separator;
    const ColumnMapping &m_mapping;
    CardSink &m_sink;
    State m_state = State::RecordStart;
    // The physical line being read, from 1; whether the last byte was a CR.
    int m_line = 1;
    bool m_afterCr = false;
    // Where the record being read begins, and the quoted field being read.
    int m_recordLine = 1;
    int m_quoteLine = 1;
    // A field of the record being read; kept as bytes, since only the mapped
    // fields are ever decoded.
    struct Field
    {
        std::string bytes;
        bool null = true;
    };
    std::vector<Field> m_fields;
    std::size_t m_fieldCount = 0;
    bool m_haveHeader = false;
    std::size_t m_headerFields = 0;
    int m_records = 0;
    int m_longRecords = 0;
    int m_lastLongLine = 0;
    std::vector<std::pair<std::size_t, int>> m_direct;
    std::map<std::pair<QString, int>, PairGroup> m_groups;
    int m_given = -1;
    int m_family = -1;
    // The column of the card's groups.
    int m_groupColumn = -1;
    bool m_noName = false;
    // Where each column of the header goes, announced with the first record.
    std::vector<SourceColumn> m_columns;
};

} // namespace

void readCsvCards(const ChunkReader &read, const ColumnMapping &mapping, CardSink &sink)
{
    std::optional<CsvCards> cards;
    QByteArray chunk;
    while (read(chunk)) {
        if (!cards && !chunk.isEmpty()) {
            const char separator = findSeparator(chunk);
            ImportNote note{ImportNote::Kind::Separator};
            note.text = QString(QLatin1Char(separator));
            sink.note(note);
            cards.emplace(separator, mapping, sink);
        }
        if (cards)
            cards->parse(chunk.constData(), std::size_t(chunk.size()));
    }
    if (cards)
        cards->finish();
}

} // namespace cardfile
