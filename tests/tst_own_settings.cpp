// The program's own settings file beside set.ini: created with its defaults, owner-only, read back.
#include "app/own_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Permission bits of a file, including the setuid, setgid and sticky bits, or -1 when stat fails.
int modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

// Each test uses its own QTemporaryDir, removed when the test returns; the umask calls change the
// mask for the whole process.
class TestOwnSettings : public QObject
{
    Q_OBJECT
private slots:
    void createdWithDefaults();
    void readBackAndCompleted();
    void updateServerAddress_data();
    void updateServerAddress();
    void notificationKeysWrittenIn();
    void handWrittenValuesReadAsWritten();
    void savedSettingsReadBackAndOtherLinesKept();
};

void TestOwnSettings::createdWithDefaults()
{
    QTemporaryDir dir;
    ::umask(022);
    QStringList problems;
    // problems collects readable reasons; an empty list means the load went through.
    const OwnSettings settings = LoadOwnSettings(dir.path(), &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    const QString path = dir.path() + u"/tervane.ini"_s;
    QCOMPARE(OwnSettingsPath(dir.path()), path);
    QVERIFY(QFile::exists(path));
    // It holds a password: readable and writable by its owner alone, whatever the umask.
    QCOMPARE(modeOf(path), 0600);

    // The update server has no default address, and an empty one yields no update address (see
    // updateServerAddress_data).
    QCOMPARE(settings.updateServer, QString());
    // The default password must also be the value written to the file.
    QCOMPARE(settings.feedback.password, u"582947"_s);
    QVERIFY(settings.homePage.startsWith(u"https://"_s));
    QVERIFY(settings.feedback.sender.contains(u'@'));
    QVERIFY(settings.feedback.recipient.contains(u'@'));
    QVERIFY(settings.makerMail.contains(u'@'));
    QVERIFY(!settings.feedback.smtpHost.isEmpty());

    // Every setting stands in the file, so the user can see what there is to change.
    QSettings file(path, QSettings::IniFormat);
    // One key for each of the seven settings, across the update, maker and feedback groups.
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
        // Only update/server and two feedback keys; the password is quoted with a blank at its
        // end.
        file.write("[update]\nserver=https://updates.example.org/base/\n"
                   "[feedback]\nsmtpHost=mail.example.org:2525\npassword=\"with blanks \"\n");
    }
    QStringList problems;
    const OwnSettings settings = LoadOwnSettings(dir.path(), &problems);
    QVERIFY(problems.isEmpty());
    QCOMPARE(settings.updateServer, u"https://updates.example.org/base/"_s);
    QCOMPARE(settings.feedback.smtpHost, u"mail.example.org:2525"_s);
    // The quotes are dropped and the trailing blank is kept.
    QCOMPARE(settings.feedback.password, u"with blanks "_s);
    // Keys the file lacked take their defaults and are written in; the others stay as they were.
    QCOMPARE(settings.feedback.sender, DefaultOwnSettings().feedback.sender);
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(u"feedback/sender"_s).toString(), DefaultOwnSettings().feedback.sender);
    QCOMPARE(file.value(u"update/server"_s).toString(), u"https://updates.example.org/base/"_s);
    // QFile made this file, not LoadOwnSettings, so this check shows that loading also narrows an
    // existing file's mode.
    QCOMPARE(modeOf(path), 0600);

    // A second start reads the same.
    QCOMPARE(LoadOwnSettings(dir.path()).feedback.smtpHost, u"mail.example.org:2525"_s);
}

void TestOwnSettings::updateServerAddress_data()
{
    // base is the configured server; address is what UpdateServerAddress gives for the fixed path,
    // or empty when the base is refused.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");
    const QString path = u"/kestrio/update/banben.txt"_s;
    QTest::newRow("https host") << u"https://u.example.org"_s << u"https://u.example.org"_s + path;
    QTest::newRow("trailing slashes") << u"https://u.example.org//"_s << u"https://u.example.org"_s + path;
    QTest::newRow("with port and folder") << u"https://127.0.0.1:8443/mirror"_s
                                          << u"https://127.0.0.1:8443/mirror"_s + path;
    QTest::newRow("blanks around") << u"  https://u.example.org "_s << u"https://u.example.org"_s + path;
    // Only an https base with a host is accepted; empty, http, ftp, scheme-less and host-less
    // bases all give an empty address.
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
    // Only updateServer is set; every other field keeps its default value.
    OwnSettings settings;
    settings.updateServer = base;
    QCOMPARE(UpdateServerAddress(settings, u"/kestrio/update/banben.txt"_s), address);
}

