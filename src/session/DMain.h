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

signals:
    // After the first login: the main window applies the user's security to its forms.
    void securityRequested(int roleId, int userId);

protected:
    void loadSecurity(int roleId, int userId) override;
};

} // namespace hb
