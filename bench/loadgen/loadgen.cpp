// Load generator: N simulated clients log in to one haulbook-server, send heartbeats, and run a mix of
// list queries, single-row reads and updates with a think time between them. Then the same statements,
// translated as the server translates them, run directly on PostgreSQL by the same number of connections
// with the same think times. Prints p50/p99 latency and errors of both, and the server's memory (VmRSS)
// over its run.
//
// Usage: loadgen --port P --conninfo CLIENT_CONNINFO [--clients N] [--duration S] [--think-ms MS]
//                [--heartbeat-ms MS] [--server-pid PID] [--logins DOMAIN\USER:PW,...] [--ramp-ms MS]
//                [--phases server,raw]
// Everything runs on one thread: the clients are state machines on the event loop, not threads.
#include "common/BenchReport.h"
#include "platform/dataserver/dialect/Rewriter.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/WireConnection.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Options
{
    quint16 port = 0;
    QString conninfo;
    int clients = 100;
    int durationS = 60;
    int thinkMs = 2000;
    int heartbeatMs = 10000;
    // Applies only to the server phase; main sets it to 0 for the raw phase.
    int rampMs = 10; // between two client starts
    // 0 or less means no memory samples are taken and the load_server_rss line is not printed.
    long serverPid = 0;
    // Client i logs in with entry i % logins.size(), so the accounts are shared round-robin.
    QList<std::pair<QString, QString>> logins;
    bool runServer = true;
    bool runRaw = true;
};

// The statement mix, in the client's dialect. Each request picks one by weight and fills its binds.
enum class Op
{
    // The order List, Read, Update matters, because int(Op) indexes the statements array built in
    // main in that same order.
    List,
    Read,
    Update
};

// Binds :FromID and :ToID. sendRequest fills them 349 apart, so each list covers 350 car ids.
const QString kListSql =
    QStringLiteral("Select CarID, Year, Make, Model, VIN, Seller, Location_City, Location_State, Date_Entered, Age, "
                   "QA_Status_Text from VW_HB_QA Where DomainID between 1 and 190 And CarID between :FromID and :ToID");
const QString kReadSql = QStringLiteral("Select * from Cars Where CarID=:CarID");
const QString kUpdateSql = QStringLiteral("Update Cars Set QA_Notes=:Notes Where CarID=:CarID");
// Requests use car ids from kFirstCar to kFirstCar + kCars - 1, that is 200001 to 320000.
constexpr qint64 kFirstCar = 200001;
constexpr qint64 kCars = 120000;

struct Request
{
    Op op;
    qint64 carId;
    // Used only by Update, but generated for every request.
    QString notes;
};

// Draws exactly three random numbers per request whatever the op is. Two clients with the same
// seed therefore stay in step across both phases.
Request pickRequest(std::mt19937& rng)
{
    const int roll = int(rng() % 100);
    Request r;
    // A roll from 0 to 99 gives 50% lists (0-49), 40% reads (50-89) and 10% updates (90-99).
    r.op = roll < 50 ? Op::List : roll < 90 ? Op::Read : Op::Update;
    // List starts stop 350 short of the end. The highest start is 319650, whose ToID of 319999
    // stays inside the id range; reads and updates reach up to 320000.
    r.carId = kFirstCar + qint64(rng() % (r.op == Op::List ? kCars - 350 : kCars));
    r.notes = QStringLiteral("load note %1").arg(rng() % 100000);
    return r;
}

// The result is uniform from thinkMs/2 to thinkMs/2 + thinkMs - 1, with a mean near thinkMs. For
// example, 2000 gives 1000 to 2999 ms. qMax keeps the modulus above 0.
int thinkTime(std::mt19937& rng, int thinkMs)
{
    return thinkMs / 2 + int(rng() % quint32(qMax(1, thinkMs)));
}

// Figures of one phase.
struct Stats
{
    // Holds only successful requests that were sent while measuring was on.
    std::vector<double> latencyMs;
    // Counts every error, including those before or after the measuring window, plus the later
    // additions for unsettled clients and missing heartbeats.
    qint64 errors = 0;
    qint64 requests = 0;
    QStringList firstErrors;
    // Read when a request is sent. Whether its answer counts is decided at that moment, not when
    // the answer arrives.
    bool measuring = false;

    void error(const QString& text)
    {
        ++errors;
        if (firstErrors.size() < 5)
            firstErrors << text;
    }
};

