/*
 * Runs the client session over one ClientSocket. connectToServer opens it, and the socket's
 * signals then drive login, user setup, server messages, broadcasts and connection loss. The first
 * verified login reads the user's row and emits the signals the main window uses. A 4001 parameter
 * list sets compression and the text hooks' keys and is answered through a 1 ms timer. Timers
 * handle heartbeat, reconnects (a waiting dialog after kSilentAttempts quiet tries), server pause
 * and termination. m_ending, set by end() or a refused login, makes later handlers do nothing.
 * Subclasses fill the empty hooks.
 */
#include "DMainBASE.h"

#include "FrmCountdown.h"
#include "FrmWaiting.h"
#include "QueryConventions.h"
#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/TextHooks.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>

namespace hb {

namespace {

// Process-wide flag: set when an update list arrives before the user is initialised;
// onLoginAttempt waits until it is cleared.
bool g_updateInProgress = false;

// The DomainID subselect takes at most one domain whose short name matches the login domain,
// case-insensitive.
const QString kUserSql =
    QStringLiteral("select U.*,R.Id As RoleId,R.Role,R.Tabs,R.External As RoleExternal,A.Id As AppId,"
                   "(select DomainID from Domain where Upper(ShortName)=Upper(:LoginDomain) and rownum < 2) as DomainID"
                   " from App_Users U, App_Roles R, Apps A, App_Access AA"
                   " where U.Enabled=1"
                   " and AA.UserID=U.ID"
                   " and A.ID=AA.AppID"
                   " and R.ID=AA.RoleID"
                   " and Upper(AppName)=Upper(:AppName)"
                   " and Upper(U.UserName)=Upper(:UserName)"
                   " and Upper(U.LoginDomain)=Upper(:LoginDomain)");

const QString kEmailStringsSql = QStringLiteral("select * from cw_string where stringtype =2 and skey = :domainid");

// Comma text as the server writes it: items with blanks, commas or quotes are double-quoted, inner
// quotes doubled.
QStringList splitCommaText(const QString& text)
{
    QStringList items;
    QString current;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Any character makes the final item count: "" gives an empty list, "a," gives ["a", ""],
        // and "\"x,y\",30,1" gives ["x,y", "30", "1"].
        any = true;
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote character; both are consumed.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (any)
        items << current;
    return items;
}

int itemNumber(const QStringList& items, int index)
{
    // A missing item or a non-integer after trimming reads as 0, so a broadcast without a kind is
    // shown as a plain message.
    if (index >= items.size())
        return 0;
    bool ok = false;
    const int v = items.at(index).trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool fieldBool(ClientDataset& ds, const QString& name)
{
    const int i = ds.fieldIndex(name);
    // A missing column or a null value counts as false; any non-zero integer as true.
    if (i < 0 || ds.field(i).isNull())
        return false;
    return ds.field(i).asInteger() != 0;
}

qint64 fieldInt(ClientDataset& ds, const QString& name)
{
    const int i = ds.fieldIndex(name);
    // A missing column reads as 0 here, and as an empty string in fieldText, instead of failing.
    return i < 0 ? 0 : ds.field(i).asInteger();
}

QString fieldText(ClientDataset& ds, const QString& name)
{
    const int i = ds.fieldIndex(name);
    return i < 0 ? QString() : ds.field(i).asString();
}

} // namespace

// The INI path falls back to the installation INI; the connect time holds construction time until
// the server sends CONNECTTIME.
TdmMainBASE::TdmMainBASE(QObject* parent, const QString& iniPath)
    : QObject(parent), m_socket(new ClientSocket(this)), m_userQuery(new ClientDataset(m_socket, this)),
      m_emailStrings(new ClientDataset(m_socket, this)),
      m_iniPath(iniPath.isEmpty() ? desktop::installationIniPath() : iniPath),
      m_connectTime(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("dmMain"));
    m_activityText = sessionContext().appName();
    m_socket->setTextHooksEnabled(true);
    m_socket->setDateSyntaxHook(sessionDateSyntax);
    // Compression is offered only if the text hooks are on; agreeEncryption keeps it only if the
    // server agrees too.
    m_compression = m_socket->textHooksEnabled();

