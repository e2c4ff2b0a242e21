#include "PicturePreparation.h"

#include "PictureContrast.h"
#include "PictureLoading.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <tesseract/baseapi.h>
#include <tesseract/osdetect.h>
#include <vector>

namespace scan {

namespace {

// The least height of the common text, in the picture's own pixels, that
// can be read: smaller, the strokes of a Chinese character run together
// whatever it is scaled to.
constexpr float leastTextHeight = 9.0F;

// The least height of a card, in pixels, that can show its text: a card's
// small print is a twentieth of its height, and smaller than 8 pixels it
// cannot be read.
constexpr int leastSide = 160;

// The widest blur of the text's edges (see blurWidth) at which it can still be
// read, in pixels at the working scale. Sharp print is about 2 pixels wide, a
// slightly blurred photo 3 to 5; from 6 on, a line is seldom read, and from
// 8 on, none.
constexpr float mostBlurWidth = 9.0F;

// The usual height of a character: the height that three in four of the
// marks that are neither specks nor pictures do not exceed.
float textHeight(PIX *binary)
{
    Boxa boxes(pixConnCompBB(binary, 8));
    if (!boxes)
        return 0.0F;
    const int width = pixGetWidth(binary);
    const int height = pixGetHeight(binary);
    std::vector<int> heights;
    for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h >= 6 && h <= height / 4 && w <= width / 4 && w >= 2)
            heights.push_back(h);
    }
    if (heights.size() < 5)
        return 0.0F;
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() * 3 / 4);
    std::nth_element(heights.begin(), middle, heights.end());
    return float(*middle);
}

// The marks of a black-and-white picture that make up rules: marks no wider
// (across the rule) than ruleWidth that stand in a row, each at most a
// character from the next, the row longer than three characters. A rule is
// often broken up, a dashed one or one that noise or the edge of a band
// turned light leaves in pieces. The row runs across the picture, or down it
// where across is false.
Pix rules(PIX *binary, bool across)
{
    const int ruleWidth = int(0.2F * targetTextHeight);
    const int ruleLength = int(3.0F * targetTextHeight);
    const int gap = int(targetTextHeight);
    l_int32 changed = 0;
    Pix thin(pixSelectBySize(binary, ruleWidth, ruleWidth, 8,
                             across ? L_SELECT_HEIGHT : L_SELECT_WIDTH, L_SELECT_IF_LTE, &changed));
    Pix rows(thin ? pixCloseBrick(nullptr, thin.get(), across ? gap : 1, across ? 1 : gap)
                  : nullptr);
    Pix longRows(rows ? pixSelectBySize(rows.get(), ruleLength, ruleLength, 8,
                                        across ? L_SELECT_WIDTH : L_SELECT_HEIGHT, L_SELECT_IF_GTE,
                                        &changed)
                      : nullptr);
    return longRows ? Pix(pixAnd(nullptr, longRows.get(), thin.get())) : nullptr;
}

// Removes from a black-and-white picture at the working scale the marks that
// are no text: specks of a pixel or two, and rules. Tesseract reads either as
// a line of its own, and a rule two pixels high, scaled up to the height of a
// line, takes it seconds to read.
void removeMarksOtherThanText(PIX *binary)
{
    l_int32 changed = 0;
    Pix marks(pixSelectBySize(binary, 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
    if (!marks)
        return;
    for (const bool across : {true, false}) {
        Pix rule = rules(marks.get(), across);
        if (rule)
            pixSubtract(marks.get(), marks.get(), rule.get());
    }
    pixCopy(binary, marks.get());
}

// A grey picture of a card with its noise smoothed away, where it has much:
// the sensor noise of a dim photo, the dust and grain of a scan. Such noise
// makes specks that Tesseract takes for text, and reading them took minutes.
// Noise stands out from the pixels around it as print does not, and a median
// over three by three pixels takes it away; it also rounds the corners of
// strokes, and so is left out where less than one pixel in a hundred stands
// out (clean print has a few in a thousand, at its strokes' corners).
Pix withoutNoise(PIX *grey)
{
    constexpr double mostNoise = 0.01;
    Pix median(pixMedianFilter(grey, 3, 3));
    Pix difference(median ? pixAbsDifference(grey, median.get()) : nullptr);
    Pix calm(difference ? pixThresholdToBinary(difference.get(), 48) : nullptr);
    l_int32 count = 0;
    if (!calm || pixCountPixels(calm.get(), &count, nullptr) != 0)
        return Pix(pixClone(grey));
    const double pixels = double(pixGetWidth(grey)) * pixGetHeight(grey);
    return 1.0 - count / pixels > mostNoise ? std::move(median) : Pix(pixClone(grey));
}

// How blurred the text of a grey picture at the working scale is: the width,
// in pixels, over which the grey changes from ink to paper at the edges of
// the strokes of binary's marks. Sharp print changes within a pixel or two;
// the grey of a blurred edge changes little from one pixel to the next.
// The steepness of a blurred edge is its contrast divided by that width, so
// the width is the contrast (paper less ink) over the steepness of the
// sharper edges, those that only one in ten exceeds: the edges of the text
// are sharper than those of a desk's texture or a shadow beside it.
float blurWidth(PIX *grey, PIX *binary)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const l_uint32 *greyData = pixGetData(grey);
    const l_uint32 *inkData = pixGetData(binary);
    const int greyWords = pixGetWpl(grey);
    const int inkWords = pixGetWpl(binary);
    const auto ink = [&](int x, int y) {
        return GET_DATA_BIT(inkData + std::ptrdiff_t(y) * inkWords, x) != 0;
    };
    const auto shade = [&](int x, int y) {
        return int(GET_DATA_BYTE(greyData + std::ptrdiff_t(y) * greyWords, x));
    };
    std::vector<float> steepness;
    std::vector<int> inkShades;
    std::vector<int> paperShades;
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            if (!ink(x, y)) {
                if ((x + y) % 7 == 0)
                    paperShades.push_back(shade(x, y));
                continue;
            }
            inkShades.push_back(shade(x, y));
            if (ink(x - 1, y) && ink(x + 1, y) && ink(x, y - 1) && ink(x, y + 1))
                continue;
            const float across = float(shade(x + 1, y) - shade(x - 1, y)) / 2.0F;
            const float down = float(shade(x, y + 1) - shade(x, y - 1)) / 2.0F;
            steepness.push_back(std::hypot(across, down));
        }
    }
    if (steepness.size() < 100 || inkShades.empty() || paperShades.empty())
        return 0.0F;
    const auto rank = [](auto &values, double share) {
        const auto at = values.begin() + std::ptrdiff_t(double(values.size() - 1) * share);
        std::nth_element(values.begin(), at, values.end());
        return *at;
    };
    const float contrast = float(rank(paperShades, 0.5) - rank(inkShades, 0.1));
    const float steep = rank(steepness, 0.9);
    return steep > 0.0F ? contrast / steep : 0.0F;
}

