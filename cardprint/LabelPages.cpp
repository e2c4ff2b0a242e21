/*
 * Places address labels on a fixed 3 × 8 grid of an A4 sheet, with the first card at a chosen
 * place of the first sheet. placeOf counts a card's index in the print order on from that place to
 * give its sheet and place, and pageCount and drawPage both rest on it. The first sheet therefore
 * holds 24 labels less the skipped ones, and each later sheet holds up to 24.
 */
#include "LabelPages.h"

#include "Card.h"
#include "PrintText.h"

#include <QPainter>
#include <algorithm>

namespace cardprint {

namespace {

constexpr double labelWidth = 70 * mm;
constexpr double labelHeight = 37 * mm;
// The sheet's margin above the first row (and below the last).
constexpr double sheetTop = (297 * mm - LabelPages::rows * labelHeight) / 2;
constexpr double labelPadding = 5 * mm;

} // namespace

// A first place out of range is clamped into 0 to 23.
LabelPages::LabelPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options)
    : PrintPages(std::move(cards), options),
      m_first(std::clamp(options.firstLabel, 0, perSheet - 1))
{
}

int LabelPages::pageCount() const
{
    // With firstLabel 20 and 5 cards, the last card falls at 24, which is place 0 of sheet 1, so
    // there are 2 pages.
    return cards().count() == 0 ? 0 : placeOf(cards().count() - 1).sheet + 1;
}

QRectF LabelPages::labelRect(int place)
{
    // The three 70 mm columns fill the 210 mm width from the left edge, and the eight rows leave
    // (297 − 296) / 2 = 0.5 mm above and below.
    return QRectF((place % columns) * labelWidth, sheetTop + (place / columns) * labelHeight,
                  labelWidth, labelHeight);
}

LabelPages::Place LabelPages::placeOf(int index) const
{
    return {(m_first + index) / perSheet, (m_first + index) % perSheet};
}

void LabelPages::drawPage(QPainter &painter, int page, Typesetter &typesetter) const
{
    namespace c = cardfile::column;
    const PrintCards &list = cards();
    // In the same example, page 0 draws cards 0 to 3 at places 20 to 23, and page 1 draws card 4
    // at place 0.
    const int first = std::max(0, page * perSheet - m_first);
    const int end = std::min(list.count(), (page + 1) * perSheet - m_first);
    painter.setPen(Qt::black);
    for (int index = first; index < end; ++index) {
        const QRectF inner =
            labelRect(placeOf(index).place)
                .adjusted(labelPadding, labelPadding, -labelPadding, -labelPadding);
        const ParagraphStack text(typesetter,
                                  {{list.value(index, c::JAddress), 9},
                                   {list.value(index, c::Dept), 10, false, 1 * mm},
                                   {list.value(index, c::Name), 14, true, 1.5 * mm}},
                                  inner.width(), inner.height());
        // The stack is centred upright within the label's padding.
        text.draw(painter,
                  QPointF(inner.left(), inner.top() + (inner.height() - text.height()) / 2));
    }
}

} // namespace cardprint
