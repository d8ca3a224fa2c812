// The real client program, started as a user starts it (offscreen, with its own home folder):
// a start without connection, handing a document to a running instance, and the demo login.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/desktop/InstanceChannel.h"

#include <QtTest>

using namespace hb;

namespace {

QString clientBinary()
{
    return qEnvironmentVariable("HB_BIN_DIR") + QStringLiteral("/haulbook");
}

QString instanceName()
{
    return desktop::instanceServerName(QStringLiteral("TfrmMain"), QStringLiteral("Haulbook"));
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startWithoutConnection_data();
    void startWithoutConnection();
    void documentHandedToRunningInstance();
    void documentWithoutRunningInstance();
    void demoLoginThenSecondInstanceHandsOver();
    void shutdownBroadcastEndsProgramWithItsBoxOpen();

private:
    // Starts the client with these parameters; stderr is kept for the test.
    void start(QProcess& process, const QStringList& params, const QString& demoPassword = {});
    QTemporaryDir m_home;
};

void TestProgram::initTestCase()
{
    QVERIFY(QFileInfo::exists(clientBinary()));
    // No instance of this user may be running already.
    QVERIFY(!desktop::instanceAnswers(instanceName(), 200));
}

void TestProgram::start(QProcess& process, const QStringList& params, const QString& demoPassword)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("HB_DEMO_PASSWORD"));
    env.remove(QStringLiteral("HB_SCREENSHOT"));
    if (!demoPassword.isEmpty())
        env.insert(QStringLiteral("HB_DEMO_PASSWORD"), demoPassword);
    process.setProcessEnvironment(env);
    process.setProgram(clientBinary());
    process.setArguments(params);
    process.start();
}

void TestProgram::startWithoutConnection_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::newRow("no parameter") << QStringList{};
    QTest::newRow("only a host") << QStringList{"-HOST:10.1.2.3"};
}

void TestProgram::startWithoutConnection()
{
    QFETCH(QStringList, params);
    QProcess client;
    start(client, params);
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitCode(), 0);
    // The shortcut dialog was opened (nobody can answer it offscreen), never the login.
    const QString err = QString::fromUtf8(client.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("[frmShortcutInfo]")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("[frmLogin]")), qPrintable(err));
}

void TestProgram::documentHandedToRunningInstance()
{
    desktop::InstanceListener listener;
    QStringList received;
    listener.setHandler([&](const QString& text) {
        received << text;
        return 2;
    });
    QVERIFY(listener.listen(instanceName()));
    QProcess client;
    start(client, {"-HOST:127.0.0.1", "-PORT:1", "/FILE:/home/x/Pre-Sale_12.1hb"});
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(received, QStringList{"/home/x/Pre-Sale_12.1hb"});
    const QString err = QString::fromUtf8(client.readAllStandardError());
    QVERIFY2(!err.contains(QStringLiteral("[frmLogin]")), qPrintable(err));
}

void TestProgram::documentWithoutRunningInstance()
{
    QProcess client;
    start(client, {"-HOST:127.0.0.1", "-PORT:1", "-FILE:Pre-Sale_12.1hb"});
    QVERIFY(client.waitForFinished(60000));
    // Start-up went on to the login, which nobody answers offscreen: cancelled, the program stops.
    QCOMPARE(client.exitCode(), 0);
    const QString err = QString::fromUtf8(client.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("[frmLogin]")), qPrintable(err));
}

void TestProgram::demoLoginThenSecondInstanceHandsOver()
{
    hbtest::ServerProcess server;
    QVERIFY2(hbtest::startOnTestCluster(server, m_home.path(), "[database]\nworkers=2\n"), qPrintable(server.log()));
    const QString port = QStringLiteral("-PORT:%1").arg(server.port());

    QProcess first;
    start(first, {"-HOST:127.0.0.1", port, "-DOMAIN:MAIN", "-USER:admin"}, QStringLiteral("demo-admin"));
    // Logged in and the main window listens for documents.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return desktop::instanceAnswers(instanceName(), 200) || first.state() == QProcess::NotRunning; },
                 60000),
             qPrintable(QString::fromUtf8(first.readAllStandardError())));
    QVERIFY2(first.state() == QProcess::Running, qPrintable(QString::fromUtf8(first.readAllStandardError())));
    QProcess second;
    start(second, {"-HOST:127.0.0.1", port, "-FILE:Users_0.1hb"});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("File handed to the running instance: Users_0.1hb")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("[frmLogin]")), qPrintable(err));
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(15000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

void TestProgram::shutdownBroadcastEndsProgramWithItsBoxOpen()
{
    hbtest::ServerProcess server;
    QVERIFY2(hbtest::startOnTestCluster(server, m_home.path(), "[database]\nworkers=2\n"), qPrintable(server.log()));
    QProcess client;
    start(client, {"-HOST:127.0.0.1", QStringLiteral("-PORT:%1").arg(server.port()), "-DOMAIN:MAIN", "-USER:admin"},
          QStringLiteral("demo-admin"));
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return desktop::instanceAnswers(instanceName(), 200) || client.state() == QProcess::NotRunning; },
            60000),
        qPrintable(QString::fromUtf8(client.readAllStandardError())));
    // The main window listens before the login has finished: send the notice once the server has the
    // session. The notice stays on screen (nobody answers it); the program still ends a second later.
    const auto delivered = [&] { return server.log().contains(QStringLiteral("to 1 sessions")); };
    for (int attempt = 0; attempt < 60 && !delivered() && client.state() == QProcess::Running; ++attempt) {
        QString out;
        QCOMPARE(server.admin({QStringLiteral("broadcast"), QStringLiteral("1"), QStringLiteral("2"),
                               QStringLiteral("Closing now")},
                              &out),
                 0);
        (void)QTest::qWaitFor(delivered, 500);
    }
    QVERIFY2(delivered(), qPrintable(server.log()));
    const bool ended = client.waitForFinished(30000);
    if (!ended) {
        client.kill();
        client.waitForFinished(5000);
    }
    QVERIFY2(ended, qPrintable(QString::fromUtf8(client.readAllStandardError())));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
