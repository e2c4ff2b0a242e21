/*
 * Times the import and the export through the program's own windows, offscreen, against
 * namecards-db doing the same work as a child process, and notes the longest event-loop stall of
 * each window run. Boxes and file dialogs are answered in advance through widgets::Application;
 * whenShown polls for the modal ImportWindow or ExportWindow and clicks its button, and a finished
 * handler stops the clock and the StallWatch. checkBoxes then throws with any box failures the
 * application collected. idleStall, measured in the same process, gives the floor the stalls are
 * printed against.
 */
#include "BenchWindowTransfer.h"

#include "Application.h"
#include "BenchSupport.h"
#include "BenchTransfer.h"
#include "CardTransferCommands.h"
#include "ExportWindow.h"
#include "ImportWindow.h"
#include "Query.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

// Runs act on the window of type Window once it is the active modal one.
template <typename Window> void whenShown(std::function<void(Window &)> act)
{
    // The dialog does not exist yet when whenShown is called, so a timer polls every millisecond
    // from within the modal loop the command opens, and deletes itself once it has acted.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        // Any other modal widget on top, such as a box, is passed over until the wanted window is
        // the active one.
        if (auto *window = qobject_cast<Window *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*window);
        }
    });
    poll->start(1);
}

void checkBoxes()
{
    const QStringList failures = widgets::Application::instance().takeBoxFailures();
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

struct WindowRun
{
    double ms = 0;
    double stallMs = 0;
};

// The program's windows offscreen, with every box answered in advance.
class OffscreenApplication
{
public:
    OffscreenApplication()
    {
        // Set before the QApplication is made, as Qt chooses the platform when the application
        // starts.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
        widgets::Application::instance().requireAnswers(true);
    }

private:
    // argc and argv are members so they last as long as the QApplication that keeps references to
    // them; m_name holds the 15 characters of the name and its closing null.
    int m_argc = 1;
    char m_name[16] = "namecards-bench";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

void printRuns(const char *what, const std::vector<ChildRun> &tool,
               const std::vector<WindowRun> &window, const std::vector<double> &reloadMs,
               double idleMs)
{
    std::vector<double> toolMs;
    std::vector<double> windowMs;
    double stall = 0;
    // tool and window need the same number of runs, and reloadMs either none or as many.
    for (std::size_t run = 0; run < tool.size(); ++run) {
        std::printf("run %zu: namecards-db %s %.1f ms, through the window %.1f ms (longest "
                    "stall %.1f ms)",
                    run + 1, what, tool[run].ms, window[run].ms, window[run].stallMs);
        if (!reloadMs.empty())
            std::printf(", then the list of all cards reloaded in %.1f ms", reloadMs[run]);
        std::printf("\n");
        toolMs.push_back(tool[run].ms);
        windowMs.push_back(window[run].ms);
        // The stall printed is the worst of all runs, not a median.
        stall = std::max(stall, window[run].stallMs);
    }
    std::printf("namecards-db %s median: %.1f ms\n", what, median(toolMs));
    std::printf("window %s median: %.1f ms\n", what, median(windowMs));
    if (!reloadMs.empty())
        std::printf("list reload median: %.1f ms\n", median(reloadMs));
    std::printf("longest event-loop stall: %.1f ms (idle loop beside a busy thread, same run: "
                "%.1f ms)\n",
                stall, idleMs);
    std::printf("window %s ratio: %.2f\n", what, median(windowMs) / median(toolMs));
}

} // namespace

int importWindowBench(int count, const QString &cardFile)
{
    const QString folder = QFileInfo(cardFile).absolutePath();
    const QString csv = makeCsv(cardFile, count);
    const QString windowTarget = folder + QStringLiteral("/bench-import-window.mdb");
    OffscreenApplication application;
    widgets::Application &app = widgets::Application::instance();
    StallWatch watch;
    const double idleMs = idleStall(watch);
    std::vector<ChildRun> toolRuns;
    std::vector<WindowRun> windowRuns;
    std::vector<double> reloadMs;
    for (int run = 0; run < transferRuns; ++run) {
        const QString target = emptyCardFile(folder);
        // The tool imports into its own target, so the window gets a separate empty file, renamed
        // to windowTarget.
        toolRuns.push_back(runChild({tool(), "import", local(target), local(csv)}));

        QFile::remove(windowTarget);
        if (!QFile::rename(emptyCardFile(folder), windowTarget))
            throw std::runtime_error("cannot make the window's card file");
        TfrmMain window(windowTarget);
        window.show();
        // As the user sees it before choosing the item: painted once.
        window.repaint();
        // As the user sees it before choosing the item: painted once.
        window.repaint();
        // The box reporting the imported count must appear with this title and text, and is
        // answered Ok.
        app.expectBox({QStringLiteral("导入名片"),
                       QStringLiteral("导入了 %1 张名片，拒绝了 0 张。").arg(count),
                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                      QMessageBox::Ok);
        // From the window's opening with the file to its closing once the
        // cards are written: the preview, then 导入 at once.
        QElapsedTimer clock;
        WindowRun measured;
        double closedAt = 0;
        // Found from within importFilesCommand's modal loop; the finished handler is connected
        // before the import button is clicked, so the closing time is always recorded.
        whenShown<ImportWindow>([&](ImportWindow &import) {
            QObject::connect(&import, &QDialog::finished, [&] {
                measured.ms = double(clock.nsecsElapsed()) / 1e6;
                measured.stallMs = watch.stop();
                closedAt = measured.ms;
            });
            import.ButImport->click();
        });
        clock.start();
        watch.start();
        importFilesCommand(window, {csv});
        // Time from the dialog's closing until importFilesCommand returns, counted as the reload
        // of the card list.
        reloadMs.push_back(double(clock.nsecsElapsed()) / 1e6 - closedAt);
        checkBoxes();
        // The main window must list exactly the cards imported.
        if (window.cardQuery().RecordCount() != count)
            throw std::runtime_error("the window does not list the imported cards");
        windowRuns.push_back(measured);
    }
    QFile::remove(windowTarget);
    QFile::remove(folder + QStringLiteral("/bench-import-target.mdb"));
    std::printf("cards: %d (CSV of %.1f MiB)\n", count,
                double(QFileInfo(csv).size()) / (1024.0 * 1024.0));
    printRuns("import", toolRuns, windowRuns, reloadMs, idleMs);
    return 0;
}

int exportWindowBench(int count, const QString &cardFile)
{
    const QString folder = QFileInfo(cardFile).absolutePath();
    const QString toolOut = folder + QStringLiteral("/bench-export-tool.csv");
    const QString windowOut = folder + QStringLiteral("/bench-export-window.csv");
    OffscreenApplication application;
    widgets::Application &app = widgets::Application::instance();
    TfrmMain window(cardFile);
    window.show();
    window.repaint();
    window.repaint();
    // The count the main window lists, which the export box's expected text must carry.
    const int listed = window.cardQuery().RecordCount();
    StallWatch watch;
    // Measured with the main window already open and painted, as during the export runs.
    const double idleMs = idleStall(watch);
    std::vector<ChildRun> toolRuns;
    std::vector<WindowRun> windowRuns;
    for (int run = 0; run < transferRuns; ++run) {
        QFile::remove(toolOut);
        toolRuns.push_back(runChild({tool(), "export", local(cardFile), local(toolOut)}));

        QFile::remove(windowOut);
        // The save dialog is answered with windowOut, and the box must name the listed count and
        // that path.
        app.expectFileDialog({widgets::FileDialogContent::Kind::Save, QStringLiteral("导出名片"),
                              ExportWindow::fileTypes(), QString(), true, QString()},
                             {windowOut});
        app.expectBox({QStringLiteral("导出名片"),
                       QStringLiteral("导出了 %1 张名片到 '%2'。").arg(listed).arg(windowOut),
                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                      QMessageBox::Ok);
        QElapsedTimer clock;
        WindowRun measured;
        whenShown<ExportWindow>([&](ExportWindow &exportWindow) {
            QObject::connect(&exportWindow, &QDialog::finished, [&] {
                measured.ms = double(clock.nsecsElapsed()) / 1e6;
                measured.stallMs = watch.stop();
            });
            // Unlike the import, the clock starts only once the export window is shown, so it
            // times the export from the click.
            clock.start();
            watch.start();
            exportWindow.ButExport->click();
        });
        exportCardsCommand(window);
        checkBoxes();
        // Equal sizes serve as the check that both exports wrote the same cards.
        if (QFileInfo(windowOut).size() != QFileInfo(toolOut).size())
            throw std::runtime_error("the window's export differs from the tool's");
        windowRuns.push_back(measured);
    }
    QFile::remove(toolOut);
    QFile::remove(windowOut);
    std::printf("cards: %d (%d listed)\n", count, listed);
    printRuns("export", toolRuns, windowRuns, {}, idleMs);
    return 0;
}

} // namespace bench
