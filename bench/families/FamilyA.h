#pragma once

#include "CardFamily.h"

#include <memory>

namespace bench {

// The bench's first family: Chinese and Latin cards as its author saw them,
// the company named city, brand, industry and legal form, in fonts Debian
// ships, a QR code on some. The same number draws the same cards.
std::unique_ptr<CardFamily> makeFamilyA(unsigned seed);

} // namespace bench
