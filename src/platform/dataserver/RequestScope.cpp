/*
 * Wraps each client request in one transaction that first sets the caller's identity and statement
 * timeout. The request's body streams its messages through a filtering sink. The final message of
 * a successful answer is held back until COMMIT succeeds, so the client never sees success for
 * work that was rolled back. An error, a missing final message or a failed COMMIT ends in ROLLBACK
 * or in an error reply instead. The transaction-local settings never outlive the request on the
 * pooled connection.
 */
#include "RequestScope.h"

#include "PgUtil.h"
#include "platform/database/PgConnection.h"

#include <libpq-fe.h>

namespace hb::server {

namespace {

bool isFinalMessage(const wire::Message& m)
{
    // These are the kinds that close an answer; any other message, such as a row batch, is
    // forwarded at once.
    return std::holds_alternative<wire::ResultEnd>(m) || std::holds_alternative<wire::ExecuteDone>(m) ||
           std::holds_alternative<wire::ProcResult>(m);
}

} // namespace

// A negative timeout is clamped to 0, which PostgreSQL reads as no timeout. The numbers are also
// sent as quoted literals, so every setting is set from a text.
QString requestPrologue(const RequestIdentity& who, int statementTimeoutMs)
{
    // A user name or domain may hold any character the login allowed; they travel as quoted literals.
    QString sql = QStringLiteral("BEGIN; SET LOCAL hb.app_user_id = %1; SET LOCAL hb.app_user_name = %2; "
                                 "SET LOCAL hb.login_domain = %3; SET LOCAL hb.domain_id = %4; "
                                 "SET LOCAL hb.all_domains = %5; SET LOCAL statement_timeout = %6")
                      .arg(hb::db::quoteLiteral(QString::number(who.appUserId)), hb::db::quoteLiteral(who.userName),
                           hb::db::quoteLiteral(who.loginDomain), hb::db::quoteLiteral(QString::number(who.domainId)),
                           hb::db::quoteLiteral(who.allDomains ? QStringLiteral("1") : QStringLiteral("0")))
                      .arg(qMax(0, statementTimeoutMs));
    return sql;
}

void runInRequestScope(PGconn* conn, const RequestIdentity& who, int statementTimeoutMs, quint32 requestId,
                       const StatementRunner::Emit& sink, const std::function<void(const StatementRunner::Emit&)>& body)
{
    // Without a connection there is no transaction, and the body's messages go straight to the
    // sink.
    if (!conn) {
        body(sink);
        return;
    }
    {
        // PQexec runs the whole multi-statement text in one round trip. If any statement fails,
        // processing stops and the error result comes back here.
        PgResult begin(PQexec(conn, requestPrologue(who, statementTimeoutMs).toUtf8().constData()));
        if (!pgOk(begin.get())) {
            sink(StatementRunner::databaseError(requestId, conn, begin.get()));
            // If BEGIN ran but a later SET failed, the connection sits in an aborted transaction.
            // Rolling back returns it to idle for the next request on the pool.
            if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
                PgResult rollback(PQexec(conn, "ROLLBACK"));
            }
            return;
        }
    }
    bool failed = false;
    std::optional<wire::Message> held;
    // Once an error has passed, failed stays set. Every later message, final ones included, then
    // goes straight to the client, and nothing is held.
    body([&](wire::Message&& m) {
        if (std::holds_alternative<wire::Error>(m))
            failed = true;
        if (!failed && isFinalMessage(m)) {
            held = std::move(m);
            return;
        }
        sink(std::move(m));
    });
    // A body that emitted no final message is treated like a failure, and its work is not kept.
    if (failed || !held) {
        PgResult rollback(PQexec(conn, "ROLLBACK"));
        return;
    }
    PgResult commit(PQexec(conn, "COMMIT"));
    // COMMIT of a transaction that failed on the way answers "ROLLBACK": not a success either.
    const char* tag = commit ? PQcmdStatus(commit.get()) : nullptr;
    // Three checks: the result must be OK, a status tag must exist, and that tag must read exactly
    // COMMIT.
    if (!pgOk(commit.get()) || !tag || qstrcmp(tag, "COMMIT") != 0) {
        wire::Error error = StatementRunner::databaseError(requestId, conn, commit.get());
        // The database may give no text for a COMMIT that ended in rollback, so a fixed message
        // keeps the error readable.
        if (error.message.isEmpty())
            error.message = QStringLiteral("The changes could not be committed");
        sink(std::move(error));
        return;
    }
    // Only now does the client get the held end-of-answer message.
    sink(std::move(*held));
}

} // namespace hb::server
