#pragma once

#include "TextLine.h"

#include <QString>
#include <vector>

namespace scan {

// The reading that leads a vote: the most confident one. readings is not empty.
std::vector<TextLine>::const_iterator leadReading(const std::vector<TextLine> &readings);

// A reading of a line without its spaces, and where they stood.
struct PlainReading
{
    QString text;
    std::vector<bool> spaceBefore; // of each character
};

PlainReading plainReading(const QString &text);

// Another reading set against the lead, by least edit distance: the place of
// its character aligned with each character of the lead (-1 where it has
// none), and what it has in each gap of the lead (before each of its
// characters, and after the last).
struct ReadingAlignment
{
    std::vector<qsizetype> at;
    std::vector<QString> inserted;
};

ReadingAlignment alignReadings(const QString &lead, const QString &other);

} // namespace scan
