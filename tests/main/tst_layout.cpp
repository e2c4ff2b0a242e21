#include "Application.h"
#include "DBNavigator.h"
#include "GuiSupport.h"
#include "Query.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

using testsupport::card;
using testsupport::TempCardFile;
using widgets::Application;
using widgets::DBNavigator;

namespace {

// Every visible component: its parent and its caption, title or bound
// column (nullptr for none).
struct Component
{
    const char *name;
    const char *parent;
    const char *text;
};

const std::vector<Component> &components()
{
    static const std::vector<Component> table = {
        {"Panel1", "frmMain", nullptr},
        {"Panel2", "frmMain", nullptr},
        {"Panel3", "frmMain", nullptr},
        {"StatusBar1", "frmMain", nullptr},
        {"DBGrid1", "Panel1", nullptr},
        {"LabHJ", "Panel2", ""},
        {"Label8", "Panel2", "合计："},
        {"GroupBox1", "Panel2", "Quillvane 为您实现信息化..."},
        {"Label4", "GroupBox1", "姓名："},
        {"Label1", "GroupBox1", "单位名称："},
        {"Label12", "GroupBox1", "部门："},
        {"Label13", "GroupBox1", "职务："},
        {"Label3", "GroupBox1", "办公电话："},
        {"Label10", "GroupBox1", "传真："},
        {"Label2", "GroupBox1", "单位地址："},
        {"Label14", "GroupBox1", "城市："},
        {"Label5", "GroupBox1", "网址："},
        {"Label6", "GroupBox1", "E_Mail："},
        {"Label15", "GroupBox1", "住宅电话："},
        {"Label11", "GroupBox1", "移动电话："},
        {"Label9", "GroupBox1", "住宅地址："},
        {"Label7", "GroupBox1", "经营范围："},
        {"DBEName", "GroupBox1", "Name"},
        {"DBEDept", "GroupBox1", "Dept"},
        {"DBEPart", "GroupBox1", "Part"},
        {"DBEJob", "GroupBox1", "Job"},
        {"DBEJPhone", "GroupBox1", "JPhone"},
        {"DBEFax", "GroupBox1", "Fax"},
        {"DBEJAddress", "GroupBox1", "JAddress"},
        {"DBECity", "GroupBox1", "City"},
        {"DBEWww", "GroupBox1", "WWW"},
        {"DBEEmail", "GroupBox1", "E_Mail"},
        {"DBEHPhone", "GroupBox1", "HPhone"},
        {"DBEMoblio", "GroupBox1", "Moblio"},
        {"DBEHAddress", "GroupBox1", "HAddress"},
        {"DBEDes", "GroupBox1", "Des"},
        {"DBNavigator1", "Panel3", nullptr},
        {"ButNew", "Panel3", "新增（&N）"},
        {"ButMed", "Panel3", "修改（&M）"},
        {"ButSaveNew", "Panel3", "保存（&S）"},
        {"ButCan", "Panel3", "取消（&C）"},
        {"ButDel", "Panel3", "删除（&D）"},
        {"ButQ", "Panel3", "查询（&Q）"},
        {"ButExi", "Panel3", "退出（&X）"},
        {"ButSaveEdit", "Panel3", "保存（&S）"},
    };
    return table;
}

// The card form, row by row: each edit with the label that names it.
const std::vector<std::vector<std::pair<const char *, const char *>>> formRows = {
    {{"Label4", "DBEName"}},
    {{"Label1", "DBEDept"}, {"Label12", "DBEPart"}, {"Label13", "DBEJob"}},
    {{"Label3", "DBEJPhone"}, {"Label10", "DBEFax"}, {"Label2", "DBEJAddress"}},
    {{"Label14", "DBECity"}, {"Label5", "DBEWww"}, {"Label6", "DBEEmail"}},
    {{"Label15", "DBEHPhone"}, {"Label11", "DBEMoblio"}, {"Label9", "DBEHAddress"}},
    {{"Label7", "DBEDes"}},
};

// The buttons under the form, left to right. The two save buttons take turns
// in one place.
const QStringList buttonRow{"DBNavigator1", "ButNew", "ButMed", "ButSaveEdit",
                            "ButCan",       "ButDel", "ButQ",   "ButExi"};

// Labels that lie below the bottom of their panel and so are never seen.
const QStringList belowPanel{"LabHJ", "Label8"};

// The status panels: alignment and fixed text (nullptr: written by the
// program).
struct StatusPanel
{
    Qt::Alignment alignment;
    const char *text;
};

const std::vector<StatusPanel> &statusPanels()
{
    static const std::vector<StatusPanel> panels = {
        {Qt::AlignLeft, "澄岚名片管理系统"},
        {Qt::AlignRight, nullptr},
        {Qt::AlignLeft, nullptr},
        {Qt::AlignRight, "技术支持："},
        {Qt::AlignLeft, nullptr},
        {Qt::AlignRight, "当前合计名片数："},
        {Qt::AlignLeft, nullptr},
    };
    return panels;
}

// Grid columns: title and width in pixels, in field order. In the form's
// font a digit is 6 pixels wide, and each column is its display width in
// digits plus 4 (12, 30, 10 and 15 digits, 40 for the business scope).
const std::vector<std::pair<QString, int>> gridColumns = {
    {QStringLiteral("姓名"), 76},      {QStringLiteral("单位名称"), 184},
    {QStringLiteral("部门"), 64},      {QStringLiteral("职务"), 64},
    {QStringLiteral("办公电话"), 94},  {QStringLiteral("传真"), 94},
    {QStringLiteral("地址"), 184},     {QStringLiteral("城市"), 64},
    {QStringLiteral("WWW"), 184},      {QStringLiteral("E_Mail"), 184},
    {QStringLiteral("住宅电话"), 94},  {QStringLiteral("移动电话"), 94},
    {QStringLiteral("家庭地址"), 184}, {QStringLiteral("经营范围"), 244},
};

// A declared component by name. The status bar's own panels are not looked
// at: they are reached by index.
QWidget *component(TfrmMain &window, const QString &name)
{
    if (name == QLatin1String("frmMain"))
        return &window;
    for (QWidget *widget : window.findChildren<QWidget *>(name))
        if (widget->parentWidget() != window.StatusBar1)
            return widget;
    return nullptr;
}

// A component's caption, title or bound column; nothing for the others.
QVariant textOf(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *edit = qobject_cast<const widgets::DBEdit *>(widget))
        return edit->DataField();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    return QVariant();
}

