// The locate dialog: the rows of a dataset in a grid with a "Search:" box. Typing moves to the first row
// whose search field begins with the text (ignoring case); clicking a column title sorts the rows by that
// column and makes it the search field (its title in bold). The dataset's cursor follows the grid, so on
// Ok the chosen row is the dataset's current row.
//
// Use:
//     if (TcwLocateDialog::execute(&addressBook, tr("Find Address"), "CITY", this))
//         ... addressBook's current row is the one chosen ...
#pragma once

#include <QDialog>
#include <QPointer>

class QIdentityProxyModel;
class QLineEdit;
class QTableView;

namespace hb {

class ClientDataset;
class DatasetModel;

class TcwLocateDialog : public QDialog
{
    Q_OBJECT
public:
    TcwLocateDialog(ClientDataset* dataset, const QString& caption, const QString& searchField = {},
                    QWidget* parent = nullptr);

    // Runs the dialog through the dialogue service; true on Ok.
    static bool execute(ClientDataset* dataset, const QString& caption, const QString& searchField = {},
                        QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return m_search; }
    QTableView* grid() const { return m_grid; }
    // The column searched (field index), -1 when none.
    int searchColumn() const { return m_searchColumn; }
    void setSearchColumn(int column);
    // Sorts the rows by the column (ascending) and makes it the search field: what a click on its title does.
    void sortByColumn(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void selectCurrent();
    void onGridRowChanged();

    QPointer<ClientDataset> m_dataset;
    DatasetModel* m_model;
    QIdentityProxyModel* m_view;
    QLineEdit* m_search;
    QTableView* m_grid;
    int m_searchColumn = -1;
    bool m_syncing = false;
};

} // namespace hb
