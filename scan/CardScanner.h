#pragma once

#include "Card.h"
#include "TextLine.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace scan {

// How a recognition ended.
enum class ScanStatus
{
    Done,
    Failed,   // error says why, in words for the user
    Cancelled // the progress callback asked to stop
};

// What recognition made of one picture of a card.
struct ScanResult
{
    ScanStatus status = ScanStatus::Failed;
    QString error;
    cardfile::Card values = cardfile::Card(cardfile::column::Count);
    // The text lines read, top to bottom, in the picture as it was read.
    std::vector<TextLine> lines;
    // The captions of the fields taken from a QR code on the card.
    QStringList fromCode;
    // The quarter turn (0, 90, 180 or 270 degrees clockwise) that stood the
    // picture upright, and the small angle that then straightened its lines.
    int rotation = 0;
    double skew = 0.0;
    QSize pictureSize; // as stored in the file
};

// The share of the work done, 0 to 100; returning false cancels.
using ScanProgress = std::function<bool(int percent)>;

// Reads business cards from pictures with Tesseract (Chinese and English),
// after each picture is prepared (PicturePreparation): the card found in it
// and cut out, turned upright, straightened, dark on light, scaled to a line
// height Tesseract reads well and made black and white. A QR code on the card holding a vCard or
// MECARD gives its fields as they stand; the text fills only the fields the code lacks.
//
// A scanner loads its recognition models once and reads any number of
// pictures, one at a time: use one scanner per thread. It prints nothing.
class CardScanner
{
public:
    CardScanner();
    ~CardScanner();
    CardScanner(const CardScanner &) = delete;
    CardScanner &operator=(const CardScanner &) = delete;

    ScanResult scanFile(const QString &path, const ScanProgress &progress = {});

private:
    struct Engines;
    std::unique_ptr<Engines> m_engines;
};

} // namespace scan
