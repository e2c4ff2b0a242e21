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

// A text file read in chunks and handed out as UTF-8, whatever its encoding,
// so that the whole file is never held in memory.
//
// Detection: a byte-order mark decides (UTF-8, UTF-16 LE or BE); else a file
// that is valid UTF-8 throughout is UTF-8; else uchardet chooses among the
// Chinese encodings, GBK and GB2312 read as GB18030, and GB18030 when it
// names none of them. A given encoding is used as it is (a matching
// byte-order mark is skipped; UTF-16 without one is little-endian).
// Throws dataset::DataSetError when the file cannot be read.
class TextInput
{
public:
    TextInput(const QString &path, std::optional<TextEncoding> given);

    TextEncoding encoding() const { return m_encoding; }
    // How the encoding was chosen, for the report.
    QString reason() const { return m_reason; }
    // Whether the detector chose the encoding (nothing in the file or on the
    // command line named it).
    bool detected() const { return m_detected; }

    // The next chunk of UTF-8 text; false at the end of the file. A chunk
    // never ends inside a character.
    bool read(QByteArray &chunk);
    // Whether some bytes could not be decoded (they read as U+FFFD).
    bool hadDecodingErrors() const { return m_decoder.isValid() && m_decoder.hasError(); }

private:
    void detect();

    QString m_path;
    QFile m_file;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QString m_reason;
    bool m_detected = false;
    QStringDecoder m_decoder;
    QByteArray m_pending;
};

} // namespace tools
