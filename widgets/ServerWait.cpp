/*
 * Hooks a Connection's wait callbacks so that, during a long server statement, the UI keeps
 * painting and a busy cursor shows. After a delay a modal ProgressWindow appears, and its cancel
 * is forwarded to the connection. waited() runs on each wait report and end() runs when the wait
 * ends, while m_waiting marks whether a wait is under way.
 */
#include "ServerWait.h"

#include "Application.h"
#include "Connection.h"
#include "PgConnection.h"
#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace widgets {

ServerWait::ServerWait(dataset::Connection &connection, QWidget *owner)
    : QObject(owner), m_connection(&connection), m_owner(owner),
      m_progress(std::make_unique<WorkProgress>())
{
    m_connection->OnServerWait = [this](int) { waited(); };
    m_connection->OnServerWaitEnded = [this] { end(); };
    m_connection->ServerWaitLimitMs = serverWaitLimitMs;
}

ServerWait::~ServerWait()
{
    // Clears the hooks so that the connection no longer calls into this object once it is gone.
    if (m_connection) {
        m_connection->OnServerWait = nullptr;
        m_connection->OnServerWaitEnded = nullptr;
        if (dataset::PgConnection *server = m_connection->server()) {
            server->OnWaiting = nullptr;
            server->OnWaitEnded = nullptr;
        }
    }
    end();
}

void ServerWait::waited()
{
    // Only the first report of a wait starts the timer and pushes the busy cursor, which end()
    // pops once.
    if (!m_waiting.isValid()) {
        m_waiting.start();
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    if (!m_window && m_waiting.elapsed() < progressWindowDelayMs()) {
        // The windows paint; what the user types waits for the end.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        return;
    }
    if (!m_window) {
        m_window =
            new ProgressWindow(Application::instance().Title(),
                               QStringLiteral("正在等待数据库服务器…"), *m_progress, m_owner);
        m_window->show();
    }
    // The modal window takes the input: only 取消 and painting get through.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The cancel reaches the connection once per wait, because later reports see m_cancelAsked
    // set.
    if (m_progress->cancelled() && !m_cancelAsked && m_connection) {
        m_cancelAsked = true;
        m_connection->cancel();
    }
}

void ServerWait::end()
{
    // The window holds a reference to *m_progress, so it is deleted before the progress is
    // replaced.
    delete m_window;
    m_window = nullptr;
    if (m_waiting.isValid())
        QGuiApplication::restoreOverrideCursor();
    m_waiting.invalidate();
    m_cancelAsked = false;
    // A fresh WorkProgress makes the next wait start uncancelled.
    m_progress = std::make_unique<WorkProgress>();
}

} // namespace widgets
