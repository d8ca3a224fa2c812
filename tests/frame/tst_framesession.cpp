// The main window wired to a real session: the login replaces the tabs and selects the first one, the
// caption follows the connection, the Admin menu follows the user, and the session's requests reach
// the window.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/desktop/SettingsStores.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"
#include "shell/frame/FMDIChildBase.h"
#include "shell/frame/FMain.h"
#include "shell/frame/GlobalHotKeys.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

class NamedView : public hb::TfrmMDIChildBase
{
public:
    explicit NamedView(const QString& caption) { setWindowTitle(caption); }
};

} // namespace

class TestFrameSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginDrivesTheWindow();

private:
    QTemporaryDir m_dir;
    hbtest::ServerProcess m_server;
};

void TestFrameSession::initTestCase()
{
    // The hand-over socket and the settings stores of this test stay in its own folder.
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path(), "[database]\nworkers=2\n"), qPrintable(m_server.log()));
}

void TestFrameSession::cleanupTestCase()
{
    m_server.stop();
}

void TestFrameSession::loginDrivesTheWindow()
{
    hb::SessionContext& ctx = hb::sessionContext();
    ctx.clear();
    ctx.setAppName(QStringLiteral("Haulbook"));
    ctx.setVersion(QStringLiteral("9.60.0.1"));
    ctx.setHost(QStringLiteral("127.0.0.1"));
    ctx.setPort(m_server.port());
    ctx.setLoginDomain(QStringLiteral("MAIN"));
    ctx.setUserName(QStringLiteral("admin"));
    ctx.setPassword(QStringLiteral("demo-admin"));
    hb::cwApplication().clear();
    hb::cwUser().clear();

    const QString clientIni = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile f(clientIni);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Session]\nHeartbeatMs=60000\nReconnectMs=50\nTerminateMs=50\nAdminUsers=-ADMIN-\n");
    f.close();

    hb::ScriptedDialogs dialogs;
    hb::TdmMain session(nullptr, clientIni);
    hb::TfrmMain window;
    window.show();
    // A view the admin role has and one no role has.
    QPointer<NamedView> summary = new NamedView(QStringLiteral("Summary"));
    QPointer<NamedView> stray = new NamedView(QStringLiteral("No Such Job"));
    window.addJobView(summary);
    window.addJobView(stray);
    window.adminMenu()->addAction(QStringLiteral("Broadcast Message"));
    window.updateMenuVisibility();
    QVERIFY(!window.adminMenu()->menuAction()->isVisible());
    QVERIFY(!window.maintainMenu()->menuAction()->isVisible());
    QVERIFY(!window.hotKeys()->keys().contains(Qt::Key_F5));
    window.attachSession(&session);
    // The session brings the report settings transfer and the e-mail for F5.
    QVERIFY(window.maintainMenu()->menuAction()->isVisible());
    QVERIFY(window.hotKeys()->keys().contains(Qt::Key_F5));

    session.connectToServer();
    QVERIFY(QTest::qWaitFor([&] { return session.sessionReady() || session.ending(); }, 30000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(!session.ending());

    // The tabs are the role's, the first is selected and its view (if any) is in front.
    QStringList expected;
    for (const QString& t : hb::cwUser().tabs().split(u',', Qt::SkipEmptyParts))
        expected << t.trimmed();
    QVERIFY(expected.size() >= 2);
    QCOMPARE(window.tabs(), expected);
    QCOMPARE(window.currentTabCaption(), expected.first());
    QTRY_VERIFY(stray.isNull());
    if (expected.first().compare(QStringLiteral("Summary"), Qt::CaseInsensitive) == 0)
        QCOMPARE(window.mdiArea()->currentSubWindow()->widget(), summary.data());
    // The caption names the server of this connection; the admin sees the Admin menu.
    QCOMPARE(window.windowTitle(), ctx.mainWindowCaption());
    QVERIFY(window.windowTitle().contains(QString::number(m_server.port())));
    QVERIFY(window.adminMenu()->menuAction()->isVisible());

    // The session's read progress reaches panel 1 unless the update window has it.
    emit session.socket()->readProgress(100000, 25000);
    QCOMPARE(window.statusText(1), QStringLiteral("25.00%"));
    window.setUpdateWindowOpen(true);
    emit session.socket()->readProgress(100000, 50000);
    QCOMPARE(window.statusText(1), QStringLiteral("25.00%"));
    window.setUpdateWindowOpen(false);

    // Report settings: nothing to store yet, then a round trip through the server.
    auto* store = window.findChild<QAction*>(QStringLiteral("mniStoreReportSettings"));
    auto* retrieve = window.findChild<QAction*>(QStringLiteral("mniRetrieveReportSettings"));
    QVERIFY(store && retrieve);
    QCOMPARE(hb::TfrmMain::reportSettingsKey(), hb::UCL::registryRoot() + QStringLiteral("ReportColumns"));
    {
        // Each failure says why: the key that is empty here (and the file it lives in), or that the server
        // keeps nothing for the user yet.
        hb::ScriptedDialogs failing;
        const QString key = hb::UCL::registryRoot() + QStringLiteral("ReportColumns");
        failing
            .expectMessage(hb::DialogKind::Error,
                           QStringLiteral("Unable to store report settings:\nthere is nothing to store: the key ") +
                               key + QStringLiteral(" is empty on this workstation"))
            .expectMessage(
                hb::DialogKind::Error,
                QStringLiteral("Unable to retrieve report settings:\nthe server keeps nothing under the key ") + key);
        store->trigger();
        retrieve->trigger();
        QVERIFY2(failing.verify(), qPrintable(failing.report()));
        QVERIFY2(
            failing.shown().first().text.contains(QDir::toNativeSeparators(hb::desktop::programSettings()->fileName())),
            qPrintable(failing.shown().first().text));
    }
    const QString columns = QStringLiteral("ReportColumns/frmLocate/Columns");
    hb::desktop::programSettings()->setValue(columns, QStringLiteral("VIN,Make,Model"));
    store->trigger();
    hb::desktop::programSettings()->remove(QStringLiteral("ReportColumns"));
    QVERIFY(!hb::desktop::programSettings()->contains(columns));
    retrieve->trigger();
    QCOMPARE(hb::desktop::programSettings()->value(columns).toString(), QStringLiteral("VIN,Make,Model"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));

    // Panel 0, the command line's document and closing come from the session too.
    emit session.statusPanelText(QStringLiteral("Connected"));
    QCOMPARE(window.statusText(0), QStringLiteral("Connected"));
    emit session.openFileRequested(QStringLiteral("C:\\docs\\") + expected.last() + QStringLiteral("_5.hbk"));
    QCOMPARE(window.currentTabCaption(), expected.last());
    emit session.closeMainWindow();
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestFrameSession)
#include "tst_framesession.moc"
