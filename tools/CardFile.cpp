/*
 * Creates a new card file so that the target path either holds a complete file or is left as it
 * was. createCardFile checks every card before anything is made on disk, and buildCardFile then
 * makes missing folders, creates a hidden temporary file with a random name beside the target,
 * fills it inside one transaction, closes it and moves it into place without replacing anything,
 * then syncs the folder. TemporaryFileGuard deletes the temporary file and its journal on any
 * failure until release() runs after the move. Database names the target in its error messages,
 * and every failure is raised through fail as dataset::DataSetError.
 */
#include "CardFile.h"

#include "CardStatement.h"
#include "CardTable.h"
#include "TextSize.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

QString displayName(const QByteArray &path)
{
    return QFile::decodeName(path);
}

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

[[noreturn]] void fail(const QString &message)
{
    throw dataset::DataSetError(message);
}

QString alreadyExists(const QByteArray &path)
{
    return QStringLiteral("'%1' already exists; it was left as it is").arg(displayName(path));
}

// An existing entry at path, a link that leads nowhere included.
bool entryExists(const QByteArray &path)
{
    struct stat status;
    // lstat does not follow links, so a link that leads nowhere counts as an existing entry, where
    // stat would fail.
    return ::lstat(path.constData(), &status) == 0;
}

// The folder part of path: "." for a bare name, "/" for a name in the root.
QByteArray folderOf(const QByteArray &path)
{
    // For example, "a/b/c.db" gives "a/b", "c.db" gives "." and "/c.db" gives "/".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Makes folder and its missing parents.
void makeFolders(const QByteArray &folder)
{
    // The search starts at 1 so that the leading slash of an absolute path never produces an empty
    // name. For "a/b/c" it makes "a" and "a/b", ignoring their errors, and the last mkdir below
    // makes "a/b/c".
    for (qsizetype at = folder.indexOf('/', 1); at >= 0; at = folder.indexOf('/', at + 1))
        ::mkdir(folder.left(at).constData(), 0777);
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the folder '%1': %2")
                 .arg(displayName(folder), systemError(errno)));
    struct stat status;
    // EEXIST also comes back when a file that is not a folder has that name, so the result is
    // checked with stat.
    if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        fail(QStringLiteral("Cannot create the folder '%1'").arg(displayName(folder)));
}

// Makes an empty file with a new name in folder, beside the target; returns
// its path.
QByteArray makeTemporaryFile(const QByteArray &folder, const QByteArray &fileName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Produces names such as "out/.cards.db.<eight hex digits>.tmp": the random 32-bit value
        // is padded to eight digits, and the leading dot hides the file.
        const QByteArray name =
            folder + "/." + fileName + '.' +
            QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
            ".tmp";
        // O_EXCL fails with EEXIST when the name is already taken, which only leads to another
        // attempt; any other error stops at once.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            fail(QStringLiteral("Cannot create a file in the folder '%1': %2")
                     .arg(displayName(folder), systemError(errno)));
    }
    // Reached only after 100 names in a row were already taken.
    fail(QStringLiteral("Cannot find a free temporary name in the folder '%1'")
             .arg(displayName(folder)));
}

// Removes the temporary file (and a journal SQLite may have left) unless the
// file has been moved into place.
class TemporaryFileGuard
{
public:
    explicit TemporaryFileGuard(QByteArray path) : m_path(std::move(path)) {}
    // An empty path means release() was called and the file now lives at the target.
    ~TemporaryFileGuard()
    {
        if (m_path.isEmpty())
            return;
        ::unlink((m_path + "-journal").constData());
        ::unlink(m_path.constData());
    }
    // Copying is deleted so that exactly one guard unlinks the file.
    TemporaryFileGuard(const TemporaryFileGuard &) = delete;
    TemporaryFileGuard &operator=(const TemporaryFileGuard &) = delete;
    void release() { m_path.clear(); }

private:
    QByteArray m_path;
};

// The new card file's connection, its failures named after the file.
class Database : public DatabaseFile
{
public:
    explicit Database(const QByteArray &path)
        : DatabaseFile(path, SQLITE_OPEN_READWRITE), m_path(displayName(path))
    {
    }

    void exec(const QString &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &message) !=
            SQLITE_OK) {
            // SQLite's own message is used when sqlite3_exec gives one, otherwise the connection's
            // error; sqlite3_free accepts a null pointer.
            const QString reason = message ? QString::fromUtf8(message) : error();
            sqlite3_free(message);
            fail(QStringLiteral("Cannot write '%1': %2").arg(m_path, reason));
        }
    }

    void close()
    {
        // A failed close is raised here, so that a file that could not be closed is never moved
        // into place.
        const int rc = DatabaseFile::close();
        if (rc != SQLITE_OK)
            fail(QStringLiteral("Cannot close '%1': %2")
                     .arg(m_path, QString::fromUtf8(sqlite3_errstr(rc))));
    }

private:
    QString m_path;
};

// Moves from to to unless to exists, in one step where the file system allows.
void moveIntoPlace(const QByteArray &source, const QByteArray &target)
{
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing the target.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return;
    int error = errno;
    // When renameat2 or its flag is not supported, the file is linked under the new name and then
    // unlinked from the old one; the result of that unlink is not checked.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // No RENAME_NOREPLACE here: a hard link never replaces either.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return;
        }
        error = errno;
    }
    // EEXIST from either the rename or the link means the target appeared, and it is left as it
    // was.
    if (error == EEXIST)
        fail(alreadyExists(target));
    fail(QStringLiteral("Cannot move the new card file into place as '%1': %2")
             .arg(displayName(target), systemError(error)));
}

