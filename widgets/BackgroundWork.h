#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace widgets {

// What work running off the UI thread shares with the window: the work
// reports how far it has come and asks whether the user cancelled; the window
// shows the one and sets the other. Every call is safe from any thread.
class WorkProgress
{
public:
    // done of total steps; a total of 0 or less is unknown, and the bar then
    // only shows that the work goes on.
    void report(qint64 done, qint64 total);
    bool cancelled() const { return m_cancelled.load(); }
    // Ends the work with dataset::Abort once the user has cancelled: the
    // handler that started it stops there and shows no error.
    void stopIfCancelled() const;

    // The two in one call, for operations that take a progress function:
    // it reports done of total and answers whether to go on.
    std::function<bool(qint64 done, qint64 total)> callback();

    void cancel() { m_cancelled.store(true); }
    qint64 done() const { return m_done.load(); }
    qint64 total() const { return m_total.load(); }

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancelled{false};
};

// How long work runs before its progress window shows: 400 ms, unless a
// test that must reach the window before the work ends sets it shorter.
int progressWindowDelayMs();
void setProgressWindowDelayMs(int delay);

// Runs work on a thread of its own and returns when it has ended, running the
// event loop meanwhile: the windows paint and timers fire, so the program
// never stops answering. For the first moment what the user types waits for
// the end; when the work lasts longer, a modal progress window (caption, text,
// a bar and 取消) shows until the work ends, cancelled or not. The work reads
// no widgets. An exception it throws is thrown again here, on the UI thread,
// so that the handler's guard shows it.
void runWork(const QString &caption, const QString &text,
             const std::function<void(WorkProgress &)> &work);

// runWork for work that returns a result, which this returns.
template <typename Work>
auto runInBackground(const QString &caption, const QString &text, Work work)
{
    using Result = std::invoke_result_t<Work &, WorkProgress &>;
    if constexpr (std::is_void_v<Result>) {
        runWork(caption, text, work);
    } else {
        std::optional<Result> result;
        runWork(caption, text, [&](WorkProgress &progress) { result.emplace(work(progress)); });
        return std::move(*result);
    }
}

} // namespace widgets
