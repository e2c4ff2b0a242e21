// The query window as the user meets it: its first state and keyboard order,
// the completing field box and the focus rule, a field text that names no
// column, where it is placed, closing, several windows at once, each a window
// of its own beside the main window, and a search
// refused while the main window is modifying or adding a card. What reaches the
// cards runs on a card file and on a server alike; the field box, its focus
// rule and the placement never do, and run on a file.

#include "Application.h"
#include "CardStore.h"
#include "Query.h"
#include "QueryFixture.h"
#include "StopOnFailure.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <QtTest>
#include <array>
#include <cmath>
#include <functional>

using guisupport::typeText;
using queryfixture::Fixture;
using widgets::Application;

using QueryAction = std::function<void(TfrmQuery *)>;
Q_DECLARE_METATYPE(QueryAction)

namespace {

const QString allCards = QStringLiteral("全部");

QString focusName()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}

// Tabs from Button1 to the field box, as the user gets there: the box then has
// its whole text selected.
void tabToFieldBox(TfrmQuery *query)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), query->ComboBox1);
    QCOMPARE(query->ComboBox1->lineEdit()->selectedText(), query->ComboBox1->currentText());
}

// The enabled and visible states of the main window's detail edits and
// buttons, one entry each.
QStringList controlStates(const TfrmMain &main)
{
    QStringList states;
    for (const QWidget *edit : main.detailEdits())
        states.append(edit->objectName() +
                      (edit->isEnabled() ? QStringLiteral(" E") : QStringLiteral(" D")));
    for (const QPushButton *button : {main.ButNew, main.ButMed, main.ButSaveNew, main.ButSaveEdit,
                                      main.ButCan, main.ButDel, main.ButQ, main.ButExi})
        states.append(button->objectName() + (button->isHidden()    ? QStringLiteral(" H")
                                              : button->isEnabled() ? QStringLiteral(" E")
                                                                    : QStringLiteral(" D")));
    return states;
}

} // namespace

class TestQueryWindow : public guisupport::WindowTest
{
    Q_OBJECT

protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void initTestCase();

    void newWindowStartsOnAllCards_data() { storetest::addStoreRows(); }
    void newWindowStartsOnAllCards();
    void keyboardSearch_data() { storetest::addStoreRows(); }
    void keyboardSearch();
    void completion_data();
    void completion();
    void captionThatNamesNoFieldIsRefused_data();
    void captionThatNamesNoFieldIsRefused();
    void focusRule_data();
    void focusRule();
    void placement_data();
    void placement();
    void closingHides_data();
    void closingHides();
    void releasedWithMainWindow_data() { storetest::addStoreRows(); }
    void releasedWithMainWindow();
    void twoWindowsAtTheSamePlace_data() { storetest::addStoreRows(); }
    void twoWindowsAtTheSamePlace();
    void windowsOfTheirOwn_data() { storetest::addStoreRows(); }
    void windowsOfTheirOwn();
    void searchRefusedWhileEditing_data();
    void searchRefusedWhileEditing();

private:
    std::unique_ptr<Fixture> m_fixture;
};

void TestQueryWindow::initTestCase()
{
    Application::instance().requireAnswers(true);
}

void TestQueryWindow::initFixture()
{
    m_fixture = std::make_unique<Fixture>(storetest::currentStore());
    QVERIFY(m_fixture->show());
}

void TestQueryWindow::dropFixture()
{
    m_fixture.reset();
}

// A new window shows "全部", an empty content and the focus on its Query
// button; Enter there brings back every live card in store order.
void TestQueryWindow::newWindowStartsOnAllCards()
{
    TfrmQuery *narrow = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(narrow));
    queryfixture::search(narrow, QStringLiteral("城市"), QStringLiteral("北京"));
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("2"));

    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    QCOMPARE(query->windowTitle(), QStringLiteral("查询"));
    QCOMPARE(query->ComboBox1->currentText(), allCards);
    QCOMPARE(query->ComboBox1->currentIndex(), -1);
    QCOMPARE(query->ComboBox1->findText(allCards), -1);
    QVERIFY(query->Edit1->text().isEmpty());

    QStringList order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(focusName());
    }
    QCOMPARE(order, (QStringList{QStringLiteral("Button2"), QStringLiteral("ComboBox1"),
                                 QStringLiteral("Edit1"), QStringLiteral("Button1")}));
    QCOMPARE(query->ComboBox1->currentText(), allCards);

    QTest::keyClick(query->Button1, Qt::Key_Return);

    QCOMPARE(m_fixture->window->listStatement(), store::baseStatement);
    QCOMPARE(m_fixture->listedNames(), queryfixture::liveNames());
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("7"));
    QVERIFY(!query->isVisible());
}

