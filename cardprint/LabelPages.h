#pragma once

#include "PrintPages.h"

#include <QRectF>

namespace cardprint {

// 标签: address labels, 3 × 8 of 70 × 37 mm on an A4 sheet (the common
// sheet of 24), each with the company's address, the company and the name.
// The first label may be put further along the first sheet, whose labels
// before it were used already.
class LabelPages : public PrintPages
{
public:
    static constexpr int columns = 3;
    static constexpr int rows = 8;
    static constexpr int perSheet = columns * rows;

    LabelPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options);

    int pageCount() const override;
    void drawPage(QPainter &painter, int page, Typesetter &typesetter) const override;

    // Where a label lies on its sheet: place counts from 0 along the rows.
    static QRectF labelRect(int place);
    // The sheet and the place of the label of the card at index.
    struct Place
    {
        int sheet;
        int place;
    };
    Place placeOf(int index) const;

private:
    int m_first = 0;
};

} // namespace cardprint
