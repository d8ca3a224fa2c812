/*
 * Builds a per-user socket name from a hash of the window class, caption prefix and account. Over
 * a QLocalSocket it exchanges one length-prefixed UTF-8 text for one four-byte reply. The sending
 * functions block with one shared deadline. InstanceListener works from the event loop: it waits
 * until a whole frame is buffered, passes the text to the textReceived signal and the handler,
 * writes the reply and disconnects. A socket property limits each connection to a single request.
 */
#include "InstanceChannel.h"
#include "SystemInfo.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace hb::desktop {

namespace {

// The sender cuts text longer than this many bytes; the receiver aborts on a larger announced
// length.
constexpr quint32 kMaxText = 64 * 1024;

// Whether the process at the other end runs under our account (true where the system cannot tell).
bool peerIsSameUser(const QLocalSocket& socket)
{
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t len = sizeof(cred);
    const int fd = int(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

QByteArray beInt(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

} // namespace

QString instanceServerName(const QString& className, const QString& captionPrefix)
{
    // Class names compare without case, the caption prefix with case.
    const QByteArray key = className.toLower().toUtf8() + '\n' + captionPrefix.toUtf8() + '\n' + osUserName().toUtf8();
    const QString name = QStringLiteral("carrowen-") +
                         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(24));
#ifdef Q_OS_UNIX
    // The per-user runtime folder (mode 0700) keeps other accounts from taking the name.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return QDir(runtime).filePath(name);
#endif
    return name;
}

bool instanceAnswers(const QString& serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // Connecting is the whole test: nothing is sent, and abort drops the connection at once.
    const bool ok = socket.waitForConnected(timeoutMs) && peerIsSameUser(socket);
    socket.abort();
    return ok;
}

int sendInstanceText(const QString& serverName, const QString& text, int timeoutMs)
{
    // One deadline covers connecting, writing and waiting for the reply, so the steps share the
    // time limit.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())) || !peerIsSameUser(socket))
        return 0;
    // Bytes are capped, not characters, and the length header carries the capped size.
    const QByteArray payload = text.toUtf8().left(kMaxText);
    socket.write(beInt(quint32(payload.size())) + payload);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return 0;
    }
    while (socket.bytesAvailable() < 4) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return 0;
    }
    const QByteArray reply = socket.read(4);
    socket.disconnectFromServer();
    // The reply bytes are read as signed, so a negative handler result arrives unchanged.
    return qFromBigEndian<qint32>(reply.constData());
}

InstanceListener::InstanceListener(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::onNewConnection);
}

InstanceListener::~InstanceListener() = default;

bool InstanceListener::listen(const QString& serverName)
{
    // Asked first: with access options set, listening replaces an existing socket file silently.
    if (instanceAnswers(serverName, 300))
        return false;
    if (m_server->listen(serverName))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // The address is in use, yet nobody answered the probe, so the socket file is stale; it is
    // removed and listening is tried once more.
    QLocalServer::removeServer(serverName); // left by an instance that crashed
    return m_server->listen(serverName);
}

QString InstanceListener::serverName() const
{
    return m_server->fullServerName();
}

void InstanceListener::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data that arrived before readyRead was connected raises no new signal, so it is handled
        // now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceListener::onReadyRead(QLocalSocket* socket)
{
    if (socket->property("hbDone").toBool() || socket->bytesAvailable() < 4)
        return;
    // Peeking leaves the header buffered until the whole frame is there, so a partial frame is
    // simply examined again on the next readyRead.
    QByteArray head = socket->peek(4);
    const quint32 size = qFromBigEndian<quint32>(head.constData());
    if (size > kMaxText) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + size))
        return;
    socket->read(4);
    const QString text = QString::fromUtf8(socket->read(size));
    // Set before calling out, so data arriving while the handler runs cannot start a second reply.
    socket->setProperty("hbDone", true);
    int reply = 0;
    try {
        emit textReceived(text);
        if (m_handler)
            reply = m_handler(text);
    } catch (...) {
        reply = 0;
    }
    socket->write(beInt(quint32(reply)));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace hb::desktop
