// namecards-db restore FILE ID... | restore FILE --all

#include "Commands.h"
#include "Deleted.h"

#include <QCommandLineParser>

namespace tools {

// Every ID is parsed before anything is touched, so an argument that is not a number stops both
// restore calls. Any problem, whether from parsing or reported by the restore, gives exit status
// 1.
int runRestore(const Arguments &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption allOption(QStringLiteral("all"),
                                       QStringLiteral("Restore every card marked deleted."));
    parser.addOption(allOption);
    if (!parser.parse(QStringList{QStringLiteral("restore")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    QStringList values = parser.positionalArguments();
    const bool all = parser.isSet(allOption);
    if (values.isEmpty() || values.first().isEmpty())
        throw UsageError{QStringLiteral("restore needs a FILE")};
    const QString file = values.takeFirst();
    // IDs and --all cannot be combined, and one of the two is required.
    if (all && !values.isEmpty())
        throw UsageError{QStringLiteral("restore takes either IDs or --all")};
    if (!all && values.isEmpty())
        throw UsageError{QStringLiteral("restore needs an ID or --all")};

    QStringList problems;
    // The set drops duplicates, so "restore f 5 5" asks for card 5 only once.
    std::set<long long> ids;
    for (const QString &value : values) {
        bool ok = false;
        const long long id = value.toLongLong(&ok);
        if (ok)
            ids.insert(id);
        else
            problems.append(QStringLiteral("'%1' is not a card ID").arg(value));
    }
    int restored = 0;
    // Both restore calls are skipped when any argument failed to parse.
    if (problems.isEmpty() && all) {
        restored = cardfile::restoreAllCards(file);
    } else if (problems.isEmpty()) {
        const cardfile::RestoreResult result = cardfile::restoreCards(file, ids);
        restored = result.restored;
        // Each problem the restore reports becomes a line: the ID names no card, or the card is
        // not marked deleted.
        for (const cardfile::RestoreProblem &problem : result.problems)
            problems.append(problem.kind == cardfile::RestoreProblem::Kind::NoSuchCard
                                ? QStringLiteral("no card has the ID %1").arg(problem.id)
                                : QStringLiteral("card %1 is already live").arg(problem.id));
    }
    if (!problems.isEmpty()) {
        for (const QString &problem : problems)
            printError(problem);
        printError(QStringLiteral("nothing was restored"));
        return 1;
    }
    // "1 card" is singular; any other count, 0 included, is plural.
    printOut(QStringLiteral("Restored %1 %2.\n")
                 .arg(restored)
                 .arg(restored == 1 ? QStringLiteral("card") : QStringLiteral("cards")));
    return 0;
}

} // namespace tools
