/*
 * Runs one client connection through its life. The states are: awaiting the login, verifying it at
 * the login gate, logged in, and closing. After the login, requests become jobs in a per-session
 * queue, and at most one job runs at a time on a database pool thread. Results return to the
 * session's thread through server->post by session id. SessionLink is the shared object through
 * which the session and the worker threads coordinate. It carries the closed flag, the cancel
 * handle of the running statement, the request identity and a limit on result batches in flight.
 * deliver and onBytesWritten release those batches as the socket drains, giving backpressure from
 * the client back to the database.
 */
#include "ServerSession.h"

#include "DataServer.h"
#include "DbPool.h"
#include "LoginGate.h"
#include "ServerLog.h"

#include <QTcpSocket>
#include <QTimer>

#include <libpq-fe.h>

namespace hb::server {

namespace {
// Before the login nothing big is accepted; after it, requests and settings may be large.
constexpr qint64 kLoginMessageLimit = 64 * 1024;
// Set by loginChecked once the login succeeds, replacing the smaller limit from the constructor.
constexpr qint64 kSessionMessageLimit = 64 * 1024 * 1024;
// Result batches wait while this much is still unsent to the client.
constexpr qint64 kSocketHighWater = 1024 * 1024;
} // namespace

// ---- SessionLink ----

SessionLink::~SessionLink()
{
    // The cancel handle is the only libpq object the link owns.
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

bool SessionLink::acquireBatch()
{
    std::unique_lock lock(m_mutex);
    // This blocks a worker thread, not the session's thread, until a batch slot frees up or the
    // link closes.
    m_cv.wait(lock, [this] { return m_closed || m_inFlight < kMaxBatchesInFlight; });
    if (m_closed)
        return false;
    ++m_inFlight;
    return true;
}

// The guard keeps a stray release from driving the count below zero.
void SessionLink::releaseBatch()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_inFlight > 0)
            --m_inFlight;
    }
    // Waiters are woken outside the lock, so they do not wake only to block on the mutex.
    m_cv.notify_all();
}

void SessionLink::setRunning(PGconn* conn)
{
    std::lock_guard lock(m_mutex);
    if (m_cancel)
        PQfreeCancel(m_cancel);
    // Called with null once a statement ends, so close() has nothing to cancel. A new handle
    // always replaces and frees the old one.
    m_cancel = conn ? PQgetCancel(conn) : nullptr;
}

bool SessionLink::isClosed()
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void SessionLink::close()
{
    {
        std::lock_guard lock(m_mutex);
        // close() is idempotent: the destructor, closeSession and onDisconnected may all call it.
        if (m_closed)
            return;
        m_closed = true;
        // The client is gone: its running statement is not worth finishing.
        if (m_cancel) {
            char message[256];
            // The cancel request is sent under the mutex, so setRunning cannot free the handle
            // while PQcancel uses it. Any failure text in message is ignored.
            PQcancel(m_cancel, message, int(sizeof message));
        }
    }
    // Workers blocked in acquireBatch wake up, see closed, and drop their batch.
    m_cv.notify_all();
}

void SessionLink::setRequestIdentity(RequestIdentity identity)
{
    std::lock_guard lock(m_mutex);
    // Written from a service-pool thread and read by client-pool threads, hence the lock.
    m_requestIdentity = std::move(identity);
}

RequestIdentity SessionLink::requestIdentity()
{
    std::lock_guard lock(m_mutex);
    // A copy is returned, so the caller holds it outside the lock.
    return m_requestIdentity;
}

// ---- ServerSession ----

