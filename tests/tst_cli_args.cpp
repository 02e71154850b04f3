/*
 * Runs the built program with one argument list per row and checks its exit status and parts of
 * its output, with no display. DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all removed, and
 * rows marked display get the offscreen platform. A row's expected stdout and stderr texts must
 * each be found inside that stream, and an empty one requires the stream to be empty, so the help
 * rows also prove that nothing went to stderr.
 */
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
    QTest::newRow("version after a folder") << QStringList{u"--data-dir=/nowhere"_s, u"--version"_s} << false << 0
                                            << u"tervane 1.6.0\n"_s << QString();
    // Rows with display set get the offscreen platform, so a run that would reach the window has
    // one, and the error seen is the argument's own and not the missing display.
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << true << 2 << QString()
                                    << u"tervane: unknown option '--bogus'\nUsage: tervane [--data-dir DIR] [--language en|zh] [--version]\n"
                                       "Try 'tervane --help' for more.\n"_s;
    QTest::newRow("unknown command") << QStringList{u"chek"_s, u"http://127.0.0.1:1/"_s} << true << 2 << QString()
                                     << u"tervane: unknown command 'chek'\n"_s;
    QTest::newRow("data dir without folder") << QStringList{u"--data-dir"_s} << true << 2 << QString()
                                             << u"tervane: --data-dir needs a value\n"_s;
    QTest::newRow("language of another kind") << QStringList{u"--language"_s, u"fr"_s} << true << 2 << QString()
                                              << u"tervane: --language takes en or zh, not 'fr'\n"_s;
    QTest::newRow("language without a value") << QStringList{u"--language"_s} << true << 2 << QString()
                                               << u"tervane: --language needs a value\n"_s;
    QTest::newRow("help names the language") << QStringList{u"--help"_s} << false << 0
                                             << u"tervane [--data-dir DIR] [--language en|zh]\n"_s << QString();
    QTest::newRow("data dir, empty") << QStringList{u"--data-dir="_s} << true << 2 << QString()
                                     << u"tervane: --data-dir needs a value\n"_s;
    // Each word's own help, on stdout, whatever else is given before it.
    QTest::newRow("check --help") << QStringList{u"check"_s, u"--help"_s} << false << 0
                                  << u"Usage: tervane check [--data-dir DIR] [--timeout SECONDS] [--context] [--render] [--select CSS]\n"
                                     "                     [--number EXPR] [--ignore-case] [--when new|gone] [--state FILE]\n"
                                     "                     URL [KEYWORD ...]\n"_s
                                  << QString();
    QTest::newRow("check URL --help") << QStringList{u"check"_s, u"http://127.0.0.1:1/"_s, u"--help"_s} << false << 0
                                      << u"  --render           read the page through a headless chromium"_s << QString();
    QTest::newRow("pass --help") << QStringList{u"pass"_s, u"--timeout=5"_s, u"--help"_s} << false << 0
                                 << u"Usage: tervane pass [--data-dir DIR] [--timeout SECONDS] [--context] [--state FILE]\n"_s << QString();
    QTest::newRow("text -h") << QStringList{u"text"_s, u"-h"_s} << false << 0
                             << u"Usage: tervane text [--jobs N] [--select CSS] FILE...\n"_s << QString();
    QTest::newRow("text --help names -j") << QStringList{u"text"_s, u"--help"_s} << false << 0
                                          << u"  -j, --jobs N  "_s << QString();
    QTest::newRow("mail --help needs none of its options")
        << QStringList{u"mail"_s, u"--help"_s} << false << 0
        << u"Usage: tervane mail --host HOST[:PORT] --from ADDRESS --password-file FILE --to ADDRESS\n"
           "                    --subject TEXT --body-file FILE\n"_s
        << QString();
    QTest::newRow("push --help") << QStringList{u"push"_s, u"--help"_s} << false << 0
                                 << u"Usage: tervane push [--data-dir DIR] --title TEXT --body-file FILE\n"_s << QString();
    // After "--" the word --help is an argument rather than a request for help, so push still
    // reports its missing --title with status 2.
    QTest::newRow("--help after -- is no help") << QStringList{u"push"_s, u"--"_s, u"--help"_s} << false << 2 << QString()
                                                << u"tervane push: --title is missing\n"_s;
    // --data-dir takes "--help" as its value, and --timeout is left at the end with none.
    QTest::newRow("a value option takes the next argument as it stands")
        << QStringList{u"pass"_s, u"--data-dir"_s, u"--help"_s, u"--timeout"_s} << false << 2 << QString()
        << u"tervane pass: --timeout needs a value\n"_s;
    // With no arguments the program wants a window; with every display variable removed it fails
    // with status 2.
    QTest::newRow("window without a display") << QStringList{} << false << 2 << QString() << u"tervane: no display found: "_s;
    // check fails on its missing address and not on the display, showing that commands run without
    // one.
    QTest::newRow("commands need no display") << QStringList{u"check"_s} << false << 2 << QString() << u"tervane check: no address given\n"_s;
    QTest::newRow("pass needs no display") << QStringList{u"pass"_s, u"--fast"_s} << false << 2 << QString()
                                           << u"unknown option '--fast'"_s;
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
    // All three are cleared so that a display from the test's own environment cannot reach the
    // program.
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
    // An empty expectation is checked as equality and a non-empty one as containment, so a row
    // names only the part of the output it cares about.
    if (out.isEmpty())
        QCOMPARE(stdoutText, QString());
    else
        QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
    if (err.isEmpty())
        QCOMPARE(stderrText, QString());
    else
        QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
    // The status is checked last, after both streams, so a wrong status is reported only once the
    // output matched.
    QCOMPARE(process.exitCode(), status);
}

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cli_args.moc"
