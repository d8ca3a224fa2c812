/*
 * CarFilter turns a filter type, a field and one or two values into two forms: a WHERE fragment
 * for the server query (whereText) and a row predicate for a dataset already loaded (clientTest).
 * make() checks the minimum length, turns a leading "~" into a negated contains, clamps unknown
 * types to None, parses the dates of a date range, and picks the caption, using tableCaption()
 * when none is given. Some types build only server text and let every loaded row pass. Others
 * build no server text and filter only on the client.
 */
#include "CarFilter.h"

#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/TextCase.h"
#include "session/SqlText.h"

#include <QCoreApplication>
#include <QStringList>

namespace hb {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CarFilter", text);
}

// A date of a filter value: the middleware masks ("DD-MMM-YYYY", with or without a time) or ISO text.
QDateTime filterDate(const QString& text)
{
    // The text is trimmed and then parsed. A failure throws HbError, so make() with DateBetween
    // fails instead of keeping an invalid date.
    if (auto dt = datetime::parseMask(text.trimmed()))
        return *dt;
    throw HbError(tr("\"%1\" is not a valid date.").arg(text));
}

// The text of a column of the row the filter is reading.
QString cellText(const ClientDataset& ds, int column)
{
    // Field takes a non-const dataset pointer; only asString() is called on it here.
    return Field(const_cast<ClientDataset*>(&ds), column).asString();
}

// Upper(F) Like '%text%' with the typed text matched literally.
QString likeContains(const QString& field, const QString& value, bool negate)
{
    // For field Model, value "ab" and negate false, the text is " Where Upper(Model) Like "
    // followed by sqlLikeLiteral("AB", "%", "%") and " Escape '\'". The typed value is upper-cased
    // so that it matches the upper-cased column.
    return QStringLiteral(" Where Upper(") + field +
           (negate ? QStringLiteral(") Not Like ") : QStringLiteral(") Like ")) +
           sqlLikeLiteral(upperText(value), QStringLiteral("%"), QStringLiteral("%")) + QStringLiteral(" Escape '\\'");
}

// The format texts whose two places take the dates of value 1 and value 2, each inside apostrophes.
QString twoDates(QString format, const QString& value1, const QString& value2)
{
    const QString place = QStringLiteral("'%s'");
    // The whole '%s', apostrophes included, is replaced by sqlQuote(), so the quoting comes from
    // sqlQuote and not from the format.
    const qsizetype a = format.indexOf(place);
    format.replace(a, place.size(), sqlQuote(value1));
    // The second search starts after the text just inserted, so a "'%s'" inside value1 is not
    // taken for the second place.
    const qsizetype b = format.indexOf(place, a + sqlQuote(value1).size());
    format.replace(b, place.size(), sqlQuote(value2));
    return format;
}

} // namespace

QString CarFilter::tooShortMessage(int minLength)
{
    // For minLength 3 the message ends in "Minimum Size is 3".
    return QStringLiteral("Filter String Too Short!  Minimum Size is ") + QString::number(minLength);
}

