// The login of a test client and the server it logs in to: the session context filled as the start-up
// sequence fills it, and haulbook-server started on the shared test cluster.
#pragma once

#include "../database/TestCluster.h"
#include "ServerProcess.h"

#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"

#include <QDir>
#include <QFile>

namespace hbtest {

struct Login
{
    QString domain, user, password;
};

inline const Login kMainAdmin{QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin")};
inline const Login kPrairieAdjuster{QStringLiteral("PRAIRIEINS"), QStringLiteral("adjuster"),
                                    QStringLiteral("demo-seller")};

// Fills the session context for a login to the server on the loopback port and forgets the application
// and user of an earlier login.
inline void setLogin(const Login& login, quint16 port, const QString& appName = QStringLiteral("Haulbook"))
{
    hb::SessionContext& ctx = hb::sessionContext();
    ctx.clear();
    ctx.setAppName(appName);
    ctx.setVersion(QStringLiteral("9.60.0.1"));
    ctx.setHost(QStringLiteral("127.0.0.1"));
    ctx.setPort(port);
    ctx.setLoginRequired(true);
    ctx.setLoginDomain(login.domain);
    ctx.setUserName(login.user);
    ctx.setPassword(login.password);
    hb::cwApplication().clear();
    hb::cwUser().clear();
}

// Starts the server on the shared test cluster (owner connection for logins and services, client
// role for the client's statements) with the configuration text written to <dir>/server.ini.
inline bool startOnTestCluster(ServerProcess& server, const QString& dir,
                               const QByteArray& config = QByteArrayLiteral("[database]\nworkers=2\n"),
                               const QStringList& extraArgs = {})
{
    const QString path = QDir(dir).filePath(QStringLiteral("server.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(config) != config.size())
        return false;
    f.close();
    return server.start(QStringList{QStringLiteral("--config"), path, QStringLiteral("--database"),
                                    hb::testcluster::ownerConninfo(), QStringLiteral("--client-database"),
                                    hb::testcluster::clientConninfo()} +
                        extraArgs);
}

} // namespace hbtest
