// A fresh machine: haulbook-server --data-dir DIR --demo creates its own database, serves it,
// stops it on SIGTERM and reuses it on the next start.
#include "ServerHarness.h"

#include <QDir>

using namespace hbtest;

class TestEmbedded : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartCreatesAndLaterStartsReuse();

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

QTEST_GUILESS_MAIN(TestEmbedded)
#include "tst_embedded.moc"
