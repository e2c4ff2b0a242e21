/*
 * Turns a card into a QR code picture of its vCard, giving up optional fields until the vCard
 * fits. makeCardQrCode clears the Del column of a copy of the card, then loops: it builds the
 * vCard and asks encoded for the smallest code at error correction level M no larger than
 * maxQrVersion. When that succeeds, picture paints the modules into a grayscale image. When it
 * fails, the optional field with the most UTF-8 bytes is removed and its caption recorded before
 * the next try.
 */
#include "CardQrCode.h"

#include "CardCode.h"

#include <memory>
#include <qrencode.h>

namespace scan {

namespace {

struct QrCodeDeleter
{
    // Frees the code through libqrencode whenever the pointer is reset or goes out of scope,
    // including the reset of an oversized code in encoded.
    void operator()(QRcode *code) const { QRcode_free(code); }
};
using QrCodePointer = std::unique_ptr<QRcode, QrCodeDeleter>;

// The smallest code that holds the bytes, or none when even the largest
// allowed does not.
QrCodePointer encoded(const QByteArray &bytes)
{
    // Version 0 lets libqrencode choose the smallest version that holds the data; it returns null
    // when no version can, and the check below also rejects any version above maxQrVersion.
    QrCodePointer code(QRcode_encodeData(int(bytes.size()),
                                         reinterpret_cast<const unsigned char *>(bytes.constData()),
                                         0, QR_ECLEVEL_M));
    if (code && code->version > maxQrVersion)
        code.reset();
    return code;
}

QImage picture(const QRcode &code, int moduleSize)
{
    constexpr int quietZone = 4;
    // Each side is the code's width plus four quiet modules on both sides; for a version 1 code of
    // width 21 and moduleSize 8 that is (21 + 8) * 8 = 232 pixels.
    const int side = (code.width + 2 * quietZone) * moduleSize;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code.width; ++y) {
        for (int x = 0; x < code.width; ++x) {
            // In libqrencode's output only bit 0 of each byte marks a dark module; the other bits
            // carry its own flags.
            if (!(code.data[y * code.width + x] & 1))
                continue;
            for (int row = 0; row < moduleSize; ++row) {
                uchar *line = image.scanLine((y + quietZone) * moduleSize + row);
                std::fill_n(line + (x + quietZone) * moduleSize, moduleSize, uchar(0));
            }
        }
    }
    return image;
}

bool isRequired(int col)
{
    namespace column = cardfile::column;
    return col == column::Name || col == column::Dept || col == column::JPhone ||
           col == column::JAddress;
}

} // namespace

CardQrCode makeCardQrCode(const cardfile::Card &card, int moduleSize)
{
    CardQrCode result;
    cardfile::Card kept = card;
    // Resizing guarantees that every column index below Count exists, so the indexing below stays
    // in range even for a short card.
    kept.resize(cardfile::column::Count);
    kept[cardfile::column::Del].reset();
    // Each pass that fails removes one non-empty optional field, so the loop ends after at most
    // one pass per column before Del.
    for (;;) {
        result.vcard = cardVCard(kept);
        const QrCodePointer code = encoded(result.vcard);
        if (code) {
            result.version = code->version;
            result.image = picture(*code, std::max(1, moduleSize));
            return result;
        }
        // The longest optional field goes first; how much it takes in the
        // code is its length in UTF-8.
        int longest = -1;
        qsizetype longestBytes = 0;
        for (int col = 0; col < cardfile::column::Del; ++col) {
            const qsizetype bytes = kept[std::size_t(col)].value_or(QString()).toUtf8().size();
            // Required columns are never chosen, and an empty or removed field has 0 bytes, so it
            // never beats the starting longestBytes of 0.
            if (!isRequired(col) && bytes > longestBytes) {
                longest = col;
                longestBytes = bytes;
            }
        }
        // No field is left to drop: the required fields alone do not fit, so image stays null and
        // only error is set.
        if (longest < 0) {
            result.error = QStringLiteral("名片的内容太多，放不进一个二维码。");
            return result;
        }
        kept[std::size_t(longest)].reset();
        result.leftOut.append(cardfile::columnCaption(longest));
    }
}

} // namespace scan
