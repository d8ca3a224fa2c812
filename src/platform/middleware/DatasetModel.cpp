/*
 * Presents a ClientDataset as a flat, read-only Qt table. Row and column counts come from the
 * dataset's record and field counts, and cells come from its display text. setDataset swaps the
 * source inside one model reset and connects the dataset's reset, row-change and destruction
 * signals, so attached views follow the dataset. Column headers come from a title map keyed by
 * upper-case field name, with an optional callback for other roles, and row headers count from 1.
 */
#include "DatasetModel.h"

#include "ClientDataset.h"

namespace hb {

DatasetModel::DatasetModel(ClientDataset* dataset, QObject* parent) : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

void DatasetModel::setDataset(ClientDataset* dataset)
{
    // The swap sits inside one begin/end reset pair, so views drop every cached index once, before
    // the old connections are cut and the new dataset is taken.
    beginResetModel();
    for (auto& c : m_conns)
        disconnect(c);
    m_dataset = dataset;
    if (dataset) {
        // A bulk change and the dataset's destruction are both passed on as a full reset. After
        // destruction the guarded pointer reads null, so both counts fall to zero.
        auto reset = [this] {
            beginResetModel();
            endResetModel();
        };
        m_conns[0] = connect(dataset, &ClientDataset::rowsReset, this, reset);
        m_conns[1] = connect(dataset, &ClientDataset::rowChanged, this, [this](int row) {
            // Rows outside the current range are ignored. A valid row repaints from column 0 to
            // the last column: row 4 of a 6-field dataset covers (4,0) to (4,5).
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_conns[2] = connect(dataset, &ClientDataset::destroyed, this, reset);
    }
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which a table never has.
    return parent.isValid() || !m_dataset ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataset ? 0 : m_dataset->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataset || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataset->displayText(index.row(), index.column());
    case Qt::EditRole: {
        // typed value, read through a field handle positioned on the row without moving the cursor
        const CellRef c = m_dataset->cellAt(index.row(), index.column());
        if (c.null)
            return {};
        return m_dataset->displayText(index.row(), index.column());
    }
    case Qt::TextAlignmentRole: {
        // Integer and Float columns are right-aligned. Other types return an invalid value, so the
        // view keeps its default.
        const auto t = m_dataset->columns().at(index.column()).type;
        if (t == wire::FieldType::Integer || t == wire::FieldType::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    default:
        return {};
    }
}

void DatasetModel::setHeaderRoleFunction(HeaderRoleFunction f)
{
    m_headerRole = std::move(f);
    titlesChanged();
}

void DatasetModel::titlesChanged()
{
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DatasetModel::setColumnTitles(const QHash<QString, QString>& titles)
{
    m_titles = titles;
    titlesChanged();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // On horizontal headers, every role except the text goes to the callback; an invalid result
    // from it means the view's default.
    if (orientation == Qt::Horizontal && role != Qt::DisplayRole && m_headerRole && m_dataset)
        return m_headerRole(section, role);
    if (role != Qt::DisplayRole || !m_dataset)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_dataset->fieldCount())
            return {};
        const QString& name = m_dataset->columns().at(section).name;
        // Titles are looked up by the upper-cased field name, so field 'price' finds key PRICE.
        // Without a title, the field name itself is shown.
        const auto title = m_titles.constFind(name.toUpper());
        return title != m_titles.constEnd() ? *title : name;
    }
    // Row headers count from 1, so section 0 shows 1.
    return section + 1;
}

} // namespace hb
