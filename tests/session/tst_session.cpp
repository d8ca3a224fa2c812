// The session module against the real haulbook-server on the shared test cluster.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/desktop/IniFile.h"
#include "platform/middleware/ClientDataset.h"
#include "session/DMain.h"
#include "session/FrmCountdown.h"
#include "session/FrmWaiting.h"

#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"
#include <QPushButton>
#include <QTcpServer>

using SessionServer = hbtest::ServerProcess;

namespace {

constexpr qint64 kNoRowUserId = 99301;

// The shorter intervals of these tests.
void writeIni(const QString& path, int heartbeatMs, int reconnectMs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Session]\nHeartbeatMs=%1\nReconnectMs=%2\nTerminateMs=50\nAdminUsers=-ADMIN-\n")
                .arg(heartbeatMs)
                .arg(reconnectMs)
                .toUtf8());
}

void setLogin(const QString& domain, const QString& user, const QString& password, quint16 port)
{
    hbtest::setLogin({domain, user, password}, port);
}

} // namespace

// Test class run by QtTest: initTestCase runs once before every slot, init runs before each test
// function and before each data row, and cleanupTestCase runs once at the end. Tests that stop or
// reconfigure a server start their own, so the shared one stays up for the rest.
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
    void redirectBetweenServers();
    void pauseAndResume_data();
    void pauseAndResume();
    void broadcasts_data();
    void broadcasts();
    void encryptionModes_data();
    void encryptionModes();
    void reportsReachServer();
    void redirectToDeadServerFallsBack();
    void executableBeingUpdated();
    void countdownDialogs();
    void timeCheck();

private:
    // A logged-in session of the admin demo user on the given port (nullptr when the login failed).
    std::unique_ptr<hb::TdmMain> loggedIn(quint16 port);
    // Port 0 is the default; serverLossReconnectsWithoutReloadingUser passes a port already in use
    // by a stopped server so the new process takes its place.
    bool startServer(SessionServer& server, const QString& extraIni = {}, quint16 port = 0);
    // Holds the INI, the server's files and the fake executable; QTemporaryDir removes it when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QString m_ini;
    // Shared server started in initTestCase; tests that pause, suspend or redirect it must leave
    // it running and answering for the tests after them.
    SessionServer m_server;
    // Owner-level database connection, used to create the user without application access and to
    // read what the client reported.
    std::unique_ptr<hb::db::PgConnection> m_owner;
};

// The fixed settings keep failed-login delays short so the rejected login does not slow the run.
// extraIni is appended after the [database] section, so a test can open further sections such as
// [session] in it.
bool TestSession::startServer(SessionServer& server, const QString& extraIni, quint16 port)
{
    server.setRequestedPort(port);
    return hbtest::startOnTestCluster(server, m_dir.path(),
                                      "[login]\nfailed_delay_ms=50\nfailed_delay_max_ms=100\n[database]\nworkers=2\n" +
                                          extraIni.toUtf8());
}

// The deletes run before the insert so setup can be repeated when an earlier run left the rows
// behind. The user gets credentials but no app_access row, which is what verifiedWithoutUserRow
// relies on.
void TestSession::initTestCase()
{
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    // A user the server verifies but who has no access to the application.
    m_owner->exec(QStringLiteral("delete from carrowen_auth.credentials where app_user_id = 99301;"
                                 "delete from app_access where userid = 99301;"
                                 "delete from app_users where id = 99301;"
                                 "insert into app_users (id, username, logindomain, enabled, fullname) values"
                                 " (99301, 'sessnorow', 'MAIN', 1, 'Session No Row');"));
    // The id passed here must match the literal 99301 written into the SQL above.
    hb::db::setAppUserPassword(m_owner->get(), kNoRowUserId, QStringLiteral("NoRow-1"));
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    // The database setup comes first so the server starts with the test user already present; on
    // failure the server log becomes the message.
    QVERIFY2(startServer(m_server), qPrintable(m_server.log()));
}

