// The base of every edit dialog: OK / Cancel / "&All" buttons, a list of datasets that are opened,
// posted and cancelled together, validation before closing and the undo of a half-created record on
// Cancel. Modal through the dialogue service (Execute) or modeless (ShowModeless).
//
// A derived dialog adds its datasets with AddManagedDataSet, puts its controls on pnlClient (see
// DataControls.h for controls bound to dataset fields) and overrides the virtual steps it needs:
//     bool Validate() override {
//         if (name->text().isEmpty()) AddValidationError(tr("Name is required"));
//         return ValidationErrors().size() == 1;   // the first line is the heading
//     }
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class QPushButton;
class QTableView;
class QWidget;

namespace hb {

class ClientDataset;
class DataSource;
class TdmMainBASE;

class TfrmEditBase : public QDialog
{
    Q_OBJECT
public:
    // Modal results; Execute returns one of them.
    enum Result
    {
        ResultOk = 1,
        ResultCancel = 2,
        ResultAll = 8
    };
    static constexpr int kButtonGap = 4;
    // The heading line of the validation message.
    static const QString& validationHeading();

    // session may be null (dialogs without server datasets, tests); it supplies the socket of the
    // datasets of derived dialogs and the activity reports.
    explicit TfrmEditBase(TdmMainBASE* session = nullptr, QWidget* parent = nullptr);
    ~TfrmEditBase() override;

    TdmMainBASE* session() const;

    // The record being edited: empty for a new record until it is created.
    QVariant Key() const { return m_key; }
    bool IsNew() const { return m_isNew; }
    // The dialog was closed with "&All": the calling list re-queries all rows.
    bool NeedsFullRefresh() const { return m_needsFullRefresh; }
    bool FirstShowPending() const { return m_firstShowPending; }
    // The dialog is shown through ShowModeless (not waited for).
    bool isModeless() const { return m_modeless; }

    const QList<ClientDataset*>& ManagedDataSets() const { return m_managed; }
    // Appends a dataset (not owned); returns its index.
    int AddManagedDataSet(ClientDataset* dataset);
    const QStringList& ValidationErrors() const { return m_validationErrors; }
    void AddValidationError(const QString& text);
    // Validates and, when that passes, closes with the result (modal) or finishes the modeless dialog.
    void CloseWithResult(int result);

    // ---- The steps, in this order

    // Runs once, at the first showing.
    virtual void InitializeOnce();
    // Runs when the dialog is released (release(), deleteLater, the end of a modeless showing). A dialog
    // deleted directly cannot reach this from the base's destructor: tidy up in the destructor as well.
    virtual void FinalizeDialog();
    // Stores / restores the width of each column of the grid under the program's settings root, subkey
    // "<dialog name>_<grid name>", one integer per field name; only widths above 0 are applied.
    virtual void SaveColumnWidths(QTableView* grid);
    virtual void LoadColumnWidths(QTableView* grid);
    // Prepares the record before the datasets open; nothing in this base.
    virtual void LoadRecord();
    // Opens the record: re-opens every managed dataset in list order with the busy cursor.
    virtual void OpenRecord();
    // Fills a freshly inserted record; nothing in this base.
    virtual void InitNewRecord();
    // After the dialog closed: posts the managed datasets unless cancelled; on Cancel of a new record
    // the row created for it is deleted again (errors ignored).
    virtual void AfterClose(int modalResult);
    virtual void AfterCloseDone();
    // True in the base; derived dialogs add lines with AddValidationError and return false.
    virtual bool Validate();
    // All lines in one message.
    virtual void ShowValidationErrors();
    virtual void RefreshManagedDataSets();
    virtual void CancelManagedDataSets();
    virtual void PostManagedDataSets();
    virtual void CloseManagedDataSets();
    // Key and new-record flag, LoadRecord, OpenRecord, then the dialog modally (through the dialogue
    // service), AfterClose and AfterCloseDone. Returns ResultOk, ResultCancel or ResultAll.
    virtual int Execute(const QVariant& key, bool isNew);
    // The same preparation, then shows the dialog without waiting; closing finishes and releases it.
    virtual void ShowModeless(const QVariant& key, bool isNew);

    // FinalizeDialog, then deleteLater.
    void release();

    // ---- Controls
    QWidget* pnlBottom = nullptr;
    QPushButton* btnOk = nullptr;      // "OK", default button
    QPushButton* btnCancel = nullptr;  // "Cancel"
    QPushButton* btnAnother = nullptr; // "&All", hidden unless a derived dialog shows it
    QWidget* pnlClient = nullptr;      // the editing controls
    DataSource* dsMaster = nullptr;    // the edited record

    // Places the buttons from the right edge of the bottom panel (also done on every showing).
    void placeButtons();

protected:
    void setKey(const QVariant& key) { m_key = key; }
    void setIsNew(bool isNew) { m_isNew = isNew; }
    void setNeedsFullRefresh(bool on) { m_needsFullRefresh = on; }

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // Escape and the window's close button act as Cancel.
    void reject() override;

private:
    void prepare(const QVariant& key, bool isNew);
    void runInitializeOnce();
    void cancelPressed();
    void allPressed();
    void finishModeless(int result);

    QPointer<QObject> m_session; // the TdmMainBASE
    QVariant m_key;
    bool m_isNew = false;
    bool m_needsFullRefresh = false;
    bool m_firstShowPending = true;
    bool m_modeless = false;
    bool m_finalized = false;
    QList<ClientDataset*> m_managed;
    QStringList m_validationErrors;
};

} // namespace hb
