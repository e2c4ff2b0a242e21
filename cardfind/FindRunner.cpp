/*
 * Runs CardFind's finds on one worker thread that sleeps on m_wake, takes the newest text under
 * m_lock, finds it unlocked and emits found unless a newer text arrived meanwhile; stop and the
 * destructor raise m_stop and wait for the worker.
 */
#include "FindRunner.h"

#include "CardFind.h"

namespace cardfind {

FindRunner::FindRunner(CardFind &engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_thread([this] { run(); })
{
    qRegisterMetaType<Rows>();
}

FindRunner::~FindRunner()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void FindRunner::request(const QString &text)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_text = text;
        m_waiting = true;
        // Overwriting m_text keeps only the newest text; m_cancel ends the find under way.
        m_cancel = true;
    }
    m_wake.notify_one();
}

void FindRunner::stop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_waiting = false;
    m_stop = true;
    m_idle.wait(lock, [this] { return !m_busy; });
    m_stop = false;
}

void FindRunner::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_waiting || m_quit; });
        if (m_quit)
            return;
        const QString text = m_text;
        m_waiting = false;
        m_cancel = false;
        m_busy = true;
        lock.unlock();
        Rows rows;
        const bool done = m_engine.find(text, rows, m_cancel, m_stop);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
        // A find overtaken by a newer text is dropped unreported.
        if (done && !m_waiting) {
            // Unlocked: a receiver connected directly may ask for more.
            lock.unlock();
            emit found(text, rows);
            lock.lock();
        }
    }
}

} // namespace cardfind
