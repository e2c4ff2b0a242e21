/*
 * Checks a card file, either a local SQLite file opened read-only or a PostgreSQL server, and
 * gathers each problem found as a CheckProblem rather than stopping at the first. checkCardFile
 * sends server paths to checkServer. For a file it first probes for a hot journal, then runs the
 * integrity check, the card values, the pictures and the group memberships in that order. Each
 * step turns its own read errors into problems, so the next step still runs. textProblem holds the
 * per-value rules that both back ends share, and one ProgressMeter is fed first by integrity
 * ticks, then by card keys.
 */
#include "CardCheck.h"

#include "CardGroups.h"
#include "CardImage.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "OpenCardFile.h"
#include "PgError.h"
#include "SqlQuote.h"
#include "Statement.h"
#include "StoreStatement.h"

#include <QStringDecoder>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace cardfile {

namespace {

using Kind = CheckProblem::Kind;

// path when it names a regular file: a FIFO or a device would block or mislead
// SQLite.
const QByteArray &regularFile(const QByteArray &path)
{
    // stat follows links, so a link to a regular file passes. A failure reports the system's
    // message for errno as CannotOpen.
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        throw Error(Error::Kind::CannotOpen, displayName(path),
                    QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        throw Error(Error::Kind::NotRegularFile, displayName(path));
    // Returns the same reference so the call can sit inline as DatabaseFile's argument, before
    // SQLite ever opens the path.
    return path;
}

CheckProblem problem(Kind kind, const QString &text = QString())
{
    // Only kind and text are set; key, column and the rest keep CheckProblem's defaults until the
    // caller fills them.
    CheckProblem found;
    found.kind = kind;
    found.text = text;
    return found;
}

// Tells the Progress how the integrity check goes, from SQLite's progress
// handler, and stops it when cancelled.
struct IntegrityTicks
{
    ProgressMeter &meter;
    qint64 ticks = 0;
    bool cancelled = false;

    // SQLite calls this every 100000 virtual machine steps of the running statement. Each call
    // counts one tick, a false answer from meter.tell marks the check cancelled, and the nonzero
    // return makes SQLite interrupt the statement.
    static int tick(void *self)
    {
        auto *state = static_cast<IntegrityTicks *>(self);
        state->cancelled = !state->meter.tell(++state->ticks);
        return state->cancelled ? 1 : 0;
    }
};

void checkIntegrity(const DatabaseFile &db, ProgressMeter &meter,
                    std::vector<CheckProblem> &problems)
{
    IntegrityTicks ticks{meter};
    // Installed before the statement is prepared and stepped, so every step of the integrity check
    // is counted and can be interrupted.
    sqlite3_progress_handler(db.handle(), 100000, IntegrityTicks::tick, &ticks);
    try {
        dataset::Statement check(db.handle(), "PRAGMA integrity_check");
        int rc;
        while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
            const QString line =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
            if (line != QLatin1String("ok"))
                problems.push_back(problem(Kind::Integrity, line));
        }
        // An interrupted run also ends without SQLITE_DONE, so it is not reported as
        // IntegrityFailed but becomes Cancelled below.
        if (rc != SQLITE_DONE && !ticks.cancelled)
            problems.push_back(problem(Kind::IntegrityFailed, db.error()));
    } catch (const dataset::DataSetError &error) {
        problems.push_back(problem(Kind::IntegrityFailed, error.message()));
    }
    // Removed before Cancelled is thrown, so the later reads on db are neither counted nor
    // interrupted.
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    if (ticks.cancelled)
        throw Cancelled();
}

// Only reached for types other than NULL and TEXT, so anything that is not an integer or a real
// counts as a blob.
CheckProblem::Storage storageOf(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return CheckProblem::Storage::Integer;
    case SQLITE_FLOAT:
        return CheckProblem::Storage::Real;
    default:
        return CheckProblem::Storage::Blob;
    }
}

