#pragma once

#include <QByteArray>
#include <QString>

namespace dataset {

// File names are bytes. A name that is valid UTF-8 decodes as usual; each byte
// that is not part of valid UTF-8 becomes one lone low surrogate U+DC80..U+DCFF,
// so that encoding gives the very same bytes back and the name still shows
// (with a replacement glyph for the odd bytes) in a text.
QString decodeFileName(const QByteArray &bytes);
QByteArray encodeFileName(const QString &name);

} // namespace dataset
