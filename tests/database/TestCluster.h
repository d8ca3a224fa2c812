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

} // namespace hb::testcluster
