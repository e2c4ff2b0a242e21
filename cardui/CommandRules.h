#pragma once

#include <QString>

class CardWindow;

// Whether the window may run a command now. When it may not, a box captioned
// with the command says why (the card being edited must be saved or cancelled
// first; the file is damaged or read-only) and this returns false. writes:
// the command changes the open card file; whileEditing: it may run while a
// card is being added or modified.
bool commandAllowed(CardWindow &window, const QString &caption, bool writes, bool whileEditing);
