// The one active filter of a car list: its type, field and values, the caption shown in the filter
// label, the WHERE text a server-side list (one with a master SQL template) appends to its template, and
// the test a client-side list runs on each fetched row.
//
// Every value typed by a user reaches a WHERE text only quoted (apostrophes doubled), LIKE searches match
// the typed text literally, and the numeric types (1 equals, 16 at most) accept only numbers. Field names
// and complete WHERE texts (types 11 and 17) come from program text and are taken as they are.
//
// Use:
//     CarFilter f = CarFilter::make("VIN", "~ford", {}, 3, CarFilter::Contains, {});   // -> type 7
//     if (f.tooShort) ... "Filter String Too Short!  Minimum Size is 3"
//     dataset.setFilter(f.clientTest(dataset)); dataset.setFiltered(f.type != 0);
//     ... or, server side: dataset.setSql(templateSql + f.whereText(userDomainId));
#pragma once

#include "platform/middleware/ClientDataset.h"

#include <QDateTime>
#include <QString>

namespace hb {

struct CarFilter
{
    enum Type
    {
        None = 0,
        Equals = 1,             // F = V1 (numeric)
        EqualsIgnoringCase = 2, // Upper(F) = upper V1
        Contains = 3,           // Upper(F) contains upper V1
        Between = 4,            // V1 <= F <= V2 as text
        AuctionsClosing = 5,
        Invoiced = 6,
        NotContains = 7, // Upper(F) does not contain upper V1
        Differs = 8,     // client only: F as text differs from V1
        Wild = 9,        // client only: the search text F in column V1 or column V2
        DuplicateVins = 10,
        CustomSql = 11, // V1 is a complete WHERE text
        ZemSellerFees = 12,
        SelectedRows = 13, // F in the comma list V1
        SavedStockNos = 14,
        DatePaid = 15,
        AtMost = 16,    // F <= V1 (numeric)
        WhereText = 17, // F is a complete WHERE text, V2 the caption
        DatePaidBetween = 18,
        DateBetween = 19, // client only: FilterDateFrom <= F <= FilterDateTo
        Sold = 20,
        NoSold = 21,
        Entered = 22,
        NotSelectedRows = 23,
        LastType = NotSelectedRows
    };

    int type = None;
    QString field;
    QString value1;
    QString value2;
    QDateTime dateFrom; // type 19
    QDateTime dateTo;   // type 19
    QString caption = QStringLiteral("None");
    // Set by make() when value 1 (or the search text of type 9) was shorter than the minimum length;
    // the filter is then None.
    bool tooShort = false;
    int minLength = 0;

    // The filter as ApplyFilter sets it: the minimum-length rule, a leading "~" turning a contains search
    // into a does-not-contain search, the dates of type 19 and the caption (a non-empty caller caption
    // replaces the table's).
    static CarFilter make(const QString& field, const QString& value1, const QString& caption, int minLength, int type,
                          const QString& value2);

    // "Filter String Too Short!  Minimum Size is <n>"
    static QString tooShortMessage(int minLength);
    // The caption a type gives for a field and values ("None" for 0 and unknown types).
    static QString tableCaption(int type, const QString& field, const QString& value1, const QString& value2);

    bool isActive() const { return type != None; }

    // The text appended to a master SQL template; empty for the types without one (0, 8, 9, 19).
    // userDomainId: the domain number type 6 compares with. Raises HbError when a numeric type's value is
    // not a number or an unknown type is asked for.
    QString whereText(int userDomainId) const;

    // The client test for the rows of the dataset, with the column positions looked up now. A column the
    // dataset does not have passes no row. Types without a client test pass every row.
    ClientDataset::RowFilter clientTest(const ClientDataset& dataset) const;

    // The SQL text for a comma list of keys: numbers as they are, any other key quoted.
    static QString keyListSql(const QString& keys);
};

} // namespace hb
