// The base of every list view: a job view that shows the rows of one server query (the master rows) in
// gridMain, optionally a second query (the detail rows), and offers actions on the selected rows.
//
// It decides when the master query runs (first activation, a refresh after the view has been in the
// background), keeps each user's grid layout, sorts the fetched rows by clicked column titles, paints
// rows by the view's highlight rules, enables actions by the selection, swallows actions that are
// hidden, keeps a history of repeatable actions and offers the generic Add / Edit / Delete.
//
// Declaring a view:
//     class TfrmSomething : public TfrmMDIChildData {
//         TfrmSomething(TdmMainBASE* s) : TfrmMDIChildData(s) {
//             setObjectName("frmSomething");   // names the grid layout and the security form
//             setWindowTitle("Something");     // the job tab
//             adsMaster->setSql("Select * from VW_SOMETHING");
//             KeyFieldName = "CarID";
//             AddGridHighlight("STATUS", "Hold", TksGridHighLight::kEquals, 0x0000FF, 0x000080, 0, 0xFFFFFF);
//             QAction* a = newAction("actDoIt", "Do It", "Action", QKeySequence("Ctrl+D"), 1,
//                                    [this] { doIt(); });
//             setUpdateRule(a, ActionUpdate::AtLeastOne);
//             mnuAction->addAction(a);
//         }
//     };
// An action's work always runs through the gate: give it with newAction or setExecute, never by
// connecting to QAction::triggered directly.
#pragma once

#include "DataGrid.h"
#include "shell/frame/FMDIChildBase.h"
#include "views/data/CustomSort.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QToolButton;

namespace hb {

class ClientDataset;
class TdmMainBASE;
class TfrmEditBase;
class TfrmMainBase;

class TfrmMDIChildData : public TfrmMDIChildBase
{
    Q_OBJECT
public:
    // The default interval of the background refresh timer; the installation INI may set another in
    // section "Session", key "ViewRefreshMs".
    static constexpr int kDefaultRefreshMs = 180000;

    // The enabling rules an action can be given.
    enum class ActionUpdate
    {
        Dataset,                // visible and the master rows are open
        SharedDataset,          // the same
        OnlyOne,                // visible and exactly one row in the selection list
        SharedOnlyOne,          // the same
        AtLeastOne,             // visible and at least one row in the selection list
        SharedAtLeastOne,       // the same
        SharedOnlyOne_Managers, // exactly one row selected; visibility not tested
        NoSale_Managers,        // exactly one selected, current row Closed = 99 and UserID = Sale_User
        RepeatClear,            // the repeat history is not empty
        Always                  // always enabled
    };
    // A custom rule: returns the Enabled state.
    using UpdateRule = std::function<bool(QAction*)>;

    explicit TfrmMDIChildData(TdmMainBASE* session, QWidget* parent = nullptr);
    ~TfrmMDIChildData() override;

    TdmMainBASE* session() const;
    // The main window the view is shown in (null when it is shown on its own, as in tests).
    TfrmMainBase* mainWindow() const;

    // ---- Components (derived views refer to them by these names)

    ClientDataset* adsMaster = nullptr;
    ClientDataset* adsDetail = nullptr;
    TDataGrid* gridMain = nullptr;
    QTimer* tmrRefresh = nullptr;
    QWidget* pnlTop = nullptr;
    QWidget* pnlTopInside = nullptr; // QHBoxLayout: views add their tool buttons here
    QWidget* pnlTopRight = nullptr;
    QToolButton* btnRepeatLastAction = nullptr;
    QToolButton* btnRepeatAllActions = nullptr;
    QMenu* popRepeat = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* mnuAction = nullptr; // "&Action"
    QObject* ActionList1 = nullptr;

    QAction* actAdd = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDelete = nullptr;
    QAction* actRefreshData = nullptr;
    QAction* actRepeatLastAction = nullptr;
    QAction* actRepeatAllActions = nullptr;
    QAction* actRepeatClear = nullptr;
    QAction* actClearGridLayout = nullptr;

    // ---- Fields

    QString TableName;    // the table Delete removes a row from; the noun of a record
    QString KeyFieldName; // the column that identifies a master row; empty: no key
    QVariant RememberedKey;
    TfrmEditBase* EditDialog = nullptr; // not owned
    bool LayoutLoaded = false;
    TmyCustomSortFields CustomSortFields;
    bool RefreshDue = false;
    QList<QPointer<QAction>> RepeatHistory; // most recent first
    bool Replaying = false;
    QString PreviousActivity;

    // A further menu of the view, merged into the main window's menu bar while the view is active.
    QMenu* addViewMenu(const QString& title);

    // ---- Virtual steps

