// The program's session module: the base module with the program's heartbeat interval.
#pragma once

#include "DMainBASE.h"

#include <functional>

namespace hb {

class TdmMain : public TdmMainBASE
{
    Q_OBJECT
public:
    static constexpr int kProgramHeartbeatMs = 180000;
    explicit TdmMain(QObject* parent = nullptr, const QString& iniPath = {});

    // Where the exception report takes the captions of the current tab and the active form from
    // (the main window sets them once it exists).
    void setCaptionSources(std::function<QString()> tab, std::function<QString()> window);

signals:
    // After the first login: the main window applies the user's security to its forms.
    void securityRequested(int roleId, int userId);

protected:
    void loadSecurity(int roleId, int userId) override;
    QString activeTabCaption() const override;
    QString activeWindowCaption() const override;

private:
    std::function<QString()> m_tabCaption;
    std::function<QString()> m_windowCaption;
};

} // namespace hb
