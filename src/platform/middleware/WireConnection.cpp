#include "WireConnection.h"

#include "HbError.h"

#include <QIODevice>

namespace hb {

WireConnection::WireConnection(QIODevice* device, TextHooks::Role role, QObject* parent)
    : QObject(parent), m_device(device), m_hooks(role)
{
    setMaxMessageSize(wire::kDefaultMaxFrameSize);
    if (device)
        connect(device, &QIODevice::readyRead, this, &WireConnection::onReadyRead);
}

void WireConnection::setMaxMessageSize(qint64 bytes)
{
    m_reader.setMaxFrameSize(bytes);
    m_hooks.setMaxPlainSize(bytes);
}

void WireConnection::reset()
{
    m_reader = wire::FrameReader(m_reader.maxFrameSize());
    m_failed = false;
}

void WireConnection::send(const wire::Message& message)
{
    if (!m_device || !m_device->isWritable())
        throw HbError(QStringLiteral("Not connected to the server"));
    const QByteArray plain = wire::encode(message);
    const QByteArray payload = m_hooksEnabled ? m_hooks.outgoing(plain) : plain;
    // The frame length field is 32 bits; the receiver applies its own, smaller cap.
    if (quint64(payload.size()) > quint64(UINT32_MAX))
        throw HbError(QStringLiteral("Message of %1 bytes is too large to send").arg(payload.size()));
    if (m_device->write(wire::frame(payload)) < 0)
        throw HbError(QStringLiteral("Cannot send to the peer: %1").arg(m_device->errorString()));
}

void WireConnection::fail(const QString& message)
{
    m_failed = true;
    if (m_device)
        m_device->close();
    emit protocolError(message);
}

bool WireConnection::readAvailable()
{
    while (m_device && !m_failed) {
        const qint64 available = m_device->bytesAvailable();
        if (available <= 0)
            break;
        try {
            m_reader.push(m_device->read(qMin<qint64>(available, 1024 * 1024)));
        } catch (const HbError& e) {
            fail(e.message());
            return false;
        }
    }
    const qint64 expected = m_reader.pendingFrameSize();
    if (!m_failed && expected >= m_progressThreshold && !m_reader.hasFrame())
        emit frameProgress(expected, m_reader.pendingBytes());
    return !m_failed;
}

void WireConnection::onReadyRead()
{
    if (!readAvailable() || !m_reader.hasFrame() || m_dispatchQueued)
        return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(this, &WireConnection::dispatchPending, Qt::QueuedConnection);
}

void WireConnection::processIncoming()
{
    if (readAvailable())
        dispatchPending();
}

void WireConnection::dispatchPending()
{
    m_dispatchQueued = false;
    QPointer<WireConnection> self(this);
    // One frame at a time: a handler may change the hook state (encryption agreement) for the next frame,
    // or wait for a reply in a nested event loop that dispatches the following frames itself.
    while (self && !m_failed && m_reader.hasFrame()) {
        wire::Message message;
        try {
            const qint64 size = m_reader.pendingFrameSize();
            if (size >= m_progressThreshold)
                emit frameProgress(size, size);
            const QByteArray payload = m_reader.takeFrame();
            // Incoming text always passes the hooks: they leave a payload without the prefix unchanged, and a
            // message never starts with '_', so a peer that does not use them is still understood.
            message = wire::decode(m_hooks.incoming(payload));
        } catch (const HbError& e) {
            fail(e.message());
            return;
        }
        emit messageReceived(message);
    }
}

} // namespace hb
