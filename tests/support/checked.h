#pragma once

#include <QTest>

// QVERIFY, QCOMPARE, QTRY_* and QFAIL leave only the function they are written in: a failed check
// in a helper ends the helper, and the test that called it would run on with a broken set-up.
// CHECKED(helper(...)) runs the helper and ends the calling test function too when it failed.
#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)