ServerSession::ServerSession(DataServer* server, quint64 id, QTcpSocket* socket)
    : QObject(server), m_server(server), m_socket(socket), m_link(std::make_shared<SessionLink>(id))
{
    setObjectName(QStringLiteral("session%1").arg(id));
    // Reparenting makes the socket die with the session.
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_identity.sessionId = id;
    m_identity.server = server->publicAddress();
    m_identity.address = socket->peerAddress().toString();
    m_identity.connectTime = QDateTime::currentDateTime();

    m_wire = new WireConnection(m_socket, TextHooks::Role::Server, this);
    m_wire->hooks().setXorKey(quint8(server->config().xorKey));
    // Until the login is verified, larger messages are refused as a protocol error.
    m_wire->setMaxMessageSize(kLoginMessageLimit);
    connect(m_wire, &WireConnection::messageReceived, this, &ServerSession::onMessage);
    connect(m_wire, &WireConnection::protocolError, this, [this](const QString& message) {
        logLine(QStringLiteral("session %1 %2: protocol error: %3").arg(this->id()).arg(m_identity.address, message));
        closeSession(QStringLiteral("protocol error"));
    });
    // Incoming bytes go straight to the wire layer, which emits messageReceived for each complete
    // message.
    connect(m_socket, &QTcpSocket::readyRead, m_wire, &WireConnection::processIncoming);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerSession::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ServerSession::onBytesWritten);

    m_loginTimer = new QTimer(this);
    m_loginTimer->setSingleShot(true);
    // By the time the timer fires, the state may already have moved on; only a session still
    // waiting for its Login is closed.
    connect(m_loginTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::AwaitingLogin)
            closeSession(QStringLiteral("no login in time"));
    });
    m_loginTimer->start(server->config().loginTimeoutMs);
}

ServerSession::~ServerSession()
{
    // Cancels a statement still running for this session and releases any worker waiting on a
    // batch slot.
    m_link->close();
}

void ServerSession::send(const wire::Message& message)
{
    // Messages for a closed or closing socket are dropped silently.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    try {
        m_wire->send(message);
    } catch (const HbError& e) {
        logLine(QStringLiteral("session %1: cannot send: %2").arg(id()).arg(e.message()));
        closeSession(QStringLiteral("send failed"));
    }
}

void ServerSession::sendCodedMessage(int number, const QString& text)
{
    send(wire::CodedMessage{number, text});
}

void ServerSession::sendBroadcast(const QString& text)
{
    send(wire::Broadcast{text});
}

void ServerSession::closeSession(const QString& reason)
{
    if (m_state == State::Closing)
        return;
    m_state = State::Closing;
    m_link->close();
    // Jobs still queued are dropped. A job already on a pool thread sees the closed link, skips
    // its work, and still posts jobFinished.
    m_jobs.clear();
    if (!reason.isEmpty())
        logLine(QStringLiteral("session %1 %2: closed (%3)").arg(id()).arg(m_identity.address, reason));
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // If the client does not read the pending bytes, the abort after five seconds ends the
        // connection anyway.
        m_socket->disconnectFromHost(); // writes what is queued first
        // A peer that never reads must not keep the session forever.
        QTimer::singleShot(5000, m_socket, [socket = m_socket] { socket->abort(); });
    } else {
        // When the socket is already down, the disconnected signal will not come, so the cleanup
        // runs directly.
        onDisconnected();
    }
}

void ServerSession::onDisconnected()
{
    m_link->close();
    // Frees the session's place at the login gate if its attempt was still waiting or being
    // answered.
    if (LoginGate* gate = m_server->loginGate())
        gate->release(id());
    if (m_state != State::Closing) {
        m_state = State::Closing;
        logLine(QStringLiteral("session %1 %2: disconnected").arg(id()).arg(m_identity.address));
    }
    // This slot can run twice, from the signal and from closeSession, but finished is emitted only
    // once.
    if (!m_finishedEmitted) {
        m_finishedEmitted = true;
        emit finished(id());
    }
}

void ServerSession::onBytesWritten()
{
    // Releases the batch slots that deliver held back, one per deferred batch, while the backlog
    // stays below the high-water mark.
    while (m_deferredReleases > 0 && m_socket->bytesToWrite() < kSocketHighWater) {
        --m_deferredReleases;
        m_link->releaseBatch();
    }
}

void ServerSession::onMessage(const wire::Message& message)
{
    // Whatever a client sends, no exception leaves this slot: a value that cannot be read the way
    // its list needs (a text where a flag belongs) ends this session, not the server.
    try {
        handleMessage(message);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("session %1 %2: bad request: %3")
                    .arg(id())
                    .arg(m_identity.address, QString::fromUtf8(e.what())));
        closeSession(QStringLiteral("bad request"));
    }
}

