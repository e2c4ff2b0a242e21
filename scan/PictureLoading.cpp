/*
 * Turns a picture file into one grey byte per pixel, with its longest side at most workingSide, or
 * into an error message that names the file. The path runs from an open check, to a header read
 * that rejects unreadable formats, to one of two decodings. JPEG is decoded as luminance at a
 * reduced size. Other formats are first checked against maxDecodedBytes, then decoded whole and
 * made grey. Either result is scaled down last.
 */
#include "PictureLoading.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace scan {

namespace {

Pix scaledToWorkingSide(Pix pix)
{
    const int side = std::max(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
    if (side <= workingSide)
        return pix;
    // For example, a longest side of 6400 gives a factor of 0.5.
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

} // namespace

LoadedPicture loadPicture(const QString &path)
{
    LoadedPicture loaded;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // The file is opened only to report, through QFile, why it cannot be read. It is then closed,
    // and Leptonica reads it by path.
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
    // Unknown formats, PostScript, PDF and non-positive sizes are all refused with one message.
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
        // For a width of 12800, the reduction doubles to 2 (6400) and then to 4 (3200). It stops
        // before 8, since 1600 < 3200, so the decoded side is exactly 3200. A picture 5000 wide
        // keeps reduction 1 and is scaled afterwards.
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
        // For example, an 8000 × 6000 picture of 24-bit colour estimates 48 million × 7 bytes,
        // which is 336 MB, above the 160 MB limit, so it is refused. One-bit pictures count 0.25
        // bytes a pixel.
        const double bytes = pixels * (bits / 8.0 + (bits > 8 ? 4.0 : bits > 1 ? 2.0 : 0.125));
        if (bytes > double(maxDecodedBytes)) {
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
    // The size is the file's stored size, recorded before any reduction, so a failure here still
    // reports it.
    loaded.pix = scaledToWorkingSide(std::move(pix));
    if (!loaded.pix)
        loaded.error = QStringLiteral("图像“%1”已损坏或不完整，无法读取。").arg(name);
    return loaded;
}

} // namespace scan