std::vector<cardfile::Card> cards(int count)
{
    std::vector<cardfile::Card> result;
    for (int i = 1; i <= count; ++i)
        result.push_back(card({{"Name", QStringLiteral("名片%1").arg(i)},
                               {"Dept", QStringLiteral("单位%1").arg(i)},
                               {"JPhone", QStringLiteral("010-%1").arg(i)},
                               {"JAddress", QStringLiteral("地址%1").arg(i)},
                               {"Del", "否"}}));
    return result;
}

// The status panels, left to right.
QList<QLabel *> statusPanelLabels(const TfrmMain &window)
{
    QList<QLabel *> panels =
        window.StatusBar1->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(panels.begin(), panels.end(),
              [](const QLabel *a, const QLabel *b) { return a->x() < b->x(); });
    return panels;
}

// A widget's rectangle in the window's client coordinates.
QRect inWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The window's bands stack top to bottom across the whole client area, edge
// to edge; empty when they do, else what is wrong.
QString bandsFault(const TfrmMain &window)
{
    int top = 0;
    for (const QWidget *band :
         {static_cast<QWidget *>(window.Panel1), static_cast<QWidget *>(window.Panel2),
          static_cast<QWidget *>(window.Panel3), static_cast<QWidget *>(window.StatusBar1)}) {
        if (band->x() != 0 || band->width() != window.width() || band->y() != top)
            return band->objectName();
        top += band->height();
    }
    return top == window.height() ? QString() : QStringLiteral("bands end at %1").arg(top);
}

