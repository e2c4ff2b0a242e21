#include "JetReader.h"

#include <mdbtools.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if !MDBTOOLS_H_HAVE_ICONV_H
#error "The Jet reader sets up libmdb's iconv decoder; this libmdb was built without iconv"
#endif

namespace cardfile {

namespace {

// The first 24 bytes of page 0: a signature, the engine's name and, at 0x14,
// the file format version.
constexpr int headerSize = 0x18;
constexpr int versionOffset = 0x14;

// The size of the buffers libmdb writes a row's values into, as text. A
// table with a memo column gets room for a memo of 65535 characters as UTF-8,
// the longest Access lets a user type; mdb-export binds with the same size,
// so a longer memo is cut where it cuts it. Other values are short (a text
// column holds at most 255 characters), and a smaller size makes reading
// faster: libmdb allocates a buffer of this size for each value it converts.
constexpr size_t memoBindSize = 200000;
constexpr size_t shortBindSize = 4096;

// The high bits of a row's start offset on a data page are flags (deleted,
// overflow); the offset is in the low ones.
constexpr int rowOffsetMask = 0x1fff;

QString displayName(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// What the first bytes of a file say: the Jet version, or nothing.
std::optional<JetVersion> versionFromHeader(const QByteArray &header)
{
    static const QByteArray jet = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    static const QByteArray ace = QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20);
    if (header.size() < headerSize || !(header.startsWith(jet) || header.startsWith(ace)))
        return std::nullopt;
    const auto byte = [&header](int i) { return quint32(quint8(header[versionOffset + i])); };
    const quint32 version = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    switch (version) {
    case MDB_VER_JET3:
        return JetVersion::Jet3;
    case MDB_VER_JET4:
        return JetVersion::Jet4;
    case MDB_VER_ACCDB_2007:
    case MDB_VER_ACCDB_2010:
    case MDB_VER_ACCDB_2013:
    case MDB_VER_ACCDB_2016:
    case MDB_VER_ACCDB_2019:
        return JetVersion::Ace;
    default:
        return std::nullopt;
    }
}

// Reads up to headerSize bytes from the start of an open file.
QByteArray readHeader(int fd)
{
    QByteArray header(headerSize, '\0');
    qsizetype got = 0;
    while (got < headerSize) {
        const ssize_t n = ::read(fd, header.data() + got, size_t(headerSize - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    header.truncate(got);
    return header;
}

// libmdb decodes text with iconv into the charset MDBICONV names (UTF-8 when
// it is unset), from the one MDB_JET3_CHARSET names for Jet 3 files. Our text
// must be UTF-8 whatever the environment holds, so the decoder is replaced:
// Jet 4 and later store UTF-16 (UTF-16LE rather than libmdb's UCS-2LE, so
// that characters beyond the BMP, rare Chinese ones included, survive), Jet 3
// the charset given (a file written on a system whose code page it does not
// declare), else the code page the file declares, by its iconv name CP<n>
// (CP936 is GBK), else CP1252, libmdb's own fallback. Returns the charset of
// Jet 3 text; empty for UTF-16.
QByteArray decodeTextAsUtf8(MdbHandle *mdb, const QByteArray &jet3Charset)
{
    iconv_t decoder = iconv_t(-1);
    QByteArray charset;
    if (mdb->f->jet_version != MDB_VER_JET3) {
        decoder = iconv_open("UTF-8", "UTF-16LE");
    } else if (!jet3Charset.isEmpty()) {
        charset = jet3Charset;
        decoder = iconv_open("UTF-8", charset.constData());
        if (decoder == iconv_t(-1))
            throw std::runtime_error("iconv cannot decode " + charset.toStdString());
    } else {
        if (mdb->f->code_page != 0) {
            charset = "CP" + QByteArray::number(mdb->f->code_page);
            decoder = iconv_open("UTF-8", charset.constData());
        }
        if (decoder == iconv_t(-1)) {
            charset = "CP1252";
            decoder = iconv_open("UTF-8", charset.constData());
        }
    }
    if (decoder == iconv_t(-1))
        throw std::runtime_error("iconv cannot decode Access text to UTF-8");
    if (mdb->iconv_in != iconv_t(-1))
        iconv_close(mdb->iconv_in);
    mdb->iconv_in = decoder;
    return charset;
}

struct TableDeleter
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Table = std::unique_ptr<MdbTableDef, TableDeleter>;

bool isBinary(const MdbColumn *column)
{
    return column->col_type == MDB_OLE || column->col_type == MDB_BINARY;
}

MdbColumn *columnAt(const MdbTableDef *table, unsigned int i)
{
    return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
}

} // namespace

JetError::JetError(Kind kind, const QByteArray &path, const QString &message)
    : dataset::DataSetError(message), m_kind(kind), m_path(path)
{
}

JetError JetError::cannotOpen(const QByteArray &path, int systemError)
{
    JetError error(Kind::CannotOpen, path,
                   QStringLiteral("Cannot open '%1': %2")
                       .arg(displayName(path), QString::fromLocal8Bit(std::strerror(systemError))));
    error.m_systemError = systemError;
    return error;
}

JetError JetError::notAFile(const QByteArray &path)
{
    return JetError(Kind::NotAFile, path,
                    QStringLiteral("'%1' is not a regular file").arg(displayName(path)));
}

JetError JetError::notJet(const QByteArray &path)
{
    return JetError(Kind::NotJet, path,
                    QStringLiteral("'%1' is not an Access (Jet) database").arg(displayName(path)));
}

JetError JetError::damaged(const QByteArray &path, const QString &detail)
{
    JetError error(
        Kind::Damaged, path,
        QStringLiteral("The Access database '%1' is damaged: %2").arg(displayName(path), detail));
    error.m_detail = detail;
    return error;
}

JetError JetError::noSuchTable(const QByteArray &path, const QString &table,
                               const QStringList &tables)
{
    JetError error(Kind::NoSuchTable, path,
                   QStringLiteral("The Access database '%1' has no table '%2'; its tables: %3")
                       .arg(displayName(path), table, tables.join(QStringLiteral(", "))));
    error.m_table = table;
    error.m_tables = tables;
    return error;
}

struct JetReader::Private
{
    QByteArray path;
    JetVersion version = JetVersion::Jet3;
    QByteArray textCharset;
    qint64 pageCount = 0;
    MdbHandle *mdb = nullptr;
    // The user tables, in catalog order.
    std::vector<std::unique_ptr<MdbCatalogEntry>> entries;

    ~Private()
    {
        if (mdb)
            mdb_close(mdb);
    }

    MdbCatalogEntry *entry(const QString &name) const
    {
        for (const auto &entry : entries)
            if (QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
                return entry.get();
        throw JetError::noSuchTable(path, name, tableNames());
    }

    QStringList tableNames() const
    {
        QStringList names;
        for (const auto &entry : entries)
            names.append(QString::fromUtf8(entry->object_name));
        return names;
    }

    // The table's definition with its columns read.
    Table readTable(MdbCatalogEntry *entry) const
    {
        const QString name = QString::fromUtf8(entry->object_name);
        Table table(mdb_read_table(entry));
        if (!table)
            throw JetError::damaged(
                path, QStringLiteral("the definition of table '%1' cannot be read").arg(name));
        const GPtrArray *columns = mdb_read_columns(table.get());
        if (!columns || columns->len != table->num_cols)
            throw JetError::damaged(
                path, QStringLiteral("the columns of table '%1' cannot be read").arg(name));
        return table;
    }

    // Throws when a data page of the table lies beyond the end of the file:
    // libmdb would end the table there without a word.
    void checkPages(MdbTableDef *table) const
    {
        if (!table->usage_map || table->map_sz == 0)
            throw JetError::damaged(path,
                                    QStringLiteral("the page map of table '%1' cannot be read")
                                        .arg(QString::fromUtf8(table->name)));
        guint32 page = 0;
        for (;;) {
            const gint32 next = mdb_map_find_next(mdb, table->usage_map,
                                                  static_cast<unsigned int>(table->map_sz), page);
            if (next <= 0)
                return;
            if (next >= pageCount)
                throw JetError::damaged(path, QStringLiteral("page %1 of table '%2' lies beyond "
                                                             "the end of the file (%3 pages)")
                                                  .arg(next)
                                                  .arg(QString::fromUtf8(table->name))
                                                  .arg(pageCount));
            page = guint32(next);
        }
    }

    // Reads every row of a table whose definition readTable() read.
    JetReadResult readRows(MdbTableDef *table, const JetRowCallback &row,
                           const JetProgressCallback &progress) const
    {
        checkPages(table);
        JetReadResult result;
        result.expectedRows = table->num_rows;
        const unsigned int count = table->num_cols;
        size_t bindSize = shortBindSize;
        for (unsigned int i = 0; i < count; ++i)
            if (columnAt(table, i)->col_type == MDB_MEMO)
                bindSize = memoBindSize;
        mdb_set_bind_size(mdb, bindSize);
        std::vector<std::vector<char>> buffers(count);
        std::vector<int> lengths(count, 0);
        for (unsigned int i = 0; i < count; ++i) {
            if (isBinary(columnAt(table, i)))
                continue;
            buffers[i].resize(bindSize);
            mdb_bind_column(table, int(i) + 1, buffers[i].data(), &lengths[i]);
        }

        // libmdb writes a NULL and an empty text alike (length 0) into the
        // bound buffers; the row's null mask tells them apart.
        std::vector<MdbField> fields(count);
        std::vector<bool> nulls(count);
        QStringList values;
        values.reserve(count);
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            int start = 0;
            size_t size = 0;
            const int cracked =
                mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) == 0
                    ? mdb_crack_row(table, start & rowOffsetMask, size, fields.data())
                    : -1;
            if (cracked < 0)
                throw JetError::damaged(path, QStringLiteral("row %1 of table '%2' cannot be read")
                                                  .arg(result.rows + 1)
                                                  .arg(QString::fromUtf8(table->name)));
            std::fill(nulls.begin(), nulls.end(), false);
            for (int f = 0; f < cracked && f < int(count); ++f)
                if (fields[f].colnum >= 0 && fields[f].colnum < int(count))
                    nulls[fields[f].colnum] = fields[f].is_null;
            values.clear();
            for (unsigned int i = 0; i < count; ++i) {
                if (buffers[i].empty() || (columnAt(table, i)->col_type != MDB_BOOL && nulls[i])) {
                    values.append(QString());
                    continue;
                }
                // Not null even when empty: the buffer is there.
                values.append(QString::fromUtf8(buffers[i].data(), lengths[i]));
            }
            row(values);
            ++result.rows;
            if (progress && !progress(result.rows, result.expectedRows)) {
                result.cancelled = true;
                return result;
            }
        }
        // A page libmdb could not read ends the table early, with a warning
        // on stderr only.
        if (result.rows != result.expectedRows)
            throw JetError::damaged(path, QStringLiteral("%1 of the %2 rows of table '%3' can "
                                                         "be read")
                                              .arg(result.rows)
                                              .arg(result.expectedRows)
                                              .arg(QString::fromUtf8(table->name)));
        return result;
    }

    // Reads the catalog, the table MSysObjects whose definition is on page 2,
    // as any other table. libmdb's mdb_read_catalog() would also parse each
    // object's properties, and on a file cut short that parser allocates
    // without end.
    void readCatalog()
    {
        MdbCatalogEntry catalog{};
        catalog.mdb = mdb;
        catalog.object_type = MDB_TABLE;
        catalog.table_pg = 2;
        std::strcpy(catalog.object_name, "MSysObjects");
        const Table table = readTable(&catalog);
        const auto column = [&table](const char *name) {
            for (unsigned int i = 0; i < table->num_cols; ++i)
                if (std::strcmp(columnAt(table.get(), i)->name, name) == 0)
                    return int(i);
            return -1;
        };
        const int id = column("Id");
        const int name = column("Name");
        const int type = column("Type");
        const int flags = column("Flags");
        if (id < 0 || name < 0 || type < 0 || flags < 0)
            throw JetError::damaged(path, QStringLiteral("its catalog lacks a column"));
        readRows(
            table.get(),
            [&](const QStringList &values) {
                if ((values[type].toInt() & 0x7f) != MDB_TABLE)
                    return;
                const QByteArray objectName = values[name].toUtf8();
                if (objectName.size() > MDB_MAX_OBJ_NAME)
                    throw JetError::damaged(
                        path,
                        QStringLiteral("a table name is %1 bytes long").arg(objectName.size()));
                auto entry = std::make_unique<MdbCatalogEntry>();
                entry->mdb = mdb;
                std::memcpy(entry->object_name, objectName.constData(), size_t(objectName.size()));
                entry->object_type = MDB_TABLE;
                entry->table_pg = values[id].toULong() & 0x00ffffff;
                entry->flags = int(values[flags].toLong());
                if (!mdb_is_system_table(entry.get()))
                    entries.push_back(std::move(entry));
            },
            {});
    }
};

JetReader::JetReader(const QByteArray &path, const QByteArray &jet3Charset)
    : d(std::make_unique<Private>())
{
    d->path = path;
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        throw JetError::cannotOpen(path, errno);
    if (!S_ISREG(status.st_mode))
        throw JetError::notAFile(path);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw JetError::cannotOpen(path, errno);
    const QByteArray header = readHeader(fd);
    const int fstatResult = ::fstat(fd, &status);
    ::close(fd);
    const std::optional<JetVersion> version = versionFromHeader(header);
    if (!version)
        throw JetError::notJet(path);
    if (fstatResult != 0)
        throw JetError::cannotOpen(path, errno);
    d->version = *version;

    // Jet writes whole pages; a file that ends within one was cut short.
    const qint64 pageSize = d->version == JetVersion::Jet3 ? 2048 : 4096;
    if (status.st_size % pageSize != 0)
        throw JetError::damaged(path, QStringLiteral("it ends within a page (%1 bytes, pages of "
                                                     "%2 bytes): the file was cut short")
                                          .arg(status.st_size)
                                          .arg(pageSize));
    d->pageCount = status.st_size / pageSize;

    d->mdb = mdb_open(path.constData(), MDB_NOFLAGS);
    if (!d->mdb)
        throw JetError::damaged(path, QStringLiteral("MDB Tools cannot open it"));
    d->textCharset = decodeTextAsUtf8(d->mdb, jet3Charset);
    d->readCatalog();
}

JetReader::~JetReader() = default;

bool JetReader::isJetFile(const QByteArray &path)
{
    return fileVersion(path).has_value();
}

std::optional<JetVersion> JetReader::fileVersion(const QByteArray &path)
{
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray header = readHeader(fd);
    ::close(fd);
    return versionFromHeader(header);
}

JetVersion JetReader::version() const
{
    return d->version;
}

int JetReader::declaredCodePage() const
{
    return d->version == JetVersion::Jet3 ? d->mdb->f->code_page : 0;
}

QByteArray JetReader::textCharset() const
{
    return d->textCharset;
}

QStringList JetReader::tables() const
{
    return d->tableNames();
}

QList<JetColumn> JetReader::columns(const QString &table)
{
    const Table definition = d->readTable(d->entry(table));
    QList<JetColumn> columns;
    for (unsigned int i = 0; i < definition->num_cols; ++i) {
        const MdbColumn *column = columnAt(definition.get(), i);
        columns.append({QString::fromUtf8(column->name), isBinary(column)});
    }
    return columns;
}

JetReadResult JetReader::read(const QString &table, const JetRowCallback &row,
                              const JetProgressCallback &progress)
{
    const Table definition = d->readTable(d->entry(table));
    return d->readRows(definition.get(), row, progress);
}

} // namespace cardfile
