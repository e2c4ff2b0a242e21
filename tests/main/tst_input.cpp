// Text as Chinese users enter it: committed by an input method or typed, into
// the phone edits, the other edits at their byte limits, and the grid; Escape
// after the focus has left an edit and come back.

#include "GuiSupport.h"
#include "Query.h"
#include "StopOnFailure.h"
#include "TestSupport.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QtTest>

using guisupport::commitText;
using guisupport::typeText;
using testsupport::card;

namespace {

const QString longName = QStringLiteral("欧阳东方明珠大饭店总经理");

// 张三, then a card whose name another program wrote longer than the field
// takes: twelve characters, 24 bytes.
std::vector<testsupport::Card> cards()
{
    return {testsupport::threeLiveCards().front(), card({{"Name", longName},
                                                         {"Dept", "南方电子厂"},
                                                         {"JPhone", "020-87654321"},
                                                         {"JAddress", "广州市天河路8号"},
                                                         {"City", "广州"},
                                                         {"Del", "否"}})};
}

QString stored(const guisupport::MainWindowFixture &f, const QString &column)
{
    const QList<QStringList> values =
        testsupport::rows(f.path(), QStringLiteral("select %1 from Dept order by ID").arg(column));
    return values.isEmpty() ? QString() : values.last().value(0);
}

} // namespace

class TestInput : public QObject
{
    Q_OBJECT

private slots:
    void enteredIntoANewCard_data();
    void enteredIntoANewCard();
    void committedTextChangesNoGridCell();
    void escapeRestoresTheTextHeldAtFocusEntry();
    void longerStoredValueStaysWhole();
};

void TestInput::enteredIntoANewCard_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("expected");

    const auto add = [](const char *name, const char *edit, const char *before, const char *entered,
                        bool committed, const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(edit) << QString::fromUtf8(before)
                            << QString::fromUtf8(entered) << committed
                            << QString::fromUtf8(expected);
    };
    add("phone, committed Chinese character", "DBEJPhone", "010", "北", true, "010");
    add("phone, committed digits and a letter", "DBEFax", "", "1a2", true, "12");
    add("phone, committed full-width digits", "DBEHPhone", "010", "１２", true, "010");
    add("phone, committed hyphen", "DBEMoblio", "139", "-0", true, "139-0");
    add("narrow edit at its limit, committed", "DBEPart", "", "一二三四五六", true, "一二三四五");
    add("narrow edit, committed character crossing the limit", "DBECity", "123456789", "北", true,
        "123456789");
    add("wide edit at its limit, committed", "DBEName", "", "中华人民共和国", true, "中华人民共和");
    add("wide edit at its limit, typed", "DBEName", "", "中华人民共和国", false, "中华人民共和");
    add("wide edit takes twelve letters", "DBEName", "", "abcdefghijklm", false, "abcdefghijkl");
    add("wide edit of size 30, committed", "DBEDept", "", "一二三四五六七八九十一二三四五六", true,
        "一二三四五六七八九十一二三四五");
    add("wide edit of size 30, typed", "DBEDept", "", "一二三四五六七八九十一二三四五六", false,
        "一二三四五六七八九十一二三四五");
    add("character outside GBK counts four", "DBEName", "ab", "😀😀😀", true, "ab😀😀");
}

