// A logged-in session on the real server and the shared test cluster for the edit dialog tests, with
// the settings stores kept in the test's own folder.
#pragma once

#include "../common/TestLogin.h"

#include "session/DMain.h"
#include "shell/DialogService.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace hbtest {

class EditDialogSession
{
public:
    // Starts the server and logs in as the main admin; false (with the reason in error) on failure.
    bool start(QString* error)
    {
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        if (!startOnTestCluster(m_server, m_dir.path())) {
            *error = QStringLiteral("server did not start: ") + m_server.log();
            return false;
        }
        const QString ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("[Session]\nHeartbeatMs=600000\nReconnectMs=50\nTerminateMs=50\n");
        f.close();
        setLogin(kMainAdmin, m_server.port());
        hb::ScriptedDialogs dialogs;
        m_session = std::make_unique<hb::TdmMain>(nullptr, ini);
        m_session->connectToServer();
        if (!QTest::qWaitFor([this] { return m_session->sessionReady() || m_session->ending(); }, 30000) ||
            !m_session->sessionReady()) {
            *error = QStringLiteral("no login: ") + dialogs.report();
            return false;
        }
        return true;
    }

    void stop()
    {
        m_session.reset();
        m_server.stop();
    }

    hb::TdmMain* session() const { return m_session.get(); }
    const QTemporaryDir& dir() const { return m_dir; }

private:
    QTemporaryDir m_dir;
    ServerProcess m_server;
    std::unique_ptr<hb::TdmMain> m_session;
};

} // namespace hbtest
