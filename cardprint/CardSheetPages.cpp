/*
 * Lays business cards out in a grid of 90 × 54 mm cells centred on the paper, and draws the cards
 * of one page at a time. The constructor fixes the grid from the paper size once. pageCount and
 * drawPage split the print order into pages by cardsPerPage, and cardRect turns a card's place on
 * its page into its cell. Each card gets a grey cutting frame, the name and company stacked at the
 * top, and the labelled contact lines pinned to its bottom edge.
 */
#include "CardSheetPages.h"

#include "Card.h"
#include "PrintText.h"

#include <QPainter>
#include <algorithm>

namespace cardprint {

namespace {

constexpr double cardWidth = 90 * mm;
constexpr double cardHeight = 54 * mm;
constexpr double pageMargin = 10 * mm;
constexpr double cardPadding = 5 * mm;

} // namespace

CardSheetPages::CardSheetPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options)
    : PrintPages(std::move(cards), options)
{
    const QSizeF paper = paperSize();
    // Only whole cells count, and there is at least one even on paper smaller than a card: on A4
    // upright (210 − 20) / 90 gives 2 columns and (297 − 20) / 54 gives 5 rows.
    m_columns = std::max(1, int((paper.width() - 2 * pageMargin) / cardWidth));
    m_rows = std::max(1, int((paper.height() - 2 * pageMargin) / cardHeight));
    // The grid is centred, not set at the margin: on A4 upright the 180 × 270 mm grid starts 15 mm
    // from the left and 13.5 mm from the top.
    m_origin = QPointF((paper.width() - m_columns * cardWidth) / 2,
                       (paper.height() - m_rows * cardHeight) / 2);
}

int CardSheetPages::pageCount() const
{
    // Rounds up, so 11 cards at 10 a page take 2 pages; no cards take none.
    return (cards().count() + cardsPerPage() - 1) / cardsPerPage();
}

QRectF CardSheetPages::cardRect(int place) const
{
    // Places run along a row first: with 2 columns, place 3 is column 1 of row 1.
    return QRectF(m_origin.x() + (place % m_columns) * cardWidth,
                  m_origin.y() + (place / m_columns) * cardHeight, cardWidth, cardHeight);
}

void CardSheetPages::drawPage(QPainter &painter, int page, Typesetter &typesetter) const
{
    const int first = page * cardsPerPage();
    // The last page stops at the last card and leaves its other cells empty.
    const int end = std::min(cards().count(), first + cardsPerPage());
    for (int index = first; index < end; ++index)
        drawCard(painter, typesetter, index, cardRect(index - first));
}

void CardSheetPages::drawCard(QPainter &painter, Typesetter &typesetter, int index,
                              const QRectF &rect) const
{
    namespace c = cardfile::column;
    const PrintCards &list = cards();
    QPen cut(QColor(170, 170, 170));
    cut.setWidthF(0.1 * mm);
    painter.setPen(cut);
    painter.drawRect(rect);

    const QRectF inner = rect.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const auto labelled = [&list, index](const char *label, int column) {
        const QString value = list.value(index, column);
        // An empty field drops its label too, so its line stays empty.
        return value.isEmpty() ? QString() : QString::fromUtf8(label) + value;
    };
    // The name and the company above, the ways to reach the person below.
    const ParagraphStack top(typesetter,
                             {{list.value(index, c::Name), 14, true},
                              {list.value(index, c::Job), 8, false, 0.5 * mm},
                              {list.value(index, c::Dept), 9, true, 2 * mm},
                              {list.value(index, c::Part), 8, false, 0.5 * mm}},
                             inner.width(), inner.height() * 0.55);
    // The bottom stack gets the height the top one left, less 2 mm between them.
    const ParagraphStack bottom(typesetter,
                                {{labelled("手机 ", c::Moblio), 7},
                                 {labelled("电话 ", c::JPhone), 7},
                                 {labelled("传真 ", c::Fax), 7},
                                 {labelled("邮箱 ", c::E_Mail), 7},
                                 {labelled("网址 ", c::WWW), 7},
                                 {labelled("地址 ", c::JAddress), 7}},
                                inner.width(), inner.height() - top.height() - 2 * mm);
    painter.setPen(Qt::black);
    top.draw(painter, inner.topLeft());
    // Drawn up from the bottom, so the last contact line sits on the inner edge.
    bottom.draw(painter, QPointF(inner.left(), inner.bottom() - bottom.height()));
}

} // namespace cardprint