void TestOwnSettings::notificationKeysWrittenIn()
{
    // A file of the last version: the maker's keys only, as QSettings wrote them.
    QTemporaryDir dir;
    const QString path = dir.path() + u"/tervane.ini"_s;
    const QByteArray old = "[feedback]\npassword=582947\nrecipient=tervane@kestrio.example\nsender=feedback@kestrio.example\n"
                           "smtpHost=smtp.kestrio.example\n\n[maker]\nhomePage=https://www.kestrio.example/\n"
                           "mail=tervane@kestrio.example\n\n[update]\nserver=\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    QStringList problems;
    const OwnSettings settings = LoadOwnSettings(dir.path(), &problems);
    QVERIFY(problems.isEmpty());
    // Settings the file lacks come from the defaults: desktop notices on, and a push setup equal
    // to PushSettings().
    QVERIFY(settings.notify.desktop);
    QCOMPARE(settings.notify.push, PushSettings());
    QCOMPARE(settings.notify.push.ntfyServer, u"https://ntfy.sh"_s);
    QCOMPARE(settings.notify.push.barkServer, u"https://api.day.app"_s);
    // The old bytes must stay intact at the start, followed by a blank line and the ten new groups
    // in exactly this order.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // What stood there stays; every channel follows with its keys, empty but for the servers.
    QCOMPARE(file.readAll(), old + "\n[notify]\ndesktop=true\n\n[ntfy]\nserver=https://ntfy.sh\ntopic=\ntoken=\n\n"
                                   "[bark]\nserver=https://api.day.app\nkey=\n\n[serverchan]\nsendkey=\n\n"
                                   "[dingtalk]\nwebhook=\nsecret=\n\n[feishu]\nwebhook=\nsecret=\n\n[wecom]\nwebhook=\n\n"
                                   "[telegram]\ntoken=\nchat=\n\n[webhook]\nurl=\nbody=\n\n[apprise]\nurls=\n");
    // Appending the groups leaves the file owner-only.
    QCOMPARE(modeOf(path), 0600);
}

void TestOwnSettings::handWrittenValuesReadAsWritten()
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/tervane.ini"_s;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Hand-written text: a comment line, blanks around '=', ';' and ',' inside unquoted
        // values, an unquoted body with quotes and a backslash-n, and a quoted token with an
        // escaped quote and blanks at both ends.
        file.write("; my channels\n[notify]\ndesktop = false\n[ntfy]\nserver = http://192.168.1.5:2586/\ntopic=价格-提醒\n"
                   "[webhook]\nurl=https://hooks.example/in?a=1;b=2,c\n"
                   "body={\"text\": \"{title}\\n{body}\", \"tags\": [\"a\", \"b\"]}\n"
                   "[telegram]\ntoken=\"  12:AB\\\"CD \"\nchat=-100123\n");
    }
    const NotifySettings notify = LoadOwnSettings(dir.path()).notify;
    // Blanks around '=' are trimmed, so the value reads as "false".
    QVERIFY(!notify.desktop);
    QCOMPARE(notify.push.ntfyServer, u"http://192.168.1.5:2586/"_s);
    QCOMPARE(notify.push.ntfyTopic, u"价格-提醒"_s);
    // ';' does not start a comment here and ',' does not split the value into a list.
    QCOMPARE(notify.push.webhookUrl, u"https://hooks.example/in?a=1;b=2,c"_s);
    // In an unquoted value, the backslash and the n stay two separate characters.
    QCOMPARE(notify.push.webhookBody, u"{\"text\": \"{title}\\n{body}\", \"tags\": [\"a\", \"b\"]}"_s);
    // Inside quotes, \" gives a quote and the blanks at both ends are kept.
    QCOMPARE(notify.push.telegramToken, u"  12:AB\"CD "_s);
    // The command line reads the same without writing anything.
    bool missing = true;
    QString problem;
    // missing starts true, so the false below shows the call writes it when the file exists.
    QCOMPARE(ReadNotifySettings(dir.path(), &missing, &problem), notify);
    QVERIFY(!missing);
    QVERIFY(problem.isEmpty());
    QVERIFY(!QFile::exists(dir.path() + u"/other/tervane.ini"_s));
    // A folder with no tervane.ini sets missing.
    ReadNotifySettings(dir.path() + u"/other"_s, &missing, &problem);
    QVERIFY(missing);
}

