#include "TextInput.h"

#include "Error.h"

#include <uchardet/uchardet.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace cardfile {

namespace {

constexpr std::uint64_t asciiMask = 0x8080808080808080ull;

const QByteArray utf8Bom("\xEF\xBB\xBF");
const QByteArray utf16LeBom("\xFF\xFE");
const QByteArray utf16BeBom("\xFE\xFF");

// The length of the longest prefix of data that is valid UTF-8 up to a
// sequence that may continue in the next chunk; -1 when data holds an
// invalid sequence.
qsizetype validUtf8Prefix(const char *data, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        std::uint64_t word;
        while (i + 8 <= size && (std::memcpy(&word, bytes + i, 8), (word & asciiMask) == 0))
            i += 8;
        if (i >= size)
            break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return -1;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= size)
                return i;
            const unsigned char next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return -1;
        }
        i += length;
    }
    return i;
}

struct DetectorDeleter
{
    void operator()(uchardet *detector) const { uchardet_delete(detector); }
};

} // namespace

std::optional<TextEncoding> encodingFromName(const QString &name)
{
    const QString key = name.toLower();
    if (key == QLatin1String("utf-8"))
        return TextEncoding::Utf8;
    if (key == QLatin1String("gb18030"))
        return TextEncoding::Gb18030;
    if (key == QLatin1String("big5"))
        return TextEncoding::Big5;
    if (key == QLatin1String("utf-16"))
        return TextEncoding::Utf16Le;
    return std::nullopt;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Gb18030:
        return QStringLiteral("GB18030");
    case TextEncoding::Big5:
        return QStringLiteral("Big5");
    case TextEncoding::Utf16Le:
        return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16Be:
        return QStringLiteral("UTF-16BE");
    }
    return QString();
}

bool isUtf8(const QByteArray &bytes)
{
    return validUtf8Prefix(bytes.constData(), bytes.size()) == bytes.size();
}

EncodingChoice detectEncoding(const QByteArray &sample)
{
    std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
    uchardet_handle_data(detector.get(), sample.constData(), std::size_t(sample.size()));
    uchardet_data_end(detector.get());
    const QString charset = QString::fromLatin1(uchardet_get_charset(detector.get())).toUpper();
    using How = EncodingChoice::How;
    if (charset == QLatin1String("BIG5") || charset == QLatin1String("EUC-TW"))
        return {TextEncoding::Big5, How::Detected, charset};
    if (charset.startsWith(QLatin1String("GB")) || charset == QLatin1String("HZ-GB-2312"))
        return {TextEncoding::Gb18030, How::Detected, charset};
    return {TextEncoding::Gb18030, How::Assumed, charset};
}

TextInput::TextInput(const QString &path, std::optional<TextEncoding> given)
    : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw Error(Error::Kind::CannotRead, path, m_file.errorString());
    const QByteArray head = m_file.peek(3);
    TextEncoding &encoding = m_choice.encoding;
    if (given) {
        m_known = true;
        encoding = *given;
        m_choice.how = EncodingChoice::How::Given;
        if (encoding == TextEncoding::Utf8 && head.startsWith(utf8Bom))
            m_start = 3;
        if (encoding == TextEncoding::Utf16Le && head.startsWith(utf16BeBom))
            encoding = TextEncoding::Utf16Be;
        if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be)
            m_start = head.startsWith(utf16LeBom) || head.startsWith(utf16BeBom) ? 2 : 0;
    } else if (head.startsWith(utf8Bom)) {
        m_known = true;
        encoding = TextEncoding::Utf8;
        m_choice.how = EncodingChoice::How::ByteOrderMark;
        m_start = 3;
    } else if (head.startsWith(utf16LeBom) || head.startsWith(utf16BeBom)) {
        m_known = true;
        encoding = head.startsWith(utf16LeBom) ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
        m_choice.how = EncodingChoice::How::ByteOrderMark;
        m_start = 2;
    }
    rewind();
}

