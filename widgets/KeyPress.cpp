/*
 * Turns a key event into the characters a control should act on: editing keys and Ctrl with a
 * letter become control codes, and any other control characters are dropped.
 */
#include "KeyPress.h"

#include <QKeyEvent>

namespace widgets {

QString typedCharacters(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Chords with Alt or Meta are accelerators and type nothing.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return QString();
    switch (event->key()) {
    case Qt::Key_Backspace:
        return QString(QChar(backspaceKey));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(carriageReturn));
    case Qt::Key_Escape:
        return QString(QChar(escapeKey));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QString();
    default:
        break;
    }
    if ((modifiers & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return QString(QChar(selectAllKey + (event->key() - Qt::Key_A)));
    QString text = event->text();
    // Drops control characters below 0x20 and DEL, so plain text only ever adds printable
    // characters.
    text.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7F; });
    return text;
}

} // namespace widgets
