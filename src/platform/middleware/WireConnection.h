// One end of a middleware connection over any QIODevice (normally a QTcpSocket): frames in and out,
// text hooks by role, message decoding. Used as is by the client socket and by each server session.
#pragma once

#include "TextHooks.h"
#include "WireProtocol.h"

#include <QObject>
#include <QPointer>

#include <QIODevice>

namespace hb {

class WireConnection : public QObject
{
    Q_OBJECT
public:
    // The device is not owned; it must outlive this object or be its parent's child.
    WireConnection(QIODevice* device, TextHooks::Role role, QObject* parent = nullptr);

    QIODevice* device() const { return m_device; }
    TextHooks& hooks() { return m_hooks; }
    const TextHooks& hooks() const { return m_hooks; }

    // Without hooks this end sends the message bytes as they are; what it receives passes the hooks anyway
    // (they leave text without the "__ENCRYPTED" prefix unchanged).
    void setHooksEnabled(bool on) { m_hooksEnabled = on; }
    bool hooksEnabled() const { return m_hooksEnabled; }

    // Frame size cap (hooked bytes) and cap of the text after decryption / inflation.
    void setMaxMessageSize(qint64 bytes);
    qint64 maxMessageSize() const { return m_reader.maxFrameSize(); }

    // Frames above this size report their progress through frameProgress while they arrive.
    void setProgressThreshold(qint64 bytes) { m_progressThreshold = bytes; }

    // Encodes, hooks, frames and writes. Raises HbError when the device is not writable.
    void send(const wire::Message& message);

    // Reads what the device has buffered and dispatches the complete frames now (normally the reading is
    // driven by readyRead and the dispatching by a queued call, so that a handler may wait for a reply in a
    // nested event loop: a socket does not emit readyRead again while its readyRead slot runs).
    void processIncoming();
    // Dispatches the frames already read (e.g. before acting on a disconnect).
    void dispatchPending();

    // True once a protocol error was met; further input is ignored.
    bool failed() const { return m_failed; }
    // Resets the frame reader (a new connection on the same device).
    void reset();

signals:
    void messageReceived(const hb::wire::Message& message);
    // The stream is unusable (oversized or corrupt frame, undecodable message); the device has been closed.
    void protocolError(const QString& message);
    void frameProgress(qint64 expected, qint64 received);

private:
    void fail(const QString& message);
    bool readAvailable();
    void onReadyRead();
    QPointer<QIODevice> m_device;
    TextHooks m_hooks;
    wire::FrameReader m_reader;
    qint64 m_progressThreshold = 256 * 1024;
    bool m_failed = false;
    bool m_hooksEnabled = true;
    bool m_dispatchQueued = false;
};

} // namespace hb
