// A small SMTP server on loopback for tests: it runs on a thread of its own (so a client that blocks the
// test's thread still gets answers), accepts any message, and records the envelope and the data.
//
//     hbtest::SmtpServer smtp;
//     QVERIFY(smtp.start());
//     ... send to 127.0.0.1:smtp.port() ...
//     QVERIFY(smtp.waitForMessages(1));
//     const hbtest::SmtpMessage m = smtp.messages().first();   // mailFrom, rcptTo, data (dot-unstuffed)
//
// Optional: requireAuth(user, password) offers AUTH PLAIN and LOGIN and refuses MAIL before a good login;
// rejectRecipient(address) answers 550 to that RCPT.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <memory>

namespace hbtest {

// One mail transaction as recorded. handleLine fills it across several commands, appends a copy to
// m_messages when the data ends, and then starts a new one that keeps only helo.
struct SmtpMessage
{
    QString helo;
    QString mailFrom;   // address inside <>
    QStringList rcptTo; // accepted recipients, addresses inside <>
    QByteArray data;    // the message as received, CRLF line ends, without the final "."
    QString authUser;   // empty when the client did not authenticate
};

// All socket work runs on m_thread through children of m_context. The test's thread only touches
// the login settings, the rejected addresses and the recorded lists, and every access to them
// locks m_mutex. Copying is deleted because the thread, the context object and the lambdas that
// capture this belong to one instance.
class SmtpServer
{
public:
    SmtpServer() = default;
    ~SmtpServer() { stop(); }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // A non-empty user adds the AUTH line to the EHLO answer and makes MAIL answer 530 until the
    // connection has logged in. handleLine reads m_user on every line, so the change affects open
    // connections from their next command.
    void requireAuth(const QString& user, const QString& password)
    {
        QMutexLocker lock(&m_mutex);
        m_user = user;
        m_password = password;
    }
    // The address is stored lower-cased and RCPT compares it lower-cased, so "Bob@X" rejects
    // "bob@x" as well.
    void rejectRecipient(const QString& address)
    {
        QMutexLocker lock(&m_mutex);
        m_rejected << address.toLower();
    }

    // Listens on 127.0.0.1, a free port.
    bool start()
    {
        // A second start does nothing and reports success; the port stays the one from the first
        // start.
        if (m_thread.isRunning())
            return true;
        // The context object is created here and then moved to the running thread. Its children
        // (the listener and every socket) therefore get their signals on that thread's event loop.
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        bool ok = false;
        // BlockingQueuedConnection waits until the lambda has run on the server thread. That is
        // why the local ok can be captured by reference, and why m_port is set before start
        // returns.
        QMetaObject::invokeMethod(
            m_context,
            [this, &ok] {
                auto* server = new QTcpServer(m_context);
                QObject::connect(server, &QTcpServer::newConnection, m_context, [this, server] {
                    // One newConnection signal can stand for several queued connections, so the
                    // loop drains all of them.
                    while (QTcpSocket* s = server->nextPendingConnection())
                        serve(s);
                });
                // Port 0 lets the system choose a free port, and serverPort then reports the
                // chosen one.
                ok = server->listen(QHostAddress::LocalHost, 0);
                m_port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

    void stop()
    {
        // The destructor also calls stop, so it returns at once when the server never started or
        // has already stopped.
        if (!m_thread.isRunning())
            return;
        // Server and sockets go on their own thread; the bare context object after the thread has ended.
        QMetaObject::invokeMethod(
            m_context, [this] { qDeleteAll(m_context->children()); }, Qt::BlockingQueuedConnection);
        // The event loop has to end before the context object is deleted from this thread, because
        // an object may only be destroyed once its thread no longer processes its events.
        m_thread.quit();
        m_thread.wait();
        delete m_context;
        m_context = nullptr;
    }

    quint16 port() const { return m_port; }

    // Returns a copy taken under the lock, so the test can iterate over it while the server thread
    // keeps appending.
    QList<SmtpMessage> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    // Every command line the clients sent (AUTH exchanges included as sent), in order.
    QStringList commands() const
    {
        QMutexLocker lock(&m_mutex);
        return m_commands;
    }
    // Only the recorded traffic is dropped. requireAuth and rejectRecipient settings stay in
    // force.
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
        m_commands.clear();
    }
    // qWaitFor keeps the caller's event loop running until the count is reached, and returns false
    // on timeout. For example, waitForMessages(2) returns true once the second lone "." has been
    // handled.
    bool waitForMessages(int count, int timeoutMs = 15000) const
    {
        return QTest::qWaitFor([&] { return messages().size() >= count; }, timeoutMs);
    }

private:
    // Parser state for one connection. It is held by a shared_ptr that the readyRead lambda
    // captures, so it lives as long as the socket's connection to that lambda.
    struct Connection
    {
        QByteArray buffer;
        // True between the 354 answer and the lone "."; lines in that span are message text, not
        // commands.
        bool inData = false;
        // Which continuation line an AUTH exchange expects next. None means the next line is a
        // command.
        enum class Auth
        {
            None,
            PlainWait,
            LoginUser,
            LoginPassword
        } auth = Auth::None;
        // The user name from the first step of AUTH LOGIN, kept until the password line arrives.
        QString loginUser;
        // The user of a successful login; empty means not logged in. It is copied into authUser of
        // every message that ends afterwards.
        QString authed;
        SmtpMessage current;
    };

    void serve(QTcpSocket* socket)
    {
        auto state = std::make_shared<Connection>();
        // deleteLater on disconnect frees the socket, which drops the lambda and with it the last
        // reference to the state.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] {
            // A read can end in the middle of a line, so bytes accumulate and only complete CRLF
            // lines are handled. For example, "EHLO a\r\nMAI" handles "EHLO a" and keeps "MAI" for
            // the next read.
            state->buffer += socket->readAll();
            qsizetype end;
            while ((end = state->buffer.indexOf("\r\n")) >= 0) {
                const QByteArray line = state->buffer.left(end);
                state->buffer.remove(0, end + 2);
                handleLine(socket, *state, line);
            }
        });
        // The greeting goes out before the client says anything, because an SMTP server speaks
        // first.
        socket->write("220 localhost ESMTP test server\r\n");
    }

