// The user context: who is logged in (process-wide, one instance, filled at the first login and
// kept through disconnects).
#pragma once

#include <QString>
#include <QStringList>

namespace hb {

class TcwUser
{
public:
    static TcwUser& instance();

    bool loggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool v) { m_loggedIn = v; }
    bool admin() const { return m_admin; }
    void setAdmin(bool v) { m_admin = v; }
    // Whether a role name is the administrators' role (compared upper-cased).
    static bool isAdminRole(const QString& role) { return role.toUpper() == QStringLiteral("Admin").toUpper(); }

    int id() const { return m_id; }
    void setId(int v) { m_id = v; }
    int roleId() const { return m_roleId; }
    void setRoleId(int v) { m_roleId = v; }
    int cwUserId() const { return m_cwUserId; }
    void setCwUserId(int v) { m_cwUserId = v; }
    int domainId() const { return m_domainId; }
    void setDomainId(int v) { m_domainId = v; }

    const QString& loginDomain() const { return m_loginDomain; }
    void setLoginDomain(const QString& v) { m_loginDomain = v; }
    const QString& userName() const { return m_userName; }
    void setUserName(const QString& v) { m_userName = v; }
    const QString& fullName() const { return m_fullName; }
    void setFullName(const QString& v) { m_fullName = v; }
    // The workstation account; filled when the context is created.
    const QString& windowsUser() const { return m_windowsUser; }
    void setWindowsUser(const QString& v) { m_windowsUser = v.left(255); }
    const QString& role() const { return m_role; }
    void setRole(const QString& v) { m_role = v; }
    // Comma-separated job tabs the role may see.
    const QString& tabs() const { return m_tabs; }
    void setTabs(const QString& v) { m_tabs = v; }

    bool roleExternal() const { return m_roleExternal; }
    void setRoleExternal(bool v) { m_roleExternal = v; }
    bool restrictDomain() const { return m_restrictDomain; }
    void setRestrictDomain(bool v) { m_restrictDomain = v; }
    bool restrictUser() const { return m_restrictUser; }
    void setRestrictUser(bool v) { m_restrictUser = v; }

    const QString& printerKey() const { return m_printerKey; }
    void setPrinterKey(const QString& v) { m_printerKey = v; }
    const QStringList& printerAssignments() const { return m_printerAssignments; }
    void setPrinterAssignments(const QStringList& v) { m_printerAssignments = v; }

    // Back to the state before any login (the workstation account stays).
    void clear();

private:
    TcwUser();

    bool m_loggedIn = false;
    bool m_admin = false;
    int m_id = 0;
    int m_roleId = 0;
    int m_cwUserId = 0;
    int m_domainId = 0;
    QString m_loginDomain;
    QString m_userName;
    QString m_fullName;
    QString m_windowsUser;
    QString m_role;
    QString m_tabs;
    bool m_roleExternal = false;
    bool m_restrictDomain = false;
    bool m_restrictUser = false;
    QString m_printerKey;
    QStringList m_printerAssignments;
};

inline TcwUser& cwUser()
{
    return TcwUser::instance();
}

} // namespace hb
