/*
 * Runs the data server's TCP front end on the Qt event-loop thread. start opens a service pool
 * under the owner conninfo, a client pool under the client conninfo and a login gate, then queues
 * removal of activity rows left by this server's last run, then listens for clients and on the
 * admin socket. Each accepted socket becomes a ServerSession kept in m_sessions under an
 * increasing id; a session's finished signal removes it and deletes it later. Work done on pool
 * threads comes back to this thread through queued invocations, via post or directly. Admin
 * commands act only on logged-in sessions, and stop tears everything down in a fixed order.
 */
#include "DataServer.h"

#include "DbPool.h"
#include "LoginGate.h"
#include "PgUtil.h"
#include "ServerLog.h"
#include "ServerSession.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace hb::server {

namespace {

// Settings every pooled connection starts with: ISO date-times in results, whatever the
// database's input order for dates is.
const QStringList kSessionSetup = {QStringLiteral("SET datestyle = 'ISO'")};

} // namespace

DataServer::DataServer(ServerConfig config, QObject* parent) : QObject(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("dataServer"));
    // The rewriter is created first because the runner is built holding a reference to it.
    m_rewriter = std::make_unique<dialect::Rewriter>(m_config.translationCacheSize);
    m_runner = std::make_unique<StatementRunner>(*m_rewriter, m_config.batchRows, 256 * 1024,
                                                 m_config.maxStatementChars);
}

DataServer::~DataServer()
{
    stop();
}

// Each failure returns false with error prefixed by the step that failed; objects created before
// it stay, and stop, also run by the destructor, releases them.
bool DataServer::start(const QString& ownerConninfo, const QString& clientConninfo, QString* error)
{
    // The service pool serves activity bookkeeping and the peer-load query behind the redirect
    // command.
    m_servicePool = std::make_unique<DbPool>(QStringLiteral("service"), ownerConninfo, m_config.serviceWorkers,
                                             kSessionSetup);
    m_servicePool->setReconnectWait(m_config.reconnectWaitMs);
    if (!m_servicePool->start(error)) {
        *error = QStringLiteral("Cannot connect to the database: %1").arg(*error);
        return false;
    }
    m_clientPool = std::make_unique<DbPool>(QStringLiteral("client"), clientConninfo, m_config.workers, kSessionSetup);
    m_clientPool->setReconnectWait(m_config.reconnectWaitMs);
    if (!m_clientPool->start(error)) {
        *error = QStringLiteral("Cannot connect to the database as the client role: %1").arg(*error);
        return false;
    }
    LoginGate::Limits limits;
    limits.workers = m_config.loginWorkers;
    limits.maxPending = m_config.loginMaxPending;
    limits.maxPendingPerAddress = m_config.loginMaxPendingPerAddress;
    limits.failedDelayMs = m_config.failedLoginDelayMs;
    limits.failedDelayMaxMs = m_config.failedLoginDelayMaxMs;
    // Logins are checked through the owner's conninfo, with limits on pending logins overall and
    // per address, and a delay after failed logins bounded by failedDelayMaxMs.
    m_loginGate = new LoginGate(this, limits, this);
    if (!m_loginGate->start(ownerConninfo, m_config.reconnectWaitMs, error)) {
        *error = QStringLiteral("Cannot connect to the database for logins: %1").arg(*error);
        return false;
    }
    // Sessions this server left behind when it last stopped without saying goodbye.
    const QString self = publicAddress();
    // Queued before listening starts, so this cleanup sits ahead of any new session's service
    // work; a null conn is skipped and a failure is only logged.
    m_servicePool->submit([self](PGconn* conn) {
        try {
            if (conn)
                services::clearServerActivity(conn, self);
        } catch (const HbError& e) {
            logLine(QStringLiteral("activity table not cleared: %1").arg(e.message()));
        }
    });

    m_listener = new QTcpServer(this);
    m_listener->setListenBacklogSize(1024);
    m_listener->setMaxPendingConnections(1024);
    // "any" binds every interface; any other value is parsed as a host address, and one that fails
    // to parse makes listen fail below.
    const QHostAddress address = m_config.listenAddress == QLatin1String("any") ? QHostAddress(QHostAddress::Any)
                                                                                : QHostAddress(m_config.listenAddress);
    if (!m_listener->listen(address, m_config.port)) {
        *error = QStringLiteral("Cannot listen on %1:%2: %3")
                     .arg(m_config.listenAddress)
                     .arg(m_config.port)
                     .arg(m_listener->errorString());
        return false;
    }
    connect(m_listener, &QTcpServer::newConnection, this, &DataServer::onNewConnection);

    m_admin = new AdminChannel([this](const QStringList& command, const AdminChannel::Reply& reply) {
        handleAdmin(command, reply);
    }, this);
    // The error text here comes from AdminChannel::listen as it is, without a prefix.
    if (!m_admin->listen(m_config.effectiveAdminSocket(), error))
        return false;
    logLine(QStringLiteral("listening on %1:%2, admin socket %3, %4 client, %5 service and %6 login connections")
                .arg(m_config.listenAddress)
                .arg(port())
                .arg(m_admin->path())
                .arg(m_clientPool->size())
                .arg(m_servicePool->size())
                .arg(m_loginGate->size()));
    return true;
}

