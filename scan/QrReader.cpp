/*
 * Finds QR codes in an image with zxing and returns each valid one's text, preferring a plain
 * UTF-8 decoding of its raw bytes and falling back to zxing's own text when those bytes are not
 * valid UTF-8.
 */
#include "QrReader.h"

#include <QStringDecoder>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace scan {

QStringList readQrCodes(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The stride comes from bytesPerLine because Qt pads each image row to a multiple of four
    // bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const ZXing::ByteArray &bytes = result.bytes();
        const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(raw);
        texts.append(utf8.hasError() ? QString::fromStdString(result.text()) : text);
    }
    return texts;
}

} // namespace scan
