// The grid editor base: a modal dialog over a list of rows with a filter drop-down, a record navigator,
// client-side sort on the column titles and a sliding panel for editing controls.
//
//     class TdlgPricePerMile : public TfrmEditGrid {
//     public:
//         TdlgPricePerMile(TdmMainBASE* s) : TfrmEditGrid(s) {
//             setObjectName("dlgPricePerMile");
//             setWindowTitle(tr("Price Per Mile"));
//             adsMaster->setSql("select * from price_per_mile where :filter order by miles");
//             adsMaster->setUpdateTable("price_per_mile");
//             adsMaster->setPrimeFields({"id"});
//             FilterInClient = false;           // filters go to the server as the macro "filter"
//             DataForm form(dsMaster, pnlEdit);  // editing controls below the grid
//             form.spinBox(tr("&Miles:"), "miles", 0, 5000);
//         }
//     protected:
//         void AddFilters() override {
//             TfrmEditGrid::AddFilters();       // "All"
//             AddFilter(tr("Short trips"), "miles < 100");
//         }
//     };
//     dlg.Execute(parentId);   // or ExecuteAll()
#pragma once

#include "views/data/CustomSort.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QAction;
class QComboBox;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

namespace hb {

class ClientDataset;
class DataSource;
class DatasetModel;
class DbNavigator;
class TdmMainBASE;

class TfrmEditGrid : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kNoParent = -1;

    struct FilterEntry
    {
        QString caption;
        QString filterText; // program text: a client filter expression or a server condition
        int datum = 0;
    };
    using PrintHandler = std::function<void(TfrmEditGrid* editor)>;

    explicit TfrmEditGrid(TdmMainBASE* session = nullptr, QWidget* parent = nullptr);
    ~TfrmEditGrid() override;

    TdmMainBASE* session() const;

    // ---- Settings of the derived dialog
    // Keep the fetched rows between showings.
    bool KeepRows = false;
    // Re-read the rows at the next showing (true at creation; after the first showing: not KeepRows).
    bool ReloadOnShow = true;
    // Filters as the dataset's filter text (true) or as the server macro "filter" with a re-query.
    bool FilterInClient = true;
    // The column that identifies a row (Refresh returns to it).
    QString IdFieldName = QStringLiteral("id");

    int ParentId() const { return m_parentId; }
    TmyCustomSortFields& CustomSortFields() { return m_sortFields; }
    const QList<FilterEntry>& Filters() const { return m_filters; }
    bool FirstShowPending() const { return m_firstShowPending; }

    // Appends a filter entry and its caption to the drop-down.
    void AddFilter(const QString& caption, const QString& filterText = {}, int datum = 0);
    // Selects a filter entry and applies it (with the busy cursor).
    void ApplyFilter(int index);

    // Printing of the grid: the print button shows once a handler is set.
    void setPrintHandler(PrintHandler handler);

    // ---- Virtual steps
    // First showing: ReloadOnShow := not KeepRows.
    virtual void InitializeOnce();
    // The title of a printout: the default if given, else the caption.
    virtual QString GetPrintTitle(const QString& defaultTitle = {}) const;
    // The base adds "All" (no filter); derived dialogs add theirs after it.
    virtual void AddFilters();
    // Shows the rows of the parent (kNoParent: the rows as the SQL reads them) modally. Returns
    // 1 (Ok) or 2 (closed otherwise).
    virtual int Execute(int parentId);
    virtual int ExecuteAll();

    // Re-reads the rows, returns to the row with the same id and focuses the grid ("Refresh", F5).
    void RefreshGrid();
    // A click on a column title: the custom sort (ctrl: add the column as a further key).
    void TitleClicked(int section, bool ctrl);

    // ---- Controls
    QWidget* pnlTop = nullptr;
    QToolButton* btnPrintGrid = nullptr;
    QComboBox* cmbFilter = nullptr;
    DbNavigator* dbNavigator = nullptr;
    QSplitter* splitter = nullptr;
    QTableView* Grid = nullptr;
    QWidget* pnlEdit = nullptr; // editing controls of the derived dialog, below the grid
    QWidget* pnlBottom = nullptr;
    QPushButton* btnOk = nullptr;
    QAction* actRefreshGrid = nullptr;
    ClientDataset* adsMaster = nullptr;
    ClientDataset* adsTemp = nullptr;
    DataSource* dsMaster = nullptr;
    DatasetModel* gridModel = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void prepareShowing();
    void requery();
    void navigatorRefresh();
    void okPressed();
    void gridRowChanged(int row);
    void syncGridToDataset();

    QPointer<QObject> m_session; // the TdmMainBASE
    int m_parentId = kNoParent;
    QVariant m_lastParentId;
    bool m_firstShowPending = true;
    bool m_filtersAdded = false;
    bool m_syncing = false;
    QList<FilterEntry> m_filters;
    TmyCustomSortFields m_sortFields;
    PrintHandler m_print;
    QString m_savedActivity;
    bool m_activityReported = false;
};

} // namespace hb
