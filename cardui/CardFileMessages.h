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

// The folder a file dialog opens in for the card file named: the file's own,
// or the home folder for a server.
QString dialogFolder(const QString &cardFile);
