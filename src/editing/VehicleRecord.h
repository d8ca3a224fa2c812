// One vehicle loaded for editing: the row of CARS with the computed reserve flag, written back column by
// column through the middleware's generated updates of CARS by CARID.
#pragma once

#include "VehicleColumns.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <optional>

namespace hb {

class ClientDataset;
class ClientSocket;

class VehicleRecord : public QObject
{
    Q_OBJECT
public:
    // The statement that loads one vehicle for editing (parameter :key = the CarID).
    static QString selectSql();
    // Columns the record never writes back: the seller's vendor link and the computed flag.
    static QStringList neverWritten();
    // Makes a dataset write its changes as updates of CARS by CARID (also for the smaller dialogs that
    // select only the columns they edit, "... where CarID=:Key").
    static void configureUpdates(ClientDataset& dataset);

    explicit VehicleRecord(ClientSocket* socket, QObject* parent = nullptr);
    ~VehicleRecord() override;

    // The dataset that the dialog's controls edit.
    ClientDataset& dataset() const { return *m_dataset; }

    // Loads the vehicle; false when there is no such vehicle. Server errors raise HbError.
    bool open(qint64 carId);
    qint64 carId() const;
    // The server says that the reserve and quick-sale prices may not be changed by hand.
    bool needsAdjReserve() const;

    // Writes the changed columns (one generated update of CARS for this CARID). Changes to the columns of
    // neverWritten() are undone first, so they never reach the statement.
    void post();

private:
    void onStateChanged();

    ClientDataset* m_dataset;
    // Cells of the never-written columns when editing began (nullopt = NULL).
    QHash<int, std::optional<QByteArray>> m_kept;
};

} // namespace hb
