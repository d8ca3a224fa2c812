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

} // namespace hb