    m_heartbeatTimer.setInterval(settingMs(QStringLiteral("HeartbeatMs"), kDefaultHeartbeatMs));
    m_reconnectTimer.setInterval(settingMs(QStringLiteral("ReconnectMs"), kDefaultReconnectMs));
    m_terminateTimer.setInterval(settingMs(QStringLiteral("TerminateMs"), kDefaultTerminateMs));
    m_countdownTickMs = settingMs(QStringLiteral("CountdownTickMs"), 1000);
    m_pauseTimer.setInterval(100);
    // The 1 ms single-shot timers only defer their work until after the current socket event.
    m_encryptionReplyTimer.setInterval(1);
    m_updateTimer.setInterval(1);
    for (QTimer* t : {&m_pauseTimer, &m_encryptionReplyTimer, &m_updateTimer})
        t->setSingleShot(true);

    connect(&m_heartbeatTimer, &QTimer::timeout, this, &TdmMainBASE::onHeartbeatTick);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &TdmMainBASE::onReconnectTick);
    connect(&m_terminateTimer, &QTimer::timeout, this, &TdmMainBASE::onTerminateTick);
    connect(&m_pauseTimer, &QTimer::timeout, this, &TdmMainBASE::onPauseTick);
    // Answers the server's 4001 list with the agreed compression flag; a send failure is only
    // logged.
    connect(&m_encryptionReplyTimer, &QTimer::timeout, this, [this] {
        ParamList answer;
        answer.addBoolean(QStringLiteral("COMPRESSION"), m_compression);
        try {
            m_socket->sendCodedParamList(4001, answer);
        } catch (const HbError& e) {
            UCL::debugLog(QStringLiteral("Encryption reply failed:"), e.message());
        }
    });

    connect(m_socket, &ClientSocket::connected, this, [this] {
        emit mainWindowCaptionChanged(sessionContext().mainWindowCaption());
        // Clears the lost-connection or redirect text once connected again.
        emit statusPanelText(QString());
    });
    connect(m_socket, &ClientSocket::loginAttempt, this, &TdmMainBASE::onLoginAttempt);
    connect(m_socket, &ClientSocket::codedMessage, this, &TdmMainBASE::onCodedMessage);
    connect(m_socket, &ClientSocket::codedParamList, this, &TdmMainBASE::onCodedParamList);
    connect(m_socket, &ClientSocket::serverBroadcast, this, &TdmMainBASE::onServerBroadcast);
    connect(m_socket, &ClientSocket::disconnected, this, &TdmMainBASE::onDisconnected);
    connect(m_socket, &ClientSocket::socketError, this, &TdmMainBASE::onSocketError);
}

TdmMainBASE::~TdmMainBASE()
{
    // Rejecting an open waiting dialog ends the modal loop in showWaiting.
    m_sessionReady = false;
    if (m_waiting)
        m_waiting->done(QDialog::Rejected);
}

bool TdmMainBASE::updateInProgress()
{
    return g_updateInProgress;
}

void TdmMainBASE::setUpdateInProgress(bool on)
{
    g_updateInProgress = on;
}

int TdmMainBASE::settingMs(const QString& key, int defaultMs) const
{
    desktop::IniFile ini(m_iniPath);
    const int v = ini.intValue(QStringLiteral("Session"), key, defaultMs);
    // Zero, negative or absent values fall back to the default: HeartbeatMs=0 gives defaultMs.
    return v > 0 ? v : defaultMs;
}

void TdmMainBASE::setHeartbeatInterval(int defaultMs)
{
    // A positive HeartbeatMs in the INI still wins over the subclass default.
    m_heartbeatTimer.setInterval(settingMs(QStringLiteral("HeartbeatMs"), defaultMs));
}

QString TdmMainBASE::executableFile() const
{
    return QCoreApplication::applicationFilePath();
}

QString TdmMainBASE::privilegedUsers() const
{
    desktop::IniFile ini(m_iniPath);
    return ini.value(QStringLiteral("Session"), QStringLiteral("AdminUsers"), QString());
}

void TdmMainBASE::end(int code)
{
    // After this, the login, parameter-list, disconnect, error and reconnect handlers no longer
    // act.
    m_ending = true;
    m_heartbeatTimer.stop();
    m_reconnectTimer.stop();
    emit endProgram(code);
}

