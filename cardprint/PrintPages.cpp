/*
 * Holds what every layout shares and builds the layout asked for. make picks the subclass, which
 * lays out its pages in its constructor. paintPages then drives drawPage over a page range on a
 * paged device, scaling page units to the device once per page.
 */
#include "PrintPages.h"

#include "CardSheetPages.h"
#include "LabelPages.h"
#include "PhoneListPages.h"
#include "PrintText.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace cardprint {

PrintPages::PrintPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options)
    : m_cards(std::move(cards)), m_options(options)
{
    // LabelPages fixes its grid to an A4 upright sheet, so the paper is made to match it whatever
    // the options ask.
    if (m_options.layout == Layout::Labels) {
        m_options.paper = QPageSize::A4;
        m_options.orientation = QPageLayout::Portrait;
    }
}

PrintPages::~PrintPages() = default;

std::unique_ptr<PrintPages> PrintPages::make(std::shared_ptr<const PrintCards> cards,
                                             const PrintOptions &options,
                                             const cardfile::Progress &progress)
{
    switch (options.layout) {
    case Layout::Cards:
        return std::make_unique<CardSheetPages>(std::move(cards), options);
    case Layout::Labels:
        return std::make_unique<LabelPages>(std::move(cards), options);
    case Layout::PhoneList:
        break;
    }
    // The phone list is also built for any value the switch does not name, and it is the only
    // layout that takes the progress.
    return std::make_unique<PhoneListPages>(std::move(cards), options, progress);
}

QPageLayout PrintPages::pageLayout() const
{
    return QPageLayout(QPageSize(m_options.paper), m_options.orientation, QMarginsF());
}

QSizeF PrintPages::paperSize() const
{
    // A4 upright gives 21000 × 29700 units.
    return pageLayout().fullRect(QPageLayout::Millimeter).size() * mm;
}

void paintPages(const PrintPages &pages, QPagedPaintDevice &device, QPainter &painter, int first,
                int end, const cardfile::Progress &progress)
{
    cardfile::ProgressMeter meter(progress, end - first);
    Typesetter typesetter;
    // The device's dots per inch spread over the 2540 units of an inch: at 300 dpi, one unit is
    // about 0.118 dots.
    const double perUnitX = device.logicalDpiX() / (25.4 * mm);
    const double perUnitY = device.logicalDpiY() / (25.4 * mm);
    for (int page = first; page < end; ++page) {
        meter.set(page - first);
        if (page > first)
            device.newPage();
        // Saving and restoring keeps each page's scale from compounding on the next one.
        painter.save();
        painter.scale(perUnitX, perUnitY);
        pages.drawPage(painter, page, typesetter);
        painter.restore();
    }
    // The last set marks the whole range as done after the last page.
    meter.set(end - first);
}

} // namespace cardprint
