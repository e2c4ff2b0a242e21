#include "DBEdit.h"

#include "Application.h"
#include "ByteLimitValidator.h"
#include "DataSource.h"
#include "KeyPress.h"
#include "Query.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace widgets {

namespace {

// Characters that change the text: printable ones, Backspace, Ctrl+V, Ctrl+X.
bool changesText(QChar ch)
{
    return ch.unicode() >= 0x20 || ch == backspaceKey || ch == pasteKey || ch == cutKey;
}

// Keys that type no character but change the text.
bool editingKey(QKeyEvent *event)
{
    return event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
           event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
           event->matches(QKeySequence::Redo) || event->matches(QKeySequence::DeleteEndOfWord) ||
           event->matches(QKeySequence::DeleteStartOfWord) ||
           event->matches(QKeySequence::DeleteEndOfLine);
}

} // namespace

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), m_validator(new ByteLimitValidator(this))
{
    setValidator(m_validator);
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_modified = true;
        // A change that came by another way than a key (the context menu, a
        // drop) starts editing too; if editing cannot start, it is undone.
        if (query() && !query()->editing() && !startEditing())
            showField(true);
    });
}

void DBEdit::setDataField(const QString &column)
{
    m_dataField = column;
    m_field = nullptr;
    showField(true);
}

void DBEdit::linkQuery(dataset::Query *q)
{
    m_field = nullptr;
    if (q) {
        connect(q, &dataset::Query::resetDone, this, [this] { showField(true); });
        connect(q, &dataset::Query::currentRowChanged, this, [this] { showField(true); });
        connect(q, &dataset::Query::rowDataChanged, this, [this](int row) {
            if (row == query()->currentRow())
                showField(false);
        });
        connect(q, &dataset::Query::stateChanged, this, [this] { showField(!query()->editing()); });
        connect(q, &dataset::Query::updateRecord, this, &DBEdit::handOver);
    }
    showField(true);
}

// A query keeps its fields for its lifetime: the edit looks its own up once.
dataset::Field *DBEdit::field() const
{
    dataset::Query *q = query();
    if (!q || !q->Active())
        return nullptr;
    if (!m_field || m_fieldQuery != q) {
        m_field = q->FindField(m_dataField);
        m_fieldQuery = q;
    }
    return m_field;
}

// Shows the field's value; unless forced, text the user has typed and not yet
// handed over stays.
void DBEdit::showField(bool force)
{
    if (!force && m_modified)
        return;
    dataset::Field *f = field();
    // The size limits typing in bytes of the national encoding, also for a
    // field that counts characters; a longer stored value still shows whole.
    m_validator->setLimit(f ? f->Size() : -1);
    const QString value = f ? f->AsString() : QString();
    m_validator->setCurrentText(value);
    if (text() != value)
        setText(value);
    m_focusText = value;
    m_modified = false;
}

void DBEdit::handOver()
{
    dataset::Field *f = field();
    if (!m_modified || !f || !query()->editing())
        return;
    m_modified = false;
    f->SetAsString(text());
}

bool DBEdit::startEditing()
{
    dataset::Query *q = query();
    if (!q || !q->Active() || !field())
        return false;
    if (!q->editing())
        Application::instance().Guard([q] { q->Edit(); });
    return q->editing();
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = typedCharacters(event);
    if (typed.isEmpty()) {
        if (editingKey(event) && !startEditing()) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    for (QChar ch : typed) {
        if (OnKeyPress)
            Application::instance().Guard([&] { OnKeyPress(this, ch); });
        if (ch == carriageReturn)
            continue;
        if (ch == escapeKey) {
            restoreFocusText();
            continue;
        }
        if (changesText(ch) && !startEditing())
            continue;
        switch (ch.unicode()) {
        case backspaceKey:
            backspace();
            break;
        case copyKey:
            copy();
            break;
        case pasteKey:
            paste();
            break;
        case cutKey:
            cut();
            break;
        case selectAllKey:
            selectAll();
            break;
        default:
            if (ch.unicode() >= 0x20) {
                insert(QString(ch));
                m_modified = true;
            }
            break;
        }
    }
}

// Committed text goes through the key hook character by character, as typed
// characters do: what the hook turns into a control character is dropped, and
// the rest is entered (within the byte limit) only if editing can start. The
// text being composed is shown as the input method gives it.
void DBEdit::inputMethodEvent(QInputMethodEvent *event)
{
    QString accepted;
    for (QChar ch : event->commitString()) {
        if (OnKeyPress)
            Application::instance().Guard([&] { OnKeyPress(this, ch); });
        if (ch.unicode() >= 0x20)
            accepted += ch;
    }
    if (!accepted.isEmpty() && !startEditing())
        accepted.clear();
    if (accepted == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
    } else {
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        if (!accepted.isEmpty())
            filtered.setCommitString(accepted, event->replacementStart(),
                                     event->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
    }
    if (!accepted.isEmpty())
        m_modified = true;
    event->accept();
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    m_focusText = text();
    QLineEdit::focusInEvent(event);
}

void DBEdit::restoreFocusText()
{
    if (text() != m_focusText) {
        m_validator->setCurrentText(m_focusText);
        setText(m_focusText);
        if (dataset::Field *f = field())
            m_modified = m_focusText != f->AsString();
    }
    selectAll();
}

} // namespace widgets
