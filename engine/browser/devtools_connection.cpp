/*
 * Carries DevTools protocol commands and events over a DevToolsPipe, which it owns. command()
 * gives each message the next id, stores its reply function under that id and sends compact JSON.
 * received() hands an answer to the stored function once, removing it; a message without an id
 * becomes an event. When the pipe closes, every pending reply gets an error once and closed()
 * follows. Later commands are answered with the same error at once, inside command().
 */
#include "engine/browser/devtools_connection.h"

#include "engine/browser/devtools_pipe.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

// Every message both ways: QT_LOGGING_RULES="tervane.devtools.debug=true".
Q_LOGGING_CATEGORY(devtoolsLog, "tervane.devtools", QtWarningMsg)

namespace {

// A message as the debug log shows it: one that may carry a cookie (a login's, in a command, an
// answer or a request's headers) shows its size alone.
QByteArray shown(const QByteArray &message)
{
    // "ookie" matches both "Cookie" and "cookie". Such messages are logged by size only, and any
    // other is cut to its first 400 bytes.
    if (message.contains("ookie"))
        return "(" + QByteArray::number(message.size()) + " bytes that may hold cookies, not shown)";
    return message.left(400);
}

} // namespace

DevToolsConnection::DevToolsConnection(DevToolsPipe *pipe, QObject *parent)
    : QObject(parent)
    , m_pipe(pipe)
{
    m_pipe->setParent(this);
    connect(m_pipe, &DevToolsPipe::messageReceived, this, &DevToolsConnection::received);
    connect(m_pipe, &DevToolsPipe::closed, this, &DevToolsConnection::pipeClosed);
}

DevToolsConnection::~DevToolsConnection() = default;

void DevToolsConnection::command(const QString &method, const QJsonObject &params, const QString &sessionId, Reply reply)
{
    // The reply runs before command() returns, so a caller must expect it synchronously.
    if (!m_open) {
        if (reply)
            reply({}, u"the browser is gone"_s);
        return;
    }
    const qint64 id = m_nextId++;
    QJsonObject message{{u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}};
    if (!sessionId.isEmpty())
        message.insert(u"sessionId"_s, sessionId);
    // A command sent without a reply stores nothing, and its answer is dropped in received().
    if (reply)
        m_replies.insert(id, std::move(reply));
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    qCDebug(devtoolsLog) << "->" << shown(text);
    m_pipe->send(text);
}

void DevToolsConnection::received(const QByteArray &message)
{
    qCDebug(devtoolsLog) << "<-" << shown(message);
    // Text that is not a JSON object parses to an empty object and is ignored.
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    if (object.isEmpty())
        return;
    if (object.contains(u"id"_s)) {
        // take() removes the entry, so a repeated or unknown id finds no reply and is ignored.
        const Reply reply = m_replies.take(object.value(u"id"_s).toInteger());
        if (!reply)
            return;
        const QJsonObject error = object.value(u"error"_s).toObject();
        // An error without a message text still reads as "error", so it is never empty.
        const QString errorText = error.isEmpty() ? QString()
                                                  : error.value(u"message"_s).toString(u"error"_s);
        reply(object.value(u"result"_s).toObject(), errorText);
        return;
    }
    emit event(object.value(u"method"_s).toString(), object.value(u"params"_s).toObject(),
               object.value(u"sessionId"_s).toString());
}

void DevToolsConnection::pipeClosed()
{
    if (!m_open)
        return;
    m_open = false;
    // A reply may delete this connection. The guard then stops the loop, and closed() is not
    // emitted.
    const QPointer<DevToolsConnection> self(this);
    // The map is emptied before any reply runs. Because m_open is already false, commands sent
    // from a reply are answered at once and never land in it.
    const QHash<qint64, Reply> replies = std::exchange(m_replies, {});
    for (const Reply &reply : replies) {
        reply({}, u"the browser is gone"_s);
        if (!self)
            return;
    }
    emit closed();
}
