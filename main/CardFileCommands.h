#pragma once

class TfrmMain;

// 打开名片文件…: asks for a card file and lists its cards in the window; an
// old program's Access file is offered for conversion first.
void openCardFileCommand(TfrmMain &window);

// 新建名片文件…: asks for the name of a new card file, makes it with no cards
// and lists it in the window. An existing file is never replaced.
void newCardFileCommand(TfrmMain &window);

// 连接团队名片库…: asks in a window of its own for a team's card database on a
// PostgreSQL server and lists its cards in the window.
void connectTeamCardsCommand(TfrmMain &window);
