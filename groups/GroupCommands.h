#pragma once

class CardWindow;

// The card menu's commands of groups and of the selected cards. Those that
// act on the selected cards say so when none is selected.

// 分组…: the 分组 window beside the main window, opened or brought forward.
void groupsCommand(CardWindow &window);

// 加入分组…: the groups as check boxes, with 新建分组…; the selected cards
// join the checked groups.
void addToGroupsCommand(CardWindow &window);

// 移出分组…: the groups that hold any of the selected cards as check boxes;
// the cards leave the checked groups and stay in the card file.
void removeFromGroupsCommand(CardWindow &window);

// 删除选中的名片…: asks "确实要删除选中的 N 张名片吗？" and marks the
// selected cards deleted in one transaction; 已删除的名片… restores them.
void deleteSelectedCardsCommand(CardWindow &window);

// 导出选中的名片…: the export window with only the selected cards.
void exportSelectedCardsCommand(CardWindow &window);
