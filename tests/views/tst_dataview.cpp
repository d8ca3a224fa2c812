// The list-view base against the real server: when the master rows are opened and re-read, the custom
// sort, the selection rules, Delete, the action gate and the repeat history, row highlighting, the
// grid layout per user and the walk over the selected rows.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "platform/middleware/HbError.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"
#include "shell/frame/FMainBase.h"
#include "views/data/FMDIChildData.h"
#include "views/edit/FEditBase.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QtTest>

using hb::TfrmMDIChildData;

namespace {

// The rows of this test: cw_string entries of a string type nobody else uses.
constexpr int kType = 9901;

// Selects only this test's rows. The expected labels ("abcdef" for a fresh open) show that
// ordering by ID gives the order in which insertRows adds kRows; custom sorts in the grid reorder
// from this base order.
const QString kSql = QStringLiteral("Select ID, STRINGTYPE, SKEY, SDESC, SVALUE from cw_string\n"
                                    "Where stringtype=%1\nOrder By ID")
                         .arg(kType);

// (skey, sdesc, label) in query order; the label (SVALUE) names the row in the checks.
struct Row
{
    // Goes to SKEY. There are several rows with each key so that sorts have ties and the tie order
    // can be checked: SKEY ascending gives "bdceaf", keeping query order within each key.
    int key;
    // Goes to SDESC. An invalid QVariant becomes SQL NULL in insertRows, so row "c" has no
    // description at all, unlike row "d", which holds only blanks.
    QVariant desc;
    // Goes to SVALUE. Each label is one character, so labels() yields one character per row and
    // rowOf can find a row by its position in that string.
    QString label;
};
// The descriptions mix NULL, blanks, padding and case. A sort on SDESC ascending gives "cdebfa":
// NULL first, then "   ", then " Charlie " (a leading space sorts before letters), then "alpha"
// and "Alpha" tied in query order ahead of "Bravo", which shows the comparison ignores case.
const QList<Row> kRows{{3, QStringLiteral("Bravo"), QStringLiteral("a")},
                       {1, QStringLiteral("alpha"), QStringLiteral("b")},
                       {2, QVariant(), QStringLiteral("c")},
                       {1, QStringLiteral("   "), QStringLiteral("d")},
                       {2, QStringLiteral(" Charlie "), QStringLiteral("e")},
                       {3, QStringLiteral("Alpha"), QStringLiteral("f")}};

// A data view fixed to the test query and key field. It counts how often the base calls its open
// and refresh hooks, so the tests can tell a full re-query from a single-record re-read.
class TestView : public TfrmMDIChildData
{
public:
    explicit TestView(hb::TdmMainBASE* session, const QString& name = QStringLiteral("frmDataViewTest"),
                      const QString& caption = QStringLiteral("Data View Test"), const QString& sql = kSql)
        : TfrmMDIChildData(session)
    {
        // The object name keys the saved grid layout (GridSettings/<name>/gridMain in
        // layoutIsSavedAndRestored), so views that share a name share a layout.
        setObjectName(name);
        // The caption is what the main window's tabs select by, what the session reports as its
        // activity, and what appears in the debug line about a removed highlight field.
        setWindowTitle(caption);
        adsMaster->setSql(sql);
        // Delete, Edit and the selected-keys text read this field; deleteRefusesAKeyThatIsNoNumber
        // switches it to a text column.
        KeyFieldName = QStringLiteral("ID");
        TableName = QStringLiteral("cw_string");
        // A size large enough for all six rows to be visible, so clickRow and the pixel checks hit
        // real cells.
        resize(900, 500);
    }
    int prepared = 0;
    int before = 0;
    int opened = 0;
    // Counted once per view. Re-reads after the first do not call it again, which is what
    // `prepared` stays at 1 for in the activation test.
    void PrepareFirstOpen() override { ++prepared; }
    void BeforeMasterOpen() override { ++before; }
    // Called after every open of the master rows. Comparing `opened` before and after a step shows
    // whether that step re-ran the query.
    void MasterOpened() override { ++opened; }
    int recordRefreshes = 0;
    // This override replaces the base's single-record re-read with a count. An OK from the edit
    // dialog is expected to land here rather than in a full re-open.
    void RefreshCurrentRecord() override { ++recordRefreshes; }

    // The labels of the visible rows in the order shown.
    QString labels() const
    {
        // Reads the dataset in its current client-side order, so a custom sort shows up here
        // without any new query.
        QString s;
        const int c = adsMaster->fieldIndex(QStringLiteral("SVALUE"));
        for (int r = 0; r < adsMaster->recordCount(); ++r)
            s += adsMaster->displayText(r, c);
        return s;
    }
    // The label of the record under the dataset cursor, which the grid's current row follows.
    QString currentLabel() { return adsMaster->fieldByName(QStringLiteral("SVALUE")).asString(); }
    // The index of the label's character in labels() is the row, because every label is a single
    // character; a missing label gives -1.
    int rowOf(const QString& label) const { return int(labels().indexOf(label)); }
    void goTo(const QString& label) { adsMaster->setRecNo(rowOf(label)); }
};

// An edit dialog that answers at once, as the user's button would.
class AnsweringDialog : public hb::TfrmEditBase
{
public:
    using TfrmEditBase::TfrmEditBase;
    // ResultOk by default, so a plain Execute behaves like the user pressing OK.
    int answer = ResultOk;
    // Passed on through setNeedsFullRefresh on every Execute, so a test can ask for a full re-read
    // alongside the result.
    bool full = false;
    QList<QPair<QVariant, bool>> calls;
    // Records the key and the new-record flag, then returns at once without showing any window.
    int Execute(const QVariant& key, bool isNew) override
    {
        calls.append({key, isNew});
        setNeedsFullRefresh(full);
        return answer;
    }
};

// Builds text such as "GRIDMAIN:SKEY asc, GRIDMAIN:SDESC desc" in list order; an empty sort list
// gives an empty string.
QString sortText(const hb::TmyCustomSortFields& fields)
{
    QStringList parts;
    for (const auto& f : fields)
        parts << f.SortKey + (f.Descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Every test runs against one server process and one logged-in session made in initTestCase; init
// puts back the six rows and clears saved layouts before each test.
class TestDataView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openingWaitsForTheSession();
    void activationOpensReportsAndRefreshesInTheBackground();
    void sortKeys_data();
    void sortKeys();
    void refreshDropsTheSortAndReturnsToTheKey();
    void enablingRulesCountTheSelectionList();
    void editAndAddHandTheRecordToTheDialog();
    void deleteRemovesOnlyTheCurrentRow();
    void deleteRefusesAKeyThatIsNoNumber();
    void hiddenActionsNeverRun();
    void viewKeysAreConsumedWithAnEmptyHistory();
    void repeatHistory();
    void repeatAllRefusesWhenOneEntryIsDisabled();
    void failingReplayIsShownAndStops_data();
    void failingReplayIsShownAndStops();
    void highlightRules_data();
    void highlightRules();
    void highlightsArePaintedOncePerRow();
    void highlightErrorIsShownOnce();
    void layoutIsSavedAndRestored();
    void clearGridLayout();
    void forEachSelectedShowsProgress();
    void gridReadThroughAccessibilityCloses_data();
    void gridReadThroughAccessibilityCloses();
    void narrowTitlesAreNotClipped();

private:
    void insertRows();
    int serverRowCount();
    std::unique_ptr<TestView> openView(const QString& name = QStringLiteral("frmDataViewTest"));
    void showActive(QWidget* w);
    void clickTitle(TestView& view, const QString& field, Qt::KeyboardModifiers mods);
    void clickRow(TestView& view, int row, Qt::KeyboardModifiers mods);

    // Holds the server's data, the session ini and the settings folder, all of which go when the
    // test ends.
    QTemporaryDir m_dir;
    hbtest::ServerProcess m_server;
    // Shared by every test. It is reset before the server stops, so the session ends while the
    // server is still there.
    std::unique_ptr<hb::TdmMain> m_session;
};

void TestDataView::initTestCase()
{
    // The grid layouts of this test go to its own settings folder.
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    // With the configuration home inside the temporary folder, the programSettings() calls in the
    // layout tests read and write only this run's files.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    // The server log is printed when the start fails.
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path()), qPrintable(m_server.log()));
    hbtest::setLogin(hbtest::kMainAdmin, m_server.port());

