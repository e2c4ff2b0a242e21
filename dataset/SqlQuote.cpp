/*
 * Builds pieces of SQL text through sqlite3_mprintf, which quotes each UTF-8 argument as its
 * format directs.
 */
#include "SqlQuote.h"

#include <memory>
#include <sqlite3.h>

namespace dataset {

namespace {

// Formats one UTF-8 argument with SQLite's own quoting.
QString formatted(const char *format, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const std::unique_ptr<char, void (*)(void *)> text(sqlite3_mprintf(format, utf8.constData()),
                                                       sqlite3_free);
    return QString::fromUtf8(text.get());
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    // %w doubles each double quote and the format adds the outer pair, so a"b becomes "a""b".
    return formatted("\"%w\"", name);
}

QString escapeText(const QString &text)
{
    return formatted("%q", text);
}

} // namespace dataset
