/*
 * Runs the client end of one server connection: it opens the TCP socket, sends the login once
 * connected, and matches each reply to a waiting request by its request id. Each blocking call
 * builds a Pending record on its own stack, sends its message, registers the record in m_pending
 * and runs a local event loop in waitFor. The loop ends when onMessage, a disconnect, a protocol
 * error or the timer finishes the record. Traffic without a waiting request (login replies, coded
 * messages, broadcasts, errors with id 0) goes out as signals.
 */
#include "ClientSocket.h"

#include "DateTimeUtil.h"
#include "HbError.h"
#include "SqlText.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace hb {

// Zero values become Null, a value with any time of day gets the To_Date form with the full mask,
// and exactly midnight is written as a quoted date only; so 00:00:00 gives the date text, 00:00:01
// gives To_Date.
QString defaultDateSyntax(const QString& fieldName, const QDateTime& value)
{
    Q_UNUSED(fieldName)
    if (datetime::isZero(value))
        return QStringLiteral("Null");
    if (value.time() != QTime(0, 0))
        return QStringLiteral("To_Date('%1','DD-MON-YYYY HH24:MI:SS')").arg(datetime::formatDateTimeMask(value));
    return sql::quoted(datetime::formatDateMask(value.date()));
}

// Lives on the stack of the waiting call; m_pending holds only a raw pointer to it, which waitFor
// erases before that call returns.
struct ClientSocket::Pending
{
    enum class Kind
    {
        List,
        Query,
        Exec,
        Proc
    };
    Kind kind = Kind::List;
    quint32 id = 0;
    bool done = false;
    QString error;
    ParamList list;
    qint64 rowsAffected = -1;
    // Point at the caller's output containers, which are filled frame by frame as header and row
    // batches arrive.
    QList<wire::ColumnInfo>* columns = nullptr;
    RowStore* rows = nullptr;
    bool haveHeader = false;
    // -1 means the server gave no size, so no progress is emitted.
    qint64 expectedBytes = -1;
    qint64 receivedBytes = 0;
    // Set only while waitFor runs, so finish can quit the loop that is waiting on this record.
    QEventLoop* loop = nullptr;

    // The first outcome wins: a later finish, such as failAllPending after a reply already
    // arrived, keeps the earlier result and error.
    void finish(const QString& err = {})
    {
        if (done)
            return;
        done = true;
        error = err;
        if (loop)
            loop->quit();
    }
};

// The hook starts as the default so dateSyntax always has something to call.
ClientSocket::ClientSocket(QObject* parent) : QObject(parent), m_dateHook(defaultDateSyntax)
{
    m_socket = new QTcpSocket(this);
    m_connection = new WireConnection(m_socket, TextHooks::Role::Client, this);
    connect(m_socket, &QTcpSocket::connected, this, &ClientSocket::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientSocket::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A remote close is reported by disconnected; everything else is handed to the owner as handled.
        if (m_socket->error() != QAbstractSocket::RemoteHostClosedError)
            emit socketError(m_socket->errorString());
    });
    connect(m_connection, &WireConnection::messageReceived, this, &ClientSocket::onMessage);
    connect(m_connection, &WireConnection::protocolError, this, &ClientSocket::onProtocolError);
    connect(m_connection, &WireConnection::frameProgress, this, &ClientSocket::readProgress);
}

ClientSocket::~ClientSocket()
{
    failAllPending(QStringLiteral("Connection closed"));
}

void ClientSocket::setMaxMessageSize(qint64 bytes)
{
    m_connection->setMaxMessageSize(bytes);
}

TextHooks& ClientSocket::textHooks()
{
    return m_connection->hooks();
}

void ClientSocket::setDateSyntaxHook(DateSyntaxHook hook)
{
    // An empty hook puts the default back, keeping m_dateHook callable.
    m_dateHook = hook ? std::move(hook) : DateSyntaxHook(defaultDateSyntax);
}

QString ClientSocket::dateSyntax(const QString& fieldName, const QDateTime& value) const
{
    return m_dateHook(fieldName, value);
}

void ClientSocket::open()
{
    // Emitted before the check, so a handler can still fill in host, address or port.
    emit customConnect();
    if ((m_hostName.isEmpty() && m_address.isEmpty()) || m_port == 0)
        throw HbError(QStringLiteral("Cannot connect to the server: a host name or address and a port are required"));
    // A previous connection is dropped, and the wire state and login flag are reset so nothing
    // carries over into the new session.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_loggedIn = false;
    m_connection->reset();
    m_connection->setHooksEnabled(m_useHooks);
    // Every open starts unencrypted; the session sets the mode again from the server's agreement.
    m_connection->hooks().setMode(EncryptionMode::None);
    m_socket->connectToHost(m_hostName.isEmpty() ? m_address : m_hostName, m_port);
}

void ClientSocket::close()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    // disconnectFromHost may finish at once; if it is still closing (data waiting to be written),
    // abort forces the unconnected state now.
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}

