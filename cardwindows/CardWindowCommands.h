#pragma once

class CardWindow;

// 已删除的名片…: the deleted cards of the open card file, to restore or to
// remove for good; the main list follows each change.
void deletedCardsCommand(CardWindow &window);

// 查找重复名片…: finds the probable duplicates off the UI thread, then shows
// them in groups to merge; the main list follows each merge.
void duplicatesCommand(CardWindow &window);

// 检查名片文件…: checks the open card file off the UI thread and lists its
// problems; a damaged file can be recovered to a new file, which the window
// then offers to open.
void checkCardFileCommand(CardWindow &window);
