// The grid of the data views: a table over one client dataset with whole-row selection, clickable
// column titles, a per-user column layout and row colours that a view supplies.
//
// Selection list: with multi-select on, a click selects one row and clears the others, Ctrl+click adds
// or removes a row and Shift+click selects a range; the selected rows are kept as dataset bookmarks.
// With multi-select off only the current row is drawn selected and the selection list stays empty.
#pragma once

#include "platform/middleware/ClientDataset.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace hb {

class DatasetModel;
class TDataGrid;

// The colours of one painted row, decided once per row per paint by the grid's owner.
struct RowColors
{
    bool matched = false;
    QColor text;
    QColor background;
    QColor selectedText;
    QColor selectedBackground;
};

// Paints the cells with the row colours of the grid; the colours of a row are asked for once per paint.
class TDataGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TDataGridDelegate(TDataGrid* grid);

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TDataGrid* m_grid;
};

class TDataGrid : public QTableView
{
    Q_OBJECT
public:
    // Decides the colours of one row: the visible row and the column of the first cell painted in it.
    using RowColorFunction = std::function<RowColors(int row, int column)>;

    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    void setDataset(ClientDataset* dataset);
    ClientDataset* dataset() const { return m_dataset; }
    DatasetModel* datasetModel() const { return m_model; }

    // ---- Selection

    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multiSelect; }
    // The selection list: bookmarks of the selected rows, in row order; empty with multi-select off.
    QList<ClientDataset::Bookmark> selectedBookmarks() const;
    int selectedCount() const;
    // The selected visible rows in row order (empty with multi-select off).
    QList<int> selectedRowNumbers() const;
    // Empties the selection list (the current row stays current).
    void clearRowSelection();
    // Adds the dataset's current row to the selection list (nothing with multi-select off).
    void selectCurrentRow();
    // Adds or removes one visible row (multi-select on only).
    void setRowSelected(int row, bool selected);
    bool isRowSelected(int row) const;

    // ---- Column titles and layout

    // The field of a column (by model column); empty when out of range.
    QString fieldName(int column) const;
    int columnOfField(const QString& fieldName) const;
    // A title other than the field name; an empty title puts the field name back.
    void setColumnTitle(const QString& fieldName, const QString& title);
    QString columnTitle(const QString& fieldName) const;
    // The fields of the visible columns in the order shown.
    QStringList visibleFieldNames() const;

    // Where the layout lives: a settings group under the program's settings root, for example
    // "GridSettings/frmLocate/gridMain".
    void setLayoutKey(const QString& group) { m_layoutKey = group; }
    const QString& layoutKey() const { return m_layoutKey; }
    // Layout persistence: when off, saveLayout writes nothing.
    void setLayoutPersistence(bool on) { m_layoutPersistence = on; }
    bool layoutPersistence() const { return m_layoutPersistence; }
    // The layout as stored: one entry per column in the order shown, "FIELD|width|visible|title".
    QStringList layoutEntries() const;
    // Applies stored entries: known fields take their place, width, visibility and title; fields the
    // entries do not name keep their defaults and follow the named ones.
    void applyLayoutEntries(const QStringList& entries);
    // Writes / reads the layout under layoutKey in the program settings. saveLayout writes only while
    // layout persistence is on; loadLayout returns false when nothing is stored.
    bool saveLayout() const;
    bool loadLayout();

    // ---- Row colours

    void setRowColorFunction(RowColorFunction f) { m_rowColors = std::move(f); }
    // The colours of a row for the paint in progress (asked once per row per paint).
    const RowColors* rowColors(int row, int column) const;
    // Forgets the colours of the last paint (also done at the start of every paint).
    void clearRowColorCache() const;
    // True while the grid paints its cells (the delegate asks for row colours only then).
    bool isPaintingCells() const { return m_paintingCells; }

    // Painting suspended (updates off) while a long loop runs; nests.
    void suspendPainting(bool suspend);

signals:
    // A column title was clicked (model column) with the keyboard modifiers of the click.
    void titleClicked(int column, Qt::KeyboardModifiers modifiers);
    // The selection list or the current row changed.
    void selectionListChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void syncCurrentFromDataset();
    void modelWasReset();
    void snapshotLayout();

    ClientDataset* m_dataset = nullptr;
    DatasetModel* m_model;
    bool m_multiSelect = false;
    bool m_syncing = false;
    QString m_layoutKey;
    bool m_layoutPersistence = true;
    QHash<QString, QString> m_titles; // upper-case field -> title
    RowColorFunction m_rowColors;
    mutable int m_cachedRow = -1;
    mutable RowColors m_cached;
    int m_suspended = 0;
    bool m_paintingCells = false;
    QStringList m_liveLayout;
    bool m_resetting = false;
    bool m_applying = false;
    Qt::KeyboardModifiers m_titleClickModifiers;
};

} // namespace hb
