/*
 * A modal progress dialog that polls a shared WorkProgress every pollMs milliseconds. A cancel
 * request sets a flag on that WorkProgress instead of closing the window.
 */
#include "ProgressWindow.h"

#include "BackgroundWork.h"

#include <algorithm>

namespace widgets {

ProgressWindow::ProgressWindow(const QString &caption, const QString &text, WorkProgress &progress,
                               QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_progress(progress)
{
    setupUi(this);
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    label->setText(text);
    connect(cancelButton, &QPushButton::clicked, this, &ProgressWindow::reject);
    connect(&m_poll, &QTimer::timeout, this, &ProgressWindow::showProgress);
    m_poll.start(pollMs);
    // Shows the current state at once instead of after the first poll.
    showProgress();
}

// Cancelling only asks the work to stop: the window stays until it has.
void ProgressWindow::reject()
{
    // Once the flag is set, a second cancel from Escape or the close box changes nothing.
    if (m_progress.cancelled())
        return;
    m_progress.cancel();
    label->setText(QStringLiteral("正在取消…"));
    cancelButton->setEnabled(false);
}

void ProgressWindow::showProgress()
{
    const qint64 total = m_progress.total();
    if (total <= 0) {
        // A range of 0 to 0 shows a busy bar with no value.
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, 100);
    // Example: 30 done of 120 shows 25, and the clamp keeps a count past the total at 100.
    bar->setValue(int(std::clamp<qint64>(m_progress.done() * 100 / total, 0, 100)));
}

} // namespace widgets
