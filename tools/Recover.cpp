// namecards-db recover FILE OUT

#include "CardRecovery.h"
#include "Commands.h"
#include "Error.h"

namespace tools {

// Takes raw byte arguments, accepts no options and requires exactly FILE and OUT. The count
// printed is the one recoverCardFile returns, and its errors propagate to the caller.
int runRecover(const Arguments &arguments)
{
    const Words words(arguments.bytes);
    words.allowOptions({});
    const QByteArrayList files = words.files("recover", 2, "FILE and OUT");
    const int cards = cardfile::recoverCardFile(files.at(0), files.at(1));
    printOut(QStringLiteral("Recovered %1 cards from %2 into %3.\n")
                 .arg(cards)
                 .arg(cardfile::displayName(files.at(0)), cardfile::displayName(files.at(1))));
    return 0;
}

} // namespace tools
