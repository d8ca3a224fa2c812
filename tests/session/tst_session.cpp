// The session module against the real haulbook-server on the shared test cluster.
#include "../database/TestCluster.h"
#include "SessionServer.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/ClientDataset.h"
#include "session/DMain.h"
#include "session/FrmWaiting.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"

using namespace sessiontest;

namespace {

constexpr qint64 kNoRowUserId = 99301;

// The shorter intervals of these tests.
void writeIni(const QString& path, int heartbeatMs, int reconnectMs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Session]\nHeartbeatMs=%1\nReconnectMs=%2\nTerminateMs=50\n")
                .arg(heartbeatMs)
                .arg(reconnectMs)
                .toUtf8());
}

void setLogin(const QString& domain, const QString& user, const QString& password, quint16 port)
{
    hb::SessionContext& ctx = hb::sessionContext();
    ctx.clear();
    ctx.setAppName(QStringLiteral("Haulbook"));
    ctx.setVersion(QStringLiteral("9.60.0.1"));
    ctx.setHost(QStringLiteral("127.0.0.1"));
    ctx.setPort(port);
    ctx.setLoginRequired(true);
    ctx.setLoginDomain(domain);
    ctx.setUserName(user);
    ctx.setPassword(password);
    hb::cwApplication().clear();
    hb::cwUser().clear();
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstLoginFillsContexts();
    void rejectedLoginEndsProgram();
    void verifiedWithoutUserRow();
    void missingHeartbeatClosesMainWindow();
    void serverLossReconnectsWithoutReloadingUser();

private:
    bool startServer(SessionServer& server, const QString& extraIni = {}, quint16 port = 0);
    QTemporaryDir m_dir;
    QString m_ini;
    SessionServer m_server;
    std::unique_ptr<hb::db::PgConnection> m_owner;
};

bool TestSession::startServer(SessionServer& server, const QString& extraIni, quint16 port)
{
    const QString ini = m_dir.filePath(QStringLiteral("server-%1.ini").arg(quintptr(&server)));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("[login]\nfailed_delay_ms=50\nfailed_delay_max_ms=100\n[database]\nworkers=2\n");
    f.write(extraIni.toUtf8());
    f.close();
    QStringList args{QStringLiteral("--config"), ini, QStringLiteral("--database"), hb::testcluster::ownerConninfo(),
                     QStringLiteral("--client-database"), hb::testcluster::clientConninfo()};
    return server.start(args, port);
}

void TestSession::initTestCase()
{
    QVERIFY(QFileInfo::exists(serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    // A user the server verifies but who has no access to the application.
    m_owner->exec(QStringLiteral("delete from carrowen_auth.credentials where app_user_id = 99301;"
                                 "delete from app_access where userid = 99301;"
                                 "delete from app_users where id = 99301;"
                                 "insert into app_users (id, username, logindomain, enabled, fullname) values"
                                 " (99301, 'sessnorow', 'MAIN', 1, 'Session No Row');"));
    hb::db::setAppUserPassword(m_owner->get(), kNoRowUserId, QStringLiteral("NoRow-1"));
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QVERIFY2(startServer(m_server), qPrintable(m_server.log()));
}

void TestSession::cleanupTestCase()
{
    m_server.stop();
}

void TestSession::init()
{
    writeIni(m_ini, 60000, 50);
}

void TestSession::firstLoginFillsContexts()
{
    setLogin(QStringLiteral("main"), QStringLiteral("admin"), QStringLiteral("demo-admin"), m_server.port());
    hb::ScriptedDialogs dialogs;
    hb::TdmMain session(nullptr, m_ini);
    QSignalSpy ended(&session, &hb::TdmMainBASE::endProgram);
    QSignalSpy tabs(&session, &hb::TdmMainBASE::replaceJobTabs);
    QSignalSpy first(&session, &hb::TdmMainBASE::selectFirstTab);
    QSignalSpy admin(&session, &hb::TdmMainBASE::adminMenuVisible);
    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return session.sessionReady() || !ended.isEmpty(); }, 30000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(ended.isEmpty());

    QCOMPARE(hb::cwApplication().appId(), 1);
    const hb::TcwUser& user = hb::cwUser();
    QVERIFY(user.loggedIn());
    QVERIFY(user.admin());
    QCOMPARE(user.role(), QStringLiteral("Admin"));
    QCOMPARE(user.userName().toUpper(), QStringLiteral("ADMIN"));
    QCOMPARE(user.loginDomain(), QStringLiteral("main"));
    QCOMPARE(user.domainId(), 2);
    QVERIFY(user.roleId() > 0);
    QVERIFY(user.id() > 0);
    QVERIFY(!user.windowsUser().isEmpty());
    QCOMPARE(tabs.count(), 1);
    QVERIFY(tabs.first().first().toStringList().size() >= 10);
    QCOMPARE(first.count(), 1);
    QCOMPARE(admin.count(), 1);
    QVERIFY(admin.first().first().toBool());
    // The domain's e-mail strings are open.
    QVERIFY(session.emailStrings()->isActive());
    // The heartbeat answer of the server started the heartbeat.
    QVERIFY(QTest::qWaitFor([&] { return session.heartbeatTimer().isActive(); }, 10000));
    // Activity and server time work on the live session.
    session.reportActivity(QStringLiteral("Vehicles"));
    QCOMPARE(session.activityText(), QStringLiteral("Vehicles"));
    QVERIFY(qAbs(session.serverTime().secsTo(QDateTime::currentDateTimeUtc())) < 120);
}

void TestSession::rejectedLoginEndsProgram()
{
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("wrong"), m_server.port());
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("ERROR: Login Failed!!!"));
    hb::TdmMain session(nullptr, m_ini);
    QSignalSpy ended(&session, &hb::TdmMainBASE::endProgram);
    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(!session.sessionReady());
    QCOMPARE(hb::cwApplication().appId(), 0);
    // Ending stops every retry: no reconnect after the server closes the refused connection.
    QTest::qWait(200);
    QVERIFY(!session.reconnectTimer().isActive());
}

