/*
 * A thin libpq layer: a connection owner plus free functions that run SQL on any PGconn. They turn
 * each failed result into an HbError and return rows as string lists, with NULL cells and
 * parameters mapped to null QStrings.
 */
#include "PgConnection.h"

#include "platform/middleware/HbError.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace hb::db {

namespace {

struct ResultDeleter
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString connError(PGconn* conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

void checkResult(PGconn* conn, PGresult* res)
{
    const ExecStatusType st = PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY)
        return;
    // The primary message with its detail, hint and the innermost place; not the whole statement text, which
    // the full message repeats for errors inside functions.
    QString msg;
    // A null result reports PGRES_FATAL_ERROR, and the connection's own message is then used
    // instead.
    if (res) {
        auto field = [res](int code) { return QString::fromUtf8(PQresultErrorField(res, code)).trimmed(); };
        msg = field(PG_DIAG_MESSAGE_PRIMARY);
        if (!field(PG_DIAG_MESSAGE_DETAIL).isEmpty())
            msg += QStringLiteral(" (") + field(PG_DIAG_MESSAGE_DETAIL) + QLatin1Char(')');
        if (!field(PG_DIAG_MESSAGE_HINT).isEmpty())
            msg += QStringLiteral(" Hint: ") + field(PG_DIAG_MESSAGE_HINT);
        // Example shape: "Database error: <primary> (<detail>) Hint: <hint> [<first context
        // line>]", with missing parts left out.
        const QString context = field(PG_DIAG_CONTEXT).section(QLatin1Char('\n'), 0, 0);
        if (!context.isEmpty())
            msg += QStringLiteral(" [") + context + QLatin1Char(']');
    }
    if (msg.isEmpty())
        msg = connError(conn);
    throw HbError(QStringLiteral("Database error: %1").arg(msg));
}

QList<QStringList> collect(PGresult* res)
{
    QList<QStringList> rows;
    const int n = PQntuples(res);
    const int cols = PQnfields(res);
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        QStringList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row << (PQgetisnull(res, r, c) ? QString() : QString::fromUtf8(PQgetvalue(res, r, c)));
        rows << row;
    }
    return rows;
}

} // namespace

PgConnection::PgConnection(const QString& conninfo)
{
    m_conn = PQconnectdb(conninfo.toUtf8().constData());
    if (!m_conn)
        throw HbError(QStringLiteral("Cannot connect to the database: out of memory"));
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message is read before PQfinish frees the connection that holds it.
        const QString msg = connError(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw HbError(QStringLiteral("Cannot connect to the database: %1").arg(msg));
    }
    // Server notices are discarded rather than printed to stderr by libpq.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

void PgConnection::exec(const QString& sql) const
{
    execSql(m_conn, sql);
}

QList<QStringList> PgConnection::query(const QString& sql, const QStringList& params) const
{
    return querySql(m_conn, sql, params);
}

QString PgConnection::scalar(const QString& sql, const QStringList& params) const
{
    return scalarSql(m_conn, sql, params);
}

void execSql(PGconn* conn, const QString& sql)
{
    Result res(PQexec(conn, sql.toUtf8().constData()));
    checkResult(conn, res.get());
}

QList<QStringList> querySql(PGconn* conn, const QString& sql, const QStringList& params)
{
    std::vector<QByteArray> values;
    std::vector<const char*> ptrs;
    // values holds the UTF-8 buffers until the call returns; ptrs points into them.
    values.reserve(params.size());
    for (const QString& p : params) {
        values.push_back(p.toUtf8());
        // A null QString is sent as SQL NULL; an empty one is sent as an empty string.
        ptrs.push_back(p.isNull() ? nullptr : values.back().constData());
    }
    Result res(
        PQexecParams(conn, sql.toUtf8().constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0));
    checkResult(conn, res.get());
    return collect(res.get());
}

QString scalarSql(PGconn* conn, const QString& sql, const QStringList& params)
{
    const QList<QStringList> rows = querySql(conn, sql, params);
    // No rows gives a null QString, the same as a NULL first cell; createDatabase relies on
    // isNull() to test for existence.
    if (rows.isEmpty() || rows.first().isEmpty())
        return QString();
    return rows.first().first();
}

QString quoteIdent(const QString& name)
{
    QString q = name;
    // Embedded double quotes are doubled: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString quoteLiteral(const QString& value)
{
    QString q = value;
    // Only single quotes are doubled, so it's becomes 'it''s'; backslashes pass through unchanged.
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace hb::db