QString CarFilter::tableCaption(int type, const QString& f, const QString& v1, const QString& v2)
{
    // Between with "Year", "2000", "2005" gives "Year between 2000 and 2005"; a contains filter
    // reads value first, as "Ford in Make". WhereText shows v2 because its field holds condition
    // text, and None or any unlisted type shows "None".
    switch (type) {
    case Equals:
        return f + QStringLiteral(" = ") + v1;
    case EqualsIgnoringCase:
        return f + QStringLiteral(" ~ ") + v1;
    case Contains:
    case NotContains:
        return v1 + QStringLiteral(" in ") + f;
    case Between:
        return f + QStringLiteral(" between ") + v1 + QStringLiteral(" and ") + v2;
    case AuctionsClosing:
        return QStringLiteral("Closing On/Before: ") + v1;
    case Invoiced:
        return QStringLiteral("Invoiced: ") + v1;
    case Differs:
    case Wild:
        return f + QStringLiteral(" =Wild Filter= ") + v1 + QStringLiteral(" and ") + v2;
    case DuplicateVins:
        return QStringLiteral("Duplicate VINs");
    case CustomSql:
        return QStringLiteral("Custom SQL");
    case ZemSellerFees:
        return QStringLiteral("ZEM Seller Fees");
    case SelectedRows:
        return QStringLiteral("Selected Rows");
    case SavedStockNos:
        return QStringLiteral("Saved Stock #'s");
    case DatePaid:
        return QStringLiteral("Date Paid = ") + v1;
    case AtMost:
        return f + QStringLiteral(" <= ") + v1;
    case WhereText:
        return v2;
    case DatePaidBetween:
        return QStringLiteral("Date Paid Between ") + v1 + u'-' + v2;
    case DateBetween:
        return QStringLiteral("Date Between ") + v1 + u'-' + v2;
    case Sold:
        return QStringLiteral("Sold: ") + v1 + u'-' + v2;
    case NoSold:
        return QStringLiteral("No Sold: ") + v1 + u'-' + v2;
    case Entered:
        return QStringLiteral("Entered: ") + v1 + u'-' + v2;
    case NotSelectedRows:
        return QStringLiteral("Not Selected Rows");
    default:
        return QStringLiteral("None");
    }
}

CarFilter CarFilter::make(const QString& field, const QString& value1, const QString& caption, int minLength, int type,
                          const QString& value2)
{
    CarFilter f;
    f.minLength = minLength;
    // For Wild the field holds the search text, so that is measured too. A short entry, such as
    // "ab" with minLength 3, turns the filter into None and leaves tooShort set for the caller.
    if (value1.size() < minLength || (type == Wild && field.size() < minLength)) {
        f.tooShort = true;
        type = None;
    }
    QString v1 = value1;
    // "~Ford" becomes NotContains "Ford". The length was checked before the tilde was removed, so
    // "~ab" passes a minimum of 3.
    if (type == Contains && v1.startsWith(u'~')) {
        type = NotContains;
        v1.remove(0, 1);
    }
    // A type outside the range None to LastType is treated as None.
    if (type < None || type > LastType)
        type = None;
    f.type = type;
    f.field = field;
    f.value1 = v1;
    f.value2 = value2;
    // Only DateBetween parses here, and a too-short entry has already become None, so its dates
    // are never read.
    if (type == DateBetween) {
        f.dateFrom = filterDate(v1);
        f.dateTo = filterDate(value2);
    }
    // A caption from the caller wins unless it is empty, but a None filter is always captioned
    // "None".
    f.caption = caption.isEmpty() ? tableCaption(type, field, v1, value2) : caption;
    if (type == None)
        f.caption = QStringLiteral("None");
    return f;
}

QString CarFilter::keyListSql(const QString& keys)
{
    QStringList parts;
    // Each trimmed item that reads as a number is written with sqlNumberText and every other item
    // with sqlQuote; "12, AB" gives sqlNumberText("12") followed by a comma and sqlQuote("AB").
    for (const QString& k : keys.split(u',')) {
        const QString t = k.trimmed();
        bool numeric = false;
        t.toDouble(&numeric);
        parts.append(numeric ? sqlNumberText(t) : sqlQuote(t));
    }
    return parts.join(u',');
}

