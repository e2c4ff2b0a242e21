// namecards-db print FILE OUT.pdf [--layout list|cards|labels] [--group NAME] [--all] [--force]

#include "CardGroups.h"
#include "Commands.h"
#include "Error.h"
#include "PrintFont.h"
#include "PrintPdf.h"

#include <QCommandLineParser>

namespace tools {

// Maps --layout to a Layout and a phrase for the summary, optionally limits the cards to a group's
// IDs, then writes the PDF. Bad arguments throw UsageError, while a card-file error or an empty
// result prints a message and returns 1.
int runPrint(const Arguments &arguments)
{
    QCommandLineParser parser;
    // This makes -layout cards parse like --layout cards instead of as single-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The layout defaults to "list", so a plain print gives a phone list.
    const QCommandLineOption layoutOption(QStringLiteral("layout"), QString(),
                                          QStringLiteral("layout"), QStringLiteral("list"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QString(),
                                         QStringLiteral("name"));
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    parser.addOptions({layoutOption, groupOption, allOption, forceOption});
    // parse() skips its first element as the program name, which is why the command name is put in
    // front.
    if (!parser.parse(QStringList{QStringLiteral("print")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2 || files.at(0).isEmpty() || files.at(1).isEmpty())
        throw UsageError{QStringLiteral("print needs a card FILE and an OUT file")};
    const QString &file = files.at(0);
    const QString &out = files.at(1);

    // The value is lowercased first, so --layout Cards is accepted; an unknown layout is reported
    // in lowercase.
    const QString layout = parser.value(layoutOption).toLower();
    cardprint::PrintOptions options;
    QString described;
    if (layout == QLatin1String("list")) {
        options.layout = cardprint::Layout::PhoneList;
        described = QStringLiteral("phone list");
    } else if (layout == QLatin1String("cards")) {
        options.layout = cardprint::Layout::Cards;
        described = QStringLiteral("cards");
    } else if (layout == QLatin1String("labels")) {
        options.layout = cardprint::Layout::Labels;
        described = QStringLiteral("address labels");
    } else {
        throw UsageError{QStringLiteral("unknown layout '%1'").arg(layout)};
    }
    cardprint::CardChoice choice;
    choice.withDeleted = parser.isSet(allOption);

    cardprint::PrintResult result;
    try {
        if (parser.isSet(groupOption)) {
            // An empty result means the file has no such group; the error then names the group as
            // the user typed it. The name that was found, not the typed one, is used to look up
            // IDs.
            const QString group = cardfile::existingGroupName(file, parser.value(groupOption));
            if (group.isEmpty())
                throw cardfile::Error(cardfile::Error::Kind::NoSuchGroup, file,
                                      parser.value(groupOption));
            // Without --group, choice.ids stays at its default.
            choice.ids = cardfile::groupCardIds(file, group);
        }
        // Only --force lets writePdf replace an existing OUT.
        result = cardprint::writePdf(file, choice, options, out,
                                     parser.isSet(forceOption) ? cardfile::NewFile::Replace::Allowed
                                                               : cardfile::NewFile::Replace::Never);
    } catch (const cardfile::Error &error) {
        // Errors from the group lookup and from writing both end here, described together with the
        // OUT path.
        printError(newFileFailure(error, out));
        return 1;
    }
    if (result.cards == 0) {
        printError(QStringLiteral("no cards to print; '%1' was not written").arg(out));
        return 1;
    }
    // This only warns on standard error; the exit status stays 0.
    if (!cardprint::printFamily().searchable)
        printError(QStringLiteral("warning: no installed Chinese font gives every character a "
                                  "glyph of its own, so some characters of the PDF's text are "
                                  "radicals (install fonts-wqy-microhei)"));
    // For example, counted(1, "card") gives "1 card" and counted(3, "page") gives "3 pages".
    const auto counted = [](int count, const char *thing) {
        return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(thing),
                                                        count == 1 ? "" : "s");
    };
    // For example: "Printed 12 cards on 2 pages to out.pdf (phone list)."
    printOut(
        QStringLiteral("Printed %1 on %2 to %3 (%4).\n")
            .arg(counted(result.cards, "card"), counted(result.pages, "page"), out, described));
    return 0;
}

} // namespace tools