// m_stopped makes this run once, since the destructor calls it again after an explicit stop.
// Order: stop accepting, close sessions, queue activity cleanup, stop login and client workers,
// let the service pool drain, then delete the sessions.
void DataServer::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_listener)
        m_listener->close();
    // Sessions are closed with an empty reason while their pools still run.
    const auto sessions = m_sessions.values();
    for (ServerSession* s : sessions)
        s->closeSession(QString());
    // The activity cleanup is queued only when sessions existed, and before the service pool is
    // stopped.
    if (m_servicePool && !m_sessions.isEmpty()) {
        const QString self = publicAddress();
        m_servicePool->submit([self](PGconn* conn) {
            try {
                if (conn)
                    services::clearServerActivity(conn, self);
            } catch (const HbError&) {
            }
        });
    }
    // Workers finish their current task (cancelled for closed sessions) and leave.
    if (m_loginGate)
        m_loginGate->stop();
    if (m_clientPool)
        m_clientPool->stop();
    // Polls at most 50 times 20 ms, about one second, while service tasks are queued or running,
    // then stops the pool.
    if (m_servicePool) {
        // Give the goodbye writes a moment; the pool runs queued tasks before it notices the stop only
        // when they are already taken, so wait for the queue to drain first.
        for (int i = 0; i < 50 && (m_servicePool->pending() > 0 || m_servicePool->busy() > 0); ++i)
            QThread::msleep(20);
        m_servicePool->stop();
    }
    // Deleted directly rather than via deleteLater, after every pool has stopped.
    qDeleteAll(m_sessions);
    m_sessions.clear();
}

quint16 DataServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

// Lets a worker thread run fn on the server's thread. The session is looked up by id when the call
// runs, so one that ended in between is skipped, and an exception closes only that session with
// "internal error".
void DataServer::post(quint64 sessionId, std::function<void(ServerSession&)> fn)
{
    QMetaObject::invokeMethod(
        this,
        [this, sessionId, fn = std::move(fn)]() {
            ServerSession* s = m_sessions.value(sessionId);
            if (!s)
                return;
            try {
                fn(*s);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("session %1: %2").arg(sessionId).arg(QString::fromUtf8(e.what())));
                s->closeSession(QStringLiteral("internal error"));
            }
        },
        Qt::QueuedConnection);
}

int DataServer::loggedInCount() const
{
    int n = 0;
    for (const ServerSession* s : m_sessions)
        n += s->isLoggedIn() ? 1 : 0;
    return n;
}

void DataServer::onNewConnection()
{
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        // Refused sockets are still taken from the pending queue and aborted, so the listener
        // keeps draining while stopping or at maxClients.
        if (m_stopped || m_sessions.size() >= m_config.maxClients) {
            logLine(QStringLiteral("connection from %1 refused: %2")
                        .arg(socket->peerAddress().toString(),
                             m_stopped ? QStringLiteral("stopping") : QStringLiteral("too many clients")));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Ids only grow within a run, so a late post or finished for an old id cannot reach a
        // newer session.
        const quint64 id = m_nextSessionId++;
        logLine(QStringLiteral("session %1 %2: connected from port %3")
                    .arg(id)
                    .arg(socket->peerAddress().toString())
                    .arg(socket->peerPort()));
        auto* session = new ServerSession(this, id, socket);
        m_sessions.insert(id, session);
        // Queued, so removal and deleteLater happen after the session's own signal emission has
        // returned.
        connect(session, &ServerSession::finished, this, &DataServer::onSessionFinished, Qt::QueuedConnection);
    }
}

void DataServer::onSessionFinished(quint64 id)
{
    // take returns null for an id already gone, for example after stop cleared the map, so a late
    // finished is ignored.
    ServerSession* session = m_sessions.take(id);
    if (!session)
        return;
    // Also for a session that closed before its login was answered: the login's own task may have written the
    // row (it removes it again itself when it sees the session closed; this covers the other order).
    if (session->loginStarted() && m_servicePool && !m_stopped) {
        // The identity is copied into the task because the session itself is deleted later.
        const SessionIdentity who = session->identity();
        m_servicePool->submit([who](PGconn* conn) {
            try {
                if (conn)
                    services::removeActivity(conn, who);
            } catch (const HbError& e) {
                logLine(QStringLiteral("session %1: activity row not removed: %2").arg(who.sessionId).arg(e.message()));
            }
        });
    }
    session->deleteLater();
}

