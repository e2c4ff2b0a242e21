#pragma once

#include <QStyledItemDelegate>
#include <functional>

class QKeyEvent;

namespace widgets {

// A grid's cell editor that only shows a value: it takes no text, so no cell
// is ever changed from the grid. Its keys go to keyPress first, which returns
// true for the keys it has handled.
class CellViewerDelegate : public QStyledItemDelegate
{
public:
    CellViewerDelegate(QObject *parent, std::function<bool(QKeyEvent *)> keyPress);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override;
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QKeyEvent *)> m_keyPress;
};

} // namespace widgets