    // A long heartbeat keeps it out of the tests, and short reconnect and terminate times keep
    // shutdown fast. ViewRefreshMs=150 is the interval the activation test expects on the
    // background refresh timer.
    const QString ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Session]\nHeartbeatMs=600000\nReconnectMs=50\nTerminateMs=50\nViewRefreshMs=150\n");
    f.close();
    m_session = std::make_unique<hb::TdmMain>(nullptr, ini);
    // The script expects no dialog, so verify() reports any dialog the login shows.
    hb::ScriptedDialogs dialogs;
    m_session->connectToServer();
    // Waits for either outcome, up to 30 s; the check that follows then tells a finished login
    // from a session that gave up.
    QVERIFY(QTest::qWaitFor([&] { return m_session->sessionReady() || m_session->ending(); }, 30000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(m_session->sessionReady());
    // highlightRules reads hb::UCL::lastLogLine(), which needs debug logging on.
    hb::UCL::setDebugLogging(true);
}

void TestDataView::cleanupTestCase()
{
    // Removes this test's rows from the shared table before the session goes away.
    if (m_session)
        m_session->execute(QStringLiteral("Delete From cw_string Where stringtype=%1").arg(kType));
    m_session.reset();
    m_server.stop();
}

void TestDataView::init()
{
    // Each test starts from exactly the six rows of kRows, since tests delete and insert rows on
    // the server.
    insertRows();
    // Without this, a layout saved by an earlier test under the same view name would be applied to
    // the next view.
    hb::desktop::programSettings()->remove(QStringLiteral("GridSettings"));
    // Starts each test with an empty list of dialogs that no script expected; cleanup checks that
    // list.
    hb::DialogService::clearUnexpected();
}

void TestDataView::cleanup()
{
    const auto unexpected = hb::DialogService::unexpected();
    // The test fails on any dialog that no script expected. The ternary avoids calling first() on
    // an empty list.
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.isEmpty() ? QString() : unexpected.first().text));
}

void TestDataView::gridReadThroughAccessibilityCloses_data()
{
    QTest::addColumn<bool>("closeFirst");
    // Closing closes the rows (a model reset) before the grid goes; the program's exit once destroyed
    // the views without closing them, and the grid went with every read cell still on valid rows.
    QTest::newRow("closed, then destroyed") << true;
    QTest::newRow("destroyed without closing") << false;
}

void TestDataView::gridReadThroughAccessibilityCloses()
{
    QFETCH(bool, closeFirst);
    // 1000 rows of 48 columns, every cell read as a screen reader reads it, then the view goes. With the
    // read cells still on valid rows this took minutes: the test's time limit bounds it.
    QStringList columns{QStringLiteral("n As ID"), QStringLiteral("'row ' || n As SVALUE")};
    for (int k = 2; k < 48; ++k)
        columns << QStringLiteral("n + %1 As C%1").arg(k);
    auto view = std::make_unique<TestView>(m_session.get(), QStringLiteral("frmManyRows"), QStringLiteral("Many Rows"),
                                           QStringLiteral("Select ") + columns.join(QStringLiteral(", ")) +
                                               QStringLiteral(" From generate_series(1, 1000) n Order By n"));
    // Keeps this one-off view from writing a grid layout to the settings.
    view->gridMain->setLayoutPersistence(false);
    view->activateView();
    QCOMPARE(view->adsMaster->recordCount(), 1000);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view->gridMain);
    QVERIFY(grid && grid->tableInterface());
    QAccessibleTableInterface* table = grid->tableInterface();
    QCOMPARE(table->rowCount(), 1000);
    QCOMPARE(table->columnCount(), 48);
    int read = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (QAccessibleInterface* cell = table->cellAt(row, column);
                cell && !cell->text(QAccessible::Name).isEmpty())
                ++read;
    QCOMPARE(read, 1000 * 48);
    // The last row's label shows the query's n runs from 1: row index 999 holds "row 1000".
    QCOMPARE(table->cellAt(999, view->adsMaster->fieldIndex(QStringLiteral("SVALUE")))->text(QAccessible::Name),
             QStringLiteral("row 1000"));
    if (closeFirst)
        view->close();
    view.reset();
}

void TestDataView::narrowTitlesAreNotClipped()
{
    auto view = openView();
    QHeaderView* header = view->gridMain->horizontalHeader();
    const int column = view->gridMain->columnOfField(QStringLiteral("SVALUE"));
    // A width far below the title's, as an old saved layout or a narrow default gives it.
    view->gridMain->applyLayoutEntries({QStringLiteral("SVALUE|4|1|A Long Column Title")});
    // The section must be at least as wide as the title's text in the header font.
    QVERIFY(header->sectionSize(column) >=
            header->fontMetrics().horizontalAdvance(QStringLiteral("A Long Column Title")));
    // A wide column stays as wide as it was set.
    view->gridMain->applyLayoutEntries({QStringLiteral("SVALUE|600|1|A Long Column Title")});
    // A width larger than the title is kept exactly.
    QCOMPARE(header->sectionSize(column), 600);
}

void TestDataView::insertRows()
{
    // Deleting first means a repeated call still leaves exactly six rows of this type.
    m_session->execute(QStringLiteral("Delete From cw_string Where stringtype=%1").arg(kType));
    for (const Row& r : kRows)
        m_session->execute(
            QStringLiteral("Insert Into cw_string (stringtype, skey, sdesc, svalue) Values (%1, %2, %3, '%4')")
                .arg(kType)
                .arg(r.key)
                .arg(r.desc.isValid() ? u'\'' + r.desc.toString() + u'\'' : QStringLiteral("NULL"), r.label));
}

int TestDataView::serverRowCount()
{
    // The count of this test's rows as the server sees them, independent of what the view holds.
    return m_session->rowAsText(QStringLiteral("Select Count(*) From cw_string Where stringtype=%1").arg(kType))
        .toInt();
}

std::unique_ptr<TestView> TestDataView::openView(const QString& name)
{
    auto view = std::make_unique<TestView>(m_session.get(), name);
    // Activation with a logged-in session opens the master rows, so the returned view already
    // holds data.
    view->activateView();
    return view;
}

void TestDataView::showActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    // Mouse and key events from QTest reach the grid reliably only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestDataView::clickTitle(TestView& view, const QString& field, Qt::KeyboardModifiers mods)
{
    QHeaderView* header = view.gridMain->horizontalHeader();
    const int column = view.gridMain->columnOfField(field);
    // Clicks the middle of the field's section in the header viewport's coordinates, so a moved or
    // resized column is still hit.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
}

void TestDataView::clickRow(TestView& view, int row, Qt::KeyboardModifiers mods)
{
    // Model column 3 is SDESC in the test query; its centre is clicked so the row, not a header or
    // border, receives the click.
    const QRect cell = view.gridMain->visualRect(view.gridMain->model()->index(row, 3));
    QTest::mouseClick(view.gridMain->viewport(), Qt::LeftButton, mods, cell.center());
}

