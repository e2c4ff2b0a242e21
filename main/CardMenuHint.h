#pragma once

#include <QLabel>
#include <QString>

class QAbstractScrollArea;

// The one-time hint that the card menu, where the import, export, scan and
// quick find are, opens with a right click on the card list. It shows over
// the foot of the list at a user's first start, goes at the first click or
// key anywhere in the program (which still goes where it was meant to), and
// is never shown to that user again: the user's settings remember it.
class CardMenuHint : public QLabel
{
    Q_OBJECT
public:
    static inline const QString text =
        QStringLiteral("右键单击名片列表可打开名片菜单：导入、导出、扫描、快速查找……");

    // Shows the hint over the window's card list (its DBGrid1) unless the
    // user's settings say it was seen.
    static void offer(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CardMenuHint(QWidget &window, QAbstractScrollArea &list);
    void place();
    void dismiss();

    QAbstractScrollArea &m_list;
};
