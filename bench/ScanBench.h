#pragma once

#include <QString>

namespace bench {

// Renders count test cards with known fields, recognises each one with the
// card scanner and prints, per field, the share recognised exactly and the
// share with a wrong value, and the median time per card. Cards drawn from
// the same seed are the same. With a folder, the pictures are kept there;
// verbose prints every card's differences.
int scanBench(int count, unsigned seed, const QString &keepFolder, bool verbose);

} // namespace bench
