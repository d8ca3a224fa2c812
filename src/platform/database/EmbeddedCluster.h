// A private PostgreSQL cluster in a folder of its own, reached only through a unix socket inside that folder.
#pragma once

#include <QString>

typedef struct pg_conn PGconn;

namespace hb::db {

// Size of the demo data loaded with the schema.
enum class DemoScale
{
    None,
    Test,
    Demo,
    Bench
};

// "none", "test", "demo", "bench" (case-insensitive); throws hb::HbError on anything else.
DemoScale demoScaleFromString(const QString& text);
QString demoScaleName(DemoScale scale);

// Names of the two database roles: the owner of every object, and the login that runs client SQL.
struct DatabaseRoles
{
    QString owner = QStringLiteral("carrowen");
    QString client = QStringLiteral("hb_client");
};

// Creates (when missing) the owner and client roles, the database "carrowen" owned by the owner, the
// extensions orafce and pgcrypto and the database settings the dialect layer relies on. Needs a
// superuser connection to any database of the cluster; reconnects to "carrowen" itself using
// `superuserConninfoForDb` (a conninfo to the same server as `superuser`, with dbname=carrowen).
// With `lockDownOtherDatabases` the client role also loses CONNECT on every other database.
void createDatabase(PGconn* superuser, const QString& superuserConninfoForDb, const DatabaseRoles& roles = {},
                    bool lockDownOtherDatabases = true);

// Takes from the client role what the server's own functions and views would give any role: signalling
// other sessions, changing settings, reading other sessions' statements, session-level locks, running SQL
// text given as a string, large objects, and orafce's file access and inter-session channels. Also keeps
// failing statements' texts (and the values in them) out of the server log. Idempotent; needs a superuser
// connection to the "carrowen" database. createDatabase calls it; the embedded cluster runs it at every open.
void hardenDatabase(const QString& superuserConninfoForDb, const DatabaseRoles& roles = {});

// The embedded cluster: data files in <dataDir>/postgres, socket in <dataDir>/run (mode 0700), no TCP.
// When the process runs as root, initdb and the server run as an unprivileged system user (default
// "postgres", or $HB_PG_USER) who owns the folder. All failures throw hb::HbError.
class EmbeddedCluster
{
public:
    explicit EmbeddedCluster(QString dataDir);

    QString dataDir() const { return m_dataDir; }
    QString pgDataDir() const;
    QString socketDir() const;
    QString logFile() const;

    bool isInitialised() const;
    // initdb (UTF8, C.UTF-8), private configuration, and the database with its roles (starts and stops
    // the server for that). Throws when the folder already holds a cluster.
    void initialise();
    void start();
    void stop();
    bool isRunning() const;
    // Cheap check for a watchdog: the process named in postmaster.pid exists. No child process is run.
    bool isPostmasterAlive() const;

    // All in one, for the data server: initialise when needed, start, make sure the database exists,
    // bring the schema up to date and load demo data of `scale` unless demo data is loaded already.
    void open(DemoScale scale = DemoScale::None);

    // libpq conninfo strings for the socket of this cluster.
    QString superuserConninfo(const QString& dbname = QStringLiteral("postgres")) const;
    QString ownerConninfo() const;
    QString clientConninfo() const;

    // Turns off fsync for a throwaway cluster (tests). Call before initialise(), or it takes effect at the next start.
    void setDurable(bool durable);

private:
    int runTool(const QString& tool, const QStringList& args, QString* output = nullptr, int timeoutMs = 120000) const;

    void writeDurability() const;
    void checkFolder() const;

    QString m_dataDir;
    QString m_runAs;
    bool m_durable = true;
};

} // namespace hb::db
