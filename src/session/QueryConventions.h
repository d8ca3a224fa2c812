// What every screen's statements share: the text macros :Security, :SubFilter and :table, the domain
// filter of the logged-in user, and how date values are written into generated change statements.
//
// Use, just before a screen's dataset opens:
//     hb::setQueryMacros(*ds);                               // Security = domain filter, SubFilter = (1=1)
//     hb::setQueryMacros(*ds, {}, subFilterOfTheScreen);    // a sub-filter of the screen's own
//     hb::setTableMacro(*ds, QStringLiteral("vw_hb_cars_entered_wmqy"));
// The macro texts are SQL conditions built by the program (never typed text): the data layer puts them
// into the statement literally before it is sent.
#pragma once

#include <QDateTime>
#include <QString>

namespace hb {

class ClientDataset;

// The main domain's upper bound in the domain filter.
inline constexpr int kMainDomainMaxId = 190;
inline constexpr const char* kMainDomainName = "MAIN";
inline constexpr const char* kDefaultSubFilter = "(1=1)";

// True when the login domain is the main domain ("MAIN", any letter case).
bool isMainDomain(const QString& loginDomain);

// The domain condition of a user: "<column> between 0 and 190" (includeZero) or "between 1 and 190" for
// the main domain, else "<column>=<domainId>". The column must be a plain name (HbError otherwise).
QString domainFilter(const QString& column, bool includeZero, const QString& loginDomain, int domainId);
// The same for the logged-in user (cwUser()).
QString domainFilter(const QString& column = QStringLiteral("DomainID"), bool includeZero = false);

// Sets the macros Security and SubFilter of the dataset where its SQL has them: Security = the given
// condition, else the user's domain filter on DomainID; SubFilter = the given condition, else "(1=1)".
void setQueryMacros(ClientDataset& dataset, const QString& security = {}, const QString& subFilter = {});
// The macro "table": a table or view name (checked to be a plain object name; HbError otherwise).
void setTableMacro(ClientDataset& dataset, const QString& tableName);

// How the session writes date values into generated change statements (installed on its socket):
// a zero date is Null, a value with a time of day To_Date('DD-MMM-YYYY HH:NN:SS','DD-MON-YYYY HH24:MI:SS'),
// a whole date the middleware's date mask 'DD-MMM-YYYY'.
QString sessionDateSyntax(const QString& fieldName, const QDateTime& value);

} // namespace hb
