/*
 * A QTableView over a DatasetModel that keeps the grid and a ClientDataset in step. The dataset's
 * current record and the view's current index follow each other, and m_syncing keeps either change
 * from echoing back. Column order, widths, visibility and titles live in the header;
 * snapshotLayout copies them into m_liveLayout after each change, so modelWasReset can put them
 * back after a sort, filter or query resets the model. saveLayout and loadLayout store the same
 * entries in the program settings. Row colours come from a callback through the delegate, are
 * asked only while paintEvent runs, and are cached per row.
 */
#include "DataGrid.h"

#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/DatasetModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolTip>
#include <algorithm>

namespace hb {

namespace {

// The settings value, inside the grid's layout-key group, that holds the layout entries.
const QString kColumnsValue = QStringLiteral("Columns");

} // namespace

// ---- TDataGridDelegate

TDataGridDelegate::TDataGridDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void TDataGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only painting asks for the row colours: size hints and editors keep the grid's colours.
    if (!m_grid->isPaintingCells())
        return;
    // A row with no colour callback, or whose colours did not match, keeps the default palette.
    const RowColors* colors = m_grid->rowColors(index.row(), index.column());
    if (!colors || !colors->matched)
        return;
    // Selected cells change only the highlight colours; unselected cells get the background brush
    // and the text colour.
    if (option->state & QStyle::State_Selected) {
        option->palette.setColor(QPalette::Highlight, colors->selectedBackground);
        option->palette.setColor(QPalette::HighlightedText, colors->selectedText);
    } else {
        option->backgroundBrush = colors->background;
        option->palette.setColor(QPalette::Text, colors->text);
    }
}

// ---- TDataGrid

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent), m_model(new DatasetModel(nullptr, this))
{
    // The model starts without a dataset; setDataset attaches one later.
    setModel(m_model);
    setItemDelegate(new TDataGridDelegate(this));
    // Whole rows, one at a time, and no editing in place; setMultiSelect switches to extended
    // selection.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setAlternatingRowColors(false);
    setAccessibleName(tr("Rows"));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    // Rows have a fixed height of one text line plus 6 pixels, even with word wrap on.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The modifiers of the click itself (the application's idea of them may lag behind a synthetic click).
    horizontalHeader()->viewport()->installEventFilter(this);
    // The signal carries the modifiers that eventFilter recorded for this click.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit titleClicked(logical, m_titleClickModifiers); });
    // A sort, a filter or a new query resets the model, and a closed dataset has no columns: the layout
    // the user sees is kept as it changes and put back after every reset.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
    // Every move or resize is snapshotted; snapshotLayout ignores those made during a reset or
    // while applyLayoutEntries runs.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TDataGrid::snapshotLayout);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TDataGrid::snapshotLayout);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDataGrid::modelWasReset);
}

TDataGrid::~TDataGrid()
{
    // Every cell a screen reader has read stays in the accessibility cache with a persistent index of this
    // model, and destroying the grid deletes those cells one by one. While the indexes are valid each
    // deletion searches all the others: an 800-row grid read in full took minutes to go. A model reset
    // invalidates them all at once, after which the deletions cost nothing; the grid's own slots need not
    // hear it.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    const QSignalBlocker quiet(m_model);
    m_model->setDataset(nullptr);
}

void TDataGrid::setDataset(ClientDataset* dataset)
{
    // The old dataset's connections to this grid are dropped first, so a replaced dataset no
    // longer moves the current row.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    m_model->setDataset(dataset);
    if (dataset)
        connect(dataset, &ClientDataset::currentChanged, this, &TDataGrid::syncCurrentFromDataset);
    // Restores the live layout and syncs the current row for the new dataset.
    modelWasReset();
}

// ---- Selection

void TDataGrid::setMultiSelect(bool on)
{
    if (m_multiSelect == on)
        return;
    m_multiSelect = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Switching in either direction drops the old selection. Turning multi-select off selects the
    // current row again, because in single mode the current row is the selected one.
    clearRowSelection();
    if (!on)
        syncCurrentFromDataset();
    emit selectionListChanged();
}

