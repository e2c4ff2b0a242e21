#include "PrintCommands.h"

#include "CardStore.h"
#include "CardWindow.h"
#include "PrintWindow.h"

void printCardsCommand(CardWindow &window)
{
    // Cards narrowed by the find box are the ones listed: those are printed,
    // not all that the list's statement gives.
    const std::optional<std::vector<qint64>> found = window.foundCardIds();
    PrintWindow print(window.cardFilePath(), window.listStatement(), window.listParameters(),
                      window.listedCount(), found || window.listStatement() != store::baseStatement,
                      &window);
    print.setSelectedCards(window.selectedCardIds());
    if (found)
        print.setFoundCards(std::vector<long long>(found->begin(), found->end()));
    print.Preview();
    print.exec();
}