// One simulated client of the server.
class WireClient : public QObject
{
public:
    // The seed index * 7919 + 1 is also used by PgClient. A client index therefore draws the same
    // requests and think times in both phases.
    WireClient(int index, const Options& o, Stats& stats) : m_o(o), m_stats(stats), m_rng(quint32(index) * 7919u + 1)
    {
        const auto& login = o.logins.at(index % o.logins.size());
        m_user = login.first;
        m_password = login.second;
        // Parented to this client, so the connection is deleted with it.
        m_wire = new hb::WireConnection(&m_socket, hb::TextHooks::Role::Client, this);
        // Raised to 64 MiB so that large list results are accepted as single messages.
        m_wire->setMaxMessageSize(64 * 1024 * 1024);
        connect(&m_socket, &QTcpSocket::readyRead, m_wire, &hb::WireConnection::processIncoming);
        connect(m_wire, &hb::WireConnection::messageReceived, this,
                [this](const hb::wire::Message& m) { onMessage(m); });
        connect(m_wire, &hb::WireConnection::protocolError, this, [this](const QString& text) { fail(text); });
        // Login is sent as soon as TCP connects. The handshake then continues in onMessage.
        connect(&m_socket, &QTcpSocket::connected, this, [this] { sendLogin(); });
        // A drop caused by stop() is expected and does not count as a failure.
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_stopping)
                fail(QStringLiteral("disconnected"));
        });
        // Only errors that leave the socket unconnected count; errors on a live connection are
        // left to the disconnected handler.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (!m_stopping && m_socket.state() != QAbstractSocket::ConnectedState)
                fail(m_socket.errorString());
        });
        m_think.setSingleShot(true);
        connect(&m_think, &QTimer::timeout, this, [this] { sendRequest(); });
        // The timer starts only once the handshake has finished in onMessage.
        m_heartbeat.setInterval(o.heartbeatMs);
        connect(&m_heartbeat, &QTimer::timeout, this, [this] {
            ++m_heartbeatsSent;
            m_wire->send(hb::wire::CodedMessage{-999, QStringLiteral("HeartBeat")});
        });
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(30000);
        // An unanswered request counts as an error, and the client moves on. Clearing m_pendingId
        // makes onMessage ignore a late reply to it.
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            m_stats.error(QStringLiteral("no answer within 30 s"));
            m_pendingId = 0;
            scheduleNext();
        });
    }

    void start() { m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_o.port); }
    // Requests start once every client is logged in.
    void go()
    {
        if (m_ready && !m_failed)
            scheduleNext();
    }
    // m_stopping is set before abort(), so the disconnected and error handlers do not record a
    // failure.
    void stop()
    {
        m_stopping = true;
        m_think.stop();
        m_heartbeat.stop();
        m_timeout.stop();
        m_socket.abort();
    }
    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    // Heartbeats sent more than one interval ago and never answered.
    qint64 missingHeartbeats() const { return qMax<qint64>(0, m_heartbeatsSent - m_heartbeatsAnswered - 1); }

