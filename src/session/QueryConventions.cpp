/*
 * Builds the SQL text that screens' datasets receive as macros: the domain condition of a user,
 * default Security and SubFilter values, a checked table name, and the date literal used in
 * generated change statements. The two-argument domainFilter reads the logged-in user through
 * cwUser(), and setQueryMacros falls back to it.
 */
#include "QueryConventions.h"

#include "SqlText.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DateTimeUtil.h"
#include "shell/TcwUser.h"

namespace hb {

bool isMainDomain(const QString& loginDomain)
{
    return loginDomain.compare(QLatin1String(kMainDomainName), Qt::CaseInsensitive) == 0;
}

QString domainFilter(const QString& column, bool includeZero, const QString& loginDomain, int domainId)
{
    const QString name = sqlObjectName(column);
    if (isMainDomain(loginDomain))
        return QStringLiteral("%1 between %2 and %3").arg(name).arg(includeZero ? 0 : 1).arg(kMainDomainMaxId);
    return QStringLiteral("%1=%2").arg(name).arg(domainId);
}

QString domainFilter(const QString& column, bool includeZero)
{
    const TcwUser& user = cwUser();
    return domainFilter(column, includeZero, user.loginDomain(), user.domainId());
}

void setQueryMacros(ClientDataset& dataset, const QString& security, const QString& subFilter)
{
    // A macro that the dataset's SQL does not declare is left untouched.
    if (dataset.hasParam(QStringLiteral("Security")))
        dataset.setMacro(QStringLiteral("Security"), security.isEmpty() ? domainFilter() : security);
    if (dataset.hasParam(QStringLiteral("SubFilter")))
        dataset.setMacro(QStringLiteral("SubFilter"),
                         subFilter.isEmpty() ? QString::fromLatin1(kDefaultSubFilter) : subFilter);
}

void setTableMacro(ClientDataset& dataset, const QString& tableName)
{
    dataset.setMacro(QStringLiteral("table"), sqlObjectName(tableName));
}

QString sessionDateSyntax(const QString& fieldName, const QDateTime& value)
{
    Q_UNUSED(fieldName)
    if (datetime::isZero(value))
        return QStringLiteral("Null");
    // Exactly midnight counts as a whole date and goes to defaultDateSyntax.
    if (value.time() != QTime(0, 0))
        return QStringLiteral("To_Date(") + sqlQuote(datetime::formatDateTimeMask(value)) +
               QStringLiteral(",'DD-MON-YYYY HH24:MI:SS')");
    return defaultDateSyntax(fieldName, value);
}

} // namespace hb
