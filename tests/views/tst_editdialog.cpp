// The record editor base against the real server: a small fee schedule dialog creates, validates,
// posts and cancels rows of car_buyer_fee_schedule; modal runs are scripted, the modeless one is shown.
#include "editdialog_session.h"

#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "views/edit/DataControls.h"
#include "views/edit/DataSource.h"
#include "views/edit/FEditData.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

namespace {

// A domain no demo row uses: every schedule of this test belongs to it.
constexpr int kDomain = 97531;

// A minimal edit dialog over one car_buyer_fee_schedule row chosen by :Key. Its overrides count or
// record each hook call, so the tests can check when the base class invokes them and with what
// result.
class TdlgTestSchedule : public hb::TfrmEditData
{
public:
    // The constructor selects the row by :Key, posts changes to car_buyer_fee_schedule with id as
    // the prime field, and binds edName to the name field through a DataForm on pnlClient.
    explicit TdlgTestSchedule(hb::TdmMainBASE* session) : TfrmEditData(session)
    {
        // ScriptedDialogs matches each expectDialog in this test against this object name.
        setObjectName(QStringLiteral("dlgTestSchedule"));
        // modelessDialog expects the session activity text, and the panel hint, to be built from
        // exactly this title.
        setWindowTitle(QStringLiteral("Fee Schedule"));
        adsMaster->setSql(QStringLiteral("select id, domain_id, name from car_buyer_fee_schedule where id = :Key"));
        adsMaster->setUpdateTable(QStringLiteral("car_buyer_fee_schedule"));
        adsMaster->setPrimeFields({QStringLiteral("id")});
        hb::DataForm form(dsMaster, pnlClient);
        edName = form.lineEdit(QStringLiteral("&Name:"), QStringLiteral("name"));
    }

    hb::DbLineEdit* edName;
    // InitNewRecord writes this name into a new row, and newRecord expects it both on the server
    // and in edName while the dialog is open.
    QString newName = QStringLiteral("editdialog new");
    // When false, InitNewRecord leaves the new row blank; newRecordLeftEmptyByTheDialog uses this
    // to check the row is still editable.
    bool fillNew = true;
    // The tests expect this to stay at 1 even when the same dialog object is executed again.
    int initializeCount = 0;
    // Holds one entry per AfterCloseDone call, each being result() at that moment; newRecord
    // expects exactly one entry after one run.
    QList<int> afterCloseResults;
    // It is null unless a test sets it; FinalizeDialog increments it only when set.
    int* finalizeCount = nullptr; // outlives the dialog

protected:
    void InitializeOnce() override { ++initializeCount; }
    // Fills a new row with the next sequence value as id, kDomain as domain and newName. The row
    // gets a real key this way, and cleanupTestCase can find it by domain.
    void InitNewRecord() override
    {
        if (!fillNew)
            return;
        // rowAsText returns text, so the id is converted with toLongLong; a non-numeric answer
        // would become 0.
        const QString id = session()->rowAsText(QStringLiteral("select seq_car_buyer_fee_schedule.nextval from dual"));
        adsMaster->fieldByName(QStringLiteral("id")).setAsInteger(id.toLongLong());
        adsMaster->fieldByName(QStringLiteral("domain_id")).setAsInteger(kDomain);
        adsMaster->fieldByName(QStringLiteral("name")).setAsString(newName);
    }
    // Checks the trimmed text of edName. An empty name adds both messages, "Name is required" and
    // then "Name is too short", because an empty string is also shorter than 3. A two-character
    // name adds only the second message.
    bool Validate() override
    {
        const QString name = edName->text().trimmed();
        if (name.isEmpty())
            AddValidationError(QStringLiteral("Name is required"));
        if (name.size() < 3)
            AddValidationError(QStringLiteral("Name is too short"));
        return ValidationErrors().size() == 1;
    }
    // This records result() as it stands when AfterCloseDone runs.
    void AfterCloseDone() override { afterCloseResults.append(result()); }
    void FinalizeDialog() override
    {
        if (finalizeCount)
            ++*finalizeCount;
    }
};

// Replaces the edit's text through key events: select all, Backspace to remove the selection, then
// type. With empty text only the clearing happens, which leaves the edit empty as
// failedValidationKeepsTheDialogOpen needs.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

// Each test creates its rows either in kDomain or with a name starting with "editdialog", so that
// cleanupTestCase can remove them all.
class TestEditDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void newRecord_data();
    void newRecord();
    void newRecordLeftEmptyByTheDialog();
    void existingRecordCancelPostsNothing();
    void failedValidationKeepsTheDialogOpen();
    void allAsksForAFullRefresh();
    void serverRefusalKeepsTheDialogOpen();
    void modelessDialog();
    void columnWidths();

private:
    // The session comes from m_env; cleanupTestCase checks it for null before using it.
    hb::TdmMainBASE* session() const { return m_env.session(); }
    // Reads the name straight from the server by id, without going through the dialog. The tests
    // compare it with an empty QString to show that a row no longer exists.
    QString serverName(const QVariant& id) const
    {
        return session()->rowAsText(
            QStringLiteral("select name from car_buyer_fee_schedule where id = %1").arg(id.toLongLong()));
    }
    // Inserts a row outside any dialog, with the next sequence id and kDomain. The name is pasted
    // into the SQL literal as it is, so it must not contain a single quote.
    qint64 createSchedule(const QString& name)
    {
        const qint64 id =
            session()->rowAsText(QStringLiteral("select seq_car_buyer_fee_schedule.nextval from dual")).toLongLong();
        session()->execute(QStringLiteral("insert into car_buyer_fee_schedule (id, domain_id, name) values (%1, %2, "
                                          "'%3')")
                               .arg(id)
                               .arg(kDomain)
                               .arg(name));
        return id;
    }

