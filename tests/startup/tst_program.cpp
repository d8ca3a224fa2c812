// The real client program, started as a user starts it (offscreen, with its own home folder):
// a start without connection, handing a document to a running instance, and the demo login.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/desktop/InstanceChannel.h"

#include <QtTest>

using namespace hb;

namespace {

// The session's reconnect interval (the default; the test program has no installation INI).
constexpr int kReconnectMs = 6000;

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
    void refusedLoginEndsProgram();
    void columnLayoutSurvivesExit();
    void refusedLoginBoxOpenOnScreen();

private:
    // Starts the client with these parameters; stderr is kept for the test. display: an X display to
    // show the windows on (empty: offscreen, where every box is answered at once).
    void start(QProcess& process, const QStringList& params, const QString& demoPassword = {},
               const QString& display = {});
    QTemporaryDir m_home;
};

void TestProgram::initTestCase()
{
    QVERIFY(QFileInfo::exists(clientBinary()));
    // No instance of this user may be running already.
    QVERIFY(!desktop::instanceAnswers(instanceName(), 200));
}

void TestProgram::start(QProcess& process, const QStringList& params, const QString& demoPassword,
                        const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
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

// Waits for the started client's main window, then ends the program the way it ends itself: a shutdown notice
// (sent until the server has the session; `before` is the server log up to the client's start) closes the
// main window, as File > Exit does.
static void runUntilShutdown(QProcess& client, hbtest::ServerProcess& server, const QString& before)
{
    const auto delivered = [&] { return server.log().mid(before.size()).contains(QStringLiteral("to 1 sessions")); };
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return desktop::instanceAnswers(instanceName(), 200) || client.state() == QProcess::NotRunning; },
            60000),
        qPrintable(QString::fromUtf8(client.readAllStandardError())));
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
}

void TestProgram::shutdownBroadcastEndsProgramWithItsBoxOpen()
{
    hbtest::ServerProcess server;
    QVERIFY2(hbtest::startOnTestCluster(server, m_home.path(), "[database]\nworkers=2\n"), qPrintable(server.log()));
    QProcess client;
    start(client, {"-HOST:127.0.0.1", QStringLiteral("-PORT:%1").arg(server.port()), "-DOMAIN:MAIN", "-USER:admin"},
          QStringLiteral("demo-admin"));
    // The main window listens before the login has finished: the notice goes out once the server has the
    // session. The notice stays on screen (nobody answers it); the program still ends a second later.
    runUntilShutdown(client, server, QString());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
}

