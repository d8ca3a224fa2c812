#include "DMain.h"

namespace hb {

TdmMain::TdmMain(QObject* parent, const QString& iniPath) : TdmMainBASE(parent, iniPath)
{
    setHeartbeatInterval(kProgramHeartbeatMs);
}

} // namespace hb
