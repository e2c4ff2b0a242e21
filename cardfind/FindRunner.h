#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cardfind {

class CardFind;

// Runs the finds of a CardFind on a thread of its own, newest text first: a
// text asked for while a find runs cancels that find, and of the texts that
// wait only the newest is found. The result comes back through found(), in
// the thread the runner lives in.
class FindRunner : public QObject
{
    Q_OBJECT
public:
    using Rows = std::shared_ptr<const std::vector<int>>; // CardFind::Rows

    explicit FindRunner(CardFind &engine, QObject *parent = nullptr);
    ~FindRunner() override;

    void request(const QString &text);
    // Ends the running find, drops the waiting text and returns once the
    // worker is idle: call it before the rows change. Takes no longer than
    // the find needs to see its flag (a slice of some thousand rows).
    void stop();

signals:
    void found(const QString &text, cardfind::FindRunner::Rows rows);

private:
    void run();

    CardFind &m_engine;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QString m_text;
    bool m_waiting = false;
    bool m_busy = false;
    bool m_quit = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace cardfind

Q_DECLARE_METATYPE(cardfind::FindRunner::Rows)
