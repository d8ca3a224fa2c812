/*
 * Creates, configures and runs a private PostgreSQL cluster under one folder and prepares its
 * application database. Every external step goes through runTool, which launches initdb, pg_ctl or
 * a shell and switches to the configured system user when the process is root; makePrivateDir and
 * writeDurability give files to that same user. open() chains initialise() or start(), then
 * createDatabase or hardenDatabase over a superuser connection, then the schema loader as the
 * owner role. The role and privilege functions take only a libpq connection or conninfo, not the
 * cluster object.
 */
#include "EmbeddedCluster.h"

#include "PgConnection.h"
#include "SchemaLoader.h"
#include "platform/middleware/HbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <libpq-fe.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hb::db {

namespace {

constexpr int kPort = 5432; // names the socket file only; the cluster has no TCP listener
const char* const kSuperuser = "postgres";

// Search order is the folder in HB_PG_BINDIR, then a fixed PostgreSQL 15 bin folder, then PATH.
// The first hit wins, and finding nothing throws instead of returning an empty path.
QString findTool(const QString& tool)
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("HB_PG_BINDIR");
    if (!env.isEmpty())
        dirs << env;
    dirs << QStringLiteral("/usr/lib/postgresql/15/bin");
    QString path = QStandardPaths::findExecutable(tool, dirs);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        throw HbError(
            QStringLiteral("PostgreSQL program %1 not found (set HB_PG_BINDIR to PostgreSQL's bin folder)").arg(tool));
    return path;
}