void ServerSession::handleMessage(const wire::Message& message)
{
    if (m_state == State::Closing)
        return;
    // Before the login, the only message accepted is one Login while awaiting it. A second Login
    // sent during verification closes the session.
    if (m_state != State::LoggedIn) {
        // Until the login is verified nothing else is accepted.
        if (m_state == State::AwaitingLogin && std::holds_alternative<wire::Login>(message)) {
            m_loginStarted = true;
            onLogin(std::get<wire::Login>(message));
            return;
        }
        logLine(QStringLiteral("session %1 %2: %3 before login refused")
                    .arg(id())
                    .arg(m_identity.address, wire::kindName(wire::kindOf(message))));
        // The empty reason suppresses closeSession's own log line, since the refusal was just
        // logged.
        closeSession(QString());
        return;
    }
    std::visit(
        [this](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, wire::CodedMessage>) {
                onCodedMessage(m);
            } else if constexpr (std::is_same_v<T, wire::CodedParamList>) {
                onCodedList(m);
            } else if constexpr (std::is_same_v<T, wire::OpenQuery>) {
                DataServer* server = m_server;
                // The request is copied into the job, so the job does not depend on the message
                // outliving this call.
                enqueueStatement(m.requestId, [server, request = m](PGconn* conn, const StatementRunner::Emit& sink,
                                                                    const StatementRunner::Running& running) {
                    server->runner().openQuery(conn, request, sink, running);
                });
            } else if constexpr (std::is_same_v<T, wire::Execute>) {
                DataServer* server = m_server;
                enqueueStatement(m.requestId, [server, request = m](PGconn* conn, const StatementRunner::Emit& sink,
                                                                    const StatementRunner::Running& running) {
                    server->runner().execute(conn, request, sink, running);
                });
            } else if constexpr (std::is_same_v<T, wire::CallProc>) {
                DataServer* server = m_server;
                // callProc gets no Running callback, so no cancel handle is registered through it
                // for close() to use.
                enqueueStatement(m.requestId, [server, request = m](PGconn* conn, const StatementRunner::Emit& sink,
                                                                    const StatementRunner::Running&) {
                    server->runner().callProc(conn, request, sink);
                });
            } else if constexpr (std::is_same_v<T, wire::Login>) {
                replyError(0, kErrorRequest, QStringLiteral("Already logged in"));
            } else {
                // Server-to-client kinds have no business arriving here.
                logLine(QStringLiteral("session %1: unexpected %2 from the client")
                            .arg(id())
                            .arg(wire::kindName(wire::kindOf(wire::Message(m)))));
                closeSession(QStringLiteral("protocol violation"));
            }
        },
        message);
}

void ServerSession::onLogin(const wire::Login& login)
{
    m_state = State::Verifying;
    m_loginTimer->stop();
    m_fullUserName = login.userName;
    // A user name like EAST\jo gives domain EAST and user jo. Without a backslash the domain is
    // empty and the whole text is the user name.
    const qsizetype slash = login.userName.indexOf(QLatin1Char('\\'));
    m_identity.domain = slash >= 0 ? login.userName.left(slash) : QString();
    m_identity.userName = slash >= 0 ? login.userName.mid(slash + 1) : login.userName;
    m_identity.appName = login.appName;
    m_identity.version = login.version;
    m_activity = login.appName;
    // The protocol version is checked only after the identity fields are filled, so the log and
    // the session show who was refused.
    if (login.protocolVersion != wire::kProtocolVersion) {
        logLine(QStringLiteral("session %1 %2: login refused: protocol version %3")
                    .arg(id())
                    .arg(m_identity.address)
                    .arg(login.protocolVersion));
        send(wire::LoginReply{false, QStringLiteral("Unsupported protocol version %1").arg(login.protocolVersion)});
        closeSession(QString());
        return;
    }
    // The check waits its turn at the login gate; a full gate answers at once.
    switch (m_server->loginGate()->submit(m_identity, login.password, m_link)) {
    case LoginGate::Admission::Queued:
        return;
    case LoginGate::Admission::RefusedAddress:
    case LoginGate::Admission::RefusedFull:
        send(wire::LoginReply{false, QStringLiteral("Too many logins are waiting; try again later")});
        closeSession(QString());
        return;
    }
}

