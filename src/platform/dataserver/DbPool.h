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
// itself, by queued call or by value. A connection found broken is reopened before the next task;
// a transaction a task leaves open is rolled back.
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

    void submit(Task task);
    int size() const { return m_size; }
    int pending() const;
    int busy() const;

private:
    struct Worker;
    void run(Worker* worker);
    PGconn* connect(QString* error) const;

    const QString m_name;
    const QString m_conninfo;
    const int m_size;
    const QStringList m_setup;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    bool m_stopping = false;
    int m_busy = 0;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

// Opens one connection and runs the setup statements; nullptr with a message on failure.
PGconn* openConnection(const QString& conninfo, const QStringList& setup, QString* error);

} // namespace hb::server