// ---- Opening and activation

void TestDataView::openingWaitsForTheSession()
{
    // A session that has not logged in: activation opens nothing and reports nothing.
    hb::TdmMain idle(nullptr, m_dir.filePath(QStringLiteral("haulbook.ini")));
    // This session was never connected, so the view has no logged-in session to open with.
    TestView view(&idle);
    view.activateView();
    QVERIFY(!view.masterOpen());
    QCOMPARE(view.prepared, 0);
    // Deactivating a view that never opened must not start the background refresh timer.
    view.deactivateView();
    QVERIFY(!view.tmrRefresh->isActive());
}

void TestDataView::activationOpensReportsAndRefreshesInTheBackground()
{
    hb::TfrmMainBase window;
    // The window's tabs are selected by these captions, which match the two views' window titles.
    window.setTabs({QStringLiteral("Data View Test"), QStringLiteral("Other View")});
    auto* view = new TestView(m_session.get());
    auto* other = new TestView(m_session.get(), QStringLiteral("frmOtherView"), QStringLiteral("Other View"));
    window.addJobView(view);
    window.addJobView(other);
    window.resize(1000, 700);
    window.show();

    // A known activity text first, so the checks below show the view itself reported its caption.
    m_session->reportActivity(QStringLiteral("Before"));
    QVERIFY(window.selectTab(QStringLiteral("Data View Test")));
    QVERIFY(view->masterOpen());
    QCOMPARE(view->prepared, 1);
    QCOMPARE(view->labels(), QStringLiteral("abcdef"));
    QCOMPARE(m_session->activityText(), QStringLiteral("Data View Test"));
    // The refresh timer runs only while the view is in the background.
    QVERIFY(!view->tmrRefresh->isActive());
    // The view's Action menu joins the main window's menu bar while the view is in front.
    QVERIFY(window.menuBar()->actions().contains(view->mnuAction->menuAction()));

    // Sorted, on row "e"; then another view comes to the front.
    view->gridTitleClick(view->gridMain, view->gridMain->columnOfField(QStringLiteral("SKEY")), false);
    view->goTo(QStringLiteral("e"));
    QVERIFY(window.selectTab(QStringLiteral("Other View")));
    QVERIFY(!window.menuBar()->actions().contains(view->mnuAction->menuAction()));
    QCOMPARE(m_session->activityText(), QStringLiteral("Other View"));
    // Sending the view to the back starts its refresh timer with the ini's ViewRefreshMs.
    QVERIFY(view->tmrRefresh->isActive());
    QCOMPARE(view->tmrRefresh->interval(), 150);

    // In the background the timer only marks the view; the rows stay as they were fetched.
    m_session->execute(
        QStringLiteral("Insert Into cw_string (stringtype, skey, sdesc, svalue) Values (%1, 0, 'New', 'g')")
            .arg(kType));
    // The timer fires once, sets RefreshDue and stops. The new row "g" is not fetched yet, so the
    // count stays at 6.
    QTRY_VERIFY(view->RefreshDue);
    QVERIFY(!view->tmrRefresh->isActive());
    QCOMPARE(view->adsMaster->recordCount(), 6);

    // Back in front: the rows are read again, the sort and the row are kept; the activity goes back.
    const int opens = view->opened;
    QVERIFY(window.selectTab(QStringLiteral("Data View Test")));
    QCOMPARE(view->opened, opens + 1);
    QVERIFY(!view->RefreshDue);
    // Row "g" has SKEY 0, so the kept ascending sort puts it before "bdceaf", and the cursor is
    // still on "e".
    QCOMPARE(view->labels(), QStringLiteral("gbdceaf"));
    QCOMPARE(sortText(view->CustomSortFields), QStringLiteral("GRIDMAIN:SKEY asc"));
    QCOMPARE(view->currentLabel(), QStringLiteral("e"));
    QCOMPARE(view->prepared, 1);
    QCOMPARE(m_session->activityText(), QStringLiteral("Data View Test"));

    // Brought to the front again while in front: nothing is re-read.
    QVERIFY(window.selectTab(QStringLiteral("Data View Test")));
    QCOMPARE(view->opened, opens + 1);
}

// ---- Custom sort

void TestDataView::sortKeys_data()
{
    // Each entry is one title click; a leading "+" means the click is made with Ctrl held.
    QTest::addColumn<QStringList>("clicks"); // field, "+" prefix = with Ctrl
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("order");
    QTest::newRow("one column") << QStringList{"SKEY"} << "GRIDMAIN:SKEY asc"
                                << "bdceaf";
    // Descending keeps query order within ties: keys 3 ("a", "f"), then 2 ("c", "e"), then 1 ("b",
    // "d").
    QTest::newRow("same column again reverses") << QStringList{"SKEY", "SKEY"} << "GRIDMAIN:SKEY desc"
                                                << "afcebd";
    // Within key 1, "   " sorts before "alpha"; within key 2, NULL sorts before " Charlie ";
    // within key 3, "Alpha" sorts before "Bravo".
    QTest::newRow("Ctrl appends") << QStringList{"SKEY", "+SDESC"} << "GRIDMAIN:SKEY asc, GRIDMAIN:SDESC asc"
                                  << "dbcefa";
    QTest::newRow("a key without Ctrl only reverses")
        << QStringList{"SKEY", "+SDESC", "SKEY"} << "GRIDMAIN:SKEY desc, GRIDMAIN:SDESC asc"
        << "facedb";
    // With SDESC descending inside SKEY ascending, key 2 gives "e" before "c": the NULL now comes
    // last.
    QTest::newRow("a key with Ctrl only reverses")
        << QStringList{"SKEY", "+SDESC", "+SDESC"} << "GRIDMAIN:SKEY asc, GRIDMAIN:SDESC desc"
        << "bdecaf";
    // A plain click on a column that is not yet a key replaces the whole list with that one
    // column.
    QTest::newRow("new column without Ctrl replaces") << QStringList{"SKEY", "SDESC"} << "GRIDMAIN:SDESC asc"
                                                      << "cdebfa";
}