// The commit goes through the phone filter character by character and is cut
// to the part that fits the field's size in GBK bytes; what the edit holds is
// what the saved card holds.
void TestInput::enteredIntoANewCard()
{
    QFETCH(QString, edit);
    QFETCH(QString, before);
    QFETCH(QString, entered);
    QFETCH(bool, committed);
    QFETCH(QString, expected);

    guisupport::MainWindowFixture f(cards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    w.ButNew->click();
    auto *target = w.findChild<widgets::DBEdit *>(edit);
    QVERIFY(target);
    target->setFocus();
    STOP_ON_FAILURE(typeText(before));
    if (committed)
        STOP_ON_FAILURE(commitText(entered));
    else
        STOP_ON_FAILURE(typeText(entered));
    QCOMPARE(target->text(), expected);
    QCOMPARE(QApplication::focusWidget(), target);

    if (edit != QLatin1String("DBEName"))
        w.DBEName->setText(QStringLiteral("赵六"));
    for (widgets::DBEdit *required : {w.DBEDept, w.DBEJPhone, w.DBEJAddress})
        if (required != target && required->text().isEmpty())
            required->setText(QStringLiteral("1"));
    w.ButSaveNew->click();
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(stored(f, target->DataField()), expected);
}

// The grid takes no input-method text, so an input method hands it the keys
// as typed (which the key filter turns into carriage returns). Text committed
// to it all the same is typed text too: each character opens or closes the
// cell viewer, and the rows are not searched for it.
void TestInput::committedTextChangesNoGridCell()
{
    guisupport::MainWindowFixture f(cards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    QVERIFY(!w.DBGrid1->inputMethodQuery(Qt::ImEnabled).toBool());
    const QModelIndex cell = w.DBGrid1->model()->index(0, 0);
    QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                      w.DBGrid1->visualRect(cell).center());
    QCOMPARE(QApplication::focusWidget(), w.DBGrid1);
    const auto commit = [&w](const QString &text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(w.DBGrid1, &event);
    };

    commit(QStringLiteral("广"));
    QVERIFY(w.DBGrid1->indexWidget(cell));
    QTest::keyClick(w.DBGrid1->indexWidget(cell), Qt::Key_Return);
    QVERIFY(!w.DBGrid1->indexWidget(cell));
    commit(QStringLiteral("广州"));
    QVERIFY(!w.DBGrid1->indexWidget(cell));

    QCOMPARE(w.DBGrid1->currentIndex().row(), 0);
    QCOMPARE(w.DBGrid1->model()->data(cell).toString(), QStringLiteral("张三"));
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(stored(f, QStringLiteral("Name")), longName);
}

// Text typed before an earlier Tab stays when Escape undoes what was typed
// since the focus came back, and the card is saved with it.
void TestInput::escapeRestoresTheTextHeldAtFocusEntry()
{
    guisupport::MainWindowFixture f(cards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    TfrmMainInternals::query(w).First();
    w.ButMed->click();
    w.DBECity->setFocus();
    QTest::keyClick(w.DBECity, Qt::Key_End);
    STOP_ON_FAILURE(commitText(QStringLiteral("市")));
    QTest::keyClick(w.DBECity, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.DBEWww);
    QTest::keyClick(w.DBEWww, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.DBECity);
    QTest::keyClick(w.DBECity, Qt::Key_End);
    STOP_ON_FAILURE(typeText(QStringLiteral("海淀")));
    QCOMPARE(w.DBECity->text(), QStringLiteral("北京市海淀"));

    QTest::keyClick(w.DBECity, Qt::Key_Escape);
    QCOMPARE(w.DBECity->text(), QStringLiteral("北京市"));
    QCOMPARE(w.DBECity->selectedText(), QStringLiteral("北京市"));

    w.ButSaveEdit->click();
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(testsupport::rows(f.path(), QStringLiteral("select City from Dept order by ID"))
                 .value(0)
                 .value(0),
             QStringLiteral("北京市"));
}

// A name that another program wrote longer than the edit's byte limit shows
// whole; typing and committing add nothing to it, deleting still works, and
// saving without a change keeps it whole.
void TestInput::longerStoredValueStaysWhole()
{
    guisupport::MainWindowFixture f(cards());
    TfrmMain &w = *f.window;
    QVERIFY(f.show());
    TfrmMainInternals::query(w).Last();
    QCOMPARE(w.DBEName->text(), longName);
    w.ButMed->click();
    QCOMPARE(QApplication::focusWidget(), w.DBEName);
    QTest::keyClick(w.DBEName, Qt::Key_End);
    STOP_ON_FAILURE(typeText(QStringLiteral("a")));
    STOP_ON_FAILURE(commitText(QStringLiteral("甲")));
    QCOMPARE(w.DBEName->text(), longName);
    QTest::keyClick(w.DBEName, Qt::Key_Backspace);
    QCOMPARE(w.DBEName->text(), longName.chopped(1));
    QTest::keyClick(w.DBEName, Qt::Key_Escape);
    QCOMPARE(w.DBEName->text(), longName);

    w.ButSaveEdit->click();
    QCOMPARE(w.cardQuery().state(), dataset::Query::State::Browse);
    QCOMPARE(stored(f, QStringLiteral("Name")), longName);
}

QTEST_MAIN(TestInput)
#include "tst_input.moc"
