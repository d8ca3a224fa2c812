// The grid editor base against the real server: the lines of a fee schedule of this test's own, with
// client and server filters, the parent id, Refresh, the navigator, the edit panel and custom sort.
#include "editdialog_session.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"
#include "views/edit/DataControls.h"
#include "views/edit/DataSource.h"
#include "views/edit/DbNavigator.h"
#include "views/edit/FEditGrid.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// Marks the schedules this test creates; cleanup deletes everything under this domain, including
// rows left behind by an aborted earlier run.
constexpr int kDomain = 97532;

// Grid editor over the lines of one schedule; inClient chooses between filtering the loaded rows
// and expanding a filter macro in the server query.
class TdlgTestFeeLines : public hb::TfrmEditGrid
{
public:
    TdlgTestFeeLines(hb::TdmMainBASE* session, bool inClient) : TfrmEditGrid(session)
    {
        // The object name is what the scripted dialog expectations match; the window title is
        // expected back as the print title and the activity text.
        setObjectName(QStringLiteral("dlgTestFeeLines"));
        setWindowTitle(QStringLiteral("Fee Lines"));
        FilterInClient = inClient;
        // In server mode the :filter macro is expected to expand to "1=1" for All and to the
        // entry's condition otherwise; :id is the parent schedule id passed to Execute.
        const QString where = inClient ? QString() : QStringLiteral(" and :filter");
        // Ordering by min_amount makes the default row order the insertion order of m_lines, since
        // amounts ascend 0..300.
        adsMaster->setSql(QStringLiteral("select id, schedule_id, min_amount, max_amount, fee, vehicle_type "
                                         "from car_buyer_fee_schedule_details where schedule_id = :id%1 "
                                         "order by min_amount")
                              .arg(where));
        adsMaster->setUpdateTable(QStringLiteral("car_buyer_fee_schedule_details"));
        // The id prime field is what locate and the refresh-by-id rely on to find the row again.
        adsMaster->setPrimeFields({QStringLiteral("id")});
        // The form exists only inside the constructor, while spFee is used later, so the control
        // must outlive the form in pnlEdit.
        hb::DataForm form(dsMaster, pnlEdit);
        // Range 0..100000 with three decimals.
        spFee = form.doubleSpinBox(QStringLiteral("&Fee:"), QStringLiteral("fee"), 0, 100000, 3);
    }
    hb::DbDoubleSpinBox* spFee;

protected:
    void AddFilters() override
    {
        // The base class adds "All" first, keeping it at index 0 ahead of Cars and Trucks.
        TfrmEditGrid::AddFilters();
        // The third argument is the entry's datum, read back through Filters().
        AddFilter(QStringLiteral("Cars"), QStringLiteral("vehicle_type = 1"), 1);
        AddFilter(QStringLiteral("Trucks"), QStringLiteral("vehicle_type = 2"), 2);
    }
};

// The ids of the rows the grid shows, in order.
QList<qint64> shownIds(hb::TfrmEditGrid& grid)
{
    // Reads model column 0, which holds id because id is the first column of the query.
    QList<qint64> ids;
    auto* model = grid.gridModel;
    for (int r = 0; r < model->rowCount(); ++r)
        ids.append(model->data(model->index(r, 0)).toLongLong());
    return ids;
}

qint64 currentId(hb::TfrmEditGrid& grid)
{
    // The id of the dataset's current row, not the grid's selection.
    return grid.adsMaster->fieldByName(QStringLiteral("id")).asInteger();
}

} // namespace

class TestEditDialogGrid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void filters_data();
    void filters();
    void rowsKeptOrReloaded();
    void refreshKeepsTheId();
    void navigatorEditPanelAndOk();
    void customSortOnTheTitles();
    void printButtonNeedsAHandler();
    void activityWhileShown();

