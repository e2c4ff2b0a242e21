#pragma once

#include <QString>

namespace dataset {

// A name as an SQL identifier in double quotes, its quotes doubled.
QString quoteIdentifier(const QString &name);

// Text to go between single quotes in a statement: its quotes doubled. The
// text holds no NUL, which no statement text can carry.
QString escapeText(const QString &text);

} // namespace dataset
