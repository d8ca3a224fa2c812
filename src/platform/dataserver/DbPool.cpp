#include "DbPool.h"

#include "ServerLog.h"

#include <libpq-fe.h>

namespace hb::server {

struct DbPool::Worker
{
    std::thread thread;
    PGconn* conn = nullptr;
};

PGconn* openConnection(const QString& conninfo, const QStringList& setup, QString* error)
{
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    PQsetClientEncoding(conn, "UTF8");
    for (const QString& statement : setup) {
        PGresult* r = PQexec(conn, statement.toUtf8().constData());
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
    for (int i = 0; i < m_size; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->conn = connect(error);
        if (!worker->conn) {
            stop();
            return false;
        }
        Worker* w = worker.get();
        m_workers.push_back(std::move(worker));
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

void DbPool::run(Worker* worker)
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_busy;
        }
        if (!worker->conn || PQstatus(worker->conn) != CONNECTION_OK) {
            if (worker->conn)
                PQfinish(worker->conn);
            QString error;
            worker->conn = connect(&error);
            if (!worker->conn)
                logLine(QStringLiteral("database %1: reconnect failed: %2").arg(m_name, error));
        }
        if (worker->conn) {
            try {
                task(worker->conn);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("database %1: task failed: %2").arg(m_name, QString::fromUtf8(e.what())));
            } catch (...) {
                logLine(QStringLiteral("database %1: task failed").arg(m_name));
            }
            if (PQstatus(worker->conn) == CONNECTION_OK && PQtransactionStatus(worker->conn) != PQTRANS_IDLE) {
                PGresult* r = PQexec(worker->conn, "ROLLBACK");
                PQclear(r);
            }
        } else {
            // No connection: the task still runs so that it can report the failure to its session.
            try {
                task(nullptr);
            } catch (...) {
            }
        }
        std::lock_guard lock(m_mutex);
        --m_busy;
    }
}

} // namespace hb::server
