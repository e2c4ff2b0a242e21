#pragma once

#include "LeptonicaPointers.h"

#include <QPointF>
#include <array>
#include <optional>

namespace scan {

// The corners of a card in a picture, in the picture's pixels: the top left,
// top right, bottom right and bottom left corner as the picture shows them.
using CardCorners = std::array<QPointF, 4>;

// The outline of a card lying on a ground (a desk, a scanner's lid, papers)
// in a grey picture: the four corners of the one quadrilateral whose sides
// stand out from both sides of them all along, with a card's proportions
// whatever the perspective. None where no such outline shows: the card fills
// the picture, or its edges are lost against a ground as light as it.
std::optional<CardCorners> findCardCorners(PIX *grey);

// The card within corners of a grey picture with its perspective undone: a
// rectangle as wide and high as the card's sides appear, short of a thin
// margin all round so that nothing of the ground remains.
Pix cardInCorners(PIX *grey, const CardCorners &corners);

} // namespace scan
