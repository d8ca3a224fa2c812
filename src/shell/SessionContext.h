// The session context: which server this client talks to and with which login values.
// Process-wide, one instance; the session module fills it, everybody else reads it.
#pragma once

#include <QString>

namespace hb {

class SessionContext
{
public:
    static SessionContext& instance();

    const QString& appName() const { return m_appName; }
    void setAppName(const QString& v) { m_appName = v; }
    const QString& longTitle() const { return m_longTitle; }
    void setLongTitle(const QString& v) { m_longTitle = v; }
    const QString& version() const { return m_version; }
    void setVersion(const QString& v) { m_version = v; }

    // The host by the host rule: four dot-separated numbers are stored as the address (and the
    // host name is cleared), anything else as the host name.
    void setHost(const QString& value);
    // The host name when there is one, else the address.
    QString host() const { return m_hostName.isEmpty() ? m_address : m_hostName; }
    const QString& hostName() const { return m_hostName; }
    void setHostName(const QString& v) { m_hostName = v; }
    const QString& address() const { return m_address; }
    void setAddress(const QString& v) { m_address = v; }
    int port() const { return m_port; }
    void setPort(int v) { m_port = v; }

    // The server used before a load-balancer redirect.
    QString previousHost() const { return m_previousHostName.isEmpty() ? m_previousAddress : m_previousHostName; }
    const QString& previousHostName() const { return m_previousHostName; }
    void setPreviousHostName(const QString& v) { m_previousHostName = v; }
    const QString& previousAddress() const { return m_previousAddress; }
    void setPreviousAddress(const QString& v) { m_previousAddress = v; }
    int previousPort() const { return m_previousPort; }
    void setPreviousPort(int v) { m_previousPort = v; }

    bool loginRequired() const { return m_loginRequired; }
    void setLoginRequired(bool v) { m_loginRequired = v; }
    bool shiftAtStart() const { return m_shiftAtStart; }
    void setShiftAtStart(bool v) { m_shiftAtStart = v; }

    const QString& loginDomain() const { return m_loginDomain; }
    void setLoginDomain(const QString& v) { m_loginDomain = v; }
    const QString& userName() const { return m_userName; }
    void setUserName(const QString& v) { m_userName = v; }
    // Kept in memory only, for the login message; never written anywhere.
    const QString& password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }

    // The main window's caption: "AppName@LoginDomain (Ver:Version) HOST: Port".
    QString mainWindowCaption() const;

    void clear() { *this = SessionContext(); }

private:
    SessionContext() = default;

    QString m_appName;
    QString m_longTitle;
    QString m_version;
    QString m_hostName;
    QString m_address;
    int m_port = 0;
    QString m_previousHostName;
    QString m_previousAddress;
    int m_previousPort = 0;
    bool m_loginRequired = true;
    bool m_shiftAtStart = false;
    QString m_loginDomain;
    QString m_userName;
    QString m_password;
};

inline SessionContext& sessionContext()
{
    return SessionContext::instance();
}

} // namespace hb
