// The session module: owns the one connection to the data server for the life of the process. It
// connects with the session context, initialises the user on the first login, keeps the connection
// alive with a heartbeat, reconnects after a loss, follows load-balancer redirects, server pauses and
// broadcasts, applies the encryption agreement and reports errors and activity to the server.
//
// The main window, job tabs, security and printers are not known here: the module announces what they
// must do through signals, and the program's own module (TdmMain) overrides the virtual hooks.
#pragma once

#include "FrmWaiting.h"
#include "MailSender.h"
#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/ParamList.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QMenu;

namespace hb {

class ClientDataset;

class TdmMainBASE : public QObject
{
    Q_OBJECT
public:
    // Interval settings (section "Session" of the installation INI), in milliseconds.
    static constexpr int kDefaultHeartbeatMs = 300000;
    static constexpr int kDefaultReconnectMs = 6000;
    static constexpr int kDefaultTerminateMs = 2000;
    // Silent reconnect attempts before the waiting dialog (the dialog comes when more than this many
    // minus one were counted).
    static constexpr int kSilentAttempts = 5;

    // iniPath: the installation INI (empty: the one beside the executable).
    explicit TdmMainBASE(QObject* parent = nullptr, const QString& iniPath = {});
    ~TdmMainBASE() override;

    ClientSocket* socket() const { return m_socket; }
    const QString& iniPath() const { return m_iniPath; }

    // Connecting: the lock check of the executable, socket settings from the session context, then the
    // socket connects and logs in (the result arrives as the login attempt).
    void connectToServer();

    // Session state.
    bool sessionReady() const { return m_sessionReady; }
    bool redirectPending() const { return m_redirectPending; }
    bool reconnecting() const { return m_reconnecting; }
    void setReconnecting(bool on) { m_reconnecting = on; }
    // The maintenance dialog is shown: it makes the connection attempts, the reconnect timer does not.
    bool maintenanceShown() const { return m_maintenance; }
    void setMaintenanceShown(bool on) { m_maintenance = on; }
    bool heartbeatPending() const { return m_heartbeatPending; }
    void setHeartbeatPending(bool on) { m_heartbeatPending = on; }
    static bool updateInProgress();
    static void setUpdateInProgress(bool on);
    bool compression() const { return m_compression; }
    int encryptionMode() const { return m_encryptionMode; }
    const QDateTime& connectTime() const { return m_connectTime; }
    const QString& currentVersion() const { return m_currentVersion; }
    const QString& ftpUrl() const { return m_ftpUrl; }
    void setFtpUrl(const QString& url) { m_ftpUrl = url; }
    const QString& activityText() const { return m_activityText; }
    int loginAttempts() const { return m_attempts; }
    bool ending() const { return m_ending; }

    // The e-mail strings of the user's domain (open after the first login).
    ClientDataset* emailStrings() const { return m_emailStrings; }

    QTimer& heartbeatTimer() { return m_heartbeatTimer; }
    QTimer& reconnectTimer() { return m_reconnectTimer; }
    QTimer& terminateTimer() { return m_terminateTimer; }
    // The waiting dialog while it is shown (reconnecting or server paused).
    TfrmWaiting* waitingDialog() const { return m_waiting; }

    // Sends 2421 with WhyString = text and remembers it.
    void reportActivity(const QString& text);
    // Sends 2301 with the report items (only while the socket is active). activeTabCaption and
    // activeWindowCaption come from the main window (null activeWindowCaption: no active form).
    void reportException(const QString& message);
    // 2321; local UTC on any failure.
    QDateTime serverTime();
    // Compares server time and local UTC; more than 5 minutes apart runs clockSynchronise().
    void timeCheck();

    // ---- Common operations of every screen (DMainOperations.cpp). All synchronous; statement and query
    // errors raise HbError with the server's text unless a failure value is named.

