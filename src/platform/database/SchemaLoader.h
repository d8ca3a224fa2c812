// Brings the database schema up to date from the ordered SQL files compiled into the program.
#pragma once

#include "EmbeddedCluster.h"

#include <QStringList>

typedef struct pg_conn PGconn;

namespace hb::db {

// Applies each schema file once, in name order, recording it in hb_meta.schema_version; then grants the
// client role what it may use. Safe to run on every start and from several servers at once (advisory lock).
class SchemaLoader
{
public:
    // `owner` must be connected to database carrowen as the owner role. Demo data of `scale` is loaded once
    // (skipped when any demo data is already there). Throws hb::HbError naming the failing file.
    static void apply(PGconn* owner, DemoScale scale = DemoScale::None, const DatabaseRoles& roles = {});
    // The schema files carried by the program, in the order they are applied.
    static QStringList files();
    // Files already applied to the database (empty when none).
    static QStringList appliedFiles(PGconn* owner);
};

// Sets the password of an application user (App_Users.ID) as a bcrypt hash kept out of the client's reach.
void setAppUserPassword(PGconn* owner, qint64 appUserId, const QString& password);
// Checks a login: the App_Users.ID when domain, user name and password match an active user, else -1.
qint64 verifyAppUserLogin(PGconn* owner, const QString& domain, const QString& userName, const QString& password);

} // namespace hb::db
