#include "Abort.h"
#include "Application.h"
#include "BackgroundWork.h"
#include "DataSetError.h"
#include "ProgressWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

using widgets::Application;
using widgets::ProgressWindow;
using widgets::WorkProgress;

namespace {

// Long enough for any step of these tests, short enough that a fault ends
// the test instead of hanging it.
constexpr int patienceMs = 10000;

// Keeps work going until the condition holds, or for patienceMs; true when the
// condition held.
bool workUntil(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > patienceMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

ProgressWindow *progressWindow()
{
    return qobject_cast<ProgressWindow *>(QApplication::activeModalWidget());
}

// Watches from the event loop for the progress window and acts on it once
// the condition on it holds.
class WindowWatcher : public QObject
{
public:
    WindowWatcher(std::function<bool(ProgressWindow *)> condition,
                  std::function<void(ProgressWindow *)> action)
        : m_condition(std::move(condition)), m_action(std::move(action))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            ProgressWindow *window = progressWindow();
            if (!window || !window->isVisible() || !m_condition(window))
                return;
            m_poll.stop();
            m_action(window);
        });
        m_poll.start(5);
    }

private:
    std::function<bool(ProgressWindow *)> m_condition;
    std::function<void(ProgressWindow *)> m_action;
    QTimer m_poll;
};

} // namespace

class TestBackgroundWork : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shortWorkReturnsItsResult();
    void cancelStopsTheWork_data();
    void cancelStopsTheWork();
    void errorArrivesOnTheUiThread();
    void timersRunWhileWorking();
};

void TestBackgroundWork::init()
{
    Application::instance().requireAnswers(true);
}

void TestBackgroundWork::cleanup()
{
    const QStringList failures = Application::instance().takeBoxFailures();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Work that ends at once hands its result back and shows no window; it ran on
// another thread.
void TestBackgroundWork::shortWorkReturnsItsResult()
{
    int windowsShown = 0;
    WindowWatcher watcher([](ProgressWindow *) { return true; },
                          [&windowsShown](ProgressWindow *) { ++windowsShown; });
    QThread *ranOn = nullptr;

    const QString result = widgets::runInBackground(
        QStringLiteral("导入名片"), QStringLiteral("正在导入名片…"), [&ranOn](WorkProgress &) {
            ranOn = QThread::currentThread();
            return QStringLiteral("三张");
        });

    QCOMPARE(result, QStringLiteral("三张"));
    QVERIFY(ranOn && ranOn != QThread::currentThread());
    QCOMPARE(windowsShown, 0);
}

// The window shows the caption, the text and the progress the work reports;
// the user's cancel (取消, Escape or the close box) reaches the work, which
// stops, and the handler ends without an error. The window stays until the
// work has stopped.
void TestBackgroundWork::cancelStopsTheWork_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("取消") << QStringLiteral("button");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

void TestBackgroundWork::cancelStopsTheWork()
{
    QFETCH(QString, how);
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> windowStillUp{false};
    QString caption, text, textAfterCancel;
    QStringList accessibleNames;
    int barValue = -1;
    Qt::WindowModality modality = Qt::NonModal;
    WindowWatcher watcher(
        [](ProgressWindow *window) { return window->bar->value() == 50; },
        [&](ProgressWindow *window) {
            caption = window->windowTitle();
            text = window->label->text();
            barValue = window->bar->value();
            modality = window->windowModality();
            for (QWidget *control : {static_cast<QWidget *>(window->bar),
                                     static_cast<QWidget *>(window->cancelButton)})
                accessibleNames.append(
                    QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name));
            if (how == QLatin1String("button"))
                window->cancelButton->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->close();
            textAfterCancel = window->label->text();
        });

    bool aborted = false;
    try {
        widgets::runWork(QStringLiteral("导入名片"), QStringLiteral("正在导入名片…"),
                         [&](WorkProgress &progress) {
                             // As an operation that takes a progress function
                             // calls it.
                             const auto goOn = progress.callback();
                             sawCancel = workUntil([&goOn] { return !goOn(50, 100); });
                             windowStillUp = progressWindow() != nullptr;
                             progress.stopIfCancelled();
                         });
    } catch (const dataset::Abort &) {
        aborted = true;
    }

    QVERIFY(sawCancel);
    QVERIFY(aborted);
    QVERIFY(windowStillUp);
    QCOMPARE(caption, QStringLiteral("导入名片"));
    QCOMPARE(text, QStringLiteral("正在导入名片…"));
    QCOMPARE(barValue, 50);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(accessibleNames, (QStringList{QStringLiteral("进度"), QStringLiteral("取消")}));
    QCOMPARE(textAfterCancel, QStringLiteral("正在取消…"));
    QVERIFY(!progressWindow());
}

// An error of the work is thrown again on the UI thread, where the guard
// shows it in the error box.
void TestBackgroundWork::errorArrivesOnTheUiThread()
{
    Application &application = Application::instance();
    application.expectBox({application.Title(), QStringLiteral("磁盘已满."), QMessageBox::Critical,
                           QMessageBox::Ok, QMessageBox::Ok},
                          QMessageBox::Ok);
    QThread *caughtOn = nullptr;
    application.Guard([&caughtOn] {
        try {
            widgets::runWork(
                QStringLiteral("导出名片"), QStringLiteral("正在导出名片…"),
                [](WorkProgress &) { throw dataset::DataSetError(QStringLiteral("磁盘已满")); });
        } catch (...) {
            caughtOn = QThread::currentThread();
            throw;
        }
    });
    QCOMPARE(caughtOn, QThread::currentThread());
    QCOMPARE(caughtOn, qApp->thread());
}

// The UI thread's timers go on firing while the work runs, before and after
// its window shows: the work here lasts until the UI thread has counted the
// ticks of a 10 ms timer for a second. The longest gap between two ticks is
// printed, not judged: on a busy machine the system alone makes gaps of that
// size.
void TestBackgroundWork::timersRunWhileWorking()
{
    constexpr int ticksWanted = 100;
    std::atomic<int> ticks{0};
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
        ++ticks;
    });
    int ticksBeforeWindow = -1;
    WindowWatcher watcher([](ProgressWindow *) { return true; },
                          [&](ProgressWindow *) { ticksBeforeWindow = ticks; });

    bool ticked = false;
    widgets::runWork(QStringLiteral("查找重复名片"), QStringLiteral("正在查找重复名片…"),
                     [&](WorkProgress &progress) {
                         QMetaObject::invokeMethod(&timer, [&] {
                             sinceTick.start();
                             timer.start(10);
                         });
                         ticked = workUntil([&] {
                             progress.report(ticks, ticksWanted);
                             return ticks >= ticksWanted;
                         });
                     });
    timer.stop();

    QVERIFY(ticked);
    QVERIFY2(ticksBeforeWindow > 0, qPrintable(QString::number(ticksBeforeWindow)));
    QVERIFY(ticksBeforeWindow < ticksWanted);
    qInfo("longest gap between ticks while working: %lld ms", longestGapMs);
}

QTEST_MAIN(TestBackgroundWork)
#include "tst_backgroundwork.moc"
