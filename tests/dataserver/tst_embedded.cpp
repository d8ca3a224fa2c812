// A fresh machine: haulbook-server --data-dir DIR --demo creates its own database, serves it,
// stops it on SIGTERM and reuses it on the next start.
#include "ServerHarness.h"

#include "platform/middleware/HbError.h"

#include <QDir>

using namespace hbtest;

class TestEmbedded : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartCreatesAndLaterStartsReuse();
    void killedPostmasterIsRestarted();

private:
    QString m_dataDir;
};

void TestEmbedded::initTestCase()
{
    // Under the system temporary folder: when the tests run as root the cluster runs as an
    // unprivileged user, who must be able to reach the folder.
    m_dataDir = QDir::temp().filePath(QStringLiteral("hb-embedded-%1").arg(QCoreApplication::applicationPid()));
    QDir(m_dataDir).removeRecursively();
}

void TestEmbedded::cleanupTestCase()
{
    // Whatever happened above, leave no cluster running.
    QProcess::execute(qEnvironmentVariable("HB_BIN_DIR") + QStringLiteral("/hb-dbtool"),
                      {QStringLiteral("stop"), m_dataDir});
    QDir(m_dataDir).removeRecursively();
}

void TestEmbedded::firstStartCreatesAndLaterStartsReuse()
{
    for (int round = 0; round < 2; ++round) {
        ServerProcess server;
        QVERIFY2(server.start({QStringLiteral("--data-dir"), m_dataDir, QStringLiteral("--demo")}, 240000),
                 qPrintable(server.log()));
        QCOMPARE(server.log().contains(QStringLiteral("(first start)")), round == 0);

        bool verified = false;
        auto socket = openClient(server.port(), QStringLiteral("MAIN\\admin"), QStringLiteral("demo-admin"), &verified);
        QVERIFY2(verified, qPrintable(server.log()));
        QList<hb::wire::ColumnInfo> columns;
        hb::RowStore rows;
        socket->fetch(QStringLiteral("select count(*) as n from cars"), {}, columns, rows);
        QVERIFY(rows.cell(0, 0).bytes.toByteArray().toLongLong() > 0);
        socket->close();

        QCOMPARE(server.stop(), 0);
        // The cluster went down with the server.
        QVERIFY2(!QFileInfo::exists(m_dataDir + QStringLiteral("/postgres/postmaster.pid")), qPrintable(server.log()));
        QVERIFY(server.log().contains(QStringLiteral("embedded database stopped")));
    }
}

// The embedded PostgreSQL dies (SIGKILL of its postmaster): the server starts it again, a logged-in
// client's next request works and a new login works.
void TestEmbedded::killedPostmasterIsRestarted()
{
    ServerProcess server;
    QVERIFY2(server.start({QStringLiteral("--data-dir"), m_dataDir, QStringLiteral("--demo")}, 240000),
             qPrintable(server.log()));
    bool verified = false;
    auto socket = openClient(server.port(), QStringLiteral("MAIN\\admin"), QStringLiteral("demo-admin"), &verified);
    QVERIFY2(verified, qPrintable(server.log()));
    auto count = [&]() -> qint64 {
        QList<hb::wire::ColumnInfo> columns;
        hb::RowStore rows;
        socket->fetch(QStringLiteral("select count(*) as n from cars"), {}, columns, rows);
        return rows.cell(0, 0).bytes.toByteArray().toLongLong();
    };
    const qint64 cars = count();
    QVERIFY(cars > 0);

    const QString pidPath = m_dataDir + QStringLiteral("/postgres/postmaster.pid");
    auto postmasterPid = [&]() -> pid_t {
        QFile f(pidPath);
        return f.open(QIODevice::ReadOnly) ? pid_t(f.readLine().trimmed().toLongLong()) : 0;
    };
    const pid_t before = postmasterPid();
    QVERIFY(before > 0);
    QCOMPARE(::kill(before, SIGKILL), 0);

    // The server starts the database again (a new postmaster); orphaned server processes of the killed one
    // may answer for a moment, so the wait is for the new postmaster first.
    pid_t restarted = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     restarted = postmasterPid();
                     return restarted > 0 && restarted != before && ::kill(restarted, 0) == 0 &&
                            server.log().contains(QStringLiteral("the embedded database runs again"));
                 },
                 90000),
             qPrintable(server.log()));
    // The logged-in client's next request works (a bounded retry while the pools reconnect).
    qint64 after = -1;
    QString lastError;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     try {
                         after = count();
                         return true;
                     } catch (const hb::HbError& e) {
                         lastError = e.message();
                         return false;
                     }
                 },
                 60000),
             qPrintable(lastError + QLatin1Char('\n') + server.log()));
    QCOMPARE(after, cars);

    // A login right after the restart works at the first try (the login connections are reopened).
    bool again = false;
    auto second = openClient(server.port(), QStringLiteral("MAIN\\admin"), QStringLiteral("demo-admin"), &again);
    QVERIFY2(again, qPrintable(server.log()));
    second->close();

    // An orderly stop of the database ends every pooled session: the watchdog starts it again, and the
    // first login once it runs works, as does the logged-in client's next request.
    QCOMPARE(QProcess::execute(qEnvironmentVariable("HB_BIN_DIR") + QStringLiteral("/hb-dbtool"),
                               {QStringLiteral("stop"), m_dataDir}),
             0);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const pid_t now = postmasterPid();
                     return now > 0 && now != restarted && ::kill(now, 0) == 0 &&
                            QFileInfo::exists(m_dataDir + QStringLiteral("/run/.s.PGSQL.5432"));
                 },
                 90000),
             qPrintable(server.log()));
    bool third = false;
    auto fresh = openClient(server.port(), QStringLiteral("MAIN\\admin"), QStringLiteral("demo-admin"), &third);
    QVERIFY2(third, qPrintable(server.log()));
    QCOMPARE(count(), cars);
    fresh->close();
    socket->close();
    QCOMPARE(server.stop(), 0);
}

QTEST_GUILESS_MAIN(TestEmbedded)
#include "tst_embedded.moc"
