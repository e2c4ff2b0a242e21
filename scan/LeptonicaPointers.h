#pragma once

#include <leptonica/allheaders.h>
#include <memory>

namespace scan {

// Owners of Leptonica's pictures, boxes and arrays, which free them with Leptonica's
// own functions.
struct PixDeleter
{
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using Pix = std::unique_ptr<PIX, PixDeleter>;

struct BoxDeleter
{
    void operator()(BOX *box) const { boxDestroy(&box); }
};
using Box = std::unique_ptr<BOX, BoxDeleter>;

struct BoxaDeleter
{
    void operator()(BOXA *boxa) const { boxaDestroy(&boxa); }
};
using Boxa = std::unique_ptr<BOXA, BoxaDeleter>;

struct PixaDeleter
{
    void operator()(PIXA *pixa) const { pixaDestroy(&pixa); }
};
using Pixa = std::unique_ptr<PIXA, PixaDeleter>;

struct NumaDeleter
{
    void operator()(NUMA *numa) const { numaDestroy(&numa); }
};
using Numa = std::unique_ptr<NUMA, NumaDeleter>;

} // namespace scan