void TestOwnSettings::savedSettingsReadBackAndOtherLinesKept()
{
    QTemporaryDir dir;
    ::umask(022);
    // Creates the file with its defaults before anything is saved.
    LoadOwnSettings(dir.path());
    const QString path = dir.path() + u"/tervane.ini"_s;
    {
        QFile file(path);
        // A comment line added by hand, which must survive the save.
        QVERIFY(file.open(QIODevice::Append));
        file.write("; a note of mine\n");
    }
    NotifySettings notify;
    notify.desktop = false;
    notify.push.ntfyTopic = u"alerts"_s;
    // Blanks at both ends of this token force the saved value into quotes.
    notify.push.ntfyToken = u" tk_with blanks "_s;
    notify.push.dingTalkWebhook = u"https://oapi.dingtalk.com/robot/send?access_token=abc"_s;
    // Quotes, a ';' and a real newline: saved as one quoted value with \" and \n escapes.
    notify.push.webhookBody = u"{\"a\":\"{title}\", \"b\":\"x;y\"}\nsecond line"_s;
    // This key is absent from the default telegram group, so the save adds it after token and
    // chat.
    notify.push.telegramServer = u"https://tg.example"_s;
    notify.push.appriseUrls = u"discord://4174216298/JHMHI8qBe7bk2ZwO5U711o3dV_js json://127.0.0.1:8080/a?b=1,2"_s;
    // An empty QString means the save went through.
    QCOMPARE(SaveNotifySettings(dir.path(), notify), QString());
    // Loading back gives every field exactly as saved.
    QCOMPARE(LoadOwnSettings(dir.path()).notify, notify);
    QCOMPARE(modeOf(path), 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(u"; a note of mine\n"_s));
    QVERIFY(text.contains(u"[update]\nserver=\n"_s));
    QVERIFY(text.contains(u"[notify]\ndesktop=false\n"_s));
    QVERIFY(text.contains(u"token=\" tk_with blanks \"\n"_s));
    QVERIFY(text.contains(u"webhook=https://oapi.dingtalk.com/robot/send?access_token=abc\n"_s));
    // The newline is written as backslash-n, and each quote as backslash-quote, inside one quoted
    // value.
    QVERIFY(text.contains(u"body=\"{\\\"a\\\":\\\"{title}\\\", \\\"b\\\":\\\"x;y\\\"}\\nsecond line\"\n"_s));
    QVERIFY(text.contains(u"[telegram]\ntoken=\nchat=\nserver=https://tg.example\n"_s));
    // A value holding blanks and commas is written in quotes.
    QVERIFY(text.contains(u"[apprise]\nurls=\"discord://4174216298/JHMHI8qBe7bk2ZwO5U711o3dV_js json://127.0.0.1:8080/a?b=1,2\"\n"_s));
    // What the program writes, QSettings reads the same.
    QSettings settings(path, QSettings::IniFormat);
    // QSettings reads the quoted, escaped body back as the saved text with its real newline.
    QCOMPARE(settings.value(u"webhook/body"_s).toString(), notify.push.webhookBody);
    QCOMPARE(settings.value(u"ntfy/token"_s).toString(), notify.push.ntfyToken);
    QCOMPARE(settings.value(u"apprise/urls"_s).toString(), notify.push.appriseUrls);
}

QTEST_GUILESS_MAIN(TestOwnSettings)
#include "tst_own_settings.moc"