QList<int> TDataGrid::selectedRowNumbers() const
{
    QList<int> rows;
    // Empty unless multi-select is on; sorted by row number, not by the order in which rows were
    // picked.
    if (!m_multiSelect || !selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<ClientDataset::Bookmark> TDataGrid::selectedBookmarks() const
{
    QList<ClientDataset::Bookmark> marks;
    const QList<int> rows = selectedRowNumbers();
    if (rows.isEmpty() || !m_dataset || !m_dataset->isActive())
        return marks;
    // The bookmarks are read by visiting the rows quietly and coming back to the current one.
    const QSignalBlocker quiet(m_dataset);
    const int current = m_dataset->recNo();
    for (int row : rows) {
        // Rows beyond the record count are skipped, so the result can be shorter than
        // selectedRowNumbers.
        if (row < 0 || row >= m_dataset->recordCount())
            continue;
        m_dataset->setRecNo(row);
        marks << m_dataset->bookmark();
    }
    // The record is restored only if there was one; a recNo of -1 means none.
    if (current >= 0)
        m_dataset->setRecNo(current);
    return marks;
}

int TDataGrid::selectedCount() const
{
    if (!m_multiSelect || !selectionModel())
        return 0;
    return int(selectionModel()->selectedRows().size());
}

void TDataGrid::clearRowSelection()
{
    if (selectionModel())
        selectionModel()->clearSelection();
    // In single mode, clearing would leave no row drawn selected, so the current row is selected
    // again.
    if (!m_multiSelect)
        syncCurrentFromDataset();
}

void TDataGrid::selectCurrentRow()
{
    if (!m_multiSelect || !m_dataset || m_dataset->recNo() < 0)
        return;
    setRowSelected(m_dataset->recNo(), true);
}

void TDataGrid::setRowSelected(int row, bool selected)
{
    // Rows outside the model are ignored; the Rows flag marks every cell of the row.
    if (!m_multiSelect || row < 0 || row >= m_model->rowCount())
        return;
    selectionModel()->select(m_model->index(row, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

bool TDataGrid::isRowSelected(int row) const
{
    return m_multiSelect && selectionModel() && selectionModel()->isRowSelected(row, {});
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The view's new current row moves the dataset unless the rows already agree or the change
    // came from syncCurrentFromDataset. Setting m_syncing keeps the dataset's currentChanged from
    // calling back into the view.
    if (!m_syncing && m_dataset && m_dataset->isActive() && current.isValid() && current.row() != m_dataset->recNo()) {
        m_syncing = true;
        m_dataset->setRecNo(current.row());
        m_syncing = false;
    }
    emit selectionListChanged();
}

void TDataGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    emit selectionListChanged();
}

void TDataGrid::syncCurrentFromDataset()
{
    // Skipped while a sync in either direction is already running.
    if (m_syncing || !m_dataset || !selectionModel())
        return;
    const int row = m_dataset->isActive() ? m_dataset->recNo() : -1;
    m_syncing = true;
    // With no current record, or one the model does not show, the current index is cleared and the
    // selection is left untouched.
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    } else {
        // The current column is kept. If there is none, or it is hidden, the first visible column
        // in visual order is used, and logical 0 if every column is hidden.
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        if (column < 0 || isColumnHidden(column)) {
            column = 0;
            for (int v = 0; v < horizontalHeader()->count(); ++v) {
                const int logical = horizontalHeader()->logicalIndex(v);
                if (!isColumnHidden(logical)) {
                    column = logical;
                    break;
                }
            }
        }
        const QModelIndex index = m_model->index(row, column);
        // With multi-select off the current row is the one drawn selected; with it on the selection
        // list is left alone.
        selectionModel()->setCurrentIndex(index, m_multiSelect
                                                     ? QItemSelectionModel::NoUpdate
                                                     : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    m_syncing = false;
    emit selectionListChanged();
}

void TDataGrid::modelWasReset()
{
    // The colour cache is dropped because row numbers may name other records after a reset.
    m_resetting = false;
    m_cachedRow = -1;
    // The live layout is applied again only when the model has columns; a closed dataset leaves
    // m_liveLayout as it was for the next open.
    if (!m_liveLayout.isEmpty() && m_model->columnCount() > 0)
        applyLayoutEntries(m_liveLayout);
    snapshotLayout();
    syncCurrentFromDataset();
}

void TDataGrid::snapshotLayout()
{
    // No snapshot during a reset, while entries are applied, with no columns, or while the
    // header's count lags the model's, so a passing state never replaces the kept layout.
    if (m_resetting || m_applying || m_model->columnCount() == 0 ||
        horizontalHeader()->count() != m_model->columnCount())
        return;
    m_liveLayout = layoutEntries();
}

bool TDataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The modifiers are recorded before the header handles the event, so they are in place when
    // sectionClicked is emitted.
    if (watched == horizontalHeader()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        m_titleClickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return QTableView::eventFilter(watched, event);
}

// ---- Columns and layout

QString TDataGrid::fieldName(int column) const
{
    // Logical columns match dataset field positions; a column out of range gives an empty name.
    if (!m_dataset || column < 0 || column >= m_dataset->fieldCount())
        return {};
    return m_dataset->columns().at(column).name;
}

int TDataGrid::columnOfField(const QString& name) const
{
    return m_dataset ? m_dataset->fieldIndex(name) : -1;
}

void TDataGrid::setColumnTitle(const QString& field, const QString& title)
{
    const QString key = field.toUpper();
    // An empty title, or one equal to the field name, removes the override, so columnTitle falls
    // back to the field name.
    if (title.isEmpty() || title == field)
        m_titles.remove(key);
    else
        m_titles.insert(key, title);
    m_model->setColumnTitles(m_titles);
    // Titles are part of the layout entries, so a changed title is snapshotted too.
    snapshotLayout();
}

QString TDataGrid::columnTitle(const QString& field) const
{
    return m_titles.value(field.toUpper(), field);
}

QStringList TDataGrid::visibleFieldNames() const
{
    QStringList names;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            names << fieldName(logical);
    }
    return names;
}

QStringList TDataGrid::layoutEntries() const
{
    QStringList entries;
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        const QString name = fieldName(logical);
        // Header sections with no dataset field are left out.
        if (name.isEmpty())
            continue;
        const bool hidden = h->isSectionHidden(logical);
        // A visible 120-pixel SALE_DATE titled Sold gives "SALE_DATE|120|1|Sold". A hidden one
        // gives "SALE_DATE|0|0|Sold", so a hidden column's width is not kept.
        entries << QStringLiteral("%1|%2|%3|%4")
                       .arg(name)
                       .arg(hidden ? 0 : h->sectionSize(logical))
                       .arg(hidden ? 0 : 1)
                       .arg(columnTitle(name));
    }
    return entries;
}

void TDataGrid::applyLayoutEntries(const QStringList& layout)
{
    // A copy: the header's signals while the columns move would otherwise change the list being read.
    const QStringList entries = layout;
    m_applying = true;
    QHeaderView* h = horizontalHeader();
    int position = 0;
    for (const QString& entry : entries) {
        // FIELD|width|visible|title; the title is the rest and may hold "|".
        const QStringList parts = entry.split(u'|');
        // Entries with fewer than three parts, or naming a field the dataset lacks, take no
        // position, so the entries after them move up.
        if (parts.size() < 3)
            continue;
        const int logical = columnOfField(parts.at(0));
        if (logical < 0)
            continue;
        // Listed fields take positions 0, 1, 2… in turn; unlisted columns end up after them, in
        // their earlier relative order.
        const int from = h->visualIndex(logical);
        if (from != position)
            h->moveSection(from, position);
        ++position;
        // Only "0" hides a column; any other value, even one that is not a number, shows it.
        const bool visible = parts.at(2).trimmed() != QLatin1String("0");
        h->setSectionHidden(logical, !visible);
        bool ok = false;
        const int width = parts.at(1).toInt(&ok);
        // A zero, negative or unreadable width keeps the current width.
        if (ok && width > 0)
            h->resizeSection(logical, width);
        // An entry of three parts leaves the column's title as it was.
        if (parts.size() >= 4) {
            const QString title = parts.mid(3).join(u'|');
            const QString name = fieldName(logical);
            if (title.isEmpty() || title == name)
                m_titles.remove(name.toUpper());
            else
                m_titles.insert(name.toUpper(), title);
        }
    }
    m_model->setColumnTitles(m_titles);
    // A column is never narrower than its title: a narrow default or an old saved width would clip it.
    for (int logical = 0; logical < h->count(); ++logical) {
        if (h->isSectionHidden(logical))
            continue;
        const int titleWidth = h->sectionSizeHint(logical);
        if (titleWidth > h->sectionSize(logical))
            h->resizeSection(logical, titleWidth);
    }
    m_applying = false;
    // m_applying is already cleared, so this snapshot is taken.
    snapshotLayout();
}

bool TDataGrid::saveLayout() const
{
    // Saving needs persistence on, a key and a dataset with fields. Loading does not check the
    // persistence flag.
    if (!m_layoutPersistence || m_layoutKey.isEmpty() || !m_dataset || m_dataset->fieldCount() == 0)
        return false;
    auto settings = desktop::programSettings();
    settings->beginGroup(m_layoutKey);
    settings->setValue(kColumnsValue, layoutEntries());
    settings->endGroup();
    settings->sync();
    return true;
}

bool TDataGrid::loadLayout()
{
    if (m_layoutKey.isEmpty() || !m_dataset || m_dataset->fieldCount() == 0)
        return false;
    auto settings = desktop::programSettings();
    settings->beginGroup(m_layoutKey);
    const QStringList entries = settings->value(kColumnsValue).toStringList();
    settings->endGroup();
    // With no saved entries the current layout is kept and false is returned.
    if (entries.isEmpty())
        return false;
    applyLayoutEntries(entries);
    return true;
}

// ---- Painting

const RowColors* TDataGrid::rowColors(int row, int column) const
{
    if (!m_rowColors)
        return nullptr;
    // The callback is asked once per row. The other columns of that row reuse the result, and the
    // pointer returned points at this cache, which stays valid until another row is asked.
    if (row != m_cachedRow) {
        m_cached = m_rowColors(row, column);
        m_cachedRow = row;
    }
    return &m_cached;
}

void TDataGrid::clearRowColorCache() const
{
    m_cachedRow = -1;
}

void TDataGrid::paintEvent(QPaintEvent* event)
{
    // Every paint decides the colours afresh, once per row.
    clearRowColorCache();
    // initStyleOption asks for row colours only while this flag is set.
    m_paintingCells = true;
    QTableView::paintEvent(event);
    m_paintingCells = false;
    clearRowColorCache();
}

bool TDataGrid::viewportEvent(QEvent* event)
{
    // Cell hints: a cell whose text does not fit shows it whole as its tool tip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect rect = visualRect(index);
            // Text counts as not fitting when its width plus 8 pixels exceeds the cell's width;
            // the tip stays while the mouse is inside the cell.
            if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) + 8 > rect.width()) {
                QToolTip::showText(help->globalPos(), text, viewport(), rect);
                return true;
            }
        }
        // Over any other spot, a showing tip is hidden and the event is consumed, so no other tool
        // tip appears.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TDataGrid::suspendPainting(bool suspend)
{
    // Calls nest: painting resumes only when every suspend has been matched by a resume, and extra
    // resumes stop at zero. Suspend, suspend, resume leaves updates off.
    m_suspended += suspend ? 1 : -1;
    if (m_suspended < 0)
        m_suspended = 0;
    setUpdatesEnabled(m_suspended == 0);
}

} // namespace hb