// The whole search from the keyboard: one character picks the field and moves
// on to the content; Enter and Escape in the content press no button; Alt+Q
// does.
void TestQueryWindow::keyboardSearch()
{
    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    STOP_ON_FAILURE(tabToFieldBox(query));
    STOP_ON_FAILURE(typeText(QStringLiteral("单公司")));
    QCOMPARE(query->ComboBox1->currentText(), QStringLiteral("单位名称"));
    QCOMPARE(query->Edit1->text(), QStringLiteral("公司"));

    QTest::keyClick(query->Edit1, Qt::Key_Return);
    QTest::keyClick(query->Edit1, Qt::Key_Escape);
    QVERIFY(query->isVisible());
    QCOMPARE(m_fixture->window->listStatement(), store::baseStatement);

    // An access key presses its button the way a click does, a moment later.
    QTest::keyClick(query->windowHandle(), Qt::Key_Q, Qt::AltModifier);

    QTRY_VERIFY(!query->isVisible());
    QCOMPARE(m_fixture->listedNames(),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("2"));
}

void TestQueryWindow::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("committed");

    const auto add = [](const char *name, const char *typed, const char *text, const char *selected,
                        int index, bool committed = false) {
        QTest::newRow(name) << QString::fromUtf8(typed) << QString::fromUtf8(text)
                            << QString::fromUtf8(selected) << index << committed;
    };
    add("first caption in list order", "单", "单位名称", "位名称", 1);
    add("other letter case kept as typed", "e", "e_mail", "_mail", 9);
    add("same letter case", "E", "E_mail", "_mail", 9);
    add("城市", "城", "城市", "市", 7);
    add("住宅电话", "住", "住宅电话", "宅电话", 10);
    add("no caption", "x", "x", "", -1);
    add("start of the initial text", "全", "全", "", -1);
    add("committed 城", "城", "城市", "市", 7, true);
    add("committed 单", "单", "单位名称", "位名称", 1, true);
    add("committed e", "e", "e_mail", "_mail", 9, true);
    add("committed 北京, no caption", "北京", "北京", "", -1, true);
}

// With the whole text selected, as it is when the box is tabbed into, a
// character that begins a caption completes to it, whether typed or committed
// by an input method; the focus then moves on.
void TestQueryWindow::completion()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(int, index);
    QFETCH(bool, committed);

    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    STOP_ON_FAILURE(tabToFieldBox(query));

    if (committed)
        STOP_ON_FAILURE(guisupport::commitText(typed, QStringLiteral("cheng")));
    else
        STOP_ON_FAILURE(typeText(typed));

    QCOMPARE(query->ComboBox1->currentText(), text);
    QCOMPARE(query->ComboBox1->lineEdit()->selectedText(), selected);
    QCOMPARE(query->ComboBox1->currentIndex(), index);
    QCOMPARE(QApplication::focusWidget(), query->Edit1);

    // Tabbing back selects the whole text, so one character picks again.
    QTest::keyClick(query->Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), query->ComboBox1);
    QCOMPARE(query->ComboBox1->lineEdit()->selectedText(), text);
    STOP_ON_FAILURE(typeText(QStringLiteral("部")));
    QCOMPARE(query->ComboBox1->currentText(), QStringLiteral("部门"));
    QCOMPARE(query->ComboBox1->lineEdit()->selectedText(), QStringLiteral("门"));
}

void TestQueryWindow::captionThatNamesNoFieldIsRefused_data()
{
    QTest::addColumn<QString>("caption");

    for (const QString &store : storetest::stores) {
        storetest::newRow(store, "no caption at all") << "xyz";
        storetest::newRow(store, "E_mail in another letter case") << "e_mail";
        storetest::newRow(store, "empty") << "";
    }
}