void TdmMainBASE::applySocketServer()
{
    const SessionContext& ctx = sessionContext();
    m_socket->setPort(quint16(ctx.port()));
    // A host name wins and the address is cleared, so the socket uses only one of the two.
    if (!ctx.hostName().isEmpty()) {
        m_socket->setHostName(ctx.hostName());
        m_socket->setAddress(QString());
    } else {
        m_socket->setHostName(QString());
        m_socket->setAddress(ctx.address());
    }
}

void TdmMainBASE::connectToServer()
{
    // While the executable is locked for an update, the program shows an error and ends without
    // connecting.
    if (UCL::lockIsLocked(executableFile())) {
        DialogService::error(tr("Application file is being updated, come back in a couple of minutes."),
                             sessionContext().appName());
        end();
        return;
    }
    const SessionContext& ctx = sessionContext();
    m_socket->setAppName(QFileInfo(executableFile()).fileName());
    m_socket->setAppVersion(ctx.version());
    m_socket->setTextHooksEnabled(true);
    applySocketServer();
    m_socket->clientInfo().clear();
    // Cleared first, then each non-empty CRLF-separated adapter address is added as an unnamed
    // string.
    const QStringList adapters = UCL::adapterAddresses().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& a : adapters)
        m_socket->clientInfo().addString(QString(), a);
    if (ctx.loginRequired()) {
        m_socket->setUserName(ctx.loginDomain() + u'\\' + ctx.userName());
        m_socket->setPassword(ctx.password());
    }
    try {
        m_socket->open();
    } catch (const HbError& e) {
        UCL::debugLog(QStringLiteral("Connect failed:"), e.message());
        m_reconnectTimer.start();
    }
}

void TdmMainBASE::onLoginAttempt(bool verified)
{
    // Once the program is ending, a late answer (another refusal on a socket that was still open) changes
    // nothing and shows nothing.
    if (m_redirectPending || m_ending)
        return;
    UCL::debugLog(QStringLiteral("Login Attempt"));
    // A refused login ends the program; a verified one resets the count below.
    ++m_attempts;
    if (!verified) {
        // Everything stops before the box: while it is open no timer may reconnect and send the refused
        // password again, and no heartbeat goes out. The connection goes once the current socket event
        // has been handled (this may run inside it).
        m_ending = true;
        for (QTimer* t : {&m_heartbeatTimer, &m_reconnectTimer, &m_terminateTimer, &m_pauseTimer,
                          &m_encryptionReplyTimer, &m_updateTimer})
            t->stop();
        // Queued so the socket is not closed inside the signal it is emitting.
        QMetaObject::invokeMethod(
            m_socket,
            [socket = QPointer<ClientSocket>(m_socket)] {
                if (socket)
                    socket->close();
            },
            Qt::QueuedConnection);
        DialogService::error(tr("ERROR: Login Failed!!!"));
        emit endProgram(1);
        return;
    }
    UCL::debugLog(QStringLiteral("Login Attempt: Completed"));
    // Counting starts again after every good login, so each loss gets its silent attempts.
    m_attempts = 0;
    // Handles events in 50 ms slices until an update that started before login finishes or the
    // program ends.
    while (g_updateInProgress && !m_ending)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // With a shutdown countdown running, only the update progress is closed; otherwise the user
    // row is read only while the application ID is 0, so a reconnect skips it.
    if (m_terminateTimer.isActive()) {
        emit closeUpdateProgress();
    } else if (cwApplication().appId() == 0) {
        if (!initialiseUser())
            return;
    }
    m_heartbeatPending = false;
    // A reconnect closes the waiting dialog; the first login opens the File command-line value or,
    // without one, selects the first tab.
    if (m_reconnecting) {
        m_reconnecting = false;
        closeWaiting();
    } else {
        const QString file = UCL::cmdLineValue(QStringLiteral("File"));
        if (!file.isEmpty())
            emit openFileRequested(file);
        else
            emit selectFirstTab();
    }
}

