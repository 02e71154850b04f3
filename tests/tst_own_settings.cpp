// The program's own settings file beside set.ini: created with its defaults, owner-only, read back.
#include "app/own_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestOwnSettings : public QObject
{
    Q_OBJECT
private slots:
    void createdWithDefaults();
    void readBackAndCompleted();
    void updateServerAddress_data();
    void updateServerAddress();
};

void TestOwnSettings::createdWithDefaults()
{
    QTemporaryDir dir;
    ::umask(022);
    QStringList problems;
    const OwnSettings settings = LoadOwnSettings(dir.path(), &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    const QString path = dir.path() + u"/tervane.ini"_s;
    QCOMPARE(OwnSettingsPath(dir.path()), path);
    QVERIFY(QFile::exists(path));
    // It holds a password: readable and writable by its owner alone, whatever the umask.
    QCOMPARE(modeOf(path), 0600);

    QCOMPARE(settings.updateServer, QString());
    QCOMPARE(settings.feedback.password, u"582947"_s);
    QVERIFY(settings.homePage.startsWith(u"https://"_s));
    QVERIFY(settings.feedback.sender.contains(u'@'));
    QVERIFY(settings.feedback.recipient.contains(u'@'));
    QVERIFY(settings.makerMail.contains(u'@'));
    QVERIFY(!settings.feedback.smtpHost.isEmpty());

    // Every setting stands in the file, so the user can see what there is to change.
    QSettings file(path, QSettings::IniFormat);
    const QStringList keys{u"update/server"_s, u"maker/homePage"_s, u"maker/mail"_s, u"feedback/smtpHost"_s,
                           u"feedback/sender"_s, u"feedback/password"_s, u"feedback/recipient"_s};
    for (const QString &key : keys)
        QVERIFY2(file.contains(key), qPrintable(key));
    QCOMPARE(file.value(u"feedback/password"_s).toString(), u"582947"_s);
    QCOMPARE(file.value(u"maker/homePage"_s).toString(), settings.homePage);
}

void TestOwnSettings::readBackAndCompleted()
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/tervane.ini"_s;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[update]\nserver=https://updates.example.org/base/\n"
                   "[feedback]\nsmtpHost=mail.example.org:2525\npassword=\"with blanks \"\n");
    }
    QStringList problems;
    const OwnSettings settings = LoadOwnSettings(dir.path(), &problems);
    QVERIFY(problems.isEmpty());
    QCOMPARE(settings.updateServer, u"https://updates.example.org/base/"_s);
    QCOMPARE(settings.feedback.smtpHost, u"mail.example.org:2525"_s);
    QCOMPARE(settings.feedback.password, u"with blanks "_s);
    // Keys the file lacked take their defaults and are written in; the others stay as they were.
    QCOMPARE(settings.feedback.sender, DefaultOwnSettings().feedback.sender);
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(u"feedback/sender"_s).toString(), DefaultOwnSettings().feedback.sender);
    QCOMPARE(file.value(u"update/server"_s).toString(), u"https://updates.example.org/base/"_s);
    QCOMPARE(modeOf(path), 0600);

    // A second start reads the same.
    QCOMPARE(LoadOwnSettings(dir.path()).feedback.smtpHost, u"mail.example.org:2525"_s);
}

void TestOwnSettings::updateServerAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");
    const QString path = u"/kestrio/update/banben.txt"_s;
    QTest::newRow("https host") << u"https://u.example.org"_s << u"https://u.example.org"_s + path;
    QTest::newRow("trailing slashes") << u"https://u.example.org//"_s << u"https://u.example.org"_s + path;
    QTest::newRow("with port and folder") << u"https://127.0.0.1:8443/mirror"_s
                                          << u"https://127.0.0.1:8443/mirror"_s + path;
    QTest::newRow("blanks around") << u"  https://u.example.org "_s << u"https://u.example.org"_s + path;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain http") << u"http://u.example.org"_s << QString();
    QTest::newRow("ftp") << u"ftp://u.example.org"_s << QString();
    QTest::newRow("no scheme") << u"u.example.org"_s << QString();
    QTest::newRow("no host") << u"https:///x"_s << QString();
}

void TestOwnSettings::updateServerAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, address);
    OwnSettings settings;
    settings.updateServer = base;
    QCOMPARE(UpdateServerAddress(settings, u"/kestrio/update/banben.txt"_s), address);
}

QTEST_GUILESS_MAIN(TestOwnSettings)
#include "tst_own_settings.moc"
