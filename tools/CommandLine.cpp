/*
 * Holds what the namecards-db commands share: the full usage text, the split of a command's words
 * into options and operands, UTF-8 output on standard output and standard error, and the wording
 * of card-file failures. A command runs through runCommand. A UsageError raised there, for example
 * by Words::files or Words::allowOptions, is printed with the command's synopsis and gives status
 * 2. A cardfile::Error, a dataset::DataSetError or any other std::exception is printed as one
 * error line and gives status 1. tooLongText words a value longer than its column, and both
 * describe and the check and convert commands use it.
 */
#include "CommandLine.h"

#include "CardGroups.h"
#include "DataSetError.h"
#include "Error.h"

#include <cstdio>

namespace tools {

// Printed whole, on standard error, only by usageErrorWithoutCommand after the problem. The
// Chinese words are UTF-8 bytes in the source and are decoded with QString::fromUtf8 before
// printing.
const char usage[] =
    "Usage: namecards-db create FILE [--demo]\n"
    "       namecards-db check FILE\n"
    "       namecards-db recover FILE OUT\n"
    "       namecards-db import FILE SOURCE [--format csv|vcard|access]\n"
    "                    [--encoding auto|utf-8|gb18030|big5|utf-16]\n"
    "                    [--map HEADER=COLUMN]... [--table NAME] [--all]\n"
    "                    [--dry-run] [--cut] [--group NAME]\n"
    "       namecards-db convert OLD.mdb NEW [--table NAME] [--cut]\n"
    "       namecards-db export FILE OUT [--format csv|vcard] [--encoding utf-8|gb18030]\n"
    "                    [--all] [--force] [--group NAME]\n"
    "       namecards-db print FILE OUT.pdf [--layout list|cards|labels]\n"
    "                    [--group NAME] [--all] [--force]\n"
    "       namecards-db deleted FILE [--format table|csv]\n"
    "       namecards-db groups FILE [--format table|csv]\n"
    "       namecards-db restore FILE ID... | restore FILE --all\n"
    "       namecards-db duplicates FILE [--format table|csv]\n"
    "       namecards-db scan IMAGE... [--format csv|vcard] [--into FILE]\n"
    "       namecards-db create SERVER [--readers ROLE]... [--writers ROLE]...\n"
    "       namecards-db copy SOURCE TARGET [--append]\n"
    "       namecards-db sync FILE URL [--user NAME] [--password-file F]\n"
    "                    [--first upload|download|both]\n"
    "       namecards-db --help | --version\n"
    "\n"
    "create FILE   Create a new card file: an SQLite database with the empty card\n"
    "              table Dept. Missing folders are made. An existing FILE is never\n"
    "              touched: the command fails instead.\n"
    "--demo        Fill the new file with about thirty fictitious demo cards.\n"
    "create SERVER Create the card tables Dept, CardImage and CardGroup in a\n"
    "              PostgreSQL database, named by a postgresql:// URI or libpq's\n"
    "              key=value form, in one transaction. An existing table Dept is never\n"
    "              touched: the command fails and makes nothing. --readers ROLE\n"
    "              lets ROLE read the cards; --writers ROLE lets it also add,\n"
    "              change and remove them. Each option names one role exactly\n"
    "              as the server spells it; repeat it for more roles.\n"
    "copy SOURCE TARGET\n"
    "              Copy every card, deleted ones included, with its picture and\n"
    "              its groups from SOURCE to TARGET, each a card file or a server\n"
    "              as for create, in one transaction: all or nothing. A missing\n"
    "              TARGET is made.\n"
    "              Cards keep their keys; a TARGET that holds cards is refused\n"
    "              unless --append, which numbers the copied cards after them.\n"
    "check FILE    Check a card file without writing to it: SQLite's integrity\n"
    "              check, the card columns, and every value of every card (not\n"
    "              text, not valid UTF-8, longer than its column, a Del flag\n"
    "              other than 否 or 是), and the groups (a card that is not\n"
    "              there). Prints each problem with the card's key; exit status 1\n"
    "              when there is any.\n"
    "recover FILE OUT\n"
    "              Copy every card that can still be read from the damaged card\n"
    "              file FILE into the new card file OUT, keeping keys and values,\n"
    "              with the groups of the cards copied.\n"
    "              FILE is never written; an existing OUT is never touched.\n"
    "import FILE SOURCE\n"
    "              Add the cards of a CSV or vCard file (2.1, 3.0, 4.0) to the card\n"
    "              file FILE as live cards, all in one transaction. The encoding is\n"
    "              found from the text unless given; CSV headers map to card columns\n"
    "              by caption, column name or the headers of other programs, in any\n"
    "              letter case, with or without spaces, _ and -; given and family\n"
    "              names (FirstName, Surname, ...) are joined into the name.\n"
    "              --map HEADER=COLUMN adds or overrides a mapping; --dry-run\n"
    "              writes nothing and lists the first names as read; --cut cuts\n"
    "              values longer than their column instead of refusing the import.\n"
    "              An Access file (.mdb, Jet 3 or Jet 4) gives the cards of its table\n"
    "              Dept (--table NAME: another table), its columns mapped by name as\n"
    "              CSV headers are (--map too); only those whose Del is 否, unless\n"
    "              --all, which takes every card with its Del mark as it stands.\n"
    "              --encoding reads the text of an Access 97 (Jet 3) file in place\n"
    "              of the code page the file declares. A CSV column 分组 (Categories,\n"
    "              Groups; names separated by \";\") or vCard's CATEGORIES puts each\n"
    "              card into its groups; --group NAME puts every card into NAME.\n"
    "              A group that does not exist is made.\n"
    "convert OLD.mdb NEW\n"
    "              Make the new card file NEW from the old program's Access file:\n"
    "              every card of its table Dept (--table NAME: another table), the\n"
    "              deleted ones with their mark. NEW is written whole or not at all;\n"
    "              an existing NEW is never touched. --cut as for import.\n"
    "export FILE OUT\n"
    "              Write the live cards (--all: the deleted ones too) to OUT as CSV\n"
    "              (UTF-8 with byte-order mark, or --encoding gb18030) or vCard 3.0\n"
    "              (--format vcard, or OUT ending in .vcf). An existing OUT is kept\n"
    "              unless --force. The cards' groups go with them (a CSV column\n"
    "              分组, vCard's CATEGORIES) when any of them is in a group.\n"
    "              --group NAME writes only the live cards of the group NAME.\n"
    "print FILE OUT.pdf\n"
    "              Write the live cards (--all: the deleted ones too) to OUT.pdf as\n"
    "              the program prints them, on A4: --layout list (default), a phone\n"
    "              list by the pinyin of the names under their initial letters;\n"
    "              cards, ten cards to a page; labels, 3 x 8 address labels.\n"
    "              --group NAME prints the live cards of that group only. An\n"
    "              existing OUT.pdf is kept unless --force.\n"
    "deleted FILE  List the cards the program does not show (Del other than\n"
    "              \"否\": \"是\", empty or anything else) with their ID, main columns\n"
    "              and mark. --format table (default, aligned) or csv.\n"
    "groups FILE   List the groups with their numbers of live cards. --format\n"
    "              table (default) or csv.\n"
    "restore FILE ID...\n"
    "              Mark those cards live (\"否\") in one transaction. An ID that does\n"
    "              not exist or is already live is reported and nothing is written.\n"
    "              --all marks every card flagged \"是\" live.\n"
    "duplicates FILE\n"
    "              List groups of live cards that are probably the same person:\n"
    "              the same name and a phone number in common, the same mobile\n"
    "              number or the same e-mail (any letter case). Phone numbers are\n"
    "              compared by their digits, a leading 86 ignored. Never writes.\n"
    "              --format table (default) or csv.\n"
    "scan IMAGE... Recognise a business card on each picture (JPEG, PNG, BMP,\n"
    "              TIFF, WebP) and print the cards as CSV headed by 图像 and the\n"
    "              card captions, one line per picture in the order given, the\n"
    "              picture first (a picture that gives no card has empty fields),\n"
    "              or as vCard 3.0 (--format vcard). --into FILE adds them to the card\n"
    "              file FILE instead, each with its picture, in one transaction.\n"
    "              A picture that gives no card is named with the reason (exit\n"
    "              status 1); the others go on.\n"
    "sync FILE URL Sync the cards of FILE (a card file or a server as for create)\n"
    "              both ways with a CardDAV address book: URL is the address\n"
    "              book's or the server's (https://; http:// only on this machine).\n"
    "              --user NAME and the first line of --password-file F log in.\n"
    "              The first sync with an address book needs --first: upload puts\n"
    "              this file's cards on the server, download brings the server's\n"
    "              cards here, both does both; cards on both sides (the same vCard\n"
    "              UID, else the duplicate rules) are paired. Prints the counts;\n"
    "              exit status 1, with the reason, when the sync could not be done.\n"
    "--help, -h    Show this text.\n"
    "--version     Show the version.\n"
    "\n"
    "The program reads its cards from the file named on its command line, or\n"
    "else from Date/crm.mdb beside its executable.\n"
    "check, import, export, print, deleted, groups, restore and duplicates also\n"
    "take a team's cards on a PostgreSQL server for FILE: a postgresql:// URI or\n"
    "libpq's key=value pairs (\"host=server dbname=cards user=zhang\"). On a\n"
    "server, check looks at table Dept, its columns, its keys ID and the values;\n"
    "recover works on files only.\n"
    "A password the server asks for that neither the connection string,\n"
    "PGPASSWORD nor ~/.pgpass gives is taken from the desktop keyring, where\n"
    "the window's 连接团队名片库… remembers it for the same user, server, port\n"
    "and database. ~/.pgpass and the keyring are the safe places for it: a\n"
    "password written in the connection string is taken out of the arguments at\n"
    "start-up, but it may be seen before that and stays in the shell's history.\n"
    "Exit status: 0 done, 1 the command failed or check found problems,\n"
    "2 usage error.\n";

namespace {

// The problem goes through printError, so it gets the tool's prefix. The usage text follows on
// standard error, which keeps it out of output that may be redirected.
void printUsageError(const QString &problem, const QString &usageText)
{
    printError(problem);
    std::fputs(usageText.toUtf8().constData(), stderr);
}

// Wide values are measured in UTF-16 units; every other kind is reported in GB18030 bytes.
QString unitOf(dataset::TextKind kind)
{
    return kind == dataset::TextKind::Wide ? QStringLiteral("UTF-16 units")
                                           : QStringLiteral("GB18030 bytes");
}

} // namespace

// A word counts as an option when it comes before "--", starts with '-' and has more than one
// character. A lone "-" is an operand. "--" itself is dropped, and every word after it is an
// operand. For example, {"-a", "--", "-b", "x"} gives the options {"-a"} and the operands {"-b",
// "x"}.
Words::Words(const QByteArrayList &arguments)
{
    bool optionsEnded = false;
    for (const QByteArray &argument : arguments) {
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.startsWith('-') && argument.size() > 1)
            options.append(argument);
        else
            operands.append(argument);
    }
}

