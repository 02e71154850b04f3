// The window lives in a module that `tervane` loads only to open the window: the command line
// works without it, and a missing or broken module is a clear refusal, never a crash.
#include "gui/window_module.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/loaded_library.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs `program` to its end into `result`. Call it through CHECKED.
void run(Run &result, const QString &program, const QStringList &args, const QProcessEnvironment &env,
         const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    VERIFY_STARTED(process);
    process.write(input);
    process.closeWriteChannel();
    QVERIFY2(process.waitForFinished(30000), "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
}

QProcessEnvironment withDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

} // namespace

class TestWindowModule : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void moduleProblems_data();
    void moduleProblems();
    void commandsNeedNoModule_data();
    void commandsNeedNoModule();
    void commandLineLinksNoWindowLibraries();
    void moduleRefusesAnotherVersion();

private:
    std::unique_ptr<QTemporaryDir> m_dir; // a copy of the program, without its module
    QString m_program;
};

void TestWindowModule::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = m_dir->filePath(u"tervane"_s);
    QVERIFY(QFile::copy(QStringLiteral(TERVANE_BINARY), m_program));
}

void TestWindowModule::moduleProblems_data()
{
    QTest::addColumn<QString>("module"); // what lies beside the program: "" nothing, "junk", "zlib"
    QTest::addColumn<QString>("err");    // the whole first part of stderr; {} stands for the folder

    QTest::newRow("missing") << QString()
                             << u"tervane: cannot open the window: its module tervane-window.so is missing (looked for "
                                u"{}/tervane-window.so and "_s;
    QTest::newRow("not a library") << u"junk"_s
                                   << u"tervane: cannot open the window: its module {}/tervane-window.so cannot be "
                                      u"loaded: {}/tervane-window.so: "_s;
    QTest::newRow("another library") << u"zlib"_s
                                     << u"tervane: cannot open the window: {}/tervane-window.so is not a Tervane window "
                                        u"module: {}/tervane-window.so: undefined symbol: tervane_window_main\n"_s;
}

void TestWindowModule::moduleProblems()
{
    QFETCH(QString, module);
    QFETCH(QString, err);
    const QString modulePath = m_dir->filePath(u"tervane-window.so"_s);
    if (module == u"junk"_s) {
        writeBytes(modulePath, "not a shared object\n");
    } else if (module == u"zlib"_s) {
        const QString zlib = loadedLibrary(u"libz.so"_s);
        QVERIFY2(!zlib.isEmpty(), "this test program has not loaded zlib");
        QVERIFY(QFile::copy(zlib, modulePath));
    }
    Run result;
    CHECKED(run(result, m_program, {u"--data-dir"_s, m_dir->path()}, withDisplay()));
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QString());
    const QString expected = QString(err).replace(u"{}"_s, m_dir->path());
    QVERIFY2(result.err.startsWith(expected), qPrintable(result.err));
    // Nothing of the window ran: no file was made in the folder.
    QVERIFY(!QFile::exists(m_dir->filePath(u"set.ini"_s)));
    QVERIFY(!QFile::exists(m_dir->filePath(u"data.ini"_s)));
}

void TestWindowModule::commandsNeedNoModule_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("out");

    QTest::newRow("version") << QStringList{u"--version"_s} << QByteArray() << u"tervane " TERVANE_VERSION "\n"_s;
    QTest::newRow("text") << QStringList{u"text"_s, u"-"_s} << QByteArray("<p>from <b>stdin</b></p>")
                          << u"from stdin\n"_s;
}

void TestWindowModule::commandsNeedNoModule()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, out);
    Run result;
    CHECKED(run(result, m_program, args, withDisplay(), input));
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, out);
    QCOMPARE(result.status, 0);
}

// The libraries the program maps when it starts (the dynamic loader lists them and runs nothing):
// the core's, none of the window's (the desktop's D-Bus included), and not libcurl (the mail
// sender loads it when it sends).
void TestWindowModule::commandLineLinksNoWindowLibraries()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LD_TRACE_LOADED_OBJECTS"_s, u"1"_s);
    Run result;
    CHECKED(run(result, QStringLiteral(TERVANE_BINARY), {}, env));
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(u"libQt6Core.so"_s), qPrintable(result.out));
    QVERIFY2(result.out.contains(u"libQt6Network.so"_s), qPrintable(result.out));
    const QRegularExpression notAtStart(u"libQt6(Gui|Widgets|Multimedia|Svg|DBus)|libdbus|libX11|libGL|libfontconfig|libcurl"_s);
    QVERIFY2(!result.out.contains(notAtStart), qPrintable(result.out));
}

// The module's entry, called as the program calls it, but with another version: it refuses.
void TestWindowModule::moduleRefusesAnotherVersion()
{
    void *module = dlopen(TERVANE_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, dlerror());
    auto entry = reinterpret_cast<TervaneWindowMain>(dlsym(module, TervaneWindowEntryName));
    QVERIFY2(entry, dlerror());
    int argc = 1;
    char name[] = "tervane";
    char *argv[] = {name, nullptr};
    QCOMPARE(entry("0.0.1", &argc, argv, "", ""), 2);
    QCOMPARE(entry(nullptr, &argc, argv, "", "en"), 2);
}

QTEST_GUILESS_MAIN(TestWindowModule)
#include "tst_window_module.moc"
