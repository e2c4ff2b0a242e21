/*
 * Recovers the cards of a damaged card file into a new one without touching the source. The source
 * and any journal or WAL beside it are copied into a temporary folder. SQLite reads table Dept
 * from the copy as far as it can, which fills a map of rowid to Row. PageScanner then walks every
 * table leaf page of the copy's bytes and adds rows whose rowid is not yet known. buildCardFile
 * writes the rows, with the pictures and group memberships SQLite still reads, into the target.
 * RecoverySteps is shared by all stages so that one Progress runs from read through scan to write.
 */
#include "CardRecovery.h"

#include "DataSetError.h"
#include "OpenCardFile.h"

#include "CardFile.h"
#include "CardGroups.h"
#include "CardImage.h"
#include "CardTable.h"
#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "Statement.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cardfile {

namespace {

// One stored value with its storage type.
struct Value
{
    // One of SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB; it says which
    // of the other fields holds the value, and a NULL uses none of them.
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // text (UTF-8) or BLOB
};

using Row = std::vector<Value>;

// Dept's columns in their stored order, and which one is the rowid under its
// own name (an INTEGER PRIMARY KEY, stored as NULL in the record), or -1.
struct Layout
{
    QStringList columns;
    // Index into columns; stays -1 unless Dept has exactly one primary key column and it is
    // declared INTEGER.
    int keyColumn = -1;
};

QString systemError()
{
    // Reads errno, so it must be called before close or any other call that can change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole regular file at path; a missing file reads as empty unless it is
// required.
QByteArray readFile(const QByteArray &path, bool required)
{
    // O_NONBLOCK keeps open from waiting on a FIFO or device; fstat below then refuses anything
    // that is not a regular file.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (!required && errno == ENOENT)
            return QByteArray();
        throw Error(Error::Kind::CannotRead, displayName(path), systemError());
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw Error(Error::Kind::NotRegularFile, displayName(path));
    }
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not treated as a failure.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const QString reason = systemError();
            ::close(fd);
            throw Error(Error::Kind::CannotRead, displayName(path), reason);
        }
        if (count == 0)
            break;
        content.append(buffer, count);
    }
    ::close(fd);
    return content;
}

void writeFile(const QByteArray &path, const QByteArray &content)
{
    // O_EXCL makes an existing file at path an error rather than something overwritten; the copy
    // lives in a fresh temporary folder.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (qsizetype at = 0; written && at < content.size();) {
        const ssize_t count = ::write(fd, content.constData() + at, size_t(content.size() - at));
        if (count < 0 && errno == EINTR)
            continue;
        // A zero or negative count ends the loop with written false; a short write just advances
        // at and writes the rest.
        written = count > 0;
        at += count;
    }
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw Error(Error::Kind::CannotWrite, displayName(path), systemError());
}

Value columnValue(sqlite3_stmt *stmt, int index)
{
    Value value;
    value.type = sqlite3_column_type(stmt, index);
    if (value.type == SQLITE_INTEGER) {
        value.integer = sqlite3_column_int64(stmt, index);
    } else if (value.type == SQLITE_FLOAT) {
        value.real = sqlite3_column_double(stmt, index);
    } else if (value.type != SQLITE_NULL) {
        // Text and BLOB both end up as raw bytes; sqlite3_column_bytes is called after fetching
        // the pointer so the length matches that form.
        const void *data = value.type == SQLITE_TEXT ? sqlite3_column_text(stmt, index)
                                                     : sqlite3_column_blob(stmt, index);
        value.bytes =
            QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, index));
    }
    return value;
}

// The steps of a recovery on one scale for the Progress, a third each.
class RecoverySteps
{
public:
    enum Step
    {
        Read,
        Scan,
        Write
    };
    // The meter runs from 0 to 3000, 1000 per step.
    explicit RecoverySteps(const Progress &progress) : m_meter(progress, 3 * share) {}
    void set(Step step, qint64 done, qint64 total)
    {
        // Each step maps done/total into its own thousandth band, e.g. Scan with page 5 of 10
        // gives 1000 + 5*1000/10 = 1500; done is capped at total, and a zero total reports the
        // start of the band.
        m_meter.set(step * share + (total > 0 ? std::min(done, total) * share / total : 0));
    }

private:
    static constexpr qint64 share = 1000;
    ProgressMeter m_meter;
};