private:
    void sendLogin()
    {
        hb::wire::Login login;
        login.appName = QStringLiteral("Haulbook");
        login.version = QStringLiteral("9.60.0.1");
        login.userName = m_user;
        login.password = m_password;
        m_wire->send(login);
    }

    // The handshake runs Login, then LoginReply, then CodedParamList 4001, then the COMPRESSION
    // answer. Only after that is the client ready and heartbeats start.
    void onMessage(const hb::wire::Message& m)
    {
        if (const auto* reply = std::get_if<hb::wire::LoginReply>(&m)) {
            // A refused login marks the client failed, so runPhase counts it as settled but not
            // ready.
            if (!reply->verified)
                fail(QStringLiteral("login refused: %1").arg(reply->message));
            return;
        }
        if (const auto* list = std::get_if<hb::wire::CodedParamList>(&m)) {
            // Only the first 4001 list is handled. After m_ready is set, repeated ones are
            // ignored.
            if (list->number != 4001 || m_ready)
                return;
            // The encryption mode and connect time from this list configure the hooks before the
            // answer goes out.
            const int mode = int(list->params.paramByName(QStringLiteral("ENCRYPTION")).asInteger());
            m_wire->hooks().configure(mode, list->params.paramByName(QStringLiteral("CONNECTTIME")).asDateTime(),
                                      QStringLiteral("Haulbook"), QStringLiteral("9.60.0.1"), m_user);
            hb::ParamList answer;
            answer.addBoolean(QStringLiteral("COMPRESSION"), true);
            m_wire->send(hb::wire::CodedParamList{4001, 0, false, answer});
            m_ready = true;
            m_heartbeat.start();
            return;
        }
        if (const auto* coded = std::get_if<hb::wire::CodedMessage>(&m)) {
            // Heartbeat answers come back as coded message -999 and are matched only by count.
            if (coded->number == -999)
                ++m_heartbeatsAnswered;
            return;
        }
        // A request ends with ResultEnd for queries, ExecuteDone for executes, or Error for
        // either. Row data and other messages fall through with id 0, so latency runs to the end
        // of the result.
        quint32 id = 0;
        bool error = false;
        QString errorText;
        if (const auto* end = std::get_if<hb::wire::ResultEnd>(&m))
            id = end->requestId;
        else if (const auto* done = std::get_if<hb::wire::ExecuteDone>(&m))
            id = done->requestId;
        else if (const auto* err = std::get_if<hb::wire::Error>(&m)) {
            id = err->requestId;
            error = true;
            errorText = err->message;
        }
        // Replies to a request that already timed out carry a stale id and are dropped here.
        if (id == 0 || id != m_pendingId)
            return;
        m_timeout.stop();
        m_pendingId = 0;
        if (error)
            m_stats.error(errorText);
        // A request sent before measuring began is not counted even if its answer arrives during
        // the window.
        if (m_counting) {
            ++m_stats.requests;
            if (!error)
                m_stats.latencyMs.push_back(double(m_sent.nsecsElapsed()) / 1e6);
        }
        scheduleNext();
    }

    // Called after every answer, error or timeout. Each client has at most one request in flight.
    void scheduleNext()
    {
        if (!m_stopping)
            m_think.start(thinkTime(m_rng, m_o.thinkMs));
    }

    void sendRequest()
    {
        const Request r = pickRequest(m_rng);
        // Pre-increment makes ids start at 1, so 0 can mean that no request is pending.
        m_pendingId = ++m_lastId;
        m_counting = m_stats.measuring;
        hb::ParamList binds;
        // Started before sending, so the latency includes building and sending the message.
        m_sent.start();
        switch (r.op) {
        case Op::List:
            binds.addInteger(QStringLiteral("FromID"), r.carId);
            binds.addInteger(QStringLiteral("ToID"), r.carId + 349);
            m_wire->send(hb::wire::OpenQuery{m_pendingId, kListSql, binds});
            break;
        case Op::Read:
            binds.addInteger(QStringLiteral("CarID"), r.carId);
            m_wire->send(hb::wire::OpenQuery{m_pendingId, kReadSql, binds});
            break;
        case Op::Update:
            binds.addString(QStringLiteral("Notes"), r.notes);
            binds.addInteger(QStringLiteral("CarID"), r.carId);
            m_wire->send(hb::wire::Execute{m_pendingId, kUpdateSql, binds});
            break;
        }
        m_timeout.start();
    }

    // Records only the first failure. It stops all timers so the client sends nothing more, but
    // the socket stays open until stop().
    void fail(const QString& text)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_stats.error(text);
        m_think.stop();
        m_heartbeat.stop();
        m_timeout.stop();
    }

    // A reference: the Options passed in must outlive the client.
    const Options& m_o;
    Stats& m_stats;
    std::mt19937 m_rng;
    QString m_user, m_password;
    QTcpSocket m_socket;
    hb::WireConnection* m_wire;
    QTimer m_think, m_heartbeat, m_timeout;
    QElapsedTimer m_sent;
    quint32 m_lastId = 0;
    quint32 m_pendingId = 0;
    qint64 m_heartbeatsSent = 0, m_heartbeatsAnswered = 0;
    bool m_ready = false, m_failed = false, m_stopping = false, m_counting = false;
};

// A statement as the server runs it: PostgreSQL text and the client's bind names in $n order.
struct Prepared
{
    // The PostgreSQL text with $1..$n placeholders.
    QByteArray sql;
    // The client's bind names; position i holds the name for $(i+1).
    QStringList binds;
};

// Uses the uncached rewrite. main calls it once per statement, so no rewrite time falls into the
// raw phase.
Prepared translate(const QString& sql)
{
    const hb::dialect::Statement s = hb::dialect::Rewriter::translateUncached(sql).statement;
    return {s.sql.toUtf8(), s.binds};
}

