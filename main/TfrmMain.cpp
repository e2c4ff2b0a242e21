#include "TfrmMain.h"

#include "AccessConversion.h"
#include "Application.h"
#include "BackgroundWork.h"
#include "CardChangeFollower.h"
#include "CardConflict.h"
#include "CardDrops.h"
#include "CardKeysMime.h"
#include "CardListOrder.h"
#include "CardMenu.h"
#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "DataSource.h"
#include "KeyPress.h"
#include "PgError.h"
#include "Query.h"
#include "RowConflictError.h"
#include "ServerWait.h"
#include "TfrmQuery.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcutEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <charconv>

using widgets::Application;

namespace {

const QString requiredMessage = QStringLiteral("姓名、单位、办公电话、单位地址不能为空！");

// The phone edits take digits and hyphens; anything else typed becomes a
// carriage return, which a single-line edit does not enter.
void phoneKeyFilter(QChar &key)
{
    const char16_t code = key.unicode();
    if (code == widgets::backspaceKey || code == u'-' || (code >= u'0' && code <= u'9'))
        return;
    key = QChar(widgets::carriageReturn);
}

} // namespace

widgets::MessageBoxContent damagedFileBox(const QString &cardFilePath)
{
    return {Application::instance().Title(),
            QStringLiteral("名片文件已损坏，程序以只读方式打开了它：能读出的名片照常列出，"
                           "但不能保存或删除名片。") +
                store::repairAdvice(cardFilePath),
            QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
}

TfrmMain::TfrmMain(const QString &cardFilePath, QWidget *parent)
    : CardWindow(parent), m_cardFilePath(cardFilePath)
{
    Cards = new store::CardList(this);
    ADOConnection1 = Cards->ADOConnection1;
    ADOQuery1 = Cards->ADOQuery1;
    DataSource1 = new widgets::DataSource(QStringLiteral("DataSource1"), ADOQuery1, this);
    // While a statement waits for another program's lock, the pointer shows
    // it; the box that may follow, or the next event, ends the wait's cursor.
    ADOConnection1->OnBusyWait = [] {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        QTimer::singleShot(0, [] { QGuiApplication::restoreOverrideCursor(); });
    };

    // A statement that keeps waiting for a server can be cancelled.
    new widgets::ServerWait(*ADOConnection1, this);

    setupUi(this);
    m_detailEdits = {DBEName, DBEDept, DBEPart,  DBEJob,    DBEJPhone, DBEFax,      DBEJAddress,
                     DBECity, DBEWww,  DBEEmail, DBEHPhone, DBEMoblio, DBEHAddress, DBEDes};
    widgets::linkDataSources(this);

    wire(ButNew, &TfrmMain::ButNewClick);
    wire(ButMed, &TfrmMain::ButMedClick);
    wire(ButSaveNew, &TfrmMain::ButSaveNewClick);
    wire(ButSaveEdit, &TfrmMain::ButSaveEditClick);
    wire(ButCan, &TfrmMain::ButCanClick);
    wire(ButDel, &TfrmMain::ButDelClick);
    wire(ButQ, &TfrmMain::ButQClick);
    wire(ButExi, &TfrmMain::ButExiClick);
    wireKeyPress(DBEJPhone, &TfrmMain::DBEJPhoneKeyPress);
    wireKeyPress(DBEFax, &TfrmMain::DBEFaxKeyPress);
    wireKeyPress(DBEHPhone, &TfrmMain::DBEHPhoneKeyPress);
    wireKeyPress(DBEMoblio, &TfrmMain::DBEMoblioKeyPress);
    wireKeyPress(DBGrid1, &TfrmMain::DBGrid1KeyPress);

    m_listOrder = new CardListOrder(this, *Cards, *DBGrid1);
    connect(m_listOrder, &CardListOrder::listedChanged, this, &TfrmMain::ShowCardCount);
    m_cardMenu = new CardMenu(this, cardMenuRows());
    new CardDrops(this, cardDropRoutes());
    // Shift+F10 opens the context menu of the control with the focus, as the
    // menu key does: the window passes the same event to that control.
    auto *menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, [this] {
        if (QWindow *window = windowHandle()) {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QCoreApplication::sendEvent(window, &event);
        }
    });
    addAction(menuKey);

    // The count panel follows the list: 0 until a load succeeds, then the
    // number of listed cards whenever the list is back in its browse state
    // (a load, a save, a row posted or dropped by a move).
    StatusBar1->setPanelText(6, QStringLiteral("0"));
    // The support panel names where help is.
    StatusBar1->setPanelText(4, QStringLiteral("按 F1 查看使用说明"));
    StatusPanel4->setToolTip(QStringLiteral("按 F1 打开本程序的使用说明"));
    connect(ADOQuery1, &dataset::Query::stateChanged, this, [this] {
        if (ADOQuery1->state() == dataset::Query::State::Browse)
            ShowCardCount();
        if (!ADOQuery1->editing())
            emit listBrowsing();
    });
    // Colleagues' changes on a server add and drop cards in browse mode.
    connect(Cards->Changes, &store::CardChangeFollower::cardsFollowed, this, [this] {
        if (ADOQuery1->state() == dataset::Query::State::Browse)
            ShowCardCount();
    });
    // The grid's selection is the window's; the selected cards are dragged
    // with their keys (to a group, say).
    connect(DBGrid1, &widgets::DBGrid::selectionChanged, this, &CardWindow::selectionChanged);
    DBGrid1->DragRows = [this] { return cardKeysMimeData(m_cardFilePath, selectedCardIds()); };
    // A move posts a changed card only when its required fields are filled.
    ADOQuery1->BeforeMovePost = [this] { return ValidateRequired(); };

    Application::instance().Guard([this] { FormCreate(this); });
}

