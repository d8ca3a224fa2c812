/*
 * Loads one CARS row by CarID together with a server-computed reserve flag, exposes its dataset
 * for editing, and posts changes through generated updates keyed on CarID. Entering edit state
 * takes a snapshot of the never-written columns, and post() puts those cells back before the
 * dataset writes, so edits to them are dropped.
 */
#include "VehicleRecord.h"

#include "platform/middleware/ClientDataset.h"

namespace hb {

QString VehicleRecord::selectSql()
{
    return QStringLiteral("select C.*,\n"
                          "pkg_hb_reserve.needs_adj_reserve(C.carid) as flag_needs_adj_reserve\n"
                          "from cars C\n"
                          "where C.carid = :key ");
}

QStringList VehicleRecord::neverWritten()
{
    return {vehicle::kVendorId, vehicle::kFlagNeedsAdjReserve};
}

void VehicleRecord::configureUpdates(ClientDataset& dataset)
{
    dataset.setUpdateTable(vehicle::kTable);
    dataset.setPrimeFields({vehicle::kCarId});
}

VehicleRecord::VehicleRecord(ClientSocket* socket, QObject* parent)
    : QObject(parent), m_dataset(new ClientDataset(socket, this))
{
    m_dataset->setObjectName(QStringLiteral("adsCar"));
    m_dataset->setSql(selectSql());
    configureUpdates(*m_dataset);
    connect(m_dataset, &ClientDataset::stateChanged, this, &VehicleRecord::onStateChanged);
}

VehicleRecord::~VehicleRecord() = default;

bool VehicleRecord::open(qint64 carId)
{
    // Closing first lets a new :key take effect on a dataset that is already open; an empty result
    // means no such CarID.
    m_dataset->close();
    m_dataset->setParamInteger(QStringLiteral("key"), carId);
    m_dataset->open();
    return !m_dataset->isEmpty();
}

qint64 VehicleRecord::carId() const
{
    // 0 stands for no loaded vehicle, both before open() and after a CarID that matched nothing.
    return m_dataset->isActive() && !m_dataset->isEmpty() ? m_dataset->fieldByName(vehicle::kCarId).asInteger() : 0;
}

bool VehicleRecord::needsAdjReserve() const
{
    if (!m_dataset->isActive() || m_dataset->isEmpty())
        return false;
    return m_dataset->fieldByName(vehicle::kFlagNeedsAdjReserve).asInteger() != 0;
}

void VehicleRecord::onStateChanged()
{
    // Entering edit: the edit buffer is still the row as loaded, so this is what the columns must keep.
    if (m_dataset->state() != ClientDataset::State::Edit) {
        // Leaving edit discards the snapshot, so the next edit captures the row as it then stands.
        m_kept.clear();
        return;
    }
    // A second Edit notification within the same edit must not overwrite the snapshot with cells
    // that were already changed.
    if (!m_kept.isEmpty())
        return;
    for (const QString& name : neverWritten()) {
        const int index = m_dataset->fieldIndex(name);
        // A column absent from the selected fields is skipped.
        if (index < 0)
            continue;
        const Field field = m_dataset->field(index);
        m_kept.insert(index, field.isNull() ? std::nullopt : std::optional<QByteArray>(field.asBytes()));
    }
}

void VehicleRecord::post()
{
    if (m_dataset->state() == ClientDataset::State::Edit) {
        for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
            Field field = m_dataset->field(it.key());
            // A kept NULL matches only a NULL cell; a kept value matches only a non-NULL cell with
            // the same bytes.
            const bool same = it.value() ? (!field.isNull() && field.asBytes() == *it.value()) : field.isNull();
            if (same)
                continue;
            if (it.value())
                field.setAsString(QString::fromUtf8(*it.value()));
            else
                field.setNull();
        }
    }
    m_dataset->post();
}

} // namespace hb