bool TdmMainBASE::initialiseUser()
{
    const SessionContext& ctx = sessionContext();
    try {
        m_userQuery->close();
        m_userQuery->setSql(kUserSql);
        m_userQuery->setParamString(QStringLiteral("AppName"), ctx.appName());
        m_userQuery->setParamString(QStringLiteral("LoginDomain"), ctx.loginDomain());
        m_userQuery->setParamString(QStringLiteral("UserName"), ctx.userName());
        m_userQuery->open();
        // The domain names depend on the user's domain filter.
        clearDomainNames();

        TcwUser& user = cwUser();
        // An empty result still marks the session ready below, with no job tabs and the
        // application ID left at 0, so a later login runs this again.
        if (m_userQuery->isEmpty()) {
            // A verified login without a user row: no application, no user, no job tab.
            UCL::debugLog(QStringLiteral("User Initialization"), QStringLiteral("no user row"));
            emit replaceJobTabs({});
        } else {
            m_userQuery->first();
            cwApplication().setAppName(ctx.appName());
            user.setId(int(fieldInt(*m_userQuery, QStringLiteral("ID"))));
            user.setCwUserId(int(fieldInt(*m_userQuery, QStringLiteral("CW_UserID"))));
            user.setTabs(fieldText(*m_userQuery, QStringLiteral("Tabs")));
            user.setRoleId(int(fieldInt(*m_userQuery, QStringLiteral("RoleID"))));
            user.setRole(fieldText(*m_userQuery, QStringLiteral("Role")));
            user.setAdmin(TcwUser::isAdminRole(user.role()));
            user.setUserName(fieldText(*m_userQuery, QStringLiteral("UserName")));
            user.setFullName(fieldText(*m_userQuery, QStringLiteral("FullName")));
            const int domainId = int(fieldInt(*m_userQuery, QStringLiteral("DomainID")));
            // A zero or missing DomainID is stored as 2.
            user.setDomainId(domainId == 0 ? 2 : domainId);
            user.setRoleExternal(fieldBool(*m_userQuery, QStringLiteral("RoleExternal")));
            user.setRestrictDomain(fieldBool(*m_userQuery, QStringLiteral("RestrictDomain")));
            user.setRestrictUser(fieldBool(*m_userQuery, QStringLiteral("RestrictUser")));
            user.setLoginDomain(ctx.loginDomain());
            user.setWindowsUser(UCL::osUserName());
            user.setLoggedIn(true);
            // The application ID last: a non-zero ID marks the user as initialised.
            cwApplication().setAppId(int(fieldInt(*m_userQuery, QStringLiteral("APPID"))));
            UCL::debugLog(QStringLiteral("User Initialization"));

            QStringList tabs;
            // "A, B,,C" gives tabs A, B and C: blank items are dropped, the others trimmed.
            for (const QString& t : user.tabs().split(u',', Qt::SkipEmptyParts))
                tabs << t.trimmed();
            emit replaceJobTabs(tabs);

            loadSecurity(user.roleId(), user.id());
            UCL::debugLog(QStringLiteral("Loading Security"));
            loadPrinters();
            UCL::debugLog(QStringLiteral("Loading printers info"));

            m_emailStrings->close();
            m_emailStrings->setSql(kEmailStringsSql);
            m_emailStrings->setParamInteger(QStringLiteral("domainid"), user.domainId());
            m_emailStrings->open();

            if (!m_ftpUrl.trimmed().isEmpty())
                timeCheck();
        }
        m_userQuery->close();
    } catch (const HbError& e) {
        DialogService::error(e.message());
        end();
        return false;
    }
    m_sessionReady = true;
    emit sessionReadyChanged(true);
    const QString name = cwUser().userName().toUpper();
    // Matched with dashes around the name, so "-OPS-ADMIN1-" admits OPS and ADMIN1; an empty user
    // name never matches.
    emit adminMenuVisible(!name.isEmpty() && privilegedUsers().toUpper().contains(u'-' + name + u'-'));
    return true;
}

void TdmMainBASE::loadSecurity(int, int) {}

void TdmMainBASE::loadPrinters() {}

void TdmMainBASE::clockSynchronise()
{
    UCL::debugLog(QStringLiteral("Clock synchronisation needed"));
}

void TdmMainBASE::updateParamList(int, const ParamList&) {}