const QByteArrayList &Words::files(const char *command, int count, const char *names) const
{
    // The count is checked before emptiness. With names "one FILE" and two operands the message
    // reads "check takes one FILE, not 2 operands".
    if (operands.size() != count)
        throw UsageError{QStringLiteral("%1 takes %2, not %3 operands")
                             .arg(QLatin1String(command), QLatin1String(names))
                             .arg(operands.size())};
    for (const QByteArray &operand : operands)
        if (operand.isEmpty())
            throw UsageError{QStringLiteral("a file name is empty")};
    // This is a reference to the member, so it stays valid only while this Words object lives.
    return operands;
}

// Options are compared as exact bytes, so "--table=x" does not match "--table". An empty list
// rejects every option. The first unknown option throws, and any later ones are not reported.
void Words::allowOptions(std::initializer_list<const char *> allowed) const
{
    for (const QByteArray &option : options) {
        bool known = false;
        for (const char *name : allowed)
            known = known || option == name;
        if (!known)
            throw UsageError{
                // The option is decoded from the local 8-bit encoding only to word the message.
                QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(option))};
    }
}

// Writes the bytes exactly as given, NUL bytes included, with no conversion.
void printOut(const QByteArray &utf8)
{
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stdout);
}

void printOut(const QString &text)
{
    // fputs stops at the first NUL, so text holding one is cut off there.
    std::fputs(text.toUtf8().constData(), stdout);
}