void TestSession::verifiedWithoutUserRow()
{
    setLogin(QStringLiteral("MAIN"), QStringLiteral("sessnorow"), QStringLiteral("NoRow-1"), m_server.port());
    hb::ScriptedDialogs dialogs;
    hb::TdmMain session(nullptr, m_ini);
    QSignalSpy ended(&session, &hb::TdmMainBASE::endProgram);
    QSignalSpy tabs(&session, &hb::TdmMainBASE::replaceJobTabs);
    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return session.sessionReady() || !ended.isEmpty(); }, 30000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(ended.isEmpty());
    QCOMPARE(hb::cwApplication().appId(), 0);
    QVERIFY(!hb::cwUser().loggedIn());
    QCOMPARE(hb::cwUser().id(), 0);
    QCOMPARE(tabs.count(), 1);
    QVERIFY(tabs.first().first().toStringList().isEmpty());
}

void TestSession::missingHeartbeatClosesMainWindow()
{
    writeIni(m_ini, 150, 50);
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), m_server.port());
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Information, QStringLiteral("Server was shut down. Please try again later"));
    hb::TdmMain session(nullptr, m_ini);
    QSignalSpy closed(&session, &hb::TdmMainBASE::closeMainWindow);
    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return session.heartbeatTimer().isActive(); }, 30000));
    // Answers keep arriving while the server lives.
    QTest::qWait(600);
    QVERIFY(closed.isEmpty());
    // A hung server keeps the connection open but answers nothing.
    m_server.suspend();
    const bool closedInTime = QTest::qWaitFor([&] { return !closed.isEmpty(); }, 10000);
    m_server.resume();
    QVERIFY(closedInTime);
    QVERIFY(!session.heartbeatTimer().isActive());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestSession::serverLossReconnectsWithoutReloadingUser()
{
    SessionServer server;
    QVERIFY2(startServer(server), qPrintable(server.log()));
    const quint16 port = server.port();
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), port);
    hb::TdmMain session(nullptr, m_ini);
    QSignalSpy tabs(&session, &hb::TdmMainBASE::replaceJobTabs);
    QSignalSpy status(&session, &hb::TdmMainBASE::statusPanelText);
    int attemptsAtDialog = -1;
    int dialogRuns = 0;
    SessionServer second;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("frmWaiting"), [&](QDialog* d) {
        ++dialogRuns;
        auto* w = qobject_cast<hb::TfrmWaiting*>(d);
        attemptsAtDialog = session.loginAttempts();
        if (!w || w->mode() != hb::TfrmWaiting::Mode::Reconnecting)
            return int(QDialog::Rejected);
        // Attempts go on while the dialog is open, without being counted.
        QTest::qWait(300);
        if (session.loginAttempts() != attemptsAtDialog)
            return int(QDialog::Rejected);
        // A new server process on the same port: the login after the reconnect closes the dialog.
        if (!startServer(second, {}, port))
            return int(QDialog::Rejected);
        (void)QTest::qWaitFor([&] { return d->result() == QDialog::Accepted; }, 30000);
        return d->result();
    });
    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return session.sessionReady(); }, 30000));
    const int userId = hb::cwUser().id();
    server.stop();
    QVERIFY(QTest::qWaitFor([&] { return dialogRuns > 0 && !session.reconnecting(); }, 60000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(attemptsAtDialog, 0);
    QVERIFY(session.socket()->isLoggedIn());
    QCOMPARE(tabs.count(), 1); // the user was not loaded again
    QCOMPARE(hb::cwUser().id(), userId);
    QVERIFY(status.count() > 0);
    QCOMPARE(status.first().first().toString(), QString()); // connected
    bool lostShown = false;
    for (const auto& args : status)
        lostShown = lostShown || args.first().toString() == QStringLiteral("Connection lost... Waiting for reconnect...");
    QVERIFY(lostShown);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