// Reads Dept's layout and its rows through SQLite as far as they read.
Layout readWithSqlite(const QByteArray &copy, std::map<qint64, Row> &rows, RecoverySteps &steps)
{
    Layout layout;
    try {
        // Opened read-write so that SQLite can roll back a hot journal copied beside the copy; the
        // rolled-back bytes are what the page scan later reads.
        const DatabaseFile file(copy, SQLITE_OPEN_READWRITE);
        sqlite3 *db = file.handle();
        // table_info returns one row per column: column 1 is the name, 2 the declared type, 5 the
        // position in the primary key (0 for none).
        dataset::Statement info(db, "PRAGMA table_info(Dept)");
        QString integerKey;
        int keys = 0;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
            layout.columns.append(name);
            if (sqlite3_column_int(info, 5) > 0) {
                ++keys;
                const QString type =
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)));
                if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    integerKey = name;
            }
        }
        // Only a sole INTEGER primary key is the rowid under its own name; with a composite key,
        // or a key of another type, keyColumn stays -1.
        if (keys == 1 && !integerKey.isEmpty())
            layout.keyColumn = int(layout.columns.indexOf(integerKey));
        if (!layout.columns.isEmpty()) {
            // The highest rowid is the total for the Read progress, since rows come in rowid
            // order; when the query fails, last stays 0 and the progress stays at the start of
            // Read.
            qint64 last = 0;
            const dataset::Statement highest(db, QByteArrayLiteral("SELECT max(rowid) FROM Dept"),
                                             dataset::Statement::NoThrow());
            if (highest.prepareResult() == SQLITE_OK && sqlite3_step(highest) == SQLITE_ROW)
                last = sqlite3_column_int64(highest, 0);
            dataset::Statement select(db, "SELECT rowid, * FROM Dept ORDER BY rowid");
            while (sqlite3_step(select) == SQLITE_ROW) {
                steps.set(RecoverySteps::Read, sqlite3_column_int64(select, 0), last);
                Row row;
                for (int i = 0; i < layout.columns.size(); ++i)
                    row.push_back(columnValue(select, i + 1));
                rows.emplace(sqlite3_column_int64(select, 0), std::move(row));
            }
        }
    } catch (const Cancelled &) {
        // A cancel is passed on; every other failure ends the read with the rows gathered so far.
        throw;
    } catch (const std::exception &) {
        // What was read stands (nothing when the copy does not open); the
        // page scan looks for the rest.
    }
    return layout;
}

// The layout createCardFile makes, for a file whose schema no longer reads.
Layout createdLayout()
{
    // Used when Dept's schema cannot be read: the ID key first, then the program's card columns,
    // which is the record shape the page scan then accepts.
    Layout layout;
    layout.columns.append(QStringLiteral("ID"));
    layout.keyColumn = 0;
    for (const dataset::FieldDef &column : store::cardColumns())
        layout.columns.append(column.fieldName);
    return layout;
}

// Reads the table rows of the file's pages, as the SQLite file format lays
// them out, without trusting any of it: everything out of bounds drops the
// cell or the page.
class PageScanner
{
public:
    explicit PageScanner(const QByteArray &file) : m_file(file)
    {
        // The first 16 bytes of an SQLite file are its header string, and the header is 100 bytes;
        // without it the defaults of 4096 are kept.
        if (file.size() >= 100 && file.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
            // Offsets 16-17 hold the page size big-endian, with 1 meaning 65536; an invalid size
            // keeps 4096. Offset 20 is the reserved bytes at the end of each page, which are not
            // usable.
            const int size = (byte(16) << 8) | byte(17);
            if (size == 1)
                m_pageSize = 65536;
            else if (size >= 512 && size <= 32768 && (size & (size - 1)) == 0)
                m_pageSize = size;
            m_usable = m_pageSize - byte(20);
        } else {
            m_usable = m_pageSize;
        }
    }

    // Calls visit(rowid, row) for every cell of every table leaf page after the
    // first, which belongs to the schema, and passed(page, pages) before each
    // page.
    template <typename Visit, typename Passed> void scan(Visit visit, Passed passed) const
    {
        // A partial last page is not counted, so every page scanned lies wholly inside the file.
        const qint64 pages = m_file.size() / m_pageSize;
        for (qint64 page = 2; page <= pages; ++page) {
            passed(page, pages);
            scanPage(page, visit);
        }
    }

private:
    const unsigned char *data() const
    {
        return reinterpret_cast<const unsigned char *>(m_file.constData());
    }
    int byte(qint64 at) const { return static_cast<unsigned char>(m_file.at(at)); }
    int word(qint64 at) const { return (byte(at) << 8) | byte(at + 1); }
    qint64 pageStart(qint64 page) const { return (page - 1) * m_pageSize; }

