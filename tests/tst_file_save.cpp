/*
 * Checks that a save which cannot finish leaves the existing set.ini byte for byte as it was,
 * returns a message naming the file, and leaves no temporary file behind. The failure comes either
 * from a per-file size limit set in a forked child that then calls WriteTextFile, or from a tiny
 * tmpfs filled up before the save. The child sends the message back through a pipe, and the parent
 * reads it after the child exits. The tmpfs case is skipped unless mounting succeeds, which needs
 * root.
 */
#include "app/program_files.h"
#include "app/settings.h"
#include "app/text_file.h"
#include "app/user_texts.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The message a save returns, from a child process that runs under `fileSizeLimit` bytes per file
// (0: no limit) and ignores SIGXFSZ, so that a write past the limit fails with EFBIG.
QString saveInChild(const QString &path, const QString &text, rlim_t fileSizeLimit)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return u"<no pipe>"_s;
    const pid_t child = ::fork();
    // In the child only: the size limit and the ignored SIGXFSZ stay in this process, so the test
    // process itself keeps writing normally.
    if (child == 0) {
        ::close(ends[0]);
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            // Exit code 3 marks a limit that could not be set and 4 a message not fully sent; the
            // parent turns either into a failure text instead of a message.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
        }
        const QByteArray message = WriteTextFile(path, text, true).toUtf8();
        const ssize_t written = ::write(ends[1], message.constData(), size_t(message.size()));
        ::_exit(written == message.size() ? 0 : 4);
    }
    ::close(ends[1]);
    QByteArray message;
    char buffer[4096];
    ssize_t count = 0;
    // The parent closed its write end above, so read returns 0 once the child exits and closes its
    // own; without that close this loop would never end.
    while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, count);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A failed child yields a text that cannot pass the message checks.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return u"<child failed: %1>"_s.arg(status);
    return QString::fromUtf8(message);
}

// A tmpfs of a few pages mounted for one test, unmounted after it.
struct SmallFileSystem
{
    QString path;
    bool mounted = false;
    explicit SmallFileSystem(const QString &where)
        : path(where)
    {
        // Mounting is tried only as root; otherwise mounted stays false and the test is skipped.
        mounted = ::geteuid() == 0
            && ::mount("tervane-test", QFile::encodeName(path).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH unmounts even while something still uses the mount; dir is declared before
        // this object, so it is removed after the unmount.
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
};

// Writes zeros into `path` until the file system refuses more.
bool fillUp(const QString &path)
{
    QFile filler(path);
    // Unbuffered, so a refused write shows in the return value of that very write rather than
    // later.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, '\0');
    while (filler.write(block) == block.size()) {
    }
    // True only when the loop stopped on an error; a short write without one returns false and
    // fails the test.
    return filler.error() != QFileDevice::NoError;
}

} // namespace

class TestFileSave : public QObject
{
    Q_OBJECT
private slots:
    void unfinishedSaveKeepsOldFile_data();
    void unfinishedSaveKeepsOldFile();
};

void TestFileSave::unfinishedSaveKeepsOldFile_data()
{
    QTest::addColumn<bool>("fullFileSystem");
    QTest::addColumn<int>("fileSizeLimit");
    QTest::addColumn<int>("textChars");
    // A text smaller than the write buffer fails only when the buffer is flushed.
    QTest::newRow("file size limit, failing at the flush") << false << 1024 << 8 * 1024;
    // A text far larger than the write buffer runs into the limit while it is still being written.
    QTest::newRow("file size limit, failing while writing") << false << 4096 << 256 * 1024;
    QTest::newRow("full file system") << true << 0 << 8 * 1024;
}

void TestFileSave::unfinishedSaveKeepsOldFile()
{
    QFETCH(bool, fullFileSystem);
    QFETCH(int, fileSizeLimit);
    QFETCH(int, textChars);

    QTemporaryDir dir;
    QString folder = dir.path();
    std::unique_ptr<SmallFileSystem> small;
    if (fullFileSystem) {
        folder = dir.filePath(u"small"_s);
        QVERIFY(QDir().mkpath(folder));
        small = std::make_unique<SmallFileSystem>(folder);
        if (!small->mounted)
            QSKIP("mounting a tmpfs needs root and a system that allows it");
    }
    const ProgramFiles files(folder);
    // The old file holds the default settings lines plus one row in GB18030, so its bytes differ
    // from the text the save tries to write.
    const QString oldText = JoinLinesCrLf(DefaultSettingsLines(folder)) + u"1 是 停止 http://a/ x 否 否 否\r\n"_s;
    const QByteArray old = EncodeGb18030(oldText);
    writeBytes(files.settingsPath(), old);
    if (fullFileSystem)
        QVERIFY(fillUp(QDir(folder).filePath(u"filler"_s)));
    // Listed after filling, so the filler is already in the list and only a file left by the save
    // would change it.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    const QString text = QString(textChars, u'x');
    // A limit of 0 sets no limit in the child, so in the full-file-system case the lack of space
    // alone makes the save fail.
    const QString message = saveInChild(files.settingsPath(), text, rlim_t(fileSizeLimit));

    QCOMPARE(readBytes(files.settingsPath()), old);
    QVERIFY2(message.startsWith(u"无法保存文件“"_s + files.settingsPath() + u"”："_s), qPrintable(message));
    QVERIFY2(message.endsWith(u"。原来的文件没有改动。"_s), qPrintable(message));
    // No temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
}

QTEST_GUILESS_MAIN(TestFileSave)
#include "tst_file_save.moc"
