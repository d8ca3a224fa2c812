// One client connection of the data server: login, heartbeat, services, and the client's
// statements, which run one after the other on the worker pools while the socket stays responsive.
#pragma once

#include "RequestScope.h"
#include "SessionServices.h"
#include "platform/middleware/WireConnection.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QTcpSocket;
class QTimer;
typedef struct pg_conn PGconn;
typedef struct pg_cancel PGcancel;

namespace hb::server {

class DataServer;
class DbPool;

// What a session shares with the worker running its request: whether the session still exists,
// flow control of result batches, and the running statement to cancel when the client leaves.
class SessionLink
{
public:
    explicit SessionLink(quint64 id) : m_id(id) {}
    ~SessionLink();

    quint64 id() const { return m_id; }

    // Worker side. acquireBatch waits while too many batches are on their way to the socket;
    // false when the session has closed (the rest of the result is not wanted any more).
    bool acquireBatch();
    void setRunning(PGconn* conn);
    bool isClosed();

    // Socket side.
    void releaseBatch();
    void close();

    // Who the session's requests run as; set once after the login, read by every request.
    void setRequestIdentity(RequestIdentity identity);
    RequestIdentity requestIdentity();

private:
    static constexpr int kMaxBatchesInFlight = 4;
    const quint64 m_id;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closed = false;
    int m_inFlight = 0;
    PGcancel* m_cancel = nullptr;
    RequestIdentity m_requestIdentity;
};

class ServerSession : public QObject
{
    Q_OBJECT
public:
    enum class State { AwaitingLogin, Verifying, LoggedIn, Closing };

    ServerSession(DataServer* server, quint64 id, QTcpSocket* socket);
    ~ServerSession() override;

    quint64 id() const { return m_identity.sessionId; }
    State state() const { return m_state; }
    bool isLoggedIn() const { return m_state == State::LoggedIn; }
    // True once a login was taken up: from then on the session may own a row of the activity table.
    bool loginStarted() const { return m_loginStarted; }
    const SessionIdentity& identity() const { return m_identity; }
    QString activity() const { return m_activity; }
    QString peerAddress() const { return m_identity.address; }

    void sendCodedMessage(int number, const QString& text);
    void sendBroadcast(const QString& text);
    // Closes the connection after what is queued for the client has been written.
    void closeSession(const QString& reason);
    // Starts queued requests again (after a server pause ended).
    void resumeWork();

    // Called on the socket thread with what a worker produced for this session.
    void deliver(wire::Message&& message);
    void jobFinished();
    void loginChecked(qint64 appUserId);

signals:
    void finished(quint64 id);

private:
    void onMessage(const wire::Message& message);
    void handleMessage(const wire::Message& message);
    void onLogin(const wire::Login& login);
    void onCodedMessage(const wire::CodedMessage& message);
    void onCodedList(const wire::CodedParamList& list);
    void onBytesWritten();
    void onDisconnected();
    void send(const wire::Message& message);
    void reply(const wire::CodedParamList& request, const ParamList& params);
    void replyError(quint32 requestId, qint32 code, const QString& message);
    void sendAgreement();

    // Requests that need the database run one at a time, in the order the client sent them.
    void enqueue(DbPool* pool, std::function<void(PGconn*)> work);
    // A client statement: runs on the client pool inside the caller's request transaction.
    void enqueueStatement(quint32 requestId,
                          std::function<void(PGconn*, const StatementRunner::Emit&, const StatementRunner::Running&)> run);
    // After a verified login: what the caller may see (login domain number, all domains) for its requests.
    void loadRequestIdentity();
    void startNextJob();
    // A service that answers a send-and-wait list with a list (or an error).
    void enqueueService(const wire::CodedParamList& request,
                        std::function<ParamList(PGconn*, const SessionIdentity&, const ParamList&)> service);

    DataServer* m_server;
    QTcpSocket* m_socket;
    WireConnection* m_wire;
    QTimer* m_loginTimer;
    std::shared_ptr<SessionLink> m_link;
    SessionIdentity m_identity;
    State m_state = State::AwaitingLogin;
    QString m_activity;
    QString m_fullUserName; // "domain\user" as sent at login (part of the key material)

    struct Job
    {
        DbPool* pool;
        std::function<void(PGconn*)> work;
    };
    std::deque<Job> m_jobs;
    bool m_jobRunning = false;
    int m_deferredReleases = 0;
    bool m_finishedEmitted = false;
    bool m_loginStarted = false;
};

} // namespace hb::server
