#pragma once

#include "PrintOptions.h"
#include "Progress.h"
#include "RowStore.h"

#include <QChar>
#include <QString>
#include <vector>

namespace cardprint {

// The cards to print, read from a card file and held compactly (as the card
// list holds its rows), in the order of every layout: by the initial letter
// of the name (A to Z, then '#'), and under each letter in the pinyin order
// of the name, as the main window sorts the name column.
class PrintCards
{
public:
    // Reads the chosen cards of the card file at path, opened read-only. The
    // Progress counts keys. Throws dataset::DataSetError when the file does
    // not open, cardfile::Error NotACardFile, CannotRead (a read that failed
    // part way) or Cancelled.
    PrintCards(const QString &path, const CardChoice &choice,
               const cardfile::Progress &progress = cardfile::Progress());
    PrintCards(const PrintCards &) = delete;
    PrintCards &operator=(const PrintCards &) = delete;

    int count() const { return int(m_order.size()); }
    // A value of the card at place index of the order; column is a card
    // column (cardfile::column). NULL reads as empty.
    QString value(int index, int column) const;
    // The letter the card is listed under: 'A' to 'Z' or '#'.
    QChar initial(int index) const { return QLatin1Char(m_initials[std::size_t(index)]); }

private:
    dataset::RowStore m_rows;
    std::vector<int> m_order;     // rows in print order
    std::vector<char> m_initials; // in print order
};

} // namespace cardprint
