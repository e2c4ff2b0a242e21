// namecards-db check FILE

#include "CardCheck.h"
#include "CardImage.h"
#include "CardTable.h"
#include "Commands.h"
#include "Error.h"

namespace tools {

namespace {

// Gives the phrase that follows "holds" in a NotText line, such as "ID 7: Name holds an integer,
// not text". Blob, and any value the switch does not list, falls through to "a BLOB".
QString storageName(cardfile::CheckProblem::Storage storage)
{
    switch (storage) {
    case cardfile::CheckProblem::Storage::Integer:
        return QStringLiteral("an integer");
    case cardfile::CheckProblem::Storage::Real:
        return QStringLiteral("a real number");
    case cardfile::CheckProblem::Storage::Blob:
        break;
    }
    return QStringLiteral("a BLOB");
}

// Turns one problem into one printed line. Kinds about a single card start with the key prefix.
// Kinds about the whole file or a table leave the prefix out. A kind the switch does not list
// prints problem.text as it stands.
QString problemText(const cardfile::CheckProblem &problem, const QString &keyColumn,
                    const QString &file)
{
    using Kind = cardfile::CheckProblem::Kind;
    // With keyColumn "ID" and key 12 this gives "ID 12: ". The column name is looked up only when
    // problem.column is not negative; otherwise it stays empty.
    const QString card = QStringLiteral("%1 %2: ").arg(keyColumn).arg(problem.key);
    const QString column = problem.column >= 0 ? cardfile::columnName(problem.column) : QString();
    switch (problem.kind) {
    case Kind::UnfinishedSave:
        // The file name shown to the user gets "-journal" appended, naming the journal that sits
        // beside the card file.
        return QStringLiteral("%1-journal holds a save that was cut short; it is undone when the "
                              "program or the sqlite3 shell next opens the file for writing; "
                              "check again after that")
            .arg(file);
    case Kind::Integrity:
        return QStringLiteral("integrity check: %1").arg(problem.text);
    case Kind::IntegrityFailed:
        return QStringLiteral("integrity check failed: %1").arg(problem.text);
    case Kind::NoTable:
        return QStringLiteral("table Dept is missing");
    case Kind::NoColumn:
        return QStringLiteral("column %1 is missing").arg(column);
    case Kind::NotText:
        return card +
               QStringLiteral("%1 holds %2, not text").arg(column, storageName(problem.storage));
    case Kind::NotUtf8:
        return card + QStringLiteral("%1 is not valid UTF-8").arg(column);
    case Kind::TooLong:
        return card + tooLongText(*problem.tooLong, false);
    case Kind::BadFlag:
        // An absent value means the column is NULL; otherwise the value is quoted. The line then
        // names both flags that are accepted, store::liveFlag and store::deletedFlag.
        return card +
               (problem.value ? QStringLiteral("%1 is \"%2\"").arg(column, *problem.value)
                              : QStringLiteral("%1 is NULL").arg(column)) +
               QStringLiteral(", neither \"%1\" nor \"%2\"")
                   .arg(store::liveFlag, store::deletedFlag);
    case Kind::ReadStopped:
        return QStringLiteral("reading table Dept stopped: %1").arg(problem.text);
    case Kind::ReadFailed:
        return QStringLiteral("reading table Dept failed: %1").arg(problem.text);
    case Kind::ImageWithoutCard:
        return card + QStringLiteral("table CardImage holds a picture, but there is no such card");
    case Kind::ImageNotJpeg:
        return card + QStringLiteral("the picture in table CardImage is not a JPEG image");
    case Kind::ImageTooLarge:
        // Here problem.text carries the picture's byte count, already as text.
        return card + QStringLiteral("the picture in table CardImage has %1 bytes, more than %2")
                          .arg(problem.text)
                          .arg(cardfile::maxCardImageBytes);
    case Kind::ImagesUnreadable:
        return QStringLiteral("reading table CardImage failed: %1").arg(problem.text);
    case Kind::GroupWithoutCard:
        return card + QStringLiteral("table CardGroup puts it into the group \"%1\", but there "
                                     "is no such card")
                          .arg(problem.text);
    case Kind::GroupsUnreadable:
        return QStringLiteral("reading table CardGroup failed: %1").arg(problem.text);
    case Kind::NoKeyColumn:
        return QStringLiteral("column ID is missing; the cards were not checked one by one");
    case Kind::ColumnNotText:
        return QStringLiteral("column %1 is of type %2, not text").arg(column, problem.text);
    case Kind::NullKey:
        // problem.text holds the count as text. Only exactly "1" takes the singular, so "3" gives
        // "3 cards without an ID".
        return QStringLiteral("%1 %2 without an ID")
            .arg(problem.text, problem.text == QLatin1String("1") ? QStringLiteral("card")
                                                                  : QStringLiteral("cards"));
    case Kind::DuplicateKey:
        return card + QStringLiteral("%1 cards have this ID").arg(problem.text);
    }
    return problem.text;
}

} // namespace

// Takes no options and exactly one FILE. It prints every problem, then a summary line. The exit
// status is 1 when any problem was found and 0 when none was. Failures thrown while checking pass
// to the caller.
int runCheck(const Arguments &arguments)
{
    const Words words(arguments.bytes);
    words.allowOptions({});
    const QByteArray path = words.files("check", 1, "one FILE").first();
    const cardfile::CheckResult result = cardfile::checkCardFile(path);
    // A server's connection string may hold a password: it is never printed.
    const QString file = result.server.isEmpty() ? cardfile::displayName(path) : result.server;
    for (const cardfile::CheckProblem &problem : result.problems)
        printOut(problemText(problem, result.keyColumn, file) + QLatin1Char('\n'));
    const std::size_t count = result.problems.size();
    if (count == 0) {
        printOut(QStringLiteral("%1: no problems found.\n").arg(file));
        return 0;
    }
    // A count of 1 gives "1 problem found."; any other count gives "problems".
    printOut(QStringLiteral("%1: %2 %3 found.\n")
                 .arg(file)
                 .arg(count)
                 .arg(count == 1 ? QStringLiteral("problem") : QStringLiteral("problems")));
    return 1;
}

} // namespace tools
