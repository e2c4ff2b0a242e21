#include "TfrmQuery.h"

#include "Application.h"
#include "CardStore.h"
#include "CardTable.h"
#include "Query.h"
#include "TeamCardTable.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWindow>
#include <stdexcept>

using widgets::Application;

namespace {

const QString allCards = QStringLiteral("全部");

} // namespace

TfrmQuery::TfrmQuery(QWidget *owner, store::CardList *cards)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Cards(cards), ADOQuery1(cards->ADOQuery1)
{
    setupUi(this);
    // The main window owns the query window and releases it, but closing the
    // main window ends the program even while query windows are up.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The field box starts on "all cards", which is not one of its items.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(allCards);
    // The field box completes typed text itself (see completeFieldBox): Qt's
    // completer would apply its completion only after the focus rule has moved
    // the focus away, and would turn a caption typed in another letter case
    // into the caption when the box loses the focus.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->installEventFilter(this);

    const auto guard = [this](void (TfrmQuery::*handler)(QObject *), QObject *sender) {
        return [this, handler, sender] {
            Application::instance().Guard([this, handler, sender] { (this->*handler)(sender); });
        };
    };
    connect(ComboBox1, &QComboBox::editTextChanged, this,
            guard(&TfrmQuery::ComboBox1Change, ComboBox1));
    // A pick from the list runs the focus rule even when it leaves the text
    // as it was.
    connect(ComboBox1, &QComboBox::activated, this, guard(&TfrmQuery::ComboBox1Change, ComboBox1));
    connect(Button1, &QPushButton::clicked, this, guard(&TfrmQuery::Button1Click, Button1));
    connect(Button2, &QPushButton::clicked, this, guard(&TfrmQuery::Button2Click, Button2));
}

QString TfrmQuery::ColumnForCaption(const QString &caption)
{
    if (caption.isEmpty())
        return QString();
    for (const dataset::FieldDef &column : store::cardColumns())
        if (caption == column.searchCaption)
            return column.fieldName;
    return QString();
}

// The content reaches the store as the value of a parameter, never inside
// the statement, so it can only ever be a pattern; the store's wildcards in it
// keep their meaning.
QString TfrmQuery::searchStatement(const dataset::Connection &connection, const QString &column)
{
    return store::baseStatement + QStringLiteral(" and ") +
           store::searchCondition(connection, column, 1) + QStringLiteral(" order by ") +
           store::searchOrder(connection, column);
}

QString TfrmQuery::searchPattern(const QString &content)
{
    if (content.contains(QChar(0)))
        throw std::runtime_error("查询内容不能包含空字符（NUL）");
    return store::containsPattern(content);
}

void TfrmQuery::showEvent(QShowEvent *event)
{
    // A top-level window of its own beside the main window: Qt makes a window
    // with a parent a transient window of that parent when it creates it, and
    // window systems keep a transient window in front of its parent and may
    // leave the keyboard with it when the parent is activated.
    windowHandle()->setTransientParent(nullptr);
    // Centred over the owner as it stands now, never off the top or left edge.
    if (const QWidget *owner = parentWidget()) {
        const QRect main = owner->frameGeometry();
        const int frameWidth = main.width() - owner->width();
        const int frameHeight = main.height() - owner->height();
        const int left = main.left() + (main.width() - (width() + frameWidth)) / 2;
        const int top = main.top() + (main.height() - (height() + frameHeight)) / 2;
        move(std::max(left, 0), std::max(top, 0));
    }
    QWidget::showEvent(event);
    // In front and active, also where no window manager activates new windows.
    activateWindow();
    Button1->setFocus();
}