    hbtest::EditDialogSession m_env;
};

void TestEditDialog::initTestCase()
{
    QString error;
    // Qt Test runs no test function when initTestCase fails, so a server that cannot be started
    // stops the whole suite here.
    QVERIFY2(m_env.start(&error), qPrintable(error));
}

void TestEditDialog::cleanupTestCase()
{
    // Deleting by the name prefix as well catches the blank rows of newRecordLeftEmptyByTheDialog,
    // which carry no domain. arg only replaces %1, so the doubled % reaches the SQL unchanged, and
    // in LIKE both act as wildcards.
    if (session())
        session()->execute(QStringLiteral("delete from car_buyer_fee_schedule where domain_id = %1 or name like "
                                          "'editdialog%%'")
                               .arg(kDomain));
    // Stopped only after the cleanup query, which needs the running session.
    m_env.stop();
}

void TestEditDialog::newRecord_data()
{
    // The close column selects how the script ends the run; expected is Execute's result: 1 for OK
    // and 2 for every cancelling path.
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK keeps the row with the typed name") << "ok" << 1;
    QTest::newRow("Cancel removes the created row") << "cancel" << 2;
    QTest::newRow("Escape is Cancel") << "escape" << 2;
    // The script returns QDialog::Rejected (0) without touching the dialog, yet Execute is still
    // expected to give 2, as it does for Cancel.
    QTest::newRow("nobody answering is Cancel") << "unanswered" << 2;
}

