// Column widths of a dialog's grid, per user, under the program's settings root: subkey
// "<dialog name>_<grid name>", one integer value per field name.
#pragma once

#include <QString>

class QTableView;

namespace hb {

// The settings group of a grid of a dialog.
QString columnWidthsKey(const QString& dialogName, const QString& gridName);
// The field name a column shows (the dataset's column name when the grid shows a dataset, else the
// column's title).
QString gridColumnFieldName(const QTableView* grid, int column);
// Erases the group, then writes the width of every column.
void saveColumnWidths(const QString& dialogName, const QTableView* grid);
// Applies every stored width that is greater than 0; columns without a value keep their width.
void loadColumnWidths(const QString& dialogName, QTableView* grid);

} // namespace hb