// A field text that is neither "全部" nor a caption runs nothing: the box names
// the text, the list and the count stay, and the window stays open.
void TestQueryWindow::captionThatNamesNoFieldIsRefused()
{
    QFETCH(QString, caption);

    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    queryfixture::search(query, QStringLiteral("城市"), QStringLiteral("北京"));
    const QStringList listed = m_fixture->listedNames();
    QCOMPARE(listed.size(), 2);
    const QString statement = m_fixture->window->listStatement();
    query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));

    Application::instance().expectBox(
        {QStringLiteral("查询"),
         QStringLiteral("“%1”不是可查询的字段，请从列表中选择一个字段。").arg(caption),
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    queryfixture::search(query, caption, QStringLiteral("zhang"));

    QCOMPARE(Application::instance().shownBoxes().size(), 1);
    QVERIFY(query->isVisible());
    QCOMPARE(m_fixture->window->listStatement(), statement);
    QCOMPARE(m_fixture->window->cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(m_fixture->listedNames(), listed);
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("2"));
}

void TestQueryWindow::focusRule_data()
{
    QTest::addColumn<QueryAction>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");

    const auto add = [](const char *name, const char *text, const char *focus,
                        const QueryAction &action) {
        QTest::newRow(name) << action << QString::fromUtf8(text) << QString::fromLatin1(focus);
    };
    add("typed character", "x", "Edit1", [](TfrmQuery *query) {
        STOP_ON_FAILURE(tabToFieldBox(query));
        STOP_ON_FAILURE(typeText(QStringLiteral("x")));
    });
    add("arrow key", "姓名", "Edit1", [](TfrmQuery *query) {
        STOP_ON_FAILURE(tabToFieldBox(query));
        QTest::keyClick(query->ComboBox1, Qt::Key_Down);
    });
    add("backspace", "全", "Edit1", [](TfrmQuery *query) {
        STOP_ON_FAILURE(tabToFieldBox(query));
        QTest::keyClick(query->ComboBox1, Qt::Key_End);
        QTest::keyClick(query->ComboBox1, Qt::Key_Backspace);
    });
    add("pick from the list", "城市", "Edit1", [](TfrmQuery *query) {
        query->ComboBox1->showPopup();
        QAbstractItemView *list = query->ComboBox1->view();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        list->setCurrentIndex(list->model()->index(7, 0));
        QTest::keyClick(list, Qt::Key_Return);
    });
    add("pick of the caption already shown", "城市", "Edit1", [](TfrmQuery *query) {
        for (int pick = 0; pick < 2; ++pick) {
            query->ComboBox1->setFocus();
            query->ComboBox1->showPopup();
            QAbstractItemView *list = query->ComboBox1->view();
            QVERIFY(QTest::qWaitForWindowExposed(list->window()));
            list->setCurrentIndex(list->model()->index(7, 0));
            QTest::keyClick(list, Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), query->Edit1);
        }
    });
    add("typed back to 全部", "全部", "Button1", [](TfrmQuery *query) {
        STOP_ON_FAILURE(tabToFieldBox(query));
        QTest::keyClick(query->ComboBox1, Qt::Key_End);
        QTest::keyClick(query->ComboBox1, Qt::Key_Backspace);
        query->ComboBox1->setFocus();
        STOP_ON_FAILURE(typeText(QStringLiteral("部")));
    });
    add("set back to 全部", "全部", "Button1", [](TfrmQuery *query) {
        query->ComboBox1->setEditText(QStringLiteral("城市"));
        QCOMPARE(QApplication::focusWidget(), query->Edit1);
        query->ComboBox1->setEditText(allCards);
    });
}

void TestQueryWindow::focusRule()
{
    QFETCH(QueryAction, action);
    QFETCH(QString, text);
    QFETCH(QString, focus);

    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));

    STOP_ON_FAILURE(action(query));

    QCOMPARE(query->ComboBox1->currentText(), text);
    QTRY_COMPARE(focusName(), focus);
}

void TestQueryWindow::placement_data()
{
    QTest::addColumn<QRect>("mainFrame");

    QTest::newRow("centred") << QRect(100, 80, 800, 550);
    QTest::newRow("odd differences") << QRect(101, 81, 801, 551);
    QTest::newRow("smaller than the query window, truncated toward zero")
        << QRect(100, 100, 385, 320);
    QTest::newRow("negative raised to 0") << QRect(-300, -250, 800, 550);
    QTest::newRow("at the screen's corner") << QRect(0, 0, 300, 320);
}