// Widgets in a row from left to right: one top and height, each starting
// where the one before ends or further right; empty when so.
QString rowFault(const QList<const QWidget *> &row)
{
    for (qsizetype i = 1; i < row.size(); ++i) {
        const QRect before = row[i - 1]->geometry(), here = row[i]->geometry();
        if (here.top() != before.top() || here.height() != before.height() ||
            here.left() <= before.right())
            return row[i - 1]->objectName() + QLatin1Char(' ') + row[i]->objectName();
    }
    return QString();
}

// Some of the widget's pixels are on the screen, drawn by itself or by a child
// that covers it (a scroll area is covered by its viewport).
bool canBeSeen(const QWidget *widget)
{
    if (!widget->visibleRegion().isEmpty())
        return true;
    const QList<QWidget *> children =
        widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget *child) { return child->isVisible() && canBeSeen(child); });
}

// Types text key by key, as a keyboard that sends each character does.
void typeKeys(QWidget *widget, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Commits text as an input method does after the user has picked it.
void commitInput(QWidget *widget, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestLayout : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void dropFixture() override;

private slots:
    void initTestCase();

    void window();
    void declared_data();
    void declared();
    void nothingOverlaps();
    void cardForm();
    void aligned_data();
    void aligned();
    void buttonRows();
    void statusBar();
    void onlyHiddenLabelsUnseen();
    void enlargedWindowGrowsOnlyGrid();
    void tabWalk_data();
    void tabWalk();
    void gridColumns();
    void navigatorHints();
    void navigatorEnds_data();
    void navigatorEnds();
    void narrowEditByteLimit_data();
    void narrowEditByteLimit();

private:
    // Shows a window over a fresh card file with `count` cards at its
    // declared size; false when it did not come up.
    bool openWindow(int count = 3);

    std::unique_ptr<TempCardFile> m_file;
    std::unique_ptr<TfrmMain> m_window;
};

void TestLayout::initTestCase()
{
    Application::instance().requireAnswers(true);
}

void TestLayout::dropFixture()
{
    m_window.reset();
    m_file.reset();
}

bool TestLayout::openWindow(int count)
{
    m_file = std::make_unique<TempCardFile>(cards(count));
    m_window = std::make_unique<TfrmMain>(m_file->path());
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

void TestLayout::window()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    QCOMPARE(window.windowTitle(), QStringLiteral("澄岚名片管理系统"));
    QCOMPARE(window.size(), QSize(792, 516));
    const QFontInfo font(window.font());
    QCOMPARE(window.font().family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSize(), 8);
    QVERIFY2(QFontMetrics(window.font()).horizontalAdvance(QLatin1Char('0')) == 6,
             qPrintable(font.family()));
    QVERIFY2(bandsFault(window).isEmpty(), qPrintable(bandsFault(window)));
    // Centred on the desktop, whatever the declared place.
    QCOMPARE(window.frameGeometry().center(), window.screen()->availableGeometry().center());
}

void TestLayout::declared_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QVariant>("text");

    for (const Component &component : components()) {
        QTest::newRow(component.name)
            << QString::fromLatin1(component.parent)
            << (component.text ? QVariant(QString::fromUtf8(component.text)) : QVariant());
    }
}

// Each component sits in its parent, inside the window, in the window's font.
void TestLayout::declared()
{
    QFETCH(QString, parent);
    QFETCH(QVariant, text);

    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget *widget = component(window, name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), component(window, parent));
    QCOMPARE(textOf(widget), text);
    QCOMPARE(widget->font(), window.font());
    if (!belowPanel.contains(name)) {
        QVERIFY(widget->parentWidget()->rect().contains(widget->geometry()));
        QVERIFY(window.rect().contains(inWindow(widget, &window)));
    }
}

// No two components in one container cover each other, but for the save
// buttons that take turns.
void TestLayout::nothingOverlaps()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    const QStringList sharedPlace{"ButSaveEdit", "ButSaveNew"};
    QStringList overlapping;
    for (const QWidget *container :
         {static_cast<QWidget *>(window.Panel2), static_cast<QWidget *>(window.GroupBox1),
          static_cast<QWidget *>(window.Panel3), static_cast<QWidget *>(window.DBNavigator1),
          static_cast<QWidget *>(window.StatusBar1)}) {
        const QList<QWidget *> children =
            container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                const QStringList pair{children[i]->objectName(), children[j]->objectName()};
                if (children[i]->geometry().intersects(children[j]->geometry()) &&
                    !(sharedPlace.contains(pair[0]) && sharedPlace.contains(pair[1])))
                    overlapping << pair.join(QLatin1Char('/'));
            }
    }
    QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping.join(QLatin1Char(' '))));
    QCOMPARE(window.ButSaveNew->geometry(), window.ButSaveEdit->geometry());
}