QString CarFilter::whereText(int userDomainId) const
{
    const QString& F = field;
    // The upper-cased values serve the case-insensitive comparisons. Equals, AtMost and the
    // twoDates types use the values as typed.
    const QString V1 = upperText(value1);
    const QString V2 = upperText(value2);
    switch (type) {
    // These types add nothing to the server query: None filters nothing, and Differs, Wild and
    // DateBetween are applied only by clientTest().
    case None:
    case Differs:
    case Wild:
    case DateBetween:
        return {};
    case Equals:
        return QStringLiteral(" Where ") + F + u'=' + sqlNumberText(value1);
    case EqualsIgnoringCase:
        return QStringLiteral(" Where Upper(") + F + QStringLiteral(")=") + sqlQuote(V1);
    case Contains:
        return likeContains(F, value1, false);
    case NotContains:
        return likeContains(F, value1, true);
    case Between:
        return QStringLiteral(" Where (Upper(") + F + QStringLiteral(") >= ") + sqlQuote(V1) +
               QStringLiteral(" and Upper(") + F + QStringLiteral(") <= ") + sqlQuote(V2) + u')';
    case AuctionsClosing:
        return QStringLiteral(" Where (Trunc(") + F + QStringLiteral(") Between ") + sqlQuote(V1) +
               QStringLiteral(" and ") + sqlQuote(V2) +
               QStringLiteral(" and LotOpenDateTime Is Not Null And Lower(LotStatus) = 'live' And Active=1)");
    case Invoiced:
        // This fragment, like DatePaid, DatePaidBetween, ZemSellerFees and Sold, starts with a
        // comma, so it adds Users to the table list before its own Where. userDomainId is written
        // as a plain number.
        return QStringLiteral(", Users U Where U.UserID=Cars.Sale_User And U.DomainID= ") +
               QString::number(userDomainId) + QStringLiteral(" And Sale_Date> to_date('") +
               QDate(2001, 10, 1).toString(QStringLiteral("MM/dd/yyyy")) +
               QStringLiteral("', 'MM/DD/YYYY') And Sale_Price > 0 And BuyerInvoice_Date Is Null ");
    case DuplicateVins:
        return QStringLiteral(
            " Where VIN in (select VIN from cars where length(VIN)>15 group by VIN having Count(VIN) > 1) ");
    case CustomSql:
        // A complete WHERE text; only users whose security shows the advanced query reach this type.
        return QStringLiteral("  ") + value1;
    case ZemSellerFees:
        return twoDates(
            QStringLiteral(",Users \n  where CARS.SALE_USER = USERS.USERID    AND CARS.DOMAINID=4              "
                           "    AND USERS.DOMAINID=Cars.DomainID     AND CARS.SALE_DATE >= "
                           "To_Date('%s','DD-MON-YYYY') and         CARS.SALE_DATE < "
                           "To_Date('%s','DD-MON-YYYY')+1 "),
            value1, value2);
    case SelectedRows:
    case SavedStockNos:
    case NotSelectedRows:
        // keyListSql() decides the quoting of each item, so mixed lists of numbers and text are
        // allowed.
        return QStringLiteral(" Where ") + F + QStringLiteral(" IN (") + keyListSql(value1) + u')';
    case DatePaid:
        return QStringLiteral(", Users U Where U.UserID=Sale_User And U.DomainID<>4 And (Trunc(") + F +
               QStringLiteral(") = ") + sqlQuote(V1) + u')';
    case AtMost:
        return QStringLiteral(" Where ") + F + QStringLiteral("<=") + sqlNumberText(value1);
    case WhereText:
        // Built by the program (a fixed condition and a parsed number).
        return F;
    case DatePaidBetween:
        return QStringLiteral(", Users U Where U.UserID=Cars.Sale_User And U.DomainID<>4 And (Trunc(") + F +
               QStringLiteral(") Between ") + sqlQuote(V1) + QStringLiteral(" And ") + sqlQuote(V2) + u')';
    case Sold:
        return twoDates(QStringLiteral(", Users U Where U.UserID=Cars.Sale_User     AND sale_price > 0     AND "
                                       "CARS.CLOSED<>99     AND TRUNC(CARS.SALE_DATE) Between "
                                       "To_Date('%s','DD-MON-YYYY') and To_Date('%s','DD-MON-YYYY') "),
                        value1, value2);
    case NoSold:
        return twoDates(QStringLiteral(" Where  CARS.CLOSED=99     AND TRUNC(CARS.DATE_SALEAPPROVED) BETWEEN "
                                       "To_Date('%s','DD-MON-YYYY') and To_Date('%s','DD-MON-YYYY') "),
                        value1, value2);
    case Entered:
        return twoDates(QStringLiteral(" where TRUNC(NVL(DATE_ENTERED,DATECREATED)) BETWEEN "
                                       "To_Date('%s','DD-MON-YYYY') and To_Date('%s','DD-MON-YYYY') "),
                        value1, value2);
    default:
        // Only a type without a case above reaches this, and the error names its number.
        throw HbError(tr("Unknown filter type %1").arg(type));
    }
}

