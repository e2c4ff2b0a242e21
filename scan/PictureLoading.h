#pragma once

#include "LeptonicaPointers.h"

#include <QSize>
#include <QString>

namespace scan {

// The longest side of the grey picture that preparation starts from: a
// card that fills it has its smallest text well above the line height
// Tesseract reads best, and the picture takes at most 10 MB.
constexpr int workingSide = 3200;

// A picture as one grey byte a pixel, its longest side at most workingSide;
// or why it cannot be read, in words for the user that name the file.
struct LoadedPicture
{
    Pix pix;
    QSize size; // as stored in the file
    QString error;
};

// The most memory that decoding a picture other than a JPEG file may take;
// such a picture is decoded whole, so a larger one is refused with a
// message. A JPEG file of any size is decoded at a reduced size.
constexpr qint64 maxDecodedBytes = 160LL * 1024 * 1024;

LoadedPicture loadPicture(const QString &path);

} // namespace scan
