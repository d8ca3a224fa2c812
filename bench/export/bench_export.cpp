// Spreadsheet export of vehicle rows against PostgreSQL's own CSV output of the same rows.
//
// ours:     the rows read through haulbook-server into client datasets and written by the spreadsheet export
//           (two files, since a sheet holds at most 65,536 rows)
// baseline: COPY (the same query) TO STDOUT (FORMAT csv) through libpq, written to one file
// Both ends write a file in the same folder; the median of the rounds is reported.
//
// Usage: bench_export [--cluster DIR] [--rows N] [--rounds R] [--keep-files]
//   DIR: an embedded cluster folder; created with the bench demo data when missing (a few minutes).
//   Default DIR: $HB_BENCH_CLUSTER_DIR, else /tmp/hb-bench-cluster.
#include "platform/database/EmbeddedCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/HbError.h"
#include "session/SpreadsheetExport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The columns of a vehicle list: keys, texts, numbers, money and dates.
const char* const kColumns =
    "carid, domainid, owner, seller, seller_name, year, make, model, series, style, vin, mileage, exterior_color,"
    " primary_damage, secondary_damage, location_city, location_statecode, datecreated, date_entered,"
    " lotopendatetime, lotclosedatetime, actualcashvalue, estimateamount, lotreserveprice, highbid, sale_price,"
    " total_amount, qa_status_text, havetitle, transportstatus_text, buyer_organization, email_buyer";

// Builds the half-open range (fromExclusive, toInclusive] in carid order. Because of that,
// rangeSql(0, middleId) and rangeSql(middleId, lastId) together cover every row of rangeSql(0,
// lastId) exactly once. For example, with rows = 100000 the halves hold the first 50000 and the
// next 50000 vehicles.
QString rangeSql(qint64 fromExclusive, qint64 toInclusive)
{
    // The ids are written into the text as numbers. The same text serves both the COPY baseline
    // and the datasets read through the server.
    return QStringLiteral("select %1 from vw_hb_car_base where carid > %2 and carid <= %3 order by carid")
        .arg(QLatin1String(kColumns))
        .arg(fromExclusive)
        .arg(toInclusive);
}

// Progress and failures go to stderr, so stdout carries only the BENCH result lines.
void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Takes a copy and returns the upper of the two middle samples for an even count: with 4 samples
// it gives v[2]. The caller must pass at least one sample, which holds because rounds is at least
// 1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// haulbook-server on a free loopback port over the cluster.
class Server
{
public:
    // Starts the server with its stderr going to server.log. It then polls that log every 50 ms
    // for the "listening on host:port," line. It returns false if the process fails to launch,
    // exits early, or prints no such line within 120 s.
    bool start(const QString& binary, const hb::db::EmbeddedCluster& cluster, const QString& dir)
    {
        m_log = dir + QStringLiteral("/server.log");
        m_process.setProgram(binary);
        // Port 0 means the port is not known in advance, which is why it is read back from the log
        // below.
        m_process.setArguments({QStringLiteral("--database"), cluster.ownerConninfo(),
                                QStringLiteral("--client-database"), cluster.clientConninfo(), QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--admin-socket"),
                                dir + QStringLiteral("/admin.sock")});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(m_log);
        m_process.start();
        // This only confirms that the process launched, not that it accepts connections yet.
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+),"));
        QElapsedTimer timer;
        timer.start();
        // Checking the process state ends the wait at once when the server exits, for example on a
        // bad conninfo. main then prints the log.
        while (timer.elapsed() < 120000 && m_process.state() == QProcess::Running) {
            QFile f(m_log);
            if (f.open(QIODevice::ReadOnly)) {
                // The whole log is read again on every poll, because the line may arrive at any
                // point.
                const auto m = listening.match(QString::fromUtf8(f.readAll()));
                if (m.hasMatch()) {
                    m_port = quint16(m.captured(1).toUInt());
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }
    // Runs on every return path of main after the server was declared. It asks for a clean
    // shutdown first and kills the process only after 30 s.
    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
        }
    }
    quint16 port() const { return m_port; }
    // Read only for diagnostics when start() fails.
    QString log() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QProcess m_process;
    QString m_log;
    // Stays 0 until the listening line has been seen.
    quint16 m_port = 0;
};