// One simulated client straight on PostgreSQL: the same requests and think times, untyped text binds.
class PgClient : public QObject
{
public:
    // Same seed formula as WireClient, so client i issues the same request sequence on PostgreSQL
    // as it did on the server.
    PgClient(int index, const Options& o, Stats& stats, const Prepared* statements)
        : m_o(o), m_stats(stats), m_statements(statements), m_rng(quint32(index) * 7919u + 1)
    {
        m_think.setSingleShot(true);
        connect(&m_think, &QTimer::timeout, this, [this] { sendRequest(); });
    }
    ~PgClient() override
    {
        // The notifier is deleted before PQfinish closes the socket it watches.
        delete m_notifier;
        if (m_conn)
            PQfinish(m_conn);
    }

    // PQconnectdb blocks. On failure the connection object is kept in m_conn, so the destructor
    // still frees it.
    void start()
    {
        m_conn = PQconnectdb(m_o.conninfo.toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK) {
            m_stats.error(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
            m_failed = true;
            return;
        }
        // The server's connections read dates as ISO text too, and name the caller for the row rules.
        PQclear(PQexec(m_conn, "set datestyle = ISO"));
        PQclear(PQexec(m_conn, hbbench::kMainAdminSettings));
        // The notifier on libpq's socket drives onReadable from the event loop, replacing a
        // blocking wait per client.
        m_notifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
        m_ready = true;
    }
    void go()
    {
        if (m_ready && !m_failed)
            scheduleNext();
    }
    // Stops new requests and reading. The connection itself is closed only in the destructor.
    void stop()
    {
        m_stopping = true;
        m_think.stop();
        if (m_notifier)
            m_notifier->setEnabled(false);
    }
    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }

private:
    void scheduleNext()
    {
        if (!m_stopping)
            m_think.start(thinkTime(m_rng, m_o.thinkMs));
    }