namespace {

int countLines(const QString& text, const QString& part)
{
    return int(text.count(part));
}

// "Login Attempt" lines of the client's debug log (not "Login Attempt: Completed").
int loginAttempts(const QString& clientLog)
{
    int n = 0;
    for (const QString& line : clientLog.split(u'\n'))
        if (line.trimmed().endsWith(QStringLiteral("Login Attempt")))
            ++n;
    return n;
}

// An X server of its own for a test that must see real, open boxes; stopped when it goes.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty();
    }
    bool start()
    {
        for (int n = 140 + int(QCoreApplication::applicationPid() % 50); n < 400; ++n) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_name = QStringLiteral(":%1").arg(n);
            m_process.start(QStringLiteral("Xvfb"),
                            {m_name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (QTest::qWaitFor([&] { return QFileInfo::exists(socket) || m_process.state() == QProcess::NotRunning; },
                                15000) &&
                m_process.state() == QProcess::Running)
                return true;
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        return false;
    }
    const QString& name() const { return m_name; }
    // The names of every window on the display.
    QString windowNames() const
    {
        QProcess p;
        p.start(QStringLiteral("xwininfo"),
                {QStringLiteral("-display"), m_name, QStringLiteral("-root"), QStringLiteral("-tree")});
        p.waitForFinished(15000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    QProcess m_process;
    QString m_name;
};

} // namespace


void TestProgram::columnLayoutSurvivesExit()
{
    hbtest::ServerProcess server;
    QVERIFY2(hbtest::startOnTestCluster(server, m_home.path()), qPrintable(server.log()));
    const QStringList params{"-HOST:127.0.0.1", QStringLiteral("-PORT:%1").arg(server.port()), "-DOMAIN:MAIN",
                             "-USER:admin", "-FILE:Need Transport_0"};
    // The per-user settings of the program (a fresh home): one column of the Need Transport grid was made
    // wider by the user, nothing else is saved yet.
    const QString conf = m_home.filePath(QStringLiteral("config/Carrowen/haulbook.conf"));
    const QString key = QStringLiteral("GridSettings/frmNeedTransport/gridMain/Columns");
    {
        QSettings settings(conf, QSettings::IniFormat);
        settings.remove(QStringLiteral("GridSettings"));
        settings.setValue(key, QStringList{QStringLiteral("VIN|333|1|VIN")});
    }
    const auto saved = [&] { return QSettings(conf, QSettings::IniFormat).value(key).toStringList(); };
    const auto entryOf = [](const QStringList& entries, const QString& field) {
        for (const QString& e : entries)
            if (e.section(u'|', 0, 0) == field)
                return e;
        return QString();
    };

    for (int run = 1; run <= 2; ++run) {
        QProcess client;
        start(client, params, QStringLiteral("demo-admin"));
        runUntilShutdown(client, server, server.log());
        if (QTest::currentTestFailed())
            return;
        // Exit closed the view, and the view wrote its whole layout: every column, the wider one as it
        // was shown (read back at the start, written again at the exit).
        const QStringList entries = saved();
        QVERIFY2(entries.size() > 20, qPrintable(QStringLiteral("run %1: ").arg(run) + entries.join(u',')));
        QCOMPARE(entryOf(entries, QStringLiteral("VIN")).section(u'|', 1, 2), QStringLiteral("333|1"));
        QCOMPARE(entries.first().section(u'|', 0, 0), QStringLiteral("VIN"));
    }
}

void TestProgram::refusedLoginEndsProgram()
{
    hbtest::ServerProcess server;
    QVERIFY2(hbtest::startOnTestCluster(server, m_home.path()), qPrintable(server.log()));
    QProcess client;
    start(client, {"-HOST:127.0.0.1", QStringLiteral("-PORT:%1").arg(server.port()), "-DOMAIN:MAIN", "-USER:admin"},
          QStringLiteral("not-the-password"));
    QVERIFY(client.waitForFinished(60000));
    const QString err = QString::fromUtf8(client.readAllStandardError());
    // The box came once (answered at once offscreen) and the program ended with it.
    QCOMPARE(client.exitCode(), 1);
    QCOMPARE(countLines(err, QStringLiteral("ERROR: Login Failed!!!")), 1);
    QCOMPARE(loginAttempts(err), 1);
    QVERIFY2(!err.contains(QStringLiteral("Reconnect timer")), qPrintable(err));
    QCOMPARE(countLines(server.log(), QStringLiteral("login failed for MAIN\\admin")), 1);
    QCOMPARE(countLines(server.log(), QStringLiteral(": connected from port")), 1);
}

void TestProgram::refusedLoginBoxOpenOnScreen()
{
    if (!VirtualDisplay::available())
        QSKIP("Xvfb and xwininfo are needed to keep a real box open");
    VirtualDisplay display;
    QVERIFY(display.start());
    hbtest::ServerProcess server;
    QVERIFY2(hbtest::startOnTestCluster(server, m_home.path()), qPrintable(server.log()));
    QProcess client;
    start(client, {"-HOST:127.0.0.1", QStringLiteral("-PORT:%1").arg(server.port()), "-DOMAIN:MAIN", "-USER:admin"},
          QStringLiteral("not-the-password"), display.name());
    const auto refused = [&] { return server.log().contains(QStringLiteral("login failed for")); };
    QVERIFY2(QTest::qWaitFor([&] { return refused() || client.state() == QProcess::NotRunning; }, 60000),
             qPrintable(server.log()));
    // The box stays open (nobody answers it) for longer than the reconnect interval: a timer that still
    // ran would connect again and send the refused password once more.
    QTest::qWait(kReconnectMs + 3000);
    QCOMPARE(client.state(), QProcess::Running);
    const QString err = QString::fromUtf8(client.readAllStandardError());
    const QString windows = display.windowNames();
    client.terminate();
    if (!client.waitForFinished(15000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    QCOMPARE(countLines(server.log(), QStringLiteral("login failed for MAIN\\admin")), 1);
    QCOMPARE(countLines(server.log(), QStringLiteral(": connected from port")), 1);
    QCOMPARE(loginAttempts(err), 1);
    QVERIFY2(!err.contains(QStringLiteral("Reconnect timer")), qPrintable(err));
    // No main window (its caption names the login domain and the version), and the box is on screen.
    QVERIFY2(!windows.contains(QStringLiteral("@MAIN (Ver:")), qPrintable(windows));
    QVERIFY2(windows.count(QStringLiteral("\"Haulbook\"")) >= 1, qPrintable(windows));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
