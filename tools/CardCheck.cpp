#include "CardCheck.h"

#include "CardFile.h"
#include "CardStatement.h"
#include "CardTable.h"
#include "SqlQuote.h"
#include "Statement.h"
#include "TextSize.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace tools {

namespace {

// path when it names a regular file: a FIFO or a device would block or mislead
// SQLite.
const QByteArray &regularFile(const QByteArray &path)
{
    // stat follows links, so a link that leads to a regular file passes this check.
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        throw dataset::DataSetError(
            QStringLiteral("Cannot open '%1': %2")
                .arg(displayName(path), QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        throw dataset::DataSetError(
            QStringLiteral("Cannot open '%1': not a regular file").arg(displayName(path)));
    return path;
}

// Called only after NULL and TEXT have been ruled out, so every other type is reported as a BLOB.
QString typeName(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return QStringLiteral("an integer");
    case SQLITE_FLOAT:
        return QStringLiteral("a real number");
    default:
        return QStringLiteral("a BLOB");
    }
}

void checkIntegrity(const DatabaseFile &db, QStringList &problems)
{
    try {
        CardStatement check(db.handle(), "PRAGMA integrity_check");
        int rc;
        // integrity_check returns a single row "ok" when the file is sound, otherwise one row per
        // problem; each row that is not "ok" is kept as it stands.
        while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
            const QString line =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
            if (line != QLatin1String("ok"))
                problems.append(QStringLiteral("integrity check: %1").arg(line));
        }
        // Stepping ended with something other than SQLITE_DONE, so the check itself broke off; the
        // connection's message says why.
        if (rc != SQLITE_DONE)
            problems.append(QStringLiteral("integrity check failed: %1").arg(db.error()));
    } catch (const dataset::DataSetError &error) {
        problems.append(QStringLiteral("integrity check failed: %1").arg(error.message()));
    }
}

// The problem of one value of a card column, or an empty text.
QString valueProblem(sqlite3_stmt *rows, int index, const dataset::FieldDef &column)
{
    // NULL is allowed in every card column except Del, which must hold the live or the deleted
    // flag.
    const bool isFlag = column.fieldName == QLatin1String("Del");
    const int type = sqlite3_column_type(rows, index);
    if (type == SQLITE_NULL)
        return isFlag ? QStringLiteral("Del is NULL, neither \"%1\" nor \"%2\"")
                            .arg(store::liveFlag, store::deletedFlag)
                      : QString();
    if (type != SQLITE_TEXT)
        return QStringLiteral("%1 holds %2, not text").arg(column.fieldName, typeName(type));

    const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(rows, index));
    // A stateless decoder over the whole value makes hasError() describe this value alone;
    // sqlite3_column_bytes is read after sqlite3_column_text, so it gives the length of that text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes, sqlite3_column_bytes(rows, index)));
    if (decoder.hasError())
        return QStringLiteral("%1 is not valid UTF-8").arg(column.fieldName);
    if (isFlag && text != store::liveFlag && text != store::deletedFlag)
        return QStringLiteral("Del is \"%1\", neither \"%2\" nor \"%3\"")
            .arg(text, store::liveFlag, store::deletedFlag);
    // The size is counted in the column's own unit, UTF-16 units for a Wide column and GB18030
    // bytes otherwise. For example, a value counting 12 in a column of size 10 gives "Name is 12
    // GB18030 bytes long; the column holds 10".
    const int size = dataset::textSize(column.kind, text);
    if (size <= column.size)
        return QString();
    const QString unit = column.kind == dataset::TextKind::Wide ? QStringLiteral("UTF-16 units")
                                                                : QStringLiteral("GB18030 bytes");
    return QStringLiteral("%1 is %2 %3 long; the column holds %4")
        .arg(column.fieldName)
        .arg(size)
        .arg(unit)
        .arg(column.size);
}

