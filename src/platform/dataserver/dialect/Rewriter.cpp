#include "platform/dataserver/dialect/Rewriter.h"

#include <QHash>
#include <QMutex>

namespace hb::dialect {

struct Rewriter::Cache
{
    int capacity = 0;
    mutable QMutex mutex;
    QHash<QString, Translation> entries;
};

Rewriter::Rewriter(int cacheCapacity) : m_cache(std::make_unique<Cache>())
{
    m_cache->capacity = qMax(1, cacheCapacity);
}

Rewriter::~Rewriter() = default;

Translation Rewriter::translate(const QString& oracleSql) const
{
    return translateUncached(oracleSql);
}

Translation Rewriter::translateUncached(const QString& oracleSql)
{
    Translation t;
    t.statement.sql = oracleSql;
    return t;
}

ProcedureCall Rewriter::resolveProcedure(const QString& name, const QStringList& args)
{
    ProcedureCall call;
    call.schema = QStringLiteral("carrowen");
    call.name = name.toLower();
    call.args = args;
    return call;
}

Statement Rewriter::callStatement(const ProcedureCall& call, const QSet<QString>& outBinds)
{
    Statement s;
    s.sql = QStringLiteral("CALL ") + call.qualifiedName() + QStringLiteral("()");
    return s;
}

int Rewriter::cachedCount() const
{
    QMutexLocker lock(&m_cache->mutex);
    return int(m_cache->entries.size());
}

void Rewriter::clearCache()
{
    QMutexLocker lock(&m_cache->mutex);
    m_cache->entries.clear();
}

} // namespace hb::dialect