// Joins items with commas, quoting an item that is empty or holds a space, comma, quote or line
// break and doubling inner quotes; for example {hi there, 30, 1} gives "hi there",30,1 and {say
// "x"} gives "say ""x""".
QString DataServer::commaText(const QStringList& items)
{
    QStringList out;
    for (const QString& item : items) {
        const bool quote = item.isEmpty() || item.contains(QLatin1Char(' ')) || item.contains(QLatin1Char(','))
                           || item.contains(QLatin1Char('"')) || item.contains(QLatin1Char('\n'))
                           || item.contains(QLatin1Char('\r'));
        if (quote)
            out << QLatin1Char('"') + QString(item).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        else
            out << item;
    }
    return out.join(QLatin1Char(','));
}

// The message, seconds and kind are encoded once and sent to each logged-in session; the number of
// recipients is returned.
int DataServer::broadcast(const QString& message, int seconds, int kind)
{
    const QString text = commaText({message, QString::number(seconds), QString::number(kind)});
    int n = 0;
    for (ServerSession* s : std::as_const(m_sessions)) {
        if (s->isLoggedIn()) {
            s->sendBroadcast(text);
            ++n;
        }
    }
    logLine(QStringLiteral("broadcast (kind %1, %2 s) to %3 sessions").arg(kind).arg(seconds).arg(n));
    return n;
}

// m_paused only feeds statusText; logged-in sessions are told, and resume clears the flag and also
// calls resumeWork on them.
int DataServer::pause()
{
    m_paused = true;
    int n = 0;
    for (ServerSession* s : std::as_const(m_sessions)) {
        if (s->isLoggedIn()) {
            s->sendCodedMessage(services::kPause, QString());
            ++n;
        }
    }
    logLine(QStringLiteral("paused (%1 sessions told)").arg(n));
    return n;
}

int DataServer::resume()
{
    m_paused = false;
    int n = 0;
    const auto sessions = m_sessions.values();
    for (ServerSession* s : sessions) {
        if (s->isLoggedIn()) {
            s->sendCodedMessage(services::kResume, QString());
            s->resumeWork();
            ++n;
        }
    }
    logLine(QStringLiteral("resumed (%1 sessions told)").arg(n));
    return n;
}

// count -1 means every logged-in session; otherwise at most count of them, taken in the hash's
// iteration order.
int DataServer::redirect(const QString& target, int count)
{
    int n = 0;
    for (ServerSession* s : std::as_const(m_sessions)) {
        if (count >= 0 && n >= count)
            break;
        if (s->isLoggedIn()) {
            s->sendCodedMessage(services::kRedirect, target);
            ++n;
        }
    }
    logLine(QStringLiteral("redirected %1 sessions to %2").arg(n).arg(target));
    return n;
}

