#include "Import.h"

#include "CardGroups.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Error.h"
#include "JetReader.h"
#include "OpenCardFile.h"
#include "PgConnection.h"
#include "PgError.h"
#include "Statement.h"
#include "StoreStatement.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <sqlite3.h>
#include <string>

namespace cardfile {

namespace {

// Ends the reading of a source once readLimit cards are read.
struct EnoughCards
{
};

// Adds the cards it is given to table Dept, once the import is known to
// write: on a file through one prepared statement, a card at a time; on a
// server through one COPY, which takes the cards as they come without waiting
// for the server once per card or per batch.
class CardWriter
{
public:
    explicit CardWriter(dataset::Connection &connection) : m_connection(connection)
    {
        if (connection.isServer())
            m_copy.emplace(*connection.server(),
                           QStringLiteral("COPY Dept (%1) FROM STDIN")
                               .arg(cardColumnNames().join(QLatin1Char(','))));
        else
            m_insert.emplace(connection.handle(), insertStatement(cardColumnNames()));
    }

    // Returns the card's place among the cards written, from 0.
    qint64 write(const Card &card)
    {
        for (int c = 0; c < column::Count; ++c) {
            const CardValue &value = card[std::size_t(c)];
            if (!value) {
                if (m_copy)
                    m_copy->addNull();
                else
                    m_insert->bindNull(c + 1);
                continue;
            }
            // Encoded into a buffer kept for the column, so that SQLite may read
            // the text in place until the next card.
            std::string &buffer = m_buffers[std::size_t(c)];
            buffer.resize(std::size_t(m_utf8.requiredSpace(value->size())));
            const char *end = m_utf8.appendToBuffer(buffer.data(), *value);
            if (m_copy)
                m_copy->add(std::string_view(buffer.data(), std::size_t(end - buffer.data())));
            else
                m_insert->bindText(c + 1, buffer.data(), int(end - buffer.data()));
        }
        if (m_copy) {
            m_copy->endRow();
            return m_written++;
        }
        m_insert->step();
        m_insert->reset();
        m_fileKeys.push_back(sqlite3_last_insert_rowid(m_connection.handle()));
        return m_written++;
    }

    // Ends the cards; the server has them all after it.
    void finish()
    {
        if (m_copy)
            m_copy->finish();
    }