bool ClientSocket::isActive() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void ClientSocket::onConnected()
{
    emit connected();
    wire::Login login;
    login.appName = m_appName;
    login.version = m_version;
    login.userName = m_userName;
    login.password = m_password;
    login.clientInfo = m_clientInfo;
    // Runs from a socket signal, so a send failure is reported as socketError rather than thrown.
    try {
        sendMessage(login);
    } catch (const HbError& e) {
        emit socketError(e.message());
    }
}

void ClientSocket::onDisconnected()
{
    // Frames that arrived before the close (an error reply, a refused login) are handled first.
    QPointer<ClientSocket> self(this);
    // Handlers of these last frames may delete this object, hence the QPointer check before
    // touching members.
    m_connection->processIncoming();
    if (!self)
        return;
    m_loggedIn = false;
    failAllPending(QStringLiteral("Connection to the server lost"));
    emit disconnected();
}

void ClientSocket::onProtocolError(const QString& message)
{
    failAllPending(message);
    emit socketError(message);
    m_socket->abort();
}

void ClientSocket::failAllPending(const QString& message)
{
    // Iterates a copy, so changes to m_pending made while records are finished do not disturb the
    // loop.
    const auto pending = m_pending;
    for (const auto& [id, p] : pending)
        p->finish(message);
}

void ClientSocket::sendMessage(const wire::Message& message)
{
    if (!isActive())
        throw HbError(QStringLiteral("Not connected to the server"));
    m_connection->send(message);
}

void ClientSocket::ensureLoggedIn() const
{
    if (!isActive())
        throw HbError(QStringLiteral("Not connected to the server"));
    if (!m_loggedIn)
        throw HbError(QStringLiteral("Not logged in to the server"));
}

quint32 ClientSocket::nextRequestId()
{
    // Zero is skipped because a request id of 0 marks an error that belongs to no request.
    if (++m_lastRequestId == 0)
        ++m_lastRequestId;
    return m_lastRequestId;
}

void ClientSocket::onMessage(const wire::Message& message)
{
    // Unknown or already finished ids give null, so late replies after a time-out and duplicate
    // replies are dropped.
    auto pendingFor = [this](quint32 id) -> Pending* {
        const auto it = m_pending.find(id);
        return it == m_pending.end() || it->second->done ? nullptr : it->second;
    };
    if (const auto* m = std::get_if<wire::LoginReply>(&message)) {
        m_loggedIn = m->verified;
        emit loginAttempt(m->verified);
    } else if (const auto* m = std::get_if<wire::CodedMessage>(&message)) {
        emit codedMessage(m->number, m->text);
    } else if (const auto* m = std::get_if<wire::CodedParamList>(&message)) {
        if (m->isReply) {
            // A reply is taken only when the waiting request is of the matching kind; any other
            // kind leaves it unanswered.
            if (Pending* p = pendingFor(m->requestId); p && p->kind == Pending::Kind::List) {
                p->list = m->params;
                p->finish();
            }
        } else {
            emit codedParamList(m->number, m->params);
        }
    } else if (const auto* m = std::get_if<wire::Broadcast>(&message)) {
        emit serverBroadcast(m->text);
    } else if (const auto* m = std::get_if<wire::ResultHeader>(&message)) {
        // Only the first header counts; it sizes the row store to the column count before any rows
        // are appended.
        if (Pending* p = pendingFor(m->requestId); p && p->kind == Pending::Kind::Query && !p->haveHeader) {
            p->haveHeader = true;
            *p->columns = m->columns;
            p->rows->reset(int(m->columns.size()));
            p->expectedBytes = m->expectedBytes;
            // A size of -1 is unknown: no progress to show (to the status bar -1 means "Connecting...").
            if (p->expectedBytes >= 0)
                emit readProgress(p->expectedBytes, 0);
        }
    } else if (const auto* m = std::get_if<wire::ResultRows>(&message)) {
        if (Pending* p = pendingFor(m->requestId); p && p->kind == Pending::Kind::Query) {
            // Rows before a header cannot be placed in a store of known width, so the request
            // fails.
            if (!p->haveHeader) {
                p->finish(QStringLiteral("Corrupt result rows from the server"));
                return;
            }
            try {
                // appendBatch returns the bytes it took, summed for the progress signal; a
                // decoding failure ends the request with its message.
                p->receivedBytes += p->rows->appendBatch(m->data, m->rowCount);
            } catch (const HbError& e) {
                p->finish(e.message());
                return;
            }
            if (p->expectedBytes >= 0)
                emit readProgress(p->expectedBytes, p->receivedBytes);
        }
    } else if (const auto* m = std::get_if<wire::ResultEnd>(&message)) {
        if (Pending* p = pendingFor(m->requestId); p && p->kind == Pending::Kind::Query) {
            // The end frame's count must match what was stored: 100 announced and 98 received
            // finishes with "Incomplete result from the server (98 of 100 rows)".
            if (!p->haveHeader)
                p->finish(QStringLiteral("Corrupt result from the server"));
            else if (m->rowCount != p->rows->rowCount())
                p->finish(QStringLiteral("Incomplete result from the server (%1 of %2 rows)")
                              .arg(p->rows->rowCount())
                              .arg(m->rowCount));
            else
                p->finish();
        }
    } else if (const auto* m = std::get_if<wire::ExecuteDone>(&message)) {
        if (Pending* p = pendingFor(m->requestId); p && p->kind == Pending::Kind::Exec) {
            p->rowsAffected = m->rowsAffected;
            p->finish();
        }
    } else if (const auto* m = std::get_if<wire::ProcResult>(&message)) {
        if (Pending* p = pendingFor(m->requestId); p && p->kind == Pending::Kind::Proc) {
            p->list = m->outValues;
            p->finish();
        }
    } else if (const auto* m = std::get_if<wire::Error>(&message)) {
        // Id 0 means a connection-level error, so it goes to the owner rather than to a request.
        if (m->requestId == 0) {
            emit socketError(m->message);
        } else if (Pending* p = pendingFor(m->requestId)) {
            p->finish(m->message.isEmpty() ? QStringLiteral("The server reported an error") : m->message);
        }
    }
    // Requests (Login, OpenQuery, Execute, CallProc) are never sent to a client: ignored.
}

