#pragma once

#include "BackgroundWork.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace dataset {
class Connection;
}

namespace widgets {

class ProgressWindow;

// The busy window of a statement that waits for a server: once a statement
// has waited serverWaitWindowDelayMs, a modal progress window with 取消
// shows and the windows paint again while the statement goes on; 取消 asks
// the server to stop the statement, which then fails as cancelled. The window
// goes when the statement ends. It watches the connection from construction.
class ServerWait : public QObject
{
    Q_OBJECT
public:
    static constexpr int serverWaitWindowDelayMs = 2000;

    ServerWait(dataset::Connection &connection, QWidget *owner);
    ~ServerWait() override;

    // The window while it shows, else nullptr.
    ProgressWindow *window() const { return m_window; }

private:
    void waited(int waitedMs);
    void end();

    dataset::Connection &m_connection;
    QPointer<QWidget> m_owner;
    std::unique_ptr<WorkProgress> m_progress;
    ProgressWindow *m_window = nullptr;
    bool m_cancelAsked = false;
    int m_lastWaitedMs = 0;
    // Runs out when no wait has been reported for a while: the statement
    // ended.
    QTimer m_ended;
};

} // namespace widgets
