#pragma once

#include <QString>

class QKeyEvent;

namespace widgets {

// The characters a key press types, as a key-press handler sees them: printable
// text, and the control codes of Backspace (8), Enter (13), Escape (27) and
// Ctrl with a letter (1 to 26). Empty for keys that type nothing (arrows, Tab,
// function keys, accelerators).
QString typedCharacters(const QKeyEvent *event);

// The control codes that typed keys produce and the controls act on.
constexpr char16_t selectAllKey = 1; // Ctrl+A
constexpr char16_t copyKey = 3;      // Ctrl+C
constexpr char16_t backspaceKey = 8;
constexpr char16_t carriageReturn = 13;
constexpr char16_t pasteKey = 22; // Ctrl+V
constexpr char16_t cutKey = 24;   // Ctrl+X
constexpr char16_t escapeKey = 27;

} // namespace widgets
