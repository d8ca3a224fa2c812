// The real haulbook-server as a child process of a test: on a free (or a chosen) loopback port, with its
// own admin socket, its log in a file the test can read.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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

    // The port of the next start; 0 (the default) lets the server pick a free one. A test that brings a
    // server back after stopping it asks for the port of the one before.
    void setRequestedPort(quint16 port) { m_requestedPort = port; }

    bool start(QStringList args, int timeoutMs = 60000)
    {
        m_adminSocket = m_dir.filePath(QStringLiteral("admin.sock"));
        QFile::remove(logPath());
        args << QStringLiteral("--port") << QString::number(m_requestedPort) << QStringLiteral("--admin-socket")
             << m_adminSocket;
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

    // SIGSTOP / SIGCONT: a server that hangs with its connections open.
    void suspend() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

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
    qint64 pid() const { return m_process.processId(); }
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
    quint16 m_requestedPort = 0;
};

} // namespace hbtest
