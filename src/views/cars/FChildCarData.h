// The base of every vehicle list (and of the users view): the master query conventions of a car list
// (the Security and SubFilter macros, key CarID), the "Find..." menu of filters, the "Sub Filter..."
// menu of preset conditions each view declares, the prompt with history and the filter dialog used to
// enter filter values, the application-wide remembered keys and the row counts on the main window's
// status bar.
//
// A view's SQL follows the pattern
//     Select * / from VW_HB_SOMETHING / Where :Security / And :SubFilter
// and its constructor adds its sub-filters in the order they are to appear:
//     AddSubFilter("Ready", "(Status_X = 1)");
//     AddSubFilter("-", {});
//     AddSubFilter("Held", "(Status_X = 2)");
// The first becomes the sub-filter of the first open; "All" ((1=1)) is appended after it and, in every
// view but "Users", applied at once.
//
// Filters: a list without MasterSqlTemplate (every list but Locate) filters its fetched rows in the
// client; with a template the filter re-queries the server with the template followed by the filter's
// WHERE text (CarFilter.h builds it with every typed value quoted).
#pragma once

#include "views/cars/CarFilter.h"
#include "views/data/FMDIChildData.h"

#include <QAction>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace hb {

class TdlgFilter;

// An entry of the "Sub Filter..." menu: the condition that becomes the SubFilter macro.
class TSubFilterMenuItem : public QAction
{
    Q_OBJECT
public:
    TSubFilterMenuItem(const QString& caption, const QString& whereText, const QString& hint, QObject* parent);

    QString WhereText;
    // The hint given when the entry was created, else its caption (without accelerator marks).
    QString hint() const;

private:
    QString m_hint;
};

class TfrmChildCarData : public TfrmMDIChildData
{
    Q_OBJECT
public:
    // Tags of the Find menu (DoFilter).
    enum FindTag
    {
        TagCarID = 101,
        TagVIN = 102,
        TagStockNo = 103,
        TagSeller = 104,
        TagSellerType = 105,
        TagOrganization = 106,
        TagPurchasedBy = 107,
        TagDomainID = 108,
        TagUserName = 512,
        TagEMailUser = 513
    };
    // The background of the filter label while a filter is active (0xB3FFFF, blue-green-red).
    static constexpr quint32 kActiveFilterColor = 0xB3FFFF;

    explicit TfrmChildCarData(TdmMainBASE* session, QWidget* parent = nullptr);
    ~TfrmChildCarData() override;

    // ---- Application-wide state of every car list of the session

    // The keys remembered by "Remember Selected Items" (sorted).
    static QStringList RememberedKeys();
    static void setRememberedKeys(const QStringList& keys);
    // The last CarID entered for a CarID search (empty: none yet).
    static QString LastCarID();
    static void setLastCarID(const QString& carId);
    // The separator last entered for "Copy Selected Items".
    static QString LastCopySeparator();

    // ---- Filter state (one active filter per view)

    int FilterType = CarFilter::None;
    QString FilterField;
    QString FilterValue1;
    QString FilterValue2;
    QDateTime FilterDateFrom;
    QDateTime FilterDateTo;
    QString FilterCaption = QStringLiteral("None");
    // Set only by a list that filters on the server: the master SQL a filter's WHERE text is appended to.
    QString MasterSqlTemplate;
    TSubFilterMenuItem* AllSubFilter = nullptr;
    // Column names the e-mail and fax functions read.
    QString EMailFieldName = QStringLiteral("EMail");
    QString FaxFieldName = QStringLiteral("FAX");

    // ---- Controls and actions of the car list

    QLabel* lblFilter = nullptr;
    QToolButton* btnFilter = nullptr;    // "Find..."
    QToolButton* btnSubFilter = nullptr; // "Sub Filter..."
    QMenu* PopMenu = nullptr;            // the Find menu; views add their own entries
    QMenu* popSubFilter = nullptr;

    QAction* itmFindNone = nullptr;
    QAction* itmFindSeller = nullptr;
    QAction* itmFindSellerType = nullptr;
    QAction* itmFindOrganization = nullptr;
    QAction* itmFindPurchasedBy = nullptr;
    QAction* itmFindDomainID = nullptr; // the menu entry of actFindByDomainID

    QAction* actFindCarID = nullptr;
    QAction* actFindLastCarID = nullptr;
    QAction* actFindCarVIN = nullptr;
    QAction* actFindStockNo = nullptr;
    QAction* actFindByDomainID = nullptr;
    QAction* actFindSelectedItems = nullptr;
    QAction* actFindNotSelectedItems = nullptr;
    QAction* actFindRememberedItems = nullptr;
    QAction* actFindBuyerBank = nullptr;
    QAction* actFindSellerBank = nullptr;
    QAction* actFindMake = nullptr;
    QAction* actFindModel = nullptr;
    QAction* actRememberSelected = nullptr;
    QAction* actCopySelected = nullptr;

    // ---- Filters

