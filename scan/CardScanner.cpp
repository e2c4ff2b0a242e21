#include "CardScanner.h"

#include "CardCode.h"
#include "FieldReader.h"
#include "LineReading.h"
#include "LineRecogniser.h"
#include "PicturePreparation.h"
#include "QrReader.h"

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <omp.h>
#include <optional>

namespace scan {

namespace {

QString displayName(const QString &path)
{
    return QFileInfo(path).fileName();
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

} // namespace

struct CardScanner::Engines
{
    LineRecogniser recogniser;
    PicturePreparation picture;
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
    PreparedPicture picture = m_engines->picture.prepare(
        path, [&report](int percent) { return report(percent * 40 / 100); });
    result.pictureSize = picture.pictureSize;
    result.rotation = picture.rotation;
    result.skew = picture.skew;
    if (picture.cancelled)
        return result;
    if (!picture.error.isEmpty()) {
        result.error = picture.error;
        return result;
    }

    std::optional<cardfile::Card> fromCode;
    for (const QString &text : readQrCodes(imageOf(picture.card.get()))) {
        fromCode = cardFromCodeText(text);
        if (fromCode)
            break;
    }
    if (!report(40))
        return result;

    // The card as it was printed is kept for the e-mail and web addresses.
    PreparedPage page;
    page.grey = picture.grey.get();
    page.binary = picture.binary.get();
    page.fine = picture.card.get();
    page.fineScale = picture.scale;
    LineRecogniser &recogniser = m_engines->recogniser;
    const std::optional<std::vector<TextLine>> lines = recogniser.readPage(
        page, [&report](int percent) { return report(40 + percent * 55 / 100); });
    if (!lines) {
        result.status = ScanStatus::Cancelled;
        return result;
    }
    result.lines = *lines;
    readLinesAgain(recogniser, result.lines);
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
