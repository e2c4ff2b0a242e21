#pragma once

#include "ui_ProgressWindow.h"

#include <QDialog>
#include <QTimer>

namespace widgets {

class WorkProgress;

// The window over work that runs off the UI thread: what the work does, its
// progress and 取消. Escape and the close box cancel too. It stays up, modal,
// until its owner ends it when the work has ended.
class ProgressWindow : public QDialog, public Ui::ProgressWindow
{
    Q_OBJECT
public:
    ProgressWindow(const QString &caption, const QString &text, WorkProgress &progress,
                   QWidget *parent = nullptr);

    // How often the bar follows the work.
    static constexpr int pollMs = 50;

    void reject() override;

private:
    void showProgress();

    WorkProgress &m_progress;
    QTimer m_poll;
};

} // namespace widgets
