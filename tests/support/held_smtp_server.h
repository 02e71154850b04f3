#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A plain SMTP server on 127.0.0.1, in the test's own process, that takes one mail at a time and
// holds back its answer to the mail's end until the test calls release(): the mail is then on
// its way for as long as the test wants. Without TLS and without a login, as a mail without
// password goes out.
class HeldSmtpServer : public QObject
{
    Q_OBJECT
public:
    HeldSmtpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_client = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, &HeldSmtpServer::closed);
                socket->write("220 held.example ESMTP\r\n");
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort()); }

    // Answers the mail that is held: the server took it.
    void release()
    {
        if (m_client && m_holding) {
            m_holding = false;
            m_client->write("250 2.0.0 taken\r\n");
        }
    }
    int mailsTaken() const { return m_taken; }

signals:
    // The whole mail has arrived; its answer waits for release().
    void mailHeld();
    void closed();

private:
    void read(QTcpSocket *socket)
    {
        m_buffer += socket->readAll();
        for (;;) {
            if (m_inData) {
                const qsizetype end = m_buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                m_buffer.remove(0, end + 5);
                m_inData = false;
                m_holding = true;
                ++m_taken;
                emit mailHeld();
                continue;
            }
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = m_buffer.left(end).toUpper();
            m_buffer.remove(0, end + 2);
            if (line.startsWith("EHLO") || line.startsWith("HELO"))
                socket->write("250 held.example\r\n");
            else if (line.startsWith("DATA")) {
                m_inData = true;
                socket->write("354 go on\r\n");
            } else if (line.startsWith("QUIT")) {
                socket->write("221 bye\r\n");
                socket->disconnectFromHost();
            } else
                socket->write("250 OK\r\n");
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    bool m_inData = false;
    bool m_holding = false;
    int m_taken = 0;
};
