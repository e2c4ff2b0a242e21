#pragma once

#include "DataSetError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace cardfile {

// Why an Access (Jet) database could not be read. The message is a plain
// English sentence for logs and the card-file tool; front ends that word it
// themselves switch on kind() and use the facts the error carries.
class JetError : public dataset::DataSetError
{
public:
    enum class Kind
    {
        // The system refused to open the file: systemError() holds errno
        // (ENOENT for a missing file, EACCES, ...).
        CannotOpen,
        // A folder, pipe or device stands at the path.
        NotAFile,
        // The file is readable but is not a Jet database.
        NotJet,
        // A Jet database that cannot be read through: cut short, or its
        // catalog, a table's definition or its pages are unreadable.
        // detail() says what failed.
        Damaged,
        // The database has no user table of that name: table() is the name
        // asked for, tables() the user tables there are.
        NoSuchTable,
    };

    JetError(Kind kind, const QByteArray &path, const QString &message);

    Kind kind() const { return m_kind; }
    // The path as given to JetReader, in the system's bytes.
    QByteArray path() const { return m_path; }
    int systemError() const { return m_systemError; }
    QString detail() const { return m_detail; }
    QString table() const { return m_table; }
    QStringList tables() const { return m_tables; }

    static JetError cannotOpen(const QByteArray &path, int systemError);
    static JetError notAFile(const QByteArray &path);
    static JetError notJet(const QByteArray &path);
    static JetError damaged(const QByteArray &path, const QString &detail);
    static JetError noSuchTable(const QByteArray &path, const QString &table,
                                const QStringList &tables);

private:
    Kind m_kind;
    QByteArray m_path;
    int m_systemError = 0;
    QString m_detail;
    QString m_table;
    QStringList m_tables;
};

enum class JetVersion
{
    Jet3, // Access 97
    Jet4, // Access 2000 to 2003
    Ace,  // Access 2007 and later (.accdb)
};

struct JetColumn
{
    QString name;
    // An OLE object or binary column: its values read as NULL.
    bool binary = false;
};

struct JetReadResult
{
    // The rows passed to the row callback.
    qint64 rows = 0;
    // The number of rows the table's definition records: read() passes
    // exactly this many unless cancelled.
    qint64 expectedRows = 0;
    // The progress callback asked to stop: the rows after the last one
    // passed were not read.
    bool cancelled = false;
};

// One row of a table, a value per column in column order: text decoded to
// UTF-8, a NULL as a null QString (an empty text is empty but not null).
// Numbers, dates, currency and yes/no read as mdb-export prints them by
// default, following the process's C locale as it does (Qt sets it from the
// environment).
using JetRowCallback = std::function<void(const QStringList &values)>;
// Called after each row with the rows read so far and the rows the table's
// definition records; returns false to stop reading.
using JetProgressCallback = std::function<bool(qint64 done, qint64 total)>;

// Reads the tables of an Access (Jet 3, Jet 4 or ACE) database through MDB
// Tools' libmdb, read-only. Text comes out as UTF-8 whatever the environment
// variables MDBICONV and MDB_JET3_CHARSET say: Jet 4 and later text is
// UTF-16, Jet 3 text is in the charset the reader is given, else in the code
// page the file declares (CP1252 when it declares none that iconv knows).
//
// A reader uses one libmdb handle: use it from one thread at a time. Separate
// readers may run on separate threads. libmdb writes some warnings about
// damaged files to stderr itself.
class JetReader
{
public:
    // Opens the file and reads its catalog of tables; the text of a Jet 3
    // file in jet3Charset (iconv's name: GB18030, BIG5) when it is given.
    // Throws JetError: CannotOpen, NotAFile, NotJet, or Damaged when the file
    // is not a whole number of pages or its catalog cannot be read whole;
    // std::runtime_error when iconv does not know jet3Charset.
    explicit JetReader(const QByteArray &path, const QByteArray &jet3Charset = QByteArray());
    ~JetReader();
    JetReader(const JetReader &) = delete;
    JetReader &operator=(const JetReader &) = delete;

    // Whether the file starts as a Jet or ACE database does; reads only its
    // first bytes and never throws.
    static bool isJetFile(const QByteArray &path);
    // The version the first bytes of the file give, or nothing when it is no
    // Jet or ACE database; never throws.
    static std::optional<JetVersion> fileVersion(const QByteArray &path);

    JetVersion version() const;
    // Jet 3: the code page the file declares (0 for none), and the charset
    // its text is read in, as iconv names it (CP1252, CP936, GB18030). Empty
    // for Jet 4 and later, whose text is UTF-16.
    int declaredCodePage() const;
    QByteArray textCharset() const;
    // The user tables, in the order of the database's catalog (system tables
    // left out, as mdb-tables does).
    QStringList tables() const;
    // The columns of a user table, in order. The name matches in any letter
    // case. Throws JetError: NoSuchTable, Damaged.
    QList<JetColumn> columns(const QString &table);
    // Reads the rows of a user table in the order the file stores them,
    // passing each to row. Throws JetError: NoSuchTable; Damaged before any
    // row is passed when the table's definition is unreadable or one of its
    // data pages lies beyond the end of the file; Damaged after the rows
    // that could be read when they are fewer than the definition records.
    // A caller that must not keep part of a table drops what it was passed
    // when read() throws.
    JetReadResult read(const QString &table, const JetRowCallback &row,
                       const JetProgressCallback &progress = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace cardfile
