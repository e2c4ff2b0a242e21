// namecards-db create FILE [--demo]

#include "CardFile.h"
#include "Commands.h"
#include "DemoCards.h"
#include "Error.h"

namespace tools {

int runCreate(const Arguments &arguments)
{
    const Words words(arguments.bytes);
    words.allowOptions({"--demo"});
    if (words.operands.isEmpty())
        throw UsageError{QStringLiteral("create needs a FILE")};
    const QByteArray file = words.files("create", 1, "one FILE").first();
    const std::vector<cardfile::Card> cards =
        words.options.contains("--demo") ? cardfile::demoCards() : std::vector<cardfile::Card>();
    cardfile::createCardFile(file, cards);
    printOut(QStringLiteral("Created %1 with %2 cards.\n")
                 .arg(cardfile::displayName(file))
                 .arg(cards.size()));
    return 0;
}

} // namespace tools