bool TfrmQuery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ComboBox1) {
        if (event->type() == QEvent::KeyPress &&
            completeFieldBox(static_cast<const QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::InputMethod) {
            inputToFieldBox(static_cast<QInputMethodEvent *>(event));
            return true;
        }
        // Tabbing into the box selects its whole text, even when a completed
        // rest is still selected from before.
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                ComboBox1->lineEdit()->selectAll();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A typed character is added to the text before the selection (to the whole
// text when nothing is selected). When the result begins a caption, the first
// one in list order with letters compared without regard to case, the box
// shows the result as typed followed by the rest of that caption, the rest
// selected; otherwise the character goes in as usual.
bool TfrmQuery::completeFieldBox(const QKeyEvent *key)
{
    const QString typed = key->text();
    if (typed.isEmpty() || !typed.at(0).isPrint() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString text = ComboBox1->lineEdit()->text();
    if (!completeFieldBoxWith(typed))
        return false;
    fieldBoxChanged(text);
    return true;
}

// The focus rule sees the final text only, and only when it changed. Leaving
// the box clears its selection, so the completed rest is selected again.
void TfrmQuery::fieldBoxChanged(const QString &before)
{
    QLineEdit *edit = ComboBox1->lineEdit();
    const QString text = edit->text();
    if (text == before)
        return;
    const int start = edit->selectionStart();
    const int length = int(edit->selectedText().size());
    emit ComboBox1->editTextChanged(text);
    if (length > 0)
        edit->setSelection(start, length);
}

// Completes the field box with typed text when the result begins a caption;
// false, changing nothing, when it begins none. Emits no change.
bool TfrmQuery::completeFieldBoxWith(const QString &typed)
{
    QLineEdit *edit = ComboBox1->lineEdit();
    const QString text = edit->text();
    const QString prefix =
        (edit->hasSelectedText() ? text.left(edit->selectionStart()) : text) + typed;
    const int index = ComboBox1->findText(prefix, Qt::MatchStartsWith);
    if (index < 0)
        return false;
    const QString caption = ComboBox1->itemText(index);
    // The list follows the completed caption, so the arrow keys go on from it.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->setCurrentIndex(index);
    edit->setText(prefix + caption.mid(prefix.size()));
    edit->setSelection(int(prefix.size()), int(caption.size() - prefix.size()));
    return true;
}

// Text that an input method composes shows in the box but is no change of its
// text: starting a composition removes the selected text, and the focus rule
// must not move the focus away before the input method commits. The committed
// text then completes character by character as typed characters do, and the
// focus rule runs once on the final text.
void TfrmQuery::inputToFieldBox(QInputMethodEvent *event)
{
    QLineEdit *edit = ComboBox1->lineEdit();
    if (!m_textBeforeComposing)
        m_textBeforeComposing = edit->text();
    {
        const QSignalBlocker quiet(ComboBox1);
        QInputMethodEvent composing(event->preeditString(), event->attributes());
        QCoreApplication::sendEvent(edit, &composing);
        for (QChar ch : event->commitString())
            if (!completeFieldBoxWith(QString(ch)))
                edit->insert(QString(ch));
    }
    event->accept();
    if (!event->commitString().isEmpty() || event->preeditString().isEmpty()) {
        const QString before = *m_textBeforeComposing;
        m_textBeforeComposing.reset();
        fieldBoxChanged(before);
    }
}

void TfrmQuery::ComboBox1Change(QObject *)
{
    if (ComboBox1->currentText() == allCards)
        Button1->setFocus();
    else
        Edit1->setFocus();
}

void TfrmQuery::Button1Click(QObject *)
{
    const QString text = ComboBox1->currentText();
    Application &application = Application::instance();
    // A load drops the change of a card being edited: the user saves or
    // cancels it first.
    if (ADOQuery1->editing()) {
        application.MessageBox({windowTitle(), store::cardBeingEditedMessage, QMessageBox::Warning,
                                QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    if (text != allCards && ColumnForCaption(text).isEmpty()) {
        application.MessageBox(
            {windowTitle(),
             QStringLiteral("“%1”不是可查询的字段，请从列表中选择一个字段。").arg(text),
             QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    // The count is written after either load, so the panel always matches the
    // list.
    if (text == allCards)
        Cards->setStatement(store::baseStatement);
    else
        Cards->setStatement(searchStatement(*Cards->ADOConnection1, ColumnForCaption(text)),
                            {searchPattern(Edit1->text())});
    Cards->ReloadCards();
    emit cardsReloaded();
    close();
}

void TfrmQuery::Button2Click(QObject *)
{
    close();
}
