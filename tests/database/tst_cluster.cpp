// The embedded cluster's life cycle in a private folder: create, private socket, no TCP, stop, start again.
#include "platform/database/EmbeddedCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/HbError.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace hb::db;

// Drives an EmbeddedCluster of its own below a temporary folder rather than the shared test
// cluster, so stopping and restarting it disturbs no other test.
class tst_cluster : public QObject
{
    Q_OBJECT

private slots:
    void demoScaleNames_data();
    void demoScaleNames();
    void unknownDemoScaleIsAnError();
    void lifeCycle();
    void unusableFolderIsRefused();

private:
    // Removed together with the test object; the short /tmp prefix keeps the socket path below the
    // length that unusableFolderIsRefused shows to be refused.
    QTemporaryDir m_tmp{QStringLiteral("/tmp/hb-cluster-XXXXXX")};
};

// Rows cover the empty string parsing as None, case folding ("DEMO") and blanks around the name ("
// bench ").
void tst_cluster::demoScaleNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::newRow("none") << "none" << int(DemoScale::None);
    QTest::newRow("empty") << "" << int(DemoScale::None);
    QTest::newRow("test") << "test" << int(DemoScale::Test);
    QTest::newRow("upper case") << "DEMO" << int(DemoScale::Demo);
    QTest::newRow("blanks") << " bench " << int(DemoScale::Bench);
}

void tst_cluster::demoScaleNames()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QCOMPARE(int(demoScaleFromString(text)), scale);
    // Round trip: the name demoScaleName gives each scale must parse back to that scale, so for
    // the "empty" row the name of None must also read as None.
    QCOMPARE(int(demoScaleFromString(demoScaleName(DemoScale(scale)))), scale);
}

void tst_cluster::unknownDemoScaleIsAnError()
{
    // An unknown name throws instead of falling back to some scale.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, demoScaleFromString(QStringLiteral("huge")));
}

void tst_cluster::lifeCycle()
{
    QVERIFY(m_tmp.isValid());
    // QTemporaryDir is 0700 and owned by the test's user: the cluster's user must be able to enter /tmp/... itself.
    const QString dir = m_tmp.path() + QStringLiteral("/data");
    // Adds execute, not read, for group and others, so another user can pass through to data
    // without being able to list the folder.
    QFile::setPermissions(m_tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther);
    EmbeddedCluster cluster(dir);
    QVERIFY(!cluster.isInitialised());
    QVERIFY(!cluster.isRunning());
    // Starting a folder that was never initialised throws.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, cluster.start());

    cluster.setDurable(false);
    // On a fresh folder open both initialises and starts, as the two checks below show;
    // DemoScale::None loads no cars.
    cluster.open(DemoScale::None);
    QVERIFY(cluster.isInitialised());
    QVERIFY(cluster.isRunning());

    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(cluster.socketDir()).constData(), &st), 0);
    // Masking with 0777 drops the file-type bits of st_mode and leaves only the permissions, which
    // must be read, write and execute for the owner alone.
    QCOMPARE(int(st.st_mode & 0777), 0700);

    QStringList applied;
    {
        PgConnection owner(cluster.ownerConninfo());
        // An empty listen_addresses means the server accepts no TCP connections, only the socket.
        QCOMPARE(owner.scalar(QStringLiteral("show listen_addresses")), QString());
        QCOMPARE(owner.scalar(QStringLiteral("select current_user")), QStringLiteral("carrowen"));
        // Kept so that after the restart it can show that no file was applied a second time.
        applied = SchemaLoader::appliedFiles(owner.get());
        QCOMPARE(applied, SchemaLoader::files());
        // no demo data was asked for
        QCOMPARE(owner.scalar(QStringLiteral("select count(*) from cars")), QStringLiteral("0"));
        PgConnection client(cluster.clientConninfo());
        QCOMPARE(client.scalar(QStringLiteral("select count(*) from apps where upper(appname) = 'HAULBOOK'")),
                 QStringLiteral("1"));
    }
    // A second initialise on the same folder throws.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, cluster.initialise());

    cluster.stop();
    QVERIFY(!cluster.isRunning());
    // With the server stopped, connecting fails with HbError.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, PgConnection(cluster.ownerConninfo()));
    cluster.stop(); // stopping a stopped cluster is harmless

    // On an initialised folder open only starts the server, so appliedFiles must equal the list
    // read before the stop.
    cluster.open(DemoScale::None); // start again; the schema is already there
    QVERIFY(cluster.isRunning());
    {
        PgConnection owner(cluster.ownerConninfo());
        QCOMPARE(SchemaLoader::appliedFiles(owner.get()), applied);
    }
    cluster.stop();
    QVERIFY(!cluster.isRunning());
}

void tst_cluster::unusableFolderIsRefused()
{
    QTemporaryDir tmp(QStringLiteral("/tmp/hb-cluster-XXXXXX"));
    QVERIFY(tmp.isValid());
    // a socket path beyond the system's limit
    EmbeddedCluster tooLong(tmp.path() + QLatin1Char('/') + QString(90, QLatin1Char('d')));
    try {
        tooLong.initialise();
        QFAIL("a folder too long for the socket was accepted");
    } catch (const hb::HbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("too long")), qPrintable(e.message()));
    }
    // QSKIP ends the test here for other users; the length check above still counts.
    if (::geteuid() != 0)
        QSKIP("only a root process hands the cluster to another user");
    // QTemporaryDir is 0700: the cluster's user cannot enter a folder below it
    EmbeddedCluster hidden(tmp.path() + QStringLiteral("/data"));
    try {
        hidden.initialise();
        QFAIL("a folder the cluster's user cannot enter was accepted");
    } catch (const hb::HbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("cannot enter")), qPrintable(e.message()));
    }
    // A refused initialise leaves the folder marked as not initialised.
    QVERIFY(!hidden.isInitialised());
}

QTEST_GUILESS_MAIN(tst_cluster)
#include "tst_cluster.moc"