private:
    hb::TdmMainBASE* session() const { return m_env.session(); }
    // Asks the server for a sequence's next value as text; the name is spliced into the query as
    // given.
    qint64 nextId(const char* sequence)
    {
        return session()
            ->rowAsText(QStringLiteral("select %1.nextval from dual").arg(QLatin1String(sequence)))
            .toLongLong();
    }
    qint64 addLine(qint64 schedule, int minAmount, double fee, int type)
    {
        // Each line spans 100 amounts, e.g. min 100 gives max 199.
        const qint64 id = nextId("seq_car_fee_schedule_details");
        session()->execute(QStringLiteral("insert into car_buyer_fee_schedule_details (id, schedule_id, min_amount, "
                                          "max_amount, fee, vehicle_type) values (%1, %2, %3, %4, %5, %6)")
                               .arg(id)
                               .arg(schedule)
                               .arg(minAmount)
                               .arg(minAmount + 99)
                               .arg(fee)
                               .arg(type));
        return id;
    }
    QString serverFee(qint64 id)
    {
        // Returns the fee as the server renders it; a deleted row is expected to give an empty
        // string.
        return session()->rowAsText(
            QStringLiteral("select fee from car_buyer_fee_schedule_details where id = %1").arg(id));
    }

    hbtest::EditDialogSession m_env;
    // m_schedule gets four lines, m_other one.
    qint64 m_schedule = 0, m_other = 0;
    QList<qint64> m_lines, m_otherLines;
};

void TestEditDialogGrid::initTestCase()
{
    QString error;
    QVERIFY2(m_env.start(&error), qPrintable(error));
    // Two schedules under kDomain, so a change of parent can be tested.
    for (qint64* s : {&m_schedule, &m_other}) {
        *s = nextId("seq_car_buyer_fee_schedule");
        session()->execute(
            QStringLiteral("insert into car_buyer_fee_schedule (id, domain_id, name) values (%1, %2, 'editgrid')")
                .arg(*s)
                .arg(kDomain));
    }
    // Fees deliberately not in the order of the amounts.
    m_lines << addLine(m_schedule, 0, 30, 1) << addLine(m_schedule, 100, 10, 2) << addLine(m_schedule, 200, 50, 1)
            << addLine(m_schedule, 300, 20, 2);
    m_otherLines << addLine(m_other, 0, 5, 1);
}

void TestEditDialogGrid::cleanupTestCase()
{
    // The session can be missing when start failed; stop is still called either way.
    if (session()) {
        session()->execute(QStringLiteral("delete from car_buyer_fee_schedule_details where schedule_id in (select id "
                                          "from car_buyer_fee_schedule where domain_id = %1)")
                               .arg(kDomain));
        session()->execute(QStringLiteral("delete from car_buyer_fee_schedule where domain_id = %1").arg(kDomain));
    }
    m_env.stop();
}

void TestEditDialogGrid::filters_data()
{
    QTest::addColumn<bool>("inClient");
    QTest::newRow("client filter") << true;
    QTest::newRow("server macro") << false;
}