void TdmMainBASE::onCodedMessage(int number, const QString& text)
{
    switch (number) {
    case -999:
        // Clears the pending flag and restarts the heartbeat timer if onDisconnected stopped it.
        m_heartbeatPending = false;
        if (!m_heartbeatTimer.isActive() && !m_ending)
            m_heartbeatTimer.start();
        break;
    case 2330: {
        if (text.isEmpty()) {
            UCL::debugLog(QStringLiteral("Invalid parameters from load balancer"));
            break;
        }
        UCL::debugLog(QStringLiteral("Load balancer redirecting to %1").arg(text));
        SessionContext& ctx = sessionContext();
        // The current server is kept so onReconnectTick can fall back to it after too many failed
        // tries.
        ctx.setPreviousHostName(ctx.hostName());
        ctx.setPreviousAddress(ctx.address());
        ctx.setPreviousPort(ctx.port());
        // "srv2:7001" sets host srv2 and port 7001; without a colon the port is kept, and a
        // non-numeric port becomes 0.
        const int colon = text.indexOf(u':');
        ctx.setHost(colon < 0 ? text : text.left(colon));
        if (colon >= 0)
            ctx.setPort(text.mid(colon + 1).trimmed().toInt());
        // With this flag set, onDisconnected starts the reconnect timer and onReconnectTick opens
        // the new server at once.
        m_redirectPending = true;
        m_socket->close();
        break;
    }
    case 2331:
        m_serverPaused = true;
        // Both pause messages restart the 100 ms timer, so a pause lifted within 100 ms never
        // shows the dialog.
        m_pauseTimer.start();
        break;
    case 2332:
        m_serverPaused = false;
        if (m_waiting && m_waiting->mode() == TfrmWaiting::Mode::ServerPaused)
            closeWaiting();
        m_pauseTimer.start();
        break;
    default:
        break;
    }
}

void TdmMainBASE::onPauseTick()
{
    // Shows the modal dialog only if the server is still paused when the timer fires and no
    // waiting dialog is open.
    if (m_serverPaused && !m_waiting)
        showWaiting(int(TfrmWaiting::Mode::ServerPaused));
}

void TdmMainBASE::onCodedParamList(int number, const ParamList& params)
{
    if (m_redirectPending || m_ending)
        return;
    switch (number) {
    case 4001:
        agreeEncryption(params);
        break;
    case 2500:
    case 2503:
        // Lists 2500 and 2503 are acted on only before the user is initialised, and they set the
        // flag onLoginAttempt waits on.
        if (cwApplication().appId() == 0) {
            g_updateInProgress = true;
            updateParamList(number, params);
        }
        break;
    case 2501:
    case 2504:
    case 2507:
        updateParamList(number, params);
        break;
    default:
        break;
    }
}

void TdmMainBASE::agreeEncryption(const ParamList& params)
{
    // Compression stays on only if both sides want it; absent parameters keep the current values.
    if (const ParamItem* p = params.findParam(QStringLiteral("COMPRESSION")))
        m_compression = m_compression && p->asBoolean();
    if (const ParamItem* p = params.findParam(QStringLiteral("CONNECTTIME")))
        m_connectTime = p->asDateTime();
    if (const ParamItem* p = params.findParam(QStringLiteral("ENCRYPTION")))
        m_encryptionMode = int(p->asInteger());
    desktop::IniFile ini(m_iniPath);
    if (const ParamItem* p = params.findParam(QStringLiteral("CurrentVersion"))) {
        m_currentVersion = p->asString();
        ini.setValue(QStringLiteral("Session"), QStringLiteral("CurrentVersion"), m_currentVersion);
    }
    ini.setValue(QStringLiteral("Session"), QStringLiteral("ConnectTime"), m_connectTime.toString(Qt::ISODate));
    ini.setValue(QStringLiteral("Session"), QStringLiteral("EncryptionMode"), QString::number(m_encryptionMode));
    // Written one per line, whatever the line-break style, with empty lines dropped.
    if (const ParamItem* p = params.findParam(QStringLiteral("AlternateConnections"))) {
        const QStringList lines =
            p->asString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
        ini.setSectionLines(QStringLiteral("AlternateConnections"), lines);
    }
    if (!ini.save())
        UCL::debugLog(QStringLiteral("Cannot write the installation INI"), m_iniPath);
    // The keys use the login values as sent to the server.
    m_socket->textHooks().configure(m_encryptionMode, m_connectTime, m_socket->appName(), m_socket->appVersion(),
                                    m_socket->userName());
    // The answer leaves after this handler returns.
    m_encryptionReplyTimer.start();
}

