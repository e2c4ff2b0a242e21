#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <vector>

namespace scan {

// Words without Chinese characters in a row, within a line that has some (an
// e-mail or web address behind a Chinese label), as the page's reading
// found them.
struct LatinRun
{
    QString text;
    QRect box;
    int confidence = 0;
};

// One line of text as recognition read it.
struct TextLine
{
    QString text;
    // The line's box in the picture as it was read (upright, straightened and
    // scaled); its height tells the size of the text.
    QRect box;
    // The recogniser's mean confidence in the line's words, 0 to 100, and its
    // confidence in the character it was least sure of.
    int confidence = 100;
    int weakest = 100;
    // The Chinese characters of the text that several readings of the line
    // did not agree on; empty where the line was read once or all agreed.
    QString unsure;
    // Of each unsure character, the Chinese characters the readings had in
    // its place, itself first.
    QHash<QChar, QString> choices;
    // The Latin runs of the line as the page's reading found them.
    std::vector<LatinRun> latinRuns;
};

} // namespace scan