// Multi-line status text for the status command; pool and gate figures read 0 until start has
// created them.
QString DataServer::statusText() const
{
    return QStringLiteral("address %1\nsessions %2 (logged in %3)\npaused %4\nclient connections %5 (busy %6, "
                          "queued %7)\nservice connections %8 (busy %9, queued %10)\nlogin connections %11 "
                          "(checking %12, queued %13, pending %14)")
        .arg(publicAddress())
        .arg(sessionCount())
        .arg(loggedInCount())
        .arg(m_paused ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(m_clientPool ? m_clientPool->size() : 0)
        .arg(m_clientPool ? m_clientPool->busy() : 0)
        .arg(m_clientPool ? m_clientPool->pending() : 0)
        .arg(m_servicePool ? m_servicePool->size() : 0)
        .arg(m_servicePool ? m_servicePool->busy() : 0)
        .arg(m_servicePool ? m_servicePool->pending() : 0)
        .arg(m_loginGate ? m_loginGate->size() : 0)
        .arg(m_loginGate ? m_loginGate->checking() : 0)
        .arg(m_loginGate ? m_loginGate->queued() : 0)
        .arg(m_loginGate ? m_loginGate->pending() : 0);
}

// Dispatches on the first word, ignoring case; every path calls reply once, and redirect does so
// only after its database query returns.
void DataServer::handleAdmin(const QStringList& command, const AdminChannel::Reply& reply)
{
    const QString verb = command.value(0).toLower();
    // An absent count gives -1, meaning all; a present one must be a positive integer, so 0 or abc
    // fails.
    auto parseCount = [&](const QString& text, int* count) {
        if (text.isEmpty()) {
            *count = -1;
            return true;
        }
        bool ok = false;
        *count = text.toInt(&ok);
        return ok && *count > 0;
    };
    if (verb == QLatin1String("status")) {
        reply({true, statusText()});
    } else if (verb == QLatin1String("broadcast")) {
        bool okSeconds = false;
        bool okKind = false;
        const int seconds = command.value(1).toInt(&okSeconds);
        const int kind = command.value(2).toInt(&okKind);
        const QString message = command.mid(3).join(QLatin1Char(' '));
        // kind must be 0, 1 or 2, and the message is all remaining words joined by spaces; for
        // example broadcast 60 1 back soon sends "back soon" for 60 s as kind 1.
        if (!okSeconds || seconds < 0 || !okKind || kind < 0 || kind > 2 || message.isEmpty()) {
            reply({false, QStringLiteral("Usage: broadcast SECONDS KIND(0 generic, 1 maintenance, 2 shutdown) MESSAGE")});
            return;
        }
        reply({true, QStringLiteral("broadcast sent to %1 sessions").arg(broadcast(message, seconds, kind))});
    } else if (verb == QLatin1String("pause")) {
        reply({true, QStringLiteral("paused; %1 sessions told").arg(pause())});
    } else if (verb == QLatin1String("resume")) {
        reply({true, QStringLiteral("resumed; %1 sessions told").arg(resume())});
    } else if (verb == QLatin1String("redirect-to")) {
        const QString target = command.value(1);
        int count = -1;
        // The port follows the last colon and must be 1 to 65535; colon > 0 demands a host in
        // front, so ":8080" or a bare host is rejected.
        const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = colon > 0 ? target.mid(colon + 1).toInt(&portOk) : 0;
        if (!portOk || port <= 0 || port > 65535 || !parseCount(command.value(2), &count)) {
            reply({false, QStringLiteral("Usage: redirect-to HOST:PORT [COUNT]")});
            return;
        }
        reply({true, QStringLiteral("%1 sessions redirected to %2").arg(redirect(target, count)).arg(target)});
    } else if (verb == QLatin1String("redirect")) {
        int count = -1;
        if (!parseCount(command.value(1), &count)) {
            reply({false, QStringLiteral("Usage: redirect [COUNT]")});
            return;
        }
        QStringList peers;
        // Entries equal to this server's own address, ignoring case, are left out.
        for (const QString& p : m_config.peers) {
            if (p.compare(publicAddress(), Qt::CaseInsensitive) != 0)
                peers << p;
        }
        if (peers.isEmpty()) {
            reply({false, QStringLiteral("No peers are configured (balancer/peers)")});
            return;
        }
        // The load of each peer is its number of live sessions in the shared activity table.
        // The server outlives its pools' workers, so the worker may hand the answer back to it.
        m_servicePool->submit([this, peers, count, reply](PGconn* conn) {
            // Starts with the first peer, which stays the target when the loads cannot be read.
            QString target = peers.first();
            QString note;
            try {
                if (!conn)
                    throw HbError(QStringLiteral("The database is not reachable"));
                QStringList array;
                for (const QString& p : peers)
                    array << QLatin1Char('"') + QString(p).replace(QLatin1Char('"'), QString()) + QLatin1Char('"');
                PgResult r = pgExec(conn,
                                    QStringLiteral("select server, count(*) from app_session_activity"
                                                   " where server = any($1::text[]) group by server"),
                                    PgParams().addText(QLatin1Char('{') + array.join(QLatin1Char(',')) + QLatin1Char('}')));
                if (!pgOk(r.get()))
                    throw HbError(pgError(conn, r.get()));
                QHash<QString, qint64> load;
                for (int row = 0; row < PQntuples(r.get()); ++row)
                    load.insert(pgValue(r.get(), row, 0), pgValue(r.get(), row, 1).toLongLong());
                // Picks the peer with the fewest activity rows. A peer missing from the result
                // counts as 0, and on a tie the earlier peer in configured order wins, since only
                // a strictly smaller load replaces it.
                qint64 best = std::numeric_limits<qint64>::max();
                for (const QString& p : peers) {
                    if (load.value(p) < best) {
                        best = load.value(p);
                        target = p;
                    }
                }
            } catch (const HbError& e) {
                note = QStringLiteral(" (loads unknown: %1)").arg(e.message());
            }
            // redirect touches the sessions, so it is queued back to the server's thread instead
            // of running on the worker.
            QMetaObject::invokeMethod(
                this,
                [this, target, count, reply, note] {
                    const int n = redirect(target, count);
                    reply({true, QStringLiteral("%1 sessions redirected to %2%3").arg(n).arg(target, note)});
                },
                Qt::QueuedConnection);
        });
    } else {
        reply({false, QStringLiteral("Unknown command \"%1\". Commands: status, broadcast, pause, resume, redirect, "
                                     "redirect-to")
                          .arg(verb)});
    }
}

} // namespace hb::server