void printError(const QString &text)
{
    // Adds the tool's prefix and a closing newline, so callers pass text with no newline of their
    // own.
    std::fputs(QStringLiteral("namecards-db: %1\n").arg(text).toUtf8().constData(), stderr);
}

// The catch clauses are tried in order, so the specific failure types must stay before
// std::exception to keep their own wording. A UsageError returns 2 at once. The other caught
// failures fall through to the final return of 1. Something thrown that is none of these types is
// not caught here.
int runCommand(const Command &command, const Arguments &arguments)
{
    try {
        return command.run(arguments);
    } catch (const UsageError &error) {
        // The hint points the user to --help rather than printing the full usage text.
        printUsageError(error.problem,
                        QStringLiteral("Usage: namecards-db %1\nTry 'namecards-db --help'.\n")
                            .arg(QLatin1String(command.synopsis)));
        return 2;
    } catch (const cardfile::Error &error) {
        printError(describe(error));
    } catch (const dataset::DataSetError &error) {
        printError(error.message());
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
    }
    return 1;
}

// Names the output file as the user typed it (out) instead of error.path. A TemporaryNotMade
// failure is reworded as the folder of out, and NotMoved and CannotWrite both read as "Cannot
// write". Only AlreadyExists mentions --force, because the commands that call this one take it.
// Every other kind falls back to describe.
QString newFileFailure(const cardfile::Error &error, const QString &out)
{
    using Kind = cardfile::Error::Kind;
    switch (error.kind) {
    case Kind::AlreadyExists:
        return QStringLiteral("'%1' already exists; it was left as it is (--force replaces it)")
            .arg(out);
    case Kind::TemporaryNotMade:
        return QStringLiteral("Cannot write in the folder of '%1': %2").arg(out, error.reason);
    case Kind::NotMoved:
    case Kind::CannotWrite:
        return QStringLiteral("Cannot write '%1': %2").arg(out, error.reason);
    default:
        return describe(error);
    }
}

