/*
 * Wraps one ClientDataset and merges its row, cursor and state signals into a single dataChanged
 * signal for bound controls. It also emits datasetChanged when the dataset is replaced or
 * destroyed. It decides whether the current row may be edited, and beginEdit puts a browsing
 * dataset into edit state.
 */
#include "DataSource.h"

#include "platform/middleware/ClientDataset.h"

namespace hb {

DataSource::DataSource(ClientDataset* dataset, QObject* parent) : QObject(parent)
{
    setDataset(dataset);
}

void DataSource::setDataset(ClientDataset* dataset)
{
    // Setting the same non-null dataset again does nothing. Setting null still runs while
    // connections are recorded, and in that case clears them.
    if (dataset == m_dataset && (dataset || m_conns.isEmpty()))
        return;
    for (const auto& c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    m_dataset = dataset;
    if (dataset) {
        auto changed = [this] { emit dataChanged(); };
        m_conns << connect(dataset, &ClientDataset::rowsReset, this, changed)
                << connect(dataset, &ClientDataset::currentChanged, this, changed)
                << connect(dataset, &ClientDataset::stateChanged, this, changed)
                << connect(dataset, &ClientDataset::rowChanged, this,
                           [this](int row) {
                               // Changes to rows other than the current one are ignored, because
                               // controls show only the current row.
                               if (m_dataset && row == m_dataset->recNo())
                                   emit dataChanged();
                           })
                << connect(dataset, &ClientDataset::rowRemoved, this, changed)
                << connect(dataset, &ClientDataset::rowInserted, this, changed)
                << connect(dataset, &QObject::destroyed, this, [this] {
                       // The connections end with the dataset, so the stored handles are only
                       // dropped before the signals are emitted.
                       m_conns.clear();
                       emit datasetChanged();
                       emit dataChanged();
                   });
    }
    emit datasetChanged();
    emit dataChanged();
}

void DataSource::setReadOnly(bool on)
{
    if (m_readOnly == on)
        return;
    m_readOnly = on;
    emit dataChanged();
}

bool DataSource::editable() const
{
    if (m_readOnly || !m_dataset || !m_dataset->isActive())
        return false;
    const auto st = m_dataset->state();
    if (st == ClientDataset::State::Edit || st == ClientDataset::State::Insert)
        return true;
    // In Browse state the row is editable only when the dataset has a row and updateTable() is not
    // empty.
    return !m_dataset->isEmpty() && !m_dataset->updateTable().isEmpty();
}

bool DataSource::beginEdit()
{
    if (!editable())
        return false;
    if (m_dataset->state() == ClientDataset::State::Browse)
        m_dataset->edit();
    return true;
}

} // namespace hb
