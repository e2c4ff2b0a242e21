#pragma once

#include "TextLine.h"

#include <vector>

namespace scan {

// One reading of a line of Latin letters (an e-mail or web address) from
// several readings of it, character by character.
//
// The most confident reading leads; the others are aligned with it by edit
// distance, without spaces. Each of its characters stays, is replaced or is
// dropped as more than half of the readings have it there; a character that
// more than half of the readings have between two of its characters (a dot
// the lead lost) is added. Where no character has that many the line is
// unsure. An agreed line is as sure as `agreedConfidence`, an unsure one at
// most `unsureConfidence`. The lead's spaces stay where another reading has
// one too: a gap read into an address is none.
TextLine votedLatinReading(const std::vector<TextLine> &readings);

} // namespace scan
