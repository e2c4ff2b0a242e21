#include "CardListOrder.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFind.h"
#include "CardSort.h"
#include "CardStore.h"
#include "CardTable.h"
#include "DBGrid.h"
#include "DBGridModel.h"
#include "FindFields.h"
#include "FindRunner.h"
#include "Query.h"
#include "QuickFindBox.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>

using widgets::Application;

namespace {

// The card field (its index among the card columns) shown in a grid column,
// or -1.
int cardField(const dataset::Field *field)
{
    const auto &columns = store::cardColumns();
    for (int f = 0; f < cardfind::FindFields::count; ++f)
        if (columns[std::size_t(f)].fieldName.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

} // namespace

CardListOrder::CardListOrder(QWidget *window, store::CardList &cards, widgets::DBGrid &grid)
    : QObject(window), m_query(cards.ADOQuery1), m_grid(&grid), m_box(new QuickFindBox(window))
{
    m_box->hide();
    // While a sort runs, the text waits: the find starts once the sort's
    // order is handed on.
    connect(m_box->EditFind, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (findOpen() && !m_sorting)
            m_runner->request(text);
    });
    connect(m_box, &QuickFindBox::closeRequested, this,
            [this] { Application::instance().Guard([this] { CloseFind(); }); });
    connect(m_box, &QuickFindBox::accepted, this, [this] {
        Application::instance().Guard([this] {
            if (m_box->EditFind->text() == m_shownText)
                focusFirstFound();
            else
                m_enterWaiting = true;
        });
    });

    QHeaderView *titles = grid.horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(false);
    // The header flips its indicator by itself on a click; it is set again
    // from the sort that holds, also when the click was refused or cancelled.
    connect(titles, &QHeaderView::sectionClicked, this, [this](int column) {
        Application::instance().Guard([this, column] { SortByColumn(column); });
        showSortIndicator();
    });

    // The card list goes before this object when the window closes: the
    // worker, which reads its rows, ends first.
    connect(&cards, &QObject::destroyed, this, [this] { m_runner.reset(); });
    // A reload (a search, a deletion, all cards, another card file) drops
    // both the find and the order of the rows it replaces; the chosen sort is
    // applied again to the new rows.
    connect(m_query, &dataset::Query::aboutToReset, this, [this] {
        if (!m_ordering)
            rowsGoing();
    });
    connect(m_query, &dataset::Query::resetDone, this, [this] {
        if (!m_ordering && m_sortField >= 0)
            QTimer::singleShot(0, this,
                               [this] { Application::instance().Guard([this] { sortAgain(); }); });
    });
    // A card saved, added or dropped changes the rows under the index and
    // the sort; the finds stop first, as they read the rows.
    connect(m_query, &dataset::Query::rowAboutToBeWritten, this, [this] {
        stopFinding();
        m_writing = true;
    });
    connect(m_query, &dataset::Query::rowDataChanged, this, [this](int row) {
        if (!m_writing)
            return;
        m_writing = false;
        if (m_find)
            m_find->rowChanged(m_query->storedRow(row));
        if (m_sort)
            m_sort->reset();
    });
    connect(m_query, &dataset::Query::rowAboutToBeAppended, this, [this] { stopFinding(); });
    // The sorted rows kept for the list lose or gain the row as the listed
    // ones do; while the box shows, those listed are only the cards found.
    connect(m_query, &dataset::Query::rowAppended, this, [this](int row) {
        const int stored = m_query->storedRow(row);
        if (m_find)
            m_find->rowInserted(stored);
        if (m_sort)
            m_sort->reset();
        if (m_sorted) {
            auto sorted = std::make_shared<std::vector<int>>(*m_sorted);
            sorted->push_back(stored);
            keepSorted(std::move(sorted));
        }
    });
    connect(m_query, &dataset::Query::rowAboutToBeRemoved, this, [this](int row) {
        stopFinding();
        m_removedRow = m_query->storedRow(row);
    });
    connect(m_query, &dataset::Query::rowRemoved, this, [this] {
        if (m_find)
            m_find->rowRemoved(m_removedRow);
        if (m_sort)
            m_sort->reset();
        if (m_sorted) {
            auto sorted = std::make_shared<std::vector<int>>();
            sorted->reserve(m_sorted->size());
            for (const int stored : *m_sorted)
                if (stored != m_removedRow)
                    sorted->push_back(stored > m_removedRow ? stored - 1 : stored);
            keepSorted(std::move(sorted));
        }
    });
}

CardListOrder::~CardListOrder() = default;

bool CardListOrder::findOpen() const
{
    return !m_box->isHidden();
}

void CardListOrder::ensureEngines()
{
    if (m_find)
        return;
    std::array<int, cardfind::FindFields::count> columns;
    const auto &table = store::cardColumns();
    for (int f = 0; f < cardfind::FindFields::count; ++f)
        columns[std::size_t(f)] =
            m_query->resultColumn(m_query->FieldByName(table[std::size_t(f)].fieldName));
    const cardfind::FindFields fields(columns);
    m_find = std::make_unique<cardfind::CardFind>(m_query->rowStore(), fields);
    m_sort = std::make_unique<cardfind::CardSort>(m_query->rowStore(), fields);
    m_runner = std::make_unique<cardfind::FindRunner>(*m_find);
    connect(m_runner.get(), &cardfind::FindRunner::found, this,
            [this](const QString &text, Rows rows) {
                Application::instance().Guard([this, &text, &rows] { showFound(text, rows); });
            });
}

void CardListOrder::stopFinding()
{
    if (m_runner)
        m_runner->stop();
}

void CardListOrder::keepSorted(Rows sorted)
{
    m_sorted = std::move(sorted);
    if (findOpen())
        m_find->setOrder(m_sorted);
}

void CardListOrder::applyOrder(Rows order)
{
    m_ordering = true;
    try {
        m_query->setRowOrder(std::move(order));
    } catch (...) {
        m_ordering = false;
        throw;
    }
    m_ordering = false;
}

void CardListOrder::OpenFind()
{
    if (findOpen()) {
        m_box->EditFind->setFocus();
        m_box->EditFind->selectAll();
        return;
    }
    if (!m_query->Active())
        return;
    ensureEngines();
    stopFinding();
    m_sorted = m_query->rowOrder();
    m_find->setOrder(m_sorted);
    m_currentBefore = m_query->currentRow() >= 0 ? m_query->storedRow(m_query->currentRow()) : -1;
    m_shownText.clear();
    m_enterWaiting = false;
    {
        const QSignalBlocker quiet(m_box->EditFind);
        m_box->EditFind->clear();
    }
    m_box->showFound(m_query->RecordCount());
    placeBox();
    m_box->show();
    m_box->raise();
    m_box->EditFind->setFocus();
}

// Over the top-right corner of the grid, left of its vertical scroll bar.
void CardListOrder::placeBox()
{
    const QRect grid = m_grid->geometry();
    const QScrollBar *bar = m_grid->verticalScrollBar();
    const int barWidth = bar->isVisible() ? bar->width() : 0;
    m_box->move(grid.right() - barWidth - m_box->width() - 1, grid.top() + 1);
}

void CardListOrder::CloseFind()
{
    if (!findOpen())
        return;
    stopFinding();
    m_box->hide();
    m_enterWaiting = false;
    if (!m_query->Active())
        return;
    // The card current among those found stays current; with none found, the
    // one that was current before the find.
    const bool foundCurrent = m_query->currentRow() >= 0;
    applyOrder(m_sorted);
    if (!foundCurrent && m_currentBefore >= 0) {
        int row = m_currentBefore;
        if (m_sorted)
            row = int(std::find(m_sorted->begin(), m_sorted->end(), m_currentBefore) -
                      m_sorted->begin());
        if (row < m_query->RecordCount())
            m_query->MoveTo(row);
    }
    emit listedChanged();
    m_grid->setFocus();
}

void CardListOrder::showFound(const QString &text, Rows rows)
{
    // A result that a newer text, a closed box or a sort has overtaken is
    // dropped.
    if (!findOpen() || m_sorting || text != m_box->EditFind->text() || m_query->editing())
        return;
    applyOrder(std::move(rows));
    m_shownText = text;
    m_box->showFound(m_query->RecordCount());
    emit listedChanged();
    emit foundShown(text);
    if (m_enterWaiting) {
        m_enterWaiting = false;
        focusFirstFound();
    }
}

void CardListOrder::focusFirstFound()
{
    if (m_query->RecordCount() == 0)
        return;
    m_query->First();
    m_grid->setFocus();
}

// The rows are about to be loaded again or closed.
void CardListOrder::rowsGoing()
{
    stopFinding();
    if (m_find)
        m_find->reset();
    if (m_sort)
        m_sort->reset();
    m_sorted.reset();
    m_box->hide();
    m_enterWaiting = false;
}

void CardListOrder::sortAgain()
{
    if (m_sortField < 0 || !m_query->Active() || m_query->editing() || m_query->rowOrder())
        return;
    m_sorted = sortedRows(m_sortField, m_descending);
    applyOrder(m_sorted);
    m_query->First();
}

CardListOrder::Rows CardListOrder::sortedRows(int field, bool descending)
{
    ensureEngines();
    cardfind::CardSort &sort = *m_sort;
    return widgets::runInBackground(QStringLiteral("排序"), QStringLiteral("正在排序名片…"),
                                    [&sort, field, descending](widgets::WorkProgress &progress) {
                                        const std::atomic<bool> never{false};
                                        Rows order = sort.order(field, descending, never);
                                        progress.stopIfCancelled();
                                        return order;
                                    });
}

void CardListOrder::SortByColumn(int gridColumn)
{
    if (!m_query->Active() || gridColumn < 0 || gridColumn >= m_grid->gridModel()->columnCount())
        return;
    const int field = cardField(m_grid->gridModel()->fieldAt(gridColumn));
    if (field < 0)
        return;
    if (m_query->editing()) {
        Application::instance().MessageBox({QStringLiteral("排序"), store::cardBeingEditedMessage,
                                            QMessageBox::Warning, QMessageBox::Ok,
                                            QMessageBox::Ok});
        return;
    }
    int nextField = field;
    bool nextDescending = false;
    if (field == m_sortField && !m_descending)
        nextDescending = true;
    else if (field == m_sortField)
        nextField = -1;

    stopFinding();
    // No field: back to the order the list was loaded in. What is typed in
    // the box while the sort runs is found in the new order, or in the old
    // one when the sort is cancelled.
    Rows sorted;
    if (nextField >= 0) {
        m_sorting = true;
        try {
            sorted = sortedRows(nextField, nextDescending);
        } catch (...) {
            m_sorting = false;
            if (findOpen()) {
                m_shownText.clear();
                m_runner->request(m_box->EditFind->text());
            }
            throw;
        }
        m_sorting = false;
    }
    m_sortField = nextField;
    m_descending = nextDescending;
    m_sorted = sorted;
    showSortIndicator();
    if (findOpen()) {
        // The cards found are listed again in the new order.
        m_find->setOrder(m_sorted);
        m_shownText.clear();
        m_runner->request(m_box->EditFind->text());
        return;
    }
    applyOrder(m_sorted);
}

void CardListOrder::showSortIndicator()
{
    QHeaderView *titles = m_grid->horizontalHeader();
    int section = -1;
    const widgets::DBGridModel *model = m_grid->gridModel();
    for (int c = 0; c < model->columnCount() && m_sortField >= 0; ++c)
        if (cardField(model->fieldAt(c)) == m_sortField)
            section = c;
    titles->setSortIndicatorShown(section >= 0);
    titles->setSortIndicator(section, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
