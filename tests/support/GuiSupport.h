#pragma once

// What the window tests share: typing as a keyboard or an input method does,
// showing a window so that focus is real, the application's error box, the
// names a card list holds, and a main window over cards on either store.

#include "Application.h"
#include "CardStoreFixture.h"
#include "Query.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace guisupport {

// Types text as keys into the widget that has the focus at each key: ASCII
// through QTest's key table, any other character as a key event carrying only
// its text, as an input method delivers it.
void typeText(const QString &text);

// Commits text into the widget that has the focus as an input method does:
// the composed text (such as the pinyin) first, then the commit that replaces
// it. Fails when the widget does not take input-method text.
void commitText(const QString &text, const QString &composing = QStringLiteral("pinyin"));

// Shows the window and makes it the active one, so that focus is real; false
// when it is not exposed or not active in time.
bool showActive(QWidget *window);

// The box the application shows for a failure with the given message.
widgets::MessageBoxContent errorBox(const QString &message);

// The parent of the waits of whenShown, dropped after each test.
QObject *pendingWaits();

// Runs an item of the card menu as the user does: a right click on the
// window's free area, then a click on the item.
void runCardMenuItem(TfrmMain &window, const QString &text);

// Closes every modal window, the innermost first, so that the commands that
// wait on them return.
void closeModalWindows();

// Runs act on the window of type Window once it is the active modal one,
// from inside the event loop of the command that shows it. A check that
// fails in act ends act only, with the window still open and the command
// waiting on it: the modal windows are then closed, so that the command
// returns and the test fails at once instead of at the time limit. A wait
// left over when the test ends is dropped with it.
template <typename Window> void whenShown(std::function<void(Window &)> act)
{
    auto *poll = new QTimer(pendingWaits());
    // A window shown is active, with its focus where it puts it, a moment
    // later, and later still on a busy machine: act waits for that, so that
    // what it types reaches the window's own edit. A window that is never
    // made active is acted on after 5 s all the same, and its test says why.
    auto shownFor = std::make_shared<QElapsedTimer>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, shownFor] {
        if (auto *window = qobject_cast<Window *>(QApplication::activeModalWidget())) {
            if (!shownFor->isValid())
                shownFor->start();
            if (!window->isActiveWindow() && shownFor->elapsed() < 5000)
                return;
            poll->stop();
            poll->deleteLater();
            act(*window);
            if (QTest::currentTestFailed())
                closeModalWindows();
        }
    });
    poll->start(10);
}

// The Name of every row the query holds, in row order; empty when it is closed.
QStringList listedNames(const dataset::Query &query);

// The given cards on a store (a card file unless told) and a main window over
// them; beforeStart, one or more statements, runs on the store before the
// window opens it.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(const std::vector<testsupport::Card> &cards,
                               const QString &beforeStart = QString(),
                               const QString &store = storetest::sqlite);
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    // The card file's path; on a server, libpq's key=value form.
    QString path() const { return m_store.cardFile(); }
    const storetest::CardStoreFixture &store() const { return m_store; }
    // False when the main window could not be shown and made active.
    bool show() { return showActive(window.get()); }

private:
    storetest::CardStoreFixture m_store;

public:
    // Made after the cards, so closed before they are removed.
    std::unique_ptr<TfrmMain> window;
};

// The base of the window tests. Every box a test brings up must be answered
// in advance; after each test every queued answer must have been used and
// every box shown must have been the one expected. A test class builds its
// fixture in initFixture() and drops it in dropFixture(), which runs before
// the boxes are checked.
class WindowTest : public QObject
{
    Q_OBJECT
protected:
    virtual void initFixture() {}
    virtual void dropFixture() {}

private slots:
    void init();
    void cleanup();
};

} // namespace guisupport
