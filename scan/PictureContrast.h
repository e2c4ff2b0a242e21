#pragma once

#include "LeptonicaPointers.h"

namespace scan {

// Black text on white from a grey picture. Leptonica smooths out the noise
// of the sensor, evens out the background (shadows, coloured paper, a lit
// corner) to one grey, and what is clearly darker than that is text. What is
// dark around the picture's edge (the desk a card lies on) is dropped.
Pix binarised(PIX *grey);

// The text of a grey picture in its shades of grey on white: the evened
// grey where the black-and-white picture has text (and a pixel around it),
// white elsewhere. Tesseract's line recogniser reads the grey it is given:
// the shades at the edges of a stroke keep apart the strokes of a dense
// character that thresholding runs together.
Pix textInGrey(PIX *grey, PIX *binary);

// The grey picture with light text on a dark band turned into dark text on
// a light patch; textHeight is the height of the picture's common text.
Pix withBandsInverted(PIX *grey, float textHeight);

// Whether a grey picture of a card alone has a dark ground: most of the
// middle of the card, where the text stands, is dark.
bool hasDarkGround(PIX *grey);

} // namespace scan