// The problem of a card column's text, or of its NULL, if it has one: text
// that is not valid UTF-8, a flag other than the two marks, a value longer
// than its column.
std::optional<CheckProblem> textProblem(bool isNull, std::string_view bytes, int column)
{
    // Only Del is checked as a flag: NULL is allowed in every other column but is a BadFlag in
    // Del, with value left empty.
    const bool isFlag = column == column::Del;
    if (isNull) {
        if (!isFlag)
            return std::nullopt;
        return problem(Kind::BadFlag);
    }
    // A stateless decoder judges each value alone, and hasError catches bytes that would otherwise
    // just turn into replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return problem(Kind::NotUtf8);
    // A Del holding "x" gives a BadFlag whose value is "x".
    if (isFlag && text != store::liveFlag && text != store::deletedFlag) {
        CheckProblem found = problem(Kind::BadFlag);
        found.value = text;
        return found;
    }
    // The size is checked only after the text decodes and any flag passes, so one value yields at
    // most one problem.
    if (std::optional<TooLong> excess = tooLong(column, text)) {
        CheckProblem found = problem(Kind::TooLong);
        found.tooLong = std::move(excess);
        return found;
    }
    return std::nullopt;
}

// The problem of one value of a card column in a file, if it has one.
std::optional<CheckProblem> valueProblem(sqlite3_stmt *rows, int index, int column)
{
    // The type is tested before the text is asked for, since sqlite3_column_text would convert an
    // integer, real or blob to text.
    const int type = sqlite3_column_type(rows, index);
    if (type != SQLITE_NULL && type != SQLITE_TEXT) {
        CheckProblem found = problem(Kind::NotText);
        found.storage = storageOf(type);
        return found;
    }
    // The text is fetched before its byte count, as SQLite requires. A NULL gives a null pointer,
    // replaced by an empty string for the view.
    const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(rows, index));
    return textProblem(
        type == SQLITE_NULL,
        std::string_view(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(rows, index))),
        column);
}

void checkCards(const DatabaseFile &db, ProgressMeter &meter, CheckResult &result)
{
    // The table's columns, and its key: an INTEGER PRIMARY KEY column is the
    // rowid under its own name.
    QStringList present;
    int keyColumns = 0;
    {
        // table_info rows hold the name at column 1, the declared type at 2, and at 5 the position
        // in the primary key, 0 when the column is not part of it.
        dataset::Statement info(db.handle(), "PRAGMA table_info(Dept)");
        QString integerKey;
        while (info.step()) {
            const QString name = info.text(1);
            present.append(name.toLower());
            if (sqlite3_column_int(info, 5) > 0) {
                ++keyColumns;
                if (info.text(2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    integerKey = name;
            }
        }
        // Only a key of one column declared INTEGER names the rowid. A composite key, or a single
        // key of another type, leaves keyColumn at the "rowid" the caller set.
        if (keyColumns == 1 && !integerKey.isEmpty())
            result.keyColumn = integerKey;
    }
    // table_info returns no rows for a missing table, so no columns means NoTable and nothing else
    // about the cards is read.
    if (present.isEmpty()) {
        result.problems.push_back(problem(Kind::NoTable));
        return;
    }

    std::vector<int> columns;
    QStringList selected{QStringLiteral("rowid")};
    // Names are compared lower-cased, matching SQLite's case-insensitive column names. A missing
    // column is reported and left out of the select, so columns[i] names the card column at result
    // position i + 1.
    for (int c = 0; c < column::Count; ++c) {
        if (!present.contains(columnName(c).toLower())) {
            CheckProblem missing = problem(Kind::NoColumn);
            missing.column = c;
            result.problems.push_back(missing);
            continue;
        }
        columns.push_back(c);
        selected.append(dataset::quoteIdentifier(columnName(c)));
    }

    {
        // Only for the progress: a damaged table may refuse it, and the read
        // below then says why.
        const dataset::Statement last(db.handle(), QByteArrayLiteral("SELECT max(rowid) FROM Dept"),
                                      dataset::Statement::NoThrow());
        // The total only scales the progress. An empty table gives NULL, read as 0, and a refused
        // statement leaves the total unset.
        if (last.prepareResult() == SQLITE_OK && sqlite3_step(last) == SQLITE_ROW)
            meter.setTotal(sqlite3_column_int64(last, 0));
    }
    dataset::Statement rows(db.handle(), QStringLiteral("SELECT %1 FROM Dept ORDER BY rowid")
                                             .arg(selected.join(QStringLiteral(", ")))
                                             .toUtf8());
    int rc;
    // Rows come in rowid order, so the meter rises with each key.
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        const long long key = sqlite3_column_int64(rows, 0);
        meter.set(key);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (std::optional<CheckProblem> found = valueProblem(rows, int(i) + 1, columns[i])) {
                found->key = key;
                found->column = columns[i];
                result.problems.push_back(std::move(*found));
            }
        }
    }
    // Any stop other than SQLITE_DONE, such as a damaged page, adds one ReadStopped; the problems
    // found before it stay.
    if (rc != SQLITE_DONE)
        result.problems.push_back(problem(Kind::ReadStopped, db.error()));
}

