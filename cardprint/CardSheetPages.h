#pragma once

#include "PrintPages.h"

#include <QRectF>

namespace cardprint {

// 名片: each card drawn as a business card of 90 × 54 mm with the fields a
// card shows (name, title, company, department, the phones, fax, e-mail,
// website and address), as many to a page as fit within its margins: ten on
// A4 upright. Thin lines around the cards guide the cutting.
class CardSheetPages : public PrintPages
{
public:
    CardSheetPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options);

    int pageCount() const override;
    void drawPage(QPainter &painter, int page, Typesetter &typesetter) const override;

    int cardsPerPage() const { return m_columns * m_rows; }
    // Where the card at place (from 0, along the rows) lies on its page.
    QRectF cardRect(int place) const;

private:
    void drawCard(QPainter &painter, Typesetter &typesetter, int index, const QRectF &rect) const;

    int m_columns = 1;
    int m_rows = 1;
    QPointF m_origin;
};

} // namespace cardprint
