/*
 * Runs queued tasks on a fixed set of worker threads, each with one libpq connection opened with
 * the pool's setup statements. start() opens each connection before its thread starts. run() takes
 * tasks from the shared deque under m_mutex, has ensureConnection() check the connection or reopen
 * it, runs the task, and rolls back any transaction the task left open. Thread-local flags let a
 * task ask for one more run on a new connection. stop() sets m_stopping, wakes both condition
 * variables and joins every thread before it closes that thread's connection.
 */
#include "DbPool.h"

#include "ServerLog.h"

#include <libpq-fe.h>

#include <cerrno>
#include <chrono>
#include <poll.h>

namespace hb::server {

// The connection is used only by its own thread; stop() touches it only after that thread has been
// joined.
struct DbPool::Worker
{
    std::thread thread;
    PGconn* conn = nullptr;
};

// The error is written only on failure. A failed setup statement closes the connection, so the
// caller gets either a connection with all setup done or nullptr.
PGconn* openConnection(const QString& conninfo, const QStringList& setup, QString* error)
{
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    // Matches the connection's encoding to the UTF-8 text that the pool sends with toUtf8() and
    // reads with fromUtf8().
    PQsetClientEncoding(conn, "UTF8");
    for (const QString& statement : setup) {
        PGresult* r = PQexec(conn, statement.toUtf8().constData());
        // A setup statement that returns rows still counts as done.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ok) {
            PQfinish(conn);
            return nullptr;
        }
    }
    return conn;
}

namespace {
// One pair per worker thread, so a retry request only affects the task on that thread; run() sets
// both before each round and clears them after the task.
thread_local bool t_retryWanted = false;
thread_local bool t_isRetry = false;
} // namespace

// A request made during the second run is dropped, so a task runs at most twice.
void DbPool::retryOnNewConnection()
{
    if (!t_isRetry)
        t_retryWanted = true;
}

bool DbPool::isRetry()
{
    return t_isRetry;
}

