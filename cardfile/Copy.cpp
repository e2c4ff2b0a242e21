/*
 * Copies every card, with its pictures and group rows, from a SQLite card file or a PostgreSQL
 * database into another of either kind. Source hides how rows are read and Target how they are
 * written. copyInto drives the pair, passing each source row through a sink that the target's
 * write method hands it, so cards and pictures stream without being gathered; only group rows are
 * collected. copyToServer and copyToFile wrap copyInto in the target's one transaction. The
 * target's card count and highest key are asked before any write, since the refusal and the
 * renumbering depend on them.
 */
#include "Copy.h"

#include "Card.h"
#include "CardGroups.h"
#include "CardImage.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "NewFile.h"
#include "PgConnection.h"
#include "PgError.h"
#include "Statement.h"
#include "TeamCardTable.h"
#include "Transaction.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>

namespace cardfile {

namespace {

using dataset::RawValue;

// A card: its key and its fifteen values in column order.
using CardSink = std::function<void(qint64 key, const RawValue *values)>;
// A picture: its card's key, the JPEG file's bytes and the time it was stored.
using PictureSink = std::function<void(qint64 key, std::string_view jpeg, std::string_view stored)>;
// A row of table CardGroup: the card's key (none in a group's own row) and
// the group's name.
using GroupSink = std::function<void(std::optional<qint64> key, std::string_view name)>;
using GroupRows = std::vector<std::pair<std::optional<qint64>, QString>>;

// A second program saving a card holds a file for a moment.
constexpr int busyTimeoutMs = 2000;

// The key column ID followed by the card columns, as one comma-separated select or COPY list.
// Column 0 of a result is thus the key, and column c+1 holds card value c.
QString keyedColumns()
{
    return (QStringList{QStringLiteral("ID")} + cardColumnNames()).join(QStringLiteral(", "));
}

// The place shown for a server is its name and database, never the connection string.
QString serverPlace(const dataset::PgConnection &connection)
{
    return QStringLiteral("%1/%2").arg(connection.serverName(), connection.databaseName());
}

// The server and database named in a Chinese clause appended to error texts about a server.
QString aboutServer(const dataset::PgConnection &connection)
{
    return QStringLiteral("服务器：'%1'，数据库：'%2'")
        .arg(connection.serverName(), connection.databaseName());
}

// to_regclass yields NULL for a name no relation has, so the text is "t" only when the table
// exists. The name goes as a parameter, not into the SQL text.
bool exists(dataset::PgConnection &connection, const QString &table)
{
    return connection.exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {table})
               .utf8(0, 0) == "t";
}

// A value's excess over its column as the program counts sizes, or nothing
// when it fits. Valid UTF-8 never counts more GB18030 bytes than twice its
// bytes, nor more UTF-16 units than its bytes, so most values need no count.
std::optional<TooLong> excess(int column, std::string_view utf8)
{
    const dataset::FieldDef &def = store::cardColumns()[std::size_t(column)];
    // Example: a narrow column of size 10 lets a 5-byte value through unseen (bound 10). A 6-byte
    // value gives bound 12, so tooLong counts it exactly. A wide column's bound is the byte count
    // itself.
    const std::size_t bound = def.kind == dataset::TextKind::Wide ? utf8.size() : 2 * utf8.size();
    if (bound <= std::size_t(def.size))
        return std::nullopt;
    return tooLong(column, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

// Where the cards come from, read in one snapshot.
class Source
{
public:
    virtual ~Source() = default;
    // place names the source in errors and results. Every read below runs inside the one snapshot
    // the constructor opens.
    virtual QString place() const = 0;
    virtual qint64 cardCount() = 0;
    // Every card, in key order.
    virtual void readCards(const CardSink &sink) = 0;
    // hasPictures and hasGroups are asked before the matching read, which assumes its table is
    // there.
    virtual bool hasPictures() = 0;
    virtual void readPictures(const PictureSink &sink) = 0;
    virtual bool hasGroups() = 0;
    virtual void readGroups(const GroupSink &sink) = 0;
};

// Where the cards go, inside the transaction that writes them.
class Target
{
public:
    virtual ~Target() = default;
    virtual qint64 cardCount() = 0;
    // The highest key the target has used.
    virtual qint64 highestKey() = 0;
    // Each write method calls feed once with a sink for every row. The target prepares its insert
    // or COPY before feed and finishes it after feed returns, so rows flow straight from the
    // source to the target.
    virtual void writeCards(const std::function<void(const CardSink &)> &feed) = 0;
    virtual void writePictures(const std::function<void(const PictureSink &)> &feed) = 0;
    // The names of the groups the target has.
    virtual QStringList groupNames() = 0;
    // Adds the rows to table CardGroup (made when missing), leaving out a
    // membership or a group's own row that is there already.
    virtual void writeGroups(const GroupRows &rows) = 0;
    // Lets the keys the target gives new cards follow highest.
    virtual void numberAfter(qint64 highest) = 0;
};

// Runs a step of reading a source file: SQLite's failure becomes its read
// error.
template <typename Work> auto readingFile(const QString &place, Work work)
{
    try {
        return work();
    } catch (const dataset::DataSetError &error) {
        // Only dataset errors are renamed, and they name the source file; other exceptions pass
        // through unchanged.
        throw Error(Error::Kind::CannotRead, place, error.message());
    }
}

class FileSource : public Source
{
public:
    // Opens read-only and begins a transaction before preparing the card query, so the count,
    // cards, pictures and groups all come from one state of the file. The query names every card
    // column, so a file lacking table Dept or any of its columns fails to prepare. It is then
    // reported as not a card file rather than as a read error.
    explicit FileSource(const QString &path)
        : m_path(path), m_db(QFile::encodeName(path), SQLITE_OPEN_READONLY)
    {
        // Waits up to two seconds for another program's write lock before a read fails.
        sqlite3_busy_timeout(m_db.handle(), busyTimeoutMs);
        m_snapshot = std::make_unique<dataset::Transaction>(m_db.handle());
        m_cards = std::make_unique<dataset::Statement>(
            m_db.handle(),
            QStringLiteral("SELECT %1 FROM Dept ORDER BY ID").arg(keyedColumns()).toUtf8(),
            dataset::Statement::NoThrow());
        if (m_cards->prepareResult() != SQLITE_OK)
            throw Error(Error::Kind::NotACardFile, place(), m_db.error());
    }

    QString place() const override { return displayName(QFile::encodeName(m_path)); }

    qint64 cardCount() override
    {
        return readingFile(place(), [&] {
            dataset::Statement count(m_db.handle(), QByteArrayLiteral("SELECT count(*) FROM Dept"));
            count.step();
            return count.integer(0);
        });
    }

    void readCards(const CardSink &sink) override
    {
        // One array is filled again for each row, so the sink must read the values before it
        // returns.
        RawValue values[column::Count];
        while (readingFile(place(), [&] { return m_cards->step(); })) {
            for (int c = 0; c < column::Count; ++c) {
                // Column c+1 is used because column 0 of the result is the key. A NULL is told
                // apart from an empty text by the column's type.
                values[c].isNull = sqlite3_column_type(*m_cards, c + 1) == SQLITE_NULL;
                values[c].text = m_cards->utf8(c + 1);
            }
            sink(m_cards->integer(0), values);
        }
    }

    bool hasPictures() override
    {
        return readingFile(place(), [&] {
            dataset::Statement table(m_db.handle(),
                                     QByteArrayLiteral("SELECT 1 FROM sqlite_master WHERE type = "
                                                       "'table' AND name = 'CardImage'"));
            // Selecting from a missing CardImage would fail to prepare, so the table is looked up
            // first. An empty table counts as having no pictures.
            if (!table.step())
                return false;
            dataset::Statement any(m_db.handle(),
                                   QByteArrayLiteral("SELECT 1 FROM CardImage LIMIT 1"));
            return any.step();
        });
    }

    void readPictures(const PictureSink &sink) override
    {
        dataset::Statement pictures(
            m_db.handle(),
            QByteArrayLiteral("SELECT ID, Picture, Stored FROM CardImage ORDER BY ID"));
        while (readingFile(place(), [&] { return pictures.step(); })) {
            // The picture is read as a blob, so any byte value in the JPEG is kept. The view is
            // used only within the sink call, before the next step.
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(pictures, 1));
            const int size = sqlite3_column_bytes(pictures, 1);
            sink(pictures.integer(0), std::string_view(bytes, std::size_t(size)), pictures.utf8(2));
        }
    }

    bool hasGroups() override
    {
        return readingFile(place(), [&] {
            dataset::Statement table(m_db.handle(),
                                     QByteArrayLiteral("SELECT 1 FROM sqlite_master WHERE type = "
                                                       "'table' AND lower(name) = 'cardgroup'"));
            return table.step();
        });
    }

    void readGroups(const GroupSink &sink) override
    {
        dataset::Statement groups(m_db.handle(),
                                  QByteArrayLiteral("SELECT ID, Name FROM CardGroup"));
        // Group rows come in no set order. A NULL ID marks a group's own row rather than a
        // membership.
        while (readingFile(place(), [&] { return groups.step(); }))
            sink(sqlite3_column_type(groups, 0) == SQLITE_NULL
                     ? std::nullopt
                     : std::optional<qint64>(groups.integer(0)),
                 groups.utf8(1));
    }

private:
    // Members are declared in this order, so the card statement and then the snapshot are
    // destroyed before the file closes.
    QString m_path;
    DatabaseFile m_db;
    std::unique_ptr<dataset::Transaction> m_snapshot;
    std::unique_ptr<dataset::Statement> m_cards;
};

// Hands a server's rows to a function, the first value being the key.
class KeyedRows : public dataset::PgRowSink
{
public:
    // Keeps only a reference to the function, so the function must outlive the object, as it does
    // in each use here.
    explicit KeyedRows(const std::function<void(qint64, const RawValue *)> &row) : m_row(row) {}
    void columns(const std::vector<dataset::PgColumn> &) override {}
    void row(const RawValue *values) override
    {
        // The key arrives as decimal text and is parsed with stoll. The rest starts at values+1,
        // matching both the ID-first Dept select and the CardImage select.
        m_row(std::stoll(std::string(values[0].text)), values + 1);
    }

private:
    const std::function<void(qint64, const RawValue *)> &m_row;
};

class ServerSource : public Source
{
public:
    explicit ServerSource(const QString &connectionString)
    {
        m_pg.ConnectionString = connectionString;
        // REPEATABLE READ gives every later query the snapshot of the first one, so the count and
        // all table reads agree. READ ONLY keeps the source from being written. The transaction
        // stays open for the object's life.
        m_pg.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        // Checked inside the snapshot and before any target is opened, so a database without cards
        // fails before anything is touched.
        if (!exists(m_pg, QStringLiteral("Dept")))
            throw dataset::DataSetError(QStringLiteral("数据库里没有表 Dept，没有可复制的名片。") +
                                        aboutServer(m_pg));
    }

    QString place() const override { return serverPlace(m_pg); }

    qint64 cardCount() override
    {
        return m_pg.exec(QStringLiteral("SELECT count(*) FROM Dept")).text(0, 0).toLongLong();
    }

    void readCards(const CardSink &sink) override
    {
        KeyedRows rows(sink);
        m_pg.readRows(QStringLiteral("SELECT %1 FROM Dept ORDER BY ID").arg(keyedColumns()), {},
                      rows);
    }

    bool hasPictures() override
    {
        // Both parts are needed: selecting from a missing CardImage would fail, and an empty one
        // has no pictures to copy.
        return exists(m_pg, QStringLiteral("CardImage")) &&
               m_pg.exec(QStringLiteral("SELECT 1 FROM CardImage LIMIT 1")).rowCount() > 0;
    }

    void readPictures(const PictureSink &sink) override
    {
        QByteArray jpeg;
        // Named as a std::function because KeyedRows keeps a reference to it, which must stay
        // valid through readRows.
        const std::function<void(qint64, const RawValue *)> picture = [&](qint64 key,
                                                                          const RawValue *values) {
            // bytea in its hex form: \x and two digits a byte.
            const std::string_view hex = values[0].text.substr(2);
            // jpeg is rewritten for each row, so the view handed to the sink is valid only until
            // the next row arrives.
            jpeg = QByteArray::fromHex(QByteArray::fromRawData(hex.data(), qsizetype(hex.size())));
            sink(key, std::string_view(jpeg.constData(), std::size_t(jpeg.size())), values[1].text);
        };
        KeyedRows rows(picture);
        m_pg.readRows(QStringLiteral("SELECT ID, Picture, Stored FROM CardImage ORDER BY ID"), {},
                      rows);
    }

    bool hasGroups() override { return exists(m_pg, QStringLiteral("CardGroup")); }

    void readGroups(const GroupSink &sink) override
    {
        // A local sink, because a group row's key may be NULL, which KeyedRows cannot pass on.
        class Rows : public dataset::PgRowSink
        {
        public:
            explicit Rows(const GroupSink &sink) : m_sink(sink) {}
            void columns(const std::vector<dataset::PgColumn> &) override {}
            void row(const RawValue *values) override
            {
                m_sink(values[0].isNull
                           ? std::nullopt
                           : std::optional<qint64>(std::stoll(std::string(values[0].text))),
                       values[1].text);
            }

        private:
            const GroupSink &m_sink;
        } rows(sink);
        m_pg.readRows(QStringLiteral("SELECT ID, Name FROM CardGroup"), {}, rows);
    }

private:
    dataset::PgConnection m_pg;
};

// A card file's connection inside the transaction that writes it.
class FileTarget : public Target
{
public:
    // Uses the writer's connection without owning it; writeFile keeps the transaction open around
    // every call.
    explicit FileTarget(sqlite3 *db) : m_db(db) {}

    qint64 cardCount() override
    {
        dataset::Statement count(m_db, QByteArrayLiteral("SELECT count(*) FROM Dept"));
        count.step();
        return count.integer(0);
    }

    qint64 highestKey() override
    {
        // The query gives 0 on an empty table, so no NULL reaches the integer read.
        dataset::Statement highest(m_db,
                                   QByteArrayLiteral("SELECT coalesce(max(ID), 0) FROM Dept"));
        highest.step();
        return highest.integer(0);
    }

    void writeCards(const std::function<void(const CardSink &)> &feed) override
    {
        // The key is bound at 1 and card value c at c+2, matching the ID-first column list.
        dataset::Statement insert(
            m_db, insertStatement(QStringList{QStringLiteral("ID")} + cardColumnNames()));
        feed([&](qint64 key, const RawValue *values) {
            insert.bind(1, key);
            for (int c = 0; c < column::Count; ++c) {
                const std::string_view text = values[c].text;
                // SQLite binds a null pointer as NULL: an empty text needs one of
                // its own.
                if (values[c].isNull)
                    insert.bindNull(c + 2);
                else
                    insert.bindText(c + 2, text.data() ? text.data() : "", int(text.size()));
            }
            insert.step();
            // reset lets the one prepared insert run again for the next card, whose binds
            // overwrite every parameter.
            insert.reset();
        });
    }

    void writePictures(const std::function<void(const PictureSink &)> &feed) override
    {
        // Called before the insert is prepared, because preparing it needs table CardImage.
        makeCardImageTable(m_db);
        dataset::Statement insert(
            m_db,
            QByteArrayLiteral("INSERT INTO CardImage (ID, Picture, Stored) VALUES (?1, ?2, ?3)"));
        feed([&](qint64 key, std::string_view jpeg, std::string_view stored) {
            insert.bind(1, key);
            // SQLITE_STATIC keeps SQLite from copying the bytes. They stay valid because step and
            // reset run before the sink call returns.
            sqlite3_bind_blob(insert, 2, jpeg.data(), int(jpeg.size()), SQLITE_STATIC);
            insert.bindText(3, stored.data(), int(stored.size()));
            insert.step();
            insert.reset();
        });
    }

    QStringList groupNames() override
    {
        QStringList names;
        dataset::Statement table(m_db, QByteArrayLiteral("SELECT 1 FROM sqlite_master WHERE type = "
                                                         "'table' AND lower(name) = 'cardgroup'"));
        // A file without table CardGroup has no groups, so an empty list is returned. The name is
        // matched without case, as in FileSource.
        if (!table.step())
            return names;
        dataset::Statement groups(m_db, QByteArrayLiteral("SELECT DISTINCT Name FROM CardGroup"));
        while (groups.step())
            names.append(groups.text(0));
        return names;
    }

    void writeGroups(const GroupRows &rows) override
    {
        makeCardGroupTable(m_db);
        // INSERT OR IGNORE skips a membership that breaks a constraint of the table. A group's own
        // row, keyed NULL, is instead guarded by NOT EXISTS, so a repeated copy does not add it
        // twice.
        dataset::Statement member(
            m_db, QByteArrayLiteral("INSERT OR IGNORE INTO CardGroup (ID, Name) VALUES (?1, ?2)"));
        dataset::Statement group(
            m_db, QByteArrayLiteral("INSERT INTO CardGroup (ID, Name) SELECT NULL, ?1 WHERE NOT "
                                    "EXISTS (SELECT 1 FROM CardGroup WHERE ID IS NULL AND Name "
                                    "= ?1)"));
        for (const auto &[key, name] : rows) {
            // The statement is chosen by whether the row has a key. The group statement binds only
            // the name, which it uses twice as ?1.
            dataset::Statement &insert = key ? member : group;
            const QByteArray text = name.toUtf8();
            if (key) {
                insert.bind(1, *key);
                insert.bindText(2, text.constData(), int(text.size()));
            } else {
                insert.bindText(1, text.constData(), int(text.size()));
            }
            insert.step();
            insert.reset();
        }
    }

    // A file numbers a new card after its highest key itself.
    void numberAfter(qint64) override {}

private:
    sqlite3 *m_db;
};

// A server's connection inside the transaction that writes it. Table Dept is
// made when the database has none; else it is locked against other writers,
// so that the keys read stay the highest until the commit.
class ServerTarget : public Target
{
public:
    // created tells the caller whether the card tables were made here. Both branches run inside
    // the transaction the caller has begun.
    explicit ServerTarget(dataset::PgConnection &pg, bool &created) : m_pg(pg)
    {
        created = !exists(m_pg, QStringLiteral("Dept"));
        if (created)
            store::makeTeamCardTables(m_pg);
        else
            m_pg.exec(QStringLiteral("LOCK TABLE Dept IN SHARE ROW EXCLUSIVE MODE"));
        // When m_sequence is empty, highestKey and numberAfter leave sequences alone.
        m_sequence = store::cardNumberSequence(m_pg);
    }

    qint64 cardCount() override
    {
        return m_pg.exec(QStringLiteral("SELECT count(*) FROM Dept")).text(0, 0).toLongLong();
    }

    qint64 highestKey() override
    {
        qint64 highest = m_pg.exec(QStringLiteral("SELECT coalesce(max(ID), 0) FROM Dept"))
                             .text(0, 0)
                             .toLongLong();
        // The sequence may have handed out numbers above the largest key still present. Taking the
        // larger value keeps appended keys clear of numbers the sequence will give. Example:
        // max(ID) 7 and sequence at 12 give 12. pg_sequence_last_value is NULL for a sequence
        // never used, hence the coalesce. m_numbered is kept for numberAfter.
        if (!m_sequence.isEmpty()) {
            m_numbered = m_pg.exec(QStringLiteral(
                                       "SELECT coalesce(pg_sequence_last_value($1::regclass), 0)"),
                                   {m_sequence})
                             .text(0, 0)
                             .toLongLong();
            highest = std::max(highest, m_numbered);
        }
        return highest;
    }

    void writeCards(const std::function<void(const CardSink &)> &feed) override
    {
        // COPY sends every card in one command instead of a statement per row; its columns follow
        // the ID-first list.
        dataset::PgConnection::CopyIn copy(
            m_pg, QStringLiteral("COPY Dept (%1) FROM STDIN").arg(keyedColumns()));
        QByteArray key;
        feed([&](qint64 id, const RawValue *values) {
            // The key goes as decimal text, the form COPY's text format reads.
            key.setNum(id);
            copy.add(std::string_view(key.constData(), std::size_t(key.size())));
            for (int c = 0; c < column::Count; ++c)
                add(copy, values[c]);
            copy.endRow();
        });
        copy.finish();
    }

    void writePictures(const std::function<void(const PictureSink &)> &feed) override
    {
        store::makeCardImageTable(m_pg);
        dataset::PgConnection::CopyIn copy(
            m_pg, QStringLiteral("COPY CardImage (ID, Picture, Stored) FROM STDIN"));
        QByteArray value;
        feed([&](qint64 id, std::string_view jpeg, std::string_view stored) {
            value.setNum(id);
            copy.add(std::string_view(value.constData(), std::size_t(value.size())));
            // bytea in its hex form.
            value = "\\x" + QByteArray::fromRawData(jpeg.data(), qsizetype(jpeg.size())).toHex();
            copy.add(std::string_view(value.constData(), std::size_t(value.size())));
            copy.add(stored);
            copy.endRow();
        });
        copy.finish();
    }

    QStringList groupNames() override
    {
        QStringList names;
        if (!exists(m_pg, QStringLiteral("CardGroup")))
            return names;
        const dataset::PgResult groups =
            m_pg.exec(QStringLiteral("SELECT DISTINCT Name FROM CardGroup"));
        for (int row = 0; row < groups.rowCount(); ++row)
            names.append(groups.text(row, 0));
        return names;
    }

    void writeGroups(const GroupRows &rows) override
    {
        store::makeCardGroupTable(m_pg);
        // The memberships of a group go as blocks of keys, a round trip each.
        std::map<QString, std::vector<qint64>> members;
        for (const auto &[key, name] : rows) {
            if (key)
                members[name].push_back(*key);
            else
                m_pg.exec(QStringLiteral("INSERT INTO CardGroup (ID, Name) SELECT NULL, $1::text "
                                         "WHERE NOT EXISTS (SELECT 1 FROM CardGroup WHERE ID IS "
                                         "NULL AND Name = $1::text)"),
                          {name});
        }
        // Example: 25000 members of one group go as three statements, of 10000, 10000 and 5000
        // keys.
        constexpr std::size_t block = 10000;
        for (const auto &[name, keys] : members) {
            for (std::size_t from = 0; from < keys.size(); from += block) {
                QStringList texts;
                for (std::size_t i = from; i < std::min(keys.size(), from + block); ++i)
                    texts.append(QString::number(keys[i]));
                m_pg.exec(
                    QStringLiteral("INSERT INTO CardGroup (ID, Name) SELECT "
                                   "unnest($1::bigint[]), $2::text ON CONFLICT DO NOTHING"),
                    {QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}'), name});
            }
        }
    }

    void numberAfter(qint64 highest) override
    {
        // The sequence only moves forward. With m_numbered 12, a highest of 10 changes nothing; a
        // highest of 15 sets it to 15, so the next card gets 16.
        if (!m_sequence.isEmpty() && highest > m_numbered)
            m_pg.exec(QStringLiteral("SELECT setval($1::regclass, $2)"),
                      dataset::Params().add(m_sequence).add(highest));
    }

private:
    // Keeps a NULL card value NULL in COPY rather than letting it become an empty text.
    static void add(dataset::PgConnection::CopyIn &copy, const RawValue &value)
    {
        if (value.isNull)
            copy.addNull();
        else
            copy.add(value.text);
    }

    dataset::PgConnection &m_pg;
    QString m_sequence;
    qint64 m_numbered = 0;
};

CopyResult copyInto(Source &source, Target &target, bool append, const Progress &progress,
                    CopyResult result)
{
    // A target holding cards is refused unless append, before anything is written. The callers
    // then do not commit.
    const qint64 held = target.cardCount();
    if (held > 0 && !append) {
        result.refusedCards = held;
        return result;
    }
    result.renumbered = held > 0;
    // Asked even when keys are kept, because numberAfter needs it at the end.
    const qint64 highest = target.highestKey();
    // Example: the target holds 3 cards with highest key 7, and the source has keys 2, 5 and 9.
    // These become 8, 9 and 10. With an empty target, base is 0 and the keys stay 2, 5 and 9.
    const qint64 base = result.renumbered ? highest : 0;
    const qint64 total = source.cardCount();
    ProgressMeter meter(progress, total);

    // The source's keys in order, to find a picture's card.
    std::vector<qint64> keys;
    // keys stays sorted because every source reads cards in key order. The binary searches for
    // pictures and groups rely on this.
    keys.reserve(std::size_t(total));
    target.writeCards([&](const CardSink &write) {
        source.readCards([&](qint64 key, const RawValue *values) {
            // number is the card's 1-based place in key order. It gives both the offset of its new
            // key and the card number an error reports.
            const qint64 number = qint64(keys.size()) + 1;
            for (int c = 0; c < column::Count; ++c) {
                if (values[c].isNull)
                    continue;
                // Each non-NULL value is checked before its card is written. The throw ends the
                // whole copy, and the caller's transaction then writes nothing.
                if (std::optional<TooLong> tooLong = excess(c, values[c].text)) {
                    Error error(Error::Kind::CardTooLong, source.place());
                    error.number = number;
                    error.count = total;
                    error.tooLong = std::move(tooLong);
                    throw error;
                }
            }
            keys.push_back(key);
            write(result.renumbered ? base + number : key, values);
            meter.set(number);
        });
    });
    result.cards = qint64(keys.size());

    if (source.hasPictures()) {
        target.writePictures([&](const PictureSink &write) {
            source.readPictures([&](qint64 key, std::string_view jpeg, std::string_view stored) {
                // A picture whose key is not among the copied cards is skipped. Otherwise its
                // index gives the same new key as its card: key 5 at index 1 becomes 7+1+1=9.
                const auto at = std::lower_bound(keys.begin(), keys.end(), key);
                if (at == keys.end() || *at != key)
                    return;
                write(result.renumbered ? base + (at - keys.begin()) + 1 : key, jpeg, stored);
                ++result.pictures;
            });
        });
    }
    // A card's groups follow it, each into the target's group of that name
    // without regard to letter case; a membership whose card the source
    // lacks is left out.
    if (source.hasGroups()) {
        // Fetched once, before any group row is written, so names are compared with the groups the
        // target already had.
        const QStringList held = target.groupNames();
        QHash<QString, QString> spelled;
        // Maps a source name to the first held name that sameGroupName matches, caching each
        // answer. A name the target lacks keeps its own spelling.
        const auto targetName = [&](const QString &name) {
            auto at = spelled.find(name);
            if (at == spelled.end()) {
                const auto same = std::find_if(held.begin(), held.end(), [&](const QString &h) {
                    return sameGroupName(h, name);
                });
                at = spelled.insert(name, same == held.end() ? name : *same);
            }
            return *at;
        };
        // Group rows are gathered in full, unlike cards and pictures, because writeGroups takes
        // them all at once.
        GroupRows rows;
        source.readGroups([&](std::optional<qint64> key, std::string_view utf8) {
            const QString name = targetName(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
            if (!key) {
                rows.emplace_back(std::nullopt, name);
                return;
            }
            const auto at = std::lower_bound(keys.begin(), keys.end(), *key);
            if (at == keys.end() || *at != *key)
                return;
            rows.emplace_back(result.renumbered ? base + (at - keys.begin()) + 1 : *key, name);
        });
        target.writeGroups(rows);
    }
    // The last key used is base plus the count when renumbered, else the largest source key. An
    // empty source gives 0.
    const qint64 last = result.renumbered ? base + result.cards : (keys.empty() ? 0 : keys.back());
    // max keeps the sequence from being asked to go below keys the target had. Example: highest 12
    // and last 10 ask for 12.
    target.numberAfter(std::max(highest, last));
    return result;
}

CopyResult copyToServer(Source &source, const QString &target, bool append,
                        const Progress &progress, CopyResult result)
{
    dataset::PgConnection pg;
    pg.ConnectionString = target;
    // One transaction holds the table creation, the lock and every row, so a failure leaves the
    // server as it was.
    pg.exec(QStringLiteral("BEGIN"));
    try {
        ServerTarget server(pg, result.created);
        result.targetPlace = serverPlace(pg);
        result = copyInto(source, server, append, progress, result);
        // A refused copy is rolled back, so no part of it stays.
        pg.exec(result.refusedCards > 0 ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            // A ROLLBACK is sent only on a live connection. The first exception is rethrown either
            // way.
            if (pg.Connected())
                pg.exec(QStringLiteral("ROLLBACK"));
        } catch (const dataset::DataSetError &) {
            // A connection that broke has ended the transaction on the server.
        }
        throw;
    }
    return result;
}

// Writes into the card file at dbPath: a new one (fresh), which gets table
// Dept first, or an existing card file.
void writeFile(const QByteArray &dbPath, bool fresh, Source &source, bool append,
               const Progress &progress, CopyResult &result)
{
    // Opened without a create flag, so a missing file fails to open. copyToFile passes only an
    // existing path or a freshly made temporary one.
    DatabaseFile db(dbPath, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.handle(), busyTimeoutMs);
    if (!fresh) {
        // LIMIT 0 reads no rows: preparing alone proves that Dept has the key and every card
        // column.
        dataset::Statement check(
            db.handle(), QStringLiteral("SELECT %1 FROM Dept LIMIT 0").arg(keyedColumns()).toUtf8(),
            dataset::Statement::NoThrow());
        if (check.prepareResult() != SQLITE_OK)
            throw Error(Error::Kind::NotACardFile, result.targetPlace, db.error());
    }
    try {
        // An immediate transaction takes the write lock at once, so a busy file fails here rather
        // than after rows have been read.
        dataset::Transaction transaction(db.handle(), dataset::Transaction::Lock::Immediate);
        if (fresh)
            dataset::Statement(db.handle(), store::createTableStatement().toUtf8()).step();
        FileTarget file(db.handle());
        result = copyInto(source, file, append, progress, result);
        // A refused copy is left uncommitted.
        if (result.refusedCards == 0)
            transaction.commit();
    } catch (const dataset::PgError &) {
        // The source server's own text, which names it.
        throw;
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotWrite, result.targetPlace, error.message());
    }
    // Closed explicitly after the transaction, so a failure to close is reported to the caller.
    const int rc = db.close();
    if (rc != SQLITE_OK)
        throw Error(Error::Kind::CannotClose, result.targetPlace,
                    QString::fromUtf8(sqlite3_errstr(rc)));
}

CopyResult copyToFile(Source &source, const QString &target, bool append, const Progress &progress,
                      CopyResult result)
{
    const QByteArray path = QFile::encodeName(target);
    result.targetPlace = displayName(path);
    struct stat status;
    // lstat does not follow a link, so a path that is a link counts as present and is written in
    // place.
    if (::lstat(path.constData(), &status) == 0) {
        writeFile(path, false, source, append, progress, result);
        return result;
    }
    // A new file appears whole, or not at all.
    NewFile file(path, NewFile::Replace::Never, NewFile::Folders::Make);
    result.created = true;
    // The new file is built at a temporary path and moved into place only by commit. A throw from
    // writeFile never reaches commit.
    writeFile(file.temporaryPath(), true, source, append, progress, result);
    file.commit();
    return result;
}

} // namespace

CopyResult copyCards(const QString &source, const QString &target, bool append,
                     const Progress &progress)
{
    std::unique_ptr<Source> from;
    // Each end is treated as a server when its string is a connection string, else as a file path.
    if (dataset::Connection::isServerString(source))
        from = std::make_unique<ServerSource>(source);
    else
        from = std::make_unique<FileSource>(source);
    CopyResult result;
    result.sourcePlace = from->place();
    if (dataset::Connection::isServerString(target))
        return copyToServer(*from, target, append, progress, result);
    return copyToFile(*from, target, append, progress, result);
}

} // namespace cardfile