ClientDataset::RowFilter CarFilter::clientTest(const ClientDataset& ds) const
{
    // none is returned for a field-based type whose column is missing, so no row passes rather
    // than index -1 being read.
    const auto pass = [](const ClientDataset&) { return true; };
    const auto none = [](const ClientDataset&) { return false; };
    const int col = ds.fieldIndex(field);
    // Wild is left out because it looks up its own columns from the values. The remaining types
    // are filtered by the server and pass every row here.
    const bool fieldTest = type == Equals || type == EqualsIgnoringCase || type == Contains || type == Between ||
                           type == NotContains || type == Differs || type == SelectedRows || type == SavedStockNos ||
                           type == NotSelectedRows || type == DateBetween;
    if (fieldTest && col < 0)
        return none;
    // The values are copied into the lambdas, so each predicate can outlive this filter object.
    const QString v1 = value1;
    const QString v2 = value2;
    const QString upper1 = upperText(value1);
    switch (type) {
    case Equals:
        return [col, v1](const ClientDataset& d) { return cellText(d, col) == v1; };
    case EqualsIgnoringCase:
        return [col, upper1](const ClientDataset& d) { return upperText(cellText(d, col)) == upper1; };
    case Contains:
        return [col, upper1](const ClientDataset& d) { return upperText(cellText(d, col)).contains(upper1); };
    case NotContains:
        return [col, upper1](const ClientDataset& d) { return !upperText(cellText(d, col)).contains(upper1); };
    case Between: {
        // As the database reads Upper(F) Between the upper-cased values.
        const QString upper2 = upperText(value2);
        return [col, upper1, upper2](const ClientDataset& d) {
            const QString t = upperText(cellText(d, col));
            // The bounds are inclusive, and the comparison is QString ordering of the upper-cased
            // texts.
            return upper1 <= t && t <= upper2;
        };
    }
    case Differs:
        return [col, v1](const ClientDataset& d) { return cellText(d, col) != v1; };
    case Wild: {
        // Here the field is the search text and the values name the columns searched.
        const int c1 = ds.fieldIndex(value1);
        const int c2 = ds.fieldIndex(value2);
        const QString search = upperText(field);
        return [c1, c2, search](const ClientDataset& d) {
            return (c1 >= 0 && upperText(cellText(d, c1)).contains(search)) ||
                   (c2 >= 0 && upperText(cellText(d, c2)).contains(search));
        };
    }
    case SelectedRows:
    case SavedStockNos:
    case NotSelectedRows: {
        // Commas around both the list and the cell match whole items only: with "12,34" the list
        // is ",12,34,", and a cell "3" looks for ",3," and does not match.
        const QString list = u',' + v1 + u',';
        return [col, list](const ClientDataset& d) { return list.contains(u',' + cellText(d, col) + u','); };
    }
    case DateBetween: {
        const QDateTime from = dateFrom;
        const QDateTime to = dateTo;
        return [col, from, to](const ClientDataset& d) {
            const QDateTime v = Field(const_cast<ClientDataset*>(&d), col).asDateTime();
            // An empty or unreadable cell gives an invalid date and fails. Both ends of the range
            // are inclusive.
            return v.isValid() && from <= v && v <= to;
        };
    }
    default:
        // None and the server-only types leave every loaded row visible.
        return pass;
    }
}

} // namespace hb
