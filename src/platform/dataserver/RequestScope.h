// Every client request runs in one transaction that names the caller to the database: the row rules of the
// domain-owned tables, the privilege guards and the change log read who is asking from transaction-local
// settings. Nothing of one request survives into the next user's request on the same pooled connection.
#pragma once

#include "StatementRunner.h"

#include <QString>

#include <functional>

typedef struct pg_conn PGconn;

namespace hb::server {

// Who is asking, as established at the login.
struct RequestIdentity
{
    qint64 appUserId = -1;
    QString userName;
    QString loginDomain;
    qint64 domainId = -1;   // the login domain's number; -1 when it has none (no domain-owned rows then)
    bool allDomains = false; // the main login domain sees every domain
};

// The statements that open a request's transaction: BEGIN, the caller's settings, the statement timeout
// (0 = none). Values are quoted for SQL; the result is one text for one round trip.
QString requestPrologue(const RequestIdentity& who, int statementTimeoutMs);

// Runs body in the caller's transaction on conn. body sends its answer through the sink it is given; the last
// message of a successful answer (end of rows, execute done, procedure result) is held back until the
// transaction has committed, and a failed commit answers with the database's error instead. After an error the
// transaction is rolled back. With no connection body runs as it is (it reports the missing connection).
void runInRequestScope(PGconn* conn, const RequestIdentity& who, int statementTimeoutMs, quint32 requestId,
                       const StatementRunner::Emit& sink, const std::function<void(const StatementRunner::Emit&)>& body);

} // namespace hb::server
