#include "RequestScope.h"

#include "PgUtil.h"

#include <libpq-fe.h>

namespace hb::server {

namespace {

QString literal(const QString& value)
{
    QString q = value;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool isFinalMessage(const wire::Message& m)
{
    return std::holds_alternative<wire::ResultEnd>(m) || std::holds_alternative<wire::ExecuteDone>(m)
           || std::holds_alternative<wire::ProcResult>(m);
}

wire::Error connectionError(quint32 requestId, PGconn* conn, const PGresult* r)
{
    wire::Error e;
    e.requestId = requestId;
    e.code = kErrorDatabase;
    e.message = pgError(conn, r);
    if (r) {
        if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE))
            e.sqlState = QString::fromLatin1(state);
    }
    return e;
}

} // namespace

QString requestPrologue(const RequestIdentity& who, int statementTimeoutMs)
{
    // A user name or domain may hold any character the login allowed; they travel as quoted literals.
    QString sql = QStringLiteral("BEGIN; SET LOCAL hb.app_user_id = %1; SET LOCAL hb.app_user_name = %2; "
                                 "SET LOCAL hb.login_domain = %3; SET LOCAL hb.domain_id = %4; "
                                 "SET LOCAL hb.all_domains = %5; SET LOCAL statement_timeout = %6")
                      .arg(literal(QString::number(who.appUserId)), literal(who.userName), literal(who.loginDomain),
                           literal(QString::number(who.domainId)),
                           literal(who.allDomains ? QStringLiteral("1") : QStringLiteral("0")))
                      .arg(qMax(0, statementTimeoutMs));
    return sql;
}

void runInRequestScope(PGconn* conn, const RequestIdentity& who, int statementTimeoutMs, quint32 requestId,
                       const StatementRunner::Emit& sink, const std::function<void(const StatementRunner::Emit&)>& body)
{
    if (!conn) {
        body(sink);
        return;
    }
    {
        PgResult begin(PQexec(conn, requestPrologue(who, statementTimeoutMs).toUtf8().constData()));
        if (!pgOk(begin.get())) {
            sink(connectionError(requestId, conn, begin.get()));
            if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
                PgResult rollback(PQexec(conn, "ROLLBACK"));
            }
            return;
        }
    }
    bool failed = false;
    std::optional<wire::Message> held;
    body([&](wire::Message&& m) {
        if (std::holds_alternative<wire::Error>(m))
            failed = true;
        if (!failed && isFinalMessage(m)) {
            held = std::move(m);
            return;
        }
        sink(std::move(m));
    });
    if (failed || !held) {
        PgResult rollback(PQexec(conn, "ROLLBACK"));
        return;
    }
    PgResult commit(PQexec(conn, "COMMIT"));
    // COMMIT of a transaction that failed on the way answers "ROLLBACK": not a success either.
    const char* tag = commit ? PQcmdStatus(commit.get()) : nullptr;
    if (!pgOk(commit.get()) || !tag || qstrcmp(tag, "COMMIT") != 0) {
        wire::Error error = connectionError(requestId, conn, commit.get());
        if (error.message.isEmpty())
            error.message = QStringLiteral("The changes could not be committed");
        sink(std::move(error));
        return;
    }
    sink(std::move(*held));
}

} // namespace hb::server
