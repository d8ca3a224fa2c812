// haulbook-server as a child process on a chosen (or free) loopback port, so that a test can stop it
// and bring a new process back on the same port.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace sessiontest {

// Builds the server path from the directory in HB_BIN_DIR; admin() runs this same executable as
// its command-line client.
inline QString serverBinary()
{
    return qEnvironmentVariable("HB_BIN_DIR") + QStringLiteral("/haulbook-server");
}

class SessionServer
{
public:
    ~SessionServer() { stop(); }

    // Returns true only once the server's stderr log holds a "listening on host:port," line, and
    // the captured port becomes port(). With port 0 this lets a test learn the port the server
    // took and pass it to a later start() to bring a new process back on the same port.
    bool start(QStringList args, quint16 port = 0)
    {
        m_adminSocket = m_dir.filePath(QStringLiteral("admin.sock"));
        // The log path stays the same across restarts, so a line left by the previous process
        // would match at once and report the old port.
        QFile::remove(logPath());
        args << QStringLiteral("--port") << QString::number(port) << QStringLiteral("--admin-socket") << m_adminSocket;
        m_process.setProgram(serverBinary());
        m_process.setArguments(args);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // stderr goes to the log file, which is what the loop below searches for the listening
        // line.
        m_process.setStandardErrorFile(logPath());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+),"));
        QElapsedTimer timer;
        timer.start();
        // Polls every 50 ms for up to 60 s; qWait keeps the event loop running. It returns false
        // early if the process has already exited.
        while (timer.elapsed() < 60000) {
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

    // Sends SIGTERM so the server can shut down on its own, and kills it after 30 s. It does
    // nothing when no process is running, so the destructor is harmless after an explicit stop.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // SIGSTOP / SIGCONT: a server that hangs with its connections open.
    void suspend() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

    // Returns the client's exit code; output, when given, receives stdout followed by stderr.
    int admin(const QStringList& command, QString* output = nullptr)
    {
        QProcess p;
        p.start(serverBinary(),
                QStringList{QStringLiteral("admin"), QStringLiteral("--admin-socket"), m_adminSocket} + command);
        p.waitForFinished(15000);
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

    quint16 port() const { return m_port; }
    QString logPath() const { return m_dir.filePath(QStringLiteral("server.log")); }
    QString log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    // Holds the admin socket and the log; both paths stay the same for every start() of this
    // object.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_adminSocket;
    // Stays 0 until start() has read the port from the log.
    quint16 m_port = 0;
};

} // namespace sessiontest