    template <typename Visit> void scanPage(qint64 page, Visit visit) const
    {
        const qint64 start = pageStart(page);
        // 0x0d marks a table b-tree leaf page; interior, index and free pages are skipped.
        if (byte(start) != 0x0d)
            return;
        // The page header gives the cell count at offset 3, and the 8-byte leaf header is followed
        // by the array of 2-byte cell offsets.
        const int cells = word(start + 3);
        const qint64 end = start + m_usable;
        for (int i = 0; i < cells; ++i) {
            const qint64 pointer = start + 8 + 2 * i;
            if (pointer + 2 > end)
                return;
            qint64 at = start + word(pointer);
            qint64 payloadSize = 0;
            qint64 rowid = 0;
            // A leaf cell starts with the payload size varint and then the rowid varint; an offset
            // pointing into the page header drops the cell.
            if (at < start + 8 || !readVarint(data(), at, end, payloadSize) ||
                !readVarint(data(), at, end, rowid))
                continue;
            QByteArray payload;
            if (readPayload(at, end, payloadSize, payload))
                visitRecord(payload, rowid, visit);
        }
    }

    // The cell's payload, following its overflow pages.
    bool readPayload(qint64 at, qint64 end, qint64 size, QByteArray &payload) const
    {
        if (size < 0 || size > m_file.size())
            return false;
        const qint64 usable = m_usable;
        // SQLite's rule for how much payload stays on the page. With usable 4096, maxLocal is 4061
        // and minLocal 4084*32/255-23 = 489; a 5000-byte payload keeps 489 + (4511 % 4092) = 908
        // bytes local.
        const qint64 maxLocal = usable - 35;
        qint64 local = size;
        if (size > maxLocal) {
            const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
            local = minLocal + (size - minLocal) % (usable - 4);
            if (local > maxLocal)
                local = minLocal;
        }
        if (at + local > end)
            return false;
        payload = m_file.mid(at, local);
        if (local == size)
            return true;
        if (at + local + 4 > end)
            return false;
        // The 4 bytes after the local part give the first overflow page number, big-endian.
        qint64 next = (qint64(word(at + local)) << 16) | word(at + local + 2);
        const qint64 pages = m_file.size() / m_pageSize;
        for (qint64 hops = 0; payload.size() < size; ++hops) {
            // hops > pages stops a chain that loops back on itself; a page number outside the file
            // drops the cell.
            if (next < 2 || next > pages || hops > pages)
                return false;
            const qint64 overflow = pageStart(next);
            // Each overflow page holds the next page number in its first 4 bytes, then up to
            // usable-4 bytes of payload.
            const qint64 chunk = std::min(size - payload.size(), usable - 4);
            payload.append(m_file.mid(overflow + 4, chunk));
            next = (qint64(word(overflow)) << 16) | word(overflow + 2);
        }
        return true;
    }

    template <typename Visit>
    void visitRecord(const QByteArray &payload, qint64 rowid, Visit visit) const
    {
        const auto *data = reinterpret_cast<const unsigned char *>(payload.constData());
        const qint64 size = payload.size();
        qint64 headerSize = 0;
        qint64 at = 0;
        // The header size includes its own varint, so it cannot be smaller than the bytes just
        // read nor larger than the payload.
        if (!readVarint(data, at, size, headerSize) || headerSize > size || headerSize < at)
            return;
        std::vector<qint64> types;
        while (at < headerSize) {
            qint64 type = 0;
            // Serial types 10 and 11 are reserved in the file format; a record that uses them is
            // not a real row and is dropped.
            if (!readVarint(data, at, headerSize, type) || type == 10 || type == 11 || type < 0)
                return;
            types.push_back(type);
        }
        Row row;
        qint64 body = headerSize;
        for (const qint64 type : types) {
            Value value;
            const qint64 length = fieldLength(type);
            // A field running past the payload drops the whole record, not just that field.
            if (body + length > size)
                return;
            if (type >= 1 && type <= 6) {
                value.type = SQLITE_INTEGER;
                // Integers are big-endian two's complement; starting from -1 when the top bit is
                // set sign-extends, e.g. the single byte 0xff gives -1.
                qint64 number = (data[body] & 0x80) ? -1 : 0;
                for (qint64 i = 0; i < length; ++i)
                    number = qint64((quint64(number) << 8) | data[body + i]);
                value.integer = number;
            } else if (type == 7) {
                value.type = SQLITE_FLOAT;
                quint64 bits = 0;
                for (qint64 i = 0; i < 8; ++i)
                    bits = (bits << 8) | data[body + i];
                std::memcpy(&value.real, &bits, sizeof bits);
            } else if (type == 8 || type == 9) {
                value.type = SQLITE_INTEGER;
                // Types 8 and 9 store the constants 0 and 1 with no body bytes.
                value.integer = type - 8;
            } else if (type >= 12) {
                // From 12 up, odd types are text and even types are BLOBs; type 0 (NULL) falls
                // through with the default NULL Value.
                value.type = (type & 1) ? SQLITE_TEXT : SQLITE_BLOB;
                value.bytes = payload.mid(body, length);
            }
            body += length;
            row.push_back(std::move(value));
        }
        visit(rowid, std::move(row));
    }

