/*
 * Brings a PostgreSQL database up to the schema compiled into the program as Qt resources. apply
 * takes a session advisory lock and makes sure hb_meta.schema_version exists. It then runs each
 * resource .sql file not yet recorded there, in file-name order, each in its own transaction that
 * also records the file's name and SHA-256 checksum. Afterwards it grants the client role access
 * schema by schema, sets per-database defaults when the connected role owns the database, and may
 * load demo data once as a single entry keyed "demo:" plus the scale name. The lock is released on
 * success and on any exception; the two functions at the end hand passwords and login checks to
 * functions in the auth schema.
 */
#include "SchemaLoader.h"

#include "PgConnection.h"
#include "platform/middleware/HbError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <libpq-fe.h>

// Registers the compiled-in resource bundle named schema; the macro has to be used outside any
// namespace, which is why this wrapper sits above hb::db.
static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
}

namespace hb::db {

namespace {

// Resource directories for the schema files and the demo-data files; resourceFiles lists both the
// same way.
const QString kSchemaDir = QStringLiteral(":/hb/schema");
const QString kDemoDir = QStringLiteral(":/hb/demo");
// The client's search path with carrowen first, so that new objects land there: views and functions are created
// under the client's operators (timestamp - timestamp = days) on purpose.
const QString kCompatPath = QStringLiteral("carrowen, ora_compat, oracle, pg_catalog, public");
// Schemas of our own that the client role must never reach.
const QStringList kPrivateSchemas = {QStringLiteral("carrowen_auth"), QStringLiteral("hb_meta"),
                                     QStringLiteral("hb_demo")};

// Full resource paths of the .sql files in dir, sorted by name, so a file's name decides when it
// is applied; a missing or empty directory gives an empty list.
QStringList resourceFiles(const QString& dir)
{
    initSchemaResources();
    QStringList names = QDir(dir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    QStringList out;
    for (const QString& n : names)
        out << dir + QLatin1Char('/') + n;
    return out;
}

// Reads one embedded file whole; a path that cannot be opened is not in the binary and becomes an
// HbError.
QByteArray readResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw HbError(QStringLiteral("The schema file %1 is missing from the program").arg(path));
    return f.readAll();
}

// Applies one file atomically: search path, statements and the schema_version row share one
// transaction, so a failure leaves neither changes nor a record and the file is tried again on the
// next run. key is the name recorded, and the checksum is the 64-character hex SHA-256 of the
// exact bytes run, which fits the varchar(64) column.
void applyFile(PGconn* conn, const QString& key, const QByteArray& sql)
{
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(sql, QCryptographicHash::Sha256).toHex());
    execSql(conn, QStringLiteral("begin"));
    try {
        // set local lasts only until commit or rollback, so this search path does not carry over
        // to the owner connection's later statements.
        execSql(conn, QStringLiteral("set local search_path = ") + kCompatPath);
        // The whole file goes through the simple protocol in one call, so it may hold many
        // statements and DO blocks.
        execSql(conn, QString::fromUtf8(sql));
        // querySql rather than execSql because name and checksum are bound as parameters.
        querySql(conn, QStringLiteral("insert into hb_meta.schema_version (file, checksum) values ($1, $2)"),
                 {key, checksum});
        execSql(conn, QStringLiteral("commit"));
    } catch (const HbError& e) {
        // Rollback goes through raw PQexec so that a second failure here cannot replace the
        // original error; the aborted transaction still has to be ended before the connection is
        // reused.
        PGresult* r = PQexec(conn, "rollback");
        PQclear(r);
        throw HbError(QStringLiteral("Cannot apply %1: %2").arg(key, e.message()));
    }
}

// Throws before changing anything when the client role is missing. Every schema owned by the
// current user gets either full revocation (private schemas) or usage, DML, sequence and execute
// grants with create revoked. "All tables" and "all routines" grants cover only objects existing
// now, which is why this runs after the files.
void grantClient(PGconn* conn, const DatabaseRoles& roles)
{
    const QString client = quoteIdent(roles.client);
    if (scalarSql(conn, QStringLiteral("select 1 from pg_roles where rolname = $1"), {roles.client}).isNull())
        throw HbError(QStringLiteral("The database role %1 for client SQL does not exist").arg(roles.client));
    // the schemas of whoever runs the loader: the owner may have another name on a database given by URL
    const auto schemas = querySql(conn, QStringLiteral("select nspname from pg_namespace n join pg_roles r on "
                                                       "r.oid = n.nspowner where r.rolname = current_user order by 1"));
    for (const QStringList& row : schemas) {
        const QString name = row[0];
        const QString s = quoteIdent(name);
        // Private schemas get only revocations and skip the grants below.
        if (kPrivateSchemas.contains(name)) {
            execSql(conn, QStringLiteral("revoke all on schema %1 from public, %2").arg(s, client));
            execSql(conn, QStringLiteral("revoke all on all routines in schema %1 from public, %2").arg(s, client));
            continue;
        }
        // public gets no grants here; its create right is revoked once after the loop.
        if (name == QLatin1String("public"))
            continue;
        execSql(conn, QStringLiteral("revoke create on schema %1 from public, %2").arg(s, client));
        execSql(conn, QStringLiteral("grant usage on schema %1 to %2").arg(s, client));
        execSql(conn,
                QStringLiteral("grant select, insert, update, delete on all tables in schema %1 to %2").arg(s, client));
        execSql(conn, QStringLiteral("grant usage, select on all sequences in schema %1 to %2").arg(s, client));
        execSql(conn, QStringLiteral("grant execute on all routines in schema %1 to %2").arg(s, client));
        // Views read their tables as the caller, so the row rules of the tables hold through every view.
        execSql(conn, QStringLiteral(R"(
do $$ declare r record; begin
  for r in select c.oid::regclass as v from pg_class c join pg_namespace n on n.oid = c.relnamespace
            where n.nspname = %1 and c.relkind = 'v'
              and not coalesce(c.reloptions @> array['security_invoker=true'], false) loop
    execute format('alter view %s set (security_invoker = true)', r.v);
  end loop;
end $$)")
                          .arg(quoteLiteral(name)));
    }
    // Taking create on public from the public pseudo-role stops every role, the client included,
    // from creating objects there.
    execSql(conn, QStringLiteral("revoke create on schema public from public"));
}

// The session defaults the client's SQL relies on; set here as well so that a database created by an
// administrator (server started with a URL) gets them from its owner.
void applyDatabaseSettings(PGconn* conn)
{
    // Only the database owner may alter database settings, so any other connected role returns
    // without changing them.
    if (scalarSql(conn, QStringLiteral("select 1 from pg_database d join pg_roles r on r.oid = d.datdba "
                                       "where d.datname = current_database() and r.rolname = current_user"))
            .isNull())
        return;
    execSql(conn, QStringLiteral(R"(
do $$ begin
  execute format('alter database %I set search_path = ora_compat, oracle, pg_catalog, carrowen, public', current_database());
  execute format('alter database %I set timezone = %L', current_database(), 'America/New_York');
  execute format('alter database %I set lc_time = %L', current_database(), 'C');
  -- Compiling the plans of the vehicle lists costs more than running them.
  execute format('alter database %I set jit = off', current_database());
end $$)"));
}

} // namespace

// Bare file names in the order apply uses them; these are the keys recorded in schema_version.
QStringList SchemaLoader::files()
{
    QStringList out;
    for (const QString& f : resourceFiles(kSchemaDir))
        out << QFileInfo(f).fileName();
    return out;
}

// to_regclass yields NULL instead of an error when the table is absent, so a never-loaded database
// gives an empty list. Demo entries are listed too, sorted with the rest.
QStringList SchemaLoader::appliedFiles(PGconn* owner)
{
    if (scalarSql(owner, QStringLiteral("select to_regclass('hb_meta.schema_version')::text")).isNull())
        return {};
    QStringList out;
    for (const QStringList& row :
         querySql(owner, QStringLiteral("select file from hb_meta.schema_version order by file")))
        out << row[0];
    return out;
}

// The two extensions are checked first because creating them needs a superuser; a missing one
// stops the load before anything is changed or locked.
void SchemaLoader::apply(PGconn* owner, DemoScale scale, const DatabaseRoles& roles)
{
    for (const char* ext : {"orafce", "pgcrypto"}) {
        if (scalarSql(owner, QStringLiteral("select 1 from pg_extension where extname = $1"),
                      {QString::fromLatin1(ext)})
                .isNull())
            throw HbError(QStringLiteral("The database lacks the extension %1: a superuser must run "
                                         "CREATE EXTENSION %1 in the database first")
                              .arg(QString::fromLatin1(ext)));
    }
    // One loader at a time, even with several servers sharing the database.
    execSql(owner, QStringLiteral("select pg_advisory_lock(4711001)"));
    // From here on the lock is held, so every exit has to unlock. The catch unlocks through raw
    // PQexec so that a failing unlock cannot mask the exception being rethrown.
    try {
        // Created by the loader itself, since it needs the table to know which files ran; "if not
        // exists" makes this harmless on every start.
        execSql(owner, QStringLiteral("create schema if not exists hb_meta; "
                                      "create table if not exists hb_meta.schema_version ("
                                      " file varchar(200) primary key, checksum varchar(64) not null,"
                                      " applied_at timestamptz not null default now())"));
        // Read only after the lock is taken, so a server that waited on the lock sees what the
        // first one recorded and skips those files.
        const QStringList done = appliedFiles(owner);
        for (const QString& path : resourceFiles(kSchemaDir)) {
            const QString name = QFileInfo(path).fileName();
            // Only names are compared: a file whose contents changed under a recorded name is not
            // run again.
            if (!done.contains(name))
                applyFile(owner, name, readResource(path));
        }
        // Runs on every call, even when no file was new, so objects from all files are covered.
        grantClient(owner, roles);
        applyDatabaseSettings(owner);
        // Any row keyed "demo:" blocks demo loading for every scale, so asking for another scale
        // on a database already holding demo data does nothing.
        if (scale != DemoScale::None) {
            const bool anyDemo = !scalarSql(owner, QStringLiteral("select 1 from hb_meta.schema_version where file "
                                                                  "like 'demo:%' limit 1"))
                                      .isNull();
            if (!anyDemo) {
                // All demo files plus the generator call are applied as one transaction under one
                // key, so partial demo data is never recorded.
                QByteArray sql;
                for (const QString& path : resourceFiles(kDemoDir))
                    sql += readResource(path) + '\n';
                sql += "select hb_demo.generate('" + demoScaleName(scale).toLatin1() + "');\n";
                // VACUUM cannot run inside a transaction block, so it comes after applyFile has
                // committed.
                applyFile(owner, QStringLiteral("demo:") + demoScaleName(scale), sql);
                // fresh rows: set their visibility bits and statistics now rather than on the first queries
                execSql(owner, QStringLiteral("vacuum (analyze)"));
            }
        }
    } catch (...) {
        PGresult* r = PQexec(owner, "select pg_advisory_unlock(4711001)");
        PQclear(r);
        throw;
    }
    // On success the unlock goes through execSql, so a failure there is reported.
    execSql(owner, QStringLiteral("select pg_advisory_unlock(4711001)"));
}

// The id is passed as decimal text; the hashing happens in the database function.
void setAppUserPassword(PGconn* owner, qint64 appUserId, const QString& password)
{
    querySql(owner, QStringLiteral("select carrowen_auth.set_password($1, $2)"),
             {QString::number(appUserId), password});
}

qint64 verifyAppUserLogin(PGconn* owner, const QString& domain, const QString& userName, const QString& password)
{
    const QString id =
        scalarSql(owner, QStringLiteral("select carrowen_auth.check_login($1, $2, $3)"), {domain, userName, password});
    // A NULL from check_login means no match and becomes -1; anything else is parsed as the id.
    return id.isNull() ? -1 : id.toLongLong();
}

} // namespace hb::db
