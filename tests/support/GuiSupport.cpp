#include "GuiSupport.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QtTest>

namespace guisupport {

void typeText(const QString &text)
{
    for (QChar ch : text) {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            QFAIL("no widget has the focus");
        if (ch.unicode() < 0x80) {
            QTest::keyClick(target, char(ch.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

void commitText(const QString &text, const QString &composing)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        QFAIL("no widget has the focus");
    if (!target->testAttribute(Qt::WA_InputMethodEnabled) ||
        !target->inputMethodQuery(Qt::ImEnabled).toBool())
        QFAIL(
            qPrintable(QStringLiteral("%1 takes no input-method text").arg(target->objectName())));
    QInputMethodEvent compose(composing, {});
    QApplication::sendEvent(target, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
}

bool showActive(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitFor([window] { return window->isActiveWindow(); });
}

widgets::MessageBoxContent errorBox(const QString &message)
{
    return {widgets::Application::instance().Title(), message, QMessageBox::Critical,
            QMessageBox::Ok, QMessageBox::Ok};
}

QStringList listedNames(const dataset::Query &query)
{
    QStringList names;
    const dataset::Field *name = query.FieldByName(QStringLiteral("Name"));
    for (int row = 0; row < query.rowCount(); ++row)
        names.append(query.cellText(row, name));
    return names;
}

MainWindowFixture::MainWindowFixture(const std::vector<testsupport::Card> &cards,
                                     const QString &beforeStart, const QString &store)
    : m_store(store, cards)
{
    if (!beforeStart.isEmpty())
        m_store.exec(beforeStart);
    window = std::make_unique<TfrmMain>(m_store.cardFile());
}

void WindowTest::init()
{
    widgets::Application::instance().requireAnswers(true);
    initFixture();
}

QObject *pendingWaits()
{
    static QObject *waits = new QObject(qApp);
    return waits;
}

void closeModalWindows()
{
    QList<QWidget *> closed;
    while (QWidget *modal = QApplication::activeModalWidget()) {
        // A window that refuses to close would be met again and again.
        if (closed.contains(modal))
            return;
        closed.append(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void WindowTest::cleanup()
{
    qDeleteAll(pendingWaits()->children());
    dropFixture();
    widgets::Application::instance().requireAnswers(true);
    const QStringList failures = widgets::Application::instance().takeBoxFailures();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void runCardMenuItem(TfrmMain &window, const QString &text)
{
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {},
                      window.GroupBox1->mapTo(&window, QPoint(4, 4)));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        QFAIL("the card menu did not open");
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return QTest::mouseClick(menu, Qt::LeftButton, {},
                                     menu->actionGeometry(action).center());
    QFAIL(qPrintable(QStringLiteral("no item %1").arg(text)));
}

} // namespace guisupport