void checkCards(const DatabaseFile &db, QStringList &problems)
{
    // The table's columns, and its key: an INTEGER PRIMARY KEY column is the
    // rowid under its own name.
    QStringList present;
    // rowid stays the key's name unless table_info shows exactly one key column and that column is
    // declared INTEGER.
    QString key = QStringLiteral("rowid");
    int keyColumns = 0;
    {
        CardStatement info(db.handle(), "PRAGMA table_info(Dept)");
        QString integerKey;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
            const QString type =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)));
            // Names are lowercased because SQLite matches column names without regard to case; the
            // card columns are lowercased the same way before the lookup.
            present.append(name.toLower());
            // Field 5 of table_info is the column's position in the primary key, with 0 for a
            // column that is not part of it.
            if (sqlite3_column_int(info, 5) > 0) {
                ++keyColumns;
                if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    integerKey = name;
            }
        }
        if (keyColumns == 1 && !integerKey.isEmpty())
            key = integerKey;
    }
    // table_info returns no rows for a table that does not exist.
    if (present.isEmpty()) {
        problems.append(QStringLiteral("table Dept is missing"));
        return;
    }

    std::vector<dataset::FieldDef> columns;
    // rowid takes result column 0, so card column i is read at index i + 1 in the loop below.
    QStringList selected{QStringLiteral("rowid")};
    for (const dataset::FieldDef &column : store::cardColumns()) {
        if (!present.contains(column.fieldName.toLower())) {
            problems.append(QStringLiteral("column %1 is missing").arg(column.fieldName));
            continue;
        }
        columns.push_back(column);
        selected.append(dataset::quoteIdentifier(column.fieldName));
    }

    CardStatement rows(db.handle(), QStringLiteral("SELECT %1 FROM Dept ORDER BY rowid")
                                        .arg(selected.join(QStringLiteral(", ")))
                                        .toUtf8());
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        // Labels a row as, for example, "rowid 7", or "Id 7" when a single INTEGER key column
        // named Id stands for the rowid.
        const QString row = QStringLiteral("%1 %2").arg(key).arg(sqlite3_column_int64(rows, 0));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString problem = valueProblem(rows, int(i) + 1, columns[i]);
            if (!problem.isEmpty())
                problems.append(QStringLiteral("%1: %2").arg(row, problem));
        }
    }
    if (rc != SQLITE_DONE)
        problems.append(QStringLiteral("reading table Dept stopped: %1").arg(db.error()));
}

// A save cut short leaves a journal that only a writer can roll back; until
// then SQLite reads nothing from the file.
bool hasHotJournal(const DatabaseFile &db)
{
    // NoThrow lets a failure to prepare be seen as well: a failed prepare or a failed step both
    // leave the extended error code that is compared below.
    const dataset::Statement probe(db.handle(),
                                   QByteArrayLiteral("SELECT count(*) FROM sqlite_master"),
                                   dataset::Statement::NoThrow());
    if (probe.prepareResult() == SQLITE_OK)
        sqlite3_step(probe);
    return sqlite3_extended_errcode(db.handle()) == SQLITE_READONLY_ROLLBACK;
}

} // namespace

QStringList checkCardFile(const QByteArray &path)
{
    // regularFile and the DatabaseFile constructor throw before any problem is collected; these
    // are the only throws that leave this function.
    const DatabaseFile db(regularFile(path), SQLITE_OPEN_READONLY);
    QStringList problems;
    if (hasHotJournal(db)) {
        problems.append(QStringLiteral("%1-journal holds a save that was cut short; it is undone "
                                       "when the program or the sqlite3 shell next opens the "
                                       "file for writing; check again after that")
                            .arg(displayName(path)));
        return problems;
    }
    checkIntegrity(db, problems);
    try {
        // Problems found before a throw are kept, and the throw is added as one more problem.
        checkCards(db, problems);
    } catch (const dataset::DataSetError &error) {
        problems.append(QStringLiteral("reading table Dept failed: %1").arg(error.message()));
    }
    return problems;
}

} // namespace tools
