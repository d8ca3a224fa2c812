// A small in-test data server speaking the middleware protocol through the library's own codec:
// verifies logins, serves canned query results, records statements and answers calls and coded lists.
#pragma once

#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/ResultSet.h"
#include "platform/middleware/WireConnection.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <vector>

namespace hbtest {

// One query result to replay: the columns go out in the result header and each row is encoded cell
// by cell, an invalid QVariant as NULL and anything else as the UTF-8 bytes of its text.
struct Canned
{
    QList<hb::wire::ColumnInfo> columns;
    QList<QVariantList> rows; // invalid QVariant = NULL, else the cell text
    // With 2, serve sends the first two rows, flushes them, then sends error 1013 in place of the
    // end message; the default -1 never matches because the check needs a value of zero or more.
    int failAfterRows = -1;   // >= 0: the query fails with an error after sending that many rows
};

// Each accepted socket gets its own Session, but send, writeRaw, dropConnection and agree act only
// on the most recent one, and all sessions share the canned results and the recording lists.
class MiddlewareTestServer : public QObject
{
public:
    // A session answers nothing but error 1017 until a Login with the right password has set
    // verified; a later Login checks the password again.
    struct Session
    {
        QTcpSocket* socket = nullptr;
        hb::WireConnection* conn = nullptr;
        hb::wire::Login login;
        bool verified = false;
    };

    QString password = QStringLiteral("secret");
    // Looked up by exact text, so the SQL the client sends after its own rewriting must match
    // character for character; a miss answers error 942.
    QHash<QString, Canned> canned; // by SQL text as received
    // The byte limit handed to each RowBatchEncoder; a batch is sent as soon as the encoder
    // reports it full, so a smaller value makes a result arrive in more messages.
    qsizetype batchBytes = 256 * 1024;
    // When set, the header carries -1 for the byte total instead of the sum serve computes.
    bool sizeUnknown = false; // the header says -1 (unknown) instead of the text size of the rows
    // Reported for every Execute that is not made to fail, so 0 lets a test see an update that
    // touched no row.
    qint64 rowsAffected = 1;
    // Left empty, a call gets an empty ParamList back; an HbError thrown by the handler becomes
    // error 20001 with the exception's message.
    std::function<hb::ParamList(const hb::wire::CallProc&)> procHandler;
    // Filled before the login check, so it also holds messages refused for lack of a login.
    QList<hb::wire::Message> received; // everything after the login
    QStringList statements;            // SQL of queries and executes, in order

    explicit MiddlewareTestServer(QObject* parent = nullptr) : QObject(parent)
    {
        m_server = new QTcpServer(this);
        // Port 0 lets the system pick a free port; port() reads back the one chosen.
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection in one pass, since one signal can stand for several
            // sockets.
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                m_sessions.push_back(std::make_unique<Session>());
                Session* session = m_sessions.back().get();
                session->socket = s;
                session->conn = new hb::WireConnection(s, hb::TextHooks::Role::Server, s);
                connect(session->conn, &hb::WireConnection::messageReceived, this,
                        [this, session](const hb::wire::Message& m) { onMessage(*session, m); });
                // On disconnect the socket is deleted later and its Session is dropped, so
                // session() falls back to the previous connection, or null when none is left.
                connect(s, &QTcpSocket::disconnected, this, [this, session] {
                    session->socket->deleteLater();
                    std::erase_if(m_sessions, [session](const auto& p) { return p.get() == session; });
                });
            }
        });
    }

    quint16 port() const { return m_server->serverPort(); }
    // The newest connection, or null when none is open; the helpers below do nothing when it is
    // null.
    Session* session() const { return m_sessions.empty() ? nullptr : m_sessions.back().get(); }

    void send(const hb::wire::Message& m)
    {
        if (Session* s = session())
            s->conn->send(m);
    }
    // Writes bytes past the codec, for sending frames the codec would never build.
    void writeRaw(const QByteArray& bytes)
    {
        if (Session* s = session()) {
            s->socket->write(bytes);
            s->socket->flush();
        }
    }
    void dropConnection()
    {
        if (Session* s = session())
            s->socket->disconnectFromHost();
    }

    // Sends the encryption agreement in the current mode, then switches this end to the new one.
    void agree(int mode, bool compression, const QDateTime& connectTime)
    {
        Session* s = session();
        hb::ParamList l;
        l.addDateTime("CONNECTTIME", connectTime);
        l.addInteger("ENCRYPTION", mode);
        l.addBoolean("COMPRESSION", compression);
        s->conn->send(hb::wire::CodedParamList{4001, 0, false, l});
        s->conn->hooks().configure(mode, connectTime, s->login.appName, s->login.version, s->login.userName);
        s->conn->hooks().setCompression(compression);
    }

    // failAfterRows keeps its default of -1, so the table never fails part way.
    static Canned table(const QList<hb::wire::ColumnInfo>& columns, const QList<QVariantList>& rows)
    {
        return Canned{columns, rows};
    }

