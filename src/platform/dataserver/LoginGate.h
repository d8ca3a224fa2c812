// Where logins wait for their check. Logins have connections of their own (nothing else runs on them),
// a bounded number of them may wait, and they are served in turn across peer addresses, so that one
// address sending many logins cannot hold back another address's login.
#pragma once

#include "SessionServices.h"

#include <QHash>
#include <QObject>

#include <deque>
#include <memory>

namespace hb::server {

class DataServer;
class DbPool;
class SessionLink;

class LoginGate : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int workers = 2;              // login connections
        int maxPending = 1024;        // attempts waiting, being checked or awaiting their answer
        int maxPendingPerAddress = 64; // the same for one peer address
        int failedDelayMs = 1000;     // answer delay of a failed login, doubled per further attempt
        int failedDelayMaxMs = 10000;
    };

    enum class Admission
    {
        Queued,
        RefusedAddress,
        RefusedFull
    };

    LoginGate(DataServer* server, Limits limits, QObject* parent = nullptr);
    ~LoginGate() override;

    // Opens the login connections (owner role); false with the database's message.
    bool start(const QString& conninfo, int reconnectWaitMs, QString* error);
    void stop();

    // A login from a session. Counts for the back-off of its address and of its account at once, whatever
    // becomes of it. Queued: the session hears of the result through loginChecked(); refused: the session
    // answers at once.
    Admission submit(const SessionIdentity& who, const QString& password, std::shared_ptr<SessionLink> link);
    // The session answered its login or went away: its place is free. Idempotent.
    void release(quint64 sessionId);

    // Answer delay of a failed login: grows with the attempts of its address and of its account since
    // their last good login.
    int failedDelay(const SessionIdentity& who) const;
    // A good login resets the back-off of its address and its account.
    void succeeded(const SessionIdentity& who);

    int pending() const { return int(m_entries.size()); }
    int queued() const;
    int checking() const { return m_running; }
    int size() const;

    // "DOMAIN\USER", the account key of the back-off.
    static QString accountKey(const SessionIdentity& who);

private:
    enum class Phase
    {
        Queued,
        Checking,
        Answering
    };
    struct Entry
    {
        SessionIdentity who;
        QString password;
        std::shared_ptr<SessionLink> link;
        Phase phase = Phase::Queued;
    };

    void dispatch();
    void checked(quint64 sessionId, qint64 userId, bool abandoned, bool databaseFailed);
    void remove(quint64 sessionId);
    static void logAttempt(const SessionIdentity& who, const QString& outcome);

    DataServer* m_server;
    Limits m_limits;
    std::unique_ptr<DbPool> m_pool;
    QHash<quint64, Entry> m_entries;              // every pending attempt, by session
    QHash<QString, std::deque<quint64>> m_queues; // waiting attempts of each address, oldest first
    std::deque<QString> m_turns;                  // addresses with waiting attempts, next turn first
    QHash<QString, int> m_perAddress;             // pending attempts of each address
    QHash<QString, int> m_addressAttempts;        // attempts since the last good login, per address
    QHash<QString, int> m_accountAttempts;        // the same per account
    int m_running = 0;
};

} // namespace hb::server
