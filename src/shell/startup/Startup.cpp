/*
 * Holds the helpers main() calls at start-up. readCommandLine() turns named parameters into a
 * CommandLine, and fillContexts() copies the build constants and server from it into the session
 * context. handOverToRunningInstance() passes a file to an instance that is already running. The
 * Shift check feeds the offer to clear saved grid layouts, and login() positions and runs the
 * login dialog.
 */
#include "Startup.h"

#include "FLogin.h"
#include "FSplash.h"
#include "platform/desktop/InstanceChannel.h"
#include "platform/desktop/SettingsStores.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/UCL.h"

#include <QGuiApplication>
#include <QLineEdit>

namespace hb::startup {

CommandLine readCommandLine(const QStringList& parameters)
{
    CommandLine c;
    c.parameterCount = int(parameters.size());
    c.file = UCL::cmdLineValue(parameters, QStringLiteral("File"));
    c.host = UCL::cmdLineValue(parameters, QStringLiteral("HOST"), kDefaultHost);
    bool ok = false;
    // The port comes from PORT, or from the default text when PORT is absent; text that is not a
    // number, such as "abc", makes the port 0.
    c.port = UCL::cmdLineValue(parameters, QStringLiteral("PORT"), kDefaultPort).toInt(&ok);
    if (!ok)
        c.port = 0;
    c.domain = UCL::cmdLineValue(parameters, QStringLiteral("DOMAIN"));
    c.userName = UCL::cmdLineValue(parameters, QStringLiteral("USER"));
    return c;
}

bool handOverToRunningInstance(const QString& file, int timeoutMs)
{
    // Both instances must derive the same server name from the window class and program name, or
    // the hand-over finds no one.
    const QString name = desktop::instanceServerName(kMainWindowClass, kAppName);
    // Any non-zero result from sendInstanceText counts as an answer.
    return desktop::sendInstanceText(name, file, timeoutMs) != 0;
}

void fillContexts(const CommandLine& commandLine)
{
    SessionContext& ctx = sessionContext();
    ctx.setAppName(kAppName);
    ctx.setLongTitle(kLongTitle);
    ctx.setVersion(kVersion);
    ctx.setHost(commandLine.host);
    ctx.setPort(commandLine.port);
    ctx.setLoginRequired(true);
}

bool shiftPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void removeGridSettings()
{
    auto settings = desktop::programSettings();
    settings->remove(QStringLiteral("GridSettings"));
    // sync() writes the removal to storage at once rather than at some later point.
    settings->sync();
}

void offerGridSettingsRemoval(bool shiftAtStart)
{
    // The flag is stored even when Shift was not held, so the session always sees the state at
    // start-up.
    sessionContext().setShiftAtStart(shiftAtStart);
    if (!shiftAtStart)
        return;
    if (DialogService::question(QCoreApplication::translate("Startup", "Do you want to remove previous Saved Grid "
                                                                       "Information?"),
                                QCoreApplication::translate("Startup", "Remove Grid Settings")))
        removeGridSettings();
}

bool login(const TfrmSplash* splash, const CommandLine& commandLine)
{
    TfrmLogin dialog;
    dialog.prefill(commandLine.domain, commandLine.userName);
    // Development aid for demos and screenshots: the password comes from the environment, never from
    // the command line, and the dialog is not shown.
    const QString demoPassword = qEnvironmentVariable("HB_DEMO_PASSWORD");
    if (!demoPassword.isEmpty()) {
        dialog.passwordBox()->setText(demoPassword);
        // The dialog is never shown on this path; its result is returned directly.
        return dialog.acceptAsIs();
    }
    if (splash) {
        const QRect s = splash->frameGeometry();
        // adjustSize() first gives the dialog its own preferred height, which setGeometry keeps
        // while taking the splash window's width.
        dialog.adjustSize();
        // QRect::bottom() is the last row inside the frame, so bottom() + 1 is the first row below
        // it.
        dialog.setGeometry(s.left(), s.bottom() + 1, s.width(), dialog.height());
    }
    return dialog.execute(true);
}

} // namespace hb::startup
