/*
 * Implements both ends of a local-socket admin protocol. Each connection carries one
 * newline-terminated JSON array of words. The server passes the words to the handler and writes
 * the handler's reply back as one compact JSON object with ok and text, then disconnects. send is
 * the matching blocking client used from another process.
 */
#include "AdminChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

namespace hb::server {

namespace {
// A connection with more than this many bytes waiting is aborted rather than read.
constexpr qint64 kMaxCommandBytes = 64 * 1024;
}

AdminChannel::AdminChannel(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("adminChannel"));
}

bool AdminChannel::listen(const QString& path, QString* error)
{
    // A socket file answering means another server owns it; a dead one is a leftover.
    {
        // An answer within 500 ms means a running server owns the path, which is then left alone;
        // only an unanswered path is removed below.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            *error = QStringLiteral("Another server already listens on the admin socket %1").arg(path);
            return false;
        }
    }
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Only the server's own OS user may send commands.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        *error = QStringLiteral("Cannot open the admin socket %1: %2").arg(path, m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &AdminChannel::onNewConnection);
    return true;
}

QString AdminChannel::path() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void AdminChannel::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // readyRead can fire before the line is complete; nothing is read until a newline is
        // buffered, and each signal handles at most one line.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxCommandBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            // The handler may answer later, after the client has gone and the socket has been
            // deleted on disconnect; the QPointer turns such a late reply into a no-op.
            const QPointer<QLocalSocket> guard(socket);
            auto answer = [guard](const AdminReply& reply) {
                if (!guard)
                    return;
                const QJsonObject json{{QStringLiteral("ok"), reply.ok}, {QStringLiteral("text"), reply.text}};
                guard->write(QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n');
                guard->disconnectFromServer();
            };
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (!doc.isArray()) {
                answer({false, QStringLiteral("Malformed command")});
                return;
            }
            QStringList words;
            // Array elements that are not strings become empty words.
            for (const QJsonValue& v : doc.array())
                words << v.toString();
            try {
                // If the handler throws, the connection is still answered, with the exception text
                // as a failed reply.
                m_handler(words, answer);
            } catch (const std::exception& e) {
                answer({false, QString::fromUtf8(e.what())});
            }
        });
    }
}

AdminReply AdminChannel::send(const QString& path, const QStringList& command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return {false, QStringLiteral("Cannot reach the server's admin socket %1: %2").arg(path, socket.errorString())};
    socket.write(QJsonDocument(QJsonArray::fromStringList(command)).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    QByteArray data;
    // Reads until the first newline. After a timed-out wait, data that already arrived is checked
    // once more before giving up.
    while (!data.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            data += socket.readAll();
            if (data.contains('\n'))
                break;
            return {false, QStringLiteral("The server did not answer")};
        }
        data += socket.readAll();
    }
    // Only the first line is parsed; a reply that is not a JSON object yields ok false and empty
    // text.
    const QJsonObject answer = QJsonDocument::fromJson(data.left(data.indexOf('\n'))).object();
    return {answer.value(QStringLiteral("ok")).toBool(), answer.value(QStringLiteral("text")).toString()};
}

} // namespace hb::server