void TestSession::cleanupTestCase()
{
    m_server.stop();
}

// Rewrites the whole INI before each test, which drops lines appended by an earlier test (such as
// CountdownTickMs). A 60 s heartbeat keeps ordinary tests free of heartbeat timeouts, and 50 ms
// makes reconnects quick.
void TestSession::init()
{
    writeIni(m_ini, 60000, 50);
}

// Waits up to 30 s for either outcome. Returns nullptr on timeout or whenever the session is
// ending, even if it also reported ready.
std::unique_ptr<hb::TdmMain> TestSession::loggedIn(quint16 port)
{
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), port);
    auto session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    session->connectToServer();
    if (!QTest::qWaitFor([&] { return session->sessionReady() || session->ending(); }, 30000) || session->ending())
        return nullptr;
    return session;
}

// The domain is given in lower case: the user keeps "main" as typed, while the user name is
// compared case-insensitively through toUpper.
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
    // The wait stops on either outcome, so a refused login fails at the next check instead of
    // running out the 30 s timeout.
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
    // The admin's first login emits replaceJobTabs exactly once, with at least ten tab names.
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
    QVERIFY(session.serverTime().isValid());
}

// The error text must match exactly for the scripted dialog to count as shown.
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

// A user the server verifies but who has no application access: the session still becomes ready
// and endProgram is not emitted, but appId and the user stay empty. replaceJobTabs fires once with
// an empty list.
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

// A 150 ms heartbeat makes the timeout quick to reach; the 600 ms wait spans four intervals that
// must all be answered.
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
    // Resuming before the QVERIFY matters: a failed check returns at once, and the shared server
    // would otherwise stay frozen for every later test.
    m_server.resume();
    QVERIFY(closedInTime);
    QVERIFY(!session.heartbeatTimer().isActive());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Uses its own server because it is stopped. The port is kept so the replacement process can
// listen where the client reconnects.
void TestSession::serverLossReconnectsWithoutReloadingUser()
{
    SessionServer server;
    QVERIFY2(startServer(server), qPrintable(server.log()));
    const quint16 port = server.port();
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), port);
    hb::TdmMain session(nullptr, m_ini);
    QSignalSpy tabs(&session, &hb::TdmMainBASE::replaceJobTabs);
    QSignalSpy status(&session, &hb::TdmMainBASE::statusPanelText);
    // Both counters are written inside the dialog callback and checked once the callback has
    // finished.
    int attemptsAtDialog = -1;
    int dialogRuns = 0;
    // Declared outside the callback so the replacement server outlives it and keeps serving the
    // reconnected session.
    SessionServer second;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("frmWaiting"), [&](QDialog* d) {
        ++dialogRuns;
        auto* w = qobject_cast<hb::TfrmWaiting*>(d);
        attemptsAtDialog = session.loginAttempts();
        // Returning Rejected marks any unexpected state, and the test then fails on the dialog
        // checks or on the waits that follow.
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
    // The single emission comes from the first login; a reconnect that reloaded the user would
    // make it two.
    QCOMPARE(tabs.count(), 1); // the user was not loaded again
    QCOMPARE(hb::cwUser().id(), userId);
    QVERIFY(status.count() > 0);
    // The first status text is the empty string set on connecting; the lost-connection text must
    // appear somewhere later in the list.
    QCOMPARE(status.first().first().toString(), QString()); // connected
    bool lostShown = false;
    for (const auto& args : status)
        lostShown =
            lostShown || args.first().toString() == QStringLiteral("Connection lost... Waiting for reconnect...");
    QVERIFY(lostShown);
}

