#pragma once

#include <QString>
#include <QTest>

// The Access samples: Jet files that another program wrote (nwind.mdb,
// DateTestDatabase.mdb), public test files of another project that the
// repository does not carry. A test that needs one finds it in the folder that
// NAMECARDS_ACCESS_DATA names, else in ../shared/data/access beside the
// checkout. Without it the test skips with one line saying so; where
// NAMECARDS_REQUIRE_ACCESS_DATA is set (CI), it fails instead.
namespace testsupport {

// The path of the sample called name, whether or not it is there.
QString accessSample(const QString &name);

// Why the sample called name cannot be used, naming it and how to provide it;
// empty when it is there. The text begins with missingAccessSampleMark.
QString missingAccessSample(const QString &name);
inline constexpr char missingAccessSampleMark[] = "Access sample missing:";

// Whether a missing sample fails the test rather than skipping it.
bool accessSamplesRequired();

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

} // namespace testsupport

// Skips the calling test function (from initTestCase, the whole test) when
// the sample called name is missing, or fails it where samples are required.
#define REQUIRE_ACCESS_SAMPLE(name)                                                                \
    do {                                                                                           \
        const QString missing_ = testsupport::missingAccessSample(name);                           \
        if (!missing_.isEmpty()) {                                                                 \
            if (testsupport::accessSamplesRequired())                                              \
                QFAIL(qPrintable(missing_));                                                       \
            QSKIP(qPrintable(missing_));                                                           \
        }                                                                                          \
    } while (false)
