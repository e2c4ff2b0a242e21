#pragma once

class CardWindow;

// 打印…: the print window over the cards the main window lists, or those
// selected in it, or a group's.
void printCardsCommand(CardWindow &window);
