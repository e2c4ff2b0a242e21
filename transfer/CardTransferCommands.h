#pragma once

#include <QStringList>

class CardWindow;

// 导入名片…: asks for the files to import and opens the import window with
// them.
void importCardsCommand(CardWindow &window);

// Opens the import window with the given files (dropped on the main window,
// say). Once it has imported them, the window lists all live cards again and
// a message says how many cards were imported and how many refused.
void importFilesCommand(CardWindow &window, const QStringList &files);

// 导出名片…: the export window over the cards the main window lists.
void exportCardsCommand(CardWindow &window);
