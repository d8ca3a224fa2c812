// The client end of the middleware: one connection to the data server, its login, coded messages and
// parameter lists, and the request/reply traffic of datasets and procedure calls.
// Lives on the GUI thread; every wait keeps processing events.
#pragma once

#include "ParamList.h"
#include "ResultSet.h"
#include "WireConnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class QTcpSocket;

namespace hb {

// Writes a date-time value into a generated change statement (see defaultDateSyntax).
using DateSyntaxHook = std::function<QString(const QString& fieldName, const QDateTime& value)>;

// 0 -> "Null"; time of day -> To_Date('DD-MMM-YYYY HH:NN:SS','DD-MON-YYYY HH24:MI:SS'); whole date -> 'DD-MMM-YYYY'.
QString defaultDateSyntax(const QString& fieldName, const QDateTime& value);

class ClientSocket : public QObject
{
    Q_OBJECT
public:
    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    // Connection settings.
    QString hostName() const { return m_hostName; }
    void setHostName(const QString& host) { m_hostName = host; }
    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    QString appName() const { return m_appName; }
    void setAppName(const QString& name) { m_appName = name; }
    QString appVersion() const { return m_version; }
    void setAppVersion(const QString& version) { m_version = version; }
    QString userName() const { return m_userName; } // "domain\user"
    void setUserName(const QString& name) { m_userName = name; }
    void setPassword(const QString& password) { m_password = password; }
    ParamList& clientInfo() { return m_clientInfo; }
    // "User-defined compression": every message passes the text hooks (on by default).
    bool textHooksEnabled() const { return m_useHooks; }
    void setTextHooksEnabled(bool on) { m_useHooks = on; }
    // Cap of one incoming message (frame and decoded text).
    void setMaxMessageSize(qint64 bytes);

    // Hook state: the session sets the encryption mode and keys from the server's agreement. Frames are
    // decoded one at a time, so a change made inside the codedParamList handler of 4001 applies from the
    // next frame on. Each open() starts again in mode 0 (the XOR key and compression flag are kept).
    TextHooks& textHooks();

    // Writing of date-time values into generated statements; the session may replace the default.
    void setDateSyntaxHook(DateSyntaxHook hook);
    QString dateSyntax(const QString& fieldName, const QDateTime& value) const;

    // Time-out of dataset and procedure requests in milliseconds; 0 waits until the reply or a disconnect.
    int requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(int ms) { m_requestTimeout = ms; }

    // Emits customConnect, then connects and logs in (asynchronously; see the signals).
    // Raises HbError without a host name or address, or with port 0.
    void open();
    void close();
    bool isActive() const; // connected (login may still be pending)
    bool isLoggedIn() const { return m_loggedIn; }

    // Calls.
    void sendCodedMessage(int number, const QString& text);
    void sendCodedParamList(int number, const ParamList& params);
    // Sends and waits for the server's reply list. Raises HbError on an error reply, a lost connection
    // or when timeoutMs passes (timeoutMs 0 = no limit).
    ParamList sendAndWait(int number, const ParamList& params, int timeoutMs = 30000);

    // Requests of datasets and procedure calls (all wait, processing events; raise HbError with the
    // server's message on failure).
    void fetch(const QString& sql, const ParamList& binds, QList<wire::ColumnInfo>& columns, RowStore& rows);
    qint64 execute(const QString& sql, const ParamList& binds);
    ParamList callProc(const QString& procName, const QList<wire::ProcParam>& params);

signals:
    void customConnect();
    void connected();
    void disconnected();
    void socketError(const QString& message); // already handled: the socket is closed
    void loginAttempt(bool verified);
    void codedMessage(int number, const QString& text);
    void codedParamList(int number, const hb::ParamList& params);
    void serverBroadcast(const QString& text);
    void readProgress(qint64 expected, qint64 received);

private:
    struct Pending;
    void onConnected();
    void onDisconnected();
    void onMessage(const wire::Message& message);
    void onProtocolError(const QString& message);
    void failAllPending(const QString& message);
    void sendMessage(const wire::Message& message);
    void ensureLoggedIn() const;
    void waitFor(Pending& pending, int timeoutMs, const QString& what);
    quint32 nextRequestId();

    QTcpSocket* m_socket = nullptr;
    WireConnection* m_connection = nullptr;
    QString m_hostName, m_address, m_appName, m_version, m_userName, m_password;
    quint16 m_port = 0;
    ParamList m_clientInfo;
    bool m_useHooks = true;
    bool m_loggedIn = false;
    int m_requestTimeout = 0;
    quint32 m_lastRequestId = 0;
    DateSyntaxHook m_dateHook;
    std::map<quint32, Pending*> m_pending;
};

} // namespace hb
