/*
 * Lays a phone list out once in the constructor and then draws any page from what it stored.
 * Column widths come first, from the longest values; then the bands of title, captions, body and
 * footer; then a pass over the cards that records where each page starts. drawPage repeats the
 * same height sums over the cards between two starts, so the two must stay in step or lines would
 * run past the body.
 */
#include "PhoneListPages.h"

#include "CardTable.h"
#include "PrintFont.h"
#include "PrintText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <numeric>

namespace cardprint {

namespace {

constexpr double margin = 12 * mm;
// Between a line's text and the rules above and below it.
constexpr double padding = 0.7 * mm;
// Between two columns.
constexpr double gap = 2.5 * mm;

} // namespace

PhoneListPages::PhoneListPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options,
                               const cardfile::Progress &progress)
    : PrintPages(std::move(cards), options)
{
    const QSizeF paper = paperSize();
    m_left = margin;
    m_right = paper.width() - margin;
    // Narrow paper takes smaller text.
    const double points = m_right - m_left >= 180 * mm ? 9 : 7.5;
    m_titleFont = printFont(points + 5, true);
    m_captionFont = printFont(points, true);
    m_headingFont = printFont(points + 2, true);
    m_textFont = printFont(points);
    m_footFont = printFont(points - 1);
    // The heading band holds one line of heading text, the padding above and below it, and 1 mm
    // more above, where drawPage starts the letter.
    m_headingHeight = QFontMetricsF(m_headingFont).lineSpacing() + 2 * padding + mm;

    const PrintCards &list = this->cards();
    // There are two passes over the cards, one for the widths and one for the page breaks, so the
    // total is twice the count.
    cardfile::ProgressMeter meter(progress, 2 * qint64(list.count()));
    Typesetter typesetter;
    placeColumns(typesetter, meter);

    double captionHeight = 0;
    for (const Column &column : m_columns)
        captionHeight =
            std::max(captionHeight,
                     TextBlock(typesetter, column.caption, m_captionFont, column.width).height());
    m_captionTop = margin + QFontMetricsF(m_titleFont).lineSpacing() + 2 * mm;
    // The body starts under the tallest caption, which may wrap in a narrow column.
    m_bodyTop = m_captionTop + captionHeight + 2 * padding;
    m_footTop = paper.height() - margin - QFontMetricsF(m_footFont).lineSpacing();
    m_bodyBottom = m_footTop - 2 * mm;

    double y = m_bodyTop;
    for (int index = 0; index < list.count(); ++index) {
        meter.set(list.count() + index);
        const double height = headingHeight(index) + lineHeight(index, typesetter);
        // A card's heading and line are measured together, so a heading never ends a page alone.
        // The y > m_bodyTop test puts a line taller than the body on a page of its own rather than
        // starting an empty page. With no cards no page is started, and pageCount is 0.
        if (index == 0 || (y + height > m_bodyBottom && y > m_bodyTop)) {
            m_pageStarts.push_back(index);
            y = m_bodyTop;
        }
        y += height;
    }
}

void PhoneListPages::placeColumns(Typesetter &typesetter, cardfile::ProgressMeter &meter)
{
    const std::vector<int> &chosen = options().listColumns;
    const PrintCards &list = cards();
    // The width each column's longest value (or its caption) takes on one
    // line.
    std::vector<double> natural;
    for (const int column : chosen)
        natural.push_back(typesetter.width(store::cardColumns()[std::size_t(column)].searchCaption,
                                           m_captionFont));
    for (int index = 0; index < list.count(); ++index) {
        meter.set(index);
        for (std::size_t c = 0; c < chosen.size(); ++c)
            natural[c] =
                std::max(natural[c], typesetter.width(list.value(index, chosen[c]), m_textFont));
    }
    // There is one gap fewer than there are columns; with no columns chosen, no gap is taken away.
    const double available =
        m_right - m_left - gap * double(std::max<std::size_t>(chosen.size(), 1) - 1);
    const double wanted = std::accumulate(natural.begin(), natural.end(), 0.0);
    std::vector<double> widths = natural;
    if (wanted <= available) {
        // Room to spare: each column grows by its share.
        for (double &width : widths)
            width += wanted > 0 ? (available - wanted) * width / wanted
                                : available / double(widths.size());
    } else {
        // The widest columns are cut to one width, the narrower keep theirs.
        std::vector<double> sorted = natural;
        std::sort(sorted.begin(), sorted.end());
        double left = available;
        double cap = 0;
        // Finds the one width the widest columns are cut to. With 100 mm available and natural
        // widths of 10, 30 and 80 mm, 10 and 30 stay under the even shares 33.3 and 45, which
        // leaves 60 mm for the last; 80 exceeds it, so the columns take 10, 30 and 60 mm.
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            cap = left / double(sorted.size() - i);
            if (sorted[i] > cap)
                break;
            left -= sorted[i];
            cap = sorted[i];
        }
        for (double &width : widths)
            width = std::min(width, cap);
    }
    // Columns keep the chosen order from left to right, each followed by a gap.
    double x = m_left;
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        m_columns.push_back(
            {chosen[c], store::cardColumns()[std::size_t(chosen[c])].searchCaption, x, widths[c]});
        x += widths[c] + gap;
    }
}

