#include "BackgroundWork.h"

#include "Abort.h"
#include "ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>

namespace widgets {

namespace {

int windowDelayMs = 400;

} // namespace

int progressWindowDelayMs()
{
    return windowDelayMs;
}

void setProgressWindowDelayMs(int delay)
{
    windowDelayMs = delay;
}

void WorkProgress::report(qint64 done, qint64 total)
{
    m_total.store(total);
    m_done.store(done);
}

std::function<bool(qint64, qint64)> WorkProgress::callback()
{
    return [this](qint64 done, qint64 total) {
        report(done, total);
        return !cancelled();
    };
}

void WorkProgress::stopIfCancelled() const
{
    if (cancelled())
        throw dataset::Abort();
}

void runWork(const QString &caption, const QString &text,
             const std::function<void(WorkProgress &)> &work)
{
    WorkProgress progress;
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &progress, &failure] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QWidget *active = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    QEventLoop loop;
    bool ended = false;
    QObject::connect(thread.get(), &QThread::finished, &loop, [&loop, &ended] {
        ended = true;
        loop.quit();
    });
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    thread->start();
    QTimer::singleShot(progressWindowDelayMs(), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended) {
        ProgressWindow window(caption, text, progress, active);
        window.show();
        loop.exec();
    }
    // Only an application that quits ends the loops before the work.
    if (!ended)
        progress.cancel();
    thread->wait();
    QGuiApplication::restoreOverrideCursor();
    if (active && active->isVisible())
        active->activateWindow();
    if (focus && focus->isVisible())
        focus->setFocus();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace widgets
