// namecards-db: the card-file tool.
//
//   namecards-db create FILE [--demo]
//   namecards-db check FILE
//   namecards-db recover FILE OUT
//   namecards-db import FILE SOURCE [options]
//   namecards-db export FILE OUT [options]
//   namecards-db deleted FILE [--format table|csv]
//   namecards-db restore FILE ID... | restore FILE --all
//   namecards-db duplicates FILE [--format table|csv]
//   namecards-db --help | --version
//
// create, check and recover take file names as the bytes the system passes,
// so that a name that is not valid UTF-8 still names its file.
//
// Exit status: 0 done, 1 the command failed (check: problems found), 2 usage
// error.

#include "CardCheck.h"
#include "CardFile.h"
#include "CardRecovery.h"
#include "Deleted.h"
#include "DemoCards.h"
#include "Duplicates.h"
#include "Transfer.h"
#include "Version.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace {

const char usage[] =
    "Usage: namecards-db create FILE [--demo]\n"
    "       namecards-db check FILE\n"
    "       namecards-db recover FILE OUT\n"
    "       namecards-db import FILE SOURCE [--format csv|vcard]\n"
    "                    [--encoding auto|utf-8|gb18030|big5|utf-16]\n"
    "                    [--map HEADER=COLUMN]... [--dry-run] [--cut]\n"
    "       namecards-db export FILE OUT [--format csv|vcard] [--encoding utf-8|gb18030]\n"
    "                    [--all] [--force]\n"
    "       namecards-db deleted FILE [--format table|csv]\n"
    "       namecards-db restore FILE ID... | restore FILE --all\n"
    "       namecards-db duplicates FILE [--format table|csv]\n"
    "       namecards-db --help | --version\n"
    "\n"
    "create FILE   Create a new card file: an SQLite database with the empty card\n"
    "              table Dept. Missing folders are made. An existing FILE is never\n"
    "              touched: the command fails instead.\n"
    "--demo        Fill the new file with about thirty fictitious demo cards.\n"
    "check FILE    Check a card file without writing to it: SQLite's integrity\n"
    "              check, the card columns, and every value of every card (not\n"
    "              text, not valid UTF-8, longer than its column, a Del flag\n"
    "              other than 否 or 是). Prints each problem with the card's key;\n"
    "              exit status 1 when there is any.\n"
    "recover FILE OUT\n"
    "              Copy every card that can still be read from the damaged card\n"
    "              file FILE into the new card file OUT, keeping keys and values.\n"
    "              FILE is never written; an existing OUT is never touched.\n"
    "import FILE SOURCE\n"
    "              Add the cards of a CSV or vCard file (2.1, 3.0, 4.0) to the card\n"
    "              file FILE as live cards, all in one transaction. The encoding is\n"
    "              found from the text unless given; CSV headers map to card columns\n"
    "              by caption, column name or the headers of other programs.\n"
    "              --map HEADER=COLUMN adds or overrides a mapping; --dry-run\n"
    "              writes nothing and lists the first names as read; --cut cuts\n"
    "              values longer than their column instead of refusing the import.\n"
    "export FILE OUT\n"
    "              Write the live cards (--all: the deleted ones too) to OUT as CSV\n"
    "              (UTF-8 with byte-order mark, or --encoding gb18030) or vCard 3.0\n"
    "              (--format vcard, or OUT ending in .vcf). An existing OUT is kept\n"
    "              unless --force.\n"
    "deleted FILE  List the cards the program does not show (Del other than\n"
    "              \"否\": \"是\", empty or anything else) with their ID, main columns\n"
    "              and mark. --format table (default, aligned) or csv.\n"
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
    "--help, -h    Show this text.\n"
    "--version     Show the version.\n"
    "\n"
    "The program reads its cards from the file named on its command line, or\n"
    "else from Date/crm.mdb beside its executable.\n"
    "Exit status: 0 done, 1 the command failed or check found problems,\n"
    "2 usage error.\n";

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

struct UsageError
{
    QString problem;
};

// A command's words after its name: options (words starting with "-", up to
// "--") and operands, the file names kept as bytes.
struct Words
{
    QByteArrayList options;
    QByteArrayList operands;