void TestDataView::sortKeys()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, keys);
    QFETCH(QString, order);
    auto view = openView();
    showActive(view.get());
    // Multi-select must be on for setRowSelected to put rows into the selection list.
    view->gridMain->setMultiSelect(true);
    const int opens = view->opened;
    for (const QString& c : clicks) {
        // A row is selected before every click, so each click is seen to clear the selection on
        // its own.
        view->gridMain->setRowSelected(1, true);
        const bool ctrl = c.startsWith(u'+');
        clickTitle(*view, ctrl ? c.mid(1) : c, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // After a sort click no row is selected.
        QCOMPARE(view->selectedCount(), 0);
    }
    QCOMPARE(sortText(view->CustomSortFields), keys);
    QCOMPARE(view->labels(), order);
    QCOMPARE(view->opened, opens); // sorting never re-queries
    // The titles show the keys: yellow descending, grey ascending, nothing for other columns.
    auto* model = view->gridMain->datasetModel();
    for (const auto& f : view->CustomSortFields) {
        // hb::customSortField turns a "GRIDMAIN:" sort key back into the field name that
        // columnOfField looks up.
        const int col = view->gridMain->columnOfField(hb::customSortField(f.SortKey));
        const QColor color = model->headerData(col, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color();
        QCOMPARE(color, f.Descending ? QColor(255, 255, 0) : QColor(0x80, 0x80, 0x80));
    }
    QVERIFY(
        !model->headerData(view->gridMain->columnOfField(QStringLiteral("SVALUE")), Qt::Horizontal, Qt::BackgroundRole)
             .isValid());
}

void TestDataView::refreshDropsTheSortAndReturnsToTheKey()
{
    auto view = openView();
    showActive(view.get());
    // F5 is sent to the grid, so the grid needs the focus.
    view->gridMain->setFocus();
    clickTitle(*view, QStringLiteral("SKEY"), Qt::NoModifier);
    clickTitle(*view, QStringLiteral("SKEY"), Qt::NoModifier);
    // Two plain clicks on SKEY give the descending order.
    QCOMPARE(view->labels(), QStringLiteral("afcebd"));
    view->goTo(QStringLiteral("c"));

    // F5: the rows in query order, the cursor on the same key.
    QTest::keyClick(view->gridMain, Qt::Key_F5);
    QVERIFY(view->CustomSortFields.isEmpty());
    QCOMPARE(view->labels(), QStringLiteral("abcdef"));
    QCOMPARE(view->currentLabel(), QStringLiteral("c"));
    // The grid's current row follows the dataset cursor back to row 2, where "c" is in query
    // order.
    QCOMPARE(view->gridMain->currentIndex().row(), 2);

    // The current row is gone on the server: the cursor stays on the first row.
    m_session->execute(QStringLiteral("Delete From cw_string Where stringtype=%1 And svalue='c'").arg(kType));
    // A plain refresh re-runs the query and drops the custom sort. With the key of "c" gone, the
    // cursor falls back to the first row.
    view->RefreshData(false);
    QCOMPARE(view->labels(), QStringLiteral("abdef"));
    QCOMPARE(view->currentLabel(), QStringLiteral("a"));

    // The background refresh keeps the sort.
    clickTitle(*view, QStringLiteral("SKEY"), Qt::NoModifier);
    view->goTo(QStringLiteral("f"));
    // The background form of the refresh keeps the sort list, the order and the cursor's row.
    view->RefreshData(true);
    QCOMPARE(sortText(view->CustomSortFields), QStringLiteral("GRIDMAIN:SKEY asc"));
    QCOMPARE(view->labels(), QStringLiteral("bdeaf"));
    QCOMPARE(view->currentLabel(), QStringLiteral("f"));
}

// ---- Selection rules

void TestDataView::enablingRulesCountTheSelectionList()
{
    auto view = openView();
    // Arguments: object name, menu text and the category that picks the menu it joins.
    QAction* managers =
        view->newAction(QStringLiteral("actManagers"), QStringLiteral("Managers"), QStringLiteral("Action"));
    view->setUpdateRule(managers, TfrmMDIChildData::ActionUpdate::SharedOnlyOne_Managers);
    // Edit, Delete and Add are made visible because the plain rules treat a hidden action as
    // disabled (and the base leaves Delete hidden).
    view->actEdit->setVisible(true);
    view->actDelete->setVisible(true);
    view->actAdd->setVisible(true);

    // Multi-select off: the current row is drawn selected but the selection list is empty.
    view->updateActions();
    QCOMPARE(view->selectedCount(), 0);
    QVERIFY(view->gridMain->selectionModel()->isRowSelected(0, {}));
    QVERIFY(view->actRefreshData->isEnabled());
    // Add needs only open rows, not a selection.
    QVERIFY(view->actAdd->isEnabled());
    QVERIFY(!view->actEdit->isEnabled());
    QVERIFY(!view->actDelete->isEnabled());
    QVERIFY(view->actClearGridLayout->isEnabled());
    // Nothing has been recorded yet, so there is nothing to repeat.
    QVERIFY(!view->actRepeatLastAction->isEnabled());

    view->gridMain->setMultiSelect(true);
    // One row in the selection list: Edit (exactly one), Delete (at least one) and the managers'
    // rule all allow it.
    view->gridMain->setRowSelected(2, true);
    QCOMPARE(view->selectedCount(), 1);
    QVERIFY(view->actEdit->isEnabled());
    QVERIFY(view->actDelete->isEnabled());
    QVERIFY(managers->isEnabled());
    // With two rows selected, Edit and the managers' rule (exactly one) refuse, while Delete (at
    // least one) still allows.
    view->gridMain->setRowSelected(4, true);
    QVERIFY(!view->actEdit->isEnabled());
    QVERIFY(view->actDelete->isEnabled());
    QVERIFY(!managers->isEnabled());

    // Hidden: the plain rules say no, the managers' rule does not look at visibility (Qt itself keeps a
    // hidden action disabled; the gate is what stops it, see hiddenActionsNeverRun).
    view->gridMain->setRowSelected(4, false);
    view->actDelete->setVisible(false);
    managers->setVisible(false);
    view->updateActions();
    QVERIFY(!view->actDelete->isEnabled());
    QVERIFY(!view->ActionUpdate_AtLeastOne(view->actDelete));
    QVERIFY(view->ActionUpdate_SharedOnlyOne_Managers(managers));
    QVERIFY(!view->ActionUpdate_OnlyOne(managers));

    // With the master rows closed, even Refresh and Add are disabled.
    view->adsMaster->close();
    view->updateActions();
    QVERIFY(!view->actRefreshData->isEnabled());
    QVERIFY(!view->actAdd->isEnabled());
}

// ---- Add and Edit

void TestDataView::editAndAddHandTheRecordToTheDialog()
{
    auto view = openView();
    showActive(view.get());
    // The view's EditDialog pointer is set to this stack object, and AnsweringDialog returns its
    // preset answer without showing anything.
    AnsweringDialog dialog(m_session.get());
    view->EditDialog = &dialog;
    view->actEdit->setVisible(true);
    view->actAdd->setVisible(true);
    view->gridMain->setMultiSelect(true);
    // The server's ID for row "c", compared below with the key handed to the dialog.
    const QString idOfC =
        m_session->rowAsText(QStringLiteral("Select ID From cw_string Where stringtype=%1 And svalue='c'").arg(kType));

    // A double click on a row edits it; OK re-reads that record only.
    const int opens = view->opened;
    const QRect cell = view->gridMain->visualRect(view->gridMain->model()->index(2, 3));
    // The single click makes row 2 current first, so the double click edits that row.
    clickRow(*view, 2, Qt::NoModifier);
    QTest::mouseDClick(view->gridMain->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(dialog.calls.size(), 1);
    QCOMPARE(dialog.calls.last().first.toString(), idOfC);
    QVERIFY(!dialog.calls.last().second);
    // OK on an existing record re-reads only that record, through RefreshCurrentRecord, not the
    // whole query.
    QCOMPARE(view->recordRefreshes, 1);
    QCOMPARE(view->opened, opens);

    // Cancel: nothing is re-read. "All": every row is.
    dialog.answer = hb::TfrmEditBase::ResultCancel;
    view->actEdit->trigger();
    QCOMPARE(view->recordRefreshes, 1);
    QCOMPARE(view->opened, opens);
    // ResultAll together with a full refresh request re-opens all the rows instead of re-reading
    // the one record.
    dialog.answer = hb::TfrmEditBase::ResultAll;
    dialog.full = true;
    view->actEditExecute();
    QCOMPARE(view->recordRefreshes, 1);
    QCOMPARE(view->opened, opens + 1);

    // Add: a new record without a key; OK re-reads the rows, Cancel does not.
    dialog.full = false;
    dialog.answer = hb::TfrmEditBase::ResultOk;
    view->actAdd->trigger();
    // The fourth call: the double click, the cancelled edit, the ResultAll edit, then this Add.
    QCOMPARE(dialog.calls.size(), 4);
    // A new record gets an invalid key and isNew true; OK re-opens the rows, so the new row can
    // appear.
    QVERIFY(!dialog.calls.last().first.isValid());
    QVERIFY(dialog.calls.last().second);
    QCOMPARE(view->opened, opens + 2);
    dialog.answer = hb::TfrmEditBase::ResultCancel;
    view->actAdd->trigger();
    QCOMPARE(view->opened, opens + 2);
}

// ---- Delete

void TestDataView::deleteRemovesOnlyTheCurrentRow()
{
    auto view = openView();
    showActive(view.get());
    view->gridMain->setMultiSelect(true);
    view->actDelete->setVisible(true);
    // Rows 1, 3 and 4 are selected, and the last Ctrl+click leaves the cursor on row 4, which is
    // "e".
    clickRow(*view, 1, Qt::NoModifier);
    clickRow(*view, 3, Qt::ControlModifier);
    clickRow(*view, 4, Qt::ControlModifier);
    QCOMPARE(view->selectedCount(), 3);
    QCOMPARE(view->currentLabel(), QStringLiteral("e"));
    // Shift+click selects a range; a click alone selects one row again.
    clickRow(*view, 0, Qt::ShiftModifier);
    QCOMPARE(view->selectedCount(), 5);
    clickRow(*view, 1, Qt::NoModifier);
    clickRow(*view, 3, Qt::ControlModifier);
    clickRow(*view, 4, Qt::ControlModifier);
    QCOMPARE(view->selectedCount(), 3);
    QVERIFY(view->actDelete->isEnabled());

    {
        hb::ScriptedDialogs dialogs;
        // The user says no: no row is deleted on the server.
        dialogs.expectQuestion(QStringLiteral("Delete?"), false);
        view->actDelete->trigger();
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
        QCOMPARE(serverRowCount(), 6);
    }
    hb::ScriptedDialogs dialogs;
    dialogs.expectQuestion(QStringLiteral("Delete?"), true);
    const int opens = view->opened;
    view->actDelete->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(dialogs.shown().first().title, QStringLiteral("Really Delete?"));
    // Only the current row "e" is deleted, although three rows are selected.
    QCOMPARE(serverRowCount(), 5);
    QCOMPARE(m_session->rowAsText(
                 QStringLiteral("Select Count(*) From cw_string Where stringtype=%1 And svalue='e'").arg(kType)),
             QStringLiteral("0"));
    // Removed in the client, without a new query.
    QCOMPARE(view->labels(), QStringLiteral("abcdf"));
    QCOMPARE(view->opened, opens);
}

void TestDataView::deleteRefusesAKeyThatIsNoNumber()
{
    auto view = openView();
    view->actDelete->setVisible(true);
    // SDESC of row "b" is "alpha", which cannot be used as the numeric key of the delete.
    view->KeyFieldName = QStringLiteral("SDESC");
    view->goTo(QStringLiteral("b"));
    hb::ScriptedDialogs dialogs;
    dialogs.expectQuestion(QStringLiteral("Delete?"), true)
        .expectMessage(hb::DialogKind::Error, QStringLiteral("\"alpha\" is not a number"));
    view->actDeleteExecute();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(serverRowCount(), 6);
    // Neither the server nor the view loses a row.
    QCOMPARE(view->labels(), QStringLiteral("abcdef"));
}

// ---- The gate and the keys of the view

void TestDataView::hiddenActionsNeverRun()
{
    auto view = openView();
    showActive(view.get());
    view->gridMain->setFocus();
    int runs = 0;
    // Ctrl+K is its shortcut and tag 1 makes it repeatable; the lambda counts its runs.
    QAction* count = view->newAction(QStringLiteral("actCount"), QStringLiteral("Count"), QStringLiteral("Action"),
                                     QKeySequence(Qt::CTRL | Qt::Key_K), 1, [&] { ++runs; });
    view->setUpdateRule(count, TfrmMDIChildData::ActionUpdate::SharedOnlyOne_Managers);
    view->gridMain->setMultiSelect(true);
    // Puts the current row into the selection list, so the managers' rule sees exactly one row and
    // enables the action.
    view->gridMain->selectCurrentRow();
    QVERIFY(count->isEnabled());

    QTest::keyClick(view->gridMain, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(runs, 1);
    // Hidden by security: neither the shortcut nor a direct trigger runs it, and it is not recorded.
    count->setVisible(false);
    view->updateActions();
    // The managers' rule still says yes for the hidden action, so it is the gate that must stop
    // the runs below.
    QVERIFY(view->ActionUpdate_SharedOnlyOne_Managers(count));
    QTest::keyClick(view->gridMain, Qt::Key_K, Qt::ControlModifier);
    count->trigger();
    QCOMPARE(runs, 1);
    // The one entry is from the first, visible run; the blocked attempts add nothing.
    QCOMPARE(view->RepeatHistory.size(), 1);
    // The base's Delete is hidden in the base: its shortcut does nothing either.
    QVERIFY(!view->actDelete->isVisible());
    hb::ScriptedDialogs none;
    // Ctrl+Delete and a direct trigger on the base's hidden Delete; the empty script proves no
    // confirmation appears, and the row count proves nothing was deleted.
    QTest::keyClick(view->gridMain, Qt::Key_Delete, Qt::ControlModifier);
    view->actDelete->trigger();
    QVERIFY2(none.verify(), qPrintable(none.report()));
    QCOMPARE(serverRowCount(), 6);
}

namespace {

// Counts the key presses delivered to the object it watches and passes every event on (returns
// false), so it observes without changing behaviour.
class KeyCounter : public QObject
{
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

} // namespace

void TestDataView::viewKeysAreConsumedWithAnEmptyHistory()
{
    auto view = openView();
    showActive(view.get());
    view->gridMain->setFocus();
    view->goTo(QStringLiteral("c"));
    KeyCounter counter;
    view->gridMain->installEventFilter(&counter);
    hb::ScriptedDialogs none;
    // Return, keypad Enter, keypad Plus and F11 are taken by the view before the grid sees them;
    // with nothing recorded they do nothing and show no dialog.
    QTest::keyClick(view->gridMain, Qt::Key_Return);
    QTest::keyClick(view->gridMain, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(view->gridMain, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(view->gridMain, Qt::Key_F11);
    QCOMPARE(counter.keys, 0);
    QCOMPARE(view->currentLabel(), QStringLiteral("c"));
    QVERIFY2(none.verify(), qPrintable(none.report()));
    // Other keys reach the grid.
    QTest::keyClick(view->gridMain, Qt::Key_Down);
    QCOMPARE(counter.keys, 1);
    QCOMPARE(view->currentLabel(), QStringLiteral("d"));

    // With a history Enter replays the last action and keypad plus all of them.
    int runs = 0;
    // Tag 6 makes the action repeatable; it has no shortcut.
    QAction* again = view->newAction(QStringLiteral("actAgain"), QStringLiteral("Again"), QStringLiteral("Action"), {},
                                     6, [&] { ++runs; });
    again->trigger();
    QTest::keyClick(view->gridMain, Qt::Key_Return);
    QTest::keyClick(view->gridMain, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(view->gridMain, Qt::Key_F11);
    // One direct run plus three replays: Return, keypad Plus and F11 each ran it once more, while
    // the grid saw none of these keys.
    QCOMPARE(runs, 4);
    QCOMPARE(view->RepeatHistory.size(), 1);
    QCOMPARE(counter.keys, 1);
}

// ---- Repeat history

void TestDataView::repeatHistory()
{
    auto view = openView();
    QStringList ran;
    // Tags above zero make an action repeatable. The menu text keeps its "&"; the tooltips below
    // show the text without it.
    QAction* find = view->newAction(QStringLiteral("actFind"), QStringLiteral("&Find By Domain"),
                                    QStringLiteral("Action"), {}, 108, [&] { ran << "find"; });
    QAction* mail = view->newAction(QStringLiteral("actMail"), QStringLiteral("Send &Mail"), QStringLiteral("Action"),
                                    {}, 40, [&] { ran << "mail"; });
    QAction* plain = view->newAction(QStringLiteral("actPlain"), QStringLiteral("Plain"), QStringLiteral("Action"), {},
                                     0, [&] { ran << "plain"; });
    // The mixed-case category "rePEAT" still counts as the Repeat category, whose actions are not
    // recorded.
    QAction* repeatKind = view->newAction(QStringLiteral("actRepeatKind"), QStringLiteral("Own Repeat"),
                                          QStringLiteral("rePEAT"), {}, 3, [&] { ran << "repeat"; });
    QCOMPARE(view->actRepeatLastAction->text(), QStringLiteral("Not Available"));
    // The Repeat All action shows the number of recorded entries in brackets.
    QCOMPARE(view->actRepeatAllActions->text(), QStringLiteral("[0]"));
    QCOMPARE(view->btnRepeatLastAction->text(), QStringLiteral("Not Available"));
    QCOMPARE(view->btnRepeatAllActions->text(), QStringLiteral("[0]"));
    QVERIFY(view->btnRepeatLastAction->toolTip().isEmpty());
    QVERIFY(view->btnRepeatAllActions->toolTip().isEmpty());

    find->trigger();
    mail->trigger();
    plain->trigger();      // tag 0: not repeatable
    repeatKind->trigger(); // category Repeat: not recorded
    find->trigger();
    // Three entries: find, mail, find. The plain action and the Repeat-category action added none.
    QCOMPARE(view->RepeatHistory.size(), 3);
    QCOMPARE(view->actRepeatLastAction->text(), QStringLiteral("&Find By Domain"));
    QCOMPARE(view->actRepeatAllActions->text(), QStringLiteral("[3]"));
    QCOMPARE(view->btnRepeatAllActions->text(), QStringLiteral("[3]"));
    QCOMPARE(view->btnRepeatLastAction->toolTip(), QStringLiteral("Repeat last action:\nFind By Domain"));
    QCOMPARE(view->btnRepeatAllActions->toolTip(),
             QStringLiteral("Repeat last actions:\nFind By Domain\nSend Mail\nFind By Domain"));
    QVERIFY(view->actRepeatLastAction->isEnabled());

    ran.clear();
    view->actRepeatLastAction->trigger();
    QCOMPARE(ran, QStringList{"find"});
    ran.clear();
    view->actRepeatAllActions->trigger();
    QCOMPARE(ran, (QStringList{"find", "mail", "find"}));
    QCOMPARE(view->RepeatHistory.size(), 3); // replays are not recorded

    // "Repeat Group" runs the whole history; "Clear History" empties it.
    ran.clear();
    // The first entry of the repeat popup replays all three recorded actions.
    view->popRepeat->actions().first()->trigger();
    QCOMPARE(ran.size(), 3);
    view->actRepeatClear->trigger();
    QVERIFY(view->RepeatHistory.isEmpty());
    // After clearing, the texts and the disabled state are back to those of an empty history.
    QCOMPARE(view->actRepeatLastAction->text(), QStringLiteral("Not Available"));
    QCOMPARE(view->actRepeatAllActions->text(), QStringLiteral("[0]"));
    QVERIFY(!view->actRepeatLastAction->isEnabled());
    QVERIFY(view->btnRepeatLastAction->toolTip().isEmpty());
}

void TestDataView::failingReplayIsShownAndStops_data()
{
    QTest::addColumn<bool>("all");
    // The names of the actions that run during the replay, in order.
    QTest::addColumn<QStringList>("ranOnReplay");
    // History (newest first): fail, then ok. Repeat All stops at the failure.
    QTest::newRow("repeat last") << false << QStringList{"fail"};
    QTest::newRow("repeat all") << true << QStringList{"fail"};
}

void TestDataView::failingReplayIsShownAndStops()
{
    QFETCH(bool, all);
    QFETCH(QStringList, ranOnReplay);
    auto view = openView();
    QStringList ran;
    bool failing = false;
    QAction* ok = view->newAction(QStringLiteral("actOk"), QStringLiteral("Ok"), QStringLiteral("Action"), {}, 1,
                                  [&] { ran << "ok"; });
    QAction* fail =
        view->newAction(QStringLiteral("actFail"), QStringLiteral("Fail"), QStringLiteral("Action"), {}, 2, [&] {
            ran << "fail";
            if (failing)
                throw hb::HbError(QStringLiteral("The server refused the update"));
        });
    ok->trigger();
    // The history is now, newest first: fail, ok.
    fail->trigger();
    ran.clear();
    // From now on the "fail" action throws.
    failing = true;

    // The replay runs inside the action's signal delivery: the failure is shown there, as on a first run,
    // and nothing is thrown out of trigger().
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("The server refused the update"));
    bool escaped = false;
    try {
        (all ? view->actRepeatAllActions : view->actRepeatLastAction)->trigger();
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // In both modes only "fail" runs: Repeat All, which goes newest first, stops before reaching
    // "ok".
    QCOMPARE(ran, ranOnReplay);
    // The replay flag is cleared even though the replay ended in an error.
    QVERIFY(!view->Replaying);
    // The next replay after the failure works again.
    failing = false;
    ran.clear();
    view->actRepeatAllActions->trigger();
    // With the failure gone, Repeat All runs the whole history newest first: fail, then ok.
    QCOMPARE(ran, (QStringList{"fail", "ok"}));
}

void TestDataView::repeatAllRefusesWhenOneEntryIsDisabled()
{
    auto view = openView();
    QStringList ran;
    bool mailAllowed = true;
    QAction* find = view->newAction(QStringLiteral("actFind"), QStringLiteral("Find"), QStringLiteral("Action"), {}, 1,
                                    [&] { ran << "find"; });
    QAction* mail = view->newAction(QStringLiteral("actMail"), QStringLiteral("Mail"), QStringLiteral("Action"), {}, 40,
                                    [&] { ran << "mail"; });
    // A custom rule that decides Mail's enabled state through the captured flag.
    view->setUpdateRule(mail, [&](QAction*) { return mailAllowed; });
    mail->trigger();
    // History, newest first: find, mail.
    find->trigger();
    ran.clear();
    mailAllowed = false;

    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("Action Mail is disabled!"));
    // Repeat All checks every entry before running any, so nothing runs, not even Find.
    view->RepeatAllActions();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(ran.isEmpty());
    // The last action itself is enabled: it runs.
    view->RepeatLastAction();
    QCOMPARE(ran, QStringList{"find"});

    // The newest entry disabled: Repeat Last Action refuses too.
    mail->setEnabled(true);
    mailAllowed = true;
    mail->trigger();
    mailAllowed = false;
    ran.clear();
    hb::ScriptedDialogs again;
    again.expectMessage(hb::DialogKind::Error, QStringLiteral("Action Mail is disabled!"));
    // The newest entry, Mail, is disabled again by its rule, so Repeat Last refuses with the same
    // message.
    view->RepeatLastAction();
    QVERIFY2(again.verify(), qPrintable(again.report()));
    QVERIFY(ran.isEmpty());
    QVERIFY(!view->Replaying);
}

// ---- Highlight rules

void TestDataView::highlightRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    // Judging by the cases: 0 equals, 1 contains, 2 greater than, 3 less than, 4 a list of
    // columns; 7 is a kind none of them use.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("column"); // the painted column (column list)
    QTest::addColumn<QString>("matched");
    // An empty value matches both the NULL in "c" and the blanks in "d".
    QTest::newRow("equals empty: empty and blank") << "SDESC" << QVariant(QString()) << 0 << "SDESC"
                                                   << "cd";
    QTest::newRow("equals ignores case") << "SDESC" << QVariant("ALPHA") << 0 << "SDESC"
                                         << "bf";
    // The field name in lower case still finds SDESC, and " Charlie " matches "charlie" once
    // trimmed and compared without case.
    QTest::newRow("equals trims the field") << "sdesc" << QVariant("charlie") << 0 << "SDESC"
                                            << "e";
    QTest::newRow("contains ignores case") << "SDESC" << QVariant("lPh") << 1 << "SDESC"
                                           << "bf";
    QTest::newRow("greater than a number") << "SKEY" << QVariant(2) << 2 << "SDESC"
                                           << "af";
    QTest::newRow("less than a number") << "SKEY" << QVariant(2) << 3 << "SDESC"
                                        << "bd";
    // "1.5" is compared as a number: keys 3, 2, 2 and 3 are greater, giving "acef"; "b" and "d"
    // (key 1) are not.
    QTest::newRow("greater than number text") << "SKEY" << QVariant("1.5") << 2 << "SDESC"
                                              << "acef";
    // The value is a dash-separated list of column names; the painted column SDESC is in it (in
    // lower case), so every row matches.
    QTest::newRow("column list names the column") << "SKEY" << QVariant("-SVALUE-sdesc-") << 4 << "SDESC"
                                                  << "abcdef";
    QTest::newRow("column list without the column") << "SKEY" << QVariant("-SVALUE-") << 4 << "SDESC"
                                                    << "";
    QTest::newRow("unknown kind") << "SKEY" << QVariant(1) << 7 << "SDESC"
                                  << "";
    QTest::newRow("field the query lacks") << "NOSUCH" << QVariant(QString()) << 0 << "SDESC"
                                           << "";
    // A number against a date is the date's day number; an empty date matches neither way.
    QTest::newRow("date greater than a day number") << "D" << QVariant("0") << 2 << "SDESC"
                                                    << "af";
    QTest::newRow("date less than a day number") << "D" << QVariant(0) << 3 << "SDESC"
                                                 << "";
    QTest::newRow("date greater than a date") << "D" << QVariant(QDateTime(QDate(2000, 1, 1), QTime())) << 2 << "SDESC"
                                              << "af";
}

void TestDataView::highlightRules()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(QString, column);
    QFETCH(QString, matched);
    // The rows with a date: D is today's date where SKEY is 3, else empty.
    TestView* view =
        new TestView(m_session.get(), QStringLiteral("frmDataViewTest"), QStringLiteral("Data View Test"),
                     QString(kSql).replace(QStringLiteral("SVALUE from"),
                                           QStringLiteral("SVALUE, decode(SKEY, 3, current_date, null) as D from")));
    // Owns the raw pointer, so the view is deleted however the test function exits.
    const std::unique_ptr<TestView> owner(view);
    view->activateView();
    QVERIFY(view->masterOpen());
    // Colour ints are in blue-green-red byte order: 0x0000FF comes out as QColor(255, 0, 0) and
    // 0x00FFFF as yellow (255, 255, 0).
    view->AddGridHighlight(field, value, quint8(kind), 0x0000FF, 0x000080, 0xFFFFFF, 0x00FFFF);
    hb::ScriptedDialogs none;
    QString got;
    const int col = view->gridMain->columnOfField(column);
    for (int r = 0; r < view->adsMaster->recordCount(); ++r) {
        const hb::RowColors c = view->evaluateHighlights(r, col);
        if (c.matched) {
            // The label of row r, so `got` lists the matched rows in display order.
            got += view->labels().at(r);
            QCOMPARE(c.background, QColor(255, 0, 0));
            QCOMPARE(c.selectedBackground, QColor(128, 0, 0));
            QCOMPARE(c.text, QColor(255, 255, 255));
            QCOMPARE(c.selectedText, QColor(255, 255, 0));
        }
    }
    QCOMPARE(got, matched);
    // Lets any message that was posted while evaluating appear before the empty script is checked.
    QCoreApplication::processEvents();
    QVERIFY2(none.verify(), qPrintable(none.report()));
    if (field == QLatin1String("NOSUCH")) {
        // Dropped quietly, with a line in the debug trace.
        QVERIFY(view->GridHighlights().isEmpty());
        // The highlight on a field the query lacks is dropped when evaluated, and only the debug
        // trace mentions it.
        QCOMPARE(hb::UCL::lastLogLine(), QStringLiteral("Removing Field Data View Test NOSUCH"));
    }
}

void TestDataView::highlightsArePaintedOncePerRow()
{
    auto view = openView();
    showActive(view.get());
    // Key 3 is painted red (0x0000FF in the blue-green-red order) and key 2 green.
    view->AddGridHighlight(QStringLiteral("SKEY"), 3, hb::TksGridHighLight::kEquals, 0x0000FF, 0x800000, 0x000000,
                           0xFFFFFF);
    view->AddGridHighlight(QStringLiteral("SKEY"), 2, hb::TksGridHighLight::kEquals, 0x00FF00, 0x800000, 0x000000,
                           0xFFFFFF);
    const qint64 before = view->highlightEvaluations();
    const QImage image = view->gridMain->viewport()->grab().toImage();
    // One paint of the grid evaluates the highlights six times, once per row, although each row
    // has five cells.
    QCOMPARE(view->highlightEvaluations() - before, qint64(6));

    // Row "f" (key 3) is red, row "c" (key 2) green, row "b" keeps the grid's colour.
    auto background = [&](const QString& label) {
        const int row = view->rowOf(label);
        const int col = view->gridMain->columnOfField(QStringLiteral("SVALUE"));
        const QRect cell = view->gridMain->visualRect(view->gridMain->model()->index(row, col));
        // A pixel just inside the cell's top right, away from the cell text.
        return image.pixelColor(cell.right() - 3, cell.top() + 3);
    };
    QCOMPARE(background(QStringLiteral("f")), QColor(255, 0, 0));
    QCOMPARE(background(QStringLiteral("c")), QColor(0, 255, 0));
    QVERIFY(background(QStringLiteral("b")) != QColor(255, 0, 0));
}

void TestDataView::highlightErrorIsShownOnce()
{
    auto view = openView();
    showActive(view.get());
    // "abc" cannot be compared as greater than the numeric SKEY, so evaluating this highlight
    // fails.
    view->AddGridHighlight(QStringLiteral("SKEY"), QStringLiteral("abc"), hb::TksGridHighLight::kGreaterThan, 0x0000FF,
                           0x800000, 0, 0);
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("Error Handling Grid Color: SKEY "));
    // The row counts as matched; the message comes after the paint, once.
    QVERIFY(view->evaluateHighlights(0, 0).matched);
    view->gridMain->viewport()->grab();
    // Two paints in a row must still produce just one message.
    view->gridMain->viewport()->grab();
    // The message is shown later, so the test waits for the script to be used up.
    QTRY_VERIFY(dialogs.pending().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(dialogs.shown().size(), 1);
}

// ---- Grid layout

void TestDataView::layoutIsSavedAndRestored()
{
    const QString group = QStringLiteral("GridSettings/frmDataViewLayout/gridMain");
    {
        auto view = openView(QStringLiteral("frmDataViewLayout"));
        QHeaderView* h = view->gridMain->horizontalHeader();
        // Hides STRINGTYPE, moves SVALUE to the first visual place, widens SDESC to 222 and
        // retitles it.
        h->hideSection(view->gridMain->columnOfField(QStringLiteral("STRINGTYPE")));
        h->moveSection(h->visualIndex(view->gridMain->columnOfField(QStringLiteral("SVALUE"))), 0);
        h->resizeSection(view->gridMain->columnOfField(QStringLiteral("SDESC")), 222);
        view->gridMain->setColumnTitle(QStringLiteral("SDESC"), QStringLiteral("Description"));
        // A sort and a refresh keep the columns as they are.
        view->gridTitleClick(view->gridMain, view->gridMain->columnOfField(QStringLiteral("SKEY")), false);
        // STRINGTYPE is hidden and SVALUE leads; the sort click did not change the columns.
        QCOMPARE(view->GetVisibleFieldList(), (QStringList{"SVALUE", "ID", "SKEY", "SDESC"}));
        view->close(); // the layout is saved when the view closes
    }
    // Closing wrote the column list under the view's name.
    QVERIFY(!hb::desktop::programSettings()->value(group + QStringLiteral("/Columns")).toStringList().isEmpty());

    // The next view of that name shows the saved layout; a field the layout does not know is added.
    TestView view(
        m_session.get(), QStringLiteral("frmDataViewLayout"), QStringLiteral("Data View Test"),
        QString(kSql).replace(QStringLiteral("SVALUE from"), QStringLiteral("SVALUE, SKEY+100 as EXTRA from")));
    view.activateView();
    QVERIFY(view.LayoutLoaded);
    QCOMPARE(view.GetVisibleFieldList(), (QStringList{"SVALUE", "ID", "SKEY", "SDESC", "EXTRA"}));
    const int sdesc = view.gridMain->columnOfField(QStringLiteral("SDESC"));
    QCOMPARE(view.gridMain->horizontalHeader()->sectionSize(sdesc), 222);
    // The saved title replaces the field's own title.
    QCOMPARE(view.gridMain->model()->headerData(sdesc, Qt::Horizontal).toString(), QStringLiteral("Description"));
    QVERIFY(view.gridMain->isColumnHidden(view.gridMain->columnOfField(QStringLiteral("STRINGTYPE"))));
}

void TestDataView::clearGridLayout()
{
    const QString group = QStringLiteral("GridSettings/frmDataViewClear/gridMain");
    {
        auto view = openView(QStringLiteral("frmDataViewClear"));
        // Hiding ID gives the saved layout something to restore.
        view->gridMain->horizontalHeader()->hideSection(view->gridMain->columnOfField(QStringLiteral("ID")));
        view->close();
    }
    QVERIFY(hb::desktop::programSettings()->contains(group + QStringLiteral("/Columns")));
    {
        auto view = openView(QStringLiteral("frmDataViewClear"));
        // ID is model column 0 and is hidden again by the restored layout.
        QVERIFY(view->gridMain->isColumnHidden(0));
        hb::ScriptedDialogs dialogs;
        // The user confirms the removal and is then told the default layout only returns on the
        // next start.
        dialogs.expectQuestion(QStringLiteral("Do you want to remove previous Saved Grid Information?"), true)
            .expectMessage(
                hb::DialogKind::Information,
                QStringLiteral("The Default Grid Layout Will Be Applied When You Start This Application Again!"));
        view->actClearGridLayout->trigger();
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
        QVERIFY(!hb::desktop::programSettings()->contains(group + QStringLiteral("/Columns")));
        // Until the next start the view keeps its columns, also through a refresh, and writes nothing back.
        view->RefreshData(false);
        QVERIFY(view->gridMain->isColumnHidden(0));
        view->gridMain->horizontalHeader()->hideSection(view->gridMain->columnOfField(QStringLiteral("SKEY")));
        // This close hides SKEY but must not save, as the check right after shows.
        view->close();
    }
    QVERIFY(!hb::desktop::programSettings()->contains(group + QStringLiteral("/Columns")));
    auto fresh = openView(QStringLiteral("frmDataViewClear"));
    // With nothing saved, all five query fields are shown in query order.
    QCOMPARE(fresh->GetVisibleFieldList(), (QStringList{"ID", "STRINGTYPE", "SKEY", "SDESC", "SVALUE"}));
}

// ---- Walking the selection

void TestDataView::forEachSelectedShowsProgress()
{
    hb::TfrmMainBase window;
    window.setTabs({QStringLiteral("Data View Test")});
    auto* view = new TestView(m_session.get());
    window.addJobView(view);
    window.show();
    QVERIFY(window.selectTab(QStringLiteral("Data View Test")));
    // The walk shows its progress in this window's status bar.
    QCOMPARE(view->mainWindow(), &window);
    view->gridMain->setMultiSelect(true);
    // Rows e, a and c are selected out of order, and the cursor is then put on "f".
    for (int r : {4, 0, 2})
        view->gridMain->setRowSelected(r, true);
    view->goTo(QStringLiteral("f"));

    QStringList seen;
    // The format gets the step number and the total. Grid updates are switched off while the body
    // runs, and the walk returns true when every row succeeded.
    QVERIFY(view->ForEachSelected(QStringLiteral("Printing %d of %d"), true, [&] {
        seen << window.statusText(0) + u' ' + view->currentLabel();
        QVERIFY(!view->gridMain->updatesEnabled());
    }));
    // The rows are visited in grid order, not in the order they were selected. Afterwards the
    // status text is empty and grid updates are on again.
    QCOMPARE(seen, (QStringList{"Printing 1 of 3 a", "Printing 2 of 3 c", "Printing 3 of 3 e"}));
    QVERIFY(window.statusText(0).isEmpty());
    QVERIFY(view->gridMain->updatesEnabled());

    // An error stops the walk and gives false; it is not shown.
    int calls = 0;
    hb::ScriptedDialogs none;
    // The exception on the second row ends the walk and makes it return false; the empty script
    // proves it is not shown as a dialog.
    QVERIFY(!view->ForEachSelected(QString(), false, [&] {
        if (++calls == 2)
            throw hb::HbError(QStringLiteral("stop"));
    }));
    QCOMPARE(calls, 2);
    QVERIFY2(none.verify(), qPrintable(none.report()));

    // The keys of the selected rows.
    const QStringList ids{
        m_session->rowAsText(QStringLiteral("Select ID From cw_string Where stringtype=%1 And svalue='a'").arg(kType)),
        m_session->rowAsText(QStringLiteral("Select ID From cw_string Where stringtype=%1 And svalue='c'").arg(kType)),
        m_session->rowAsText(QStringLiteral("Select ID From cw_string Where stringtype=%1 And svalue='e'").arg(kType))};
    view->gridMain->clearRowSelection();
    for (int r : {4, 0, 2})
        view->gridMain->setRowSelected(r, true);
    // The keys of the selected rows joined with ", ", in row order a, c, e.
    QCOMPARE(view->GetSelectedKeysText(), ids.join(QStringLiteral(", ")));
    view->gridMain->clearRowSelection();
    // With no row selected the text is empty.
    QCOMPARE(view->GetSelectedKeysText(), QString());
}

QTEST_MAIN(TestDataView)
#include "tst_dataview.moc"
