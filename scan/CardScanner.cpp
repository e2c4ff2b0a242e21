#include "CardScanner.h"

#include "CardCode.h"
#include "FieldReader.h"
#include "LineReading.h"
#include "LineRecogniser.h"
#include "QrReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <optional>
#include <tesseract/baseapi.h>

namespace scan {

namespace {

struct PixDeleter
{
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using Pix = std::unique_ptr<PIX, PixDeleter>;

struct BoxaDeleter
{
    void operator()(BOXA *boxa) const { boxaDestroy(&boxa); }
};

// The longest side of the grey picture that preparation starts from: a
// card that fills it has its smallest text well above the line height
// Tesseract reads best, and the picture takes at most 10 MB.
constexpr int workingSide = 3200;

// The height in pixels of the card's common text (most marks are at most
// this high) at which Tesseract's Chinese model reads best.
constexpr float targetTextHeight = 26.0F;

QString displayName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A picture as one grey byte a pixel, its longest side at most workingSide.
struct Loaded
{
    Pix pix;
    QSize size;
    QString error;
};

Pix scaledToWorkingSide(Pix pix)
{
    const int side = std::max(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
    if (side <= workingSide)
        return pix;
    const float factor = float(workingSide) / float(side);
    return Pix(pixScale(pix.get(), factor, factor));
}

Pix greyOf(PIX *pix)
{
    Pix opaque(pixGetSpp(pix) == 4 ? pixAlphaBlendUniform(pix, 0xffffff00) : pixClone(pix));
    if (!opaque)
        return nullptr;
    if (pixGetDepth(opaque.get()) == 1) {
        // A large black-and-white scan becomes grey while it shrinks.
        const int side = std::max(pixGetWidth(opaque.get()), pixGetHeight(opaque.get()));
        if (side > workingSide)
            return Pix(
                pixScaleToGray(opaque.get(), std::max(0.125F, float(workingSide) / float(side))));
    }
    return Pix(pixConvertTo8(opaque.get(), 0));
}

Loaded loadPicture(const QString &path)
{
    Loaded loaded;
    const QString name = displayName(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = QStringLiteral("无法打开图像文件“%1”：%2。").arg(name, file.errorString());
        return loaded;
    }
    file.close();
    const QByteArray encoded = QFile::encodeName(path);
    l_int32 format = IFF_UNKNOWN;
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 bitsPerSample = 0;
    l_int32 samples = 0;
    if (pixReadHeader(encoded.constData(), &format, &width, &height, &bitsPerSample, &samples,
                      nullptr) != 0 ||
        format == IFF_UNKNOWN || format == IFF_PS || format == IFF_LPDF || width <= 0 ||
        height <= 0) {
        loaded.error = QStringLiteral("“%1”不是可以识别的图像文件。请选择 JPG、PNG、BMP、TIF 或 "
                                      "WebP 格式的名片图像。")
                           .arg(name);
        return loaded;
    }
    loaded.size = QSize(width, height);
    Pix pix;
    if (format == IFF_JFIF_JPEG) {
        // libjpeg decodes at a half, a quarter or an eighth of the size
        // without ever holding the whole picture; damaged data fails the read.
        int reduction = 1;
        while (reduction < 8 && std::max(width, height) / (reduction * 2) >= workingSide)
            reduction *= 2;
        l_int32 warnings = 0;
        pix.reset(pixReadJpeg(encoded.constData(), 0, reduction, &warnings, L_JPEG_READ_LUMINANCE));
    } else {
        // What decoding holds at once: the file's rows, the picture, and its
        // grey copy (a black-and-white picture becomes grey while it
        // shrinks, and needs none).
        const double pixels = double(width) * height;
        const int bits = bitsPerSample * samples;
        const double bytes = pixels * (bits / 8.0 + (bits > 8 ? 4.0 : bits > 1 ? 2.0 : 0.125));
        if (bytes > double(CardScanner::maxDecodedBytes)) {
            loaded.error = QStringLiteral("图像“%1”太大（%2×%3 像素），超出了识别可用的内存。"
                                          "请把它另存为 JPEG 格式，或缩小后再扫描。")
                               .arg(name)
                               .arg(width)
                               .arg(height);
            return loaded;
        }
        Pix read(pixRead(encoded.constData()));
        if (read)
            pix = greyOf(read.get());
    }
    if (!pix) {
        loaded.error = QStringLiteral("图像“%1”已损坏或不完整，无法读取。").arg(name);
        return loaded;
    }
    loaded.pix = scaledToWorkingSide(std::move(pix));
    if (!loaded.pix)
        loaded.error = QStringLiteral("图像“%1”已损坏或不完整，无法读取。").arg(name);
    return loaded;
}

QImage imageOf(PIX *grey)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    QImage image(width, height, QImage::Format_Grayscale8);
    const l_uint32 *data = pixGetData(grey);
    const int wpl = pixGetWpl(grey);
    for (int y = 0; y < height; ++y) {
        const l_uint32 *line = data + y * wpl;
        uchar *out = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return image;
}

// Black text on white. Leptonica smooths out the noise of the sensor, evens
// out the background (shadows, coloured paper, a lit corner) to one grey, and
// what is clearly darker than that is text. What is dark around the card (the
// table it lies on) is dropped.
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

// The text of a grey picture in its shades of grey on white: the evened
// grey where the black-and-white picture has text (and a pixel around it),
// white elsewhere. Tesseract's line recogniser reads the grey it is given:
// the shades at the edges of a stroke keep apart the strokes of a dense
// character that thresholding runs together.
Pix textInGrey(PIX *grey, PIX *binary)
{
    Pix even(pixBackgroundNormSimple(grey, nullptr, nullptr));
    Pix around(even ? pixDilateBrick(nullptr, binary, 3, 3) : nullptr);
    Pix outside(around ? pixInvert(nullptr, around.get()) : nullptr);
    if (!outside || pixSetMasked(even.get(), outside.get(), 255) != 0)
        return nullptr;
    return even;
}

// The grey picture with light text on a dark band turned into dark text on a
// light patch. A band is what is left of the dark parts after an opening wider
// than any stroke; its text leaves holes in it the height of a line. The band
// often runs to the card's edge and so joins the table the card lies on, and
// the card itself is a hole in that: only the holes no higher than a sixth of
// the picture are text, and they are turned light with a margin of the band
// around them.
Pix withBandsInverted(PIX *grey)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const int stroke = std::max(9, std::max(width, height) / 60);
    Pix dark(pixThresholdToBinary(grey, 150));
    Pix solid(dark ? pixOpenBrick(nullptr, dark.get(), stroke, stroke) : nullptr);
    Pix holes(solid ? pixHolesByFilling(solid.get(), 4) : nullptr);
    // A hole smaller than half a line of text is none: a dense bold
    // character can leave one in the dark parts.
    const int least = int(targetTextHeight / 2);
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
    // The words of a line that a wider gap parts are one patch.
    Pix joined(pixCloseBrick(nullptr, lines.get(), 4 * stroke, 1));
    Pix patches(joined ? pixDilateBrick(nullptr, joined.get(), stroke, stroke) : nullptr);
    Pix band(pixOr(nullptr, solid.get(), lines.get()));
    if (!patches || !band || !pixAnd(patches.get(), patches.get(), band.get()))
        return Pix(pixClone(grey));
    Pix inverted(pixInvert(nullptr, grey));
    Pix out(pixCopy(nullptr, grey));
    if (!inverted || !out || pixCombineMasked(out.get(), inverted.get(), patches.get()) != 0)
        return Pix(pixClone(grey));
    return out;
}

// The usual height of a character: the height that three in four of the
// marks that are neither specks nor pictures do not exceed.
float textHeight(PIX *binary)
{
    std::unique_ptr<BOXA, BoxaDeleter> boxes(pixConnCompBB(binary, 8));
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

} // namespace

struct CardScanner::Engines
{
    LineRecogniser recogniser;
    tesseract::TessBaseAPI osd;
    bool osdReady = false;
};

CardScanner::CardScanner() : m_engines(std::make_unique<Engines>())
{
    setMsgSeverity(L_SEVERITY_NONE);
    // Tesseract's recogniser asks OpenMP for four threads at every step of a
    // line. A card's lines are short: the threads spend more time waiting
    // for each other than working, more so on a machine that is busy with
    // other work, and a card took two and a half times the processor time
    // (and more wall time) than on one thread. Parallel regions are kept to
    // one thread; nothing else in the program uses OpenMP.
    omp_set_max_active_levels(0);
    m_engines->osd.SetVariable("debug_file", "/dev/null");
    m_engines->osdReady = m_engines->osd.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) == 0;
    if (m_engines->osdReady) {
        m_engines->osd.SetVariable("debug_file", "/dev/null");
        m_engines->osd.SetVariable("user_defined_dpi", "300");
        m_engines->osd.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
}

CardScanner::~CardScanner() = default;

ScanResult CardScanner::scanFile(const QString &path, const ScanProgress &progress)
{
    ScanResult result;
    const auto report = [&progress, &result](int percent) {
        if (progress && !progress(percent)) {
            result.status = ScanStatus::Cancelled;
            return false;
        }
        return true;
    };
    if (!m_engines->recogniser.hasModel(Model::Chinese)) {
        result.error = QStringLiteral("找不到文字识别的语言数据（Tesseract 的简体中文和英文数据），"
                                      "无法识别名片。请安装 tesseract-ocr-chi-sim 和 "
                                      "tesseract-ocr-eng。");
        return result;
    }
    if (!report(0))
        return result;
    Loaded loaded = loadPicture(path);
    result.pictureSize = loaded.size;
    if (!loaded.pix) {
        result.error = loaded.error;
        return result;
    }
    if (!report(10))
        return result;

    std::optional<cardfile::Card> fromCode;
    for (const QString &text : readQrCodes(imageOf(loaded.pix.get()))) {
        fromCode = cardFromCodeText(text);
        if (fromCode)
            break;
    }
    if (!report(20))
        return result;

    // Upright: Tesseract's orientation detection on the black-and-white
    // picture, then a quarter turn by Leptonica.
    Pix grey = std::move(loaded.pix);
    Pix binary = binarised(grey.get());
    if (!binary) {
        result.error = QStringLiteral("图像“%1”无法处理。").arg(displayName(path));
        return result;
    }
    if (m_engines->osdReady) {
        m_engines->osd.SetImage(binary.get());
        int degrees = 0;
        float confidence = 0.0F;
        const char *script = nullptr;
        float scriptConfidence = 0.0F;
        if (m_engines->osd.DetectOrientationScript(&degrees, &confidence, &script,
                                                   &scriptConfidence) &&
            degrees != 0 && confidence >= 2.0F) {
            result.rotation = degrees;
            const int quads = (360 - degrees) / 90;
            grey.reset(pixRotateOrth(grey.get(), quads));
            binary.reset(pixRotateOrth(binary.get(), quads));
        }
        m_engines->osd.Clear();
    }
    if (!report(30))
        return result;

    // Straight: Leptonica finds the skew of the text lines and turns the
    // grey picture back by it. A card has few lines, most of them short, so
    // the angle Leptonica finds stands out less from the others than on a
    // page; its confidence is then low (from 1.5 up) while an angle of a
    // degree or more is still right within the card's own perspective, and a
    // line read at a slant of three degrees or more loses its ends. A small
    // angle found with low confidence is no reason to resample the picture.
    l_float32 angle = 0.0F;
    l_float32 skewConfidence = 0.0F;
    if (pixFindSkew(binary.get(), &angle, &skewConfidence) == 0 &&
        ((skewConfidence >= 2.5F && std::abs(angle) >= 0.1F) ||
         (skewConfidence >= 1.5F && std::abs(angle) >= 1.0F))) {
        result.skew = angle;
        grey.reset(pixRotate(grey.get(), float(M_PI / 180.0) * angle, L_ROTATE_AREA_MAP,
                             L_BRING_IN_WHITE, 0, 0));
        binary = binarised(grey.get());
    }
    if (!report(35))
        return result;

    // Scaled so that the common text is as high as Tesseract reads best.
    // The picture as it was is kept for the e-mail and web addresses.
    Pix fine(pixClone(grey.get()));
    float scale = 1.0F;
    const float height = binary ? textHeight(binary.get()) : 0.0F;
    if (height > 0.0F) {
        const float factor = std::clamp(targetTextHeight / height, 0.35F, 3.0F);
        if (std::abs(factor - 1.0F) > 0.1F) {
            grey.reset(pixScale(grey.get(), factor, factor));
            scale = factor;
        }
    }
    grey = withBandsInverted(grey.get());
    binary = grey ? binarised(grey.get()) : nullptr;
    if (!binary) {
        result.error = QStringLiteral("图像“%1”无法处理。").arg(displayName(path));
        return result;
    }
    if (!report(40))
        return result;

    PreparedPage page;
    page.grey = grey.get();
    page.binary = binary.get();
    page.fine = fine.get();
    page.fineScale = scale;
    page.prepareLine = [](PIX *scaled) -> PIX * {
        Pix black(binarised(scaled));
        return black ? textInGrey(scaled, black.get()).release() : nullptr;
    };
    LineRecogniser &recogniser = m_engines->recogniser;
    const std::optional<std::vector<TextLine>> lines = recogniser.readPage(
        page, [&report](int percent) { return report(40 + percent * 55 / 100); });
    if (!lines) {
        result.status = ScanStatus::Cancelled;
        return result;
    }
    result.lines = *lines;
    readLinesAgain(recogniser, result.lines);
    fine.reset();
    if (!report(97))
        return result;

    result.values = fieldsFromLines(result.lines);
    if (fromCode) {
        for (int col = 0; col < cardfile::column::Del; ++col) {
            const std::optional<QString> &value = (*fromCode)[std::size_t(col)];
            if (!value)
                continue;
            result.values[std::size_t(col)] = value;
            result.fromCode.append(cardfile::columnCaption(col));
        }
    }
    const bool anyValue =
        std::any_of(result.values.begin(), result.values.end(),
                    [](const std::optional<QString> &value) { return value.has_value(); });
    if (!anyValue) {
        result.error =
            QStringLiteral("在图像“%1”上没有找到名片的文字，无法识别。").arg(displayName(path));
        return result;
    }
    if (!report(100))
        return result;
    result.status = ScanStatus::Done;
    return result;
}

} // namespace scan
