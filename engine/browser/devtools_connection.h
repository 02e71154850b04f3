#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class DevToolsPipe;

// Commands and events of the DevTools protocol over a DevToolsPipe. A command gets an id and its
// answer goes to the function given with it; everything else the browser sends is an event. With
// a session id a command goes to one attached tab (flat sessions).
class DevToolsConnection : public QObject
{
    Q_OBJECT
public:
    // `error` is empty on success. Called once; with an error too when the connection closes first.
    using Reply = std::function<void(const QJsonObject &result, const QString &error)>;

    explicit DevToolsConnection(DevToolsPipe *pipe, QObject *parent = nullptr);
    ~DevToolsConnection() override;

    void command(const QString &method, const QJsonObject &params = {}, const QString &sessionId = {},
                 Reply reply = {});
    bool isOpen() const { return m_open; }

signals:
    void event(const QString &method, const QJsonObject &params, const QString &sessionId);
    void closed();

private:
    void received(const QByteArray &message);
    void pipeClosed();

    DevToolsPipe *m_pipe;
    QHash<qint64, Reply> m_replies;
    qint64 m_nextId = 1;
    bool m_open = true;
};
