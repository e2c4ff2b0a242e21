#pragma once

#include "BackgroundWork.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>

namespace dataset {
class Connection;
}

namespace widgets {

class ProgressWindow;

// The busy window of a statement that waits for a server. From the first
// moment of the wait the windows paint and timers fire, while what the user
// types waits for the end; once the statement has waited
// progressWindowDelayMs(), a modal progress window with 取消 shows. 取消 asks
// the server to stop the statement and gives the connection up when the
// server does not answer, so that the statement fails as cancelled at once.
// A statement that hears nothing from the server for serverWaitLimitMs is
// given up too. The window goes as soon as the statement ends, before the
// program says how it ended. It watches the connection from construction.
class ServerWait : public QObject
{
    Q_OBJECT
public:
    static constexpr int serverWaitLimitMs = 30000;

    ServerWait(dataset::Connection &connection, QWidget *owner);
    ~ServerWait() override;

    // The window while it shows, else nullptr.
    ProgressWindow *window() const { return m_window; }

private:
    void waited();
    void end();

    // The connection may go first when the window closes: its owner is
    // released before this.
    QPointer<dataset::Connection> m_connection;
    QPointer<QWidget> m_owner;
    std::unique_ptr<WorkProgress> m_progress;
    ProgressWindow *m_window = nullptr;
    bool m_cancelAsked = false;
    // Runs from the first report of the statement's wait.
    QElapsedTimer m_waiting;
};

} // namespace widgets