    // A varint at at, not past end; advances at. False when cut short.
    static bool readVarint(const unsigned char *data, qint64 &at, qint64 end, qint64 &value)
    {
        quint64 result = 0;
        // The first 8 bytes give 7 bits each while their top bit is set; a 9th byte gives all 8
        // bits. For example 0x81 0x00 reads as 128.
        for (int i = 0; i < 9; ++i) {
            if (at >= end)
                return false;
            const unsigned char b = data[at++];
            if (i == 8) {
                result = (result << 8) | b;
                break;
            }
            result = (result << 7) | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        value = qint64(result);
        return true;
    }

    static qint64 fieldLength(qint64 type)
    {
        static const qint64 lengths[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
        // For serial types 12 and up the length is (type-12)/2 for BLOBs and (type-13)/2 for text,
        // e.g. type 19 is text of 3 bytes; callers never pass 10 or 11.
        return type < 10 ? lengths[type] : (type - 12 - (type & 1)) / 2;
    }

    // A reference: the scanner must not outlive the bytes it was built on.
    const QByteArray &m_file;
    qint64 m_pageSize = 4096;
    qint64 m_usable = 4096;
};

void bind(sqlite3_stmt *insert, int index, const Value &value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(insert, index, value.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(insert, index, value.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(insert, index, value.bytes.constData(), int(value.bytes.size()),
                          SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(insert, index, value.bytes.constData(), int(value.bytes.size()),
                          SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(insert, index);
    }
}

void insertRows(sqlite3 *db, const Layout &layout, const std::map<qint64, Row> &rows,
                RecoverySteps &steps)
{
    // The card columns the source has, by name in any letter case.
    QStringList names{QStringLiteral("ID")};
    // sources[i] is the source column for the card column named at names[i+1]; card columns the
    // source lacks are left out of the insert.
    std::vector<int> sources;
    for (const dataset::FieldDef &column : store::cardColumns()) {
        for (int i = 0; i < layout.columns.size(); ++i) {
            // The source's key column is never mapped as a card column, because the rowid is bound
            // as ID.
            if (i != layout.keyColumn &&
                layout.columns.at(i).compare(column.fieldName, Qt::CaseInsensitive) == 0) {
                names.append(column.fieldName);
                sources.push_back(i);
                break;
            }
        }
    }
    dataset::Statement insert(db, insertStatement(names));
    qint64 written = 0;
    for (const auto &[rowid, row] : rows) {
        steps.set(RecoverySteps::Write, written++, qint64(rows.size()));
        // Parameter 1 is the ID, so each card keeps its old key; mapped values follow from
        // parameter 2.
        sqlite3_bind_int64(insert, 1, rowid);
        for (std::size_t i = 0; i < sources.size(); ++i)
            bind(insert, int(i) + 2, row.at(std::size_t(sources[i])));
        if (sqlite3_step(insert) != SQLITE_DONE || sqlite3_reset(insert) != SQLITE_OK) {
            Error error(Error::Kind::RecoveredCardNotWritten, QString(),
                        QString::fromUtf8(sqlite3_errmsg(db)));
            // The error carries the rowid of the card that could not be written.
            error.number = rowid;
            throw error;
        }
    }
}

// The card pictures SQLite still reads from table CardImage of the copy, up to
// the first damaged page; none when the file has no such table.
std::vector<CardImage> readImages(const QByteArray &copy)
{
    std::vector<CardImage> images;
    try {
        // Read-only here: readWithSqlite has already rolled back any journal in the copy.
        const DatabaseFile db(copy, SQLITE_OPEN_READONLY);
        dataset::Statement read(db.handle(),
                                QByteArrayLiteral("SELECT ID, Picture, Stored FROM "
                                                  "CardImage ORDER BY ID"),
                                dataset::Statement::NoThrow());
        // Preparing fails when the copy has no table CardImage, which yields no pictures.
        if (read.prepareResult() != SQLITE_OK)
            return images;
        while (sqlite3_step(read) == SQLITE_ROW) {
            CardImage image;
            image.card = sqlite3_column_int64(read, 0);
            image.jpeg = QByteArray(static_cast<const char *>(sqlite3_column_blob(read, 1)),
                                    sqlite3_column_bytes(read, 1));
            image.stored = QDateTime::fromString(read.text(2), Qt::ISODate);
            images.push_back(std::move(image));
        }
    } catch (const Error &) {
        // A copy SQLite cannot open has no pictures to give.
    }
    return images;
}

// The rows SQLite still reads from table CardGroup of the copy, up to the
// first damaged page: the card's key (none in a group's own row) and the
// group's name; none when the file has no such table.
std::vector<std::pair<std::optional<qint64>, QByteArray>> readGroups(const QByteArray &copy)
{
    std::vector<std::pair<std::optional<qint64>, QByteArray>> groups;
    try {
        const DatabaseFile db(copy, SQLITE_OPEN_READONLY);
        dataset::Statement read(db.handle(), QByteArrayLiteral("SELECT ID, Name FROM CardGroup"),
                                dataset::Statement::NoThrow());
        if (read.prepareResult() != SQLITE_OK)
            return groups;
        while (sqlite3_step(read) == SQLITE_ROW) {
            std::optional<qint64> card;
            // A NULL ID marks a group's own row rather than a membership.
            if (sqlite3_column_type(read, 0) != SQLITE_NULL)
                card = sqlite3_column_int64(read, 0);
            const std::string_view name = read.utf8(1);
            groups.emplace_back(card, QByteArray(name.data(), qsizetype(name.size())));
        }
    } catch (const Error &) {
        // A copy SQLite cannot open has no groups to give.
    }
    return groups;
}

} // namespace

int recoverCardFile(const QByteArray &source, const QByteArray &target, const Progress &progress)
{
    // A server connection is refused before anything is read.
    if (isServerPath(QString::fromUtf8(source)))
        throw dataset::DataSetError(serverNotRecoverable);
    RecoverySteps steps(progress);
    const QByteArray content = readFile(source, true);
    QTemporaryDir work;
    if (!work.isValid())
        throw Error(Error::Kind::NoWorkingFolder, QString(), work.errorString());
    // The journal and WAL are copied under the copy's name plus the same suffixes, so SQLite finds
    // them as the copy's own side files.
    const QByteArray copy = QFile::encodeName(work.filePath(QStringLiteral("copy.db")));
    writeFile(copy, content);
    for (const char *suffix : {"-journal", "-wal"}) {
        const QByteArray side = readFile(source + suffix, false);
        if (!side.isEmpty())
            writeFile(copy + suffix, side);
    }

    std::map<qint64, Row> rows;
    Layout layout = readWithSqlite(copy, rows, steps);
    // With no readable schema the page scan still needs a column count, so the layout
    // createCardFile makes is assumed.
    if (layout.columns.isEmpty())
        layout = createdLayout();

    // The copy as SQLite left it, an interrupted write rolled back.
    const QByteArray pages = readFile(copy, true);
    // The scan reads the copy after SQLite has opened it, not the source content read earlier.
    PageScanner(pages).scan(
        [&](qint64 rowid, Row row) {
            // Rows SQLite already read win over scanned ones, and records with another column
            // count are skipped.
            if (int(row.size()) != layout.columns.size() || rows.count(rowid))
                return;
            if (layout.keyColumn >= 0)
                row[std::size_t(layout.keyColumn)] = Value{SQLITE_INTEGER, rowid, 0, QByteArray()};
            rows.emplace(rowid, std::move(row));
        },
        [&steps](qint64 page, qint64 pages) { steps.set(RecoverySteps::Scan, page, pages); });

    const std::vector<CardImage> images = readImages(copy);
    const auto groups = readGroups(copy);
    buildCardFile(target, [&](sqlite3 *db) {
        insertRows(db, layout, rows, steps);
        for (const CardImage &image : images) {
            // Only pictures of recovered cards are written; those of lost cards would name cards
            // not in the target.
            if (rows.count(image.card))
                putCardImage(db, image);
        }
        // A card's groups come with it; a membership of a card not recovered
        // is left out.
        if (groups.empty())
            return;
        makeCardGroupTable(db);
        dataset::Statement put(
            db, QByteArrayLiteral("INSERT OR IGNORE INTO CardGroup (ID, Name) VALUES (?1, ?2)"));
        for (const auto &[card, name] : groups) {
            if (card && !rows.count(*card))
                continue;
            if (card)
                put.bind(1, *card);
            else
                put.bindNull(1);
            put.bindText(2, name.constData(), int(name.size()));
            put.step();
            put.reset();
        }
    });
    // The count includes rows from both the SQLite read and the page scan.
    return int(rows.size());
}

} // namespace cardfile
