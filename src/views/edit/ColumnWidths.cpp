/*
 * Saves and restores a table view's column widths in the program settings, under a group named
 * from the dialog name and the grid's object name. Each column is identified by a name, which is
 * its dataset field name or its header title, not by its position. Save and load both walk the
 * model's columns, look up that name and skip any column whose name is empty.
 */
#include "ColumnWidths.h"

#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>

namespace hb {

namespace {

// The dataset model under the grid's model (through proxies), or null.
const DatasetModel* datasetModel(const QAbstractItemModel* model)
{
    // Walks down the proxy chain: each model is tried as a DatasetModel, then replaced by its
    // proxy's source model, until a non-proxy model ends the walk with null.
    while (model) {
        if (auto* dm = qobject_cast<const DatasetModel*>(model))
            return dm;
        auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
        model = proxy ? proxy->sourceModel() : nullptr;
    }
    return nullptr;
}

} // namespace

QString columnWidthsKey(const QString& dialogName, const QString& gridName)
{
    return dialogName + QLatin1Char('_') + gridName;
}

QString gridColumnFieldName(const QTableView* grid, int column)
{
    if (!grid || !grid->model())
        return {};
    const DatasetModel* dm = datasetModel(grid->model());
    // The dataset's column name is used only when the dataset model is the grid's own model,
    // because behind a proxy the column numbers may not match the dataset's columns. Columns at or
    // past fieldCount() also fall back to the header title.
    if (dm && dm == grid->model() && dm->dataset() && column < dm->dataset()->fieldCount())
        return dm->dataset()->columns().at(column).name;
    return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void saveColumnWidths(const QString& dialogName, const QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    auto settings = desktop::programSettings();
    const QString key = columnWidthsKey(dialogName, grid->objectName());
    // Removing the group first drops widths of fields the grid no longer shows.
    settings->remove(key);
    settings->beginGroup(key);
    const int n = grid->model()->columnCount();
    for (int c = 0; c < n; ++c) {
        const QString name = gridColumnFieldName(grid, c);
        if (!name.isEmpty())
            settings->setValue(name, grid->horizontalHeader()->sectionSize(c));
    }
    settings->endGroup();
}

void loadColumnWidths(const QString& dialogName, QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    auto settings = desktop::programSettings();
    settings->beginGroup(columnWidthsKey(dialogName, grid->objectName()));
    const int n = grid->model()->columnCount();
    for (int c = 0; c < n; ++c) {
        const QString name = gridColumnFieldName(grid, c);
        if (name.isEmpty())
            continue;
        bool ok = false;
        // The default of -1, the ok check and the positive test together leave a column unchanged
        // when its value is missing, not numeric or zero.
        const int width = settings->value(name, -1).toInt(&ok);
        if (ok && width > 0)
            grid->horizontalHeader()->resizeSection(c, width);
    }
    settings->endGroup();
}

} // namespace hb