// Each label stands just left of its edit, on the edit's line; the edits of
// a row run left to right and each row lies below the one before.
void TestLayout::cardForm()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    int rowTop = 0;
    for (const auto &row : formRows) {
        QList<const QWidget *> edits;
        for (const auto &[labelName, editName] : row) {
            const QWidget *label = component(window, labelName);
            const QWidget *edit = component(window, editName);
            QVERIFY(label && edit);
            const QRect l = label->geometry(), e = edit->geometry();
            const QString pair = QStringLiteral("%1 %2").arg(labelName, editName);
            QVERIFY2(l.right() < e.left() && e.left() - l.right() <= 8, qPrintable(pair));
            QVERIFY2(e.top() <= l.center().y() && l.center().y() <= e.bottom(), qPrintable(pair));
            // One pixel of play: the e-mail edit sits a pixel above its row.
            QVERIFY2(edits.isEmpty() || qAbs(e.top() - edits.first()->y()) <= 1, qPrintable(pair));
            QVERIFY2(e.top() > rowTop, qPrintable(pair));
            edits << edit;
        }
        for (qsizetype i = 1; i < edits.size(); ++i)
            QVERIFY2(edits[i]->geometry().left() > edits[i - 1]->geometry().right(),
                     qPrintable(edits[i]->objectName()));
        rowTop = edits.first()->geometry().bottom();
    }
}

void TestLayout::aligned_data()
{
    QTest::addColumn<bool>("rightEdge");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("first edits of the rows: left")
        << false
        << QStringList{"DBEName", "DBEDept", "DBEJPhone", "DBECity", "DBEHPhone", "DBEDes"};
    QTest::newRow("second column of edits: left")
        << false << QStringList{"DBEFax", "DBEWww", "DBEMoblio"};
    QTest::newRow("third column of edits: left")
        << false << QStringList{"DBEPart", "DBEJAddress", "DBEEmail", "DBEHAddress"};
    QTest::newRow("edits ending mid-form: right")
        << true << QStringList{"DBEDept", "DBEFax", "DBEWww", "DBEMoblio"};
    QTest::newRow("edits ending at the right: right")
        << true << QStringList{"DBEJob", "DBEJAddress", "DBEHAddress", "DBEDes"};
    QTest::newRow("first labels: right")
        << true << QStringList{"Label4", "Label1", "Label3", "Label14", "Label15", "Label7"};
    QTest::newRow("second labels: right") << true << QStringList{"Label10", "Label5", "Label11"};
    QTest::newRow("third labels: right")
        << true << QStringList{"Label12", "Label2", "Label6", "Label9"};
}

void TestLayout::aligned()
{
    QFETCH(bool, rightEdge);
    QFETCH(QStringList, names);

    QVERIFY(openWindow());
    QStringList edges;
    for (const QString &name : names) {
        const QWidget *widget = component(*m_window, name);
        QVERIFY(widget);
        edges << QString::number(rightEdge ? widget->geometry().right() : widget->x());
    }
    edges.removeDuplicates();
    QVERIFY2(edges.size() == 1, qPrintable(edges.join(QLatin1Char(' '))));
}

// The navigator and the buttons stand in one row; the navigator's own buttons
// share its width equally.
void TestLayout::buttonRows()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    QList<const QWidget *> row;
    for (const QString &name : buttonRow)
        row << component(window, name);
    QVERIFY(!row.contains(nullptr));
    QVERIFY2(rowFault(row).isEmpty(), qPrintable(rowFault(row)));

    QList<const QWidget *> navigator;
    for (int i = 0; i < 4; ++i)
        navigator << window.DBNavigator1->button(DBNavigator::Button(i));
    QVERIFY2(rowFault(navigator).isEmpty(), qPrintable(rowFault(navigator)));
    QRect covered;
    for (const QWidget *button : navigator) {
        QCOMPARE(button->width(), navigator.first()->width());
        covered |= button->geometry();
    }
    QCOMPARE(covered, window.DBNavigator1->rect());
}

