#pragma once

#include <QString>

namespace cardfile {
struct Error;
}

// The text a window shows for a failure of an operation on a card file.
QString cardFileErrorText(const cardfile::Error &error);