    // Runs a statement without rows on a temporary dataset of this connection.
    void execute(const QString& sql);
    // The first row's values as text joined with ","; empty when there is no row (hourglass meanwhile).
    QString rowAsText(const QString& sql);
    // "select <fields> from <table> where id = <id>" as rowAsText. fields and table are program text.
    QString fieldValuesById(const QString& fields, const QString& table, qint64 id);
    // A line in the vehicle's tracking log; an empty user name means the logged-in user's name.
    void trackingLog(qint64 carId, const QString& userName, const QString& comment);
    // A comment of a pool item; nothing when the trimmed comment is empty.
    void poolItemComment(qint64 assignmentId, const QString& comment, const QString& userName = {},
                         bool privateComment = false);
    // A per-user setting of this application and login domain (empty user = the logged-in user; "ALL" =
    // the setting for every user). A blank value name is answered with an information box and "".
    QString userSetting(const QString& valueName, const QString& userName = {});
    // Appends one action per row of sql (columns sDesc, sValue): text = sDesc, tool and status tip = sValue
    // (also the action's data); every action runs onClick. Returns the number of actions added.
    int fillCannedTextMenu(const QString& sql, QMenu* menu, const std::function<void(QAction*)>& onClick);
    // The name of a domain the user may see (list loaded once per login); unknown IDs give the placeholder
    // of the INI setting Session/UnknownDomainName.
    QString domainName(int domainId);
    // Forgets the domain name list (a new login may see other domains).
    static void clearDomainNames();
    // A row in the log of file uploads and deletions; a failure is only logged.
    void logScannedFile(const QString& action, qint64 carId, const QString& fileType, const QString& fileName,
                        qint64 fileSize, const QString& directory, const QString& directoryPrefix);
    // 2199: Code (0 = decoded), Message, VIN, Year, WMI, Make. Never raises: a failure gives Code -1.
    ParamList decodeVin(const QString& vin);
    // 2198: city, county and state of a ZIP code; all empty (after the information box
    // "Cannot decode ZIP: <zip>") when the server does not know it or the request fails.
    struct ZipPlace
    {
        QString city, county, state;
        bool isValid() const { return !city.isEmpty(); }
    };
    ZipPlace decodeZip(const QString& zip);
    // 2601 / 2602 for a registry-style key path (SettingsTransfer.h). Never raise: false on any failure,
    // with what went wrong in *reason (which key, which file, what the server said).
    // The download writes only keys at or below keyPath.
    bool uploadSettings(const QString& keyPath, bool recursive, QString* reason = nullptr);
    bool downloadSettings(const QString& keyPath, bool recursive, QString* reason = nullptr);
    // One e-mail through the mail host of the installation INI (section Mail). attachments: comma-separated
    // file names. Raises HbError with the reason when it cannot be sent.
    void sendEmail(const QString& to, const QString& from, const QString& body, const QString& subject,
                   const QString& attachments = {}, const QString& cc = {}, const QString& bcc = {});
    // The mail host settings (installation INI section Mail); the program may supply its own.
    virtual MailSettings mailSettings() const;

signals:
    // The program must end (QApplication::exit(code) in the program).
    void endProgram(int code);
    // The main window must close (it may refuse while an update runs).
    void closeMainWindow();
    void mainWindowCaptionChanged(const QString& caption);
    // Status-bar panel 0 of the main window.
    void statusPanelText(const QString& text);
    // The job tabs become these (comma text of the user's role, split); views without a tab close.
    void replaceJobTabs(const QStringList& tabs);
    void selectFirstTab();
    // The command line's File value for the main window.
    void openFileRequested(const QString& file);
    void adminMenuVisible(bool visible);
    void sessionReadyChanged(bool ready);
    // Closes the update progress window when it is open.
    void closeUpdateProgress();

protected:
    // Hooks of the program's module: security (role and user), printers, clock synchronisation, the
    // captions the exception report needs, and the update messages.
    virtual void loadSecurity(int roleId, int userId);
    virtual void loadPrinters();
    virtual void clockSynchronise();
    virtual QString activeTabCaption() const { return {}; }
    // Null: no active form.
    virtual QString activeWindowCaption() const { return {}; }
    virtual void updateParamList(int number, const ParamList& params);
    // The privileged users (upper-case, "-"-separated) who see the Admin menu.
    virtual QString privilegedUsers() const;
    // The file whose lock means "an update is replacing the executable".
    virtual QString executableFile() const;

    void setHeartbeatInterval(int defaultMs);

private:
    void applySocketServer();
    void onLoginAttempt(bool verified);
    bool initialiseUser();
    void onCodedMessage(int number, const QString& text);
    void onCodedParamList(int number, const ParamList& params);
    void onServerBroadcast(const QString& text);
    void onDisconnected();
    void onSocketError(const QString& message);
    void onHeartbeatTick();
    void onReconnectTick();
    void onTerminateTick();
    void onPauseTick();
    void agreeEncryption(const ParamList& params);
    void showWaiting(int mode);
    void closeWaiting();
    void end(int code = 1);
    int settingMs(const QString& key, int defaultMs) const;

    ClientSocket* m_socket;
    ClientDataset* m_userQuery;
    ClientDataset* m_emailStrings;
    QString m_iniPath;
    QTimer m_heartbeatTimer, m_reconnectTimer, m_terminateTimer, m_pauseTimer, m_encryptionReplyTimer, m_updateTimer;
    QPointer<TfrmWaiting> m_waiting;
    bool m_sessionReady = false;
    bool m_redirectPending = false;
    bool m_reconnecting = false;
    bool m_heartbeatPending = false;
    bool m_compression = true;
    bool m_serverPaused = false;
    bool m_ending = false;
    bool m_maintenance = false;
    int m_countdownTickMs = 1000;
    int m_encryptionMode = 0;
    int m_attempts = 0;
    QDateTime m_connectTime;
    QString m_currentVersion;
    QString m_ftpUrl = QStringLiteral("No URL");
    QString m_httpUrl;
    QString m_activityText;
};

} // namespace hb
