#pragma once

#include "PrintPages.h"

#include <QFont>
#include <QString>
#include <vector>

namespace cardprint {

// 通讯录: a line per card with the chosen columns, under the initial letter
// of the name as a heading; each page has the title, the columns' captions
// and its number. The columns share the width as their longest values need,
// the longest ones cut down alike when not all fit; a value too long for its
// column wraps in it, and the line grows. A heading never ends a page.
class PhoneListPages : public PrintPages
{
public:
    PhoneListPages(std::shared_ptr<const PrintCards> cards, const PrintOptions &options,
                   const cardfile::Progress &progress);

    int pageCount() const override { return int(m_pageStarts.size()); }
    void drawPage(QPainter &painter, int page, Typesetter &typesetter) const override;

private:
    struct Column
    {
        int column; // cardfile::column
        QString caption;
        double left;
        double width;
    };

    void placeColumns(Typesetter &typesetter, cardfile::ProgressMeter &meter);
    // The height of the line of the card at index, and of the heading before
    // it when it begins a letter.
    double lineHeight(int index, Typesetter &typesetter) const;
    double headingHeight(int index) const;

    QFont m_titleFont;
    QFont m_captionFont;
    QFont m_headingFont;
    QFont m_textFont;
    QFont m_footFont;
    std::vector<Column> m_columns;
    double m_left = 0;
    double m_right = 0;
    double m_captionTop = 0;
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
    double m_footTop = 0;
    double m_headingHeight = 0;
    // The index of the first card of each page.
    std::vector<int> m_pageStarts;
};

} // namespace cardprint