    // The keys the cards got, in the order they were written, once finished.
    // On a server they are the rows this transaction added to table Dept: the
    // server numbers the rows of one COPY in their order.
    std::vector<long long> keys()
    {
        if (!m_copy)
            return m_fileKeys;
        std::vector<long long> keys;
        dataset::StoreStatement added(
            m_connection,
            QStringLiteral("SELECT ID FROM Dept WHERE xmin::text::bigint = txid_current() % "
                           "4294967296 ORDER BY ID"));
        added.forEachRow([&] { keys.push_back(added.integer(0)); });
        return keys;
    }

private:
    dataset::Connection &m_connection;
    qint64 m_written = 0;
    std::vector<long long> m_fileKeys;
    std::optional<dataset::Statement> m_insert;
    std::optional<dataset::PgConnection::CopyIn> m_copy;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::array<std::string, column::Count> m_buffers;
};

// The groups of the cards written: the card's place among them and the
// group's name as the source spells it.
using Memberships = std::vector<std::pair<qint64, QString>>;

// Puts the written cards into their groups, each group found without regard
// to letter case or made; returns how many memberships were added.
qint64 writeMemberships(dataset::Connection &connection, CardWriter &writer,
                        const Memberships &memberships)
{
    if (memberships.empty())
        return 0;
    const std::vector<long long> keys = writer.keys();
    makeCardGroupTable(connection);
    QHash<QString, QString> groups; // the name as written -> the group's own
    std::vector<std::pair<long long, QString>> rows;
    rows.reserve(memberships.size());
    for (const auto &[written, name] : memberships) {
        auto group = groups.find(name);
        if (group == groups.end())
            group = groups.insert(name, ensureGroup(connection, name));
        rows.emplace_back(keys.at(std::size_t(written)), *group);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    addMemberships(connection, rows);
    return qint64(rows.size());
}

// Takes what a reader reads from one source into its result: checks each
// card against its columns and hands the cards that fit to the writer, until
// a value is too long (after which nothing will be written).
class SourceCards : public CardSink
{
public:
    SourceCards(SourceResult &result, const ImportOptions &options, CardWriter *writer,
                bool &refusing, Memberships &memberships)
        : m_result(result), m_options(options), m_writer(writer), m_refusing(refusing),
          m_memberships(memberships)
    {
    }

    void add(int number, Card card, QStringList groups) override
    {
        if (m_options.dryRun && m_options.readLimit > 0 && m_result.read >= m_options.readLimit)
            throw EnoughCards();
        ++m_result.read;
        const bool first = int(m_result.firstCards.size()) < m_options.firstCards;
        if (first)
            m_result.firstCards.push_back(FirstCard{number, card, std::nullopt});
        bool empty = true;
        for (int c = 0; c < column::Del; ++c)
            empty = empty && (!card[std::size_t(c)] || card[std::size_t(c)]->isEmpty());
        if (empty) {
            ++m_result.refused;
            ImportNote note{ImportNote::Kind::Empty};
            note.number = number;
            m_result.notes.push_back(note);
            return;
        }
        bool fits = true;
        for (int c = 0; c < column::Del; ++c) {
            CardValue &value = card[std::size_t(c)];
            if (!value)
                continue;
            std::optional<TooLong> excess = tooLong(c, *value);
            if (!excess)
                continue;
            if (m_options.cut) {
                value = dataset::cutToSize(excess->kind, *value, excess->limit);
                m_result.cuts.push_back(ValueProblem{number, std::move(*excess), value});
            } else {
                m_result.tooLong.push_back(ValueProblem{number, std::move(*excess), std::nullopt});
                fits = false;
            }
        }
        if (!fits) {
            ++m_result.refused;
            m_refusing = true;
            return;
        }
        if (!card[column::Del] && !m_keepsMarks)
            card[column::Del] = store::liveFlag;
        ++m_result.accepted;
        if (first)
            m_result.firstCards.back().saved = card;
        QStringList names;
        for (const QString &group : groups) {
            try {
                checkGroupName(keptGroupName(group));
                names.append(keptGroupName(group));
            } catch (const Error &) {
                ImportNote note{ImportNote::Kind::BadGroupName};
                note.number = number;
                note.value = group;
                m_result.notes.push_back(note);
            }
        }
        if (!m_options.group.isEmpty())
            names.append(keptGroupName(m_options.group));
        if (m_writer && !m_refusing) {
            const qint64 written = m_writer->write(card);
            for (const QString &name : names)
                m_memberships.emplace_back(written, name);
        }
    }
    void mapped(const SourceColumn &column) override { m_result.columns.push_back(column); }
    void note(const ImportNote &note) override { m_result.notes.push_back(note); }
    // Cards keep their Del as the source has it, NULL included, instead of
    // becoming live when they have none: the source has a Del column.
    void keepMarks() { m_keepsMarks = true; }

private:
    SourceResult &m_result;
    const ImportOptions &m_options;
    CardWriter *m_writer;
    bool &m_refusing;
    Memberships &m_memberships;
    bool m_keepsMarks = false;
};

bool startsAsVCard(const QByteArray &text)
{
    return text.trimmed().left(11).toUpper() == "BEGIN:VCARD";
}

// A vCard file's encoding applies only to the values that name no charset,
// outside vCards 4.0, and only once their lines are unfolded: a fold may
// fall inside a UTF-8 character. They are UTF-8 when they are valid UTF-8;
// only otherwise does the detector choose, from a sample of them.
void chooseVCardEncoding(TextInput &input)
{
    const ChunkReader bytes = [&input](QByteArray &chunk) { return input.readBytes(chunk); };
    bool utf8 = true;
    vCardTextOfTheFile(bytes, [&utf8](const QByteArray &text) {
        utf8 = isUtf8(text);
        return utf8;
    });
    input.rewind();
    if (utf8) {
        input.setEncoding({TextEncoding::Utf8, EncodingChoice::How::ValidUtf8, QString()});
        return;
    }
    QByteArray sample;
    vCardTextOfTheFile(bytes, [&sample](const QByteArray &text) {
        sample.append(text).append('\n');
        return sample.size() < detectorSample;
    });
    input.rewind();
    input.setEncoding(detectEncoding(sample));
}

// Finds the source's format and encoding, as far as the options leave them
// open.
void openSource(TextInput &input, SourceResult &result, const ImportOptions &options)
{
    if (options.format) {
        result.format = *options.format;
    } else {
        QByteArray head;
        input.readBytes(head);
        input.rewind();
        result.format = startsAsVCard(head) ? SourceFormat::VCard : SourceFormat::Csv;
    }
    if (!input.known()) {
        if (result.format == SourceFormat::VCard)
            chooseVCardEncoding(input);
        else
            input.detect();
    }
    result.encoding = input.choice();
    if (options.sourceOpened)
        options.sourceOpened(result);
}

// The user's mapping as it applies to a source of the format: by place only
// for the format whose columns were mapped by place.
ColumnMapping mappingFor(SourceFormat format, const ImportOptions &options)
{
    ColumnMapping mapping = options.mapping;
    if (format != options.indexedFormat)
        mapping.byIndex.clear();
    return mapping;
}

// Reads the cards of an open source; done counts the bytes of the sources
// before it.
void readSource(TextInput &input, SourceResult &result, const ImportOptions &options,
                SourceCards &cards, ProgressMeter &meter, qint64 done)
{
    const auto counted = [&](bool more) {
        meter.set(done + input.position());
        return more;
    };
    try {
        if (result.format == SourceFormat::VCard)
            readVCards([&](QByteArray &chunk) { return counted(input.readBytes(chunk)); },
                       input.encoding(), cards);
        else
            readCsvCards([&](QByteArray &chunk) { return counted(input.read(chunk)); },
                         mappingFor(SourceFormat::Csv, options), cards);
    } catch (const EnoughCards &) {
        result.complete = false;
    }
    if (input.hadDecodingErrors()) {
        ImportNote note{ImportNote::Kind::NotDecodable};
        note.text = encodingName(input.encoding());
        result.notes.push_back(note);
    }
}

// Reads the cards of a table of an Access file; done counts the bytes of the
// sources before it, size is the file's, which its rows share. Its columns
// are announced with the first row (or at the end of an empty table), and a
// table without a name column is then refused, as a CSV header is.
void readAccessSource(const QString &source, SourceResult &result, const ImportOptions &options,
                      SourceCards &cards, ProgressMeter &meter, qint64 done, qint64 size)
{
    JetReader reader(QFile::encodeName(source),
                     options.encoding ? encodingName(*options.encoding).toLatin1() : QByteArray());
    result.tables = reader.tables();
    result.table = options.table.isEmpty() ? accessCardTable : options.table;
    result.declaredCodePage = reader.declaredCodePage();
    result.textCharset = QString::fromLatin1(reader.textCharset());
    const QList<JetColumn> columns = reader.columns(result.table);
    if (options.sourceOpened)
        options.sourceOpened(result);
    const ColumnMapping mapping = mappingFor(SourceFormat::Access, options);
    // The card column of each column of the table, -1 for none; of two
    // columns that map to one card column, or to one part of the name, the
    // first wins.
    std::vector<SourceColumn> mapped;
    std::vector<bool> taken(column::Count, false);
    int given = -1;
    int family = -1;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        SourceColumn &column = mapped.emplace_back();
        column.source = columns[c].name;
        column.index = int(c);
        if (columns[c].binary)
            continue;
        const std::optional<int> chosen = mapping.chosen(int(c), columns[c].name);
        int card = chosen.value_or(-1);
        if (!chosen) {
            const NamePart part = namePartOfHeader(columns[c].name);
            if (part == NamePart::Given && given < 0) {
                given = int(c);
                column.target = SourceColumn::Target::GivenName;
                continue;
            }
            if (part == NamePart::Family && family < 0) {
                family = int(c);
                column.target = SourceColumn::Target::FamilyName;
                continue;
            }
            card = columnForAccessColumn(columns[c].name);
        }
        if (card >= 0 && !taken[std::size_t(card)]) {
            taken[std::size_t(card)] = true;
            column.target = SourceColumn::Target::Column;
            column.column = card;
        }
    }
    const bool marked = taken[column::Del];
    if (marked)
        cards.keepMarks();
    bool announced = false;
    const auto announce = [&](const QStringList *first) {
        announced = true;
        for (SourceColumn &column : mapped) {
            if (first)
                column.sample = first->at(column.index);
            cards.mapped(column);
        }
        if (!taken[column::Name] && given < 0 && family < 0)
            throw Error(Error::Kind::NoNameColumn, QString(), result.table);
    };

    int number = 0;
    JetReadResult read;
    try {
        read = reader.read(
            result.table,
            [&](const QStringList &values) {
                if (!announced)
                    announce(&values);
                ++number;
                Card card(column::Count);
                for (const SourceColumn &column : mapped)
                    if (column.target == SourceColumn::Target::Column &&
                        !values[column.index].isNull())
                        card[std::size_t(column.column)] = values[column.index];
                if ((!card[column::Name] || card[column::Name]->isEmpty()) &&
                    (given >= 0 || family >= 0)) {
                    const QString joined =
                        joinName(given < 0 ? QString() : values[given].trimmed(),
                                 family < 0 ? QString() : values[family].trimmed());
                    if (!joined.isEmpty())
                        card[column::Name] = joined;
                }
                if (marked && !options.allCards && card[column::Del] != store::liveFlag) {
                    ++result.read;
                    ++result.leftOut;
                    return;
                }
                cards.add(number, std::move(card), {});
            },
            [&](qint64 rows, qint64 total) {
                return meter.tell(done + (total > 0 ? size * rows / total : 0));
            });
    } catch (const EnoughCards &) {
        result.complete = false;
        return;
    }
    if (read.cancelled)
        throw Cancelled();
    if (!announced)
        announce(nullptr);
}

} // namespace

ImportResult importCards(const QString &cardFile, const QStringList &sources,
                         const ImportOptions &options, const Progress &progress)
{
    if (!options.group.isEmpty())
        checkGroupName(keptGroupName(options.group));
    dataset::Connection connection;
    openCardTable(connection, cardFile, Access::ReadWrite);

    qint64 total = 0;
    for (const QString &source : sources)
        total += QFileInfo(source).size();
    ProgressMeter meter(progress, total);

    ImportResult result;
    std::optional<dataset::StoreTransaction> transaction;
    std::optional<CardWriter> writer;
    Memberships memberships;
    try {
        bool refusing = false;
        qint64 done = 0;
        for (const QString &source : sources) {
            SourceResult &read = result.sources.emplace_back();
            read.path = source;
            const auto begin = [&] {
                if (!options.dryRun && !transaction) {
                    transaction.emplace(connection);
                    writer.emplace(connection);
                }
            };
            try {
                if (options.format ? *options.format == SourceFormat::Access
                                   : JetReader::isJetFile(QFile::encodeName(source))) {
                    read.format = SourceFormat::Access;
                    begin();
                    SourceCards cards(read, options, writer ? &*writer : nullptr, refusing,
                                      memberships);
                    readAccessSource(source, read, options, cards, meter, done,
                                     QFileInfo(source).size());
                } else {
                    TextInput input(source, options.encoding);
                    openSource(input, read, options);
                    begin();
                    SourceCards cards(read, options, writer ? &*writer : nullptr, refusing,
                                      memberships);
                    readSource(input, read, options, cards, meter, done);
                }
            } catch (Error &error) {
                if (error.path.isEmpty())
                    error.path = source;
                if (options.sourceFailed)
                    options.sourceFailed(read);
                throw;
            }
            done += QFileInfo(source).size();
        }
        if (transaction && !refusing) {
            writer->finish();
            result.memberships = writeMemberships(connection, *writer, memberships);
            writer.reset();
            transaction->commit();
            result.imported = true;
        }
    } catch (const JetError &) {
        throw;
    } catch (const dataset::PgError &error) {
        // A server's texts of its own name the server and the database.
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        throw Error(Error::Kind::CannotWrite, connection.databasePath(), error.message());
    } catch (const dataset::DataSetError &error) {
        // A server is named without its connection string, which may hold a
        // password.
        throw Error(Error::Kind::CannotWrite,
                    connection.isServer() ? connection.databasePath() : cardFile, error.message());
    }
    return result;
}

} // namespace cardfile
