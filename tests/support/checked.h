#pragma once

#include <QProcess>
#include <QString>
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

// Why `process` did not start: the program and QProcess's reason (not found, not executable, out
// of the user's reach...).
inline QString StartFailure(const QProcess &process)
{
    return QStringLiteral("%1 did not start: %2").arg(process.program(), process.errorString());
}

// Waits until `process`, just started, runs. One that cannot start fails the test at once with
// the reason; otherwise a later wait for its output or for `finished` would run out with nothing
// to say why.
#define VERIFY_STARTED(process) QVERIFY2((process).waitForStarted(30000), qPrintable(StartFailure(process)))
