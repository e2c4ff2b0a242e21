// Closing the main window while a card is being added or modified: the
// question, and what each answer does to the window and the card file.

#include "Application.h"
#include "GuiSupport.h"
#include "Query.h"
#include "StopOnFailure.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QtTest>

using guisupport::typeText;
using testsupport::card;
using testsupport::rows;
using widgets::Application;
using widgets::MessageBoxContent;

namespace {

const QString allColumns =
    QStringLiteral("select Name, Dept, JPhone, JAddress, Del from Dept order by ID");

std::vector<testsupport::Card> twoCards()
{
    return {card({{"Name", "张三"},
                  {"Dept", "北方仪器公司"},
                  {"JPhone", "010-62751234"},
                  {"JAddress", "北京市海淀路5号"},
                  {"Del", "否"}}),
            card({{"Name", "李四"},
                  {"Dept", "南方电子厂"},
                  {"JPhone", "020-87654321"},
                  {"JAddress", "广州市天河路8号"},
                  {"Del", "否"}})};
}

MessageBoxContent question()
{
    return {Application::instance().Title(), QStringLiteral("正在编辑的名片还没有保存，是否保存？"),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Yes};
}

MessageBoxContent requiredBox()
{
    return {Application::instance().Title(),
            QStringLiteral("姓名、单位、办公电话、单位地址不能为空！"), QMessageBox::NoIcon,
            QMessageBox::Ok, QMessageBox::Ok};
}

// Text committed by an input method into the focused edit.
void commitText(QWidget *edit, const QString &text)
{
    edit->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

void typeInto(QWidget *edit, const QString &text)
{
    edit->setFocus();
    STOP_ON_FAILURE(typeText(text));
}

} // namespace

class TestClosing : public guisupport::WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void browseModeClosesAtOnce();
    void closingWhileEditing_data();
    void closingWhileEditing();
};

void TestClosing::initTestCase()
{
    Application::instance().requireAnswers(true);
    QApplication::setQuitOnLastWindowClosed(false);
}

// After a save the window is back in browse mode: it closes with no question.
void TestClosing::browseModeClosesAtOnce()
{
    guisupport::MainWindowFixture f(twoCards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.ButMed->click();
    STOP_ON_FAILURE(commitText(w.DBEName, QStringLiteral("周九")));
    w.ButSaveEdit->click();
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);

    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(rows(f.path(), allColumns).at(0).at(0), QStringLiteral("周九"));
}

void TestClosing::closingWhileEditing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("how");

    const std::pair<const char *, QMessageBox::StandardButton> answers[] = {
        {"save", QMessageBox::Yes}, {"discard", QMessageBox::No}, {"cancel", QMessageBox::Cancel}};
    for (const char *mode : {"add", "modify"})
        for (bool filled : {true, false})
            for (const auto &[name, answer] : answers)
                QTest::addRow("%s, %s, %s", mode, filled ? "filled" : "name missing", name)
                    << QString::fromLatin1(mode) << filled << int(answer)
                    << QStringLiteral("close box");
    QTest::newRow("add, filled, save, exit button")
        << "add" << true << int(QMessageBox::Yes) << "exit button";
    QTest::newRow("modify, name missing, cancel, exit button")
        << "modify" << false << int(QMessageBox::Cancel) << "exit button";
}

void TestClosing::closingWhileEditing()
{
    QFETCH(QString, mode);
    QFETCH(bool, filled);
    QFETCH(int, answer);
    QFETCH(QString, how);

    guisupport::MainWindowFixture f(twoCards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    const QList<QStringList> stored = rows(f.path(), allColumns);
    const bool adding = mode == QLatin1String("add");
    (adding ? w.ButNew : w.ButMed)->click();
    if (filled) {
        STOP_ON_FAILURE(commitText(w.DBEName, QStringLiteral("周九")));
        if (adding) {
            typeInto(w.DBEDept, QStringLiteral("云山公司"));
            typeInto(w.DBEJPhone, QStringLiteral("0871-1234"));
            typeInto(w.DBEJAddress, QStringLiteral("昆明市"));
        }
    } else if (adding) {
        typeInto(w.DBEJPhone, QStringLiteral("0871-1234"));
    } else {
        QTest::keyClick(w.DBEName, Qt::Key_Backspace);
    }
    const QString name = w.DBEName->text();
    const dataset::Query::State state = w.cardQuery().state();

    Application::instance().expectBox(question(), QMessageBox::StandardButton(answer));
    const bool saving = answer == QMessageBox::Yes;
    if (saving && !filled)
        Application::instance().expectBox(requiredBox(), QMessageBox::Ok);
    if (how == QLatin1String("exit button"))
        w.ButExi->click();
    else
        w.close();

    const bool closes = answer == QMessageBox::No || (saving && filled);
    QCOMPARE(w.isVisible(), !closes);
    QList<QStringList> expected = stored;
    if (saving && filled) {
        if (adding)
            expected.append({"周九", "云山公司", "0871-1234", "昆明市", "否"});
        else
            expected[0][0] = QStringLiteral("周九");
    }
    QCOMPARE(rows(f.path(), allColumns), expected);
    if (closes)
        return;
    QCOMPARE(w.cardQuery().state(), state);
    QCOMPARE(w.DBEName->text(), name);
    QVERIFY(w.DBEName->isEnabled());
}

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