// Used where no command has been chosen yet, so the full usage text stands in for a synopsis.
int usageErrorWithoutCommand(const QString &problem)
{
    printUsageError(problem, QString::fromUtf8(usage));
    return 2;
}

// The first arg call fills %1 with the column name and %2 with the quoted value, or with nothing
// when withValue is false. The next calls fill %3 to %5 in order. For example, column Name, size
// 13, a Wide kind and limit 12 give "Name is 13 UTF-16 units long; the column holds 12".
QString tooLongText(const cardfile::TooLong &excess, bool withValue)
{
    return QStringLiteral("%1%2 is %3 %4 long; the column holds %5")
        .arg(cardfile::columnName(excess.column),
             withValue ? QStringLiteral(" \"%1\"").arg(excess.value) : QString())
        .arg(excess.size)
        .arg(unitOf(excess.kind))
        .arg(excess.limit);
}

// Builds one sentence for each failure kind, from the path and reason that the failure carries. A
// kind the switch does not list returns the bare reason.
QString describe(const cardfile::Error &error)
{
    using Kind = cardfile::Error::Kind;
    const QString &path = error.path;
    const QString &reason = error.reason;
    // This prefix is built for every kind but used only by WrongValueCount and CardTooLong.
    // error.number is the card's position and error.count is the total, as in "Card 3 of 40".
    const QString card = QStringLiteral("Card %1 of %2 does not fit table Dept: ")
                             .arg(error.number)
                             .arg(error.count);
    switch (error.kind) {
    case Kind::NoFileName:
        return QStringLiteral("'%1' names no file").arg(path);
    case Kind::AlreadyExists:
        return QStringLiteral("'%1' already exists; it was left as it is").arg(path);
    case Kind::FolderNotMade:
        // When the reason is empty, the colon is left out rather than ending the sentence with ":
        // ".
        return reason.isEmpty()
                   ? QStringLiteral("Cannot create the folder '%1'").arg(path)
                   : QStringLiteral("Cannot create the folder '%1': %2").arg(path, reason);
    case Kind::TemporaryNotMade:
        return QStringLiteral("Cannot create a file in the folder '%1': %2").arg(path, reason);
    case Kind::NoTemporaryName:
        return QStringLiteral("Cannot find a free temporary name in the folder '%1'").arg(path);
    case Kind::NotMoved:
        return QStringLiteral("Cannot move the new card file into place as '%1': %2")
            .arg(path, reason);
    case Kind::NotRegularFile:
        return QStringLiteral("Cannot open '%1': not a regular file").arg(path);
    case Kind::CannotOpen:
        return QStringLiteral("Cannot open '%1': %2").arg(path, reason);
    case Kind::CannotRead:
        return QStringLiteral("Cannot read '%1': %2").arg(path, reason);
    case Kind::CannotWrite:
        return QStringLiteral("Cannot write '%1': %2").arg(path, reason);
    case Kind::CannotClose:
        return QStringLiteral("Cannot close '%1': %2").arg(path, reason);
    case Kind::CannotUse:
        return QStringLiteral("Cannot use the card file '%1': %2").arg(path, reason);
    case Kind::NotACardFile:
        return QStringLiteral("'%1' is not a card file: %2").arg(path, reason);
    case Kind::WrongValueCount:
        // error.values is the count the card had; cardfile::column::Count is the count table Dept
        // expects.
        return card + QStringLiteral("it has %1 values instead of %2")
                          .arg(error.values)
                          .arg(cardfile::column::Count);
    case Kind::CardTooLong:
        return card + tooLongText(*error.tooLong, true);
    case Kind::NoWorkingFolder:
        return QStringLiteral("Cannot make a working folder: %1").arg(reason);
    case Kind::RecoveredCardNotWritten:
        return QStringLiteral("Cannot write the recovered card %1: %2")
            .arg(error.number)
            .arg(reason);
    case Kind::NoDecoder:
        return QStringLiteral("This system cannot decode %1").arg(reason);
    case Kind::CsvTextAfterQuote:
        return QStringLiteral("The CSV text cannot be read at line %1: field %2 goes on after its "
                              "closing quote; a quote inside a quoted field is written as two "
                              "quotes (\"\"); nothing was imported")
            .arg(error.number)
            .arg(error.count);
    case Kind::CsvQuoteNotClosed:
        return QStringLiteral("The CSV text cannot be read at line %1: field %2 begins with a "
                              "quote that no quote closes before the end of the file; nothing "
                              "was imported")
            .arg(error.number)
            .arg(error.count);
    case Kind::NoNameColumn:
        // A non-empty reason names an Access table, so the hint maps a COLUMN. An empty reason
        // means a CSV header, and the hint maps a HEADER.
        if (!reason.isEmpty())
            return QStringLiteral("Table %1 has no name column (such as 姓名, Name, FirstName); "
                                  "nothing was imported. Map one with --map COLUMN=Name")
                .arg(reason);
        return QStringLiteral("The header names no name column (such as 姓名, Name, First Name); "
                              "nothing was imported. Map one with --map HEADER=Name");
    case Kind::VCardNotEnded:
        return QStringLiteral("vCard %1 has no END:VCARD; nothing was imported").arg(error.number);
    case Kind::GroupNameEmpty:
        return QStringLiteral("A group name cannot be empty");
    case Kind::GroupNameTooLong:
        // Here error.number carries the name's length in characters.
        return QStringLiteral("The group name has %1 characters; a group name has at most %2")
            .arg(error.number)
            .arg(cardfile::maxGroupNameLength);
    case Kind::GroupNameCharacter:
        return QStringLiteral("A group name cannot hold '%1'").arg(reason);
    case Kind::GroupExists:
        return QStringLiteral("There is a group '%1' already (letter case does not count)")
            .arg(reason);
    case Kind::NoSuchGroup:
        return QStringLiteral("There is no group '%1'").arg(reason);
    }
    return reason;
}

} // namespace tools
