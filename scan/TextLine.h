#pragma once

#include <QRect>
#include <QString>

namespace scan {

// One line of text as recognition read it.
struct TextLine
{
    QString text;
    // The line's box in the picture as it was read (upright, straightened and
    // scaled); its height tells the size of the text.
    QRect box;
    // The recogniser's mean confidence in the line's words, 0 to 100.
    int confidence = 100;
};

} // namespace scan
