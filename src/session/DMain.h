// The program's session module: the base module with the program's heartbeat interval.
#pragma once

#include "DMainBASE.h"

namespace hb {

class TdmMain : public TdmMainBASE
{
    Q_OBJECT
public:
    static constexpr int kProgramHeartbeatMs = 180000;
    explicit TdmMain(QObject* parent = nullptr, const QString& iniPath = {});
};

} // namespace hb
