// The link between a dataset and the controls that show its current row: it passes the dataset's
// cursor and state changes on as one signal, says whether the controls may edit, and lets a control
// tell the others that it wrote a value.
#pragma once

#include <QObject>
#include <QPointer>

namespace hb {

class ClientDataset;

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(ClientDataset* dataset = nullptr, QObject* parent = nullptr);

    ClientDataset* dataset() const { return m_dataset; }
    void setDataset(ClientDataset* dataset);

    // Controls never edit while this is set.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // The controls may change the current row: not read-only, the dataset is open, and it is being edited
    // or inserted, or it has a current row and an update table to write it to.
    bool editable() const;
    // Puts the dataset into edit state unless it is already editing or inserting. False (and nothing
    // done) when not editable.
    bool beginEdit();

    // Tells the controls that the current row's values may have changed (code that sets fields while
    // the dataset inserts, where the dataset itself says nothing, calls this).
    void notifyDataChanged() { emit dataChanged(); }

signals:
    // The row to show, its values or the dataset's state changed: controls read their field again.
    void dataChanged();
    // The dataset was replaced.
    void datasetChanged();

private:
    QPointer<ClientDataset> m_dataset;
    QList<QMetaObject::Connection> m_conns;
    bool m_readOnly = false;
};

} // namespace hb
