#pragma once

#include <QImage>
#include <QStringList>

namespace scan {

// The texts of the QR codes in a picture, in the order zxing finds them.
// Bytes that are valid UTF-8 are read as UTF-8 (a vCard's CHARSET=UTF-8 is
// not something a code can say); others as the code's own character set
// says, or as zxing guesses it.
QStringList readQrCodes(const QImage &image);

} // namespace scan
