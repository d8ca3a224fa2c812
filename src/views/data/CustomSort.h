// The client-side multi-column sort that list views and grid editors share: a click on a column title
// makes that column the only sort key, Ctrl+click appends it, a click on a column that already is a key
// reverses only that key. The rows already fetched are sorted; no query is sent.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace hb {

class ClientDataset;

struct TmyCustomSortField
{
    QString SortKey; // GRIDNAME:FIELDNAME, upper case
    bool Descending = false;
};
using TmyCustomSortFields = QList<TmyCustomSortField>;

// "GRIDMAIN:SALE_DATE" from the grid's object name and the field name.
QString customSortKey(const QString& gridName, const QString& fieldName);
// The field name part of a sort key (after the first colon).
QString customSortField(const QString& sortKey);

// A click on a column title: toggles the key when present, else appends it (ctrl) or replaces the list.
void clickCustomSort(TmyCustomSortFields& fields, const QString& sortKey, bool ctrl);

// Sorts the fetched rows of the dataset by the field names of all entries, in order; entries whose field
// the dataset lacks are skipped. The current row stays current. Nothing happens for an empty list or a
// closed dataset.
void applyCustomSort(ClientDataset& dataset, const TmyCustomSortFields& fields);

// The title colour of a column while its key is in the list: yellow (descending) or grey (ascending).
std::optional<QColor> customSortTitleColor(const TmyCustomSortFields& fields, const QString& sortKey);

} // namespace hb
