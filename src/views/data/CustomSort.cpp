/*
 * Keeps an ordered list of upper-case GRIDNAME:FIELDNAME sort keys that column-title clicks edit.
 * applyCustomSort turns the list into column indexes and directions for the dataset's own sort,
 * and customSortTitleColor turns it into title colours.
 */
#include "CustomSort.h"

#include "platform/middleware/ClientDataset.h"

namespace hb {

QString customSortKey(const QString& gridName, const QString& fieldName)
{
    // Keys are upper-cased here and in every lookup, so matching ignores case: "gridMain" and
    // "Sale_Date" give GRIDMAIN:SALE_DATE.
    return (gridName + QLatin1Char(':') + fieldName).toUpper();
}

QString customSortField(const QString& sortKey)
{
    const qsizetype colon = sortKey.indexOf(QLatin1Char(':'));
    // A key without a colon is taken whole as the field name.
    return colon < 0 ? sortKey : sortKey.mid(colon + 1);
}

void clickCustomSort(TmyCustomSortFields& fields, const QString& sortKey, bool ctrl)
{
    const QString key = sortKey.toUpper();
    for (auto& f : fields) {
        // A key already in the list only flips its direction, with or without Ctrl, and keeps its
        // place. A new key starts ascending.
        if (f.SortKey == key) {
            f.Descending = !f.Descending;
            return;
        }
    }
    if (!ctrl)
        fields.clear();
    fields.append({key, false});
}

void applyCustomSort(ClientDataset& dataset, const TmyCustomSortFields& fields)
{
    if (fields.isEmpty() || !dataset.isActive())
        return;
    QList<QPair<int, bool>> keys;
    for (const auto& f : fields) {
        const int col = dataset.fieldIndex(customSortField(f.SortKey));
        // The dataset takes (column, ascending), hence the negation of Descending.
        if (col >= 0)
            keys.append({col, !f.Descending});
    }
    if (!keys.isEmpty())
        dataset.sortBy(keys);
}

std::optional<QColor> customSortTitleColor(const TmyCustomSortFields& fields, const QString& sortKey)
{
    const QString key = sortKey.toUpper();
    for (const auto& f : fields)
        if (f.SortKey == key)
            return f.Descending ? QColor(Qt::yellow) : QColor(0x80, 0x80, 0x80);
    return std::nullopt;
}

} // namespace hb
