/*
 * Program-level session module: fixes the heartbeat default, turns loadSecurity into the
 * securityRequested signal, and reads exception-report captions through callbacks set later.
 */
#include "DMain.h"

namespace hb {

TdmMain::TdmMain(QObject* parent, const QString& iniPath) : TdmMainBASE(parent, iniPath)
{
    setHeartbeatInterval(kProgramHeartbeatMs);
}

void TdmMain::loadSecurity(int roleId, int userId)
{
    emit securityRequested(roleId, userId);
}

void TdmMain::setCaptionSources(std::function<QString()> tab, std::function<QString()> window)
{
    m_tabCaption = std::move(tab);
    m_windowCaption = std::move(window);
}

QString TdmMain::activeTabCaption() const
{
    // Null until setCaptionSources is called.
    return m_tabCaption ? m_tabCaption() : QString();
}

QString TdmMain::activeWindowCaption() const
{
    return m_windowCaption ? m_windowCaption() : QString();
}

} // namespace hb