void TestSession::redirectBetweenServers()
{
    SessionServer other;
    QVERIFY2(startServer(other), qPrintable(other.log()));
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(m_server.port());
    QVERIFY(session);
    // The spies are created after the login, so the first login's tab list is not counted and an
    // empty spy means the redirect did not reload the user.
    QSignalSpy tabs(session.get(), &hb::TdmMainBASE::replaceJobTabs);
    QSignalSpy status(session.get(), &hb::TdmMainBASE::statusPanelText);
    QString out;
    QCOMPARE(m_server.admin({QStringLiteral("redirect-to"), QStringLiteral("127.0.0.1:%1").arg(other.port())}, &out),
             0);
    // The context's port changes first; the socket can still be logging in at that point, hence
    // the second wait for the login to finish.
    QVERIFY(QTest::qWaitFor([&] { return hb::sessionContext().port() == other.port(); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return !session->redirectPending() && session->socket()->isLoggedIn(); }, 20000));
    const hb::SessionContext& ctx = hb::sessionContext();
    QCOMPARE(ctx.previousPort(), int(m_server.port()));
    QCOMPARE(ctx.previousAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(ctx.address(), QStringLiteral("127.0.0.1"));
    QCOMPARE(session->socket()->port(), other.port());
    QVERIFY(tabs.isEmpty()); // the user is not loaded again
    QVERIFY(!status.isEmpty());
    QCOMPARE(status.first().first().toString(), QStringLiteral("Redirecting to another server..."));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestSession::pauseAndResume_data()
{
    QTest::addColumn<bool>("exitApplication");
    QTest::newRow("resumed") << false;
    QTest::newRow("user exits") << true;
}

// The shared server is paused through its admin command. The callback records the waiting dialog's
// mode and caption, then either clicks Exit or resumes the server and waits for the dialog to
// accept.
void TestSession::pauseAndResume()
{
    QFETCH(bool, exitApplication);
    auto session = loggedIn(m_server.port());
    QVERIFY(session);
    QSignalSpy closed(session.get(), &hb::TdmMainBASE::closeMainWindow);
    hb::TfrmWaiting::Mode mode = hb::TfrmWaiting::Mode::Reconnecting;
    QString caption;
    int result = -1;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("frmWaiting"), [&](QDialog* d) {
        mode = qobject_cast<hb::TfrmWaiting*>(d)->mode();
        caption = d->windowTitle();
        if (exitApplication) {
            d->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
        } else {
            // Resuming from inside the callback lets the dialog see the server come back while it
            // is still open.
            m_server.admin({QStringLiteral("resume")});
            (void)QTest::qWaitFor([&] { return d->result() == QDialog::Accepted; }, 10000);
        }
        result = d->result();
        return result;
    });
    QCOMPARE(m_server.admin({QStringLiteral("pause")}), 0);
    QVERIFY(QTest::qWaitFor([&] { return result != -1; }, 10000));
    QCOMPARE(mode, hb::TfrmWaiting::Mode::ServerPaused);
    QCOMPARE(caption, QStringLiteral("Server paused"));
    if (exitApplication) {
        // Exit gives kAbort and closes the main window; the server is then resumed because later
        // tests use it.
        QCOMPARE(result, int(hb::TfrmWaiting::kAbort));
        QVERIFY(QTest::qWaitFor([&] { return !closed.isEmpty(); }, 5000));
        QCOMPARE(m_server.admin({QStringLiteral("resume")}), 0);
    } else {
        QCOMPARE(result, int(QDialog::Accepted));
        // The session goes on: a request answered after the resume.
        QVERIFY(session->serverTime().isValid());
        QVERIFY(closed.isEmpty());
    }
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// One row per way of handling a broadcast: operator broadcasts go through the server, and raw rows
// inject the socket signal directly so the client's parsing of malformed text is tested.
void TestSession::broadcasts_data()
{
    QTest::addColumn<QString>("broadcast"); // "seconds kind message" through the operator command, else raw text
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("dialogKind");   // -1: custom dialog
    QTest::addColumn<QString>("expected"); // text part, or the custom dialog's object name
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("programCloses");

    QTest::newRow("information") << QStringLiteral("0 0 Yard closes at five") << QString()
                                 << int(hb::DialogKind::Information) << QStringLiteral("Yard closes at five") << false
                                 << false;
    QTest::newRow("countdown") << QStringLiteral("2 0 Lunch, back soon") << QString() << -1
                               << QStringLiteral("frmTimerDialog") << false << false;
    QTest::newRow("shutdown") << QStringLiteral("1 2 Closing now") << QString() << int(hb::DialogKind::Information)
                              << QStringLiteral("Closing now\nProgram will automatically close in 1 sec.") << false
                              << true;
    QTest::newRow("maintenance over") << QStringLiteral("2 1 Back in a moment") << QString() << -1
                                      << QStringLiteral("frmServerMaintenance") << false << false;
    QTest::newRow("maintenance cancelled") << QStringLiteral("5 1 Database upgrade") << QString() << -1
                                           << QStringLiteral("frmServerMaintenance") << true << true;
    // A numeric kind the rows do not list gives a warning with fixed text instead of the message.
    QTest::newRow("unknown kind") << QString() << QStringLiteral("\"Hello, world\",3,7") << int(hb::DialogKind::Warning)
                                  << QStringLiteral("Unknown broadcasted message from the server") << false << false;
    // When the kind field is not a number, the first field is shown as an information message.
    QTest::newRow("kind not a number") << QString() << QStringLiteral("Plain note,x,y")
                                       << int(hb::DialogKind::Information) << QStringLiteral("Plain note") << false
                                       << false;
}

// CountdownTickMs is appended after init's rewrite, so here each counted second lasts one 40 ms
// tick. The "2 0" row's countdown therefore closes after about two ticks.
void TestSession::broadcasts()
{
    QFETCH(QString, broadcast);
    QFETCH(QString, raw);
    QFETCH(int, dialogKind);
    QFETCH(QString, expected);
    QFETCH(bool, cancel);
    QFETCH(bool, programCloses);
    QFile ini(m_ini);
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("CountdownTickMs=40\n");
    ini.close();
    auto session = loggedIn(m_server.port());
    QVERIFY(session);
    QSignalSpy closed(session.get(), &hb::TdmMainBASE::closeMainWindow);
    QSignalSpy tabs(session.get(), &hb::TdmMainBASE::replaceJobTabs);
    hb::ScriptedDialogs dialogs;
    bool handled = false;
    int result = -1;
    QString message;
    if (dialogKind >= 0) {
        dialogs.expectMessage(hb::DialogKind(dialogKind), expected);
    } else {
        dialogs.expectDialog(expected, [&](QDialog* d) {
            auto* countdown = qobject_cast<hb::CountdownDialog*>(d);
            message = countdown->messageText();
            if (cancel)
                d->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            else
                (void)QTest::qWaitFor([&] { return d->result() == QDialog::Accepted; }, 20000);
            result = d->result();
            return result;
        });
    }
    if (!broadcast.isEmpty()) {
        QString out;
        // The command text is split on spaces, so "1 2 Closing now" reaches the server as five
        // separate arguments.
        QCOMPARE(m_server.admin(QStringList{QStringLiteral("broadcast")} + broadcast.split(u' '), &out), 0);
    } else {
        emit session->socket()->serverBroadcast(raw);
    }
    handled = QTest::qWaitFor([&] { return dialogs.pending().isEmpty(); }, 10000);
    QVERIFY(handled);
    if (dialogKind < 0) {
        QVERIFY(QTest::qWaitFor([&] { return result != -1; }, 20000));
        // section(' ', 2) removes the seconds and kind fields: "5 1 Database upgrade" gives
        // "Database upgrade".
        QCOMPARE(message, broadcast.section(u' ', 2));
        QCOMPARE(result, cancel ? int(QDialog::Rejected) : int(QDialog::Accepted));
    }
    if (programCloses) {
        QVERIFY(QTest::qWaitFor([&] { return !closed.isEmpty(); }, 10000));
    } else {
        QTest::qWait(100);
        QVERIFY(closed.isEmpty());
        // After the maintenance dialog the session is connected again, without reloading the user.
        QVERIFY(QTest::qWaitFor([&] { return session->socket()->isLoggedIn() && !session->reconnecting(); }, 10000));
        QVERIFY(session->serverTime().isValid());
        // The spy was attached after the login, so any emission here would mean the maintenance
        // reconnect reloaded the user.
        QVERIFY(tabs.isEmpty());
    }
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestSession::encryptionModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("compression");
    // Modes 0 to 3, each with and without compression, give eight rows.
    for (int mode = 0; mode <= 3; ++mode) {
        QTest::addRow("mode %d", mode) << mode << false;
        QTest::addRow("mode %d compressed", mode) << mode << true;
    }
}

void TestSession::encryptionModes()
{
    QFETCH(int, mode);
    QFETCH(bool, compression);
    // Each row starts its own server because encryption, compression, version and alternate
    // connections are set in its INI.
    SessionServer server;
    QVERIFY2(startServer(server, QStringLiteral("[session]\nencryption=%1\ncompression=%2\ncurrent_version=9.61.0.4\n"
                                                "alternate_connections=EAST=10.1.1.1:9201\n")
                                     .arg(mode)
                                     .arg(compression ? QStringLiteral("true") : QStringLiteral("false"))),
             qPrintable(server.log()));
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(server.port());
    QVERIFY(session);
    QCOMPARE(session->encryptionMode(), mode);
    QCOMPARE(session->compression(), compression);
    QCOMPARE(session->socket()->textHooks().modeValue(), mode);
    QCOMPARE(session->currentVersion(), QStringLiteral("9.61.0.4"));
    // The session carries requests after the agreement in both directions.
    QVERIFY(session->emailStrings()->isActive());
    QVERIFY(session->serverTime().isValid());
    // A dataset query through the same socket checks that the agreed mode carries larger answers
    // as well.
    hb::ClientDataset query(session->socket());
    query.setSql(QStringLiteral("select * from cw_string"));
    query.open();
    QVERIFY(query.recordCount() > 0);
    // The agreement is kept in the installation INI.
    hb::desktop::IniFile ini(m_ini);
    QCOMPARE(ini.value(QStringLiteral("Session"), QStringLiteral("EncryptionMode")), QString::number(mode));
    QCOMPARE(ini.value(QStringLiteral("Session"), QStringLiteral("CurrentVersion")), QStringLiteral("9.61.0.4"));
    QCOMPARE(ini.sectionLines(QStringLiteral("AlternateConnections")),
             QStringList{QStringLiteral("EAST=10.1.1.1:9201")});
    // HeartbeatMs is still 60000 after the session writes its own keys, so that writing keeps the
    // file's other values.
    QVERIFY(ini.value(QStringLiteral("Session"), QStringLiteral("HeartbeatMs")) == QStringLiteral("60000"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestSession::reportsReachServer()
{
    auto session = loggedIn(m_server.port());
    QVERIFY(session);
    // The current time in milliseconds makes the marker unique, because rows from earlier runs
    // stay in the tables.
    const QString marker = QStringLiteral("Boom %1").arg(QDateTime::currentMSecsSinceEpoch());
    session->reportActivity(QStringLiteral("Vehicles ") + marker);
    session->reportException(marker);
    QString context;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The polling query uses the same marker for both reports: the exception row is looked
            // up by context, and the activity row by the "Vehicles " text plus the marker.
            context = m_owner->scalar(QStringLiteral("select user_name || '/' || user_domain || '/' || client_name"
                                                     " || '/' || coalesce(stack, '') || '/' || last_logit"
                                                     " from app_exception_reports where context = $1"),
                                      {marker});
            // The scalar stays null until a matching row exists, so the loop polls until the
            // report has been stored.
            return !context.isNull();
        },
        10000));
    // Fields 0 to 3 with an empty stack, such as "admin", "MAIN", the client name and "", rejoin
    // with a trailing slash.
    QCOMPARE(context.section(u'/', 0, 3), QStringLiteral("admin/MAIN/Haulbook/"));
    QVERIFY(!context.section(u'/', 4).isEmpty());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !m_owner
                        ->scalar(QStringLiteral("select 1 from app_session_activity where activity = $1"),
                                 {QStringLiteral("Vehicles ") + marker})
                        .isNull();
        },
        10000));
}