void ServerSession::loginChecked(qint64 appUserId)
{
    // Ignores a late answer for a session that is closing or was already answered.
    if (m_state != State::Verifying)
        return;
    const QString who = m_identity.domain + QLatin1Char('\\') + m_identity.userName;
    LoginGate* gate = m_server->loginGate();
    // A negative id means the check failed; the gate's failedDelay grows with repeated failures
    // for this identity.
    if (appUserId < 0) {
        const int delay = gate->failedDelay(m_identity);
        logLine(QStringLiteral("session %1 %2: login failed for %3 (wrong password, unknown or disabled user)")
                    .arg(id())
                    .arg(m_identity.address, who));
        // The answer waits, so that guessing passwords is slow; the socket stays responsive meanwhile, and
        // the attempt keeps its place at the login gate until it is answered.
        QTimer::singleShot(delay, this, [this] {
            // The session may have closed during the delay; then nothing is sent.
            if (m_state != State::Verifying)
                return;
            send(wire::LoginReply{false, QStringLiteral("Login failed")});
            m_server->loginGate()->release(id());
            closeSession(QString());
        });
        return;
    }
    // The state changes before loadRequestIdentity, because enqueue starts jobs only for a
    // logged-in session. The identity job then comes first in the queue, ahead of any request.
    gate->succeeded(m_identity);
    gate->release(id());
    m_identity.appUserId = appUserId;
    m_state = State::LoggedIn;
    loadRequestIdentity();
    m_wire->setMaxMessageSize(kSessionMessageLimit);
    logLine(QStringLiteral("session %1 %2: login %3 (user %4, %5 %6)")
                .arg(id())
                .arg(m_identity.address, who)
                .arg(appUserId)
                .arg(m_identity.appName, m_identity.version));
    // The order is: the login reply, a heartbeat, the protection agreement, then the pause notice
    // if the server is paused.
    send(wire::LoginReply{true, QString()});
    sendCodedMessage(services::kHeartbeat, QStringLiteral("HeartBeat"));
    try {
        sendAgreement();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("session %1: no protection agreed: %2").arg(id()).arg(QString::fromUtf8(e.what())));
        closeSession(QStringLiteral("agreement failed"));
        return;
    }
    // While paused, startNextJob holds every job back, including the identity load, until
    // resumeWork.
    if (m_server->isPaused())
        sendCodedMessage(services::kPause, QString());
}

void ServerSession::sendAgreement()
{
    const ServerConfig& config = m_server->config();
    ParamList list;
    list.addBoolean(QStringLiteral("COMPRESSION"), config.compression);
    list.addDateTime(QStringLiteral("CONNECTTIME"), m_identity.connectTime);
    list.addInteger(QStringLiteral("ENCRYPTION"), config.encryptionMode);
    list.addString(QStringLiteral("CurrentVersion"), config.currentVersion);
    list.addString(QStringLiteral("AlternateConnections"), config.alternateConnections);
    // The agreement itself still goes out under the old settings. The hooks switch only after it
    // is sent, and compression waits for the client's kEncryption answer.
    send(wire::CodedParamList{services::kEncryption, 0, false, list});
    // From here on every message to the client is protected as agreed. Compression starts when
    // the client has confirmed it.
    m_wire->hooks().configure(config.encryptionMode, m_identity.connectTime, m_identity.appName, m_identity.version,
                              m_fullUserName);
}

void ServerSession::onCodedMessage(const wire::CodedMessage& message)
{
    if (message.number == services::kHeartbeat)
        sendCodedMessage(services::kHeartbeat, QStringLiteral("HeartBeat"));
}

void ServerSession::reply(const wire::CodedParamList& request, const ParamList& params)
{
    if (request.requestId == 0)
        return; // nobody waits
    send(wire::CodedParamList{request.number, request.requestId, true, params});
}

void ServerSession::replyError(quint32 requestId, qint32 code, const QString& message)
{
    send(wire::Error{requestId, code, message, QString()});
}

