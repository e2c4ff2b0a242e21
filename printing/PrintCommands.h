#pragma once

class CardWindow;

// 打印…: the print window over the cards the main window lists.
void printCardsCommand(CardWindow &window);