// Wraps a libpq conninfo value in single quotes so that paths with spaces or quotes survive.
// Backslashes are doubled before quotes are escaped, otherwise the backslash added for a quote
// would be doubled too; a'b becomes 'a\'b'.
QString quoteConnValue(const QString& v)
{
    QString q = v;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

#ifdef Q_OS_UNIX
// Whether child processes and created files must be switched to another user, and to which one;
// inactive means everything stays with the current user.
struct RunAs
{
    bool active = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

RunAs lookupRunAs(const QString& user)
{
    RunAs r;
    // Only an effective root switches users; any other caller keeps its own identity and
    // HB_PG_USER has no effect.
    if (::geteuid() != 0)
        return r;
    const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
    if (!pw)
        throw HbError(QStringLiteral("PostgreSQL cannot run as root and the system user %1 does not exist "
                                     "(set HB_PG_USER to an unprivileged user)")
                          .arg(user));
    r.active = true;
    r.uid = pw->pw_uid;
    r.gid = pw->pw_gid;
    return r;
}
#endif

// Creates the folder and its parents, restricts it to mode 0700 and, under root, gives it to the
// run-as user. mkpath also succeeds on an existing folder, so a repeated call re-applies mode and
// owner.
void makePrivateDir(const QString& path, const QString& runAs)
{
    if (!QDir().mkpath(path))
        throw HbError(QStringLiteral("Cannot create the folder %1").arg(path));
#ifdef Q_OS_UNIX
    const QByteArray p = QFile::encodeName(path);
    if (::chmod(p.constData(), 0700) != 0)
        throw HbError(QStringLiteral("Cannot restrict the folder %1 to its owner").arg(path));
    const RunAs r = lookupRunAs(runAs);
    if (r.active && ::chown(p.constData(), r.uid, r.gid) != 0)
        throw HbError(QStringLiteral("Cannot hand the folder %1 to the user %2").arg(path, runAs));
#else
    Q_UNUSED(runAs);
#endif
}

} // namespace

DemoScale demoScaleFromString(const QString& text)
{
    // Surrounding blanks and case are ignored and an empty string means None, so " Demo " gives
    // Demo; the error message still quotes the text as given.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("none") || t.isEmpty())
        return DemoScale::None;
    if (t == QLatin1String("test"))
        return DemoScale::Test;
    if (t == QLatin1String("demo"))
        return DemoScale::Demo;
    if (t == QLatin1String("bench"))
        return DemoScale::Bench;
    throw HbError(QStringLiteral("Unknown demo data size \"%1\" (use test, demo or bench)").arg(text));
}

QString demoScaleName(DemoScale scale)
{
    switch (scale) {
    case DemoScale::None:
        return QStringLiteral("none");
    case DemoScale::Test:
        return QStringLiteral("test");
    case DemoScale::Demo:
        return QStringLiteral("demo");
    case DemoScale::Bench:
        return QStringLiteral("bench");
    }
    // Reached only for a value outside the four enumerators, which yields an empty name.
    return QString();
}

void createDatabase(PGconn* su, const QString& superuserConninfoForDb, const DatabaseRoles& roles,
                    bool lockDownOtherDatabases)
{
    const QString owner = quoteIdent(roles.owner);
    const QString client = quoteIdent(roles.client);
    // A role is created only when pg_roles has no such name, so a rerun keeps existing roles and
    // only re-applies the attributes below.
    for (const QString& role : {roles.owner, roles.client}) {
        if (scalarSql(su, QStringLiteral("select 1 from pg_roles where rolname = $1"), {role}).isNull())
            execSql(su, QStringLiteral("create role %1 login").arg(quoteIdent(role)));
    }
    // The client role never creates anything and inherits nothing.
    execSql(su, QStringLiteral("alter role %1 nosuperuser nocreatedb nocreaterole noinherit noreplication nobypassrls")
                    .arg(client));
    execSql(su, QStringLiteral("alter role %1 nosuperuser nocreaterole").arg(owner));
    // template0 lets the database take its own encoding and C.UTF-8 collation independent of
    // template1; the database is created only when missing.
    if (scalarSql(su, QStringLiteral("select 1 from pg_database where datname = 'carrowen'")).isNull()) {
        execSql(su, QStringLiteral("create database carrowen owner %1 template template0 encoding 'UTF8' "
                                   "lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                        .arg(owner));
    }
    // PUBLIC loses the default CONNECT and TEMPORARY rights, so apart from the owner and
    // superusers only the client role granted next can connect.
    execSql(su, QStringLiteral("revoke all on database carrowen from public"));
    execSql(su, QStringLiteral("grant connect on database carrowen to %1").arg(client));
    if (lockDownOtherDatabases) {
        const auto dbs = querySql(su, QStringLiteral("select datname from pg_database where datname <> 'carrowen' "
                                                     "and datallowconn"));
        for (const QStringList& row : dbs)
            execSql(su, QStringLiteral("revoke connect, temporary on database %1 from public").arg(quoteIdent(row[0])));
    }

    // Extensions and per-function settings live inside one database, so a second superuser
    // connection to carrowen is opened; the first stays on whatever database it was opened for.
    PgConnection db(superuserConninfoForDb);
    db.exec(QStringLiteral("create extension if not exists orafce"));
    db.exec(QStringLiteral("create extension if not exists pgcrypto schema public"));
    // orafce's own SQL functions must not see the compat operators that shadow the built-in ones.
    db.exec(QStringLiteral(R"(
do $$ declare r record; begin
  for r in select p.oid::regprocedure as sig from pg_proc p join pg_namespace n on n.oid = p.pronamespace
           join pg_language l on l.oid = p.prolang
           where n.nspname = 'oracle' and l.lanname in ('sql', 'plpgsql') and p.prokind = 'f' and p.proconfig is null
  loop execute format('alter function %s set search_path = pg_catalog, oracle', r.sig); end loop;
end $$)"));
    db.exec(
        QStringLiteral("alter database carrowen set search_path = ora_compat, oracle, pg_catalog, carrowen, public"));
    db.exec(QStringLiteral("alter database carrowen set timezone = 'America/New_York'"));
    db.exec(QStringLiteral("alter database carrowen set orafce.timezone = 'America/New_York'"));
    db.exec(QStringLiteral("alter database carrowen set lc_time = 'C'"));
    db.exec(QStringLiteral("grant usage on schema oracle to %1").arg(client));
    hardenDatabase(superuserConninfoForDb, roles);
}

void hardenDatabase(const QString& superuserConninfoForDb, const DatabaseRoles& roles)
{
    PgConnection db(superuserConninfoForDb);
    // Revokes only from PUBLIC, so a role with its own grant keeps it. The underscore in lo\_% is
    // escaped because a bare _ in LIKE matches any one character, so only names starting with lo_
    // match.
    db.exec(QStringLiteral(R"(
do $$ declare r record; begin
  for r in select p.oid::regprocedure as sig from pg_proc p join pg_namespace n on n.oid = p.pronamespace
            where n.nspname = 'pg_catalog'
              and (p.proname in ('set_config', 'pg_terminate_backend', 'pg_cancel_backend', 'pg_reload_conf',
                                 'pg_rotate_logfile', 'pg_read_file', 'pg_read_binary_file', 'pg_ls_dir',
                                 'pg_stat_file', 'pg_stat_get_activity', 'pg_stat_get_backend_activity',
                                 'pg_advisory_lock', 'pg_advisory_lock_shared', 'pg_try_advisory_lock',
                                 'pg_try_advisory_lock_shared', 'query_to_xml', 'query_to_xmlschema',
                                 'query_to_xml_and_xmlschema', 'cursor_to_xml', 'cursor_to_xmlschema',
                                 'pg_notify', 'loread', 'lowrite')
                   or p.proname like 'lo\_%') loop
    execute format('revoke execute on function %s from public', r.sig);
  end loop;
  for r in select nspname from pg_namespace where nspname in ('utl_file', 'dbms_pipe', 'dbms_alert', 'dbms_sql') loop
    execute format('revoke all on schema %I from public', r.nspname);
  end loop;
end $$)"));
    // Comparing two numbers reveals nothing but the result, yet PostgreSQL does not mark the numeric comparisons
    // leakproof. Under row-level security only leakproof conditions may run before a row's rule, so without this
    // no index on a numeric key (every key here) could serve a client's query.
    db.exec(QStringLiteral(R"(
do $$ declare r record; begin
  for r in select p.oid::regprocedure as sig from pg_proc p join pg_namespace n on n.oid = p.pronamespace
            where n.nspname = 'pg_catalog' and not p.proleakproof
              and p.proname in ('numeric_eq', 'numeric_ne', 'numeric_lt', 'numeric_le', 'numeric_gt', 'numeric_ge',
                                'numeric_cmp') loop
    execute format('alter function %s leakproof', r.sig);
  end loop;
end $$)"));
    db.exec(QStringLiteral("revoke select on pg_catalog.pg_stat_activity from public"));
    db.exec(QStringLiteral("revoke update on pg_catalog.pg_settings from public"));
    // The schema loader serialises itself with a session-level lock.
    db.exec(QStringLiteral("grant execute on function pg_catalog.pg_advisory_lock(bigint) to %1")
                .arg(quoteIdent(roles.owner)));
    // With panic as the threshold, a failing statement's text is logged only for panic-level
    // errors; terse verbosity also drops detail, hint and context from logged errors.
    db.exec(QStringLiteral("alter database carrowen set log_min_error_statement = panic"));
    db.exec(QStringLiteral("alter database carrowen set log_error_verbosity = terse"));
    db.exec(QStringLiteral("alter database carrowen set jit = off"));
}

// The folder is made absolute once, because the tools run with / as their working directory and
// every derived path is built from m_dataDir.
EmbeddedCluster::EmbeddedCluster(QString dataDir) : m_dataDir(QDir(dataDir).absolutePath())
{
    m_runAs = qEnvironmentVariable("HB_PG_USER", QStringLiteral("postgres"));
}

QString EmbeddedCluster::pgDataDir() const
{
    return m_dataDir + QStringLiteral("/postgres");
}

QString EmbeddedCluster::socketDir() const
{
    return m_dataDir + QStringLiteral("/run");
}

QString EmbeddedCluster::logFile() const
{
    return m_dataDir + QStringLiteral("/postgres.log");
}

bool EmbeddedCluster::isInitialised() const
{
    // initdb writes PG_VERSION into the data folder, so its presence marks an initialised cluster;
    // a partly filled folder without it does not count.
    return QFileInfo::exists(pgDataDir() + QStringLiteral("/PG_VERSION"));
}

int EmbeddedCluster::runTool(const QString& tool, const QStringList& args, QString* output, int timeoutMs) const
{
    QProcess proc;
    // An absolute program path is used as given; a bare tool name goes through findTool, which
    // throws when it finds nothing.
    proc.setProgram(tool.startsWith(QLatin1Char('/')) ? tool : findTool(tool));
    proc.setArguments(args);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setWorkingDirectory(QStringLiteral("/"));
#ifdef Q_OS_UNIX
    const RunAs r = lookupRunAs(m_runAs);
    if (r.active) {
        // The order matters: groups must be dropped while still root, because after setuid they
        // can no longer be changed. Exit code 126 makes a failed switch look to the caller like
        // any nonzero result.
        proc.setChildProcessModifier([r]() {
            // Runs in the child between fork and exec: only async-signal-safe calls.
            if (::setgroups(0, nullptr) != 0 || ::setgid(r.gid) != 0 || ::setuid(r.uid) != 0)
                ::_exit(126);
        });
    }
#endif
    proc.start();
    if (!proc.waitForStarted(10000))
        throw HbError(QStringLiteral("Cannot run %1: %2").arg(tool, proc.errorString()));
    if (!proc.waitForFinished(timeoutMs)) {
        proc.kill();
        proc.waitForFinished(2000);
        throw HbError(QStringLiteral("%1 did not finish in time").arg(tool));
    }
    const QString out = QString::fromLocal8Bit(proc.readAll());
    if (output)
        *output = out;
    if (proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

void EmbeddedCluster::checkFolder() const
{
    // A unix socket path has a hard limit (108 bytes on Linux, including ".s.PGSQL.5432" and the final NUL).
    const qsizetype socketPath = QFile::encodeName(socketDir()).size() + int(sizeof("/.s.PGSQL.5432"));
    if (socketPath > 107)
        throw HbError(QStringLiteral("The database folder path is too long for its socket (%1 characters too many): %2")
                          .arg(socketPath - 107)
                          .arg(m_dataDir));
#ifdef Q_OS_UNIX
    // Only when switching users: the shell runs as that user and tries to enter the folder. The
    // path is passed as $1, with "sh" as $0, so the shell never parses it as code; any nonzero
    // result fails.
    if (lookupRunAs(m_runAs).active &&
        runTool(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("cd \"$1\""), QStringLiteral("sh"), m_dataDir}) != 0)
        throw HbError(QStringLiteral("The system user %1 that runs the database cannot enter %2: every folder above it "
                                     "must be open to that user (use a folder under /tmp or /var/lib)")
                          .arg(m_runAs, m_dataDir));
#endif
}

void EmbeddedCluster::initialise()
{
    // Refuses both an existing cluster and any other non-empty data folder, so initdb is never
    // pointed at foreign files.
    if (isInitialised())
        throw HbError(QStringLiteral("%1 already holds a database cluster").arg(m_dataDir));
    if (QFileInfo::exists(pgDataDir()) && !QDir(pgDataDir()).isEmpty())
        throw HbError(QStringLiteral("%1 is not empty and holds no database cluster").arg(pgDataDir()));
    // The top folder must exist before checkFolder can test entering it; the data and socket
    // folders follow only after that check passes.
    makePrivateDir(m_dataDir, m_runAs);
    checkFolder();
    makePrivateDir(pgDataDir(), m_runAs);
    makePrivateDir(socketDir(), m_runAs);

    QString out;
    QStringList initdbArgs{QStringLiteral("-D"),
                           pgDataDir(),
                           QStringLiteral("-U"),
                           QString::fromLatin1(kSuperuser),
                           QStringLiteral("-E"),
                           QStringLiteral("UTF8"),
                           QStringLiteral("--locale=C.UTF-8"),
                           QStringLiteral("--auth=trust")};
    if (!m_durable)
        initdbArgs << QStringLiteral("--no-sync");
    const int rc = runTool(QStringLiteral("initdb"), initdbArgs, &out);
    if (rc != 0)
        throw HbError(QStringLiteral("initdb failed:\n%1").arg(out.trimmed()));

    // No TCP listener; the only way in is the socket in a folder only the cluster's user (and root) can open.
    // Trust on that socket is therefore no weaker than the file permissions of the data files themselves.
    QFile conf(pgDataDir() + QStringLiteral("/postgresql.conf"));
    // Appending keeps initdb's defaults. A setting named again later in the file overrides the
    // earlier one, and the include comes last, so haulbook.conf overrides everything before it.
    if (!conf.open(QIODevice::Append | QIODevice::Text))
        throw HbError(QStringLiteral("Cannot write %1").arg(conf.fileName()));
    QString s;
    s += QStringLiteral("\n# Written by Haulbook for its embedded cluster\n");
    s += QStringLiteral("listen_addresses = ''\n");
    s += QStringLiteral("port = %1\n").arg(kPort);
    // quoteLiteral doubles single quotes, which is also how the configuration file escapes a quote
    // inside a quoted value.
    s += QStringLiteral("unix_socket_directories = %1\n").arg(quoteLiteral(socketDir()));
    s += QStringLiteral("unix_socket_permissions = 0700\n");
    s += QStringLiteral("max_connections = 200\n");
    s += QStringLiteral("lc_messages = 'C'\n");
    s += QStringLiteral("include_if_exists = 'haulbook.conf'\n");
    conf.write(s.toUtf8());
    conf.close();

    QFile hba(pgDataDir() + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw HbError(QStringLiteral("Cannot write %1").arg(hba.fileName()));
    hba.write("# Only the private unix socket; no network access at all.\nlocal all all trust\n");
    hba.close();
    writeDurability();

    // Starts the server and leaves it running, because the new cluster holds only the default
    // databases and the application database is created here.
    start();
    PgConnection su(superuserConninfo());
    createDatabase(su.get(), superuserConninfo(QStringLiteral("carrowen")));
}

void EmbeddedCluster::setDurable(bool durable)
{
    m_durable = durable;
    if (isInitialised())
        writeDurability();
}

void EmbeddedCluster::writeDurability() const
{
    QFile f(pgDataDir() + QStringLiteral("/haulbook.conf"));
    // Truncating leaves the file empty when durable, so switching back removes the three settings
    // and the server's defaults apply.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw HbError(QStringLiteral("Cannot write %1").arg(f.fileName()));
    if (!m_durable)
        f.write("fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n");
    f.close();
#ifdef Q_OS_UNIX
    const RunAs r = lookupRunAs(m_runAs);
    // Created by this process, the file would belong to root; it is given to the server's user
    // like the rest of the data folder.
    if (r.active && ::chown(QFile::encodeName(f.fileName()).constData(), r.uid, r.gid) != 0)
        throw HbError(QStringLiteral("Cannot hand %1 to the user %2").arg(f.fileName(), m_runAs));
#endif
}

namespace {

// NoPidFile means the file cannot be opened; Gone means its content is no PID or no such process
// exists.
enum class Postmaster { NoPidFile, Running, Gone, Zombie };

// What the process named in postmaster.pid is: running, gone, or a zombie (killed, and its parent, which
// is not this program, has not reaped it).
Postmaster postmasterState(const QString& pidPath)
{
    QFile pidFile(pidPath);
    if (!pidFile.open(QIODevice::ReadOnly))
        return Postmaster::NoPidFile;
    bool ok = false;
    // The first line of postmaster.pid holds the PID; an unparsable or non-positive value counts
    // as Gone.
    const qint64 pid = pidFile.readLine().trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return Postmaster::Gone;
#ifdef Q_OS_UNIX
    // Signal 0 only checks existence; EPERM means the process exists but belongs to another user,
    // so it still counts as present.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return Postmaster::Gone;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The state letter follows ") " after the command name, which may itself contain
        // parentheses, hence the last ')'. In "42 (postgres) Z" the letter at close+2 is Z.
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X'))
            return Postmaster::Zombie;
    }
#endif
    return Postmaster::Running;
}

} // namespace

void EmbeddedCluster::start()
{
    if (!isInitialised())
        throw HbError(QStringLiteral("%1 holds no database cluster").arg(m_dataDir));
    const QString pidPath = pgDataDir() + QStringLiteral("/postmaster.pid");
    const Postmaster state = postmasterState(pidPath);
    if (state == Postmaster::Running)
        return;
    // PostgreSQL takes a zombie's PID for a running server and would refuse to start. Its shared memory
    // check (by the data folder) still refuses while any old server process is attached.
    if (state == Postmaster::Zombie)
        QFile::remove(pidPath);
    checkFolder();
    // mkpath also succeeds when the socket folder exists, and the mode and owner are re-applied
    // before the server creates its socket there.
    makePrivateDir(socketDir(), m_runAs);
    QString out;
    // -w waits up to 60 seconds for the server to accept connections; the server log goes to
    // logFile().
    const int rc = runTool(QStringLiteral("pg_ctl"),
                           {QStringLiteral("-D"), pgDataDir(), QStringLiteral("-l"), logFile(), QStringLiteral("-w"),
                            QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                           &out);
    if (rc != 0) {
        QString log;
        QFile lf(logFile());
        if (lf.open(QIODevice::ReadOnly)) {
            const qint64 size = lf.size();
            // Only the last 2000 bytes of the log go into the error: a 5000-byte log is read from
            // offset 3000, a shorter one from its start.
            lf.seek(qMax<qint64>(0, size - 2000));
            log = QString::fromLocal8Bit(lf.readAll());
        }
        throw HbError(QStringLiteral("The database server in %1 did not start:\n%2\n%3")
                          .arg(m_dataDir, out.trimmed(), log.trimmed()));
    }
}

void EmbeddedCluster::stop()
{
    if (!isRunning())
        return;
    QString out;
    const int rc = runTool(QStringLiteral("pg_ctl"),
                           {QStringLiteral("-D"), pgDataDir(), QStringLiteral("-m"), QStringLiteral("fast"),
                            QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop")},
                           &out);
    // A failing pg_ctl is an error only when the server is still up afterwards.
    if (rc != 0 && isRunning())
        throw HbError(QStringLiteral("The database server in %1 did not stop:\n%2").arg(m_dataDir, out.trimmed()));
}

bool EmbeddedCluster::isRunning() const
{
    if (!QFileInfo::exists(pgDataDir() + QStringLiteral("/postmaster.pid")))
        return false;
    // pg_ctl status exits with 0 only when a server is running in this data folder.
    return runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), pgDataDir(), QStringLiteral("status")}) == 0;
}

bool EmbeddedCluster::isPostmasterAlive() const
{
    return postmasterState(pgDataDir() + QStringLiteral("/postmaster.pid")) == Postmaster::Running;
}

void EmbeddedCluster::open(DemoScale scale)
{
    if (!isInitialised())
        initialise();
    else
        start();
    {
        PgConnection su(superuserConninfo());
        // A cluster whose database is gone gets it created again; an existing database is hardened
        // again on every open.
        if (su.scalar(QStringLiteral("select 1 from pg_database where datname = 'carrowen'")).isNull())
            createDatabase(su.get(), superuserConninfo(QStringLiteral("carrowen")));
        else
            hardenDatabase(superuserConninfo(QStringLiteral("carrowen")));
    }
    PgConnection owner(ownerConninfo());
    SchemaLoader::apply(owner.get(), scale);
}

QString EmbeddedCluster::superuserConninfo(const QString& dbname) const
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
        .arg(quoteConnValue(socketDir()))
        .arg(kPort)
        .arg(quoteConnValue(dbname), QString::fromLatin1(kSuperuser));
}

QString EmbeddedCluster::ownerConninfo() const
{
    return QStringLiteral("host=%1 port=%2 dbname=carrowen user=carrowen").arg(quoteConnValue(socketDir())).arg(kPort);
}

QString EmbeddedCluster::clientConninfo() const
{
    return QStringLiteral("host=%1 port=%2 dbname=carrowen user=hb_client").arg(quoteConnValue(socketDir())).arg(kPort);
}

} // namespace hb::db
