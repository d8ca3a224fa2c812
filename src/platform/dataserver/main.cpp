// haulbook-server: the data server of the Haulbook client.
#include "AdminChannel.h"
#include "DataServer.h"
#include "ServerConfig.h"
#include "ServerLog.h"
#include "SignalWatcher.h"
#include "platform/database/EmbeddedCluster.h"
#include "platform/dataserver/dialect/Rewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <thread>

#include <cstdio>
#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace hb::server;

namespace {

void printOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printErr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The statement, its terminator, and the order of its binds as a comment line.
QString describeStatement(const hb::dialect::Statement& s, const QString& terminator = QString())
{
    QString out = s.sql + terminator;
    if (!s.binds.isEmpty()) {
        QStringList binds;
        for (int i = 0; i < s.binds.size(); ++i)
            binds << QStringLiteral("$%1=:%2").arg(i + 1).arg(s.binds.at(i));
        out += QStringLiteral("\n-- binds: ") + binds.join(QStringLiteral(", "));
    }
    return out;
}

// --translate: one statement from standard input, its PostgreSQL form on standard output.
int runTranslate()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        printErr(QStringLiteral("Cannot read standard input\n"));
        return 2;
    }
    const QString sql = QString::fromUtf8(in.readAll());
    try {
        const hb::dialect::Translation t = hb::dialect::Rewriter::translateUncached(sql);
        using Kind = hb::dialect::Translation::Kind;
        switch (t.kind) {
        case Kind::Commit:
            printOut(QStringLiteral("COMMIT\n"));
            break;
        case Kind::Block: {
            QStringList parts{QStringLiteral("BEGIN;")};
            for (const hb::dialect::Statement& s : t.blockStatements)
                parts << describeStatement(s, QStringLiteral(";"));
            parts << QStringLiteral("COMMIT;");
            printOut(parts.join(QLatin1Char('\n')) + QLatin1Char('\n'));
            break;
        }
        case Kind::Query:
        case Kind::Exec:
        case Kind::Call:
            printOut(describeStatement(t.statement) + QLatin1Char('\n'));
            break;
        }
        return 0;
    } catch (const hb::HbError& e) {
        printErr(QStringLiteral("error: %1\n").arg(e.message()));
        return 1;
    }
}

int runAdmin(const ServerConfig& config)
{
    if (config.adminArguments.isEmpty()) {
        printErr(ServerConfig::usage());
        return 2;
    }
    const AdminReply reply = AdminChannel::send(config.effectiveAdminSocket(), config.adminArguments);
    (reply.ok ? printOut : printErr)(reply.text + QLatin1Char('\n'));
    return reply.ok ? 0 : 1;
}

// Every client is a socket: allow as many open files as the system lets this process have.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Brings the embedded PostgreSQL back when its postmaster has died: checks every intervalMs whether the
// process named in postmaster.pid exists, and starts the cluster again on a thread of its own (crash
// recovery takes a while; the sockets stay served meanwhile). A failed start is tried again at the next
// check. The pools reopen their connections themselves (DbPool).
class ClusterWatchdog
{
public:
    ClusterWatchdog(hb::db::EmbeddedCluster* cluster, int intervalMs) : m_cluster(cluster)
    {
        if (!cluster || intervalMs <= 0)
            return;
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
        m_timer.start();
    }
    ~ClusterWatchdog()
    {
        m_timer.stop();
        if (m_restart.joinable())
            m_restart.join();
    }

private:
    void check()
    {
        if (m_restarting.load())
            return;
        if (m_restart.joinable())
            m_restart.join();
        if (m_cluster->isPostmasterAlive())
            return;
        logLine(QStringLiteral("the embedded database is not running: starting it again"));
        m_restarting = true;
        m_restart = std::thread([this] {
            try {
                m_cluster->start();
                logLine(QStringLiteral("the embedded database runs again"));
            } catch (const hb::HbError& e) {
                logLine(
                    QStringLiteral("the embedded database did not start (tried again shortly): %1").arg(e.message()));
            }
            m_restarting = false;
        });
    }

    hb::db::EmbeddedCluster* m_cluster;
    QTimer m_timer;
    std::thread m_restart;
    std::atomic<bool> m_restarting{false};
};

int runServer(const ServerConfig& config, QCoreApplication& app)
{
    raiseFileLimit();
    SignalWatcher signalWatcher;
    std::unique_ptr<hb::db::EmbeddedCluster> cluster;
    QString ownerConninfo;
    QString clientConninfo;
    try {
        if (!config.dataDir.isEmpty()) {
            cluster = std::make_unique<hb::db::EmbeddedCluster>(config.dataDir);
            logLine(QStringLiteral("opening the embedded database in %1%2")
                        .arg(cluster->dataDir(), cluster->isInitialised() ? QString() : QStringLiteral(" (first start)")));
            cluster->open(config.demo ? hb::db::DemoScale::Demo : hb::db::DemoScale::None);
            ownerConninfo = cluster->ownerConninfo();
            clientConninfo = cluster->clientConninfo();
        } else {
            ownerConninfo = config.databaseUrl;
            clientConninfo = config.effectiveClientUrl();
        }
    } catch (const hb::HbError& e) {
        logLine(QStringLiteral("cannot open the database: %1").arg(e.message()));
        if (cluster) {
            try {
                cluster->stop();
            } catch (const hb::HbError&) {
            }
        }
        return 1;
    }

    int rc = 0;
    {
        DataServer server(config);
        QString error;
        if (!server.start(ownerConninfo, clientConninfo, &error)) {
            logLine(error);
            rc = 1;
        } else {
            QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &app, [&app](int signalNumber) {
                logLine(QStringLiteral("signal %1: stopping").arg(signalNumber));
                app.quit();
            });
            ClusterWatchdog watchdog(cluster.get(), config.watchdogMs);
            rc = app.exec();
        }
        server.stop();
    }
    if (cluster) {
        try {
            cluster->stop();
            logLine(QStringLiteral("embedded database stopped"));
        } catch (const hb::HbError& e) {
            logLine(QStringLiteral("cannot stop the embedded database: %1").arg(e.message()));
            rc = rc ? rc : 1;
        }
    }
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Result batches and their frames are a few hundred KiB each. By default glibc maps every such buffer
    // anew and unmaps it when freed, so each batch of a large result paid again in page faults; keep them
    // in the heap and keep freed memory for the next batch.
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("haulbook-server"));
    ServerConfig config;
    QString error;
    if (!config.load(app.arguments().mid(1), &error)) {
        printErr(QStringLiteral("haulbook-server: %1\n\n%2").arg(error, ServerConfig::usage()));
        return 2;
    }
    switch (config.mode) {
    case ServerConfig::Mode::Help:
        printOut(ServerConfig::usage());
        return 0;
    case ServerConfig::Mode::Translate:
        return runTranslate();
    case ServerConfig::Mode::Admin:
        return runAdmin(config);
    case ServerConfig::Mode::Serve:
        break;
    }
    return runServer(config, app);
}
