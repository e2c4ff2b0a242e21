#pragma once

#include <QString>

namespace cardfile {
struct Error;
struct TooLong;
} // namespace cardfile

// The text a window shows for a failure of an operation on a card file.
QString cardFileErrorText(const cardfile::Error &error);

// A value too long for its field: the field, the value, its size and the
// most the field holds.
QString tooLongText(const cardfile::TooLong &excess);