// Centred over the main window's frame as it stands when the window opens:
// left = main left + (main width - window width) div 2, the same for top, div
// truncating toward zero, negative raised to 0. The window is declared by its
// client size and gets the same frame as the main window.
void TestQueryWindow::placement()
{
    QFETCH(QRect, mainFrame);

    TfrmMain &main = *m_fixture->window;
    const QSize frameExtra = main.frameGeometry().size() - main.size();
    main.move(mainFrame.topLeft());
    main.resize(mainFrame.size() - frameExtra);
    QTRY_COMPARE(main.frameGeometry(), mainFrame);

    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    QCOMPARE(query->size(), QSize(462, 112));
    const QSize outer = query->frameGeometry().size();
    QCOMPARE(outer, query->size() + frameExtra);

    const auto div = [](int a, int b) { return int(std::trunc(double(a) / b)); };
    const QPoint expected(
        std::max(0, mainFrame.left() + div(mainFrame.width() - outer.width(), 2)),
        std::max(0, mainFrame.top() + div(mainFrame.height() - outer.height(), 2)));
    QCOMPARE(query->frameGeometry().topLeft(), expected);
}

void TestQueryWindow::closingHides_data()
{
    QTest::addColumn<QueryAction>("action");

    for (const QString &store : storetest::stores) {
        storetest::newRow(store, "Button2")
            << QueryAction([](TfrmQuery *query) { query->Button2->click(); });
        storetest::newRow(store, "Alt+C") << QueryAction([](TfrmQuery *query) {
            QTest::keyClick(query->windowHandle(), Qt::Key_C, Qt::AltModifier);
        });
        storetest::newRow(store, "close box")
            << QueryAction([](TfrmQuery *query) { query->close(); });
    }
}

// Closing hides the window and changes nothing else; it stays hidden when
// another query window opens.
void TestQueryWindow::closingHides()
{
    QFETCH(QueryAction, action);

    TfrmQuery *narrow = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(narrow));
    queryfixture::search(narrow, QStringLiteral("城市"), QStringLiteral("北京"));
    const QString statement = m_fixture->window->listStatement();
    const QStringList listed = m_fixture->listedNames();

    QPointer<TfrmQuery> query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    query->ComboBox1->setEditText(QStringLiteral("姓名"));
    query->Edit1->setText(QStringLiteral("张"));

    action(query);

    QVERIFY(query);
    QTRY_VERIFY(!query->isVisible());
    QCOMPARE(m_fixture->window->listStatement(), statement);
    QCOMPARE(m_fixture->listedNames(), listed);
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("2"));

    QVERIFY(queryfixture::waitReady(m_fixture->openQuery()));
    QVERIFY(query);
    QVERIFY(!query->isVisible());
}

void TestQueryWindow::releasedWithMainWindow()
{
    QPointer<TfrmQuery> open = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(open));
    QPointer<TfrmQuery> closed = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(closed));
    closed->close();

    m_fixture->window.reset();

    QVERIFY(!open);
    QVERIFY(!closed);
}

// Each press of the Query button adds a window at the same place; each one
// searches on its own.
void TestQueryWindow::twoWindowsAtTheSamePlace()
{
    TfrmQuery *first = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(first));
    TfrmQuery *second = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(second));
    QCOMPARE(m_fixture->window->findChildren<TfrmQuery *>().size(), 2);
    QVERIFY(first->isVisible());
    QCOMPARE(second->frameGeometry(), first->frameGeometry());

    queryfixture::search(second, QStringLiteral("姓名"), QStringLiteral("O'Brien"));
    QCOMPARE(m_fixture->listedNames(), QStringList{QStringLiteral("O'Brien")});
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("1"));
    QVERIFY(!second->isVisible());
    QVERIFY(first->isVisible());

    queryfixture::search(first, QStringLiteral("城市"), QStringLiteral("北京"));
    QCOMPARE(m_fixture->listedNames(),
             (QStringList{QStringLiteral("张三"), QStringLiteral("周八")}));
    QCOMPARE(m_fixture->countPanel(), QStringLiteral("2"));
    QVERIFY(!first->isVisible());
}

