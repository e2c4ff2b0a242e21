#include "TextSize.h"

#include <QStringEncoder>
#include <array>
#include <cstdint>

namespace dataset {

namespace {

// GB18030 bytes of every BMP code point outside ASCII: two when GBK has it,
// else four. Encoding the whole plane once and reading the lengths off the
// bytes (a four-byte sequence has a digit as its second byte) is far cheaper
// than asking the encoder character by character.
struct BmpSizes
{
    BmpSizes()
    {
        QString plane;
        plane.reserve(0x10000);
        for (char32_t unit = 0x80; unit < 0x10000; ++unit)
            plane.append(QChar(QChar::isSurrogate(unit) ? u'?' : char16_t(unit)));
        QStringEncoder encoder("GB18030");
        const QByteArray bytes = encoder.encode(plane);
        qsizetype at = 0;
        for (char32_t unit = 0x80; unit < 0x10000; ++unit) {
            const bool four = at + 1 < bytes.size() && uchar(bytes.at(at)) >= 0x80 &&
                              uchar(bytes.at(at + 1)) >= 0x30 && uchar(bytes.at(at + 1)) <= 0x39;
            const int length = uchar(bytes.at(at)) < 0x80 ? 1 : four ? 4 : 2;
            sizes[unit] = QChar::isSurrogate(unit) ? 4 : std::uint8_t(length);
            at += length;
        }
    }
    std::array<std::uint8_t, 0x10000> sizes{};
};

int bmpBytes(char16_t unit)
{
    static const BmpSizes table;
    return table.sizes[unit];
}

// The GB18030 bytes of the character that starts at i and the UTF-16 units
// it takes; a lone surrogate counts as one four-byte character.
struct CharSize
{
    int bytes;
    int units;
};

CharSize narrowSize(const QString &text, qsizetype i)
{
    const QChar ch = text.at(i);
    if (ch.unicode() < 0x80)
        return {1, 1};
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {4, 2};
    if (ch.isSurrogate())
        return {4, 1};
    return {bmpBytes(ch.unicode()), 1};
}

} // namespace

int textSize(TextKind kind, const QString &text)
{
    if (kind == TextKind::Wide)
        return int(text.size());
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CharSize size = narrowSize(text, i);
        bytes += size.bytes;
        i += size.units;
    }
    return bytes;
}

QString cutToSize(TextKind kind, const QString &text, int maxSize)
{
    if (maxSize < 0)
        maxSize = 0;
    if (kind == TextKind::Wide) {
        if (text.size() <= maxSize)
            return text;
        qsizetype end = maxSize;
        if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
            --end;
        return text.left(end);
    }
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const CharSize size = narrowSize(text, i);
        if (bytes + size.bytes > maxSize)
            break;
        bytes += size.bytes;
        i += size.units;
    }
    return i == text.size() ? text : text.left(i);
}

} // namespace dataset
