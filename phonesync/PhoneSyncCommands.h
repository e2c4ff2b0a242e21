#pragma once

class CardWindow;

// 与手机同步…: the sync of the card file with an address book on a CardDAV
// server, in a window of its own.
void phoneSyncCommand(CardWindow &window);
