// Runs one client request (query, statement, block, procedure call) on a pooled connection and
// turns the outcome into wire messages. Lives on a worker thread; knows nothing of sockets.
#pragma once

#include "platform/dataserver/dialect/Rewriter.h"
#include "platform/middleware/WireProtocol.h"

#include <functional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace hb::server {

// Error codes of wire::Error sent by the server.
enum ErrorCode : qint32 {
    kErrorDatabase = 1,  // the database refused the statement (message = its text, sqlState set)
    kErrorDialect = 2,   // the statement could not be translated
    kErrorRequest = 3,   // the request itself is wrong (unknown list number, second login ...)
    kErrorConnection = 4, // no database connection
    kErrorRefused = 5     // a statement the server does not run (kind, function, size); nothing was sent
};

class StatementRunner
{
public:
    // Receives each message of the answer in order. May block (flow control of result batches).
    using Emit = std::function<void(wire::Message&&)>;
    // Called with the connection just before a long statement is sent and with nullptr after it,
    // so that the caller can cancel it from another thread.
    using Running = std::function<void(PGconn*)>;

    // Statements longer than maxStatementChars are refused before any work is spent on them.
    StatementRunner(const dialect::Rewriter& rewriter, int batchRows, qsizetype batchBytes = 256 * 1024,
                    qsizetype maxStatementChars = kDefaultMaxStatementChars);

    static constexpr qsizetype kDefaultMaxStatementChars = 512 * 1024;

    void openQuery(PGconn* conn, const wire::OpenQuery& request, const Emit& sink, const Running& running = {}) const;
    void execute(PGconn* conn, const wire::Execute& request, const Emit& sink, const Running& running = {}) const;
    void callProc(PGconn* conn, const wire::CallProc& request, const Emit& sink) const;

    // Column description of a result as the client sees it: lower-case labels upper-cased,
    // timestamps as date-times, numeric as integer or float by its scale.
    static wire::ColumnInfo describeColumn(const PGresult* result, int column);
    // The wire error for a failed result (or connection): the database's text and SQLSTATE.
    static wire::Error databaseError(quint32 requestId, PGconn* conn, const PGresult* result);
    // A parameter value in the text form bound to a statement; std::nullopt is NULL.
    static std::optional<QByteArray> bindText(const ParamItem& item);
    // A returned value (text form of the column's type) as a parameter item.
    static ParamItem valueItem(const QString& name, const PGresult* result, int row, int column);

private:
    // The translation of a client text, or an error sent to sink (and std::nullopt).
    std::optional<dialect::Translation> translate(quint32 requestId, const QString& sql, const Emit& sink) const;
    bool streamQuery(PGconn* conn, quint32 requestId, const QString& sql, const QStringList& bindNames,
                     const ParamList& binds, const Emit& sink, const Running& running) const;

    const dialect::Rewriter& m_rewriter;
    int m_batchRows;
    qsizetype m_batchBytes;
    qsizetype m_maxStatementChars;
};

} // namespace hb::server
