#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <optional>

namespace tools {

// The encodings a text file to import may have.
enum class TextEncoding
{
    Utf8,
    Gb18030,
    Big5,
    Utf16Le,
    Utf16Be
};

// The encoding named on the command line ("utf-8", "gb18030", "big5",
// "utf-16"), or nothing for an unknown name. "auto" is not an encoding: the
// caller asks TextInput to detect.
std::optional<TextEncoding> encodingFromName(const QString &name);
QString encodingName(TextEncoding encoding);

// What the detector makes of text that is not valid UTF-8: uchardet chooses
// among the Chinese encodings, GBK and GB2312 read as GB18030, and GB18030
// when it names none of them.
struct EncodingChoice
{
    TextEncoding encoding = TextEncoding::Utf8;
    // How it was chosen, for the report.
    QString reason;
    // Whether the detector chose it (nothing in the file or on the command
    // line named it).
    bool detected = false;
};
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
// until detect() or setEncoding() chose it. Throws dataset::DataSetError when
// the file cannot be read.
class TextInput
{
public:
    TextInput(const QString &path, std::optional<TextEncoding> given);

    // Whether a byte-order mark, a given encoding or a choice set it.
    bool known() const { return m_known; }
    // Chooses the encoding over the whole file: UTF-8 when it is valid UTF-8
    // throughout, else what detectEncoding() makes of its first bytes.
    void detect();
    void setEncoding(const EncodingChoice &choice);

    TextEncoding encoding() const { return m_encoding; }
    QString reason() const { return m_reason; }
    bool detected() const { return m_detected; }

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
    TextEncoding m_encoding = TextEncoding::Utf8;
    QString m_reason;
    bool m_detected = false;
    QStringDecoder m_decoder;
    QByteArray m_pending;
};

} // namespace tools