void TfrmMain::wire(QPushButton *button, void (TfrmMain::*handler)(QObject *))
{
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        Application::instance().Guard([this, button, handler] { (this->*handler)(button); });
    });
}

// Key handlers run inside the control's own guard.
template <typename Control>
void TfrmMain::wireKeyPress(Control *control, void (TfrmMain::*handler)(QObject *, QChar &))
{
    control->OnKeyPress = [this, handler](QObject *sender, QChar &key) {
        (this->*handler)(sender, key);
    };
}

// An accelerator presses its button at once, as a click does, so that keys
// typed right after it reach the edit that the handler has focused.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        if (auto *button = qobject_cast<QPushButton *>(watched)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    // Centred on the desktop the first time it is shown.
    if (!m_placed) {
        m_placed = true;
        if (const QScreen *desktop = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TfrmMain::ShowCardCount()
{
    StatusBar1->setPanelText(6, store::cardCountText(*ADOQuery1));
}

void TfrmMain::FormCreate(QObject *)
{
    offerAccessConversion(m_cardFilePath);
    Cards->setCardFile(m_cardFilePath);
    ShowCardFile();
    Cards->CurrentSQL = store::baseStatement;
    Cards->ReloadCards();
    ShowCardCount();
    // A server's name and database are known once connected.
    ShowCardFile();

    BindDetailFields();
    LockDetailFields();
    ButMed->setEnabled(true);
    ButNew->setEnabled(true);
    ButSaveEdit->setEnabled(false);
    ButSaveNew->setEnabled(false);
    ButCan->setEnabled(false);
    ShowOpeningProblems();
}

void TfrmMain::openCardFile(const QString &cardFilePath)
{
    const QString previous = m_cardFilePath;
    const QString notOpened = store::notOpenedText(cardFilePath, *ADOConnection1, previous);
    Cards->setCardFile(cardFilePath);
    try {
        Cards->CurrentSQL = store::baseStatement;
        Cards->ReloadCards();
    } catch (const dataset::DataSetError &error) {
        // The list holds the previous file's cards again; so must the
        // connection, if the new file did open.
        Cards->setCardFile(previous);
        try {
            ADOConnection1->Open();
        } catch (const dataset::DataSetError &) {
            ADOConnection1->Close();
        }
        throw dataset::DataSetError(error.message() + QLatin1Char('\n') + notOpened);
    }
    m_cardFilePath = cardFilePath;
    ShowCardFile();
    ShowOpeningProblems();
}

// A damaged file, or a server where the user may only read, is listed but
// cannot be changed: the user hears of it once, when it opens.
void TfrmMain::ShowOpeningProblems()
{
    if (ADOConnection1->Damaged())
        Application::instance().MessageBox(damagedFileBox(ADOConnection1->databasePath()));
    else if (ADOConnection1->isServer() && ADOConnection1->FileReadOnly())
        Application::instance().MessageBox(
            {Application::instance().Title(), ADOConnection1->readOnlyError().message(),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
}

// Saves the card being added or changed; a colleague's change to the same card
// is reported with an offer to compare, any other failure on a server as a save
// that wrote nothing, and the card stays in its edit state.
bool TfrmMain::PostCard()
{
    try {
        ADOQuery1->Post();
    } catch (const dataset::RowConflictError &conflict) {
        showCardConflict(conflict, *ADOQuery1);
        return false;
    } catch (const dataset::PgError &failure) {
        showSaveFailure(failure);
        return false;
    }
    return true;
}

// The first status panel keeps its declared text; its tip names the file.
void TfrmMain::ShowCardFile()
{
    // A server's connection string may hold a password: its tip names only
    // the server and the database.
    StatusPanel0->setToolTip(
        ADOConnection1->isServer()
            ? QStringLiteral("团队名片库：%1").arg(ADOConnection1->databasePath())
            : QStringLiteral("名片文件：%1").arg(m_cardFilePath));
}

// Each edit shows again the column its layout declares.
void TfrmMain::BindDetailFields()
{
    for (widgets::DBEdit *edit : m_detailEdits)
        edit->setDataField(edit->DataField());
}

void TfrmMain::LockDetailFields()
{
    for (widgets::DBEdit *edit : m_detailEdits)
        edit->setEnabled(false);
}

void TfrmMain::UnlockDetailFields()
{
    for (widgets::DBEdit *edit : m_detailEdits)
        edit->setEnabled(true);
}

bool TfrmMain::ValidateRequired()
{
    for (const widgets::DBEdit *edit : {DBEName, DBEDept, DBEJPhone, DBEJAddress}) {
        if (edit->text().isEmpty()) {
            Application::instance().ShowMessage(requiredMessage);
            DBEName->setFocus();
            return false;
        }
    }
    return true;
}

bool TfrmMain::cardBeingEdited() const
{
    return ADOQuery1->editing() && (ButSaveNew->isEnabled() || ButSaveEdit->isEnabled());
}

// The rows are read off the UI thread: the window keeps answering while a
// long list is read, and 取消 leaves the list as it was.
void TfrmMain::listCards(const QString &statement, const QStringList &parameters)
{
    const QString previous = ADOQuery1->SQL->Text();
    const QStringList previousParameters = ADOQuery1->Parameters;
    Cards->setStatement(statement, parameters);
    try {
        Cards->ReloadCards([](const auto &read) {
            widgets::runWork(QStringLiteral("列出名片"), QStringLiteral("正在读取名片…"),
                             [&read](widgets::WorkProgress &progress) {
                                 read([&progress] { return progress.cancelled(); });
                                 progress.stopIfCancelled();
                             });
        });
    } catch (...) {
        // Where the previous list is still listed, a later reload lists it
        // too.
        if (ADOQuery1->SQL->Text() == previous)
            Cards->setStatement(previous, previousParameters);
        ShowCardCount();
        throw;
    }
    ShowCardCount();
}

// The list as the statement last listed now finds it, with the first card
// current and the edits showing it, locked.
void TfrmMain::reloadCards()
{
    Cards->ReloadCards();
    LabHJ->setText(store::cardCountText(*ADOQuery1));
    ShowCardCount();
    BindDetailFields();
    LockDetailFields();
}

QString TfrmMain::listStatement() const
{
    return Cards->CurrentSQL;
}

QStringList TfrmMain::listParameters() const
{
    return ADOQuery1->Parameters;
}

int TfrmMain::listedCount() const
{
    return ADOQuery1->RecordCount();
}

void TfrmMain::openQuickFind()
{
    m_listOrder->OpenFind();
}

bool TfrmMain::hasCurrentCard() const
{
    return ADOQuery1->Active() && !ADOQuery1->IsEmpty();
}

qint64 TfrmMain::currentCardId() const
{
    return ADOQuery1->columnText(QStringLiteral("ID")).toLongLong();
}

cardfile::Card TfrmMain::currentCard() const
{
    cardfile::Card card;
    for (const QString &column : cardfile::cardColumnNames()) {
        const dataset::Field *field = ADOQuery1->FieldByName(column);
        card.push_back(field->IsNull() ? cardfile::CardValue() : field->AsString());
    }
    return card;
}

void TfrmMain::addCard(const cardfile::Card &values)
{
    ButNewClick(ButNew);
    for (std::size_t i = 0; i < m_detailEdits.size() && i < values.size(); ++i) {
        if (values[i] && !values[i]->isEmpty())
            ADOQuery1->FieldByName(m_detailEdits[i]->DataField())->SetAsString(*values[i]);
    }
}

namespace {

// The key of a listed row's card; 0 for a row that has none yet (a card
// being added).
qint64 listedKey(const dataset::Query &query, int keyColumn, int row)
{
    const dataset::RawValue value = query.rowStore().value(query.storedRow(row), keyColumn);
    qint64 key = 0;
    if (!value.isNull)
        std::from_chars(value.text.data(), value.text.data() + value.text.size(), key);
    return key;
}

} // namespace

std::optional<std::vector<qint64>> TfrmMain::foundCardIds() const
{
    if (!m_listOrder->findOpen())
        return std::nullopt;
    std::vector<qint64> ids;
    const int keyColumn = ADOQuery1->columnIndex(QStringLiteral("ID"));
    if (!ADOQuery1->Active() || keyColumn < 0)
        return ids;
    ids.reserve(std::size_t(ADOQuery1->rowCount()));
    for (int row = 0; row < ADOQuery1->rowCount(); ++row)
        if (const qint64 key = listedKey(*ADOQuery1, keyColumn, row); key != 0)
            ids.push_back(key);
    return ids;
}

std::vector<qint64> TfrmMain::selectedCardIds() const
{
    std::vector<qint64> ids;
    const int keyColumn = ADOQuery1->columnIndex(QStringLiteral("ID"));
    if (!ADOQuery1->Active() || keyColumn < 0)
        return ids;
    const std::vector<int> rows = DBGrid1->selection().rows();
    ids.reserve(rows.size());
    for (const int row : rows) {
        if (row >= ADOQuery1->rowCount())
            continue;
        if (const qint64 key = listedKey(*ADOQuery1, keyColumn, row); key != 0)
            ids.push_back(key);
    }
    return ids;
}

int TfrmMain::selectedCount() const
{
    return DBGrid1->selection().count();
}

void TfrmMain::removeListedCards(const std::vector<qint64> &ids)
{
    const int keyColumn = ADOQuery1->columnIndex(QStringLiteral("ID"));
    if (!ADOQuery1->Active() || keyColumn < 0 || ids.empty())
        return;
    std::vector<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // A list in key order is walked beside the keys; where it goes back (a
    // list in another order) the key is looked up.
    std::vector<int> rows;
    auto next = sorted.cbegin();
    qint64 previous = 0;
    for (int row = 0; row < ADOQuery1->rowCount(); ++row) {
        const qint64 key = listedKey(*ADOQuery1, keyColumn, row);
        if (key < previous)
            next = std::lower_bound(sorted.cbegin(), sorted.cend(), key);
        previous = key;
        while (next != sorted.cend() && *next < key)
            ++next;
        if (next != sorted.cend() && *next == key)
            rows.push_back(row);
    }
    ADOQuery1->dropRows(std::move(rows));
    LabHJ->setText(store::cardCountText(*ADOQuery1));
    ShowCardCount();
}

QList<QWidget *> TfrmMain::dropTargets()
{
    QList<QWidget *> targets{this};
    for (widgets::DBEdit *edit : m_detailEdits)
        targets.append(edit);
    return targets;
}

void TfrmMain::ButNewClick(QObject *)
{
    // A card is added and modified on the whole list: the find box closes.
    m_listOrder->CloseFind();
    UnlockDetailFields();
    ADOQuery1->Append();
    DBEName->setFocus();
    ShowEditingButtons(ButSaveNew, ButSaveEdit);
}

void TfrmMain::ButMedClick(QObject *)
{
    // With no card listed there is nothing to modify.
    if (ADOQuery1->Active() && ADOQuery1->IsEmpty())
        return;
    m_listOrder->CloseFind();
    UnlockDetailFields();
    ADOQuery1->Edit();
    DBEName->setFocus();
    DBEName->selectAll();
    ShowEditingButtons(ButSaveEdit, ButSaveNew);
}

// The buttons of an editing mode: its own save button shown and enabled, the
// other one hidden, Cancel enabled, the browsing commands disabled.
void TfrmMain::ShowEditingButtons(QPushButton *save, QPushButton *otherSave)
{
    ButMed->setEnabled(false);
    ButNew->setEnabled(false);
    save->setVisible(true);
    save->setEnabled(true);
    otherSave->setVisible(false);
    ButCan->setEnabled(true);
    ButQ->setEnabled(false);
    ButDel->setEnabled(false);
}

void TfrmMain::ButSaveNewClick(QObject *)
{
    if (!ValidateRequired())
        return;
    ADOQuery1->FieldByName(QStringLiteral("Del"))->SetAsString(store::liveFlag);
    if (PostCard())
        ShowBrowseButtons();
}

void TfrmMain::ButSaveEditClick(QObject *)
{
    if (!ValidateRequired())
        return;
    if (PostCard())
        ShowBrowseButtons();
}

void TfrmMain::ButCanClick(QObject *)
{
    ADOQuery1->Cancel();
    ShowBrowseButtons();
    ButCan->setEnabled(false);
}

// The edits locked and the buttons of browsing, all but Cancel: a save leaves
// Cancel enabled, and pressing it then only disables it.
void TfrmMain::ShowBrowseButtons()
{
    LockDetailFields();
    ButMed->setEnabled(true);
    ButNew->setEnabled(true);
    ButSaveEdit->setEnabled(false);
    ButSaveNew->setEnabled(false);
    ButQ->setEnabled(true);
    ButDel->setEnabled(true);
}

void TfrmMain::ButDelClick(QObject *)
{
    m_listOrder->CloseFind();
    // With no card listed there is nothing to confirm and nothing to report.
    if (ADOQuery1->Active() && ADOQuery1->IsEmpty()) {
        Application::instance().MessageBox(
            {QStringLiteral("删除名片"), QStringLiteral("没有可删除的名片。"),
             QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    const auto answer = Application::instance().MessageBox(
        {QStringLiteral("删除名片"), QStringLiteral("确认要删除吗?"), QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return;
    // A mark that cannot be written is dropped, so that no later save or move
    // writes it.
    ADOQuery1->Edit();
    try {
        ADOQuery1->FieldByName(QStringLiteral("Del"))->SetAsString(store::deletedFlag);
        ADOQuery1->Post();
    } catch (...) {
        ADOQuery1->Cancel();
        throw;
    }
    Application::instance().MessageBox({QStringLiteral("删除成功提示"), QStringLiteral("删除成功!"),
                                        QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok});
    Cards->CurrentSQL = store::baseStatement;
    Cards->ReloadCards();
    LabHJ->setText(store::cardCountText(*ADOQuery1));
    ShowCardCount();
    BindDetailFields();
    LockDetailFields();
}

void TfrmMain::ButQClick(QObject *)
{
    auto *query = new TfrmQuery(this, Cards);
    connect(query, &TfrmQuery::cardsReloaded, this, &TfrmMain::ShowCardCount);
    query->show();
}

void TfrmMain::ButExiClick(QObject *)
{
    close();
}

// Closing while a card is being edited asks what becomes of it: saved (with
// the checks of Save; the window stays open when they fail), dropped, or kept
// with the window open.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!cardBeingEdited()) {
        QWidget::closeEvent(event);
        return;
    }
    Application &application = Application::instance();
    const auto answer = application.MessageBox(
        {application.Title(), QStringLiteral("正在编辑的名片还没有保存，是否保存？"),
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Yes});
    if (answer == QMessageBox::Yes) {
        application.Guard([this] {
            if (ButSaveNew->isEnabled())
                ButSaveNewClick(ButSaveNew);
            else
                ButSaveEditClick(ButSaveEdit);
        });
    } else if (answer == QMessageBox::No) {
        application.Guard([this] { ADOQuery1->Cancel(); });
    }
    if (ADOQuery1->editing()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmMain::DBEJPhoneKeyPress(QObject *, QChar &Key)
{
    phoneKeyFilter(Key);
}

void TfrmMain::DBEFaxKeyPress(QObject *, QChar &Key)
{
    phoneKeyFilter(Key);
}

void TfrmMain::DBEHPhoneKeyPress(QObject *, QChar &Key)
{
    phoneKeyFilter(Key);
}

void TfrmMain::DBEMoblioKeyPress(QObject *, QChar &Key)
{
    phoneKeyFilter(Key);
}

// Typing never changes a cell: each typed character only opens or closes the
// cell viewer.
void TfrmMain::DBGrid1KeyPress(QObject *, QChar &Key)
{
    Key = QChar(widgets::carriageReturn);
}
