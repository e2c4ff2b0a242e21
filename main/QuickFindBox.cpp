/*
 * Wires the find box's close button and Return to its signals and filters the edit's keys so that
 * Escape closes the box.
 */
#include "QuickFindBox.h"

#include <QKeyEvent>

QuickFindBox::QuickFindBox(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    connect(ButClose, &QToolButton::clicked, this, &QuickFindBox::closeRequested);
    connect(EditFind, &QLineEdit::returnPressed, this, &QuickFindBox::accepted);
    EditFind->installEventFilter(this);
}

void QuickFindBox::showFound(int count)
{
    LabFound->setText(QString::number(count));
}

// Escape belongs to the box while its edit has the focus, ahead of any
// shortcut of the window.
bool QuickFindBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditFind &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            // The ShortcutOverride is accepted so that no window shortcut takes Escape.
            // closeRequested is emitted only on the KeyPress, so each press closes the box once.
            if (event->type() == QEvent::KeyPress)
                emit closeRequested();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