    bool checkLogin(const QString& user, const QString& password)
    {
        QMutexLocker lock(&m_mutex);
        // With no configured user every login fails, so AUTH without requireAuth always ends in
        // 535.
        return !m_user.isEmpty() && user == m_user && password == m_password;
    }

    void handleLine(QTcpSocket* socket, Connection& c, const QByteArray& line)
    {
        if (c.inData) {
            // A lone "." ends the message. Any other line loses one leading dot, so "..x" is
            // stored as ".x", and gets its CRLF back. Data lines never reach m_commands.
            if (line == ".") {
                c.inData = false;
                c.current.authUser = c.authed;
                {
                    QMutexLocker lock(&m_mutex);
                    m_messages << c.current;
                }
                // A second transaction on the same connection still reports the helo of the first.
                c.current = SmtpMessage{c.current.helo, {}, {}, {}, {}};
                socket->write("250 OK queued\r\n");
            } else {
                c.current.data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            }
            return;
        }
        {
            QMutexLocker lock(&m_mutex);
            // Every non-data line is recorded before it is interpreted, AUTH continuation lines
            // included.
            m_commands << QString::fromUtf8(line);
        }
        const QString text = QString::fromUtf8(line);
        const QString upper = text.toUpper();
        bool authRequired;
        {
            QMutexLocker lock(&m_mutex);
            authRequired = !m_user.isEmpty();
        }
        auto b64 = [](const QString& s) { return QString::fromUtf8(QByteArray::fromBase64(s.trimmed().toLatin1())); };
        // Continuation lines of an AUTH exchange are consumed here, before command matching, so a
        // base64 line can never be taken for a command.
        switch (c.auth) {
        case Connection::Auth::PlainWait: {
            c.auth = Connection::Auth::None;
            // The PLAIN payload is authorization id, user and password separated by NUL bytes;
            // plainLogin uses the second and third parts.
            const QList<QByteArray> parts = QByteArray::fromBase64(line.trimmed()).split('\0');
            plainLogin(socket, c, parts);
            return;
        }
        case Connection::Auth::LoginUser:
            c.loginUser = b64(text);
            c.auth = Connection::Auth::LoginPassword;
            socket->write("334 UGFzc3dvcmQ6\r\n");
            return;
        case Connection::Auth::LoginPassword:
            c.auth = Connection::Auth::None;
            if (checkLogin(c.loginUser, b64(text))) {
                c.authed = c.loginUser;
                socket->write("235 Authentication successful\r\n");
            } else {
                socket->write("535 Authentication failed\r\n");
            }
            return;
        case Connection::Auth::None:
            break;
        }
        // Commands are matched on the upper-cased text, but arguments are taken from the original
        // text so their case is kept; mid(5) skips "EHLO ".
        if (upper.startsWith(QLatin1String("EHLO"))) {
            c.current.helo = text.mid(5).trimmed();
            // In a multi-line reply the "250-" lines continue and a "250 " line ends it, so the
            // AUTH line has to be written before the SIZE line.
            socket->write("250-localhost\r\n250-8BITMIME\r\n");
            if (authRequired)
                socket->write("250-AUTH PLAIN LOGIN\r\n");
            socket->write("250 SIZE 52428800\r\n");
        } else if (upper.startsWith(QLatin1String("HELO"))) {
            c.current.helo = text.mid(5).trimmed();
            socket->write("250 localhost\r\n");
        } else if (upper.startsWith(QLatin1String("AUTH PLAIN"))) {
            // mid(10) skips "AUTH PLAIN". Without an initial response the empty 334 challenge
            // makes the next line the payload, which PlainWait handles.
            const QString initial = text.mid(10).trimmed();
            if (initial.isEmpty()) {
                c.auth = Connection::Auth::PlainWait;
                socket->write("334 \r\n");
            } else {
                plainLogin(socket, c, QByteArray::fromBase64(initial.toLatin1()).split('\0'));
            }
        } else if (upper.startsWith(QLatin1String("AUTH LOGIN"))) {
            const QString initial = text.mid(10).trimmed();
            if (initial.isEmpty()) {
                c.auth = Connection::Auth::LoginUser;
                socket->write("334 VXNlcm5hbWU6\r\n");
            } else {
                // An initial response on AUTH LOGIN carries the user name, so the user prompt is
                // skipped and the password is asked for directly.
                c.loginUser = b64(initial);
                c.auth = Connection::Auth::LoginPassword;
                socket->write("334 UGFzc3dvcmQ6\r\n");
            }
        } else if (upper.startsWith(QLatin1String("MAIL FROM:"))) {
            // Only MAIL checks the login. A successful MAIL starts a new transaction and clears
            // recipients and data from any earlier one.
            if (authRequired && c.authed.isEmpty()) {
                socket->write("530 Authentication required\r\n");
                return;
            }
            c.current.mailFrom = angleAddress(text.mid(10));
            c.current.rcptTo.clear();
            c.current.data.clear();
            socket->write("250 OK\r\n");
        } else if (upper.startsWith(QLatin1String("RCPT TO:"))) {
            // mid(8) skips "RCPT TO:". A rejected recipient is not added, so DATA answers 554 when
            // every recipient was rejected.
            const QString address = angleAddress(text.mid(8));
            bool rejected;
            {
                QMutexLocker lock(&m_mutex);
                rejected = m_rejected.contains(address.toLower());
            }
            if (rejected) {
                socket->write("550 No such user\r\n");
            } else {
                c.current.rcptTo << address;
                socket->write("250 OK\r\n");
            }
        } else if (upper == QLatin1String("DATA")) {
            if (c.current.rcptTo.isEmpty()) {
                socket->write("554 No valid recipients\r\n");
                return;
            }
            c.inData = true;
            socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
        } else if (upper == QLatin1String("RSET")) {
            // RSET drops the envelope and the data but keeps helo and the login.
            c.current = SmtpMessage{c.current.helo, {}, {}, {}, {}};
            socket->write("250 OK\r\n");
        } else if (upper == QLatin1String("NOOP")) {
            socket->write("250 OK\r\n");
        } else if (upper == QLatin1String("QUIT")) {
            socket->write("221 Bye\r\n");
            // The disconnect leads to the disconnected signal, and from there to the socket's
            // deleteLater.
            socket->disconnectFromHost();
        } else {
            socket->write("502 Command not implemented\r\n");
        }
    }

    void plainLogin(QTcpSocket* socket, Connection& c, const QList<QByteArray>& parts)
    {
        // Exactly three parts are required; the authorization id in parts[0] is ignored.
        if (parts.size() == 3 && checkLogin(QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]))) {
            c.authed = QString::fromUtf8(parts[1]);
            socket->write("235 Authentication successful\r\n");
        } else {
            socket->write("535 Authentication failed\r\n");
        }
    }

    // For example, " <a@b> SIZE=10" gives "a@b". Text without a bracket pair comes back trimmed,
    // so " a@b " gives "a@b".
    static QString angleAddress(const QString& text)
    {
        const qsizetype open = text.indexOf(u'<');
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (open < 0 || close < 0)
            return text.trimmed();
        return text.mid(open + 1, close - open - 1);
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    quint16 m_port = 0;
    // mutable so that the const readers messages and commands can lock it.
    mutable QMutex m_mutex;
    QString m_user, m_password;
    QStringList m_rejected;
    QList<SmtpMessage> m_messages;
    QStringList m_commands;
};

} // namespace hbtest