void TestEditDialog::newRecord()
{
    QFETCH(QString, close);
    QFETCH(int, expected);
    TdlgTestSchedule dlg(session());
    QVariant keyInside;
    QString nameOnServerInside, shownName;
    hb::ScriptedDialogs dialogs;
    // The handler runs while the modal dialog is open, so the key, the server name and the shown
    // name are captured in the middle of the run.
    dialogs.expectDialog(QStringLiteral("dlgTestSchedule"), [&](QDialog* d) {
        auto* e = static_cast<TdlgTestSchedule*>(d);
        keyInside = e->Key();
        nameOnServerInside = serverName(keyInside);
        shownName = e->edName->text();
        if (close == u"ok") {
            typeInto(e->edName, QStringLiteral("editdialog typed"));
            e->btnOk->click();
        } else if (close == u"cancel") {
            e->btnCancel->click();
        } else if (close == u"escape") {
            QTest::keyClick(e, Qt::Key_Escape);
        } else {
            return int(QDialog::Rejected);
        }
        return e->result();
    });
    // No key and the new flag set: the dialog creates the row itself through InitNewRecord.
    const int result = dlg.Execute(QVariant(), true);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(result, expected);
    QVERIFY(dlg.IsNew());
    // The row existed on the server while the dialog was open and was read back by its key.
    QVERIFY(keyInside.isValid() && !keyInside.isNull());
    QCOMPARE(dlg.Key(), keyInside);
    QCOMPARE(nameOnServerInside, QStringLiteral("editdialog new"));
    QCOMPARE(shownName, QStringLiteral("editdialog new"));
    QCOMPARE(dlg.initializeCount, 1);
    QCOMPARE(dlg.afterCloseResults.size(), 1);
    // After OK the row carries the typed name. After any cancelling path serverName is empty,
    // because the created row was removed.
    QCOMPARE(serverName(keyInside), expected == 1 ? QStringLiteral("editdialog typed") : QString());
    QCOMPARE(dlg.adsMaster->state(), hb::ClientDataset::State::Browse);

    // The dialog is reused: the next run starts afresh and InitializeOnce does not run again.
    hb::ScriptedDialogs again;
    again.expectDialog(QStringLiteral("dlgTestSchedule"), [](QDialog* d) {
        static_cast<hb::TfrmEditBase*>(d)->btnCancel->click();
        return d->result();
    });
    QCOMPARE(dlg.Execute(QVariant(), true), 2);
    QVERIFY2(again.verify(), qPrintable(again.report()));
    QCOMPARE(dlg.initializeCount, 1);
    // The reused dialog takes a fresh key on every run, and the cancelled row from that run is
    // gone as well.
    QVERIFY(dlg.Key() != keyInside);
    QCOMPARE(serverName(dlg.Key()), QString());
}

