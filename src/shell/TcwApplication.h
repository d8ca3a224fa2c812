// The application context: which program this is (process-wide, one instance).
#pragma once

#include <QString>

namespace hb {

class TcwApplication
{
public:
    static TcwApplication& instance();

    // ID of this program in the server's Apps table; 0 until the first successful login.
    int appId() const { return m_appId; }
    void setAppId(int id) { m_appId = id; }
    bool loggedIn() const { return m_appId != 0; }

    const QString& appName() const { return m_appName; }
    void setAppName(const QString& name) { m_appName = name; }

    void clear() { *this = TcwApplication(); }

private:
    int m_appId = 0;
    QString m_appName;
};

inline TcwApplication& cwApplication()
{
    return TcwApplication::instance();
}

} // namespace hb