void TestSession::redirectToDeadServerFallsBack()
{
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(m_server.port());
    QVERIFY(session);
    // An empty redirect is refused and changes nothing.
    emit session->socket()->codedMessage(2330, QString());
    QVERIFY(!session->redirectPending());
    QVERIFY(session->socket()->isLoggedIn());

    // The probe takes a free port and closes as its scope ends, leaving a port where nothing
    // listens.
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    int attemptsBeforeDialog = -1;
    int mode = -1;
    int result = -1;
    QSignalSpy tabs(session.get(), &hb::TdmMainBASE::replaceJobTabs);
    dialogs.expectDialog(QStringLiteral("frmWaiting"), [&](QDialog* d) {
        // The callback waits while the dialog stays open; the dialog accepts once the session is
        // logged in again on the previous server.
        mode = int(qobject_cast<hb::TfrmWaiting*>(d)->mode());
        attemptsBeforeDialog = session->loginAttempts();
        (void)QTest::qWaitFor([&] { return d->result() == QDialog::Accepted; }, 20000);
        result = d->result();
        return result;
    });
    QCOMPARE(m_server.admin({QStringLiteral("redirect-to"), QStringLiteral("127.0.0.1:%1").arg(deadPort)}), 0);
    QVERIFY(QTest::qWaitFor([&] { return result != -1; }, 30000));
    QCOMPARE(mode, int(hb::TfrmWaiting::Mode::Reconnecting));
    QCOMPARE(result, int(QDialog::Accepted));
    // The attempts counter is 0 when the dialog opens, so retries against the dead server are not
    // counted as failed logins.
    QCOMPARE(attemptsBeforeDialog, 0);
    // Five attempts at the dead server, then back to the previous one.
    QCOMPARE(hb::sessionContext().port(), int(m_server.port()));
    QVERIFY(session->socket()->isLoggedIn());
    QVERIFY(tabs.isEmpty());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestSession::executableBeingUpdated()
{
    // Another process holds the executable's lock, as the updater does while it replaces the file.
    const QString exe = m_dir.filePath(QStringLiteral("haulbook"));
    // An empty file is enough: only its path and the lock file beside it are used.
    QFile(exe).open(QIODevice::WriteOnly);
    QProcess holder;
    // flock keeps an exclusive lock on exe.LCK while sleep runs, so the lock stays held for up to
    // 60 s.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-x"), exe + QStringLiteral(".LCK"), QStringLiteral("sleep"), QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return hb::UCL::lockIsLocked(exe); }, 5000));

    // Only overrides the executable path, so the lock check looks at the temporary file instead of
    // the running test binary.
    class UpdatedSession : public hb::TdmMain
    {
    public:
        UpdatedSession(const QString& ini, const QString& exe) : hb::TdmMain(nullptr, ini), m_exe(exe) {}
        QString executableFile() const override { return m_exe; }
        QString m_exe;
    };
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), m_server.port());
    hb::sessionContext().setAppName(QStringLiteral("Haulbook"));
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Error,
                          QStringLiteral("Application file is being updated, come back in a couple of minutes."));
    UpdatedSession session(m_ini, exe);
    QSignalSpy ended(&session, &hb::TdmMainBASE::endProgram);
    // connectToServer is followed by no wait: endProgram has already fired once before it returns,
    // and the socket never opened.
    session.connectToServer();
    holder.kill();
    holder.waitForFinished();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!session.socket()->isActive());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The error dialog's title is the app name set on the session context above.
    QCOMPARE(dialogs.shown().first().title, QStringLiteral("Haulbook"));
}

