#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <optional>

namespace cardfile {

// The encodings a text file to import may have.
enum class TextEncoding
{
    Utf8,
    Gb18030,
    Big5,
    Utf16Le,
    Utf16Be
};

// The encoding a name gives ("utf-8", "gb18030", "big5", "utf-16", in any
// letter case), or nothing for an unknown name. "auto" is not an encoding:
// the caller lets TextInput detect.
std::optional<TextEncoding> encodingFromName(const QString &name);
// "UTF-8", "GB18030", "Big5", "UTF-16LE", "UTF-16BE": also the name Qt's
// decoders know it by.
QString encodingName(TextEncoding encoding);

// How the encoding of a text was chosen, and what it is.
struct EncodingChoice
{
    enum class How
    {
        // Named by the caller (the user).
        Given,
        ByteOrderMark,
        // The text is valid UTF-8 throughout.
        ValidUtf8,
        // The detector named a Chinese encoding (detectorCharset).
        Detected,
        // The detector named another charset (detectorCharset, perhaps
        // empty): GB18030 is assumed.
        Assumed
    };
    TextEncoding encoding = TextEncoding::Utf8;
    How how = How::ValidUtf8;
    // What the detector named, in capitals.
    QString detectorCharset;

    // Whether the detector chose it (nothing in the file or from the user
    // named it).
    bool detected() const { return how == How::Detected || how == How::Assumed; }
};

// What the detector makes of text that is not valid UTF-8: uchardet chooses
// among the Chinese encodings, GBK and GB2312 read as GB18030, and GB18030
// when it names none of them.
EncodingChoice detectEncoding(const QByteArray &sample);

// Whether bytes are valid UTF-8 throughout, every sequence complete.
bool isUtf8(const QByteArray &bytes);

// How many bytes of text that is not UTF-8 the detector sees at most.
constexpr qsizetype detectorSample = 4 << 20;

// A text file read in chunks, so that the whole file is never held in memory:
// as UTF-8 text whatever its encoding, or as its own bytes for formats that
// say per value how their text is encoded.
//
// A byte-order mark decides the encoding (UTF-8, UTF-16 LE or BE), and so
// does a given encoding, used as it is (a matching byte-order mark is skipped;
// UTF-16 without one is little-endian). Otherwise the encoding is not known
// until detect() or setEncoding() chose it. Throws cardfile::Error
// CannotRead when the file cannot be read, NoDecoder when the system cannot
// decode its encoding.
class TextInput
{
public:
    TextInput(const QString &path, std::optional<TextEncoding> given);

    // How many bytes of the file each read takes. Small enough that no buffer
    // of a chunk ever reaches the size at which malloc maps memory of its
    // own: mapping and unmapping large blocks again and again makes malloc
    // raise that size and let its heap grow with the file.
    static constexpr qint64 readSize = 32 << 10;

    // Whether a byte-order mark, a given encoding or a choice set it.
    bool known() const { return m_known; }
    // Chooses the encoding over the whole file: UTF-8 when it is valid UTF-8
    // throughout, else what detectEncoding() makes of its first bytes.
    void detect();
    void setEncoding(const EncodingChoice &choice);

    TextEncoding encoding() const { return m_choice.encoding; }
    const EncodingChoice &choice() const { return m_choice; }

    // How far the reading has come, and the file's size, in bytes.
    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_file.size(); }

    // Starts again at the beginning of the text (after a byte-order mark).
    void rewind();
    // The next chunk of UTF-8 text; false at the end of the file. A chunk
    // never ends inside a character. Needs a known encoding.
    bool read(QByteArray &chunk);
    // The next chunk of the file's own bytes; false at the end of the file.
    // UTF-16 alone comes as UTF-8, since no value of it can be read as bytes.
    bool readBytes(QByteArray &chunk);
    // Whether some bytes could not be decoded (they read as U+FFFD).
    bool hadDecodingErrors() const { return m_decoder.isValid() && m_decoder.hasError(); }

private:
    void readChunk(QByteArray &bytes);
    void startDecoder();

    QString m_path;
    QFile m_file;
    qint64 m_start = 0;
    bool m_known = false;
    EncodingChoice m_choice;
    QStringDecoder m_decoder;
    // The start of a character held back for the next piece: UTF-8 bytes, or
    // the first UTF-16 unit of a pair.
    QByteArray m_pending;
    QString m_pendingUnit;
};

} // namespace cardfile