void ServerSession::enqueueService(const wire::CodedParamList& request,
                                   std::function<ParamList(PGconn*, const SessionIdentity&, const ParamList&)> service)
{
    auto link = m_link;
    DataServer* server = m_server;
    // The identity is copied now, so the service sees the session as it was at the request, even
    // if the session changes later.
    const SessionIdentity who = m_identity;
    enqueue(m_server->servicePool(), [server, link, who, request, service](PGconn* conn) {
        wire::Message out;
        try {
            if (!conn)
                throw HbError(QStringLiteral("The database is not reachable"));
            out = wire::CodedParamList{request.number, request.requestId, true, service(conn, who, request.params)};
        } catch (const HbError& e) {
            logLine(QStringLiteral("session %1: list %2 failed: %3").arg(who.sessionId).arg(request.number).arg(e.message()));
            out = wire::Error{request.requestId, kErrorDatabase, e.message(), QString()};
        }
        // With request id 0 the service still runs for its side effects, but its answer or error
        // is discarded.
        if (request.requestId == 0)
            return;
        // The result goes back by session id. If the session is gone by then, server->post has no
        // session to hand it to.
        server->post(link->id(), [out = std::move(out)](ServerSession& s) mutable { s.deliver(std::move(out)); });
    });
}

void ServerSession::onCodedList(const wire::CodedParamList& list)
{
    using namespace services;
    switch (list.number) {
    case kServerTime:
        reply(list, serverTime());
        return;
    case kEncryption:
        // Compression turns on only if this server allows it and the client agrees.
        if (const ParamItem* item = list.params.findParam(QStringLiteral("COMPRESSION")))
            m_wire->hooks().setCompression(m_server->config().compression && item->asBoolean());
        return;
    case kActivity: {
        const ParamItem* item = list.params.findParam(QStringLiteral("WhyString"));
        // A missing WhyString clears the activity, rather than keeping the old one.
        m_activity = item ? item->asString() : QString();
        const QString text = m_activity;
        enqueueService(list, [text](PGconn* conn, const SessionIdentity& who, const ParamList&) {
            updateActivity(conn, who, text);
            return ParamList();
        });
        return;
    }
    case kExceptionReport: {
        const ParamItem* context = list.params.findParam(QStringLiteral("Context"));
        logLine(QStringLiteral("session %1 %2\\%3: exception report: %4")
                    .arg(id())
                    .arg(m_identity.domain, m_identity.userName, context ? context->asString() : QString()));
        enqueueService(list, [](PGconn* conn, const SessionIdentity& who, const ParamList& params) {
            recordException(conn, who, params);
            return ParamList();
        });
        return;
    }
    case kChangePassword:
        enqueueService(list, [](PGconn* conn, const SessionIdentity& who, const ParamList& params) {
            const ParamList result = changePassword(conn, who, params);
            logLine(QStringLiteral("session %1 %2\\%3: password change result %4")
                        .arg(who.sessionId)
                        .arg(who.domain, who.userName)
                        .arg(result.item(0).asInteger()));
            return result;
        });
        return;
    case kSettingsUpload:
        enqueueService(list, &uploadSettings);
        return;
    case kSettingsDownload:
        enqueueService(list, &downloadSettings);
        return;
    case kZipDecode:
        enqueueService(list, [](PGconn* conn, const SessionIdentity&, const ParamList& params) {
            return decodeZip(conn, params);
        });
        return;
    case kVinDecode:
        enqueueService(list, [](PGconn* conn, const SessionIdentity&, const ParamList& params) {
            return decodeVin(conn, params, QDate::currentDate().year());
        });
        return;
    default:
        // An unknown list with request id 0 is ignored, since nobody waits for it.
        if (list.requestId != 0)
            replyError(list.requestId, kErrorRequest, QStringLiteral("The server offers no service %1").arg(list.number));
        return;
    }
}