void TestSession::countdownDialogs()
{
    // One second: the countdown shows 1 at once and the dialog closes itself on the next tick.
    {
        // A 20 ms tick replaces each second so the one-second countdown finishes almost at once.
        hb::TfrmTimerDialog dialog;
        dialog.setTickInterval(20);
        QString firstText;
        hb::ScriptedDialogs dialogs;
        dialogs.expectDialog(QStringLiteral("frmTimerDialog"), [&](QDialog* d) {
            firstText = static_cast<hb::CountdownDialog*>(d)->countdownText();
            (void)QTest::qWaitFor([&] { return d->result() == QDialog::Accepted; }, 5000);
            return d->result();
        });
        QCOMPARE(dialog.showMessage(QStringLiteral("Short"), 1), int(QDialog::Accepted));
        QCOMPARE(firstText, QStringLiteral("Close in 1 seconds"));
        // The expected title keeps its trailing space exactly as the dialog sets it.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Incoming Message "));
    }
    // Retrying while the server is still away keeps the maintenance dialog open and starts the countdown
    // again from the full value.
    {
        quint16 deadPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            deadPort = probe.serverPort();
        }
        // Login and socket both point at the dead port, so every retry from the maintenance dialog
        // fails.
        setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), deadPort);
        hb::TdmMain session(nullptr, m_ini);
        session.socket()->setAddress(QStringLiteral("127.0.0.1"));
        session.socket()->setPort(deadPort);
        hb::TfrmServerMaintenance dialog(&session);
        dialog.setTickInterval(20);
        int remainingAfterRetry = -1;
        hb::ScriptedDialogs dialogs;
        dialogs.expectDialog(QStringLiteral("frmServerMaintenance"), [&](QDialog* d) {
            auto* m = static_cast<hb::TfrmServerMaintenance*>(d);
            d->findChild<QPushButton*>(QStringLiteral("btnRetry"))->click();
            // Read right after Retry: the countdown is back at the full value 3 given to
            // showMessage.
            remainingAfterRetry = m->remaining();
            (void)QTest::qWaitFor([&] { return m->failedAttempts() >= 3; }, 5000);
            d->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            return d->result();
        });
        QCOMPARE(dialog.showMessage(QStringLiteral("Upgrade"), 3), int(QDialog::Rejected));
        // After Cancel the session is still reconnecting.
        QVERIFY(session.reconnecting());
        QCOMPARE(remainingAfterRetry, 3);
        QVERIFY(dialog.failedAttempts() >= 3);
    }
}

void TestSession::timeCheck()
{
    // Counts clock synchronisations instead of running them, so the test can tell whether
    // timeCheck decided the clocks differ.
    class CountingSession : public hb::TdmMain
    {
    public:
        explicit CountingSession(const QString& ini) : hb::TdmMain(nullptr, ini) {}
        void clockSynchronise() override { ++synchronised; }
        int synchronised = 0;
    };
    setLogin(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"), m_server.port());
    hb::ScriptedDialogs dialogs;
    CountingSession session(m_ini);
    // Before the connection the server time falls back to the local clock: the clocks agree.
    QVERIFY(session.serverTime().isValid());
    session.timeCheck();
    QCOMPARE(session.synchronised, 0);
    // The first login runs the check (FtpUrl is not blank until the update module asks): server and
    // client share this machine's clock.
    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return session.sessionReady() || session.ending(); }, 30000));
    QVERIFY(session.sessionReady());
    // Server and client run on the same machine, so no synchronisation is expected after the login
    // either.
    QCOMPARE(session.synchronised, 0);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
