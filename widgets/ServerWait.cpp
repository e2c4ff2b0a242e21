#include "ServerWait.h"

#include "Application.h"
#include "Connection.h"
#include "ProgressWindow.h"

#include <QCoreApplication>

namespace widgets {

namespace {

// The connection reports a wait about every tenth of a second; a pause well
// beyond that means the statement is over.
constexpr int endedAfterMs = 400;

} // namespace

ServerWait::ServerWait(dataset::Connection &connection, QWidget *owner)
    : QObject(owner), m_connection(connection), m_owner(owner),
      m_progress(std::make_unique<WorkProgress>())
{
    m_ended.setSingleShot(true);
    m_ended.setInterval(endedAfterMs);
    connect(&m_ended, &QTimer::timeout, this, &ServerWait::end);
    m_connection.OnServerWait = [this](int waitedMs) { waited(waitedMs); };
}

ServerWait::~ServerWait()
{
    m_connection.OnServerWait = nullptr;
    delete m_window;
}

void ServerWait::waited(int waitedMs)
{
    // A wait that counts from less than the last one belongs to another
    // statement: the last one's window, cancelled or not, has done its work.
    if (waitedMs < m_lastWaitedMs)
        end();
    m_lastWaitedMs = waitedMs;
    if (waitedMs < serverWaitWindowDelayMs)
        return;
    m_ended.start();
    if (!m_window) {
        m_window =
            new ProgressWindow(Application::instance().Title(),
                               QStringLiteral("正在等待数据库服务器…"), *m_progress, m_owner);
        m_window->show();
    }
    // The modal window takes the input: only 取消 and painting get through.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (m_progress->cancelled() && !m_cancelAsked) {
        m_cancelAsked = true;
        m_connection.cancel();
    }
}

void ServerWait::end()
{
    delete m_window;
    m_window = nullptr;
    m_cancelAsked = false;
    m_lastWaitedMs = 0;
    m_progress = std::make_unique<WorkProgress>();
}

} // namespace widgets