    // Sets and applies the view's filter. A value shorter than minLength clears the filter with
    // "Filter String Too Short!  Minimum Size is <n>"; a leading "~" turns type 3 into type 7. A filter
    // whose value a server-side WHERE text cannot take (a non-number for a numeric type, a bad date) is
    // refused with a message and the filter is cleared.
    void ApplyFilter(const QString& field, const QString& value1, const QString& caption, int minLength, int filterType,
                     const QString& value2 = {});
    // A Find-menu tag with its value(s) to ApplyFilter; views with more entries override it and call the
    // base for the tags they do not handle. Unknown tags clear the filter.
    virtual void DoFilter(int tag, const QString& value, const QString& value2 = {});
    // The active filter as one value.
    CarFilter currentFilter() const;
    // Whether the rows are filtered in the client now.
    bool clientFilterOn() const;

    // ---- Sub-filters

    using SubFilterHandler = std::function<void(TSubFilterMenuItem*)>;
    // Appends an entry to popSubFilter (or under parentEntry, which then gets a sub-menu). "-" makes a
    // separator. Without onClick the entry runs ApplySubFilter; owner (default: this view) bounds the
    // connection of onClick.
    TSubFilterMenuItem* AddSubFilter(const QString& caption, const QString& whereText, SubFilterHandler onClick = {},
                                     QObject* owner = nullptr, TSubFilterMenuItem* parentEntry = nullptr,
                                     const QString& hint = {});
    // Makes the entry the active sub-filter (button caption and hint; with a SubFilter parameter in the
    // master SQL: the macro, a refresh keeping the sort, the row counts).
    void ApplySubFilter(TSubFilterMenuItem* entry);
    TSubFilterMenuItem* activeSubFilter() const { return m_activeSubFilter; }
    // The entries of popSubFilter (top level, separators excluded), in menu order.
    QList<TSubFilterMenuItem*> subFilterEntries() const;

    // ---- Query conventions

    // Sets the macro when the master SQL has a parameter of that name; otherwise nothing.
    void SetMasterMacro(const QString& name, const QString& text);
    // The security condition of the master rows: the user's domain condition on DomainID.
    virtual QString GetSecurityMacro() const;

    // ---- Row counts

    // Shows the row counts on the main window's status bar: "All Rows: n", or with the client filter on
    // "p of n ( x.x% )". allRows forces the first form (activation).
    void ShowRowCounts(bool allRows = false);
    // The text last shown by ShowRowCounts.
    const QString& rowCountText() const { return m_rowCountText; }

    // ---- Find entries and key lists (also reachable by the menu)

    // The prompt of a Find entry: "Enter " + caption, history section = the tag. nullopt: cancelled.
    std::optional<QString> PromptForValue(int tag, const QString& caption);
    // Prompt (or LastCarID) and filter for a tag of the prompt entries.
    void FindByPrompt(int tag, const QString& caption);
    void FindLastCarID();
    void FindPurchasedBy();
    void FindSelectedItems();
    void FindNotSelectedItems();
    void FindRememberedItems();
    // A column search through the filter dialog's Value page (upper-cased entry, 3 contains, minimum 3).
    void FindByValuePage(const QString& column, const QString& label);
    void RememberSelectedItems();
    void CopySelectedItems();
    // The buyer lookup query of "Cars Purchased By...".
    static QString buyerLookupSql();
    // The selected rows' keys as text, in selection order.
    QStringList selectedKeyTexts();

    // ---- Steps of the data view base

    void BeforeMasterOpen() override;
    void MasterOpened() override;
    void LoadAllGridLayouts() override;
    // Re-reads the current vehicle by key (one row) and copies the changed columns into the row.
    void RefreshCurrentRecord() override;
    void activateView() override;

    // ---- The car list's keyed update and load-board messages (FChildCarDataWorkflow.cpp)

    bool RunKeyedUpdate(const QString& title, const QString& text, bool removeRow, bool refresh,
                        const QString& statementFormat);
    void AddLoadBoardListing(QStringList& message);
    void SendLoadBoardUpdate(const QStringList& message);
    void SendLoadBoardUpdate(const QString& messageText);

signals:
    // A filter was applied (also "None").
    void filterApplied();

protected:
    // The edit dialog a privileged user or an administrator gets in a view without one (the vehicle QA
    // dialog). None exists yet: the base returns null and Edit stays as the view set it.
    virtual TfrmEditBase* privilegedEditDialog();
    // Whether the logged-in user may have the vehicle QA edit dialog in every car list.
    static bool privilegedEditUser();
    // A new filter dialog on the session's connection.
    TdlgFilter* newFilterDialog();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFilterControls();
    void buildFindMenu();
    void aboutToShowFindMenu();
    void showFilterLabel();
    void clearFilterLabelClicked();
    void setSubFilterButton(TSubFilterMenuItem* entry);

    TSubFilterMenuItem* m_activeSubFilter = nullptr;
    QString m_rowCountText;
};

} // namespace hb
