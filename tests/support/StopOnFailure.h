#pragma once

#include <QTest>

// Runs a helper that checks with QVERIFY or QCOMPARE, and ends the calling
// test when one of the helper's checks failed: a failure inside a helper only
// ends the helper.
#define STOP_ON_FAILURE(call)                                                                      \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)
