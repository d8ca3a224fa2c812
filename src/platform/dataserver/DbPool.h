// A fixed set of PostgreSQL connections, each on its own worker thread, fed from one queue.
#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct pg_conn PGconn;

namespace hb::server {

// Tasks run on a worker thread with that worker's connection. A task must not throw (the pool
// catches and logs anything that escapes) and must hand its results back to the socket thread
// itself, by queued call or by value. A transaction a task leaves open is rolled back.
//
// Before each task the worker checks its connection without a round trip (its state, and whether the
// idle socket has anything to read: a server that ended the session or went away has). A connection
// found dead is reopened before the task's first statement goes out, so the task runs on the new one;
// while the database cannot be reached the worker keeps trying for the reconnect wait (it restarts in
// that time when a watchdog brings it back), then the task gets nullptr to report the failure.
class DbPool
{
public:
    using Task = std::function<void(PGconn*)>;

    DbPool(QString name, QString conninfo, int size, QStringList setupStatements = {});
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;

    // Opens every connection; false with the database's message when the first one fails.
    bool start(QString* error);
    void stop();

    // How long a worker tries to reopen a dead connection before it gives up on a task (default 15 s).
    // Once the database has been unreachable for longer than that, tasks fail after one attempt.
    void setReconnectWait(int ms) { m_reconnectWaitMs = ms; }

    void submit(Task task);

    // For a task whose connection turned out dead before anything of the request reached the database (its
    // first send failed, or a read-only check failed on a broken connection): when the task returns, the
    // pool opens a new connection and runs the task once more. Ignored on that second run (see isRetry()),
    // and when the connection is still good. Worker threads only.
    static void retryOnNewConnection();
    static bool isRetry();
    int size() const { return m_size; }
    int pending() const;
    int busy() const;

private:
    struct Worker;
    void run(Worker* worker);
    PGconn* connect(QString* error) const;
    // A usable connection for the next task: the worker's own when it is alive, else a new one.
    PGconn* ensureConnection(Worker* worker);

    const QString m_name;
    const QString m_conninfo;
    const int m_size;
    const QStringList m_setup;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_stopWake; // a worker waiting to reconnect; woken only by stop()
    std::deque<Task> m_queue;
    bool m_stopping = false;
    int m_busy = 0;
    int m_reconnectWaitMs = 15000;
    // Since when no worker could reconnect (steady clock, ms; 0 = the database was reachable last time).
    qint64 m_downSinceMs = 0;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

// Opens one connection and runs the setup statements; nullptr with a message on failure.
PGconn* openConnection(const QString& conninfo, const QStringList& setup, QString* error);

// False when an idle connection is known to be dead: a bad state, or a socket that has something to read
// although no statement runs (the server ended the session or closed the socket). No round trip.
bool idleConnectionAlive(PGconn* conn);

} // namespace hb::server
