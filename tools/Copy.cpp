// namecards-db copy SOURCE TARGET [--append]

#include "Copy.h"
#include "Commands.h"

namespace tools {

// Checks the words before anything is opened: only --append is allowed, and there must be two
// operands. A positive refusedCards means the TARGET already held cards and --append was not
// given. Nothing is copied then, and the command exits with status 1.
int runCopy(const Arguments &arguments)
{
    const Words words(arguments.bytes);
    words.allowOptions({"--append"});
    // Called only for its checks. Its result is not kept, and the operands are read from words
    // below.
    words.files("copy", 2, "a SOURCE and a TARGET");
    // Card files by the system's bytes, connection strings as text.
    const auto store = [](const QByteArray &operand) { return QString::fromLocal8Bit(operand); };
    const cardfile::CopyResult result =
        cardfile::copyCards(store(words.operands.at(0)), store(words.operands.at(1)),
                            words.options.contains("--append"));
    if (result.refusedCards > 0) {
        printError(QStringLiteral("%1 already holds %2 cards; nothing was copied. --append adds "
                                  "the cards after them, with new keys")
                       .arg(result.targetPlace)
                       .arg(result.refusedCards));
        return 1;
    }
    // The output reads, for example, "Copied 30 cards and 4 pictures from a to b (made new),
    // keeping their keys."
    printOut(QStringLiteral("Copied %1 cards and %2 pictures from %3 to %4%5%6.\n")
                 .arg(result.cards)
                 .arg(result.pictures)
                 .arg(result.sourcePlace, result.targetPlace,
                      result.created ? QStringLiteral(" (made new)") : QString(),
                      result.renumbered ? QStringLiteral(", numbered after its cards")
                                        : QStringLiteral(", keeping their keys")));
    return 0;
}

} // namespace tools
