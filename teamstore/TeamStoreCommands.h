#pragma once

class CardWindow;

// 连接团队名片库…: asks in a window of its own for a team's card database on a
// PostgreSQL server and lists its cards in the window.
void connectTeamCardsCommand(CardWindow &window);
