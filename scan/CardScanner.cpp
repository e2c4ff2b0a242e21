#include "CardScanner.h"

#include "CardCode.h"
#include "FieldReader.h"
#include "QrReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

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

struct NumaDeleter
{
    void operator()(NUMA *numa) const { numaDestroy(&numa); }
};

// The longest side of the grey picture that preparation starts from: a
// card that fills it has its smallest text well above the line height
// Tesseract reads best, and the picture takes at most 10 MB.
constexpr int workingSide = 3200;

// The height in pixels Tesseract reads the card's common text at best.
constexpr float targetTextHeight = 36.0F;

bool isPhoneField(int f)
{
    return f == field::JPhone || f == field::Fax || f == field::HPhone || f == field::Moblio;
}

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
        const qint64 pixels = qint64(width) * height;
        const int depth = bitsPerSample * samples > 8 ? 4 : 1;
        const qint64 bytes = pixels * depth + pixels * std::max(1, bitsPerSample * samples / 8);
        if (bytes > CardScanner::maxDecodedBytes) {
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

// Black text on white: Leptonica evens out the background (shadows, coloured
// paper, a lit corner) to one grey, and what is clearly darker than it is
// text. Light text on a dark band is turned into dark text on white.
Pix binarised(PIX *grey)
{
    Pix even(pixBackgroundNormSimple(grey, nullptr, nullptr));
    if (!even)
        return nullptr;
    Pix binary(pixThresholdToBinary(even.get(), 170));
    if (!binary)
        return nullptr;
    Pix upright(pixAutoPhotoinvert(binary.get(), 0, nullptr, nullptr));
    return upright ? std::move(upright) : std::move(binary);
}

// The usual height of a character: the middle of the heights of the marks
// that are neither specks nor pictures.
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

// What recognition reports while it runs.
struct Monitor
{
    tesseract::ETEXT_DESC desc;
    const ScanProgress *progress = nullptr;
    int from = 0;
    int to = 100;
    bool cancelled = false;

    static bool cancel(void *self, int)
    {
        Monitor *monitor = static_cast<Monitor *>(self);
        if (monitor->progress && *monitor->progress) {
            const int percent =
                monitor->from + (monitor->to - monitor->from) * monitor->desc.progress / 100;
            if (!(*monitor->progress)(percent))
                monitor->cancelled = true;
        }
        return monitor->cancelled;
    }
};

// Chinese characters and the punctuation set among them.
bool isWide(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x3400 && unit <= 0x9FFF) || (unit >= 0x3000 && unit <= 0x303F) ||
           (unit >= 0xFF00 && unit <= 0xFFEF);
}

// The lines Tesseract read, top to bottom. Tesseract cuts Chinese text into
// words where nothing was printed between them, and sets digits apart from
// the characters around them; a space stays only where the gap is as wide as
// a printed space at least.
std::vector<TextLine> readLines(tesseract::TessBaseAPI &api)
{
    std::vector<TextLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        TextLine line;
        int left, top, right, bottom;
        it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        line.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        float confidence = 0.0F;
        int words = 0;
        int lastRight = 0;
        int lastHeight = 0;
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = QString::fromUtf8(utf8.get()).trimmed();
            if (word.isEmpty())
                continue;
            int wordLeft, wordTop, wordRight, wordBottom;
            it->BoundingBox(tesseract::RIL_WORD, &wordLeft, &wordTop, &wordRight, &wordBottom);
            const int height = wordBottom - wordTop;
            if (words > 0) {
                const bool wide = isWide(line.text.back()) || isWide(word.front());
                const bool close = wordLeft - lastRight < std::max(height, lastHeight) * 6 / 10;
                if (!(wide && close))
                    line.text += QLatin1Char(' ');
            }
            line.text += word;
            confidence += it->Confidence(tesseract::RIL_WORD);
            ++words;
            lastRight = wordRight;
            lastHeight = height;
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                 it->Next(tesseract::RIL_WORD));
        if (words == 0)
            continue;
        line.confidence = int(confidence / float(words));
        lines.push_back(line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    std::stable_sort(lines.begin(), lines.end(), [](const TextLine &a, const TextLine &b) {
        return a.box.top() < b.box.top();
    });
    return lines;
}

} // namespace

struct CardScanner::Engines
{
    tesseract::TessBaseAPI ocr;
    tesseract::TessBaseAPI osd;
    bool ocrReady = false;
    bool osdReady = false;
};

CardScanner::CardScanner() : m_engines(std::make_unique<Engines>())
{
    setMsgSeverity(L_SEVERITY_NONE);
    for (tesseract::TessBaseAPI *api : {&m_engines->ocr, &m_engines->osd})
        api->SetVariable("debug_file", "/dev/null");
    m_engines->ocrReady =
        m_engines->ocr.Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_engines->ocrReady) {
        m_engines->ocr.SetVariable("debug_file", "/dev/null");
        m_engines->ocr.SetVariable("user_defined_dpi", "300");
        m_engines->ocr.SetPageSegMode(tesseract::PSM_AUTO);
    }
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
    if (!m_engines->ocrReady) {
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

    std::optional<CardValues> fromCode;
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
    // grey picture back by it.
    l_float32 angle = 0.0F;
    l_float32 skewConfidence = 0.0F;
    if (pixFindSkew(binary.get(), &angle, &skewConfidence) == 0 && skewConfidence >= 2.5F &&
        std::abs(angle) >= 0.1F) {
        result.skew = angle;
        grey.reset(pixRotate(grey.get(), float(M_PI / 180.0) * angle, L_ROTATE_AREA_MAP,
                             L_BRING_IN_WHITE, 0, 0));
        binary = binarised(grey.get());
    }
    if (!report(35))
        return result;

    // Scaled so that the common text is as high as Tesseract reads best.
    const float height = binary ? textHeight(binary.get()) : 0.0F;
    if (height > 0.0F) {
        const float factor = std::clamp(targetTextHeight / height, 0.35F, 3.0F);
        if (std::abs(factor - 1.0F) > 0.1F) {
            grey.reset(pixScale(grey.get(), factor, factor));
            binary = binarised(grey.get());
        }
    }
    if (!binary) {
        result.error = QStringLiteral("图像“%1”无法处理。").arg(displayName(path));
        return result;
    }
    grey.reset();
    if (!report(40))
        return result;

    tesseract::TessBaseAPI &ocr = m_engines->ocr;
    ocr.SetImage(binary.get());
    Monitor monitor;
    monitor.progress = &progress;
    monitor.from = 40;
    monitor.to = 95;
    monitor.desc.cancel = &Monitor::cancel;
    monitor.desc.cancel_this = &monitor;
    ocr.Recognize(&monitor.desc);
    if (monitor.cancelled) {
        ocr.Clear();
        result.status = ScanStatus::Cancelled;
        return result;
    }
    result.lines = readLines(ocr);
    ocr.Clear();

    result.values = fieldsFromLines(result.lines);
    if (fromCode) {
        for (int f = 0; f < field::Count; ++f) {
            QString value = (*fromCode)[std::size_t(f)];
            if (value.isEmpty())
                continue;
            // A number in the code is kept as the phone fields take input.
            if (isPhoneField(f) && !phoneText(value).isEmpty())
                value = phoneText(value);
            result.values[std::size_t(f)] = value;
            result.fromCode.append(fieldCaption(f));
        }
    }
    const bool anyValue = std::any_of(result.values.begin(), result.values.end(),
                                      [](const QString &value) { return !value.isEmpty(); });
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
