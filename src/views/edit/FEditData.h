// The record editor base: one master dataset read by its parameter "Key", creation of a new record, and
// the user's activity while the dialog is active.
//
//     class TdlgEditCarrier : public TfrmEditData {
//     public:
//         explicit TdlgEditCarrier(TdmMainBASE* session, QWidget* parent = nullptr)
//             : TfrmEditData(session, parent) {
//             setObjectName("dlgEditCarrier");
//             setWindowTitle(tr("Carrier"));
//             adsMaster->setSql("select * from carriers where id = :Key");
//             adsMaster->setUpdateTable("carriers");
//             adsMaster->setPrimeFields({"id"});
//             DataForm form(dsMaster, pnlClient);
//             form.lineEdit(tr("&Name:"), "name");
//         }
//     protected:
//         void InitNewRecord() override { adsMaster->fieldByName("id").setAsInteger(nextId()); }
//     };
#pragma once

#include "FEditBase.h"

namespace hb {

class TfrmEditData : public TfrmEditBase
{
    Q_OBJECT
public:
    static const QString& activityHintPrefix();

    explicit TfrmEditData(TdmMainBASE* session = nullptr, QWidget* parent = nullptr);
    ~TfrmEditData() override;

    // The master dataset (the first managed dataset); its SQL has the parameter "Key".
    ClientDataset* adsMaster = nullptr;

    // The activity that was current when the dialog was activated (reported again after it closed).
    const QString& savedActivity() const { return m_savedActivity; }

    // A new record: opens the master, inserts a row and lets InitNewRecord fill it; a filled row is
    // posted and its first prime field becomes the key. Then the parameter "Key" := Key.
    void LoadRecord() override;
    // Opens the record; a new record that InitNewRecord left empty gets a fresh row to fill in.
    void OpenRecord() override;
    // Reports the saved activity again, then closes as the base does.
    void AfterClose(int modalResult) override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated();

    QString m_savedActivity;
    bool m_activityReported = false;
    QString m_savedHint;
    QWidget* m_hintPanel = nullptr;
};

// Sets a dataset parameter from a variant: null, integer, float, date-time or text.
void setParamValue(ClientDataset* dataset, const QString& name, const QVariant& value);

} // namespace hb
