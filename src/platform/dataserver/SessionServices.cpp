/*
 * Services that a session runs on a worker's database connection: server time, login checks, the
 * caller's request identity, password change, the activity and exception bookkeeping tables,
 * registry-style settings upload and download, and ZIP and VIN lookups. Each takes a PGconn plus
 * the session's identity or the request's parameter list and returns a ParamList reply or nothing.
 * mustExec turns any failed statement into an HbError, so a query step either yields a result or
 * unwinds. changePassword and uploadSettings open and close their own transaction and send a
 * ROLLBACK on any HbError. The bookkeeping writes instead tolerate a missing table.
 */
#include "SessionServices.h"

#include "PgUtil.h"
#include "ServerLog.h"
#include "VinDecoder.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/SettingsKeys.h"

#include <QSet>

#include <mutex>

namespace hb::server::services {

namespace {

// Registry keys of 2601/2602 live in app_user_settings under this tab name, one row per key; the
// client's own user settings are the rows without a tab name, so the two never meet.
const QString kRegistryTab = QStringLiteral("REGISTRY");

// Returns the result only when pgOk accepts it; otherwise it throws HbError with the connection's
// error text, so callers need no result checks of their own.
PgResult mustExec(PGconn* conn, const QString& sql, const PgParams& params = {})
{
    PgResult r = pgExec(conn, sql, params);
    if (!pgOk(r.get()))
        throw HbError(pgError(conn, r.get()));
    return r;
}

// Writes of the session bookkeeping tables. A table the schema does not have yet is reported once
// per run, not once per request; any other failure raises as usual.
void execBookkeeping(PGconn* conn, const QString& sql, const PgParams& params, const QString& table)
{
    PgResult r = pgExec(conn, sql, params);
    if (pgOk(r.get()))
        return;
    // With no result at all, state stays null and the failure is thrown below like any other.
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    // 42P01 is PostgreSQL's undefined_table state: the write is skipped and the request carries
    // on.
    if (state && qstrcmp(state, "42P01") == 0) {
        // These statics are shared by every worker thread for the life of the process, so the
        // mutex guards the set; it is keyed by table name, so each missing table is logged at most
        // once.
        static std::mutex mutex;
        static QSet<QString> reported;
        std::lock_guard lock(mutex);
        if (!reported.contains(table)) {
            reported.insert(table);
            logLine(QStringLiteral("the table %1 is missing: its rows are not kept (reported once)").arg(table));
        }
        return;
    }
    throw HbError(pgError(conn, r.get()));
}

// A missing item yields an empty QString, which callers then bind or test like any other value.
QString itemText(const ParamList& list, const QString& name)
{
    const ParamItem* item = list.findParam(name);
    return item ? item->asString() : QString();
}

} // namespace

ParamList serverTime()
{
    ParamList reply;
    // The time is taken in UTC, not in the server's local zone.
    reply.addDateTime(QStringLiteral("ServerTime"), QDateTime::currentDateTimeUtc());
    return reply;
}

qint64 verifyLogin(PGconn* conn, const QString& domain, const QString& userName, const QString& password)
{
    // Any empty field fails at once with -1, and the database is not asked.
    if (domain.isEmpty() || userName.isEmpty() || password.isEmpty())
        return -1;
    return hb::db::verifyAppUserLogin(conn, domain, userName, password);
}

// allDomains is true only for the domain MAIN, in any letter case. When no domain row matches, or
// its id is NULL, domainId keeps its default.
RequestIdentity requestIdentity(PGconn* conn, const SessionIdentity& who)
{
    RequestIdentity identity;
    identity.appUserId = who.appUserId;
    identity.userName = who.userName;
    identity.loginDomain = who.domain;
    identity.allDomains = who.domain.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0;
    // Short names are compared case-insensitively; if several rows match, the lowest domainid
    // wins.
    PgResult r = mustExec(conn,
                          QStringLiteral("select domainid from domain where upper(shortname) = upper($1)"
                                         " order by domainid limit 1"),
                          PgParams().addText(who.domain));
    if (PQntuples(r.get()) > 0 && !pgIsNull(r.get(), 0, 0)) {
        // Domain 0 is the main company's own number in old rows, as the client reads it too.
        const qint64 id = pgValue(r.get(), 0, 0).toLongLong();
        // For example, a stored domainid of 0 becomes 2, and 7 stays 7.
        identity.domainId = id == 0 ? 2 : id;
    }
    return identity;
}

ParamList changePassword(PGconn* conn, const SessionIdentity& who, const ParamList& request)
{
    ParamList reply;
    // Stays kPasswordNotChanged unless the update commits; it is reset to that on any HbError,
    // even after kPasswordInvalid was set.
    int result = kPasswordNotChanged;
    try {
        // These checks throw before BEGIN, so the ROLLBACK in the catch block then runs with no
        // transaction open.
        if (request.count() < 2)
            throw HbError(QStringLiteral("The request needs the current and the new password"));
        const QString current = request.item(0).asString();
        const QString next = request.item(1).asString();
        if (next.isEmpty())
            throw HbError(QStringLiteral("The new password is empty"));
        mustExec(conn, QStringLiteral("BEGIN"));
        // The current password must belong to this session's own user.
        const qint64 id = hb::db::verifyAppUserLogin(conn, who.domain, who.userName, current);
        // A correct password of a different user also counts as invalid, because the id must equal
        // the session's appUserId.
        if (id < 0 || id != who.appUserId) {
            result = kPasswordInvalid;
            mustExec(conn, QStringLiteral("ROLLBACK"));
        } else {
            hb::db::setAppUserPassword(conn, id, next);
            mustExec(conn, QStringLiteral("COMMIT"));
            result = kPasswordChanged;
        }
    } catch (const HbError& e) {
        logLine(QStringLiteral("session %1: password change of %2\\%3 failed: %4")
                    .arg(who.sessionId).arg(who.domain, who.userName, e.message()));
        // The ROLLBACK's outcome is not checked; the reply still reports kPasswordNotChanged.
        PgResult rollback = pgExec(conn, QStringLiteral("ROLLBACK"));
        result = kPasswordNotChanged;
    }
    reply.addInteger(QStringLiteral("Result"), result);
    return reply;
}

void recordActivity(PGconn* conn, const SessionIdentity& who, const QString& activity)
{
    // The first write of a session is at its login: that is its connect time in the business time zone.
    execBookkeeping(conn,
             QStringLiteral("insert into app_session_activity (session_key, server, app_user_id, login_domain, user_name,"
                            " app_name, app_version, client_address, connected_at, activity, activity_at)"
                            " values ($1, $2, $3, $4, $5, $6, $7, $8, localtimestamp(0), $9, localtimestamp(0))"
                            " on conflict (session_key) do update set activity = excluded.activity,"
                            " activity_at = excluded.activity_at"),
             PgParams()
                 .addText(who.sessionKey())
                 .addText(who.server)
                 .add(who.appUserId)
                 .add(who.domain)
                 .add(who.userName)
                 .add(who.appName)
                 .add(who.version)
                 .add(who.address)
                 .add(activity.left(512)),
             QStringLiteral("app_session_activity"));
}

void updateActivity(PGconn* conn, const SessionIdentity& who, const QString& activity)
{
    // If no row exists for the key, this changes nothing and reports no error.
    execBookkeeping(conn,
                    QStringLiteral("update app_session_activity set activity = $2, activity_at = localtimestamp(0)"
                                   " where session_key = $1"),
                    PgParams().addText(who.sessionKey()).add(activity.left(512)), QStringLiteral("app_session_activity"));
}

void removeActivity(PGconn* conn, const SessionIdentity& who)
{
    execBookkeeping(conn, QStringLiteral("delete from app_session_activity where session_key = $1"),
                    PgParams().addText(who.sessionKey()), QStringLiteral("app_session_activity"));
}

void clearServerActivity(PGconn* conn, const QString& server)
{
    // Deletes every row carrying this server name, whichever session wrote it.
    execBookkeeping(conn, QStringLiteral("delete from app_session_activity where server = $1"),
                    PgParams().addText(server), QStringLiteral("app_session_activity"));
}

void recordException(PGconn* conn, const SessionIdentity& who, const ParamList& report)
{
    // ActiveWindowCaption is left out by the client when no window is active: stored as NULL.
    execBookkeeping(conn,
             QStringLiteral("insert into app_exception_reports (reported_at, app_user_id, client_address, client_name,"
                            " client_version, active_tab_caption, active_window_caption, last_logit, user_name,"
                            " user_domain, stack, context)"
                            " values (localtimestamp(0), $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"),
             PgParams()
                 .add(who.appUserId)
                 .add(who.address)
                 .add(itemText(report, QStringLiteral("ClientName")))
                 .add(itemText(report, QStringLiteral("ClientVersion")))
                 .add(itemText(report, QStringLiteral("ActiveTabCaption")))
                 .add(itemText(report, QStringLiteral("ActiveWindowCaption")))
                 .add(itemText(report, QStringLiteral("Last_Logit")))
                 .add(itemText(report, QStringLiteral("UserName")))
                 .add(itemText(report, QStringLiteral("UserDomain")))
                 .add(itemText(report, QStringLiteral("Stack")))
                 .add(itemText(report, QStringLiteral("Context"))),
             QStringLiteral("app_exception_reports"));
}

ParamList uploadSettings(PGconn* conn, const SessionIdentity& who, const ParamList& request)
{
    ParamList reply;
    // An empty request still runs an empty BEGIN/COMMIT but replies false.
    bool ok = request.count() > 0;
    try {
        // The same rule as the client's download: a key the client would refuse to write is never stored.
        for (const ParamItem& item : request.items()) {
            if (!isValidSettingsKey(item.name()))
                throw HbError(QStringLiteral("Invalid settings key \"%1\"").arg(item.name()));
        }
        mustExec(conn, QStringLiteral("BEGIN"));
        // One upsert per item, all inside one transaction: a failure on any row rolls back the
        // whole upload. The conflict target uses coalesce(tab_name, ''), so rows without a tab
        // name take part in uniqueness too.
        for (const ParamItem& item : request.items()) {
            mustExec(conn,
                     QStringLiteral("insert into app_user_settings (app_name, user_name, domain_name, value_name,"
                                    " tab_name, value) values (upper($1), upper($2), upper($3), $4, $5, $6)"
                                    " on conflict (app_name, user_name, domain_name, value_name, coalesce(tab_name, ''))"
                                    " do update set value = excluded.value"),
                     PgParams()
                         .addText(who.appName)
                         .addText(who.userName)
                         .addText(who.domain)
                         .addText(normaliseSettingsKey(item.name()))
                         .addText(kRegistryTab)
                         .add(item.asString()));
        }
        mustExec(conn, QStringLiteral("COMMIT"));
    } catch (const HbError& e) {
        logLine(QStringLiteral("session %1: settings upload failed: %2").arg(who.sessionId).arg(e.message()));
        PgResult rollback = pgExec(conn, QStringLiteral("ROLLBACK"));
        ok = false;
    }
    reply.addBoolean(QStringLiteral("Result"), ok);
    return reply;
}

ParamList downloadSettings(PGconn* conn, const SessionIdentity& who, const ParamList& request)
{
    // An absent KEY item normalises from an empty string; the root is then checked by
    // isValidSettingsKey before any query.
    const QString root = normaliseSettingsKey(itemText(request, QStringLiteral("KEY")));
    const ParamItem* recursiveItem = request.findParam(QStringLiteral("RECURSIVE"));
    const bool recursive = recursiveItem && recursiveItem->asBoolean();
    ParamList reply;
    // An invalid root gets an empty reply without touching the database.
    if (!isValidSettingsKey(root))
        return reply;
    // Prefix test without LIKE: key paths are full of backslashes, LIKE's escape character.
    PgResult r = mustExec(conn,
                          QStringLiteral("select value_name, value from app_user_settings"
                                         " where app_name = upper($1) and user_name = upper($2)"
                                         " and domain_name = upper($3) and tab_name = $4"
                                         " and (upper(value_name) = upper($5)"
                                         "  or ($6 = '1' and left(upper(value_name), length($5) + 1) = upper($5) || '\\'))"
                                         " order by value_name"),
                          PgParams()
                              .addText(who.appName)
                              .addText(who.userName)
                              .addText(who.domain)
                              .addText(kRegistryTab)
                              .addText(root)
                              .addText(recursive ? QStringLiteral("1") : QStringLiteral("0")));
    // Rows come back sorted by value_name, and each row is filtered again against the root and the
    // key rules before it is added.
    for (int row = 0; row < PQntuples(r.get()); ++row) {
        const QString key = pgValue(r.get(), row, 0);
        // The database said so already; the client writes what we return.
        if (!isSettingsKeyUnder(key, root) || !isValidSettingsKey(key))
            continue;
        reply.addString(key, pgValue(r.get(), row, 1));
    }
    return reply;
}

ParamList decodeZip(PGconn* conn, const ParamList& request)
{
    ParamList reply;
    QString zip = itemText(request, QStringLiteral("ZIP")).trimmed();
    // ZIP+4 and the like: the first five digits decide the place.
    if (zip.size() > 5 && zip.left(5).toInt() > 0)
        zip = zip.left(5);
    if (zip.isEmpty())
        return reply;
    PgResult r = mustExec(conn, QStringLiteral("select city_name, county, state from locate where zip = $1"),
                          PgParams().addText(zip));
    // An unknown ZIP gives an empty reply; when several rows match, only the first returned is
    // used.
    if (PQntuples(r.get()) == 0)
        return reply;
    reply.addString(QStringLiteral("city"), pgValue(r.get(), 0, 0));
    reply.addString(QStringLiteral("county"), pgValue(r.get(), 0, 1));
    reply.addString(QStringLiteral("state"), pgValue(r.get(), 0, 2));
    return reply;
}

ParamList decodeVin(PGconn* conn, const ParamList& request, int referenceYear)
{
    const VinInfo info = analyseVin(itemText(request, QStringLiteral("VIN")), referenceYear);
    int code = info.code;
    QString message = info.message;
    QString make;
    // The maker is looked up only for VINs that parsed, including ones whose check digit failed.
    if (code == VinInfo::Ok || code == VinInfo::BadCheckDigit) {
        // Both the maker key and the WMI are tried, and the longer matching code wins.
        PgResult r = mustExec(conn,
                              QStringLiteral("select make from vin_wmi where wmi in ($1, $2)"
                                             " order by length(wmi) desc limit 1"),
                              PgParams().addText(info.makerKey).addText(info.wmi));
        if (PQntuples(r.get()) > 0)
            make = pgValue(r.get(), 0, 0);
        // A missing make turns Ok into UnknownMaker, but BadCheckDigit keeps its own code and
        // message.
        if (make.isEmpty() && code == VinInfo::Ok) {
            code = VinInfo::UnknownMaker;
            message = QStringLiteral("Unknown manufacturer code %1").arg(info.wmi);
        }
    }
    ParamList reply;
    reply.addInteger(QStringLiteral("Code"), code);
    reply.addString(QStringLiteral("Message"), message);
    reply.addString(QStringLiteral("VIN"), info.vin);
    // Year, WMI and Make are added only when known, so the client must treat them as optional.
    if (info.modelYear > 0)
        reply.addInteger(QStringLiteral("Year"), info.modelYear);
    if (!info.wmi.isEmpty())
        reply.addString(QStringLiteral("WMI"), info.wmi);
    if (!make.isEmpty())
        reply.addString(QStringLiteral("Make"), make);
    return reply;
}

} // namespace hb::server::services