void TestEditDialogGrid::filters()
{
    QFETCH(bool, inClient);
    TdlgTestFeeLines dlg(session(), inClient);
    QStringList captions;
    QList<qint64> all, cars, trucks;
    QString traceLine, allSql, carsSql;
    // Each flag starts opposite to its expected value, so a callback that never ran fails the
    // checks.
    bool filteredAll = true, filteredCars = false;
    int secondIndex = -1;
    QList<qint64> secondIds;
    hb::ScriptedDialogs dialogs;
    // The callbacks run while Execute shows the dialog; what they capture is checked after Execute
    // returns.
    dialogs
        .expectDialog(QStringLiteral("dlgTestFeeLines"),
                      [&](QDialog*) {
                          // Captured while the dialog is shown, so it is the trace written on
                          // entering Execute.
                          traceLine = hb::UCL::lastLogLine();
                          for (int i = 0; i < dlg.cmbFilter->count(); ++i)
                              captions << dlg.cmbFilter->itemText(i);
                          all = shownIds(dlg);
                          allSql = dlg.adsMaster->effectiveSql();
                          filteredAll = dlg.adsMaster->isFiltered();
                          dlg.ApplyFilter(1);
                          cars = shownIds(dlg);
                          carsSql = dlg.adsMaster->effectiveSql();
                          filteredCars = dlg.adsMaster->isFiltered();
                          // The user's choice in the drop-down.
                          dlg.cmbFilter->setCurrentIndex(2);
                          emit dlg.cmbFilter->activated(2);
                          trucks = shownIds(dlg);
                          // Ok ends the first showing; Execute is expected to return 1.
                          dlg.btnOk->click();
                          return dlg.result();
                      })
        .expectDialog(QStringLiteral("dlgTestFeeLines"), [&](QDialog*) {
            // Every showing starts with "All"; another parent shows its own rows.
            secondIndex = dlg.cmbFilter->currentIndex();
            secondIds = shownIds(dlg);
            // The second showing is rejected; Execute is expected to report this as 2.
            return int(QDialog::Rejected);
        });
    QCOMPARE(dlg.Execute(int(m_schedule)), 1);
    QCOMPARE(dlg.ParentId(), int(m_schedule));
    QCOMPARE(traceLine, QStringLiteral("Entered TfrmEditGrid.Execute"));
    QCOMPARE(captions, (QStringList{QStringLiteral("All"), QStringLiteral("Cars"), QStringLiteral("Trucks")}));
    QCOMPARE(dlg.Filters().at(2).datum, 2);
    QCOMPARE(all, m_lines);
    QCOMPARE(cars, (QList<qint64>{m_lines[0], m_lines[2]}));
    QCOMPARE(trucks, (QList<qint64>{m_lines[1], m_lines[3]}));
    QVERIFY(!filteredAll);
    // In client mode the filter text stays at the last choice ("Trucks") and the query never
    // changes; in server mode the query changes and no client filter is set.
    if (inClient) {
        // The filter is on exactly when there is filter text; the query is the same for all entries.
        QVERIFY(filteredCars);
        QCOMPARE(dlg.adsMaster->filterText(), QStringLiteral("vehicle_type = 2"));
        QCOMPARE(carsSql, allSql);
    } else {
        QVERIFY(!filteredCars);
        QVERIFY2(allSql.contains(QStringLiteral("and 1=1")), qPrintable(allSql));
        QVERIFY2(carsSql.contains(QStringLiteral("and vehicle_type = 1")), qPrintable(carsSql));
    }
    QCOMPARE(dlg.Execute(int(m_other)), 2);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(secondIndex, 0);
    QCOMPARE(secondIds, m_otherLines);
}

void TestEditDialogGrid::rowsKeptOrReloaded()
{
    // Rows added on the server between two showings appear only when the rows are not kept, or when the
    // parent changed.
    for (const bool keep : {false, true}) {
        TdlgTestFeeLines dlg(session(), true);
        dlg.KeepRows = keep;
        QList<int> counts;
        hb::ScriptedDialogs dialogs;
        // Three showings are scripted: same parent twice, then another parent.
        for (int i = 0; i < 3; ++i)
            dialogs.expectDialog(QStringLiteral("dlgTestFeeLines"), [&](QDialog*) {
                counts << dlg.adsMaster->recordCount();
                return 1;
            });
        dlg.Execute(int(m_other));
        // After a showing, ReloadOnShow is expected to be the inverse of KeepRows.
        QVERIFY(dlg.ReloadOnShow == !keep);
        // Added on the server between the first and second showings.
        const qint64 added = addLine(m_other, 500, 7, 2);
        dlg.Execute(int(m_other));
        dlg.Execute(int(m_schedule));
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
        // Removed again so m_other keeps exactly one line for the other tests.
        session()->execute(QStringLiteral("delete from car_buyer_fee_schedule_details where id = %1").arg(added));
        const int before = int(m_otherLines.size());
        // With one line in m_other this is {1, 2, 4} without keeping and {1, 1, 4} with keeping;
        // the change of parent reloads in both cases.
        QCOMPARE(counts, (QList<int>{before, keep ? before : before + 1, int(m_lines.size())}));
    }
}