// What is wrong with the picture kept under key, if anything.
void imageProblem(long long key, const QByteArray &picture, bool withoutCard,
                  std::vector<CheckProblem> &problems)
{
    // The tests run in order, so a picture without a card is reported only as such, and a non-JPEG
    // picture is not also checked for size.
    std::optional<CheckProblem> found;
    if (withoutCard)
        found = problem(Kind::ImageWithoutCard);
    else if (!looksLikeJpeg(picture))
        found = problem(Kind::ImageNotJpeg);
    else if (picture.size() > maxCardImageBytes)
        found = problem(Kind::ImageTooLarge, QString::number(picture.size()));
    if (found) {
        found->key = key;
        problems.push_back(std::move(*found));
    }
}

void checkImages(const DatabaseFile &db, std::vector<CheckProblem> &problems)
{
    dataset::Statement table(
        db.handle(),
        QByteArrayLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'CardImage'"));
    // A file without table CardImage has no pictures to check and reports nothing.
    if (!table.step())
        return;
    // The LEFT JOIN leaves d.ID NULL for a picture whose card is missing, making the third column
    // 1.
    dataset::Statement images(
        db.handle(), QByteArrayLiteral("SELECT i.ID, i.Picture, d.ID IS NULL FROM CardImage i "
                                       "LEFT JOIN Dept d ON d.ID = i.ID ORDER BY i.ID"));
    int rc;
    while ((rc = sqlite3_step(images)) == SQLITE_ROW) {
        const long long key = sqlite3_column_int64(images, 0);
        // A NULL picture gives a null pointer and 0 bytes, so an empty QByteArray.
        const QByteArray picture(static_cast<const char *>(sqlite3_column_blob(images, 1)),
                                 sqlite3_column_bytes(images, 1));
        imageProblem(key, picture, sqlite3_column_int(images, 2) != 0, problems);
    }
    if (rc != SQLITE_DONE)
        problems.push_back(problem(Kind::ImagesUnreadable, db.error()));
}

// The memberships of table CardGroup whose card table Dept does not have.
const QString orphanMemberships =
    QStringLiteral("SELECT g.ID, g.Name FROM CardGroup g WHERE g.ID IS NOT NULL AND NOT EXISTS "
                   "(SELECT 1 FROM Dept d WHERE d.ID = g.ID) ORDER BY g.ID, g.Name");

CheckProblem groupWithoutCard(long long key, const QString &group)
{
    CheckProblem found = problem(Kind::GroupWithoutCard, group);
    found.key = key;
    return found;
}

void checkServerGroups(dataset::Connection &connection, std::vector<CheckProblem> &problems)
{
    if (!hasCardGroupTable(connection))
        return;
    dataset::StoreStatement orphans(connection, orphanMemberships);
    orphans.forEachRow(
        [&] { problems.push_back(groupWithoutCard(orphans.integer(0), orphans.text(1))); });
}

void checkFileGroups(const DatabaseFile &db, std::vector<CheckProblem> &problems)
{
    // lower(name) matches the table whatever the case of its name.
    dataset::Statement table(
        db.handle(), QByteArrayLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "lower(name) = 'cardgroup'"));
    if (!table.step())
        return;
    dataset::Statement orphans(db.handle(), orphanMemberships.toUtf8());
    int rc;
    while ((rc = sqlite3_step(orphans)) == SQLITE_ROW)
        problems.push_back(groupWithoutCard(orphans.integer(0), orphans.text(1)));
    if (rc != SQLITE_DONE)
        problems.push_back(problem(Kind::GroupsUnreadable, db.error()));
}

