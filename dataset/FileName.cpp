/*
 * Converts file names between raw bytes and QString without loss. Each valid UTF-8 sequence
 * decodes as normal. Every byte that starts no valid sequence becomes the unit escapeBase + byte,
 * and encodeFileName turns exactly those units back into their bytes.
 */
#include "FileName.h"

namespace dataset {

namespace {

constexpr char16_t escapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[at], or 0 when there is none.
int validSequence(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t code = 0;
    // Leads 0x80 to 0xC1 fall through to the rejecting branch: continuation bytes, and C0/C1,
    // which could only start an overlong two-byte form.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // In a sequence cut short at the end, only the lead byte is escaped; the bytes after it are
    // then looked at one at a time.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong and rejected.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString decodeFileName(const QByteArray &bytes)
{
    QString name;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = validSequence(bytes, at);
        if (length == 0) {
            // Bytes below 0x80 always form a valid sequence, so escaped units fall only in U+DC80
            // to U+DCFF, the range that the encoder maps back.
            name.append(QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            name.append(QString::fromUtf8(bytes.constData() + at, length));
            at += length;
        }
    }
    return name;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    qsizetype at = 0;
    while (at < name.size()) {
        const char16_t unit = name[at].unicode();
        // Example: U+DCE9 becomes the single byte 0xE9.
        if (unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF) {
            bytes.append(char(unit - escapeBase));
            ++at;
        } else if (QChar::isHighSurrogate(unit) && at + 1 < name.size() &&
                   name[at + 1].isLowSurrogate()) {
            bytes.append(name.mid(at, 2).toUtf8());
            at += 2;
        } else {
            bytes.append(QString(name[at]).toUtf8());
            ++at;
        }
    }
    return bytes;
}

} // namespace dataset