void TestEditDialog::newRecordLeftEmptyByTheDialog()
{
    // A dialog that fills nothing in still gets a row to type into; OK writes it, Cancel leaves nothing.
    for (const bool ok : {false, true}) {
        const QString name = ok ? QStringLiteral("editdialog blank ok") : QStringLiteral("editdialog blank cancel");
        TdlgTestSchedule dlg(session());
        dlg.fillNew = false;
        bool editable = false;
        hb::ScriptedDialogs dialogs;
        dialogs.expectDialog(QStringLiteral("dlgTestSchedule"), [&](QDialog*) {
            // This is captured before typing, to show that the blank row is editable.
            editable = !dlg.edName->isReadOnly();
            typeInto(dlg.edName, name);
            (ok ? dlg.btnOk : dlg.btnCancel)->click();
            return dlg.result();
        });
        QCOMPARE(dlg.Execute(QVariant(), true), ok ? 1 : 2);
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
        QVERIFY(editable);
        // With fillNew off no id is set, so the key stays null even after OK has written the row.
        // The row is therefore found by its name instead.
        QVERIFY(dlg.Key().isNull());
        const QString count = session()->rowAsText(
            QStringLiteral("select count(*) from car_buyer_fee_schedule where name = '%1'").arg(name));
        QCOMPARE(count, ok ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void TestEditDialog::existingRecordCancelPostsNothing()
{
    const qint64 id = createSchedule(QStringLiteral("editdialog existing"));
    TdlgTestSchedule dlg(session());
    bool wasEditing = false;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("dlgTestSchedule"), [&](QDialog*) {
        typeInto(dlg.edName, QStringLiteral("editdialog changed"));
        // Typing into edName puts the dataset into Edit. After Cancel it is back in Browse and
        // edName shows the server value again.
        wasEditing = dlg.adsMaster->state() == hb::ClientDataset::State::Edit;
        dlg.btnCancel->click();
        return dlg.result();
    });
    QCOMPARE(dlg.Execute(id, false), 2);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(wasEditing);
    QCOMPARE(dlg.adsMaster->state(), hb::ClientDataset::State::Browse);
    // Nothing was written and the record was not deleted.
    QCOMPARE(serverName(id), QStringLiteral("editdialog existing"));
    QCOMPARE(dlg.edName->text(), QStringLiteral("editdialog existing"));
}

void TestEditDialog::failedValidationKeepsTheDialogOpen()
{
    const qint64 id = createSchedule(QStringLiteral("editdialog to validate"));
    TdlgTestSchedule dlg(session());
    int resultAfterFailedOk = -1;
    QString textAfterFailedOk;
    hb::ScriptedDialogs dialogs;
    dialogs
        .expectDialog(QStringLiteral("dlgTestSchedule"),
                      [&](QDialog*) {
                          // With empty text Validate adds both messages, so OK must not close the
                          // dialog.
                          typeInto(dlg.edName, QString());
                          dlg.btnOk->click();
                          // A result of 0 means the dialog is still open after the refused OK.
                          resultAfterFailedOk = dlg.result();
                          textAfterFailedOk = dlg.edName->text();
                          typeInto(dlg.edName, QStringLiteral("editdialog valid"));
                          dlg.btnOk->click();
                          return dlg.result();
                      })
        .expectMessage(hb::DialogKind::Error, hb::TfrmEditBase::validationHeading());
    QCOMPARE(dlg.Execute(id, false), 1);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(resultAfterFailedOk, 0);
    QCOMPARE(textAfterFailedOk, QString());
    // One message with every line, the heading first.
    QList<hb::DialogRequest> errors;
    for (const auto& r : dialogs.shown())
        if (r.kind == hb::DialogKind::Error)
            errors.append(r);
    QCOMPARE(errors.size(), 1);
    // The heading comes first, then each message on its own line in the order Validate added them.
    QCOMPARE(errors.first().text,
             QStringLiteral("Record Not Validated Because: \nName is required\nName is too short"));
    QCOMPARE(serverName(id), QStringLiteral("editdialog valid"));
}

void TestEditDialog::allAsksForAFullRefresh()
{
    const qint64 id = createSchedule(QStringLiteral("editdialog all"));
    TdlgTestSchedule dlg(session());
    // btnAnother is shown explicitly before the run.
    dlg.btnAnother->show();
    hb::ScriptedDialogs dialogs;
    dialogs
        .expectDialog(QStringLiteral("dlgTestSchedule"),
                      [&](QDialog*) {
                          typeInto(dlg.edName, QStringLiteral("editdialog all changed"));
                          // Another posts the edit and opens the dialog again, which is why a
                          // second expectDialog is needed. Execute still returns 8 even though
                          // that second run ends with Cancel.
                          dlg.btnAnother->click();
                          return dlg.result();
                      })
        .expectDialog(QStringLiteral("dlgTestSchedule"), [&](QDialog*) {
            dlg.btnCancel->click();
            return dlg.result();
        });
    QCOMPARE(dlg.Execute(id, false), 8);
    QVERIFY(dlg.NeedsFullRefresh());
    QCOMPARE(serverName(id), QStringLiteral("editdialog all changed"));
    // The flag belongs to one run.
    QCOMPARE(dlg.Execute(id, false), 2);
    QVERIFY(!dlg.NeedsFullRefresh());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestEditDialog::serverRefusalKeepsTheDialogOpen()
{
    // A value the server refuses (the name column is 64 characters) is reported while the dialog is
    // still open, and what was typed stays there to be corrected.
    const qint64 id = createSchedule(QStringLiteral("editdialog refused"));
    TdlgTestSchedule dlg(session());
    int resultAfterRefusal = -1;
    QString textAfterRefusal;
    // These 80 characters exceed the 64-character column, so the refusal comes from the server,
    // not from Validate, which accepts any name of 3 or more characters.
    const QString tooLong(80, QLatin1Char('x'));
    hb::ScriptedDialogs dialogs;
    dialogs
        .expectDialog(QStringLiteral("dlgTestSchedule"),
                      [&](QDialog*) {
                          typeInto(dlg.edName, tooLong);
                          dlg.btnOk->click();
                          resultAfterRefusal = dlg.result();
                          textAfterRefusal = dlg.edName->text();
                          typeInto(dlg.edName, QStringLiteral("editdialog accepted"));
                          dlg.btnOk->click();
                          return dlg.result();
                      })
        .expectMessage(hb::DialogKind::Error, QString());
    QCOMPARE(dlg.Execute(id, false), 1);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // Result 0 and the untouched text show that the dialog stayed open with the refused value
    // still in it.
    QCOMPARE(resultAfterRefusal, 0);
    QCOMPARE(textAfterRefusal, tooLong);
    QCOMPARE(serverName(id), QStringLiteral("editdialog accepted"));
}

void TestEditDialog::modelessDialog()
{
    const qint64 id = createSchedule(QStringLiteral("editdialog modeless"));
    // This prior activity must be saved by the dialog and given back when the dialog is closed
    // with OK.
    session()->reportActivity(QStringLiteral("Need Transport"));
    int finalized = 0;
    // A QPointer turns null once the dialog is deleted, which lets the test observe its release
    // after OK.
    QPointer<TdlgTestSchedule> dlg = new TdlgTestSchedule(session());
    dlg->finalizeCount = &finalized;
    dlg->resize(400, 200);
    // ShowModeless returns at once, so the checks that follow run against the live, visible
    // dialog.
    dlg->ShowModeless(id, false);
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->isModeless());
    QCOMPARE(dlg->initializeCount, 1);
    QCOMPARE(dlg->edName->text(), QStringLiteral("editdialog modeless"));

    // Activated, the dialog is the user's activity.
    QTRY_COMPARE(session()->activityText(), QStringLiteral("Fee Schedule"));
    QCOMPARE(dlg->savedActivity(), QStringLiteral("Need Transport"));

    // Buttons from the right edge of the bottom panel, 4 pixels apart.
    const int w = dlg->pnlBottom->width();
    // right() + 1 is the first pixel past the button. With panel width w and a gap of 4, Cancel
    // ends at w - 4 and OK ends 4 pixels before Cancel's x.
    QCOMPARE(dlg->btnCancel->geometry().right() + 1, w - hb::TfrmEditBase::kButtonGap);
    QCOMPARE(dlg->btnOk->geometry().right() + 1, dlg->btnCancel->x() - hb::TfrmEditBase::kButtonGap);
    dlg->btnCancel->hide();
    // With Cancel hidden, OK moves to the right edge, so hidden buttons take no slot. The layout
    // is restored afterwards for the later steps.
    dlg->placeButtons();
    QCOMPARE(dlg->btnOk->geometry().right() + 1, w - hb::TfrmEditBase::kButtonGap);
    dlg->btnCancel->show();
    dlg->placeButtons();

    // Both mouse buttons held on a panel show the activity as its hint; releasing restores the hint.
    dlg->pnlClient->setToolTip(QStringLiteral("own hint"));
    const QPointF at(5, 5);
    QMouseEvent leftDown(QEvent::MouseButtonPress, at, dlg->pnlClient->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
    // A press with only the left button leaves the panel's own hint unchanged.
    QApplication::sendEvent(dlg->pnlClient, &leftDown);
    QCOMPARE(dlg->pnlClient->toolTip(), QStringLiteral("own hint"));
    QMouseEvent bothDown(QEvent::MouseButtonPress, at, dlg->pnlClient->mapToGlobal(at), Qt::RightButton,
                         Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    // The right button goes down while the left is held, so both are reported. The hint becomes
    // the fixed prefix, the title and "...".
    QApplication::sendEvent(dlg->pnlClient, &bothDown);
    QCOMPARE(dlg->pnlClient->toolTip(), QStringLiteral("WhyString of Log Changes Procedure: Fee Schedule..."));
    QMouseEvent up(QEvent::MouseButtonRelease, at, dlg->pnlClient->mapToGlobal(at), Qt::RightButton, Qt::LeftButton,
                   Qt::NoModifier);
    // Releasing the right button while the left is still held is enough to restore the panel's own
    // hint.
    QApplication::sendEvent(dlg->pnlClient, &up);
    QCOMPARE(dlg->pnlClient->toolTip(), QStringLiteral("own hint"));

    // OK posts, gives the activity back and releases the dialog.
    typeInto(dlg->edName, QStringLiteral("editdialog modeless ok"));
    dlg->btnOk->click();
    // OK hides the dialog at once, but its deletion only arrives while events are processed, which
    // is why it is polled below.
    QVERIFY(!dlg->isVisible());
    QCOMPARE(serverName(id), QStringLiteral("editdialog modeless ok"));
    QCOMPARE(session()->activityText(), QStringLiteral("Need Transport"));
    QTRY_VERIFY(dlg.isNull());
    // FinalizeDialog ran exactly once, counted through the pointer into this local variable that
    // outlives the dialog.
    QCOMPARE(finalized, 1);

    // Cancel of a modeless new record removes its row as the modal one does.
    QPointer<TdlgTestSchedule> fresh = new TdlgTestSchedule(session());
    // The row is created on the server when the dialog is shown, so its key can be read right
    // away.
    fresh->ShowModeless(QVariant(), true);
    const QVariant key = fresh->Key();
    QCOMPARE(serverName(key), QStringLiteral("editdialog new"));
    fresh->btnCancel->click();
    // The row is removed immediately on Cancel, before the dialog itself is gone.
    QCOMPARE(serverName(key), QString());
    QTRY_VERIFY(fresh.isNull());
}

void TestEditDialog::columnWidths()
{
    // A bare base dialog is enough here; its object name forms part of the settings group.
    hb::TfrmEditBase dlg;
    dlg.setObjectName(QStringLiteral("dlgWidths"));
    hb::ClientDataset rows(session()->socket());
    rows.setSql(QStringLiteral("select 1 as id, 'x' as name, 2 as amount from dual"));
    rows.open();
    hb::DatasetModel model(&rows);
    QTableView grid;
    grid.setObjectName(QStringLiteral("gridLines"));
    grid.setModel(&model);
    grid.horizontalHeader()->resizeSection(0, 70);
    grid.horizontalHeader()->resizeSection(1, 120);
    grid.horizontalHeader()->resizeSection(2, 90);

    auto settings = hb::desktop::programSettings();
    // Planting a stale key and then finding only three keys after the save shows that
    // SaveColumnWidths clears the group "dlgWidths_gridLines" first.
    settings->setValue(QStringLiteral("dlgWidths_gridLines/stale"), 5);
    settings->sync();
    dlg.SaveColumnWidths(&grid);
    // The settings are fetched again to read back what SaveColumnWidths wrote.
    settings = hb::desktop::programSettings();
    settings->beginGroup(QStringLiteral("dlgWidths_gridLines"));
    QStringList keys = settings->childKeys();
    keys.sort(Qt::CaseInsensitive);
    // The field names as the dataset has them (the server returns them in upper case).
    QCOMPARE(keys, (QStringList{QStringLiteral("AMOUNT"), QStringLiteral("ID"), QStringLiteral("NAME")}));
    QCOMPARE(settings->value(QStringLiteral("NAME")).toInt(), 120);
    // Widths of 0 and missing values are not applied.
    settings->setValue(QStringLiteral("AMOUNT"), 0);
    settings->remove(QStringLiteral("ID"));
    settings->endGroup();
    settings->sync();

    // Every section is set to 33, so after loading only section 1 should change, to 120.
    grid.horizontalHeader()->resizeSection(0, 33);
    grid.horizontalHeader()->resizeSection(1, 33);
    grid.horizontalHeader()->resizeSection(2, 33);
    dlg.LoadColumnWidths(&grid);
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), 33);
    QCOMPARE(grid.horizontalHeader()->sectionSize(1), 120);
    QCOMPARE(grid.horizontalHeader()->sectionSize(2), 33);
}

QTEST_MAIN(TestEditDialog)
#include "tst_editdialog.moc"
