#pragma once

#include "PrintCards.h"
#include "PrintOptions.h"
#include "Progress.h"

#include <QPageLayout>
#include <QSizeF>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace cardprint {

class Typesetter;

// Page units: hundredths of a millimetre, from the paper's top left corner.
inline constexpr double mm = 100.0;

// The pages of a layout over cards: laid out once, off the UI thread, and
// then drawn one at a time on any device (a PDF, a printer, the preview), so
// that no more than the page being drawn is held. Drawing is const and may
// run on another thread than the layout.
class PrintPages
{
public:
    virtual ~PrintPages();
    PrintPages(const PrintPages &) = delete;
    PrintPages &operator=(const PrintPages &) = delete;

    // Lays out the pages of options.layout over cards. The Progress counts
    // cards; a cancel throws cardfile::Cancelled.
    static std::unique_ptr<PrintPages> make(std::shared_ptr<const PrintCards> cards,
                                            const PrintOptions &options,
                                            const cardfile::Progress &progress = {});

    const PrintCards &cards() const { return *m_cards; }
    const PrintOptions &options() const { return m_options; }
    // The paper, upright or across, without margins: the pages keep their
    // own.
    QPageLayout pageLayout() const;
    // The paper's size in page units.
    QSizeF paperSize() const;
    // None when there are no cards.
    virtual int pageCount() const = 0;
    // Draws page (counted from 0) with the painter in page units.
    virtual void drawPage(QPainter &painter, int page, Typesetter &typesetter) const = 0;

protected:
    PrintPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options);

private:
    std::shared_ptr<const PrintCards> m_cards;
    PrintOptions m_options;
};

// Draws pages [first, end) on device, whose painter is active and on whose
// first page nothing is drawn yet, a new page before each after the first,
// with page units scaled to the device's resolution. The device's page is
// the paper without margins. The Progress counts pages; a cancel throws
// cardfile::Cancelled.
void paintPages(const PrintPages &pages, QPagedPaintDevice &device, QPainter &painter, int first,
                int end, const cardfile::Progress &progress = {});

} // namespace cardprint