void ServerSession::enqueueStatement(
    quint32 requestId, std::function<void(PGconn*, const StatementRunner::Emit&, const StatementRunner::Running&)> run)
{
    auto link = m_link;
    DataServer* server = m_server;
    const int timeoutMs = server->config().statementTimeoutMs;
    enqueue(m_server->clientPool(), [server, link, requestId, timeoutMs, run = std::move(run)](PGconn* conn) {
        const StatementRunner::Emit sink = [server, link](wire::Message&& out) {
            // Each row batch takes a slot first, so the worker stalls while kMaxBatchesInFlight
            // batches are unsent. A closed link makes acquireBatch fail, and the batch is dropped.
            if (std::holds_alternative<wire::ResultRows>(out) && !link->acquireBatch())
                return;
            server->post(link->id(), [out = std::move(out)](ServerSession& s) mutable { s.deliver(std::move(out)); });
        };
        const StatementRunner::Running running = [link](PGconn* c) { link->setRunning(c); };
        // The identity is read when the job runs, not when it was queued, so the identity loaded
        // by the first job applies to every later request.
        runInRequestScope(conn, link->requestIdentity(), timeoutMs, requestId, sink,
                          [&](const StatementRunner::Emit& scoped) { run(conn, scoped, running); });
    });
}

void ServerSession::loadRequestIdentity()
{
    auto link = m_link;
    const SessionIdentity who = m_identity;
    // Queued before any request of the session, so every statement already runs as this caller.
    enqueue(m_server->servicePool(), [link, who](PGconn* conn) {
        RequestIdentity identity;
        try {
            if (!conn)
                throw HbError(QStringLiteral("The database is not reachable"));
            // On success, the identity comes from services::requestIdentity. The catch below keeps
            // only the user fields, so domainId stays -1.
            identity = services::requestIdentity(conn, who);
        } catch (const HbError& e) {
            // Without it the session's statements see no domain-owned rows: safe, and logged.
            logLine(QStringLiteral("session %1: rights not loaded: %2").arg(who.sessionId).arg(e.message()));
            identity.appUserId = who.appUserId;
            identity.userName = who.userName;
            identity.loginDomain = who.domain;
        }
        link->setRequestIdentity(std::move(identity));
    });
}

void ServerSession::enqueue(DbPool* pool, std::function<void(PGconn*)> work)
{
    m_jobs.push_back(Job{pool, std::move(work)});
    // Queued work starts at once if nothing else is running for this session.
    startNextJob();
}

void ServerSession::startNextJob()
{
    // Jobs start only for a logged-in session on an unpaused server. Jobs held back here are
    // started later by jobFinished or resumeWork.
    if (m_jobRunning || m_jobs.empty() || m_state != State::LoggedIn || m_server->isPaused())
        return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_jobRunning = true;
    auto link = m_link;
    DataServer* server = m_server;
    job.pool->submit([server, link, work = std::move(job.work)](PGconn* conn) {
        // Work for a closed session is skipped, but jobFinished is still posted so the queue keeps
        // moving.
        if (!link->isClosed()) {
            try {
                work(conn);
            } catch (const std::exception& e) {
                // Exceptions are logged and swallowed on the pool thread, and no reply reaches the
                // client from here.
                logLine(QStringLiteral("session %1: request failed: %2").arg(link->id()).arg(QString::fromUtf8(e.what())));
            }
        }
        server->post(link->id(), [](ServerSession& s) { s.jobFinished(); });
    });
}

void ServerSession::jobFinished()
{
    m_jobRunning = false;
    startNextJob();
}

void ServerSession::resumeWork()
{
    startNextJob();
}

void ServerSession::deliver(wire::Message&& message)
{
    if (const auto* error = std::get_if<wire::Error>(&message)) {
        logLine(QStringLiteral("session %1 %2\\%3: error: %4")
                    .arg(id())
                    .arg(m_identity.domain, m_identity.userName, error->message));
    }
    const bool isBatch = std::holds_alternative<wire::ResultRows>(message);
    send(message);
    if (isBatch) {
        // When the socket backlog is still small, the slot is freed at once. Otherwise
        // onBytesWritten frees it as the backlog drains, which keeps at most kMaxBatchesInFlight
        // batches buffered.
        if (m_socket->bytesToWrite() < kSocketHighWater)
            m_link->releaseBatch();
        else
            ++m_deferredReleases;
    }
}

} // namespace hb::server
