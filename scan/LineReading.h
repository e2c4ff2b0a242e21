#pragma once

#include "TextLine.h"

#include <vector>

namespace scan {

class LineRecogniser;

// The second stage of recognition: every line the page's reading found is
// read again on its own, through requests that the recogniser carries out
// (a line at another scale, with the English or the Han script model, from
// the picture before it was scaled), and the readings vote. Before, the
// parts of a printed line that the page's reading cut apart are joined and
// the text it left out is added; after, labels set apart from their values
// go back before them. The lines come out top to bottom.
//
// - Large text (a name, a company name) is scaled down to the common text's
//   height: the Chinese model misreads characters much larger than those it
//   learnt from.
// - A line of Latin letters and digits is read with the English model, no
//   smaller than that model reads well; its words count as sure where the
//   Chinese model read them alike.
// - A line with Chinese characters that neither reading is sure of is read a
//   third time by the Han script model, and large text once more at a larger
//   scale (and a short large line, a name, at two more); each character goes
//   by the readings that agree on it (see agreedReading).
// - E-mail and web addresses, and lines of digits that make no valid number,
//   are read again from the picture before it was scaled, and voted on
//   character by character (see votedLatinReading); a reading of digits is
//   taken only where it makes a number the numbering plan knows.
// - A short Chinese word before a number that is no label, or a label before
//   a number that is not valid, is read again by both Chinese models; the
//   readings are taken where they agree on a label and a valid number.
void readLinesAgain(LineRecogniser &recogniser, std::vector<TextLine> &lines);

} // namespace scan
