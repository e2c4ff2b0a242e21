#pragma once

#include <QByteArray>
#include <QStringList>

namespace tools {

// Checks the card file at path without writing to it (it is opened read-only)
// and returns its problems, one text each, empty when there are none:
// everything PRAGMA integrity_check reports, a missing table Dept or missing
// card columns, and for each row (named by its key) a value that is not text
// or NULL, text that is not valid UTF-8, text over its column's size as
// dataset::textSize counts it, and a Del flag other than the live and the
// deleted one. Throws dataset::DataSetError when the file cannot be opened at all.
QStringList checkCardFile(const QByteArray &path);

} // namespace tools
