#include "support/smtp_server.h"

#include "support/checked.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

TestSmtpServer::~TestSmtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TestSmtpServer::start(Mode mode, const QString &certificateFile, const QString &keyFile, const QString &user,
                           const QString &password)
{
    static const char *const modes[] = {"starttls", "implicit", "plain", "hang"};
    QStringList args{QStringLiteral(TERVANE_TEST_SUPPORT "/smtp_server.py"), QString::fromLatin1(modes[int(mode)])};
    if (!certificateFile.isEmpty())
        args << u"--cert"_s << certificateFile << u"--key"_s << keyFile;
    if (!user.isEmpty())
        args << u"--user"_s << user << u"--password"_s << password;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(TERVANE_SYSTEM_PYTHON), args);
    if (!m_process.waitForStarted(30000)) {
        QTest::qFail(qPrintable(StartFailure(m_process)), __FILE__, __LINE__);
        return false;
    }
    // The first line is "PORT n"; waiting for it is waiting for the server to be ready.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(20000))
            return false;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return false;
    m_port = quint16(line.mid(5).toUInt());
    return m_port != 0;
}

QList<ReceivedMail> TestSmtpServer::mails()
{
    readOutput();
    return m_mails;
}

QList<SmtpConnection> TestSmtpServer::connections()
{
    readOutput();
    return m_connections;
}

bool TestSmtpServer::waitForOpen(qsizetype index, int timeoutMs)
{
    return waitFor([this, index] { return m_connections.size() > index; }, timeoutMs);
}

bool TestSmtpServer::waitForClose(qsizetype index, int timeoutMs)
{
    return waitFor([this, index] { return m_connections.size() > index && m_connections.at(index).closedMs >= 0; },
                   timeoutMs);
}

bool TestSmtpServer::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    readOutput();
    while (!done()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        readOutput();
    }
    return true;
}

void TestSmtpServer::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject o = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        if (o.contains(u"connection"_s)) {
            const qsizetype number = o.value(u"connection"_s).toInt();
            if (m_connections.size() <= number)
                m_connections.resize(number + 1);
            const double ms = o.value(u"ms"_s).toDouble();
            if (o.value(u"event"_s).toString() == u"open"_s)
                m_connections[number].openedMs = ms;
            else
                m_connections[number].closedMs = ms;
            continue;
        }
        ReceivedMail mail;
        mail.from = o.value(u"from"_s).toString();
        for (const QJsonValue &r : o.value(u"rcpt"_s).toArray())
            mail.rcpt.append(r.toString());
        mail.login = o.value(u"login"_s).toString();
        mail.tls = o.value(u"tls"_s).toBool();
        mail.data = QByteArray::fromBase64(o.value(u"data"_s).toString().toLatin1());
        mail.subject = o.value(u"subject"_s).toString();
        mail.body = o.value(u"body"_s).toString();
        mail.charset = o.value(u"charset"_s).toString();
        m_mails.append(mail);
    }
}