void TestLayout::statusBar()
{
    QVERIFY(openWindow(7));
    TfrmMain &window = *m_window;
    QCOMPARE(window.StatusBar1->panelCount(), int(statusPanels().size()));
    const QList<QLabel *> panels = statusPanelLabels(window);
    QList<const QWidget *> row(panels.begin(), panels.end());
    QVERIFY2(rowFault(row).isEmpty(), qPrintable(rowFault(row)));
    QCOMPARE(panels.first()->x(), 0);
    QCOMPARE(panels.first()->height(), window.StatusBar1->height());
    for (qsizetype i = 1; i < panels.size(); ++i)
        QCOMPARE(panels[i]->x(), panels[i - 1]->geometry().right() + 1);
    QVERIFY(window.StatusBar1->rect().contains(panels.last()->geometry()));
    for (std::size_t i = 0; i < statusPanels().size(); ++i) {
        const StatusPanel &declared = statusPanels()[i];
        QCOMPARE(panels[qsizetype(i)]->alignment() & Qt::AlignHorizontal_Mask, declared.alignment);
        if (declared.text)
            QCOMPARE(window.StatusBar1->panelText(int(i)), QString::fromUtf8(declared.text));
    }
    QCOMPARE(window.StatusBar1->panelText(6), QStringLiteral("7"));
    // The support panel names where help is, whole within its width.
    QCOMPARE(window.StatusBar1->panelText(4), QStringLiteral("按 F1 查看使用说明"));
    QVERIFY(panels[4]->fontMetrics().horizontalAdvance(panels[4]->text()) <=
            panels[4]->contentsRect().width());
}

// Every widget that is shown can be seen at the declared size, except the two
// labels that lie below the bottom of their panel.
void TestLayout::onlyHiddenLabelsUnseen()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    QStringList unseen;
    for (const QWidget *widget : window.findChildren<QWidget *>())
        if (widget->isVisible() && !canBeSeen(widget))
            unseen << widget->objectName();
    unseen.sort();
    QCOMPARE(unseen.join(QLatin1Char(' ')), QStringLiteral("LabHJ Label8"));
}

// An enlarged window gives all the room to the grid: every other band keeps
// its height and everything in it keeps its place.
void TestLayout::enlargedWindowGrowsOnlyGrid()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    const QSize before = window.size();
    const QSize gridBefore = window.DBGrid1->size();
    QList<std::pair<QWidget *, QRect>> fixed;
    for (QWidget *band :
         {static_cast<QWidget *>(window.Panel2), static_cast<QWidget *>(window.Panel3),
          static_cast<QWidget *>(window.StatusBar1)})
        for (QWidget *widget : band->findChildren<QWidget *>())
            fixed.push_back({widget, widget->geometry()});
    const int heights[] = {window.Panel2->height(), window.Panel3->height(),
                           window.StatusBar1->height()};

    window.resize(before + QSize(208, 184));
    QTRY_COMPARE(window.DBGrid1->size(), gridBefore + QSize(208, 184));
    QVERIFY2(bandsFault(window).isEmpty(), qPrintable(bandsFault(window)));
    QCOMPARE(window.Panel2->height(), heights[0]);
    QCOMPARE(window.Panel3->height(), heights[1]);
    QCOMPARE(window.StatusBar1->height(), heights[2]);
    for (const auto &[widget, geometry] : fixed)
        QVERIFY2(widget->geometry() == geometry, qPrintable(widget->objectName()));
}

