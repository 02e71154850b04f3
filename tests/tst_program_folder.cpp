// Which folder holds set.ini and data.ini: the one named on the command line, the executable's
// own folder for a build tree or a portable copy, the per-user data folder for an installed program.
#include "app/program_folder.h"
#include "support/file_bytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choice_data();
    void choice();
    void buildTreeIsItsOwnProgramFolder();
};

void TestProgramFolder::initTestCase()
{
    // Test mode sends QStandardPaths to test locations, so the user-data rows never touch the real
    // user folder.
    QStandardPaths::setTestModeEnabled(true);
    // The application name is the last part of AppDataLocation, which the UserData case checks.
    QCoreApplication::setApplicationName(u"tervane"_s);
}

// Which of the three folders ChooseProgramFolder should return in a row.
enum class Expect { Option, ExecutableFolder, UserData };

void TestProgramFolder::choice_data()
{
    QTest::addColumn<bool>("withOption");
    QTest::addColumn<QStringList>("beside"); // files lying beside the executable
    QTest::addColumn<bool>("readOnly");      // the executable's folder
    QTest::addColumn<Expect>("expected");

    // The marker file's name comes from the code under test, not from the test.
    const QString marker = PortableMarkerName();
    QTest::newRow("option wins over a build tree") << true << QStringList{marker} << false << Expect::Option;
    QTest::newRow("option for an installed program") << true << QStringList{} << true << Expect::Option;
    QTest::newRow("build tree: the marker") << false << QStringList{marker} << false << Expect::ExecutableFolder;
    // Without a marker, a set.ini beside the executable is enough to make it a portable copy.
    QTest::newRow("portable copy: a set.ini") << false << QStringList{u"set.ini"_s} << false << Expect::ExecutableFolder;
    QTest::newRow("portable copy on a read-only medium") << false << QStringList{marker} << true << Expect::ExecutableFolder;
    // Root may write to /usr/bin; writable or not, an installed program keeps out of it.
    QTest::newRow("installed, folder writable") << false << QStringList{} << false << Expect::UserData;
    QTest::newRow("installed, folder read-only") << false << QStringList{} << true << Expect::UserData;
    // A data.ini alone does not make the executable's folder the program folder.
    QTest::newRow("a log alone makes no portable copy") << false << QStringList{u"data.ini"_s} << false << Expect::UserData;
}

void TestProgramFolder::choice()
{
    QFETCH(bool, withOption);
    QFETCH(QStringList, beside);
    QFETCH(bool, readOnly);
    QFETCH(Expect, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A bin folder inside the temporary folder stands for the executable's folder.
    const QString exe = dir.filePath(u"bin"_s);
    QVERIFY(QDir().mkpath(exe));
    for (const QString &name : beside)
        writeBytes(QDir(exe).filePath(name), "\r\n");
    // Drops the owner's write permission to imitate a read-only medium.
    if (readOnly)
        QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    const QString option = withOption ? dir.filePath(u"chosen"_s) : QString();
    const QString chosen = ChooseProgramFolder(option, exe);
    // Write permission is restored right after the call, before any check can return early, so
    // QTemporaryDir can still remove the folder.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    switch (expected) {
    case Expect::Option:
        QCOMPARE(chosen, dir.filePath(u"chosen"_s));
        break;
    case Expect::ExecutableFolder:
        QCOMPARE(chosen, exe);
        break;
    case Expect::UserData:
        // The per-user folder, which test mode keeps apart from the real one.
        QCOMPARE(chosen, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QVERIFY(chosen.endsWith(u"/tervane"_s));
        break;
    }
    // Whichever folder is chosen must exist after the call.
    QVERIFY(QFileInfo(chosen).isDir()); // made when missing
    // Nothing is left beside an installed executable.
    if (expected != Expect::ExecutableFolder)
        QCOMPARE(QDir(exe).entryList(QDir::Files), QStringList(beside));
}

void TestProgramFolder::buildTreeIsItsOwnProgramFolder()
{
    // TERVANE_BINARY is a build-time path to the program. Its folder must hold the marker and
    // count as portable.
    const QString buildFolder = QFileInfo(QStringLiteral(TERVANE_BINARY)).absolutePath();
    QVERIFY(QFileInfo(QDir(buildFolder).filePath(PortableMarkerName())).isFile());
    QVERIFY(IsPortableFolder(buildFolder));
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_program_folder.moc"
