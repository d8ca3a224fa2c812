// Helpers of the data server tests: the real haulbook-server as a child process, and a bare wire
// client that sends exactly what a test wants (also what a well-behaved client never would).
#pragma once

#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/WireConnection.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

namespace hbtest {

inline QString serverBinary()
{
    return qEnvironmentVariable("HB_BIN_DIR") + QStringLiteral("/haulbook-server");
}

// haulbook-server on a free loopback port with its own admin socket; its log goes to a file.
class ServerProcess
{
public:
    ServerProcess() { m_dir.setAutoRemove(true); }
    ~ServerProcess() { stop(); }

    bool start(QStringList args, int timeoutMs = 60000)
    {
        m_adminSocket = m_dir.filePath(QStringLiteral("admin.sock"));
        args << QStringLiteral("--port") << QStringLiteral("0") << QStringLiteral("--admin-socket") << m_adminSocket;
        m_process.setProgram(serverBinary());
        m_process.setArguments(args);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(logPath());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+),"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const auto match = listening.match(log());
            if (match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    // SIGTERM, as an operator or the service manager stops it; the exit code, -1 when it had to be killed.
    int stop(int timeoutMs = 30000)
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // "haulbook-server admin ..." as an operator types it.
    int admin(const QStringList& command, QString* output = nullptr)
    {
        QProcess p;
        p.start(serverBinary(), QStringList{QStringLiteral("admin"), QStringLiteral("--admin-socket"), m_adminSocket}
                                    + command);
        p.waitForFinished(15000);
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

    quint16 port() const { return m_port; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString logPath() const { return m_dir.filePath(QStringLiteral("server.log")); }
    QString log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_adminSocket;
    quint16 m_port = 0;
};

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

    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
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
