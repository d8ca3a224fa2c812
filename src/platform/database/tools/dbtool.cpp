// hb-dbtool: creates, starts and stops an embedded Haulbook database cluster (tests, demos, development).
#include "platform/database/EmbeddedCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/HbError.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Prints the command summary to stderr and returns 2 for bad usage, apart from 1 for a failed
// operation.
int usage()
{
    QTextStream err(stderr);
    err << "usage: hb-dbtool init DIR [--demo test|demo|bench] [--no-fsync]\n"
           "       hb-dbtool start DIR\n"
           "       hb-dbtool stop DIR\n"
           "       hb-dbtool upgrade DIR [--demo test|demo|bench]\n"
           "       hb-dbtool conninfo DIR [owner|client|superuser]\n"
           "       hb-dbtool apply URL [--client-role NAME] [--demo test|demo|bench]\n"
           "             (schema into an existing database, connected as its owner)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name; every command needs at least its verb and a DIR or URL.
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString cmd = args.takeFirst();
    const QString dir = args.takeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        // For apply the second argument is a URL, so the cluster gets an empty path and is not
        // used by that branch.
        hb::db::EmbeddedCluster cluster(cmd == QLatin1String("apply") ? QString() : dir);
        hb::db::DemoScale scale = hb::db::DemoScale::None;
        bool durable = true;
        QString which = QStringLiteral("owner");
        hb::db::DatabaseRoles roles;
        // Only --client-role (apply only) and the bare role word (conninfo only) depend on the
        // command. --demo and --no-fsync are accepted everywhere and ignored by branches that
        // don't use them. Any other word ends with the usage text.
        for (int i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--demo") && i + 1 < args.size())
                scale = hb::db::demoScaleFromString(args[++i]);
            else if (args[i] == QLatin1String("--client-role") && i + 1 < args.size() && cmd == QLatin1String("apply"))
                roles.client = args[++i];
            else if (args[i] == QLatin1String("--no-fsync"))
                durable = false;
            else if (cmd == QLatin1String("conninfo") && !args[i].startsWith(QLatin1Char('-')))
                which = args[i];
            else
                return usage();
        }
        if (cmd == QLatin1String("init")) {
            cluster.setDurable(durable);
            // After creating the cluster, init opens it the same way upgrade does, passing the
            // demo scale.
            cluster.initialise();
            cluster.open(scale);
        } else if (cmd == QLatin1String("apply")) {
            // roles.client keeps its default unless --client-role was given.
            hb::db::PgConnection owner(dir); // the URL
            hb::db::SchemaLoader::apply(owner.get(), scale, roles);
        } else if (cmd == QLatin1String("upgrade")) {
            cluster.open(scale);
        } else if (cmd == QLatin1String("start")) {
            cluster.start();
        } else if (cmd == QLatin1String("stop")) {
            cluster.stop();
        } else if (cmd == QLatin1String("conninfo")) {
            if (which == QLatin1String("owner"))
                out << cluster.ownerConninfo() << '\n';
            else if (which == QLatin1String("client"))
                out << cluster.clientConninfo() << '\n';
            else if (which == QLatin1String("superuser"))
                out << cluster.superuserConninfo() << '\n';
            else
                return usage();
        } else {
            return usage();
        }
    } catch (const hb::HbError& e) {
        // Only HbError is caught; it becomes a message and exit status 1.
        err << "hb-dbtool: " << e.message() << '\n';
        return 1;
    }
    return 0;
}
