#pragma once

#include "ui_QuickFindBox.h"

#include <QFrame>

// The find-as-you-type box: an edit, the number of cards found and a close
// button, shown over the top-right corner of the card grid. It only reports
// what the user does; CardListOrder does the finding.
class QuickFindBox : public QFrame, public Ui::QuickFindBox
{
    Q_OBJECT
public:
    explicit QuickFindBox(QWidget *parent = nullptr);

    void showFound(int count);

signals:
    // Escape in the edit or the close button.
    void closeRequested();
    // Enter in the edit.
    void accepted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