    // Binds are filled by name, ignoring case. FromID and CarID get carId, ToID gets carId + 349,
    // and any other name gets the notes text.
    void sendRequest()
    {
        const Request r = pickRequest(m_rng);
        const Prepared& p = m_statements[int(r.op)];
        QList<QByteArray> values;
        for (const QString& name : p.binds) {
            if (name.compare(QLatin1String("FromID"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("CarID"), Qt::CaseInsensitive) == 0)
                values << QByteArray::number(r.carId);
            else if (name.compare(QLatin1String("ToID"), Qt::CaseInsensitive) == 0)
                values << QByteArray::number(r.carId + 349);
            else
                values << r.notes.toUtf8();
        }
        // The pointers refer into values, which stays alive until PQsendQueryParams has returned.
        std::vector<const char*> pointers;
        for (const QByteArray& v : values)
            pointers.push_back(v.constData());
        m_counting = m_stats.measuring;
        m_sent.start();
        // Null types and formats send every value as text for the server to type. A send failure
        // counts an error but not a request, and the client moves on.
        if (!PQsendQueryParams(m_conn, p.sql.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                               nullptr, 0)) {
            m_stats.error(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
            scheduleNext();
            return;
        }
        // Marks a request in flight, so onReadable collects its results.
        m_busy = true;
        m_error = false;
    }

    void onReadable()
    {
        // If reading from the socket fails, the client is marked failed and its notifier is
        // switched off. It sends nothing more.
        if (!PQconsumeInput(m_conn)) {
            m_stats.error(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
            m_failed = true;
            m_notifier->setEnabled(false);
            return;
        }
        // While PQisBusy is true, more input is needed and the loop waits for the next notifier
        // activation. A null result marks the end of the request.
        while (m_busy && !PQisBusy(m_conn)) {
            PGresult* res = PQgetResult(m_conn);
            if (!res) {
                m_busy = false;
                if (m_counting) {
                    ++m_stats.requests;
                    if (!m_error)
                        m_stats.latencyMs.push_back(double(m_sent.nsecsElapsed()) / 1e6);
                }
                scheduleNext();
                break;
            }
            const ExecStatusType status = PQresultStatus(res);
            // An error result marks the request so that it is counted without a latency sample.
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                m_error = true;
                m_stats.error(QString::fromUtf8(PQresultErrorMessage(res)).trimmed());
            }
            PQclear(res);
        }
    }

    const Options& m_o;
    Stats& m_stats;
    const Prepared* m_statements;
    std::mt19937 m_rng;
    PGconn* m_conn = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_think;
    QElapsedTimer m_sent;
    bool m_ready = false, m_failed = false, m_stopping = false, m_busy = false, m_error = false, m_counting = false;
};

// A nested event loop keeps every client's timers and sockets running while main waits.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the clients one by one, waits until all are ready (or have failed), lets them send requests,
// measures for the duration after a warm-up of one think time, and stops them. sample() runs once a
// second while measuring.
template <typename Client>
void runPhase(std::vector<std::unique_ptr<Client>>& clients, const Options& o, Stats& stats, const char* what,
              const std::function<void()>& sample = {})
{
    QElapsedTimer ramp;
    ramp.start();
    // Clients start rampMs apart. WireClient connects asynchronously, while PgClient connects
    // inside start().
    for (auto& c : clients) {
        c->start();
        wait(o.rampMs);
    }
    const auto settled = [&] {
        int n = 0;
        for (auto& c : clients)
            n += (c->ready() || c->failed()) ? 1 : 0;
        return n;
    };
    // Waits until every client is ready or failed, for at most 300 s.
    while (settled() < int(clients.size()) && ramp.elapsed() < 300000)
        wait(100);
    int ready = 0;
    for (auto& c : clients)
        ready += c->ready() && !c->failed() ? 1 : 0;
    std::printf("loadgen %s: %d of %zu clients ready after %.1f s; measuring %d s\n", what, ready, clients.size(),
                double(ramp.elapsed()) / 1000.0, o.durationS);
    std::fflush(stdout);
    for (auto& c : clients)
        c->go();
    // Warm-up of 1.5 think times. Requests sent during it are answered but not counted, because
    // measuring is still false when they go out.
    wait(o.thinkMs * 3 / 2);
    stats.measuring = true;
    if (sample)
        sample();
    QElapsedTimer run;
    run.start();
    // sample runs roughly once a second, since each wait lasts 1000 ms of event-loop time.
    while (run.elapsed() < qint64(o.durationS) * 1000) {
        wait(1000);
        if (sample)
            sample();
    }
    stats.measuring = false;
    // Requests still on their way finish uncounted.
    wait(200);
    for (auto& c : clients)
        c->stop();
    // A client that neither logged in nor failed by the end of the ramp-up counts as an error too.
    for (auto& c : clients)
        stats.errors += (c->ready() || c->failed()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    // The default logins are five demo accounts, shared round-robin by the clients.
    QString logins = QStringLiteral("MAIN\\admin:demo-admin,MAIN\\sales:demo-sales,MAIN\\accounting:demo-accounting,"
                                    "MAIN\\transport:demo-transport,MAIN\\pool:demo-pool");
    QString phases = QStringLiteral("server,raw");
    const QStringList args = app.arguments();
    // Arguments are read as key-value pairs. Unknown keys are ignored, and a trailing key without
    // a value is dropped.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == QLatin1String("--port"))
            o.port = quint16(value.toUInt());
        else if (key == QLatin1String("--conninfo"))
            o.conninfo = value;
        else if (key == QLatin1String("--clients"))
            o.clients = qMax(1, value.toInt());
        else if (key == QLatin1String("--duration"))
            o.durationS = qMax(1, value.toInt());
        else if (key == QLatin1String("--think-ms"))
            o.thinkMs = qMax(1, value.toInt());
        else if (key == QLatin1String("--heartbeat-ms"))
            o.heartbeatMs = qMax(100, value.toInt());
        else if (key == QLatin1String("--ramp-ms"))
            o.rampMs = qMax(0, value.toInt());
        else if (key == QLatin1String("--server-pid"))
            o.serverPid = value.toLong();
        else if (key == QLatin1String("--logins"))
            logins = value;
        else if (key == QLatin1String("--phases"))
            phases = value;
    }
    // Each entry is split at its first colon, so a password may contain colons but not commas.
    // Entries without a user part are skipped.
    for (const QString& entry : logins.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon > 0)
            o.logins.append({entry.left(colon), entry.mid(colon + 1)});
    }
    // A substring test, so any phases text containing "server" or "raw" enables that phase.
    o.runServer = phases.contains(QLatin1String("server"));
    o.runRaw = phases.contains(QLatin1String("raw"));
    // The server phase needs a port and at least one login; the raw phase needs a conninfo.
    if ((o.runServer && (o.port == 0 || o.logins.isEmpty())) || (o.runRaw && o.conninfo.isEmpty())) {
        std::fprintf(stderr, "usage: loadgen --port P --conninfo CLIENT_CONNINFO [--clients N] [--duration S] "
                             "[--think-ms MS] [--heartbeat-ms MS] [--server-pid PID] [--logins D\\U:PW,...] "
                             "[--ramp-ms MS] [--phases server,raw]\n");
        return 2;
    }

    Stats ours;
    Stats raw;
    // Server memory: the first sample, the one after a quarter of the run (the working set of the load is
    // built by then), the last one, and the maximum.
    long rssFirst = -1, rssStart = -1, rssEnd = -1, rssMax = -1;
    QElapsedTimer measuring;
    qint64 missingHeartbeats = 0;
    if (o.runServer) {
        // The clients are destroyed at the end of this block, closing their sockets before the raw
        // phase starts.
        std::vector<std::unique_ptr<WireClient>> clients;
        for (int i = 0; i < o.clients; ++i)
            clients.push_back(std::make_unique<WireClient>(i, o, ours));
        // The first sample starts the clock. rssStart is taken at the first sample at least
        // durationS * 250 ms later, which is 15 s for a 60 s run.
        runPhase(clients, o, ours, "server", [&] {
            if (o.serverPid <= 0)
                return;
            const long kib = hbbench::residentKiB(o.serverPid);
            if (rssFirst < 0) {
                rssFirst = kib;
                measuring.start();
            }
            if (rssStart < 0 && measuring.elapsed() >= qint64(o.durationS) * 250)
                rssStart = kib;
            rssEnd = kib;
            rssMax = std::max(rssMax, kib);
        });
        for (auto& c : clients)
            missingHeartbeats += c->failed() ? 0 : c->missingHeartbeats();
        ours.errors += missingHeartbeats;
    }
    if (o.runRaw) {
        // Kept alive through the whole raw phase, because every PgClient holds a pointer into this
        // array.
        const Prepared statements[] = {translate(kListSql), translate(kReadSql), translate(kUpdateSql)};
        std::vector<std::unique_ptr<PgClient>> clients;
        for (int i = 0; i < o.clients; ++i)
            clients.push_back(std::make_unique<PgClient>(i, o, raw, statements));
        Options rawOptions = o;
        rawOptions.rampMs = 0; // a blocking connect is its own pace
        runPhase(clients, rawOptions, raw, "raw");
    }

    // percentile sorts the latency vector in place and returns 0 when there are no samples.
    const auto summary = [](const char* what, Stats& s) {
        std::printf("loadgen %s: %lld requests, %lld errors, p50 %.2f ms, p99 %.2f ms\n", what, (long long)s.requests,
                    (long long)s.errors, hbbench::percentile(s.latencyMs, 50), hbbench::percentile(s.latencyMs, 99));
        for (const QString& e : s.firstErrors)
            std::printf("loadgen %s error: %s\n", what, qPrintable(e));
    };
    if (o.runServer) {
        summary("server", ours);
        if (missingHeartbeats > 0)
            std::printf("loadgen server: %lld heartbeats not answered\n", (long long)missingHeartbeats);
    }
    if (o.runRaw)
        summary("raw", raw);
    // The comparison lines need both phases. load_p50 is informational, load_p99 passes at a ratio
    // up to 2, and load_errors requires no server errors.
    if (o.runServer && o.runRaw) {
        const QByteArray goal = QByteArray("<=2x");
        hbbench::report("load_p50", hbbench::percentile(ours.latencyMs, 50), hbbench::percentile(raw.latencyMs, 50),
                        "ms", "info");
        hbbench::report("load_p99", hbbench::percentile(ours.latencyMs, 99), hbbench::percentile(raw.latencyMs, 99),
                        "ms", goal.constData());
        hbbench::report("load_errors", double(ours.errors), double(raw.errors), "", "==0");
    }
    // The memory line needs the quarter-point sample. It passes when the end RSS is at most 10%
    // above that sample.
    if (o.runServer && rssStart > 0) {
        std::printf(
            "loadgen server memory: first %.1f MB, after a quarter of the run %.1f MB, end %.1f MB, max %.1f MB\n",
            rssFirst / 1024.0, rssStart / 1024.0, rssEnd / 1024.0, rssMax / 1024.0);
        hbbench::report("load_server_rss", rssEnd / 1024.0, rssStart / 1024.0, "MB", "<=1.1x");
    }
    std::fflush(stdout);
    return 0;
}
