#pragma once

#include "TextLine.h"

#include <leptonica/allheaders.h>

#include <vector>

namespace scan {

// The lines of a card's page as the page's reading found them, put right
// before each is read again on its own. binary is the black-and-white page;
// common the height of its common text.

// The height of the common text: the median height of the lines.
float commonHeight(const std::vector<TextLine> &lines);

// The parts of one printed line that the page's reading took for lines of
// their own (a company name cut after a few characters, a title before its
// last word) are one line again, to be read as one: they are as high, stand
// side by side and at most a character apart (a character and a half for a
// part of one character). A joined line has no text yet.
void joinLineParts(std::vector<TextLine> &lines);

// Text that the page's reading left out, as lines without text: the marks of
// the page outside every line, of about the size of text, joined where they
// stand closer than a character apart. A mark right beside a line (a last
// character cut off) widens that line instead, which then has no text yet.
void addMissedText(::Pix *binary, std::vector<TextLine> &lines, float common);

// Where a large line ends in smaller text (a title beside the name, the
// words beside a logo), the part that only smaller marks make up, behind a
// gap, as a line of its own without text: read with the large text, it is
// scaled down with it to half the height the models read. The large line
// stays as it is.
void addSmallText(::Pix *binary, std::vector<TextLine> &lines, float common);

// A label that the page's reading set apart from its value (手机, E-mail:)
// goes back before it, with a colon: the value is the nearest line right
// of it on the same row.
void joinLabels(std::vector<TextLine> &lines);

} // namespace scan