// Each query window is a top-level window of its own, no transient window of
// the main window, which a window system would keep in front of it: the main
// window and each query window take the keyboard in turn, and keys typed
// after the main window came back reach the main window's edits.
void TestQueryWindow::windowsOfTheirOwn()
{
    TfrmMain &main = *m_fixture->window;
    TfrmQuery *first = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(first));
    STOP_ON_FAILURE(tabToFieldBox(first));
    TfrmQuery *second = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(second));
    for (const TfrmQuery *query : {first, second}) {
        QVERIFY(query->isWindow());
        QCOMPARE(query->parentWidget(), &main);
        QVERIFY(query->windowHandle());
        QCOMPARE(query->windowHandle()->transientParent(), nullptr);
    }

    for (QWidget *window : std::initializer_list<QWidget *>{&main, first, second, &main}) {
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
    }
    main.ButNew->click();
    STOP_ON_FAILURE(typeText(QStringLiteral("周九")));
    QCOMPARE(main.DBEName->text(), QStringLiteral("周九"));
    QCOMPARE(first->ComboBox1->currentText(), allCards);
    QCOMPARE(second->ComboBox1->currentText(), allCards);
    main.ButCan->click();
}

void TestQueryWindow::searchRefusedWhileEditing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");

    for (const QString &store : storetest::stores)
        for (const char *button : {"ButMed", "ButNew"})
            for (const char *caption : {"城市", "全部"})
                QTest::addRow("%s: %s, %s", qPrintable(store), button, caption)
                    << QString::fromLatin1(button) << QString::fromUtf8(caption);
}

// While the main window modifies or adds a card, a search from a query window
// opened before refuses: the card keeps its typed values, the main window its
// mode, and Save afterwards writes exactly what was typed.
void TestQueryWindow::searchRefusedWhileEditing()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);

    TfrmMain &main = *m_fixture->window;
    TfrmQuery *query = m_fixture->openQuery();
    QVERIFY(queryfixture::waitReady(query));
    const QList<QStringList> before = m_fixture->dump();
    const QString statement = m_fixture->window->listStatement();

    main.activateWindow();
    QTRY_VERIFY(main.isActiveWindow());
    main.findChild<QPushButton *>(button)->click();
    const dataset::Query::State state = main.cardQuery().state();
    QVERIFY(main.cardQuery().editing());
    const QStringList typed{"周九", "云山公司", "0871-1234", "昆明市"};
    const std::array<widgets::DBEdit *, 4> required{main.DBEName, main.DBEDept, main.DBEJPhone,
                                                    main.DBEJAddress};
    for (std::size_t i = 0; i < required.size(); ++i) {
        required[i]->setFocus();
        required[i]->selectAll();
        STOP_ON_FAILURE(typeText(typed[qsizetype(i)]));
    }
    const QStringList states = controlStates(main);
    const QStringList listed = m_fixture->listedNames();

    Application::instance().expectBox(
        {QStringLiteral("查询"),
         QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。"), QMessageBox::Warning,
         QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);
    queryfixture::search(query, caption, QStringLiteral("北京"));

    QVERIFY(query->isVisible());
    QCOMPARE(m_fixture->window->listStatement(), statement);
    QCOMPARE(main.cardQuery().state(), state);
    QCOMPARE(m_fixture->listedNames(), listed);
    for (std::size_t i = 0; i < required.size(); ++i)
        QCOMPARE(required[i]->text(), typed[qsizetype(i)]);
    QCOMPARE(controlStates(main), states);
    QCOMPARE(m_fixture->dump(), before);

    (button == QLatin1String("ButNew") ? main.ButSaveNew : main.ButSaveEdit)->click();
    QCOMPARE(main.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(m_fixture->rows(QStringLiteral("select Name, Dept, JPhone, JAddress, Del from Dept "
                                            "where Name = '周九'")),
             (QList<QStringList>{typed + QStringList{"否"}}));
    QCOMPARE(m_fixture->rows(QStringLiteral("select count(*) from Dept where Name = '张三'")),
             (QList<QStringList>{{button == QLatin1String("ButNew") ? "1" : "0"}}));
}

QTEST_MAIN(TestQueryWindow)
#include "tst_querywindow.moc"
