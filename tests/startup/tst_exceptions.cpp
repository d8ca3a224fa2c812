// The program's top-level exception handler: an exception escaping an event is reported to the real
// server (2301) and then shown; the program goes on.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/middleware/HbError.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/startup/ClientApplication.h"

#include <QtTest>

using namespace hb;

namespace {

// Throws what it was given when it receives its event.
class Thrower : public QObject
{
public:
    std::function<void()> action;
    bool event(QEvent* e) override
    {
        // Only the User event runs the action; every other event goes to QObject's handler. When
        // the action throws, the return is never reached and the exception leaves the event
        // handler.
        if (e->type() == QEvent::User) {
            action();
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class TestExceptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportedThenShown_data();
    void reportedThenShown();
    void withoutSessionOnlyShown();

private:
    // Working folder for the server and for the session's INI file; it is removed with the test
    // object.
    QTemporaryDir m_dir;
    hbtest::ServerProcess m_server;
    std::unique_ptr<db::PgConnection> m_owner;
    // Logged in once in initTestCase and shared by every test; reportedThenShown hands it to the
    // application so escaping exceptions can be reported.
    std::unique_ptr<TdmMain> m_session;
};

void TestExceptions::initTestCase()
{
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<db::PgConnection>(testcluster::ownerConninfo());
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path(), "[database]\nworkers=2\n"), qPrintable(m_server.log()));

    SessionContext& ctx = sessionContext();
    ctx.clear();
    ctx.setAppName(QStringLiteral("Haulbook"));
    ctx.setVersion(QStringLiteral("9.60.00"));
    ctx.setHost(QStringLiteral("127.0.0.1"));
    ctx.setPort(m_server.port());
    ctx.setLoginRequired(true);
    ctx.setLoginDomain(QStringLiteral("MAIN"));
    ctx.setUserName(QStringLiteral("admin"));
    ctx.setPassword(QStringLiteral("demo-admin"));
    cwApplication().clear();
    cwUser().clear();
    const QString ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets a ten-minute heartbeat for the session.
        f.write("[Session]\nHeartbeatMs=600000\n");
    }
    m_session = std::make_unique<TdmMain>(nullptr, ini);
    m_session->connectToServer();
    // Stops waiting on either outcome, so a refused login ends the wait early; the next check
    // tells the two outcomes apart.
    QVERIFY(QTest::qWaitFor([&] { return m_session->sessionReady() || m_session->ending(); }, 30000));
    QVERIFY(m_session->sessionReady());
}

void TestExceptions::cleanupTestCase()
{
    // Detaches the session from the application before destroying it, so qApp never holds a
    // pointer to a deleted session.
    static_cast<ClientApplication*>(qApp)->setSession(nullptr);
    m_session.reset();
    m_server.stop();
}

void TestExceptions::reportedThenShown_data()
{
    QTest::addColumn<int>("kind");
    // Kind 0 throws HbError and kind 1 throws std::runtime_error with the same text.
    QTest::newRow("program error") << 0;
    QTest::newRow("standard exception") << 1;
}

void TestExceptions::reportedThenShown()
{
    QFETCH(int, kind);
    auto* app = static_cast<ClientApplication*>(qApp);
    app->setSession(m_session.get());
    // The millisecond timestamp makes the text unique to this run, so the report query below
    // matches only this row.
    const QString marker = QStringLiteral("Cannot assign car %1").arg(QDateTime::currentMSecsSinceEpoch());
    Thrower thrower;
    thrower.action = [&] {
        if (kind == 0)
            throw HbError(marker);
        throw std::runtime_error(marker.toStdString());
    };
    ScriptedDialogs dialogs;
    dialogs.expectMessage(DialogKind::Error, marker);
    // The event is posted rather than sent, so the exception escapes during event dispatch inside
    // qWaitFor and reaches the application's top-level handler.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QVERIFY(QTest::qWaitFor([&] { return dialogs.pending().isEmpty(); }, 10000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));

    QString row;
    // The report may not be stored at once, so this polls for up to 10 s; scalar yields a null
    // string while no row matches.
    QVERIFY(QTest::qWaitFor(
        [&] {
            row = m_owner->scalar(QStringLiteral("select user_name || '/' || user_domain || '/' || client_name"
                                                 " from app_exception_reports where context = $1"),
                                  {marker});
            return !row.isNull();
        },
        10000));
    // The user, domain and application name are the ones set in initTestCase.
    QCOMPARE(row, QStringLiteral("admin/MAIN/Haulbook"));
    // The program goes on: the session still works and events are still delivered.
    QVERIFY(m_session->sessionReady());
    bool delivered = false;
    // A zero-delay timer that fires shows the event loop still dispatches after the exception.
    QTimer::singleShot(0, [&] { delivered = true; });
    QVERIFY(QTest::qWaitFor([&] { return delivered; }, 5000));
}

void TestExceptions::withoutSessionOnlyShown()
{
    auto* app = static_cast<ClientApplication*>(qApp);
    // With no session there is nothing to report to, so only the message box is expected.
    app->setSession(nullptr);
    Thrower thrower;
    // A thrown int is neither HbError nor a standard exception, so the box shows the generic
    // "Unknown error" text.
    thrower.action = [] { throw 42; };
    ScriptedDialogs dialogs;
    dialogs.expectMessage(DialogKind::Error, QStringLiteral("Unknown error"));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QVERIFY(QTest::qWaitFor([&] { return dialogs.pending().isEmpty(); }, 10000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

int main(int argc, char* argv[])
{
    // Must exist before qExec, because the tests cast qApp to ClientApplication.
    ClientApplication app(argc, argv);
    TestExceptions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exceptions.moc"
