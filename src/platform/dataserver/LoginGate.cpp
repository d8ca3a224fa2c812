/*
 * Admits login attempts from sessions, queues them per peer address, and checks them on a pool of
 * login connections of its own, serving addresses round robin. submit() counts the attempt for
 * back-off, applies the global and per-address limits, stores an Entry and calls dispatch().
 * dispatch() starts checks while workers are free, and each result comes back on the gate's thread
 * as a queued call to checked(). checked() hands the result to the session or cleans up an
 * abandoned attempt. An entry counts against the limits from submit() until release() or remove()
 * frees it.
 */
#include "LoginGate.h"

#include "DataServer.h"
#include "DbPool.h"
#include "ServerLog.h"
#include "ServerSession.h"
#include "platform/middleware/HbError.h"

#include <libpq-fe.h>

#include <algorithm>

namespace hb::server {

namespace {

// The back-off counters forget everything when they grow this large (many addresses, many names).
constexpr int kMaxTrackedKeys = 10000;

// With more than 10000 keys, the next attempt empties the table, so every address and account
// starts again at one.
void countAttempt(QHash<QString, int>& counts, const QString& key)
{
    if (counts.size() > kMaxTrackedKeys)
        counts.clear();
    ++counts[key];
}

} // namespace

LoginGate::LoginGate(DataServer* server, Limits limits, QObject* parent)
    : QObject(parent), m_server(server), m_limits(limits)
{
    setObjectName(QStringLiteral("loginGate"));
}

LoginGate::~LoginGate()
{
    stop();
}

bool LoginGate::start(const QString& conninfo, int reconnectWaitMs, QString* error)
{
    // The worker count comes from Limits, and the pool runs no setup statements.
    m_pool = std::make_unique<DbPool>(QStringLiteral("login"), conninfo, m_limits.workers);
    m_pool->setReconnectWait(reconnectWaitMs);
    return m_pool->start(error);
}

void LoginGate::stop()
{
    // Workers finish the check they are on; its answer is dropped with this object.
    if (m_pool)
        m_pool->stop();
}

int LoginGate::size() const
{
    return m_pool ? m_pool->size() : 0;
}

int LoginGate::queued() const
{
    int n = 0;
    for (const auto& q : m_queues)
        n += int(q.size());
    return n;
}

QString LoginGate::accountKey(const SessionIdentity& who)
{
    return who.domain.toUpper() + QLatin1Char('\\') + who.userName.toUpper();
}

void LoginGate::logAttempt(const SessionIdentity& who, const QString& outcome)
{
    logLine(QStringLiteral("session %1 %2: login %3 for %4\\%5")
                .arg(who.sessionId)
                .arg(who.address, outcome, who.domain, who.userName));
}

LoginGate::Admission LoginGate::submit(const SessionIdentity& who, const QString& password,
                                       std::shared_ptr<SessionLink> link)
{
    // Every attempt counts from its start, also one that is refused or whose client leaves.
    countAttempt(m_addressAttempts, who.address);
    countAttempt(m_accountAttempts, accountKey(who));
    // m_entries holds queued, checking and answering attempts alike, so all three count towards
    // maxPending.
    if (m_entries.size() >= m_limits.maxPending) {
        logAttempt(who, QStringLiteral("refused (too many logins pending)"));
        return Admission::RefusedFull;
    }
    if (m_perAddress.value(who.address) >= m_limits.maxPendingPerAddress) {
        logAttempt(who, QStringLiteral("refused (too many logins pending from this address)"));
        return Admission::RefusedAddress;
    }
    m_entries.insert(who.sessionId, Entry{who, password, std::move(link), Phase::Queued});
    ++m_perAddress[who.address];
    // An address joins m_turns only when its queue is empty, and dispatch() puts it back only
    // while its queue still has ids, so it appears there at most once.
    std::deque<quint64>& queue = m_queues[who.address];
    if (queue.empty())
        m_turns.push_back(who.address);
    queue.push_back(who.sessionId);
    dispatch();
    return Admission::Queued;
}

void LoginGate::dispatch()
{
    if (!m_pool)
        return;
    // m_running counts checks handed to the pool that checked() has not yet seen. Example with A
    // holding 3 attempts and B holding 1: turns [A,B] gives the order A1, B1, A2, A3.
    while (m_running < m_pool->size() && !m_turns.empty()) {
        // Round robin: one attempt of the address whose turn it is, then the address goes to the back.
        const QString address = m_turns.front();
        m_turns.pop_front();
        auto queue = m_queues.find(address);
        // A turn whose queue is gone or empty is dropped without using a worker.
        if (queue == m_queues.end() || queue->empty()) {
            if (queue != m_queues.end())
                m_queues.erase(queue);
            continue;
        }
        const quint64 id = queue->front();
        queue->pop_front();
        if (queue->empty())
            m_queues.erase(queue);
        else
            m_turns.push_back(address);

        auto it = m_entries.find(id);
        // An id whose entry has already been removed is skipped.
        if (it == m_entries.end())
            continue;
        if (it->link->isClosed()) {
            // Not checked: no hash is spent on a client that is not there to hear the answer.
            logAttempt(it->who, QStringLiteral("abandoned (the client left before its turn; not checked)"));
            remove(id);
            continue;
        }
        it->phase = Phase::Checking;
        ++m_running;
        const SessionIdentity who = it->who;
        const QString password = it->password;
        std::shared_ptr<SessionLink> link = it->link;
        // The entry stops holding the password once the task has it.
        it->password.clear();
        // The pool is stopped (its workers joined) before this object goes, so `this` outlives the task.
        m_pool->submit([this, who, password, link](PGconn* conn) {
            qint64 userId = -1;
            bool abandoned = false;
            bool failed = false;
            // Checked again on the worker, because the client may have left while the task waited
            // in the pool queue.
            if (link->isClosed()) {
                abandoned = true;
            } else if (!conn) {
                failed = true;
            } else {
                try {
                    userId = services::verifyLogin(conn, who.domain, who.userName, password);
                } catch (const HbError& e) {
                    // Only an error on a connection that is now broken, on the first run, is
                    // retried. Returning without the queued call means checked() is reached once,
                    // from the second run.
                    if (PQstatus(conn) != CONNECTION_OK && !DbPool::isRetry()) {
                        // The check only reads: once more on a new connection, and no answer from this run.
                        DbPool::retryOnNewConnection();
                        return;
                    }
                    failed = true;
                    logLine(QStringLiteral("session %1: login check failed: %2").arg(who.sessionId).arg(e.message()));
                }
                // Activity is recorded only for a good check whose client is still there; a
                // recording error is logged and does not fail the login.
                if (userId >= 0 && !link->isClosed()) {
                    SessionIdentity loggedIn = who;
                    loggedIn.appUserId = userId;
                    try {
                        services::recordActivity(conn, loggedIn, who.appName);
                    } catch (const HbError& e) {
                        logLine(QStringLiteral("session %1: activity not recorded: %2")
                                    .arg(who.sessionId)
                                    .arg(e.message()));
                    }
                }
            }
            // Every path except the retry return posts exactly once, which keeps m_running in step
            // with the checks in the pool.
            QMetaObject::invokeMethod(
                this, [this, id = who.sessionId, userId, abandoned, failed] { checked(id, userId, abandoned, failed); },
                Qt::QueuedConnection);
        });
    }
}

void LoginGate::checked(quint64 sessionId, qint64 userId, bool abandoned, bool databaseFailed)
{
    // Decremented whatever the outcome, since one check has left the pool and its worker is free
    // for dispatch().
    --m_running;
    auto it = m_entries.find(sessionId);
    if (it == m_entries.end()) {
        dispatch();
        return;
    }
    const SessionIdentity who = it->who;
    ServerSession* session = m_server->session(sessionId);
    // A session that is gone, or no longer verifying, cannot take the answer. If its check
    // succeeded anyway, the activity row it recorded is removed on the service pool.
    if (abandoned || !session || session->state() != ServerSession::State::Verifying) {
        logAttempt(who, abandoned ? QStringLiteral("abandoned (the client left before its turn; not checked)")
                                  : QStringLiteral("abandoned (the client left during the check)"));
        if (userId >= 0 && m_server->servicePool()) {
            SessionIdentity loggedIn = who;
            loggedIn.appUserId = userId;
            m_server->servicePool()->submit([loggedIn](PGconn* conn) {
                try {
                    if (conn)
                        services::removeActivity(conn, loggedIn);
                } catch (const HbError&) {
                }
            });
        }
        remove(sessionId);
        dispatch();
        return;
    }
    if (databaseFailed)
        logAttempt(who, QStringLiteral("not checked (the database is not reachable)"));
    // The entry stays in Answering, and keeps counting towards the limits, until the session calls
    // release().
    it->phase = Phase::Answering;
    session->loginChecked(userId);
    dispatch();
}

void LoginGate::release(quint64 sessionId)
{
    auto it = m_entries.find(sessionId);
    // Waiting and running attempts stay until their turn ends: they still count towards the limits.
    if (it == m_entries.end() || it->phase != Phase::Answering)
        return;
    remove(sessionId);
}

void LoginGate::remove(quint64 sessionId)
{
    auto it = m_entries.find(sessionId);
    if (it == m_entries.end())
        return;
    const QString address = it->who.address;
    m_entries.erase(it);
    auto count = m_perAddress.find(address);
    // Addresses whose count drops to zero are erased, so the table holds only addresses with
    // pending attempts.
    if (count != m_perAddress.end() && --count.value() <= 0)
        m_perAddress.erase(count);
}

int LoginGate::failedDelay(const SessionIdentity& who) const
{
    // With the default 1000 ms and cap 10000: 1 attempt gives 1000 ms, 3 give 4000 ms, and 5 give
    // 16000 ms, capped to 10000. The clamp at 16 keeps the shift small.
    const int attempts =
        std::clamp(std::max(m_addressAttempts.value(who.address), m_accountAttempts.value(accountKey(who))), 1, 16);
    const qint64 delay = qint64(m_limits.failedDelayMs) << (attempts - 1);
    return int(std::min<qint64>(delay, m_limits.failedDelayMaxMs));
}

void LoginGate::succeeded(const SessionIdentity& who)
{
    // Only this address and account are reset; other keys keep their counts.
    m_addressAttempts.remove(who.address);
    m_accountAttempts.remove(accountKey(who));
}

} // namespace hb::server