private:
    void onMessage(Session& s, const hb::wire::Message& m)
    {
        using namespace hb::wire;
        if (const auto* login = std::get_if<Login>(&m)) {
            s.login = *login;
            s.verified = login->password == password;
            s.conn->send(LoginReply{s.verified, s.verified ? QStringLiteral("OK") : QStringLiteral("Refused")});
            return;
        }
        // Kept before the login check on purpose, so tests can inspect requests that were refused.
        received.append(m);
        if (!s.verified) {
            // requestIdOf finds the id of whatever request came in, so the client can match this
            // error to that request.
            s.conn->send(Error{requestIdOf(m), 1017, QStringLiteral("Not logged in"), {}});
            return;
        }
        if (const auto* q = std::get_if<OpenQuery>(&m)) {
            statements.append(q->sql);
            const auto it = canned.constFind(q->sql);
            if (it == canned.constEnd()) {
                s.conn->send(Error{q->requestId, 942, QStringLiteral("ORA-00942: table or view does not exist"), {}});
                return;
            }
            serve(s, q->requestId, *it);
        } else if (const auto* e = std::get_if<Execute>(&m)) {
            statements.append(e->sql);
            // Any SQL containing "fail", in any case, gets the constraint error; tests use this to
            // make a write fail.
            if (e->sql.contains(QLatin1String("fail"), Qt::CaseInsensitive))
                s.conn->send(Error{e->requestId, 1, QStringLiteral("ORA-00001: unique constraint violated"), {}});
            else
                s.conn->send(ExecuteDone{e->requestId, rowsAffected});
        } else if (const auto* c = std::get_if<CallProc>(&m)) {
            try {
                s.conn->send(ProcResult{c->requestId, procHandler ? procHandler(*c) : hb::ParamList()});
            } catch (const hb::HbError& err) {
                s.conn->send(Error{c->requestId, 20001, err.message(), {}});
            }
        } else if (const auto* l = std::get_if<CodedParamList>(&m)) {
            // A request id of 0 gets no answer at all, and 9999 is never answered whatever the id,
            // so a client waiting on it has to time out.
            if (l->requestId == 0 || l->number == 9999) // 9999: never answered
                return;
            if (l->number == 9998) {
                s.conn->send(Error{l->requestId, 5, QStringLiteral("Service failed"), {}});
                return;
            }
            // The reply echoes the request's parameters, adds Echo with the request number as
            // text, and keeps both number and id so the client can match it.
            hb::ParamList reply = l->params;
            reply.addString("Echo", QString::number(l->number));
            s.conn->send(CodedParamList{l->number, l->requestId, true, reply});
        }
    }

    void serve(Session& s, quint32 id, const Canned& c)
    {
        using namespace hb::wire;
        // Sums the UTF-8 byte length of every non-NULL cell; a row of "123" and NULL counts 3
        // bytes.
        qint64 bytes = 0;
        for (const QVariantList& row : c.rows)
            for (const QVariant& v : row)
                bytes += v.isValid() ? v.toString().toUtf8().size() : 0;
        s.conn->send(ResultHeader{id, c.columns, c.rows.size(), sizeUnknown ? -1 : bytes});
        hb::RowBatchEncoder enc(int(c.columns.size()), batchBytes);
        int sent = 0;
        for (const QVariantList& row : c.rows) {
            for (const QVariant& v : row)
                v.isValid() ? enc.addCell(v.toString().toUtf8()) : enc.addNull();
            enc.endRow();
            if (enc.batchFull())
                s.conn->send(enc.takeBatch(id));
            // sent is only counted while failAfterRows is set; once it reaches that count the rows
            // encoded so far are flushed and the error ends the result.
            if (c.failAfterRows >= 0 && ++sent == c.failAfterRows) {
                s.conn->send(enc.takeBatch(id));
                s.conn->send(
                    Error{id, 1013, QStringLiteral("ORA-01013: user requested cancel of current operation"), {}});
                return;
            }
        }
        // Only a partly filled last batch is sent here, so a result that ends on a full batch
        // sends no empty one.
        if (enc.rowsInBatch() > 0)
            s.conn->send(enc.takeBatch(id));
        s.conn->send(ResultEnd{id, c.rows.size()});
    }

    static quint32 requestIdOf(const hb::wire::Message& m)
    {
        return std::visit(
            [](const auto& v) -> quint32 {
                // The requires expression is checked for each alternative at compile time; any
                // message without a requestId member, such as Login, gets 0.
                if constexpr (requires { v.requestId; })
                    return v.requestId;
                else
                    return 0;
            },
            m);
    }

    QTcpServer* m_server = nullptr;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

} // namespace hbtest
