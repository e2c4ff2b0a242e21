#pragma once

#include <QString>

namespace widgets {
struct MessageBoxContent;
}

// The question asked before an old program's Access card file at path is
// converted; the backup it names is the file's own name with
// ".access-backup" after it.
widgets::MessageBoxContent accessConversionBox(const QString &path);

// The box that lists the values cut to fit their columns in a conversion.
widgets::MessageBoxContent accessCutsBox(const QString &path, int cuts);

// When the file at path is an old program's Access card file, offers to
// convert it and, on 是, puts a card file holding all its cards (deleted ones
// with their mark) in its place, off the UI thread with progress; the old
// file is kept beside it under the backup name. Values too long for their
// column are cut (the backup keeps them whole), and a box says how many.
// On 否, or for any other file, nothing changes. A failure or a cancel throws
// dataset::DataSetError saying why, the old file left as it was.
void offerAccessConversion(const QString &path);
