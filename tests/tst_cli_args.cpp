#include "support/checked.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// The program's own arguments, before any window or fetch.
class TestCliArgs : public QObject
{
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
};

void TestCliArgs::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    // A part of stdout and of stderr; an empty one must stay empty.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList{u"--help"_s} << false << 0 << u"Usage:\n  tervane [--data-dir DIR] "_s << QString();
    QTest::newRow("help names pass") << QStringList{u"--help"_s} << false << 0
                                     << u"tervane pass [--data-dir DIR] [--timeout SECONDS]"_s << QString();
    QTest::newRow("help names push") << QStringList{u"--help"_s} << false << 0
                                     << u"tervane push [--data-dir DIR] --title TEXT --body-file FILE"_s << QString();
    QTest::newRow("version") << QStringList{u"--version"_s} << false << 0 << u"tervane 1.6.0\n"_s << QString();
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << true << 2 << QString() << u"tervane: unknown command or option '--bogus'\nTry 'tervane --help'.\n"_s;
    QTest::newRow("data dir without folder") << QStringList{u"--data-dir"_s} << true << 2 << QString() << u"tervane: --data-dir needs a folder\nTry 'tervane --help'.\n"_s;
    QTest::newRow("window without a display") << QStringList{} << false << 2 << QString() << u"tervane: no display found: "_s;
    QTest::newRow("commands need no display") << QStringList{u"check"_s} << false << 2 << QString() << u"tervane check: no address given\n"_s;
    QTest::newRow("pass needs no display") << QStringList{u"pass"_s, u"--fast"_s} << false << 2 << QString()
                                           << u"unknown argument '--fast'"_s;
}

void TestCliArgs::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    if (display)
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(TERVANE_BINARY), args);
    VERIFY_STARTED(process);
    QVERIFY(process.waitForFinished(30000));
    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    if (out.isEmpty())
        QCOMPARE(stdoutText, QString());
    else
        QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
    if (err.isEmpty())
        QCOMPARE(stderrText, QString());
    else
        QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
    QCOMPARE(process.exitCode(), status);
}

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cli_args.moc"