void TdmMainBASE::onServerBroadcast(const QString& text)
{
    // Items are message, seconds, kind; "\"Back soon\",30,0" shows a 30-second countdown, and
    // seconds of 0 or less give a plain box.
    const QStringList items = splitCommaText(text);
    const QString message = items.value(0);
    const int seconds = itemNumber(items, 1);
    const int kind = itemNumber(items, 2);
    switch (kind) {
    case 0:
        if (seconds <= 0) {
            DialogService::information(message);
        } else {
            TfrmTimerDialog dialog;
            dialog.setTickInterval(m_countdownTickMs);
            dialog.showMessage(message, seconds);
        }
        break;
    case 1: {
        TfrmServerMaintenance dialog(this);
        dialog.setTickInterval(m_countdownTickMs);
        const int result = dialog.showMessage(message, seconds);
        // Starts the terminate timer with its current interval: the INI default or the last kind-2
        // broadcast's.
        if (result == QDialog::Rejected)
            m_terminateTimer.start();
        break;
    }
    case 2:
        // The interval persists for later starts; with 0 seconds the timer fires on the next
        // event-loop pass, possibly while the box is open.
        m_terminateTimer.setInterval(seconds * 1000);
        m_terminateTimer.start();
        DialogService::information(message + tr("\nProgram will automatically close in ") + QString::number(seconds) +
                                   tr(" sec."));
        break;
    default:
        DialogService::warning(tr("Unknown broadcasted message from the server"));
        break;
    }
}

void TdmMainBASE::onDisconnected()
{
    UCL::debugLog(QStringLiteral("Socket Disconnected"));
    // No heartbeat without a connection: the answer of the next login starts it again.
    m_heartbeatTimer.stop();
    m_heartbeatPending = false;
    if (m_ending)
        return;
    m_reconnectTimer.start();
    if (!m_reconnecting)
        emit statusPanelText(m_redirectPending ? tr("Redirecting to another server...")
                                               : tr("Connection lost... Waiting for reconnect..."));
}

void TdmMainBASE::onSocketError(const QString& message)
{
    UCL::debugLog(QStringLiteral("Socket error:"), message);
    m_heartbeatTimer.stop();
    m_heartbeatPending = false;
    // Spins the event loop in 50 ms slices until the socket is inactive; only then is the
    // reconnect timer started.
    m_socket->close();
    while (m_socket->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!m_ending)
        m_reconnectTimer.start();
}

void TdmMainBASE::onHeartbeatTick()
{
    if (m_reconnecting)
        return;
    // A heartbeat still unanswered one interval later counts as a server shutdown; with TdmMain's
    // 180000 ms default, the server has three minutes.
    if (m_heartbeatPending) {
        m_heartbeatTimer.stop();
        DialogService::information(tr("Server was shut down. Please try again later"));
        emit closeMainWindow();
        return;
    }
    // Set before sending, so a failed send also leads the next tick to close the main window.
    m_heartbeatPending = true;
    try {
        m_socket->sendCodedMessage(-999, QStringLiteral("HeartBeat"));
    } catch (const HbError& e) {
        DialogService::error(tr("Problem Handling HeartBeat to Server: ") + e.message());
    }
}

void TdmMainBASE::onReconnectTick()
{
    // The timer repeats, so each tick stops it; a failed open restarts it.
    m_reconnectTimer.stop();
    UCL::debugLog(QStringLiteral("Reconnect timer"));
    // The maintenance dialog makes its own attempts; a second dialog on top of it would only confuse.
    if (m_ending || m_maintenance)
        return;
    SessionContext& ctx = sessionContext();
    if (m_redirectPending) {
        m_redirectPending = false;
        applySocketServer();
        try {
            m_socket->open();
        } catch (const HbError& e) {
            UCL::debugLog(QStringLiteral("Connect failed:"), e.message());
            m_reconnectTimer.start();
        }
        return;
    }
    // With kSilentAttempts at 3, ticks that find counts 0, 1 and 2 try to open. The tick that
    // finds 3 resets the count, returns to any saved previous server, and shows or switches the
    // waiting dialog.
    if (m_attempts > kSilentAttempts - 1) {
        m_attempts = 0;
        if (!ctx.previousHost().isEmpty()) {
            ctx.setHostName(ctx.previousHostName());
            ctx.setAddress(ctx.previousAddress());
            ctx.setPort(ctx.previousPort());
        }
        applySocketServer();
        if (m_waiting)
            m_waiting->setMode(TfrmWaiting::Mode::Reconnecting);
        else
            showWaiting(int(TfrmWaiting::Mode::Reconnecting));
        return;
    }
    // Makes the next verified login close the waiting dialog instead of selecting a tab, and skips
    // heartbeats meanwhile.
    m_reconnecting = true;
    try {
        m_socket->open();
    } catch (const HbError& e) {
        UCL::debugLog(QStringLiteral("Connect failed:"), e.message());
        m_reconnectTimer.start();
    }
    if (!m_waiting)
        ++m_attempts;
}