void TextInput::detect()
{
    QByteArray carry;
    bool utf8 = true;
    while (utf8) {
        QByteArray chunk;
        readChunk(chunk);
        if (chunk.isEmpty())
            break;
        chunk.prepend(carry);
        const qsizetype valid = validUtf8Prefix(chunk.constData(), chunk.size());
        if (valid < 0)
            utf8 = false;
        else
            carry = chunk.mid(valid);
    }
    if (utf8 && carry.isEmpty()) {
        setEncoding({TextEncoding::Utf8, EncodingChoice::How::ValidUtf8, QString()});
    } else {
        rewind();
        setEncoding(detectEncoding(m_file.read(detectorSample)));
    }
    rewind();
}

void TextInput::setEncoding(const EncodingChoice &choice)
{
    m_known = true;
    m_choice = choice;
    startDecoder();
}

void TextInput::rewind()
{
    if (!m_file.seek(m_start))
        throw Error(Error::Kind::CannotRead, m_path, m_file.errorString());
    m_pending.clear();
    m_pendingUnit.clear();
    if (m_known)
        startDecoder();
}

void TextInput::startDecoder()
{
    switch (m_choice.encoding) {
    case TextEncoding::Utf8:
        m_decoder = QStringDecoder();
        break;
    case TextEncoding::Utf16Le:
        m_decoder = QStringDecoder(QStringDecoder::Utf16LE);
        break;
    case TextEncoding::Utf16Be:
        m_decoder = QStringDecoder(QStringDecoder::Utf16BE);
        break;
    case TextEncoding::Gb18030:
    case TextEncoding::Big5:
        m_decoder = QStringDecoder(encodingName(m_choice.encoding).toLatin1().constData());
        if (!m_decoder.isValid())
            throw Error(Error::Kind::NoDecoder, m_path, encodingName(m_choice.encoding));
        break;
    }
}

void TextInput::readChunk(QByteArray &bytes)
{
    bytes = m_file.read(readSize);
    if (bytes.isEmpty() && m_file.error() != QFileDevice::NoError)
        throw Error(Error::Kind::CannotRead, m_path, m_file.errorString());
}

bool TextInput::readBytes(QByteArray &chunk)
{
    if (m_known && (encoding() == TextEncoding::Utf16Le || encoding() == TextEncoding::Utf16Be))
        return read(chunk);
    readChunk(chunk);
    return !chunk.isEmpty();
}

bool TextInput::read(QByteArray &chunk)
{
    QByteArray bytes;
    readChunk(bytes);
    if (bytes.isEmpty()) {
        if (m_pending.isEmpty() && m_pendingUnit.isEmpty())
            return false;
        // A sequence cut off by the end of the file.
        chunk = QByteArrayLiteral("\xEF\xBF\xBD");
        m_pending.clear();
        m_pendingUnit.clear();
        return true;
    }
    if (encoding() != TextEncoding::Utf8) {
        // A character of two UTF-16 units may end one piece with its first
        // unit: that unit waits for the second.
        QString text = m_pendingUnit + QString(m_decoder.decode(bytes));
        m_pendingUnit.clear();
        if (!text.isEmpty() && text.back().isHighSurrogate()) {
            m_pendingUnit = text.back();
            text.chop(1);
        }
        chunk = text.toUtf8();
        return true;
    }
    // UTF-8 passes through; only a character split between chunks is held back.
    bytes.prepend(m_pending);
    qsizetype end = bytes.size();
    qsizetype back = 0;
    while (back < 3 && back < end && (uchar(bytes.at(end - 1 - back)) & 0xC0) == 0x80)
        ++back;
    if (back < end && uchar(bytes.at(end - 1 - back)) >= 0xC0) {
        const uchar lead = uchar(bytes.at(end - 1 - back));
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (back + 1 < length)
            end -= back + 1;
    }
    m_pending = bytes.mid(end);
    bytes.truncate(end);
    chunk = bytes;
    return true;
}

} // namespace cardfile
