#pragma once

#include "Card.h"

#include <QImage>
#include <QString>
#include <memory>

namespace bench {

// One card of a family as it was printed, before a scanner or a camera saw it.
struct DrawnCard
{
    // The flat card, about 2,000 px wide, RGB.
    QImage picture;
    // How it was drawn (layout, fonts, colours), for the verbose listing.
    QString description;
    // What a careful typist would enter from the card: the fifteen values in
    // the card's column order, an empty text where the card shows nothing
    // for the field; Del is left empty.
    cardfile::Card expected;
};

// A family of test cards: one author's idea of what cards look like, written
// without looking at the recogniser. The same seed draws the same cards.
class CardFamily
{
public:
    virtual ~CardFamily() = default;
    virtual DrawnCard next() = 0;
};

} // namespace bench
