// A read-only Qt table model over a client dataset's visible rows, for the grids.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <functional>

namespace hb {

class ClientDataset;

class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(ClientDataset* dataset = nullptr, QObject* parent = nullptr);

    void setDataset(ClientDataset* dataset);
    ClientDataset* dataset() const { return m_dataset; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole and EditRole: the text as the dataset shows it (numbers right-aligned).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column title roles other than the text (background of a sorted column, tool tips ...): the function
    // gets the column and the role and returns the value, or an invalid QVariant for the default.
    using HeaderRoleFunction = std::function<QVariant(int section, int role)>;
    void setHeaderRoleFunction(HeaderRoleFunction f);
    // Tells the views that column titles must be drawn again (after the sort list changed).
    void titlesChanged();
    // Column titles other than the field names: upper-case field name -> title.
    void setColumnTitles(const QHash<QString, QString>& titles);

private:
    QPointer<ClientDataset> m_dataset;
    QMetaObject::Connection m_conns[5];
    HeaderRoleFunction m_headerRole;
    QHash<QString, QString> m_titles;
};

} // namespace hb
