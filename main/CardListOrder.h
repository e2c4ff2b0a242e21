#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QuickFindBox;

namespace cardfind {
class CardFind;
class CardSort;
class FindRunner;
} // namespace cardfind

namespace dataset {
class Query;
} // namespace dataset

namespace store {
class CardList;
} // namespace store

namespace widgets {
class DBGrid;
} // namespace widgets

// The order and the selection of the main window's card list: the find box,
// which narrows the listed cards as the user types, and the sort by a column
// title. Both list the rows the query already holds in another order (a
// permutation of their numbers, Query::setRowOrder); no card is copied. The
// find index and the sort keys are made when first needed, and the finds run
// on a worker of their own, a newer text cancelling an older find.
class CardListOrder : public QObject
{
    Q_OBJECT
public:
    using Rows = std::shared_ptr<const std::vector<int>>;

    // The find box shows in window, over the grid that lists the cards.
    CardListOrder(QWidget *window, store::CardList &cards, widgets::DBGrid &grid);
    ~CardListOrder() override;

    QuickFindBox *findBox() const { return m_box; }
    bool findOpen() const;
    // Shows the find box with an empty text, or focuses it when it shows.
    void OpenFind();
    // Hides the box and lists the cards as before the find, keeping the
    // current card current.
    void CloseFind();

    // A click on the grid's column title: ascending, descending, then the
    // order the list was loaded in.
    void SortByColumn(int gridColumn);
    // The card field the list is sorted by (its index among the card
    // columns), or -1.
    int sortField() const { return m_sortField; }
    bool sortDescending() const { return m_descending; }

signals:
    // A find's result is listed (tests wait on it).
    void foundShown(const QString &text);
    // Other cards are listed, without a load: the cards found, or all again.
    void listedChanged();

private:
    void ensureEngines();
    void stopFinding();
    void keepSorted(Rows sorted);
    void applyOrder(Rows order);
    void showFound(const QString &text, Rows rows);
    void focusFirstFound();
    void placeBox();
    void rowsGoing();
    void rowsBack();
    void sortAgain();
    Rows sortedRows(int field, bool descending);
    void showSortIndicator();

    dataset::Query *m_query;
    widgets::DBGrid *m_grid;
    QuickFindBox *m_box;
    std::unique_ptr<cardfind::CardFind> m_find;
    std::unique_ptr<cardfind::CardSort> m_sort;
    std::unique_ptr<cardfind::FindRunner> m_runner;
    // The chosen sort, and the rows in its order (nullptr: the load order).
    int m_sortField = -1;
    bool m_descending = false;
    Rows m_sorted;
    // The fetched row that was current when the find box opened.
    int m_currentBefore = -1;
    // The text whose cards are listed, and whether Enter waits for the find
    // of a newer text.
    QString m_shownText;
    bool m_enterWaiting = false;
    // Set while this class lists the rows in another order: that reset is no
    // reload.
    bool m_ordering = false;
    // Set while a title click's sort runs.
    bool m_sorting = false;
    // The fetched row that a pending removal takes, and whether the next
    // change of a row's data is a write.
    int m_removedRow = -1;
    bool m_writing = false;
};