[[noreturn]] void failWrite(sqlite3 *db)
{
    fail(QStringLiteral("Cannot write the new card file: %1")
             .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

// Adds the cards to table Dept in their order, with bound parameters.
void insertCards(sqlite3 *db, const std::vector<Card> &cards)
{
    QStringList names;
    QStringList parameters;
    for (const dataset::FieldDef &column : store::cardColumns()) {
        names.append(column.fieldName);
        parameters.append(QStringLiteral("?"));
    }
    // Builds "INSERT INTO Dept (Name, Dept, ..., Del) VALUES (?, ?, ..., ?)" with one parameter
    // per card column, in store::cardColumns() order.
    const QByteArray sql =
        QStringLiteral("INSERT INTO Dept (%1) VALUES (%2)")
            .arg(names.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")))
            .toUtf8();
    CardStatement insert(db, sql);
    for (const Card &card : cards) {
        for (std::size_t i = 0; i < card.size(); ++i) {
            // SQLite numbers parameters from 1.
            const int index = int(i) + 1;
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local text may go out of scope
            // after each bind.
            const QByteArray text = card[i] ? card[i]->toUtf8() : QByteArray();
            const int rc = card[i] ? sqlite3_bind_text(insert, index, text.constData(),
                                                       int(text.size()), SQLITE_TRANSIENT)
                                   : sqlite3_bind_null(insert, index);
            if (rc != SQLITE_OK)
                failWrite(db);
        }
        // reset after each step lets the same statement run for the next card; each card rebinds
        // every parameter, because cardFault has already checked that every card has one value per
        // column.
        if (sqlite3_step(insert) != SQLITE_DONE || sqlite3_reset(insert) != SQLITE_OK)
            failWrite(db);
    }
}

void syncFolder(const QByteArray &folder)
{
    // Syncing the folder makes the new entry durable; failures here are ignored because the file
    // is already in place.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString cardFault(const Card &card)
{
    const std::vector<dataset::FieldDef> &columns = store::cardColumns();
    // A card of the wrong length is reported before any value is checked; NULL values are skipped
    // and so are never too long.
    if (card.size() != columns.size())
        return QStringLiteral("it has %1 values instead of %2")
            .arg(card.size())
            .arg(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!card[i])
            continue;
        const dataset::FieldDef &column = columns[i];
        const int size = dataset::textSize(column.kind, *card[i]);
        if (size > column.size) {
            const QString unit = column.kind == dataset::TextKind::Wide
                                     ? QStringLiteral("UTF-16 units")
                                     : QStringLiteral("GB18030 bytes");
            return QStringLiteral("%1 \"%2\" is %3 %4 long; the column holds %5")
                .arg(column.fieldName, *card[i])
                .arg(size)
                .arg(unit)
                .arg(column.size);
        }
    }
    return QString();
}

void createCardFile(const QString &path, const std::vector<Card> &cards)
{
    createCardFile(QFile::encodeName(path), cards);
}

void createCardFile(const QByteArray &path, const std::vector<Card> &cards)
{
    // Every card is checked before anything is made on disk; cards are counted from 1, as in "Card
    // 3 of 10 does not fit table Dept: ...".
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const QString fault = cardFault(cards[i]);
        if (!fault.isEmpty())
            fail(QStringLiteral("Card %1 of %2 does not fit table Dept: %3")
                     .arg(i + 1)
                     .arg(cards.size())
                     .arg(fault));
    }
    buildCardFile(path, [&cards](sqlite3 *db) { insertCards(db, cards); });
}

void buildCardFile(const QByteArray &path, const std::function<void(sqlite3 *)> &fill)
{
    // lastIndexOf returns -1 when the path has no slash, so mid(0) takes the whole path; a path
    // ending in '/' gives an empty name.
    const QByteArray fileName = path.mid(path.lastIndexOf('/') + 1);
    if (fileName.isEmpty())
        fail(QStringLiteral("'%1' names no file").arg(displayName(path)));
    // This early check gives a clear message; moveIntoPlace still refuses to replace an entry that
    // appears later.
    if (entryExists(path))
        fail(alreadyExists(path));
    const QByteArray folder = folderOf(path);
    makeFolders(folder);

    // Building in the target's folder keeps the later rename on one file system.
    const QByteArray temporary = makeTemporaryFile(folder, fileName);
    // The guard is declared before the connection, so the connection is destroyed, and the file
    // closed, before the guard unlinks anything.
    TemporaryFileGuard guard(temporary);
    {
        Database db(temporary);
        // When fill or any step throws, COMMIT is never run; the connection closes with the
        // transaction still open, so it is rolled back, and the guard removes the temporary file.
        db.exec(QStringLiteral("BEGIN"));
        db.exec(store::createTableStatement());
        fill(db.handle());
        db.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    moveIntoPlace(temporary, path);
    // Released only after a successful move, so a failed move still deletes the temporary file.
    guard.release();
    syncFolder(folder);
}

} // namespace tools
