// The three process-wide contexts.
#include "SessionContext.h"
#include "TcwApplication.h"
#include "TcwUser.h"
#include "UCL.h"

namespace hb {

TcwApplication& TcwApplication::instance()
{
    // Built on the first call and kept until exit. C++ runs the initialisation once, even when
    // first calls race.
    static TcwApplication app;
    return app;
}

TcwUser::TcwUser()
{
    setWindowsUser(UCL::osUserName());
}

TcwUser& TcwUser::instance()
{
    static TcwUser user;
    return user;
}

void TcwUser::clear()
{
    // Assigning a fresh object reruns the constructor, which reads the OS user name again. Saving
    // and restoring keeps the account exactly as it was set.
    const QString account = m_windowsUser;
    *this = TcwUser();
    m_windowsUser = account;
}

SessionContext& SessionContext::instance()
{
    static SessionContext session;
    return session;
}

void SessionContext::setHost(const QString& value)
{
    // An address clears the host name so that host() does not keep returning a stale name. A name
    // leaves the stored address as it is.
    if (UCL::isIpAddress(value)) {
        m_address = value;
        m_hostName.clear();
    } else {
        m_hostName = value;
    }
}

QString SessionContext::mainWindowCaption() const
{
    // Example: App, domain D, version 1.2, host srv and port 8080 give "App@D (Ver:1.2) SRV:
    // 8080".
    return QString::asprintf("%s@%s (Ver:%s) %s: %d", qUtf8Printable(m_appName), qUtf8Printable(m_loginDomain),
                             qUtf8Printable(m_version), qUtf8Printable(host().toUpper()), m_port);
}

} // namespace hb
