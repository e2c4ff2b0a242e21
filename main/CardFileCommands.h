#pragma once

class CardWindow;

// 打开名片文件…: asks for a card file and lists its cards in the window; an
// old program's Access file is offered for conversion first.
void openCardFileCommand(CardWindow &window);

// 新建名片文件…: asks for the name of a new card file, makes it with no cards
// and lists it in the window. An existing file is never replaced.
void newCardFileCommand(CardWindow &window);
