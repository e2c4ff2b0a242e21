#include "PrintCommands.h"

#include "CardStore.h"
#include "CardWindow.h"
#include "PrintWindow.h"

void printCardsCommand(CardWindow &window)
{
    PrintWindow print(window.cardFilePath(), window.listStatement(), window.listParameters(),
                      window.listedCount(), window.listStatement() != store::baseStatement,
                      &window);
    print.setSelectedCards(window.selectedCardIds());
    print.Preview();
    print.exec();
}
