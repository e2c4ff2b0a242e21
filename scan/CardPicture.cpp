/*
 * Turns a card's picture into a JPEG no larger than maxBytes, and joins it to a scan's results.
 * The path overload reads the file, asking for a reduced size when the picture is large, and
 * passes the image on. The QImage overload flattens transparency onto white and caps the longer
 * side at maxPictureSide. It then tries falling qualities, shrinking by a fifth each round until
 * one fits. scanCard runs the scanner first and makes the picture only for a Done scan.
 */
#include "CardPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace scan {

namespace {

QByteArray encode(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    // An empty array stands for a failed write; the loop below treats it as not fitting.
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

QByteArray cardPictureJpeg(const QImage &picture, qsizetype maxBytes)
{
    if (picture.isNull())
        return {};
    QImage image = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                     : QImage::Format_RGB32);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: a transparent card shows on white.
        QImage white(image.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter(&white).drawImage(0, 0, image);
        image = white;
    }
    if (qMax(image.width(), image.height()) > maxPictureSide)
        image = image.scaled(maxPictureSide, maxPictureSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    // Lower the quality a few steps first, then the size: text stays legible
    // longer at a smaller size than at a coarser compression.
    for (;;) {
        for (const int quality : {85, 75, 65, 55}) {
            QByteArray bytes = encode(image, quality);
            if (!bytes.isEmpty() && bytes.size() <= maxBytes)
                return bytes;
        }
        // Gives up once the longer side is under 64 pixels. From 1600, shrinking by 0.8 each round
        // reaches about 56 after 15 rounds.
        if (qMax(image.width(), image.height()) < 64)
            return {};
        image = image.scaled(image.size() * 0.8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
}

QByteArray cardPictureJpeg(const QString &path, qsizetype maxBytes, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An invalid size reads at full size and is scaled down afterwards.
    if (size.isValid() && qMax(size.width(), size.height()) > maxPictureSide)
        reader.setScaledSize(size.scaled(maxPictureSide, maxPictureSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("无法读取图像“%1”：%2。").arg(path, reader.errorString());
        return {};
    }
    return cardPictureJpeg(picture, maxBytes);
}

ScannedCard scanCard(CardScanner &scanner, const QString &path, qsizetype maxBytes,
                     const ScanProgress &progress)
{
    ScannedCard card;
    card.path = path;
    ScanResult result = scanner.scanFile(path, progress);
    card.status = result.status;
    card.error = result.error;
    if (result.status != ScanStatus::Done)
        return card;
    card.values = result.values;
    for (const TextLine &line : result.lines)
        card.lines.append(line.text);
    card.jpeg = cardPictureJpeg(path, maxBytes, &card.error);
    // A scan whose picture can't be kept fails the whole card, with a general message when the
    // reader gave none.
    if (card.jpeg.isEmpty()) {
        card.status = ScanStatus::Failed;
        if (card.error.isEmpty())
            card.error = QStringLiteral("无法把图像“%1”存为 JPEG 图像。").arg(path);
    }
    return card;
}

} // namespace scan
