#pragma once

#include "Card.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <utility>
#include <vector>

// Small helpers for the tests: temporary card files and plain-SQL access to a
// card file. A failing helper prints its reason as a warning and throws
// std::runtime_error; Qt Test reports the running test as failed and ends the
// test program, since a broken fixture leaves nothing worth running.
namespace testsupport {

using cardfile::Card;
using cardfile::CardValue;

// How rows() writes a NULL, so that QCOMPARE tells NULL from "".
inline const QString null = QStringLiteral("<NULL>");

// A card from a few named columns (column names as in store::cardColumns(),
// any letter case); the columns not named are NULL.
// card({{"Name", "张三"}, {"Del", "否"}})
Card card(std::initializer_list<std::pair<QString, CardValue>> values);

// Three live cards with the four required fields filled, in this order:
// 张三 (北京), 李四 (广州), 王五 (北京).
std::vector<Card> threeLiveCards();

// Five cards of which only the first, 张三, is shown; the others are not, each
// for another reason: 李四 is marked deleted (its Dept holds a comma, quotes
// and a line break; it has phones and a fax), 王五's mark is empty, 赵六's is
// NULL and 钱七's is "x".
std::vector<Card> cardsNotShown();

// A card file in a new temporary folder, at <folder>/Date/crm.mdb, made by
// cardfile::createCardFile with the given cards (so the cards must fit their
// columns; use exec() for fixtures beyond that). Removed with the object.
class TempCardFile
{
public:
    explicit TempCardFile(const std::vector<Card> &cards = {});
    TempCardFile(const TempCardFile &) = delete;
    TempCardFile &operator=(const TempCardFile &) = delete;

    // The temporary folder, standing for the executable's folder.
    QString folder() const { return m_folder.path(); }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_path;
};

// Every row of a select statement, each value as text; NULL as testsupport::null.
QList<QStringList> rows(const QString &path, const QString &sql);

// Runs one or more statements (separated by ";") on the file, e.g. to add a
// trigger, an extra column or an out-of-size value.
void exec(const QString &path, const QString &sql);

// Damages the card file so that SQLite's quick check fails while its cards
// stay readable: the program then opens it read-only, as damaged.
void damage(const QString &path);

// How a program run ended: its exit code (-1 when it crashed or did not end
// within a minute) and what it wrote, read as UTF-8.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end, in workingFolder when one is given.
Run runProgram(const QString &program, const QStringList &arguments,
               const QString &workingFolder = QString());

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray fileDigest(const QString &path);

// A file's bytes (empty when it cannot be read), and a file written with bytes.
QByteArray fileBytes(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Every entry of a folder, hidden ones included.
QStringList entries(const QString &folder);

// Adds count cards of varied length to the card file, keys 1 to count, with a
// BLOB name in card 5 and a Des of 20000 characters in card 9, stored across
// overflow pages: the table spans many pages under an inner root page.
void addManyCards(const QString &path, int count);

// Copies the card file, which must hold many cards (addManyCards), to copy as
// it stands half way through a save larger than the page cache: the changed
// pages written, the original ones in the journal copied beside it, which
// only a writer undoes.
void copyWithUnfinishedSave(const QString &path, const QString &copy);

// Puts what kind names at path: nothing ("missing"), a "FIFO" or a "folder".
void makeOddEntry(const QString &path, const QString &kind);

// Overwrites page (1 for the first) of a database file with 0xAB bytes, as a
// faulty disk or another program might.
void damagePage(const QString &path, int page);

// Makes a folder read-only while the object lives: nothing can be made,
// renamed or removed in it. Modes do not stop root, so for root the file
// system's immutable flag does it (ext4 and the like; a file system without
// it fails the fixture).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

private:
    void setImmutable(bool on);

    QByteArray m_path;
    unsigned m_mode = 0;
};

} // namespace testsupport