    QString GetRecordKindName() const override;
    // Once, just before the master rows are opened for the first time.
    virtual void PrepareFirstOpen();
    virtual void RememberCurrentKey();
    // Moves to the row whose key equals RememberedKey; stays put when there is none.
    virtual void ReturnToRememberedKey();
    // After an edit dialog closed with OK; nothing in the base.
    virtual void RefreshCurrentRecord();
    virtual void LoadAllGridLayouts();
    virtual void SaveAllGridLayouts();
    virtual void SaveGridLayout(TDataGrid* grid);
    virtual void LoadGridLayout(TDataGrid* grid);
    // Re-runs the master query; keepSort false drops the custom sort.
    virtual void RefreshData(bool keepSort);
    // Sorts the fetched rows of the dataset by CustomSortFields, keeping the current key.
    virtual void ApplyCustomSort(ClientDataset* dataset);
    virtual QString GetKeyFieldName() const;
    // The fields of gridMain's visible columns in the order shown.
    virtual QStringList GetVisibleFieldList() const;
    // Re-opens the detail rows when they are open.
    virtual void RefreshDetail();
    // Before every open of the master rows (macros) and after it (row counts, first row selected).
    virtual void BeforeMasterOpen();
    virtual void MasterOpened();

    // Opens the master rows (busy cursor, layouts, MasterOpened); HbError from the server propagates.
    void openMaster();
    bool masterOpen() const;

    // ---- Activation (the main window calls these; tests may too)

    void activateView() override;
    void deactivateView() override;
    bool isActiveView() const { return m_active; }

    // ---- Actions and the gate

    // A new action under ActionList1, added to the view (its shortcut works while the focus is in the
    // view). tag > 0 marks it repeatable. onExecute runs through the gate.
    QAction* newAction(const QString& name, const QString& caption, const QString& category,
                       const QKeySequence& shortcut = {}, int tag = 0, std::function<void()> onExecute = {});
    // Takes an action created elsewhere into the list and the gate.
    void registerAction(QAction* action, const QString& category, int tag = 0);
    void setExecute(QAction* action, std::function<void()> onExecute);
    static QString actionCategory(const QAction* action);
    static int actionTag(const QAction* action);
    static void setActionTag(QAction* action, int tag);
    // The gate: runs before every action of the view; hidden actions are swallowed.
    void ActionList1Execute(QAction* action);

    // ---- Enabling rules

    void setUpdateRule(QAction* action, ActionUpdate rule);
    void setUpdateRule(QAction* action, UpdateRule rule);
    // Applies the rule of one action / of every action (also done whenever the selection, the rows or
    // the history change, and twice a second while the view is active).
    void updateAction(QAction* action);
    void updateActions();
    bool ActionUpdate_Dataset(QAction* action) const;
    bool ActionUpdate_OnlyOne(QAction* action) const;
    bool ActionUpdate_AtLeastOne(QAction* action) const;
    bool ActionUpdate_SharedOnlyOne_Managers(QAction* action) const;
    bool ActionUpdate_NoSale_Managers(QAction* action) const;
    bool actRepeatClearUpdate(QAction* action) const;

    // ---- Selection

    int selectedCount() const;
    // Runs callback once per selected row (cursor on the row). progressFormat ("Printing %d of %d") goes
    // to the main window's first status panel; errors stop the loop and give false.
    bool ForEachSelected(const QString& progressFormat, bool suspendPaint, const std::function<void()>& callback);
    void GetSelectedKeys(QList<qint64>& keys);
    QString GetSelectedKeysText();

    // ---- Sorting

    // A click on a column title of a grid of this view (ctrl: Ctrl held).
    void gridTitleClick(TDataGrid* grid, int column, bool ctrl);
    // Makes a grid's title clicks sort (gridMain is connected by the base).
    void connectCustomSort(TDataGrid* grid);

    // ---- Highlight rules

    // The colours of one master row by GridHighlights (evaluated once per row per paint).
    RowColors evaluateHighlights(int row, int column);
    // How many rows were evaluated since the view was created (for measurements).
    qint64 highlightEvaluations() const { return m_highlightEvaluations; }

    // ---- Repeat history

    // A replayed action that fails is reported and shown as on its first run; the replay stops there.
    void RepeatLastAction();
    void RepeatAllActions();
    void ClearRepeatHistory();
    QString repeatLastHint() const;
    QString repeatAllHint() const;

    // ---- Base actions

    void actAddExecute();
    void actEditExecute();
    void actDeleteExecute();
    void actClearGridLayoutExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions();
    void buildPanels();
    void refreshTimerFired();
    void recordRepeat(QAction* action);
    void repeatHistoryChanged();
    bool runReplay(QAction* action);
    void mergeMenus(bool in);
    void showHighlightError(const QString& text);
    bool viewKey(QKeyEvent* event) const;

    QPointer<TdmMainBASE> m_session;
    QHash<QAction*, UpdateRule> m_rules;
    QHash<QAction*, std::function<void()>> m_handlers;
    QList<QAction*> m_mergedMenus;
    QTimer* m_updateTimer = nullptr;
    bool m_active = false;
    bool m_activityReported = false;
    bool m_closing = false;
    bool m_destroying = false;
    bool m_firstOpenDone = false;
    bool m_replayFailed = false;
    bool m_highlightsChecked = false;
    qint64 m_highlightEvaluations = 0;
    QStringList m_shownHighlightErrors;
};

} // namespace hb
