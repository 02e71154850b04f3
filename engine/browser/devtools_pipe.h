#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// The browser's end of the DevTools protocol over a pair of pipes (--remote-debugging-pipe):
// each message a JSON text ended by a NUL byte. Reads and writes never block; what the pipe does
// not take at once waits for it to drain. At most MaxReadPerCall bytes are taken in one go: a
// browser that floods the pipe cannot keep this program's timers and windows waiting, the rest
// is read in the next round of the event loop.
class DevToolsPipe : public QObject
{
    Q_OBJECT
public:
    // The most one message from the browser may hold (a page's whole text comes in one).
    static constexpr qsizetype MaxMessageBytes = 96 * 1024 * 1024;
    static constexpr qsizetype MaxReadPerCall = 256 * 1024;

    // Takes both descriptors: `readFd` gets the browser's messages, `writeFd` takes ours.
    DevToolsPipe(int readFd, int writeFd, QObject *parent = nullptr);
    ~DevToolsPipe() override;

    void send(const QByteArray &message);
    bool isOpen() const { return m_readFd >= 0; }
    // The memory held for messages not yet whole (what is used and what is reserved).
    qsizetype heldBytes() const { return m_incoming.capacity(); }

signals:
    void messageReceived(const QByteArray &message);
    // The browser closed its end, or sent more than a message may hold. Emitted once.
    void closed();

private:
    void readAvailable();
    void writePending();
    void close();

    int m_readFd;
    int m_writeFd;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_incoming;
    QByteArray m_outgoing;
};