void TdmMainBASE::showWaiting(int mode)
{
    // Deleted when exec returns; m_waiting points to it only during exec.
    auto dialog = std::make_unique<TfrmWaiting>();
    m_waiting = dialog.get();
    connect(dialog.get(), &TfrmWaiting::reconnectModeEntered, this, [this] { m_reconnectTimer.start(); });
    dialog->setMode(TfrmWaiting::Mode(mode));
    const int result = DialogService::exec(dialog.get());
    m_waiting = nullptr;
    // Aborting starts the terminate timer, which closes the main window.
    if (result == TfrmWaiting::kAbort)
        m_terminateTimer.start();
}

void TdmMainBASE::closeWaiting()
{
    if (m_waiting)
        m_waiting->done(QDialog::Accepted);
}

void TdmMainBASE::onTerminateTick()
{
    m_terminateTimer.stop();
    UCL::debugLog(QStringLiteral("Shutting Down the Application"));
    emit closeMainWindow();
}

void TdmMainBASE::reportActivity(const QString& text)
{
    m_activityText = text;
    ParamList list;
    list.addString(QStringLiteral("WhyString"), text);
    try {
        m_socket->sendCodedParamList(2421, list);
    } catch (const HbError& e) {
        UCL::debugLog(QStringLiteral("Activity report failed:"), e.message());
    }
}

void TdmMainBASE::reportException(const QString& message)
{
    if (!m_socket->isActive())
        return;
    const SessionContext& ctx = sessionContext();
    ParamList list;
    list.addString(QStringLiteral("ClientName"), ctx.appName());
    list.addString(QStringLiteral("ClientVersion"), ctx.version());
    list.addString(QStringLiteral("ActiveTabCaption"), activeTabCaption());
    const QString window = activeWindowCaption();
    // A null caption, as when no source is set, leaves the item out; an empty non-null one is
    // still sent.
    if (!window.isNull())
        list.addString(QStringLiteral("ActiveWindowCaption"), window);
    list.addString(QStringLiteral("Last_Logit"), UCL::lastLogLine());
    list.addString(QStringLiteral("UserName"), ctx.userName());
    list.addString(QStringLiteral("UserDomain"), ctx.loginDomain());
    list.addString(QStringLiteral("Stack"), QString());
    list.addString(QStringLiteral("Context"), message);
    try {
        m_socket->sendCodedParamList(2301, list);
    } catch (const HbError& e) {
        UCL::debugLog(QStringLiteral("Exception report failed:"), e.message());
    }
}

QDateTime TdmMainBASE::serverTime()
{
    try {
        // A failed or invalid reply falls back to local UTC, so timeCheck then sees no difference.
        const ParamList reply = m_socket->sendAndWait(2321, ParamList());
        const QDateTime t = reply.item(0).asDateTime();
        if (t.isValid())
            return t;
    } catch (const HbError& e) {
        UCL::debugLog(QStringLiteral("Server time failed:"), e.message());
    }
    return UCL::localTimeToUtc();
}

void TdmMainBASE::timeCheck()
{
    const QDateTime server = serverTime();
    const QDateTime local = UCL::localTimeToUtc();
    // More than 300 seconds apart either way, such as 301 s, calls clockSynchronise.
    if (qAbs(server.secsTo(local)) > 5 * 60)
        clockSynchronise();
}

} // namespace hb
