#include "PictureContrast.h"

#include <algorithm>

namespace scan {

Pix binarised(PIX *grey)
{
    Pix smooth(pixBlockconv(grey, 1, 1));
    Pix even(smooth ? pixBackgroundNormSimple(smooth.get(), nullptr, nullptr) : nullptr);
    Pix binary(even ? pixThresholdToBinary(even.get(), 170) : nullptr);
    if (!binary)
        return nullptr;
    Pix inside(pixRemoveBorderConnComps(binary.get(), 8));
    return inside ? std::move(inside) : std::move(binary);
}

Pix textInGrey(PIX *grey, PIX *binary)
{
    Pix even(pixBackgroundNormSimple(grey, nullptr, nullptr));
    Pix around(even ? pixDilateBrick(nullptr, binary, 3, 3) : nullptr);
    Pix outside(around ? pixInvert(nullptr, around.get()) : nullptr);
    if (!outside || pixSetMasked(even.get(), outside.get(), 255) != 0)
        return nullptr;
    return even;
}

// A band is what is left of the dark parts after an opening wider than any
// stroke; its text leaves holes in it the height of a line. Where no card was
// found on the desk, the band may run to the desk, and the card itself is a
// hole in that: only the holes no higher than a sixth of the picture are
// text. Each band with text is turned over whole: a patch turned light
// around the text alone leaves the band's dark edge around it, which reads as
// a frame or a stroke of the first and last characters.
Pix withBandsInverted(PIX *grey, float textHeight)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const int stroke = std::max(9, std::max(width, height) / 60);
    Pix dark(pixThresholdToBinary(grey, 150));
    Pix solid(dark ? pixOpenBrick(nullptr, dark.get(), stroke, stroke) : nullptr);
    Pix holes(solid ? pixHolesByFilling(solid.get(), 4) : nullptr);
    // A hole smaller than half a line of text is none: a dense bold
    // character can leave one in the dark parts.
    const int least = int(textHeight / 2);
    l_int32 changed = 0;
    Pix sized(holes ? pixSelectBySize(holes.get(), least, least, 4, L_SELECT_IF_BOTH,
                                      L_SELECT_IF_GTE, &changed)
                    : nullptr);
    Pix lines(sized ? pixSelectBySize(sized.get(), width, height / 6, 4, L_SELECT_HEIGHT,
                                      L_SELECT_IF_LTE, &changed)
                    : nullptr);
    l_int32 empty = 1;
    if (!lines || pixZero(lines.get(), &empty) != 0 || empty)
        return Pix(pixClone(grey));
    Pix band(pixOr(nullptr, solid.get(), lines.get()));
    Pix bands(band ? pixSeedfillBinary(nullptr, lines.get(), band.get(), 8) : nullptr);
    Pix inverted(pixInvert(nullptr, grey));
    Pix out(pixCopy(nullptr, grey));
    if (!bands || !inverted || !out ||
        pixCombineMasked(out.get(), inverted.get(), bands.get()) != 0)
        return Pix(pixClone(grey));
    return out;
}

bool hasDarkGround(PIX *grey)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const Box middle(boxCreate(width / 5, height / 5, width * 3 / 5, height * 3 / 5));
    Pix inside(pixClipRectangle(grey, middle.get(), nullptr));
    l_uint32 median = 255;
    return inside && pixGetRankValue(inside.get(), 1, 0.5F, &median) == 0 && median < 110;
}

} // namespace scan