bool idleConnectionAlive(PGconn* conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    // An idle connection has nothing to read unless the server has spoken on its own: a notice, a parameter
    // change, or the error and the end of file of a session that the server ended.
    for (int round = 0; round < 3; ++round) {
        pollfd p{};
        p.fd = PQsocket(conn);
        if (p.fd < 0)
            return false;
        p.events = POLLIN;
        // A zero timeout: the check never blocks.
        const int n = ::poll(&p, 1, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return errno == EINTR;
        if (p.revents & (POLLERR | POLLNVAL))
            return false;
        // Reads what is there; at the end of file libpq marks the connection bad.
        if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)
            return false;
        // Notifications that were read are freed so they do not pile up on an idle connection.
        while (PGnotify* note = PQnotifies(conn))
            PQfreemem(note);
        // Tested after the input is consumed, so that data sent just before the hang-up still
        // reaches libpq.
        if (p.revents & POLLHUP)
            return false;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

// A size below 1 becomes 1, so a pool always has at least one worker.
DbPool::DbPool(QString name, QString conninfo, int size, QStringList setupStatements)
    : m_name(std::move(name)), m_conninfo(std::move(conninfo)), m_size(std::max(1, size)),
      m_setup(std::move(setupStatements))
{
}

DbPool::~DbPool()
{
    stop();
}

PGconn* DbPool::connect(QString* error) const
{
    return openConnection(m_conninfo, m_setup, error);
}

bool DbPool::start(QString* error)
{
    // On the first failed connection, stop() joins the threads already started and closes their
    // connections, so a failed start leaves nothing open.
    for (int i = 0; i < m_size; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->conn = connect(error);
        if (!worker->conn) {
            stop();
            return false;
        }
        Worker* w = worker.get();
        m_workers.push_back(std::move(worker));
        // w stays valid after the move, because the vector owns the Worker through its unique_ptr.
        w->thread = std::thread([this, w] { run(w); });
    }
    return true;
}

void DbPool::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_stopWake.notify_all();
    // Joining first means no task is still using a connection when it is finished. A running task
    // completes, but queued tasks that have not started never run.
    for (auto& w : m_workers) {
        if (w->thread.joinable())
            w->thread.join();
        if (w->conn)
            PQfinish(w->conn);
        w->conn = nullptr;
    }
    m_workers.clear();
}

void DbPool::submit(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

int DbPool::pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

int DbPool::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

PGconn* DbPool::ensureConnection(Worker* worker)
{
    if (idleConnectionAlive(worker->conn))
        return worker->conn;
    if (worker->conn) {
        logLine(QStringLiteral("database %1: connection lost, reconnecting").arg(m_name));
        PQfinish(worker->conn);
        worker->conn = nullptr;
    }
    using Clock = std::chrono::steady_clock;
    const auto nowMs = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    };
    // With the default 15000 ms, a worker retries every 250 ms for up to 15 s. Once the outage is
    // more than 15 s old, deadline 0 ends the loop after the first failed attempt.
    qint64 deadline = nowMs() + m_reconnectWaitMs;
    {
        // Down for longer than the wait already: one attempt per task, so that queued work fails fast.
        std::lock_guard lock(m_mutex);
        if (m_downSinceMs != 0 && nowMs() - m_downSinceMs > m_reconnectWaitMs)
            deadline = 0;
    }
    QString error;
    for (;;) {
        worker->conn = connect(&error);
        if (worker->conn) {
            std::lock_guard lock(m_mutex);
            if (m_downSinceMs != 0)
                logLine(QStringLiteral("database %1: reachable again").arg(m_name));
            m_downSinceMs = 0;
            return worker->conn;
        }
        {
            std::unique_lock lock(m_mutex);
            // The first worker to fail marks the start of the outage; all workers share this time
            // under m_mutex.
            if (m_downSinceMs == 0)
                m_downSinceMs = nowMs();
            if (m_stopping || nowMs() >= deadline)
                break;
            // Waiting on m_stopWake instead of sleeping lets stop() end the wait at once.
            m_stopWake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stopping; });
            if (m_stopping)
                break;
        }
    }
    logLine(QStringLiteral("database %1: reconnect failed: %2").arg(m_name, error));
    return nullptr;
}

void DbPool::run(Worker* worker)
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            // Stopping takes precedence over a non-empty queue, so pending tasks are dropped.
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            // m_busy includes the time a worker spends reconnecting, not just the time spent
            // running the task.
            ++m_busy;
        }
        // A second round happens only when the task called retryOnNewConnection() and its
        // connection is no longer OK afterwards.
        for (int round = 0; round < 2; ++round) {
            t_retryWanted = false;
            t_isRetry = round > 0;
            if (!ensureConnection(worker)) {
                // No connection: the task still runs so that it can report the failure to its session.
                try {
                    task(nullptr);
                } catch (...) {
                }
                break;
            }
            try {
                task(worker->conn);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("database %1: task failed: %2").arg(m_name, QString::fromUtf8(e.what())));
            } catch (...) {
                logLine(QStringLiteral("database %1: task failed").arg(m_name));
            }
            // Leaves the connection idle for the next task. This is skipped on a broken
            // connection, which ensureConnection() replaces before the next task.
            if (PQstatus(worker->conn) == CONNECTION_OK && PQtransactionStatus(worker->conn) != PQTRANS_IDLE) {
                PGresult* r = PQexec(worker->conn, "ROLLBACK");
                PQclear(r);
            }
            if (!t_retryWanted || PQstatus(worker->conn) == CONNECTION_OK)
                break;
            logLine(QStringLiteral("database %1: connection lost before the request went out; running it again on a "
                                   "new connection")
                        .arg(m_name));
        }
        t_retryWanted = false;
        t_isRetry = false;
        // m_busy is shared with busy() on other threads, so it changes only under the lock.
        std::lock_guard lock(m_mutex);
        --m_busy;
    }
}

} // namespace hb::server
