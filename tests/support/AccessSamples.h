#pragma once

// The Access files of the shared test data, which other programs wrote.

#include <QFileInfo>
#include <QString>
#include <QTest>

namespace accesssamples {

// The path of the sample name: in the folder NAMECARDS_ACCESS_DATA names in
// the environment, else in the one found when the build was configured (the
// CMake variable NAMECARDS_ACCESS_DATA, or ../shared/data/access beside the
// checkout).
QString path(const QString &name);

} // namespace accesssamples

// Skips the test, in one line naming the file, when an Access sample is
// missing.
#define SKIP_WITHOUT_ACCESS_SAMPLE(name)                                                           \
    do {                                                                                           \
        const QString sample_ = accesssamples::path(QStringLiteral(name));                         \
        if (!QFileInfo::exists(sample_))                                                           \
            QSKIP(qPrintable(QStringLiteral("needs the Access sample %1").arg(sample_)));          \
    } while (false)