// A save cut short leaves a journal that only a writer can roll back; until
// then SQLite reads nothing from the file.
bool hasHotJournal(const DatabaseFile &db)
{
    // Any read of the schema makes SQLite look at the journal. On a read-only connection a hot
    // journal fails that read with SQLITE_READONLY_ROLLBACK, so the probe's own result is ignored
    // and only the extended error code counts.
    const dataset::Statement probe(db.handle(),
                                   QByteArrayLiteral("SELECT count(*) FROM sqlite_master"),
                                   dataset::Statement::NoThrow());
    if (probe.prepareResult() == SQLITE_OK)
        sqlite3_step(probe);
    return sqlite3_extended_errcode(db.handle()) == SQLITE_READONLY_ROLLBACK;
}

// The table's columns on a server, lower-cased, with their types.
std::vector<std::pair<QString, QString>> serverColumns(dataset::Connection &connection,
                                                       const QString &table)
{
    // to_regclass gives NULL for a missing table, so an empty result means no table. attnum > 0
    // skips system columns, dropped columns are left out, and format_type yields texts such as
    // "character varying(50)".
    dataset::StoreStatement columns(
        connection, QStringLiteral("SELECT lower(attname), format_type(atttypid, atttypmod) "
                                   "FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                   "AND attnum > 0 AND NOT attisdropped ORDER BY attnum"));
    columns.bindText(1, table);
    std::vector<std::pair<QString, QString>> found;
    while (columns.step())
        found.emplace_back(columns.text(0), columns.text(1));
    return found;
}

bool isTextType(const QString &type)
{
    // Matches text, "character varying(n)" and "character(n)".
    return type == QLatin1String("text") || type.startsWith(QLatin1String("character"));
}

void checkServerKeys(dataset::Connection &connection, std::vector<CheckProblem> &problems)
{
    dataset::StoreStatement nulls(connection,
                                  QStringLiteral("SELECT count(*) FROM Dept WHERE ID IS NULL"));
    // The count is read as text for the problem, e.g. "3" for three cards without an ID.
    if (nulls.step() && nulls.integer(0) > 0)
        problems.push_back(problem(Kind::NullKey, nulls.text(0)));
    dataset::StoreStatement shared(connection, QStringLiteral("SELECT ID, count(*) FROM Dept "
                                                              "WHERE ID IS NOT NULL GROUP BY ID "
                                                              "HAVING count(*) > 1 ORDER BY ID"));
    // One problem for each ID held by more than one card, its text the number of cards sharing it.
    while (shared.step()) {
        CheckProblem found = problem(Kind::DuplicateKey, shared.text(1));
        found.key = shared.integer(0);
        problems.push_back(std::move(found));
    }
}

// False when table Dept or its key is missing: the pictures, kept by the
// cards' keys, cannot be matched to cards then.
bool checkServerCards(dataset::Connection &connection, ProgressMeter &meter, CheckResult &result)
{
    const std::vector<std::pair<QString, QString>> present =
        serverColumns(connection, QStringLiteral("dept"));
    if (present.empty()) {
        result.problems.push_back(problem(Kind::NoTable));
        return false;
    }
    // Compares against the lower-cased names that serverColumns returns, so "Name" finds "name".
    const auto typeOf = [&present](const QString &name) -> std::optional<QString> {
        for (const auto &[column, type] : present)
            if (column == name.toLower())
                return type;
        return std::nullopt;
    };
    std::vector<int> columns;
    QStringList selected{QStringLiteral("ID")};
    for (int c = 0; c < column::Count; ++c) {
        const std::optional<QString> type = typeOf(columnName(c));
        if (!type) {
            CheckProblem missing = problem(Kind::NoColumn);
            missing.column = c;
            result.problems.push_back(missing);
            continue;
        }
        // A column that is not text is reported once and its values are not read.
        if (!isTextType(*type)) {
            CheckProblem odd = problem(Kind::ColumnNotText, *type);
            odd.column = c;
            result.problems.push_back(odd);
            continue;
        }
        columns.push_back(c);
        selected.append(columnName(c));
    }
    // ID is tested after the loop, so every missing or odd card column is reported first. Without
    // ID, checkServer stops before the pictures and groups.
    if (!typeOf(QStringLiteral("ID"))) {
        result.problems.push_back(problem(Kind::NoKeyColumn));
        return false;
    }
    checkServerKeys(connection, result.problems);

    dataset::StoreStatement last(connection, QStringLiteral("SELECT max(ID) FROM Dept"));
    if (last.step())
        meter.setTotal(last.integer(0));
    // Cards without an ID are left out here; NullKey has already counted them.
    dataset::StoreStatement rows(connection,
                                 QStringLiteral("SELECT %1 FROM Dept WHERE ID IS NOT NULL "
                                                "ORDER BY ID")
                                     .arg(selected.join(QStringLiteral(", "))));
    rows.forEachRow([&] {
        const long long key = rows.integer(0);
        meter.set(key);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (std::optional<CheckProblem> found =
                    textProblem(rows.isNull(int(i) + 1), rows.utf8(int(i) + 1), columns[i])) {
                found->key = key;
                found->column = columns[i];
                result.problems.push_back(std::move(*found));
            }
        }
    });
    return true;
}

void checkServerImages(dataset::Connection &connection, std::vector<CheckProblem> &problems)
{
    // No columns means the server has no table CardImage, which reports nothing.
    if (serverColumns(connection, QStringLiteral("cardimage")).empty())
        return;
    dataset::StoreStatement images(
        connection, QStringLiteral("SELECT i.ID, encode(i.Picture, 'hex'), d.ID IS NULL "
                                   "FROM CardImage i LEFT JOIN Dept d ON d.ID = i.ID "
                                   "ORDER BY i.ID"));
    images.forEachRow([&] {
        const std::string_view hex = images.utf8(1);
        const QByteArray picture =
            QByteArray::fromHex(QByteArray::fromRawData(hex.data(), qsizetype(hex.size())));
        imageProblem(images.integer(0), picture, images.utf8(2) == "t", problems);
    });
}

CheckResult checkServer(const QString &connectionString, const Progress &progress)
{
    dataset::Connection connection;
    connection.ConnectionString = connectionString;
    // A failure to connect is not caught here and leaves checkCardFile.
    connection.Open();
    CheckResult result;
    // On a server the cards are always named by ID.
    result.keyColumn = QStringLiteral("ID");
    result.server = connection.databasePath();
    ProgressMeter meter(progress);
    bool keyed = true;
    try {
        keyed = checkServerCards(connection, meter, result);
    } catch (const dataset::PgError &error) {
        // Only a failed statement becomes a problem; any other kind of PgError goes to the caller.
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        result.problems.push_back(problem(Kind::ReadFailed, error.message()));
    }
    // After a ReadFailed, keyed stays true, so the pictures and groups are still checked. It is
    // false only when Dept or its ID is missing.
    if (!keyed)
        return result;
    try {
        checkServerImages(connection, result.problems);
    } catch (const dataset::PgError &error) {
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        result.problems.push_back(problem(Kind::ImagesUnreadable, error.message()));
    }
    try {
        checkServerGroups(connection, result.problems);
    } catch (const dataset::PgError &error) {
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        result.problems.push_back(problem(Kind::GroupsUnreadable, error.message()));
    }
    return result;
}

} // namespace