// How well Tesseract's orientation detection finds the text of a black-and-
// white picture upright after each number of clockwise quarter turns, 0 to
// 3; all alike where it finds too little text to tell.
std::array<float, 4> orientationScores(tesseract::TessBaseAPI &osd, PIX *binary)
{
    osd.SetImage(binary);
    tesseract::OSResults results;
    const bool found = osd.DetectOS(&results);
    osd.Clear();
    if (!found)
        return {};
    // Tesseract counts the turns that stand the text upright the other way
    // round: its second score is for three quarter turns clockwise.
    return {results.orientations[0], results.orientations[3], results.orientations[2],
            results.orientations[1]};
}

// The clockwise quarter turns, 0 to 3, that stand the text of a black-and-
// white picture upright. A card has little text, and the detection's scores
// for a picture and for the same picture turned half round differ by as much
// as their margins: both are asked, and their scores for the same way
// upright added up. The picture is turned only where that sum is clearly
// higher than the one for the picture as it stands.
int uprightTurns(tesseract::TessBaseAPI &osd, PIX *binary)
{
    constexpr float clearlyHigher = 2.5F;
    const std::array<float, 4> asItStands = orientationScores(osd, binary);
    Pix halfRound(pixRotateOrth(binary, 2));
    if (!halfRound)
        return 0;
    const std::array<float, 4> turned = orientationScores(osd, halfRound.get());
    std::array<float, 4> scores;
    for (std::size_t turns = 0; turns < 4; ++turns)
        scores[turns] = asItStands[turns] + turned[(turns + 2) % 4];
    const auto best = std::max_element(scores.begin(), scores.end());
    return *best - scores[0] >= clearlyHigher ? int(best - scores.begin()) : 0;
}

} // namespace

struct PicturePreparation::Orientation
{
    tesseract::TessBaseAPI osd;
    bool ready = false;
};

PicturePreparation::PicturePreparation() : m_orientation(std::make_unique<Orientation>())
{
    tesseract::TessBaseAPI &osd = m_orientation->osd;
    osd.SetVariable("debug_file", "/dev/null");
    m_orientation->ready = osd.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) == 0;
    if (m_orientation->ready) {
        osd.SetVariable("debug_file", "/dev/null");
        osd.SetVariable("user_defined_dpi", "300");
        osd.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
}

PicturePreparation::~PicturePreparation() = default;