void ClientSocket::waitFor(Pending& p, int timeoutMs, const QString& what)
{
    QPointer<ClientSocket> self(this);
    QEventLoop loop;
    QTimer timer;
    bool timedOut = false;
    p.loop = &loop;
    // With timeoutMs 0 no timer runs, and only a reply, a disconnect or a protocol error ends the
    // wait.
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(timeoutMs);
    }
    // If the record was already finished, the loop is never entered; finish only quits a loop once
    // p.loop is set.
    while (!p.done && !timedOut)
        loop.exec();
    p.loop = nullptr;
    // The socket may be destroyed during the nested loop (its destructor fails every pending
    // record), so m_pending is touched only while this object still exists.
    if (self)
        m_pending.erase(p.id);
    // A time-out is reported before any error text, since a record that never finished has none.
    if (!p.done)
        throw HbError(QStringLiteral("Time-out waiting for the reply to %1").arg(what));
    if (!p.error.isEmpty())
        throw HbError(p.error);
}

void ClientSocket::sendCodedMessage(int number, const QString& text)
{
    sendMessage(wire::CodedMessage{number, text});
}

void ClientSocket::sendCodedParamList(int number, const ParamList& params)
{
    wire::CodedParamList m;
    m.number = number;
    m.params = params;
    sendMessage(m);
}

ParamList ClientSocket::sendAndWait(int number, const ParamList& params, int timeoutMs)
{
    Pending p;
    p.kind = Pending::Kind::List;
    p.id = nextRequestId();
    wire::CodedParamList m;
    m.number = number;
    m.requestId = p.id;
    m.params = params;
    // Registration follows the send, so a failed send leaves nothing in m_pending; no reply can be
    // handled before registration because replies arrive only through the event loop in waitFor.
    sendMessage(m);
    m_pending[p.id] = &p;
    waitFor(p, timeoutMs, QStringLiteral("coded list %1").arg(number));
    return p.list;
}

void ClientSocket::fetch(const QString& sql, const ParamList& binds, QList<wire::ColumnInfo>& columns, RowStore& rows)
{
    // Dataset and procedure requests need a verified login, while sendAndWait only needs a
    // connection.
    ensureLoggedIn();
    Pending p;
    p.kind = Pending::Kind::Query;
    p.id = nextRequestId();
    p.columns = &columns;
    p.rows = &rows;
    sendMessage(wire::OpenQuery{p.id, sql, binds});
    m_pending[p.id] = &p;
    waitFor(p, m_requestTimeout, QStringLiteral("the query"));
}

qint64 ClientSocket::execute(const QString& sql, const ParamList& binds)
{
    ensureLoggedIn();
    Pending p;
    p.kind = Pending::Kind::Exec;
    p.id = nextRequestId();
    sendMessage(wire::Execute{p.id, sql, binds});
    m_pending[p.id] = &p;
    waitFor(p, m_requestTimeout, QStringLiteral("the statement"));
    return p.rowsAffected;
}

ParamList ClientSocket::callProc(const QString& procName, const QList<wire::ProcParam>& params)
{
    ensureLoggedIn();
    Pending p;
    p.kind = Pending::Kind::Proc;
    p.id = nextRequestId();
    sendMessage(wire::CallProc{p.id, procName, params});
    m_pending[p.id] = &p;
    waitFor(p, m_requestTimeout, QStringLiteral("the procedure %1").arg(procName));
    return p.list;
}

} // namespace hb