double PhoneListPages::headingHeight(int index) const
{
    const PrintCards &list = cards();
    // A heading comes only before the first card and where the initial changes, so a page that
    // starts within a letter repeats no heading.
    return index > 0 && list.initial(index) == list.initial(index - 1) ? 0 : m_headingHeight;
}

double PhoneListPages::lineHeight(int index, Typesetter &typesetter) const
{
    double height = 0;
    for (const Column &column : m_columns)
        height = std::max(height, TextBlock(typesetter, cards().value(index, column.column),
                                            m_textFont, column.width)
                                      .height());
    // The tallest wrapped value plus the padding above and below, the same sum drawPage adds after
    // drawing a line.
    return height + 2 * padding;
}

void PhoneListPages::drawPage(QPainter &painter, int page, Typesetter &typesetter) const
{
    const PrintCards &list = cards();
    const int first = m_pageStarts[std::size_t(page)];
    // The last page runs to the last card.
    const int end = page + 1 < pageCount() ? m_pageStarts[std::size_t(page) + 1] : list.count();
    QPen rule(QColor(160, 160, 160));
    rule.setWidthF(0.15 * mm);
    QPen strong(Qt::black);
    strong.setWidthF(0.3 * mm);
    const QPen text(Qt::black);

    painter.setPen(text);
    TextBlock(typesetter, layoutName(Layout::PhoneList), m_titleFont, m_right - m_left)
        .draw(painter, QPointF(m_left, margin));
    for (const Column &column : m_columns)
        TextBlock(typesetter, column.caption, m_captionFont, column.width)
            .draw(painter, QPointF(column.left, m_captionTop + padding));
    painter.setPen(strong);
    // A strong rule separates the captions from the body.
    painter.drawLine(QPointF(m_left, m_bodyTop), QPointF(m_right, m_bodyTop));

    double y = m_bodyTop;
    for (int index = first; index < end; ++index) {
        if (headingHeight(index) > 0) {
            painter.setPen(text);
            TextBlock(typesetter, QString(list.initial(index)), m_headingFont, m_right - m_left)
                .draw(painter, QPointF(m_left, y + mm + padding));
            y += m_headingHeight;
            painter.setPen(strong);
            painter.drawLine(QPointF(m_left, y), QPointF(m_right, y));
        }
        painter.setPen(text);
        double height = 0;
        for (const Column &column : m_columns) {
            const TextBlock value(typesetter, list.value(index, column.column), m_textFont,
                                  column.width);
            value.draw(painter, QPointF(column.left, y + padding));
            height = std::max(height, value.height());
        }
        y += height + 2 * padding;
        painter.setPen(rule);
        painter.drawLine(QPointF(m_left, y), QPointF(m_right, y));
    }

    painter.setPen(text);
    const TextBlock foot(typesetter,
                         QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pageCount()),
                         m_footFont, m_right - m_left);
    // The footer gives the page's number and the number of pages, centred on its natural width.
    foot.draw(painter, QPointF((m_left + m_right - foot.naturalWidth()) / 2, m_footTop));
}

} // namespace cardprint