void TestEditDialogGrid::refreshKeepsTheId()
{
    TdlgTestFeeLines dlg(session(), true);
    qint64 before = 0, afterF5 = 0, afterNavigator = 0;
    int rowsBefore = 0, rowsAfter = 0;
    qint64 added = 0;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("dlgTestFeeLines"), [&](QDialog*) {
        // m_lines[2] has min_amount 200, the third row in query order.
        dlg.adsMaster->locate(QStringLiteral("id"), QString::number(m_lines[2]));
        before = currentId(dlg);
        rowsBefore = dlg.adsMaster->recordCount();
        // A row that sorts before the current one: the position changes, the id does not.
        added = addLine(m_schedule, -50, 1, 1);
        dlg.actRefreshGrid->trigger();
        afterF5 = currentId(dlg);
        rowsAfter = dlg.adsMaster->recordCount();
        // The navigator's refresh is checked by position through recNo, not by id.
        dlg.dbNavigator->run(hb::DbNavigator::Refresh);
        afterNavigator = dlg.adsMaster->recNo();
        return 1;
    });
    dlg.Execute(int(m_schedule));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // Removes the extra line so m_schedule keeps its four lines.
    session()->execute(QStringLiteral("delete from car_buyer_fee_schedule_details where id = %1").arg(added));
    QCOMPARE(dlg.actRefreshGrid->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(before, m_lines[2]);
    QCOMPARE(rowsAfter, rowsBefore + 1);
    QCOMPARE(afterF5, m_lines[2]);
    // The grid's selection follows the dataset to the row's new index 3.
    QCOMPARE(dlg.Grid->currentIndex().row(), 3);
    // The navigator returns to the same row position.
    QCOMPARE(afterNavigator, 3);
}

