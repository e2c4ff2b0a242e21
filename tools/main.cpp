// namecards-db: the card-file tool.
//
//   namecards-db create FILE [--demo]
//   namecards-db import FILE SOURCE [options]
//   namecards-db export FILE OUT [options]
//
// Exit status: 0 done, 1 the command failed, 2 usage error.

#include "CardFile.h"
#include "DemoCards.h"
#include "Transfer.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

const char usage[] =
    "Usage: namecards-db create FILE [--demo]\n"
    "       namecards-db import FILE SOURCE [--format csv|vcard]\n"
    "                    [--encoding auto|utf-8|gb18030|big5|utf-16]\n"
    "                    [--map HEADER=COLUMN]... [--dry-run] [--cut]\n"
    "       namecards-db export FILE OUT [--format csv|vcard] [--encoding utf-8|gb18030]\n"
    "                    [--all] [--force]\n"
    "       namecards-db --help\n"
    "\n"
    "create FILE   Create a new card file: an SQLite database with the empty card\n"
    "              table Dept. Missing folders are made. An existing FILE is never\n"
    "              touched: the command fails instead.\n"
    "--demo        Fill the new file with about thirty fictitious demo cards.\n"
    "import FILE SOURCE\n"
    "              Add the cards of a CSV or vCard file (2.1, 3.0, 4.0) to the card\n"
    "              file FILE as live cards, all in one transaction. The encoding is\n"
    "              found from the text unless given; CSV headers map to card columns\n"
    "              by caption, column name or the headers of other programs.\n"
    "              --map HEADER=COLUMN adds or overrides a mapping; --dry-run\n"
    "              writes nothing; --cut cuts values longer than their column\n"
    "              instead of refusing the import.\n"
    "export FILE OUT\n"
    "              Write the live cards (--all: the deleted ones too) to OUT as CSV\n"
    "              (UTF-8 with byte-order mark, or --encoding gb18030) or vCard 3.0\n"
    "              (--format vcard, or OUT ending in .vcf). An existing OUT is kept\n"
    "              unless --force.\n"
    "--help, -h    Show this text.\n"
    "\n"
    "The program reads its cards from Date/crm.mdb beside its executable.\n"
    "Exit status: 0 done, 1 the command failed, 2 usage error.\n";

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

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
    const QStringList arguments = application.arguments().mid(1);

    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    if (arguments.first() == QLatin1String("import"))
        return tools::runImport(arguments.mid(1));
    if (arguments.first() == QLatin1String("export"))
        return tools::runExport(arguments.mid(1));
    if (arguments.first() != QLatin1String("create"))
        return usageError(QStringLiteral("unknown command '%1'").arg(arguments.first()));

    bool demo = false;
    QStringList files;
    bool optionsEnded = false;
    for (const QString &argument : arguments.mid(1)) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--demo")) {
            demo = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return usageError(QStringLiteral("unknown option '%1'").arg(argument));
        } else {
            files.append(argument);
        }
    }
    if (files.isEmpty())
        return usageError(QStringLiteral("create needs a FILE"));
    if (files.size() > 1)
        return usageError(QStringLiteral("create takes one FILE, not %1").arg(files.size()));
    if (files.first().isEmpty())
        return usageError(QStringLiteral("FILE is empty"));

    const QString &file = files.first();
    try {
        const std::vector<tools::Card> cards =
            demo ? tools::demoCards() : std::vector<tools::Card>();
        tools::createCardFile(file, cards);
        print(stdout, QStringLiteral("Created %1 with %2 cards.\n").arg(file).arg(cards.size()));
    } catch (const tools::CardFileError &error) {
        print(stderr, QStringLiteral("namecards-db: %1\n").arg(error.message()));
        return 1;
    } catch (const std::exception &error) {
        print(stderr, QStringLiteral("namecards-db: %1\n").arg(QString::fromUtf8(error.what())));
        return 1;
    }
    return 0;
}
