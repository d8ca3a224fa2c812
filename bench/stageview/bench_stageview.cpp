// Opening a stage view of 100,000 vehicles with all columns through the client dataset (query, transfer
// with the agreed encryption and compression, rows ready), against libpq fetching the same translated
// query from the same database in the same run; and the dataset's memory against the raw text of its rows.
//
// Usage: bench_stageview --conninfo CLIENT_CONNINFO [--owner-conninfo OWNER_CONNINFO] --server PORT [--server PORT ...]
//                        [--user DOMAIN\USER] [--password PW] [--rounds N] [--from ID] [--to ID]
// Each server is opened once without and once with compression; its encryption mode is the one the
// server agrees (4001), so start one server per mode to compare modes.
#include "common/BenchReport.h"
#include "platform/dataserver/dialect/Rewriter.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"

#include <libpq-fe.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Options
{
    QString conninfo;
    QString ownerConninfo; // optional: the same query as the owner, who is not under the row rules
    QList<quint16> ports;
    QString user = QStringLiteral("MAIN\\admin");
    QString password = QStringLiteral("demo-admin");
    int rounds = 3;
    qint64 from = 200001;
    qint64 to = 300000;
};

// Waits, processing events, until done() or the time-out; false on time-out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A logged-in client socket that answers the encryption agreement as the session module does.
struct Client
{
    std::unique_ptr<hb::ClientSocket> socket;
    std::shared_ptr<int> mode = std::make_shared<int>(-1); // agreed encryption mode, -1 before 4001
};

Client connectClient(const Options& o, quint16 port, bool compression)
{
    Client c;
    c.socket = std::make_unique<hb::ClientSocket>();
    hb::ClientSocket* s = c.socket.get();
    s->setAddress(QStringLiteral("127.0.0.1"));
    s->setPort(port);
    s->setAppName(QStringLiteral("Haulbook"));
    s->setAppVersion(QStringLiteral("9.60.0.1"));
    s->setUserName(o.user);
    s->setPassword(o.password);
    s->setRequestTimeout(600000);
    s->setMaxMessageSize(1024LL * 1024 * 1024);
    std::shared_ptr<int> mode = c.mode;
    QObject::connect(s, &hb::ClientSocket::codedParamList, s,
                     [s, compression, mode](int number, const hb::ParamList& l) {
                         if (number != 4001)
                             return;
                         *mode = int(l.paramByName(QStringLiteral("ENCRYPTION")).asInteger());
                         s->textHooks().configure(*mode, l.paramByName(QStringLiteral("CONNECTTIME")).asDateTime(),
                                                  s->appName(), s->appVersion(), s->userName());
                         hb::ParamList answer;
                         answer.addBoolean(QStringLiteral("COMPRESSION"), compression);
                         s->sendCodedParamList(4001, answer);
                     });
    bool attempted = false;
    bool verified = false;
    const QMetaObject::Connection attempt = QObject::connect(s, &hb::ClientSocket::loginAttempt, s, [&](bool ok) {
        attempted = true;
        verified = ok;
    });
    s->open();
    const bool agreed = waitUntil([&] { return attempted && *c.mode >= 0; }, 60000);
    QObject::disconnect(attempt);
    if (!agreed || !verified)
        throw hb::HbError(QStringLiteral("login to port %1 failed").arg(port));
    // The agreement answer is on its way before the first request.
    waitUntil([] { return false; }, 100);
    return c;
}

struct PgResult
{
    double ms = 0;
    qint64 rows = 0;
    qint64 textBytes = 0; // sum of the cell text lengths
};

PGconn* connectRaw(const QString& conninfo)
{
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    PQclear(PQexec(conn, "set datestyle = ISO"));
    return conn;
}

PgResult fetchWithLibpq(PGconn* conn, const QByteArray& sql)
{
    QElapsedTimer timer;
    timer.start();
    PGresult* res = PQexec(conn, sql.constData());
    PgResult r;
    r.ms = double(timer.nsecsElapsed()) / 1e6;
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        const QString message = QString::fromUtf8(PQresultErrorMessage(res));
        PQclear(res);
        throw hb::HbError(QStringLiteral("libpq: %1").arg(message));
    }
    r.rows = PQntuples(res);
    const int columns = PQnfields(res);
    for (int row = 0; row < r.rows; ++row)
        for (int col = 0; col < columns; ++col)
            r.textBytes += PQgetlength(res, int(row), col);
    PQclear(res);
    return r;
}

struct DatasetResult
{
    double ms = 0;
    qint64 rows = 0;
    qint64 heapBytes = 0; // heap growth while the dataset held its rows
};

DatasetResult openDataset(hb::ClientSocket* socket, const QString& sql, const QString& security,
                          const QString& subFilter)
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    hb::ClientDataset ds(socket);
    ds.setSql(sql);
    ds.setMacro(QStringLiteral("Security"), security);
    ds.setMacro(QStringLiteral("SubFilter"), subFilter);
    QElapsedTimer timer;
    timer.start();
    ds.open();
    DatasetResult r;
    r.ms = double(timer.nsecsElapsed()) / 1e6;
    r.rows = ds.recordCount();
    r.heapBytes = qint64(mallinfo2().uordblks) - qint64(before);
    // Reading a cell of the last row proves the rows are there.
    if (r.rows > 0 && ds.cellAt(int(r.rows) - 1, 0).null)
        throw hb::HbError(QStringLiteral("the last row has no CarID"));
    return r;
}

