#include "CellViewerDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace widgets {

CellViewerDelegate::CellViewerDelegate(QObject *parent, std::function<bool(QKeyEvent *)> keyPress)
    : QStyledItemDelegate(parent), m_keyPress(std::move(keyPress))
{
}

QWidget *CellViewerDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setReadOnly(true);
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    editor->setAcceptDrops(false);
    return editor;
}

bool CellViewerDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_keyPress(static_cast<QKeyEvent *>(event)))
        return true;
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace widgets