void TestEditDialogGrid::navigatorEditPanelAndOk()
{
    TdlgTestFeeLines dlg(session(), true);
    // The tooltips in the order of the DbNavigator::Button values.
    const QStringList hints{QStringLiteral("Move to first record"),
                            QStringLiteral("Move to prior record"),
                            QStringLiteral("Move to next record"),
                            QStringLiteral("Move to last record"),
                            QStringLiteral("Insert new record"),
                            QStringLiteral("Delete current record"),
                            QStringLiteral("Post changes of current record"),
                            QStringLiteral("Cancel changes made to current record"),
                            QStringLiteral("Refresh the contents of the dataset")};
    for (int b = 0; b < hb::DbNavigator::ButtonCount; ++b) {
        auto* button = dlg.dbNavigator->button(hb::DbNavigator::Button(b));
        QCOMPARE(button->toolTip(), hints[b]);
        QVERIFY(!button->accessibleName().isEmpty());
    }
    QCOMPARE(dlg.spFee->accessibleName(), QStringLiteral("Fee"));
    QVERIFY(!dlg.Grid->accessibleName().isEmpty());
    QVERIFY(!dlg.cmbFilter->accessibleName().isEmpty());

    bool panelShown = false, postEnabledWhileEditing = false, navigatorStateOnOneRow = false;
    qint64 inserted = 0;
    hb::ScriptedDialogs dialogs;
    dialogs
        .expectDialog(QStringLiteral("dlgTestFeeLines"),
                      [&](QDialog*) {
                          panelShown = !dlg.pnlEdit->isHidden();
                          auto* nav = dlg.dbNavigator;
                          // One row: nowhere to move; rows can be added and deleted, nothing to post.
                          navigatorStateOnOneRow = !nav->button(hb::DbNavigator::First)->isEnabled() &&
                                                   !nav->button(hb::DbNavigator::Next)->isEnabled() &&
                                                   nav->button(hb::DbNavigator::Insert)->isEnabled() &&
                                                   nav->button(hb::DbNavigator::Delete)->isEnabled() &&
                                                   !nav->button(hb::DbNavigator::Post)->isEnabled();
                          // Insert a line through the navigator and post it.
                          nav->button(hb::DbNavigator::Insert)->click();
                          // The new line's id comes from the sequence and schedule_id is set to
                          // m_other so it belongs to the shown parent; fee is left unset.
                          inserted = nextId("seq_car_fee_schedule_details");
                          auto& ds = *dlg.adsMaster;
                          ds.fieldByName(QStringLiteral("id")).setAsInteger(inserted);
                          ds.fieldByName(QStringLiteral("schedule_id")).setAsInteger(m_other);
                          ds.fieldByName(QStringLiteral("min_amount")).setAsInteger(900);
                          postEnabledWhileEditing = nav->button(hb::DbNavigator::Post)->isEnabled();
                          // Posting leaves insert state, so the later fee change is a separate
                          // edit of the new line.
                          nav->button(hb::DbNavigator::Post)->click();
                          // Pick the new line in the grid (the grid moves the dataset) after looking
                          // at the other one, and change its fee in the edit panel; "Ok" posts it.
                          const int newRow = int(shownIds(dlg).indexOf(inserted));
                          dlg.Grid->setCurrentIndex(dlg.gridModel->index(1 - newRow, 0));
                          dlg.Grid->setCurrentIndex(dlg.gridModel->index(newRow, 0));
                          // Changing the panel's control writes into the field and puts the
                          // dataset into edit state.
                          dlg.spFee->setValue(12.5);
                          // Ok posts that pending edit, so the server shows 12.5 for the new line
                          // while the old line keeps 5.
                          dlg.btnOk->click();
                          return dlg.result();
                      })
        .expectDialog(QStringLiteral("dlgTestFeeLines"),
                      [&](QDialog*) {
                          // Delete asks first; No keeps the row, Yes deletes it on the server.
                          dlg.adsMaster->locate(QStringLiteral("id"), QString::number(inserted));
                          // The first click is answered No and the second Yes, in the order the
                          // questions are scripted.
                          dlg.dbNavigator->button(hb::DbNavigator::Delete)->click();
                          dlg.dbNavigator->button(hb::DbNavigator::Delete)->click();
                          return 1;
                      })
        .expectQuestion(QStringLiteral("Delete record?"), false)
        .expectQuestion(QStringLiteral("Delete record?"), true);
    QCOMPARE(dlg.Execute(int(m_other)), 1);
    QVERIFY(panelShown);
    QVERIFY(navigatorStateOnOneRow);
    QVERIFY(postEnabledWhileEditing);
    QCOMPARE(serverFee(m_otherLines[0]), QStringLiteral("5"));
    QCOMPARE(serverFee(inserted), QStringLiteral("12.5"));
    QCOMPARE(dlg.Execute(int(m_other)), 1);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The row is gone on the server, so no fee text comes back.
    QCOMPARE(serverFee(inserted), QString());
}

