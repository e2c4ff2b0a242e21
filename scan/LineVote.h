#pragma once

#include "TextLine.h"

#include <vector>

namespace scan {

// One reading of a line that several readings of it (by other models, of
// other preparations of the picture) agree on.
//
// The most confident reading leads. Each of its Chinese characters is
// matched with the characters the other readings have in its place (the
// readings are aligned by edit distance, without spaces). A reading that has
// fewer than a third of the lead's characters in their places read something
// else, and has no vote where the lead is fairly sure (70 at least). A character that
// more than half of the readings have is taken (two of three, three of four);
// where no character has that many, the line is unsure, and the lead's
// character there is one of its `unsure` characters, with the characters
// the readings had in its place as its `choices`. An agreed line is as
// sure as `agreedConfidence`, an unsure one at most `unsureConfidence`; a
// line without Chinese characters keeps the leading reading as it is.
TextLine agreedReading(const std::vector<TextLine> &readings);

// A line without Chinese characters as read by lead, as sure as
// `agreedConfidence` when every word of it with four letters or digits (an
// e-mail or web address, a number) is read alike by one of the other
// readings, else as sure as lead says.
TextLine confirmedReading(const TextLine &lead, const std::vector<TextLine> &others);

constexpr int agreedConfidence = 90;
constexpr int unsureConfidence = 60;

} // namespace scan