void TestLayout::tabWalk_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("walk");

    const QStringList edits{"DBEName",   "DBEDept",     "DBEPart",     "DBEJob", "DBEJPhone",
                            "DBEFax",    "DBEJAddress", "DBECity",     "DBEWww", "DBEEmail",
                            "DBEHPhone", "DBEMoblio",   "DBEHAddress", "DBEDes"};
    QTest::newRow("browsing: buttons only")
        << "browse"
        << "ButNew" << QStringList{"ButMed", "ButDel", "ButQ", "ButExi", "ButNew", "ButMed"};
    QTest::newRow("modifying: edits, then the enabled visible buttons")
        << "modify"
        << "DBEName"
        << edits.mid(1) + QStringList{"ButCan", "ButExi", "ButSaveEdit", "DBEName", "DBEDept"};
    QTest::newRow("adding: the new-card save button in its place")
        << "add"
        << "DBEName" << edits.mid(1) + QStringList{"ButSaveNew", "ButCan", "ButExi", "DBEName"};
}

void TestLayout::tabWalk()
{
    QFETCH(QString, mode);
    QFETCH(QString, start);
    QFETCH(QStringList, walk);

    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (mode == QLatin1String("modify"))
        window.ButMed->click();
    else if (mode == QLatin1String("add"))
        window.ButNew->click();
    QWidget *first = component(window, start);
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);

    QStringList visited;
    for (qsizetype i = 0; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(QStringLiteral("no focus after %1").arg(visited.join(' '))));
        visited << focus->objectName();
    }
    QCOMPARE(visited, walk);

    // Up to the first return, the edits are visited in reading order: down
    // the rows, left to right.
    QList<const QWidget *> edits;
    QStringList seen;
    for (const QString &name : QStringList{start} + visited) {
        if (seen.contains(name))
            break;
        seen << name;
        if (qobject_cast<const widgets::DBEdit *>(component(window, name)))
            edits << component(window, name);
    }
    QVERIFY(edits.size() == 14 || edits.isEmpty());
    for (qsizetype i = 1; i < edits.size(); ++i) {
        const QRect before = edits[i - 1]->geometry(), here = edits[i]->geometry();
        QVERIFY2(here.top() > before.center().y() ||
                     (qAbs(here.top() - before.top()) <= 1 && here.left() > before.right()),
                 qPrintable(edits[i]->objectName()));
    }
}

void TestLayout::gridColumns()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    const widgets::DBGrid *grid = window.DBGrid1;
    QCOMPARE(grid->font(), window.font());
    QCOMPARE(grid->horizontalHeader()->font(), window.font());
    QCOMPARE(grid->model()->columnCount(), int(::gridColumns.size()));

    for (int c = 0; c < int(::gridColumns.size()); ++c) {
        const auto &[title, expected] = ::gridColumns[std::size_t(c)];
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), title);
        QVERIFY2(grid->columnWidth(c) == expected, qPrintable(QStringLiteral("%1: %2, expected %3")
                                                                  .arg(title)
                                                                  .arg(grid->columnWidth(c))
                                                                  .arg(expected)));
    }

    // The columns shown start at the grid's left and stay inside the window;
    // the rest are reached by scrolling.
    QVERIFY(window.rect().contains(inWindow(grid->viewport(), &window)));
    QCOMPARE(grid->columnViewportPosition(0), 0);
    int total = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        total += grid->columnWidth(c);
    QCOMPARE(grid->horizontalScrollBar()->isVisible(), total > grid->viewport()->width());
}

void TestLayout::navigatorHints()
{
    QVERIFY(openWindow());
    TfrmMain &window = *m_window;
    const QStringList hints{QStringLiteral("第一条"), QStringLiteral("上一条"),
                            QStringLiteral("下一条"), QStringLiteral("最后一条")};
    for (int i = 0; i < 4; ++i) {
        const QPushButton *button = window.DBNavigator1->button(DBNavigator::Button(i));
        QCOMPARE(button->toolTip(), hints[i]);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->isVisible());
    }
    for (const QPushButton *button :
         {window.ButNew, window.ButMed, window.ButSaveNew, window.ButCan, window.ButDel,
          window.ButQ, window.ButExi, window.ButSaveEdit})
        QVERIFY2(button->toolTip().isEmpty(), qPrintable(button->objectName()));
}

