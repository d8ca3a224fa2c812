// Entry point of the back-office client: the start-up sequence, then the message loop.
#include "platform/desktop/SettingsStores.h"
#include "security/ksSecurity.h"
#include "session/DEdit.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/UCL.h"
#include "shell/frame/FMDIChildBase.h"
#include "shell/frame/FMain.h"
#include "shell/startup/ClientApplication.h"
#include "shell/startup/DesktopIntegration.h"
#include "shell/startup/FShortcutInfo.h"
#include "shell/startup/FSplash.h"
#include "shell/startup/JobViews.h"
#include "shell/startup/SharedCopyUpgrade.h"
#include "shell/startup/Startup.h"

#include <QTimer>
#include <memory>

using namespace hb;

namespace {

// Developer aid: HB_SCREENSHOT=file.png grabs the main window once the session is ready (or after
// HB_SCREENSHOT_DELAY_MS at the latest plus a grace period) and quits.
void scheduleScreenshot(TfrmMain& window, TdmMainBASE& session)
{
    const QString shot = qEnvironmentVariable("HB_SCREENSHOT");
    if (shot.isEmpty())
        return;
    const int delay = qEnvironmentVariableIntValue("HB_SCREENSHOT_DELAY_MS");
    QTimer::singleShot(delay > 0 ? delay : 1500, &window, [&window, &session, shot] {
        auto* poll = new QTimer(&window);
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, &session, shot, poll, tries] {
            if (!session.sessionReady() && ++*tries < 100)
                return;
            poll->stop();
            const bool saved = window.grab().save(shot);
            QApplication::exit(saved ? 0 : 1);
        });
        poll->start(100);
    });
}

int run(ClientApplication& app)
{
    const QStringList parameters = UCL::cmdLineParams();
    const startup::CommandLine commandLine = startup::readCommandLine(parameters);

    // 1. A document for an instance that already runs goes there; this process stops.
    if (!commandLine.file.isEmpty() && startup::handOverToRunningInstance(commandLine.file)) {
        UCL::debugLog(QStringLiteral("File handed to the running instance:"), commandLine.file);
        return 0;
    }
    // 2. (The keyboard state is read once, in step 6: there is no pressed-since-last-time state to clear.)
    // 3.-5. Build constants, server, login flag.
    startup::fillContexts(commandLine);
    // 6. Shift held: the saved grid layouts may go.
    startup::offerGridSettingsRemoval(startup::shiftPressed());
    // 7.
    cwApplication().setAppName(sessionContext().appName());
    // 8. Started without a connection: offer the desktop launcher and stop.
    if (commandLine.parameterCount < 2) {
        TfrmShortcutInfo::run();
        return 0;
    }
    // 9. A newer shared copy replaces this program, which starts again.
    startup::SharedCopyUpgrade upgrade{
        QCoreApplication::applicationFilePath(), desktop::installationIniPath(), parameters, {}};
    if (upgrade.run())
        return 0;
    // 10.
    QApplication::setWindowIcon(startup::tinyIcon());
    // 11.
    TfrmSplash splash;
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();
    // 12.
    if (sessionContext().loginRequired() && !startup::login(&splash, commandLine))
        return 0;
    // 13.
    QGuiApplication::setApplicationDisplayName(startup::kAppTitle);

    // 14. Session module (connects), lookup module, main window, job views.
    bool ended = false;
    int endCode = 0;
    TdmMain session;
    app.setSession(&session);
    QObject::connect(&session, &TdmMainBASE::endProgram, &app, [&ended, &endCode](int code) {
        ended = true;
        endCode = code;
        QApplication::exit(code);
    });
    QObject::connect(&session, &TdmMainBASE::sessionReadyChanged, &splash, [&splash](bool ready) {
        // Only the first login closes the splash window.
        static bool first = true;
        if (ready && first) {
            first = false;
            splash.startCloseTimer();
        }
    });
    session.connectToServer();
    if (ended)
        return endCode;

    TdmEdit lookups(session.socket());
    TfrmMain mainWindow;
    mainWindow.attachSession(&session);
    // The exception report names the current tab and the active form (a modal dialog, else the view).
    session.setCaptionSources([&mainWindow] { return mainWindow.currentTabCaption(); },
                              [&mainWindow] {
                                  if (QWidget* modal = QApplication::activeModalWidget())
                                      return modal->windowTitle();
                                  if (TfrmMDIChildBase* view = mainWindow.activeView())
                                      return view->windowTitle();
                                  return QString();
                              });
    // The user's restrictions, once, after the first login.
    TSecurity security(session.socket());
    QObject::connect(&session, &TdmMain::securityRequested, &mainWindow,
                     [&security, &mainWindow](int roleId, int userId) {
                         QList<QWidget*> views;
                         for (TfrmMDIChildBase* view : mainWindow.jobViews())
                             views << view;
                         security.applyAfterLogin(roleId, userId, views, {&mainWindow});
                     });
    QObject::connect(&mainWindow, &TfrmMain::aboutRequested, &mainWindow, [&mainWindow] {
        TfrmSplash about(&mainWindow);
        DialogService::exec(&about);
    });
    startup::registerFileAssociation(QCoreApplication::applicationFilePath(), sessionContext().host(),
                                     sessionContext().port());
    startup::createJobViews(mainWindow);
    mainWindow.resize(1024, 700);
    // The window appears once the server has verified the login and the user is loaded: a refused
    // login shows its message and ends the program without it.
    auto showMainWindow = [&mainWindow, &splash] {
        if (mainWindow.isVisible())
            return;
        mainWindow.show();
        splash.raise();
    };
    if (session.sessionReady())
        showMainWindow();
    QObject::connect(&session, &TdmMainBASE::sessionReadyChanged, &mainWindow, [showMainWindow](bool ready) {
        if (ready)
            showMainWindow();
    });
    scheduleScreenshot(mainWindow, session);
    if (ended)
        return endCode;

    // 15.
    const int code = app.exec();
    app.setSession(nullptr);
    return ended ? endCode : code;
}

} // namespace

int main(int argc, char* argv[])
{
    ClientApplication app(argc, argv);
    QApplication::setApplicationName(startup::kAppName);
    QApplication::setOrganizationName(QStringLiteral("Carrowen"));
    // Temporary folder for this run; locks and the folder go away when main() returns.
    UCL::Lifetime ucl;
    try {
        return run(app);
    } catch (...) {
        app.handleException(ClientApplication::exceptionMessage(std::current_exception()));
        return 1;
    }
}
