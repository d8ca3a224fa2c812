// The coded-list services of a logged-in session that need the database. Each function runs on a
// worker of the service pool (owner connection) and either returns the reply list or throws HbError.
#pragma once

#include "RequestScope.h"
#include "platform/middleware/ParamList.h"

#include <QDateTime>
#include <QString>

typedef struct pg_conn PGconn;

namespace hb::server {

// Who a session is, copied by value into every task.
struct SessionIdentity
{
    quint64 sessionId = 0;
    QString server;      // this server's public address
    qint64 appUserId = -1;
    QString domain;      // login domain as typed
    QString userName;    // user name as typed (without the domain)
    QString appName;
    QString version;
    QString address;     // peer IP
    QDateTime connectTime;

    QString sessionKey() const { return server + QLatin1Char('#') + QString::number(sessionId); }
};

namespace services {

// Coded list numbers served here.
enum Number : int {
    kHeartbeat = -999,
    kRedirect = 2330,
    kPause = 2331,
    kResume = 2332,
    kEncryption = 4001,
    kExceptionReport = 2301,
    kServerTime = 2321,
    kActivity = 2421,
    kChangePassword = 2411,
    kSettingsUpload = 2601,
    kSettingsDownload = 2602,
    kZipDecode = 2198,
    kVinDecode = 2199,
};

// Results of 2411.
enum PasswordResult : int { kPasswordChanged = 0, kPasswordInvalid = 1, kPasswordNotChanged = 2 };

// 2321: the server's clock as a UTC wall-clock date-time.
ParamList serverTime();

// Login: the App_Users.ID for these credentials, or -1.
qint64 verifyLogin(PGconn* conn, const QString& domain, const QString& userName, const QString& password);

// What a verified login may see: its login domain's number (-1 when the domain has none) and whether it is
// the main login domain, which sees every domain (the same rule as the client's domain filter).
RequestIdentity requestIdentity(PGconn* conn, const SessionIdentity& who);

// 2411: two unnamed items, current and new password. Never throws: failures are result 2.
ParamList changePassword(PGconn* conn, const SessionIdentity& who, const ParamList& request);

// The session's row of the activity table: inserted at login (recordActivity), updated by 2421
// (updateActivity, which never creates a row, so a late update cannot bring back a removed one), removed at
// disconnect.
void recordActivity(PGconn* conn, const SessionIdentity& who, const QString& activity);
void updateActivity(PGconn* conn, const SessionIdentity& who, const QString& activity);
void removeActivity(PGconn* conn, const SessionIdentity& who);
// At start: rows this server left behind (a crash) are removed.
void clearServerActivity(PGconn* conn, const QString& server);

// 2301: one row in the exception report table.
void recordException(PGconn* conn, const SessionIdentity& who, const ParamList& report);

// 2601: one item per key (name = key path, value = name=value lines); reply Result (boolean). Keys are
// checked with hb::isValidSettingsKey, the client's download rule: one bad key refuses the whole upload.
ParamList uploadSettings(PGconn* conn, const SessionIdentity& who, const ParamList& request);
// 2602: KEY and RECURSIVE; reply one item per stored key at or under KEY.
ParamList downloadSettings(PGconn* conn, const SessionIdentity& who, const ParamList& request);

// 2198: ZIP -> city, county, state (an empty list when the ZIP is unknown).
ParamList decodeZip(PGconn* conn, const ParamList& request);
// 2199: VIN -> Code, Message, VIN, Year, WMI, Make.
ParamList decodeVin(PGconn* conn, const ParamList& request, int referenceYear);

} // namespace services
} // namespace hb::server