void TestEditDialogGrid::customSortOnTheTitles()
{
    TdlgTestFeeLines dlg(session(), true);
    QList<qint64> byFee, byFeeDesc, byTypeThenFee;
    QVariant greyTitle, yellowTitle, plainTitle;
    qint64 currentBefore = 0, currentAfter = 0;
    QList<int> keyCounts;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("dlgTestFeeLines"), [&](QDialog*) {
        auto* header = dlg.Grid->horizontalHeader();
        const int fee = dlg.adsMaster->fieldIndex(QStringLiteral("fee"));
        const int type = dlg.adsMaster->fieldIndex(QStringLiteral("vehicle_type"));
        dlg.adsMaster->locate(QStringLiteral("id"), QString::number(m_lines[1]));
        currentBefore = currentId(dlg);
        emit header->sectionClicked(fee);
        currentAfter = currentId(dlg);
        byFee = shownIds(dlg);
        // An ascending key's title is grey, a descending one yellow, and a column that is not a
        // key has no background.
        greyTitle = dlg.gridModel->headerData(fee, Qt::Horizontal, Qt::BackgroundRole);
        plainTitle = dlg.gridModel->headerData(type, Qt::Horizontal, Qt::BackgroundRole);
        // A second click on the same title reverses its direction.
        emit header->sectionClicked(fee);
        byFeeDesc = shownIds(dlg);
        yellowTitle = dlg.gridModel->headerData(fee, Qt::Horizontal, Qt::BackgroundRole);
        // A new column without Ctrl becomes the only key; with Ctrl it is appended; a click on a key
        // (with or without Ctrl) reverses only that key.
        emit header->sectionClicked(type);
        keyCounts << dlg.CustomSortFields().size();
        dlg.TitleClicked(fee, true);
        keyCounts << dlg.CustomSortFields().size();
        dlg.TitleClicked(type, true);
        keyCounts << dlg.CustomSortFields().size();
        byTypeThenFee = shownIds(dlg);
        return 1;
    });
    dlg.Execute(int(m_schedule));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // Fees 30, 10, 50, 20 for lines 0..3.
    QCOMPARE(byFee, (QList<qint64>{m_lines[1], m_lines[3], m_lines[0], m_lines[2]}));
    QCOMPARE(byFeeDesc, (QList<qint64>{m_lines[2], m_lines[0], m_lines[3], m_lines[1]}));
    // Sorting is expected to keep the same current row, located before the click.
    QCOMPARE(currentAfter, currentBefore);
    QCOMPARE(greyTitle.value<QColor>(), QColor(0x80, 0x80, 0x80));
    QCOMPARE(yellowTitle.value<QColor>(), QColor(Qt::yellow));
    QVERIFY(!plainTitle.isValid());
    QCOMPARE(keyCounts, (QList<int>{1, 2, 2}));
    QCOMPARE(byTypeThenFee, (QList<qint64>{m_lines[1], m_lines[3], m_lines[0], m_lines[2]}));
}

void TestEditDialogGrid::printButtonNeedsAHandler()
{
    TdlgTestFeeLines dlg(session(), true);
    // The print button stays hidden until a handler is set.
    QVERIFY(dlg.btnPrintGrid->isHidden());
    QString printedTitle;
    // Without an argument GetPrintTitle is expected to return the window title.
    dlg.setPrintHandler([&](hb::TfrmEditGrid* g) { printedTitle = g->GetPrintTitle(); });
    QVERIFY(!dlg.btnPrintGrid->isHidden());
    QVERIFY(!dlg.btnPrintGrid->accessibleName().isEmpty());
    dlg.btnPrintGrid->click();
    QCOMPARE(printedTitle, QStringLiteral("Fee Lines"));
    QCOMPARE(dlg.GetPrintTitle(QStringLiteral("Lines")), QStringLiteral("Lines"));
    // An empty handler hides the button again.
    dlg.setPrintHandler({});
    QVERIFY(dlg.btnPrintGrid->isHidden());
}

void TestEditDialogGrid::activityWhileShown()
{
    // Shown and activated, the editor is the user's activity; afterwards the one before it is again.
    session()->reportActivity(QStringLiteral("Summary"));
    TdlgTestFeeLines dlg(session(), true);
    bool reported = false;
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("dlgTestFeeLines"), [&](QDialog*) {
        // show and qWaitFor process events, so the activation can be reported within 5 seconds.
        dlg.show();
        reported = QTest::qWaitFor([&] { return session()->activityText() == QStringLiteral("Fee Lines"); }, 5000);
        dlg.btnOk->click();
        return dlg.result();
    });
    // ExecuteAll shows the editor with no parent id, leaving kNoParent.
    QCOMPARE(dlg.ExecuteAll(), 1);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(reported);
    QCOMPARE(dlg.ParentId(), int(hb::TfrmEditGrid::kNoParent));
    // Once the editor closes, the activity reported before it is current again.
    QCOMPARE(session()->activityText(), QStringLiteral("Summary"));
}

QTEST_MAIN(TestEditDialogGrid)
#include "tst_editdialoggrid.moc"
