#pragma once

#include "CardFamily.h"

#include <memory>

namespace bench {

// The second family: cards as offices across China print them today.
// Chinese, two-language and English-only cards; companies of many forms and
// web domains that need not spell them; labels in words, single letters,
// symbols, drawn icons or none; classic, two-column, centred and banded
// layouts, upright cards written in columns, dark cards with light text, a
// drawn logo; in several weights and sizes of the fonts Debian ships. The
// same number draws the same cards.
std::unique_ptr<CardFamily> makeFamilyB(unsigned seed);

} // namespace bench