void TestLayout::navigatorEnds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<bool>>("enabled"); // First, Prior, Next, Last

    using Flags = QList<bool>;
    const int first = DBNavigator::First, prior = DBNavigator::Prior, next = DBNavigator::Next,
              last = DBNavigator::Last;
    QTest::newRow("at the first row") << 3 << QList<int>{} << 0 << Flags{false, false, true, true};
    QTest::newRow("next") << 3 << QList<int>{next} << 1 << Flags{true, true, true, true};
    QTest::newRow("last") << 3 << QList<int>{last} << 2 << Flags{true, true, false, false};
    QTest::newRow("last, prior") << 3 << QList<int>{last, prior} << 1
                                 << Flags{true, true, true, true};
    QTest::newRow("last, first") << 3 << QList<int>{last, first} << 0
                                 << Flags{false, false, true, true};
    QTest::newRow("one card") << 1 << QList<int>{} << 0 << Flags{false, false, false, false};
    QTest::newRow("no card") << 0 << QList<int>{} << -1 << Flags{false, false, false, false};
}

void TestLayout::navigatorEnds()
{
    QFETCH(int, count);
    QFETCH(QList<int>, clicks);
    QFETCH(int, row);
    QFETCH(QList<bool>, enabled);

    QVERIFY(openWindow(count));
    TfrmMain &window = *m_window;
    for (int button : clicks)
        QTest::mouseClick(window.DBNavigator1->button(DBNavigator::Button(button)), Qt::LeftButton);
    QCOMPARE(window.cardQuery().currentRow(), row);
    QList<bool> actual;
    for (int i = 0; i < 4; ++i)
        actual << window.DBNavigator1->button(DBNavigator::Button(i))->isEnabled();
    QCOMPARE(actual, enabled);
    if (row >= 0)
        QCOMPARE(window.DBGrid1->currentIndex().row(), row);
}

void TestLayout::narrowEditByteLimit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("after");

    for (const char *edit : {"DBEPart", "DBECity"}) {
        const QString name = QString::fromLatin1(edit);
        for (const char *how : {"typed", "pasted", "committed"}) {
            const QString way = QString::fromLatin1(how);
            QTest::addRow("%s, %s: ten digits of eleven", edit, how)
                << name << "" << way << "12345678901"
                << "1234567890";
            QTest::addRow("%s, %s: five Chinese characters of six", edit, how)
                << name << "" << way << "一二三四五六"
                << "一二三四五";
            QTest::addRow("%s, %s: a Chinese character that would need the tenth and an "
                          "eleventh byte",
                          edit, how)
                << name << "1" << way << "一二三四五"
                << "1一二三四";
            QTest::addRow("%s, %s: nothing fits after ten bytes", edit, how)
                << name << "一二三四五" << way << "1"
                << "一二三四五";
        }
    }
}

// A narrow edit of size 10 counts bytes of the national encoding: ten ASCII
// characters or five Chinese ones, however the text comes in.
void TestLayout::narrowEditByteLimit()
{
    QFETCH(QString, edit);
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, after);

    QVERIFY(openWindow(1));
    TfrmMain &window = *m_window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ButMed->click();
    QCOMPARE(window.cardQuery().state(), dataset::Query::State::Edit);
    auto *target = qobject_cast<widgets::DBEdit *>(component(window, edit));
    QVERIFY(target);
    target->setFocus();
    target->selectAll();
    QTest::keyClick(target, Qt::Key_Delete);
    QCOMPARE(target->text(), QString());
    typeKeys(target, before);
    QCOMPARE(target->text(), before);

    if (how == QLatin1String("typed")) {
        typeKeys(target, input);
    } else if (how == QLatin1String("pasted")) {
        QApplication::clipboard()->setText(input);
        QTest::keySequence(target, QKeySequence::Paste);
    } else {
        commitInput(target, input);
    }
    QCOMPARE(target->text(), after);

    window.ButSaveEdit->click();
    QCOMPARE(window.cardQuery().state(), dataset::Query::State::Browse);
    const QString column = target->DataField();
    QCOMPARE(testsupport::rows(m_file->path(), QStringLiteral("select %1 from Dept").arg(column)),
             (QList<QStringList>{{after}}));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
