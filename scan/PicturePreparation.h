#pragma once

#include "CardOutline.h"
#include "LeptonicaPointers.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace scan {

// The height in pixels of the card's common text (most marks are at most
// this high) at which Tesseract's Chinese model reads best.
constexpr float targetTextHeight = 26.0F;

// A picture of a card made ready for recognition, and what was done to it.
struct PreparedPicture
{
    // Why the picture cannot be read, in words for the user that name the
    // picture; empty when it is ready.
    QString error;
    bool cancelled = false;
    QSize pictureSize; // as stored in the file

    // The card alone, upright and straight, in the shades it was printed in,
    // as many pixels high as the picture showed it (a very large picture
    // reduced first), its noise smoothed away.
    Pix card;
    // The card scaled by scale, so that its common text is targetTextHeight
    // high; dark text on light throughout (a dark card and light text on a
    // dark band turned over), the lighting evened out.
    Pix grey;
    float scale = 1.0F;
    // grey in black and white: black text on white, without specks.
    Pix binary;

    // The card's corners in the picture as stored, where the card was found
    // on a ground; none where it filled the picture.
    std::optional<CardCorners> corners;
    // The turn (0, 90, 180 or 270 degrees clockwise) that stood the card
    // upright, and the small angle that then straightened its lines.
    int rotation = 0;
    double skew = 0.0;
    // Whether the card has light text on a dark ground, and was turned over.
    bool inverted = false;
};

// The share of the preparation done, 0 to 100; returning false cancels.
using PreparationProgress = std::function<bool(int percent)>;

// Prepares pictures of cards as users take them: a phone photo of a card on a
// desk, at an angle, under a lamp; a flatbed scan, a little crooked; a card
// with light text on a dark ground. The card is found and its perspective
// undone, the desk around it dropped, the card stood upright (Tesseract's
// orientation detection) and straightened, a dark card turned over, its
// lighting evened out and its noise smoothed, and it is scaled to the size
// Tesseract reads best. A picture too small or too blurred to read is
// refused with a message.
//
// A preparation loads Tesseract's orientation model once and prepares any
// number of pictures, one at a time: use one per thread.
class PicturePreparation
{
public:
    PicturePreparation();
    ~PicturePreparation();
    PicturePreparation(const PicturePreparation &) = delete;
    PicturePreparation &operator=(const PicturePreparation &) = delete;

    PreparedPicture prepare(const QString &path, const PreparationProgress &progress = {});

private:
    struct Orientation;
    std::unique_ptr<Orientation> m_orientation;
};

} // namespace scan