PreparedPicture PicturePreparation::prepare(const QString &path,
                                            const PreparationProgress &progress)
{
    PreparedPicture prepared;
    const auto report = [&progress, &prepared](int percent) {
        if (progress && !progress(percent))
            prepared.cancelled = true;
        return !prepared.cancelled;
    };
    const QString name = QFileInfo(path).fileName();
    const QString unusable = QStringLiteral("图像“%1”无法处理。").arg(name);
    if (!report(0))
        return prepared;
    LoadedPicture loaded = loadPicture(path);
    prepared.pictureSize = loaded.size;
    if (!loaded.pix) {
        prepared.error = loaded.error;
        return prepared;
    }
    if (std::min(loaded.size.width(), loaded.size.height()) < leastSide) {
        prepared.error = QStringLiteral("图像“%1”太小（%2×%3 像素），看不清名片上的文字。"
                                        "请用更高的分辨率重新拍摄或扫描名片。")
                             .arg(name)
                             .arg(loaded.size.width())
                             .arg(loaded.size.height());
        return prepared;
    }
    if (!report(20))
        return prepared;

    // The card alone, its perspective undone; where no card's outline shows,
    // the picture is the card.
    Pix card;
    const QString tooSmall = QStringLiteral("图像“%1”上名片的文字太小，看不清。"
                                            "请离名片近一些，或用更高的分辨率重新拍摄或扫描。")
                                 .arg(name);
    if (const std::optional<CardCorners> corners = findCardCorners(loaded.pix.get())) {
        card = cardInCorners(loaded.pix.get(), *corners);
        if (card && std::min(pixGetWidth(card.get()), pixGetHeight(card.get())) < leastSide) {
            prepared.error = tooSmall;
            return prepared;
        }
        const double toStored = double(loaded.size.width()) / pixGetWidth(loaded.pix.get());
        CardCorners stored;
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = (*corners)[i] * toStored;
        prepared.corners = stored;
    } else {
        card = std::move(loaded.pix);
    }
    loaded.pix.reset();
    card = card ? withoutNoise(card.get()) : nullptr;
    if (!card) {
        prepared.error = unusable;
        return prepared;
    }
    if (!report(35))
        return prepared;

    // Dark text on light, scaled so that the common text is as high as
    // Tesseract reads best.
    prepared.inverted = hasDarkGround(card.get());
    Pix light(prepared.inverted ? pixInvert(nullptr, card.get()) : pixClone(card.get()));
    Pix binary(light ? binarised(light.get()) : nullptr);
    if (!binary) {
        prepared.error = unusable;
        return prepared;
    }
    const float height = textHeight(binary.get());
    if (height > 0.0F && height < leastTextHeight) {
        prepared.error = tooSmall;
        return prepared;
    }
    Pix grey;
    if (height > 0.0F) {
        const float factor = std::clamp(targetTextHeight / height, 0.35F, 3.0F);
        if (std::abs(factor - 1.0F) > 0.1F) {
            grey.reset(pixScale(light.get(), factor, factor));
            prepared.scale = factor;
            binary = grey ? binarised(grey.get()) : nullptr;
        }
    }
    if (!grey)
        grey = std::move(light);
    light.reset();
    if (!grey || !binary) {
        prepared.error = unusable;
        return prepared;
    }
    if (blurWidth(grey.get(), binary.get()) > mostBlurWidth) {
        prepared.error = QStringLiteral("图像“%1”太模糊，看不清名片上的文字。"
                                        "请对准焦点、拿稳后重新拍摄或扫描。")
                             .arg(name);
        return prepared;
    }
    if (!report(50))
        return prepared;

    // Upright: a quarter turn by Tesseract's orientation detection.
    if (m_orientation->ready) {
        prepared.rotation = 90 * uprightTurns(m_orientation->osd, binary.get());
        if (prepared.rotation != 0) {
            const int turns = prepared.rotation / 90;
            card.reset(pixRotateOrth(card.get(), turns));
            grey.reset(pixRotateOrth(grey.get(), turns));
            binary.reset(pixRotateOrth(binary.get(), turns));
        }
        if (!card || !grey || !binary) {
            prepared.error = unusable;
            return prepared;
        }
    }
    if (!report(70))
        return prepared;

    // Straight: Leptonica finds the skew of the text lines and turns the
    // pictures back by it. A card has few lines, most of them short, so the
    // angle Leptonica finds stands out less from the others than on a page;
    // its confidence is then low (from 1.5 up) while an angle of a degree or
    // more is still right within the card's own perspective, and a line read
    // at a slant of three degrees or more loses its ends. A small angle found
    // with low confidence is no reason to resample the picture. A card found
    // on a ground is straight already but for what its print adds; one that
    // filled the picture may be turned further than a page usually is.
    l_float32 angle = 0.0F;
    l_float32 skewConfidence = 0.0F;
    if (pixFindSkewSweepAndSearch(binary.get(), &angle, &skewConfidence, 4, 2, 10.0F, 1.0F,
                                  0.01F) == 0 &&
        ((skewConfidence >= 2.5F && std::abs(angle) >= 0.1F) ||
         (skewConfidence >= 1.5F && std::abs(angle) >= 1.0F))) {
        prepared.skew = angle;
        const float radians = float(M_PI / 180.0) * angle;
        card.reset(pixRotate(card.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
        grey.reset(pixRotate(grey.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
        if (!card || !grey) {
            prepared.error = unusable;
            return prepared;
        }
    }
    if (!report(85))
        return prepared;

    // Light text on dark bands turned dark on light, the lighting evened
    // out, and the black and white of the result.
    grey = withBandsInverted(grey.get(), targetTextHeight);
    binary = grey ? binarised(grey.get()) : nullptr;
    if (!grey || !binary) {
        prepared.error = unusable;
        return prepared;
    }
    removeMarksOtherThanText(binary.get());
    prepared.card = std::move(card);
    prepared.grey = std::move(grey);
    prepared.binary = std::move(binary);
    report(100);
    return prepared;
}

} // namespace scan
