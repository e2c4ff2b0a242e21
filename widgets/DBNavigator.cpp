/*
 * Four buttons that step the linked query's current row and enable themselves from where that row
 * stands. A click reaches move(), which runs the matching Query step, and each of the query's row,
 * reset, append, remove and state signals leads to updateButtons(). linkQuery() runs from
 * DataAware::setDataSource() after the previous query has been disconnected.
 */
#include "DBNavigator.h"

#include "Application.h"
#include "DataSource.h"
#include "Query.h"

#include <QPushButton>

namespace widgets {

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    static const char *const glyphs[] = {"|◀", "◀", "▶", "▶|"};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(QString::fromUtf8(glyphs[i]), this);
        button->setFocusPolicy(Qt::NoFocus);
        // The button's index doubles as its Button value, so the glyph order must match the enum
        // order.
        connect(button, &QPushButton::clicked, this, [this, i] { move(Button(i)); });
        m_buttons[i] = button;
    }
    // With no source yet the row count is 0, so every button starts disabled.
    updateButtons();
}

void DBNavigator::setHints(const QStringList &hints)
{
    m_hints = hints;
    for (int i = 0; i < 4; ++i) {
        // value() yields an empty string past the list's end, so fewer than four hints clear the
        // remaining tooltips.
        const QString hint = hints.value(i);
        m_buttons[i]->setToolTip(hint);
        m_buttons[i]->setAccessibleName(hint);
    }
}

void DBNavigator::linkQuery(dataset::Query *q)
{
    if (q) {
        connect(q, &dataset::Query::currentRowChanged, this, &DBNavigator::updateButtons);
        connect(q, &dataset::Query::resetDone, this, &DBNavigator::updateButtons);
        connect(q, &dataset::Query::rowAppended, this, &DBNavigator::updateButtons);
        connect(q, &dataset::Query::rowRemoved, this, &DBNavigator::updateButtons);
        connect(q, &dataset::Query::stateChanged, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::resizeEvent(QResizeEvent *)
{
    // Integer division: a width of 103 gives four 25-pixel buttons and leaves 3 pixels at the
    // right.
    const int each = width() / 4;
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setGeometry(i * each, 0, each, height());
}

void DBNavigator::move(Button which)
{
    dataset::Query *q = query();
    if (!q)
        return;
    Application::instance().Guard([q, which] {
        switch (which) {
        case First:
            q->First();
            break;
        case Prior:
            q->Prior();
            break;
        case Next:
            q->Next();
            break;
        case Last:
            q->Last();
            break;
        }
    });
}

void DBNavigator::updateButtons()
{
    const dataset::Query *q = query();
    const int count = q ? q->rowCount() : 0;
    const int row = q ? q->currentRow() : -1;
    // Example: with 5 rows and row 4 current, First and Prior are enabled but not Next and Last;
    // with row -1 only the forward pair is enabled.
    const bool back = count > 0 && row > 0;
    const bool forward = count > 0 && row < count - 1;
    m_buttons[First]->setEnabled(back);
    m_buttons[Prior]->setEnabled(back);
    m_buttons[Next]->setEnabled(forward);
    m_buttons[Last]->setEnabled(forward);
}

} // namespace widgets
