// Connection strings of the shared test cluster (CTest fixture pg_cluster), for tests of any folder.
// Include as "../database/TestCluster.h"; no library needed. The cluster holds the `test` demo data.
#pragma once

#include <QString>
#include <QtGlobal>

namespace hb::testcluster {

// The cluster folder ($HB_TEST_CLUSTER_DIR, set by CTest for every test).
inline QString dir()
{
    return qEnvironmentVariable("HB_TEST_CLUSTER_DIR");
}

inline QString conninfo(const QString& user)
{
    return QStringLiteral("host='%1/run' port=5432 dbname=carrowen user=%2").arg(dir(), user);
}

// The owner of every object (schema changes, credentials, test set-up).
inline QString ownerConninfo()
{
    return conninfo(QStringLiteral("carrowen"));
}

// The role that runs client SQL (what the data server's worker pool uses).
inline QString clientConninfo()
{
    return conninfo(QStringLiteral("hb_client"));
}

// The client role as a test that talks to the database directly uses it: named as the demo administrator
// (application user 900, login domain MAIN), as the data server names every request of that user. Without a
// name the client role sees no domain-owned rows.
inline QString directClientConninfo()
{
    return clientConninfo() + QStringLiteral(" options='-c hb.app_user_id=900 -c hb.app_user_name=admin "
                                             "-c hb.login_domain=MAIN -c hb.domain_id=2 -c hb.all_domains=1'");
}

} // namespace hb::testcluster