CheckResult checkCardFile(const QByteArray &path, const Progress &progress)
{
    // The path is read as UTF-8 only to recognise a server; a file path stays bytes.
    if (isServerPath(QString::fromUtf8(path)))
        return checkServer(QString::fromUtf8(path), progress);
    const DatabaseFile db(regularFile(path), SQLITE_OPEN_READONLY);
    CheckResult result;
    result.keyColumn = QStringLiteral("rowid");
    // With a hot journal nothing else is readable, so UnfinishedSave is the only problem reported.
    if (hasHotJournal(db)) {
        result.problems.push_back(problem(Kind::UnfinishedSave));
        return result;
    }
    ProgressMeter meter(progress);
    // checkIntegrity handles its own read errors but lets Cancelled through, and Cancelled ends
    // the whole check.
    checkIntegrity(db, meter, result.problems);
    try {
        checkCards(db, meter, result);
    } catch (const dataset::DataSetError &error) {
        result.problems.push_back(problem(Kind::ReadFailed, error.message()));
    }
    try {
        checkImages(db, result.problems);
    } catch (const dataset::DataSetError &error) {
        result.problems.push_back(problem(Kind::ImagesUnreadable, error.message()));
    }
    try {
        checkFileGroups(db, result.problems);
    } catch (const dataset::DataSetError &error) {
        result.problems.push_back(problem(Kind::GroupsUnreadable, error.message()));
    }
    return result;
}

} // namespace cardfile
