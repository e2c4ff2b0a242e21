/*
 * Times the main window's duplicates command, shown offscreen, against tools::duplicateReport over
 * the same card file, once per run. Each run first builds the tool's report. It then runs the
 * command under a TickWatch and checks that a visible DuplicatesWindow child appeared. Finally it
 * reads that window's model counts, deletes the window, and fails if the application recorded box
 * failures.
 */
#include "DuplicatesWindowBench.h"

#include "Application.h"
#include "BenchSupport.h"
#include "CardWindowCommands.h"
#include "DuplicateReport.h"
#include "DuplicatesModel.h"
#include "DuplicatesWindow.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// The longest time between two ticks of a 5 ms timer: how long the event
// loop was kept from running.
class TickWatch
{
public:
    // The clock starts with the timer, so the first gap counts from construction. Ticks come only
    // while the event loop runs, so a 120 ms block shows as a gap of about 120 ms.
    TickWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

int duplicatesWindowBench(int count, const QString &benchFile)
{
    ensureBenchFile(count, benchFile);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    widgets::Application::instance().requireAnswers(true);

    TfrmMain window(benchFile);
    window.show();
    std::vector<double> ours;
    std::vector<double> tool;
    std::vector<qint64> stalls;
    int groups = 0;
    int cards = 0;
    for (int run = 0; run < runs; ++run) {
        const auto toolStart = std::chrono::steady_clock::now();
        tools::duplicateReport(benchFile, tools::ReportFormat::Table);
        tool.push_back(msSince(toolStart));
        DuplicatesWindow *shown = nullptr;
        {
            TickWatch watch;
            const auto start = std::chrono::steady_clock::now();
            // The command returns once the window is shown.
            duplicatesCommand(window);
            shown = window.findChild<DuplicatesWindow *>();
            if (!shown || !shown->isVisible())
                throw std::runtime_error("the duplicates window did not show");
            // Lets queued events, the watch's ticks among them, run before the time and the stall
            // are taken.
            QApplication::processEvents();
            ours.push_back(msSince(start));
            stalls.push_back(watch.longestMs());
        }
        groups = shown->model()->groupCount();
        cards = shown->model()->rowCount();
        // Deleted so that the next run's findChild finds only that run's window. The counts were
        // read just before.
        delete shown;
        if (!widgets::Application::instance().takeBoxFailures().isEmpty())
            throw std::runtime_error("a box showed");
    }
    std::printf("cards: %d\n", count);
    std::printf("groups: %d, cards in them: %d\n", groups, cards);
    for (int run = 0; run < runs; ++run)
        std::printf("run %d: window %.1f ms (longest stall of the event loop %lld ms), "
                    "namecards-db duplicates %.1f ms\n",
                    run + 1, ours[std::size_t(run)],
                    static_cast<long long>(stalls[std::size_t(run)]), tool[std::size_t(run)]);
    std::printf("longest stall of the event loop: %lld ms\n",
                static_cast<long long>(*std::max_element(stalls.begin(), stalls.end())));
    std::printf("duplicates window: %.1f ms, %.1f ms, ratio %.2f\n", median(ours), median(tool),
                median(ours) / median(tool));
    return 0;
}

} // namespace bench