int run(const Options& o)
{
    const QString sql = QStringLiteral("Select * from VW_HB_CAR_BASE Where :Security And :SubFilter");
    const QString security = QStringLiteral("DomainID between 1 and 190");
    const QString subFilter = QStringLiteral("CarID between %1 and %2").arg(o.from).arg(o.to);
    QString sent = sql;
    sent.replace(QStringLiteral(":Security"), security).replace(QStringLiteral(":SubFilter"), subFilter);
    const QByteArray translated = hb::dialect::Rewriter::translateUncached(sent).statement.sql.toUtf8();

    PGconn* conn = connectRaw(o.conninfo);
    if (!conn)
        return 2;
    // Named as the server names the demo administrator's requests, so the row rules apply as they do there.
    PQclear(PQexec(conn, hbbench::kMainAdminSettings));
    PGconn* owner = o.ownerConninfo.isEmpty() ? nullptr : connectRaw(o.ownerConninfo);

    struct Variant
    {
        quint16 port;
        bool compression;
        Client client;
        std::vector<double> ms;
        qint64 rows = 0;
        qint64 heapBytes = 0;
    };
    std::vector<Variant> variants;
    for (quint16 port : o.ports)
        for (bool compression : {false, true})
            variants.push_back({port, compression, connectClient(o, port, compression), {}, 0, 0});

    // Rounds interleave baseline and every variant, so that a busy moment of the machine hits all alike.
    std::vector<double> baselineMs;
    std::vector<double> ownerMs;
    PgResult raw;
    for (int round = 0; round < o.rounds; ++round) {
        raw = fetchWithLibpq(conn, translated);
        baselineMs.push_back(raw.ms);
        if (owner) {
            const PgResult unruled = fetchWithLibpq(owner, translated);
            ownerMs.push_back(unruled.ms);
            if (unruled.rows != raw.rows)
                throw hb::HbError(QStringLiteral("the owner read %1 rows, the client role %2").arg(unruled.rows).arg(raw.rows));
        }
        for (Variant& v : variants) {
            const DatasetResult r = openDataset(v.client.socket.get(), sql, security, subFilter);
            v.ms.push_back(r.ms);
            v.rows = r.rows;
            if (round == 0 || r.heapBytes < v.heapBytes)
                v.heapBytes = r.heapBytes;
            if (r.rows != raw.rows)
                throw hb::HbError(QStringLiteral("the dataset has %1 rows, libpq %2").arg(r.rows).arg(raw.rows));
        }
    }
    PQfinish(conn);
    if (owner)
        PQfinish(owner);

    const double baseline = hbbench::median(baselineMs);
    std::printf("stage view: %lld rows x all columns, %.1f MB of cell text; libpq median %.0f ms\n",
                (long long)raw.rows, double(raw.textBytes) / 1e6, baseline);
    for (const Variant& v : variants) {
        const QByteArray name =
            QStringLiteral("stageview_mode%1%2").arg(*v.client.mode).arg(v.compression ? "_compressed" : "").toUtf8();
        hbbench::report(name.constData(), hbbench::median(v.ms), baseline, "ms", "<=1.3x");
    }
    // Memory: the variant without compression of the first server (all hold the same rows).
    // The row rules: the client role (main domain, rules evaluated) against the owner (no rules) through libpq.
    if (!ownerMs.empty())
        hbbench::report("row_security", baseline, hbbench::median(ownerMs), "ms", "<=1.1x");
    hbbench::report("dataset_memory", double(variants.front().heapBytes) / 1e6, double(raw.textBytes) / 1e6, "MB",
                    "<=1.5x");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == QLatin1String("--conninfo"))
            o.conninfo = value;
        else if (key == QLatin1String("--owner-conninfo"))
            o.ownerConninfo = value;
        else if (key == QLatin1String("--server"))
            o.ports.append(quint16(value.toUInt()));
        else if (key == QLatin1String("--user"))
            o.user = value;
        else if (key == QLatin1String("--password"))
            o.password = value;
        else if (key == QLatin1String("--rounds"))
            o.rounds = qMax(1, value.toInt());
        else if (key == QLatin1String("--from"))
            o.from = value.toLongLong();
        else if (key == QLatin1String("--to"))
            o.to = value.toLongLong();
    }
    if (o.conninfo.isEmpty() || o.ports.isEmpty()) {
        std::fprintf(stderr, "usage: bench_stageview --conninfo CLIENT_CONNINFO --server PORT [--server PORT ...] "
                             "[--user DOMAIN\\USER] [--password PW] [--rounds N] [--from ID] [--to ID]\n");
        return 2;
    }
    try {
        return run(o);
    } catch (const hb::HbError& e) {
        std::fprintf(stderr, "bench_stageview: %s\n", qPrintable(e.message()));
        return 1;
    }
}