// COPY ... TO STDOUT (FORMAT csv) into a file; returns the rows written (lines), -1 on failure.
qint64 copyToFile(PGconn* conn, const QString& sql, const QString& path)
{
    // Opened in binary mode so the CSV bytes reach the file unchanged. The file size is reported
    // later.
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return -1;
    // Wraps exactly the select the export path runs, so both sides read the same rows.
    const QByteArray copy = "COPY (" + sql.toUtf8() + ") TO STDOUT (FORMAT csv)";
    PGresult* res = PQexec(conn, copy.constData());
    // PGRES_COPY_OUT means the server has begun streaming rows. Any other status means the
    // statement was refused.
    const bool started = PQresultStatus(res) == PGRES_COPY_OUT;
    if (!started)
        say(QStringLiteral("COPY failed: ") + QString::fromUtf8(PQresultErrorMessage(res)));
    PQclear(res);
    qint64 lines = 0;
    if (started) {
        char* buf = nullptr;
        int n = 0;
        // With async = 0, PQgetCopyData blocks until a row is available. It returns -1 at the end
        // of the data and -2 on error, and both end the loop.
        while ((n = PQgetCopyData(conn, &buf, 0)) > 0) {
            std::fwrite(buf, 1, size_t(n), out);
            ++lines; // one row per message
            PQfreemem(buf);
        }
        // The final status must be drained until PQgetResult returns null before the connection
        // can run another statement. A status other than COMMAND_OK turns the count into a
        // failure.
        while ((res = PQgetResult(conn)) != nullptr) {
            if (PQresultStatus(res) != PGRES_COMMAND_OK)
                lines = -1;
            PQclear(res);
        }
    }
    std::fclose(out);
    return started ? lines : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is constructed. An existing QT_QPA_PLATFORM is kept;
    // otherwise the offscreen platform lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QString clusterDir = qEnvironmentVariable("HB_BENCH_CLUSTER_DIR", QStringLiteral("/tmp/hb-bench-cluster"));
    int rows = 100000;
    int rounds = 3;
    bool keep = false;
    const QStringList args = app.arguments();
    // Each option that takes a value consumes the next argument. An unknown argument, or an option
    // missing its value, prints the usage and exits with 2.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cluster") && i + 1 < args.size())
            clusterDir = args[++i];
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = qMax(2, args[++i].toInt());
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep-files"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: bench_export [--cluster DIR] [--rows N] [--rounds R] [--keep-files]\n");
            return 2;
        }
    }
    // A row count too large for the two spreadsheet files is refused with the same exit code as a
    // usage error.
    if (rows / 2 + 1 > hb::kSpreadsheetMaxRows * 2 - 2) {
        say(QStringLiteral("at most %1 rows").arg(hb::kSpreadsheetMaxRows * 2 - 2));
        return 2;
    }

    // Holds the server log, the admin socket, copy.csv and the two .xls files. They are deleted at
    // the end unless --keep-files is given.
    QTemporaryDir work;
    work.setAutoRemove(!keep);
    // Cluster, connection and export errors thrown as HbError all end in the catch below with exit
    // code 1.
    try {
        hb::db::EmbeddedCluster cluster(clusterDir);
        if (!cluster.isInitialised()) {
            say(QStringLiteral("Creating the bench cluster in %1 (bench demo data; takes minutes) ...")
                    .arg(clusterDir));
            // Durability is switched off only for a cluster that open() is about to create.
            cluster.setDurable(false);
        }
        // A cluster this run starts is stopped again at the end.
        struct StopAtEnd
        {
            hb::db::EmbeddedCluster* cluster = nullptr;
            // Stops the cluster on every way out of the try block, including early returns and
            // exceptions. Errors from stop() are swallowed because a destructor must not throw.
            ~StopAtEnd()
            {
                if (cluster)
                    try {
                        cluster->stop();
                    } catch (const hb::HbError&) {
                    }
            }
        } stopAtEnd;
        // Read before open(), so a cluster that was already running stays running after the bench.
        const bool wasRunning = cluster.isInitialised() && cluster.isRunning();
        cluster.open(hb::db::DemoScale::Bench);
        // Set only after open() returned. If open() throws, the destructor has nothing to stop.
        if (!wasRunning)
            stopAtEnd.cluster = &cluster;
        hb::db::PgConnection pg(cluster.ownerConninfo());
        // Offset rows-1 gives the carid of the rows-th vehicle, the last one of the measured
        // range. With fewer vehicles the result is null.
        const QString last =
            pg.scalar(QStringLiteral("select carid from vw_hb_car_base order by carid offset $1 limit 1"),
                      {QString::number(rows - 1)});
        // Offset rows/2-1 is at least 0 because rows is at least 2. It gives the last carid of the
        // first half.
        const QString middle =
            pg.scalar(QStringLiteral("select carid from vw_hb_car_base order by carid offset $1 limit 1"),
                      {QString::number(rows / 2 - 1)});
        // Only last needs a check, because the middle offset is smaller and exists whenever last
        // does.
        if (last.isNull()) {
            say(QStringLiteral("The cluster in %1 has fewer than %2 vehicles (it holds another demo scale); "
                               "use another --cluster folder")
                    .arg(clusterDir)
                    .arg(rows));
            return 1;
        }
        const qint64 lastId = last.toLongLong();
        const qint64 middleId = middle.toLongLong();
        const QString all = rangeSql(0, lastId);
        const QString halves[2] = {rangeSql(0, middleId), rangeSql(middleId, lastId)};

        // Declared after cluster and stopAtEnd, so it is destroyed first. The server is terminated
        // before the cluster it uses is stopped.
        Server server;
        // The server binary is expected next to this bench executable.
        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/haulbook-server");
        if (!server.start(binary, cluster, work.path())) {
            say(QStringLiteral("haulbook-server did not start:\n") + server.log());
            return 1;
        }
        hb::ClientSocket socket;
        socket.setAddress(QStringLiteral("127.0.0.1"));
        socket.setPort(server.port());
        socket.setAppName(QStringLiteral("haulbook"));
        socket.setAppVersion(QStringLiteral("9.60.0.1"));
        socket.setUserName(QStringLiteral("MAIN\\admin"));
        socket.setPassword(QStringLiteral("demo-admin"));
        bool verified = false;
        QEventLoop loop;
        // Connected before open(), so the login outcome cannot be emitted before anyone listens.
        QObject::connect(&socket, &hb::ClientSocket::loginAttempt, &loop, [&](bool ok) {
            verified = ok;
            loop.quit();
        });
        // If no loginAttempt arrives within 30 s, the loop quits with verified still false.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        socket.open();
        loop.exec();
        if (!verified) {
            say(QStringLiteral("login to haulbook-server failed"));
            return 1;
        }

        // ours is the wall time of both halves, including query, fetch and write. writeOnly is the
        // time spent inside the export calls alone. baseline is the COPY time.
        std::vector<double> ours, writeOnly, baseline;
        qint64 fileBytes = 0, csvBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            // Every round overwrites the same files, so each round writes to fresh output.
            const QString csv = work.filePath(QStringLiteral("copy.csv"));
            QElapsedTimer t;
            t.start();
            const qint64 copied = copyToFile(pg.get(), all, csv);
            baseline.push_back(double(t.nsecsElapsed()) / 1e9);
            // copyToFile counts one line per COPY message. A count different from rows means the
            // range or the COPY went wrong.
            if (copied != rows) {
                say(QStringLiteral("COPY gave %1 rows, expected %2").arg(copied).arg(rows));
                return 1;
            }
            csvBytes = QFileInfo(csv).size();

            double writing = 0;
            int exported = 0;
            fileBytes = 0;
            t.restart();
            for (int h = 0; h < 2; ++h) {
                // A fresh dataset per half keeps the fetch through the server inside the measured
                // time of every round.
                hb::ClientDataset ds(&socket);
                ds.setSql(halves[h]);
                ds.open();
                exported += ds.recordCount();
                const QString file = work.filePath(QStringLiteral("part%1.xls").arg(h + 1));
                QElapsedTimer w;
                w.start();
                QString error;
                // A progress callback as a screen passes one: the row text is built for every row.
                qint64 shownLength = 0;
                // The callback counts the length of every row text it is given and always returns
                // true.
                auto progress = [&shownLength](const QString& text, int, int) {
                    shownLength += text.size();
                    return true;
                };
                if (!hb::exportToSpreadsheet(ds, file, progress, false, &error)) {
                    say(QStringLiteral("export failed: ") + error);
                    return 1;
                }
                writing += double(w.nsecsElapsed()) / 1e9;
                // A zero total means the export produced no row text. The run ends with exit code
                // 1 and no message.
                if (shownLength == 0)
                    return 1;
                fileBytes += QFileInfo(file).size();
            }
            ours.push_back(double(t.nsecsElapsed()) / 1e9);
            writeOnly.push_back(writing);
            // Both halves together must hold exactly the rows the COPY produced.
            if (exported != rows) {
                say(QStringLiteral("exported %1 rows, expected %2").arg(exported).arg(rows));
                return 1;
            }
            say(QStringLiteral("round %1: ours %2 s (writing %3 s, %4 bytes), COPY %5 s (%6 bytes)")
                    .arg(round + 1)
                    .arg(ours.back(), 0, 'f', 3)
                    .arg(writing, 0, 'f', 3)
                    .arg(fileBytes)
                    .arg(baseline.back(), 0, 'f', 3)
                    .arg(csvBytes));
        }
        socket.close();
        const double o = median(ours), w = median(writeOnly), b = median(baseline);
        // 100000 becomes "100k"; 12345 stays "12345".
        const QString name = rows % 1000 == 0 ? QStringLiteral("%1k").arg(rows / 1000) : QString::number(rows);
        // Printed by hand in the BENCH line format. The ratio has two decimals, and both goals
        // compare that ratio.
        std::printf("BENCH export-%s ours=%.3fs baseline=%.3fs ratio=%.2f goal=<=2x\n", qPrintable(name), o, b, o / b);
        // The write-only goal compares the export writing alone against the whole COPY.
        std::printf("BENCH export-write-%s ours=%.3fs baseline=%.3fs ratio=%.2f goal=<=0.5x\n", qPrintable(name), w, b,
                    w / b);
        std::fflush(stdout);
    } catch (const hb::HbError& e) {
        say(QStringLiteral("bench_export: ") + e.message());
        return 1;
    }
    return 0;
}
