// Helpers of the data server tests: the real haulbook-server as a child process, and a bare wire
// client that sends exactly what a test wants (also what a well-behaved client never would).
#pragma once

#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/WireConnection.h"

#include "../common/ServerProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

namespace hbtest {

// A wire client without the client socket's manners: every message received is kept in order.
class RawClient : public QObject
{
public:
    RawClient()
    {
        m_wire = new hb::WireConnection(&m_socket, hb::TextHooks::Role::Client, this);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, m_wire, &hb::WireConnection::processIncoming);
        QObject::connect(m_wire, &hb::WireConnection::messageReceived, this,
                         [this](const hb::wire::Message& m) { messages << m; });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_disconnected = true; });
    }

    bool connectTo(quint16 port) { return connectFrom(QHostAddress(), port); }
    // From a chosen local address (any of 127.0.0.0/8 on Linux), so that the server sees another peer.
    bool connectFrom(const QHostAddress& local, quint16 port)
    {
        if (!local.isNull() && !m_socket.bind(local))
            return false;
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }
    // Writes what is queued and closes the connection without waiting for an answer.
    void leave()
    {
        m_socket.waitForBytesWritten(2000);
        m_socket.disconnectFromHost();
    }
    void send(const hb::wire::Message& m) { m_wire->send(m); }
    hb::TextHooks& hooks() { return m_wire->hooks(); }
    bool disconnected() const { return m_disconnected; }
    bool waitForDisconnect(int ms = 10000) { return QTest::qWaitFor([this] { return m_disconnected; }, ms); }

    // Index of the first message from `from` on that matches, -1 when none came in time.
    int waitFor(const std::function<bool(const hb::wire::Message&)>& match, int from = 0, int ms = 15000)
    {
        int found = -1;
        (void)QTest::qWaitFor(
            [&] {
                for (int i = from; i < messages.size(); ++i) {
                    if (match(messages.at(i))) {
                        found = i;
                        return true;
                    }
                }
                return m_disconnected;
            },
            ms);
        return found;
    }

    // Logs in and answers the encryption agreement as the real client does.
    bool login(const QString& user, const QString& password)
    {
        hb::wire::Login login;
        login.appName = QStringLiteral("haulbook");
        login.version = QStringLiteral("9.60.0.1");
        login.userName = user;
        login.password = password;
        send(login);
        const int reply = waitFor([](const hb::wire::Message& m) { return std::holds_alternative<hb::wire::LoginReply>(m); });
        if (reply < 0 || !std::get<hb::wire::LoginReply>(messages.at(reply)).verified)
            return false;
        const int agreement = waitFor([](const hb::wire::Message& m) {
            const auto* l = std::get_if<hb::wire::CodedParamList>(&m);
            return l && l->number == 4001;
        });
        // Only for servers in mode 0: the bare client never switches its hooks (the client socket does).
        return agreement >= 0;
    }

    QList<hb::wire::Message> messages;

private:
    QTcpSocket m_socket;
    hb::WireConnection* m_wire;
    bool m_disconnected = false;
};

// The middleware's client socket, logged in, answering the encryption agreement as the session module does.
inline std::unique_ptr<hb::ClientSocket> openClient(quint16 port, const QString& user, const QString& password,
                                                    bool* verified)
{
    auto socket = std::make_unique<hb::ClientSocket>();
    hb::ClientSocket* s = socket.get();
    s->setAddress(QStringLiteral("127.0.0.1"));
    s->setPort(port);
    s->setAppName(QStringLiteral("haulbook"));
    s->setAppVersion(QStringLiteral("9.60.0.1"));
    s->setUserName(user);
    s->setPassword(password);
    s->setRequestTimeout(30000);
    QObject::connect(s, &hb::ClientSocket::codedParamList, s, [s](int number, const hb::ParamList& list) {
        if (number != 4001)
            return;
        const int mode = int(list.paramByName(QStringLiteral("ENCRYPTION")).asInteger());
        s->textHooks().configure(mode, list.paramByName(QStringLiteral("CONNECTTIME")).asDateTime(), s->appName(),
                                 s->appVersion(), s->userName());
        hb::ParamList answer;
        answer.addBoolean(QStringLiteral("COMPRESSION"), true);
        s->sendCodedParamList(4001, answer);
    });
    QSignalSpy attempts(s, &hb::ClientSocket::loginAttempt);
    s->open();
    *verified = QTest::qWaitFor([&] { return attempts.count() > 0; }, 20000) && attempts.first().first().toBool();
    return socket;
}

} // namespace hbtest