    // The operands, exactly count of them, none empty; else a usage error.
    const QByteArrayList &files(const char *command, int count, const char *names) const
    {
        if (operands.size() != count)
            throw UsageError{QStringLiteral("%1 takes %2, not %3 operands")
                                 .arg(QLatin1String(command), QLatin1String(names))
                                 .arg(operands.size())};
        for (const QByteArray &operand : operands)
            if (operand.isEmpty())
                throw UsageError{QStringLiteral("a file name is empty")};
        return operands;
    }
    // Throws a usage error for any option not among allowed.
    void allowOptions(std::initializer_list<const char *> allowed) const
    {
        for (const QByteArray &option : options) {
            bool known = false;
            for (const char *name : allowed)
                known = known || option == name;
            if (!known)
                throw UsageError{
                    QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(option))};
        }
    }
};

int create(const Words &words)
{
    words.allowOptions({"--demo"});
    if (words.operands.isEmpty())
        throw UsageError{QStringLiteral("create needs a FILE")};
    const QByteArray file = words.files("create", 1, "one FILE").first();
    const std::vector<tools::Card> cards =
        words.options.contains("--demo") ? tools::demoCards() : std::vector<tools::Card>();
    tools::createCardFile(file, cards);
    print(stdout, QStringLiteral("Created %1 with %2 cards.\n")
                      .arg(tools::displayName(file))
                      .arg(cards.size()));
    return 0;
}

int check(const Words &words)
{
    words.allowOptions({});
    const QByteArray file = words.files("check", 1, "one FILE").first();
    const QStringList problems = tools::checkCardFile(file);
    for (const QString &problem : problems)
        print(stdout, problem + QLatin1Char('\n'));
    if (problems.isEmpty()) {
        print(stdout, QStringLiteral("%1: no problems found.\n").arg(tools::displayName(file)));
        return 0;
    }
    print(stdout,
          QStringLiteral("%1: %2 %3 found.\n")
              .arg(tools::displayName(file))
              .arg(problems.size())
              .arg(problems.size() == 1 ? QStringLiteral("problem") : QStringLiteral("problems")));
    return 1;
}

int recover(const Words &words)
{
    words.allowOptions({});
    const QByteArrayList files = words.files("recover", 2, "FILE and OUT");
    const int cards = tools::recoverCardFile(files.at(0), files.at(1));
    print(stdout, QStringLiteral("Recovered %1 cards from %2 into %3.\n")
                      .arg(cards)
                      .arg(tools::displayName(files.at(0)), tools::displayName(files.at(1))));
    return 0;
}

struct Command
{
    const char *name;
    int (*run)(const Words &words);
};

const Command commands[] = {
    {"create", create},
    {"check", check},
    {"recover", recover},
};

struct ParsingCommand
{
    const char *name;
    int (*run)(const QStringList &arguments);
};

const ParsingCommand parsingCommands[] = {
    {"import", tools::runImport},         {"export", tools::runExport},
    {"deleted", tools::runDeleted},       {"restore", tools::runRestore},
    {"duplicates", tools::runDuplicates},
};

int usageError(const QString &problem)
{
    print(stderr, QStringLiteral("namecards-db: %1\n").arg(problem));
    std::fputs(usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Raw bytes: Qt's decoded arguments lose bytes that are not valid UTF-8.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));

    for (const QByteArray &argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("namecards-db " NAMECARDS_VERSION "\n" NAMECARDS_LICENSE_NOTICE, stdout);
            return 0;
        }
    }
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // These commands parse their own options, from the decoded arguments.
    const QStringList decoded = QCoreApplication::arguments().mid(2);
    for (const ParsingCommand &candidate : parsingCommands)
        if (arguments.first() == candidate.name)
            return candidate.run(decoded);

    const Command *command = nullptr;
    for (const Command &candidate : commands)
        if (arguments.first() == candidate.name)
            command = &candidate;
    if (!command)
        return usageError(
            QStringLiteral("unknown command '%1'").arg(QString::fromLocal8Bit(arguments.first())));

    Words words;
    bool optionsEnded = false;
    for (const QByteArray &argument : arguments.mid(1)) {
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.startsWith('-') && argument.size() > 1)
            words.options.append(argument);
        else
            words.operands.append(argument);
    }

    try {
        return command->run(words);
    } catch (const UsageError &error) {
        return usageError(error.problem);
    } catch (const dataset::DataSetError &error) {
        print(stderr, QStringLiteral("namecards-db: %1\n").arg(error.message()));
    } catch (const std::exception &error) {
        print(stderr, QStringLiteral("namecards-db: %1\n").arg(QString::fromUtf8(error.what())));
    }
    return 1;
}
