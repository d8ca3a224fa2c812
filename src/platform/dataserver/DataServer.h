// The data server: listens for clients, owns the database pools and the sessions, and carries
// out the operator's commands (broadcast, pause, resume, redirect).
#pragma once

#include "AdminChannel.h"
#include "ServerConfig.h"
#include "StatementRunner.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class QTcpServer;
class QTimer;

namespace hb::server {

class DbPool;
class LoginGate;
class ServerSession;

class DataServer : public QObject
{
    Q_OBJECT
public:
    explicit DataServer(ServerConfig config, QObject* parent = nullptr);
    ~DataServer() override;

    // Opens the pools (client SQL on clientConninfo; services and, separately, logins on ownerConninfo),
    // the listener and the admin socket. False with a message when any of them fails.
    bool start(const QString& ownerConninfo, const QString& clientConninfo, QString* error);
    // Closes every session and stops the pools; the server can be destroyed afterwards.
    void stop();

    quint16 port() const;
    const ServerConfig& config() const { return m_config; }
    DbPool* clientPool() const { return m_clientPool.get(); }
    DbPool* servicePool() const { return m_servicePool.get(); }
    const StatementRunner& runner() const { return *m_runner; }
    const dialect::Rewriter& rewriter() const { return *m_rewriter; }
    QString publicAddress() const { return m_config.effectivePublicAddress(); }

    // Runs fn with the session on the socket thread, if the session still exists then.
    // Callable from any thread.
    void post(quint64 sessionId, std::function<void(ServerSession&)> fn);

    bool isPaused() const { return m_paused; }
    int sessionCount() const { return int(m_sessions.size()); }
    int loggedInCount() const;

    // Logins wait here for their check (own connections, bounded, in turn across addresses).
    LoginGate* loginGate() const { return m_loginGate; }
    // The session with this id, nullptr when it has gone. Socket thread only.
    ServerSession* session(quint64 id) const { return m_sessions.value(id); }

    // Operator actions; each returns the number of sessions reached.
    int broadcast(const QString& message, int seconds, int kind);
    int pause();
    int resume();
    // Sends up to count logged-in sessions (all when count < 0) to target ("host:port").
    int redirect(const QString& target, int count);

    void handleAdmin(const QStringList& command, const AdminChannel::Reply& reply);

    // Comma text as the client splits it: items with blanks, commas or quotes are quoted.
    static QString commaText(const QStringList& items);

private:
    void onNewConnection();
    void onSessionFinished(quint64 id);
    QString statusText() const;

    ServerConfig m_config;
    std::unique_ptr<dialect::Rewriter> m_rewriter;
    std::unique_ptr<StatementRunner> m_runner;
    std::unique_ptr<DbPool> m_clientPool;
    std::unique_ptr<DbPool> m_servicePool;
    QTcpServer* m_listener = nullptr;
    AdminChannel* m_admin = nullptr;
    QHash<quint64, ServerSession*> m_sessions;
    LoginGate* m_loginGate = nullptr;
    quint64 m_nextSessionId = 1;
    bool m_paused = false;
    bool m_stopped = false;
};

} // namespace hb::server
