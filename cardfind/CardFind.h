#pragma once

#include "FindFields.h"

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

namespace dataset {
class RowStore;
} // namespace dataset

namespace cardfind {

class FindIndex;
class FindTerm;

// Find as you type over the rows of a card list, read where the list keeps
// them (no copy of their text). A card matches when every term of the text
// matches one of its fields (see FindTerm). The first find builds an index
// of the rows (see FindIndex); a find whose text only extends the text of
// the last one looks only at the cards that one found.
//
// Runs on a worker thread, one find at a time; the rows must not change
// while a find runs. The calls that report a change of the rows (reset and
// the row calls) come between finds.
class CardFind
{
public:
    // Row numbers in the listed order, shared with whoever shows them.
    using Rows = std::shared_ptr<const std::vector<int>>;

    CardFind(const dataset::RowStore &rows, const FindFields &fields);
    ~CardFind();

    // The order in which the rows are listed (row numbers); nullptr for the
    // order of the rows themselves.
    void setOrder(std::shared_ptr<const std::vector<int>> order);

    // Builds the index if it is not there yet. False when stop was set first.
    bool prepare(const std::atomic<bool> &stop);

    // The listed rows whose cards match text, in the listed order; all of
    // them when the text has no terms. Returns false, with found unchanged,
    // when cancel or stop is set before it is done: cancel when a newer text
    // waits (the index, which that find needs too, is still built to its
    // end), stop when the rows are about to change.
    bool find(const QString &text, Rows &found, const std::atomic<bool> &cancel,
              const std::atomic<bool> &stop);

    // The rows were loaded again: the index is dropped and built again at the
    // next find.
    void reset();
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);

    // The memory held by the index and the last result.
    std::size_t bytes() const;

private:
    struct Pass;
    bool narrows(const std::vector<FindTerm> &terms, std::size_t &firstNew) const;
    void forgetLast();

    const dataset::RowStore &m_rows;
    FindFields m_fields;
    std::unique_ptr<FindIndex> m_index;
    std::shared_ptr<const std::vector<int>> m_order;
    // The last completed find, for the next one to narrow.
    std::vector<FindTerm> m_lastTerms;
    Rows m_lastFound;
    bool m_haveLast = false;
};

} // namespace cardfind
