#pragma once

// The Access files of the shared test data, which other programs wrote, and
// a copy of one patched into the old program's own kind of file.

#include <QFileInfo>
#include <QString>
#include <QTest>

namespace accesssamples {

// The path of the sample name: in the folder NAMECARDS_ACCESS_DATA names in
// the environment, else in the one found when the build was configured (the
// CMake variable NAMECARDS_ACCESS_DATA, or ../shared/data/access beside the
// checkout).
QString path(const QString &name);

// How many cards of the marked copy hold each mark.
struct Marks
{
    int deleted = 0; // 是
    int live = 0;    // 否
    int none = 0;    // NULL
    int total = 0;
};

// Writes to target a copy of nwind.mdb as the old program's file, made on a
// Chinese system, would be: it declares code page 936 (GBK), and the column
// Region of table Customers, renamed Del___ (a name that maps to Del), holds
// 是 where Region was SP, 否 where it was WA or OR, NULL where it was NULL and
// the other codes as they were. Returns the marks it made; a sample that
// does not patch as expected ends the test program.
Marks writeMarkedCopy(const QString &target);

} // namespace accesssamples

// Skips the test, in one line naming the file, when an Access sample is
// missing.
#define SKIP_WITHOUT_ACCESS_SAMPLE(name)                                                           \
    do {                                                                                           \
        const QString sample_ = accesssamples::path(QStringLiteral(name));                         \
        if (!QFileInfo::exists(sample_))                                                           \
            QSKIP(qPrintable(QStringLiteral("needs the Access sample %1").arg(sample_)));          \
    } while (false)
