#pragma once

#include "CardFamily.h"

#include <memory>

// Family C: cards as Chinese offices hand them out, in the variety real life
// has. Companies whose domain spells a group, an old brand, an English name
// or initials; English and lettered company names; banks, hospitals,
// institutes, firms, universities and small shops beside companies. Labels
// in Chinese, English, single letters, symbols, drawn icons or none; Chinese,
// two-language and English cards; landscape, portrait and upright vertical
// cards; two columns, bands and panels, dark cards, logos beside the company
// or the name; Debian's Chinese and Latin fonts in several sizes and colours.
std::unique_ptr<bench::CardFamily> makeFamilyC(unsigned seed);
