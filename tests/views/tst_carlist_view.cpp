// The car-list base on the real server: sub-filters decide the rows fetched, Find filters act on them in
// the client (or re-query a list with a template), the status bar counts, the Find entries' prompts and
// messages, key lists, re-reading one vehicle and copying keys.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DateTimeUtil.h"
#include "session/DMain.h"
#include "session/SqlText.h"
#include "shell/DialogService.h"
#include "shell/TcwUser.h"
#include "shell/frame/FMainBase.h"
#include "views/cars/DlgFilter.h"
#include "views/cars/DlgMRUPrompt.h"
#include "views/cars/FChildCarData.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using hb::TfrmChildCarData;

namespace {

// The MAIN administrator's rows of the default vehicle list.
const QString kMainRows = QStringLiteral("from vw_cartrack where domainid between 1 and 190");

// Test view over the vehicle list. The constructor swaps in a fixed query with the :Security and
// :SubFilter placeholders and, unless told not to, adds two sub-filter entries with a separator
// between them. It keeps pointers to both entries so tests can trigger or apply them directly.
class TestCarView : public TfrmChildCarData
{
public:
    // Passing subFilters false builds a view with no sub-filter entries. subFiltersDecideTheRows
    // uses it to check the hidden button, and serverSideFilterQuotesTypedText uses it as a plain
    // template-driven list.
    TestCarView(hb::TdmMainBASE* session, const QString& caption = QStringLiteral("Test Cars"), bool subFilters = true)
        : TfrmChildCarData(session)
    {
        setObjectName(QStringLiteral("frmTestCars"));
        setWindowTitle(caption);
        // Rows are ordered by CarID, so keysOf returns keys in a stable order across views and
        // refreshes. subFiltersDecideTheRows expects the "All" form to return exactly the
        // kMainRows count, so :Security must narrow to the logged-in administrator's domains.
        adsMaster->setSql(
            QStringLiteral("Select *\nfrom VW_CARTRACK\nWhere :Security\nAnd :SubFilter\nOrder By CarID"));
        // Order matters: "Open" is the first entry, which is what the "Users" view keeps. The "-"
        // entry has no where text and acts as a separator between the two real conditions.
        if (subFilters) {
            open = AddSubFilter(QStringLiteral("Open"), QStringLiteral("(Closed=0)"));
            AddSubFilter(QStringLiteral("-"), {});
            // The last argument becomes the button's tooltip once this entry is chosen, as
            // subFiltersDecideTheRows checks.
            ford = AddSubFilter(QStringLiteral("Ford"), QStringLiteral("(Upper(Make)='FORD')"), {}, nullptr, nullptr,
                                QStringLiteral("Ford vehicles"));
        }
    }
    // Both stay null when the view was built with subFilters false.
    hb::TSubFilterMenuItem* open = nullptr;
    hb::TSubFilterMenuItem* ford = nullptr;
};

// Uses the main window's own formatter, so expected status text always matches what the view
// writes. A total of -1 selects the "All Rows: n" form.
QString counter(qint64 count, qint64 total)
{
    return hb::TfrmMainBase::rowCounterText(count, total);
}

// Collects the CarID display text of each record up to recordCount, so client-side filters are
// reflected. Keys come back as strings in dataset order, not as numbers.
QStringList keysOf(hb::ClientDataset* ds)
{
    QStringList keys;
    const int c = ds->fieldIndex(QStringLiteral("CarID"));
    for (int r = 0; r < ds->recordCount(); ++r)
        keys.append(ds->displayText(r, c));
    return keys;
}

} // namespace

// Tests run against a real server started on the test cluster, logged in as the MAIN
// administrator. A separate owner connection computes every expected count independently of the
// view's session.
class TestCarListView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before each test function to reset state that is static and shared by every car view.
    void init();

    void rowCounterTexts_data();
    void rowCounterTexts();
    void subFiltersDecideTheRows();
    void subFilterWithoutParameterOnlyRenamesTheButton();
    void clientFiltersCountOnTheStatusBar();
    void keyListFilters();
    void dateRangeFilter();
    void carIdFindsAndMessages();
    void findMenuEntries();
    void carsPurchasedByOffersOwnDomainBuyers();
    void serverSideFilterQuotesTypedText();
    void refreshCurrentRecordRereadsOneRow();
    void copySelectedItems();

private:
    // Returns null when the session neither becomes ready nor ends within 30 seconds, or when it
    // ends instead of becoming ready.
    std::unique_ptr<hb::TdmMain> loggedIn(const hbtest::Login& login);
    // Takes a clause starting with "from" and returns its row count read through the owner
    // connection, bypassing the view's security and sub-filters.
    int ownerCount(const QString& fromWhere) const;
    // A view shown in a main window and opened (first activation).
    TestCarView* openView(hb::TfrmMainBase& window, const QString& caption = QStringLiteral("Test Cars"));

    // Holds the redirected config directory, the ini file and the server's working data for the
    // whole run.
    QTemporaryDir m_dir;
    // Path of the ini that every session created by loggedIn reads.
    QString m_ini;
    hbtest::ServerProcess m_server;
    // Separate database connection used to compute expected counts and to change and restore rows
    // behind the view's back.
    std::unique_ptr<hb::db::PgConnection> m_owner;
    std::unique_ptr<hb::TdmMain> m_session;
};

// Order matters: the config home is redirected before anything reads settings, and the ini exists
// before the server and session start.
void TestCarListView::initTestCase()
{
    // Keeps settings the application writes inside the temporary directory instead of the user's
    // real configuration.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Writes the [Session] timings that the session created by loggedIn reads from this ini.
    f.write("[Session]\nHeartbeatMs=60000\nReconnectMs=50\nTerminateMs=50\n");
    f.close();
    // On failure the server's log is printed with the message.
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path()), qPrintable(m_server.log()));
    m_session = loggedIn(hbtest::kMainAdmin);
    QVERIFY(m_session);
    // At least 21 rows are needed: later tests index rows up to 4 and need all - 3 to stay
    // positive in keyListFilters.
    QVERIFY(ownerCount(kMainRows) > 20);
}

void TestCarListView::cleanupTestCase()
{
    // The session is released before the server is stopped.
    m_session.reset();
    m_server.stop();
}

void TestCarListView::init()
{
    // LastCarID and the remembered keys are static, so without this reset one test's search or
    // remembered list would change another's. For example, carIdFindsAndMessages expects F3 to
    // prompt because there is no previous CarID.
    TfrmChildCarData::setLastCarID({});
    TfrmChildCarData::setRememberedKeys({});
}

std::unique_ptr<hb::TdmMain> TestCarListView::loggedIn(const hbtest::Login& login)
{
    // Points the login at this run's server port before the session connects.
    hbtest::setLogin(login, m_server.port());
    auto session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    session->connectToServer();
    // qWaitFor polls for up to 30 seconds, ending early when the session is ready or has ended.
    if (!QTest::qWaitFor([&] { return session->sessionReady() || session->ending(); }, 30000) || session->ending())
        return nullptr;
    return session;
}

int TestCarListView::ownerCount(const QString& fromWhere) const
{
    // fromWhere must begin with "from", since it is appended to "select count(*) ".
    return m_owner->scalar(QStringLiteral("select count(*) ") + fromWhere).toInt();
}

// Adds the view to the window and activates it. The first activation opens the master dataset, so
// rows are present on return.
TestCarView* TestCarListView::openView(hb::TfrmMainBase& window, const QString& caption)
{
    auto* view = new TestCarView(m_session.get(), caption);
    window.addJobView(view);
    view->activateView();
    return view;
}

// Expected counter texts. The percentage has one decimal and is wrapped in "( ... )". For example,
// 12/340 = 3.53 gives "3.5%", and 1234/5678 = 21.73 gives "21.7%" with thousands grouped. With
// zero rows the percentage is left out, and a total of -1 gives the all-rows form.
void TestCarListView::rowCounterTexts_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("12 of 340") << qint64(12) << qint64(340) << "12 of 340 ( 3.5% )";
    QTest::newRow("grouped") << qint64(1234) << qint64(5678) << "1,234 of 5,678 ( 21.7% )";
    QTest::newRow("all pass") << qint64(7) << qint64(7) << "7 of 7 ( 100.0% )";
    QTest::newRow("no rows") << qint64(0) << qint64(0) << "0 of 0";
    QTest::newRow("all rows") << qint64(1234567) << qint64(-1) << "All Rows: 1,234,567";
}

void TestCarListView::rowCounterTexts()
{
    QFETCH(qint64, count);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    hb::TfrmMainBase window;
    window.setRowCount(count, total);
    // Panel 2 of the status bar is where the row counter is written.
    QCOMPARE(window.statusText(2), text);
}

void TestCarListView::subFiltersDecideTheRows()
{
    // Every dialog or message a test expects is scripted here, and verify() reports any mismatch
    // at the end.
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    const int all = ownerCount(kMainRows);
    // The first open ran with the first entry; "All" came after it and was applied.
    QCOMPARE(view->subFilterEntries().last(), view->AllSubFilter);
    QCOMPARE(view->AllSubFilter->WhereText, QStringLiteral("(1=1)"));
    QCOMPARE(view->btnSubFilter->text(), QStringLiteral("All"));
    QCOMPARE(view->adsMaster->recordCount(), all);
    // With no Find filter active the counter shows the all-rows form.
    QCOMPARE(window.statusText(2), counter(all, -1));

    // A sub-filter is a server-side condition.
    view->ford->trigger();
    const int fords = ownerCount(kMainRows + QStringLiteral(" and upper(make)='FORD'"));
    QVERIFY(fords > 0 && fords < all);
    QCOMPARE(view->adsMaster->totalRecordCount(), fords);
    QCOMPARE(view->btnSubFilter->text(), QStringLiteral("Ford"));
    QCOMPARE(view->btnSubFilter->toolTip(), QStringLiteral("Ford vehicles"));
    QCOMPARE(window.statusText(2), counter(fords, -1));
    // A Find filter acts on the fetched rows only.
    view->ApplyFilter(QStringLiteral("Model"), QStringLiteral("~zzzz"), {}, 3, hb::CarFilter::Contains);
    QCOMPARE(view->adsMaster->recordCount(), fords);
    QCOMPARE(window.statusText(2), counter(fords, fords));

    // The users view keeps its first sub-filter.
    hb::TfrmMainBase window2;
    // Unlike the view above, this one captioned "Users" stays on its first entry, "Open", after
    // opening.
    TestCarView* users = openView(window2, QStringLiteral("Users"));
    QCOMPARE(users->btnSubFilter->text(), QStringLiteral("Open"));
    QCOMPARE(users->adsMaster->recordCount(), ownerCount(kMainRows + QStringLiteral(" and closed=0")));

    // Without entries the button is hidden and every row is fetched.
    hb::TfrmMainBase window3;
    // Built with no sub-filter entries, so :SubFilter has no condition and all the administrator's
    // rows come back.
    auto* bare = new TestCarView(m_session.get(), QStringLiteral("Bare"), false);
    window3.addJobView(bare);
    bare->activateView();
    QVERIFY(bare->btnSubFilter->isHidden());
    QCOMPARE(bare->adsMaster->recordCount(), all);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// The query here has no :SubFilter placeholder. Applying an entry changes only the button caption:
// the effective SQL and the row count stay the same.
void TestCarListView::subFilterWithoutParameterOnlyRenamesTheButton()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    auto* view = new TestCarView(m_session.get());
    view->adsMaster->setSql(QStringLiteral("Select *\nfrom VW_CARTRACK\nWhere :Security\nAnd Make='Ford'"));
    window.addJobView(view);
    view->activateView();
    const int rows = view->adsMaster->recordCount();
    const QString sql = view->adsMaster->effectiveSql();
    view->ApplySubFilter(view->open);
    QCOMPARE(view->btnSubFilter->text(), QStringLiteral("Open"));
    QCOMPARE(view->adsMaster->effectiveSql(), sql);
    QCOMPARE(view->adsMaster->recordCount(), rows);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Find filters on a list without a template act on the fetched rows in the client, and the status
// bar shows "shown of fetched".
void TestCarListView::clientFiltersCountOnTheStatusBar()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    const int all = view->adsMaster->totalRecordCount();
    const QString sql = view->adsMaster->effectiveSql();

    // A VIN search with a tilde: the rows whose VIN does not contain the text (NULL VINs included).
    view->DoFilter(TfrmChildCarData::TagVIN, QStringLiteral("~1f"));
    const int notFord = ownerCount(kMainRows + QStringLiteral(" and (vin is null or upper(vin) not like '%1F%')"));
    QVERIFY(notFord > 0 && notFord < all);
    QCOMPARE(view->FilterType, int(hb::CarFilter::NotContains));
    QCOMPARE(view->FilterCaption, QStringLiteral("1f in VIN"));
    QCOMPARE(view->adsMaster->recordCount(), notFord);
    // Unchanged SQL shows the filter ran in the client, without a new query.
    QCOMPARE(view->adsMaster->effectiveSql(), sql); // no re-query
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The expected text is built with US number formatting. For example, 30 of 40 gives "30 of 40
    // ( 75.0% )".
    QCOMPARE(window.statusText(2),
             QStringLiteral("%1 of %2 ( %3% )")
                 .arg(us.toString(notFord), us.toString(all), us.toString(notFord * 100.0 / all, 'f', 1)));
    QCOMPARE(view->lblFilter->text(), QStringLiteral("1f in VIN"));
    // An active filter paints the label's background light yellow.
    QCOMPARE(view->lblFilter->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xB3));

    // The filter survives a refresh; activation shows the all-rows form.
    view->RefreshData(true);
    QCOMPARE(view->adsMaster->recordCount(), notFord);
    // Reactivating the view rewrites the counter in the all-rows form, even though the filter is
    // still in force.
    view->activateView();
    QCOMPARE(window.statusText(2), counter(all, -1));

    // Seller contains, ignoring case.
    view->DoFilter(TfrmChildCarData::TagSeller, QStringLiteral("sAlVaGe"));
    QCOMPARE(view->adsMaster->recordCount(),
             ownerCount(kMainRows + QStringLiteral(" and upper(seller) like '%SALVAGE%'")));

    // A click on the label clears the filter.
    QTest::mouseClick(view->lblFilter, Qt::LeftButton);
    QCOMPARE(view->FilterCaption, QStringLiteral("None"));
    QVERIFY(!view->adsMaster->isFiltered());
    QCOMPARE(view->adsMaster->recordCount(), all);
    QCOMPARE(window.statusText(2), counter(all, -1));
    QVERIFY(view->lblFilter->palette().color(QPalette::Window) != QColor(0xFF, 0xFF, 0xB3));

    // An unknown tag clears it too.
    view->DoFilter(TfrmChildCarData::TagVIN, QStringLiteral("1FT"));
    QVERIFY(view->adsMaster->isFiltered());
    // A tag that is not one of the known Find tags resets FilterType to 0 rather than applying
    // anything.
    view->DoFilter(999, QStringLiteral("x"));
    QCOMPARE(view->FilterType, 0);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Key-list filters build a list of CarIDs from the grid selection or from the remembered list, and
// filter the rows to those keys.
void TestCarListView::keyListFilters()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    const int all = view->adsMaster->totalRecordCount();
    const QStringList allKeys = keysOf(view->adsMaster);
    view->gridMain->clearRowSelection();
    // Rows are selected out of order, 4 then 0 then 2, while `chosen` lists them in row order.
    for (int row : {4, 0, 2})
        view->gridMain->setRowSelected(row, true);
    const QStringList chosen{allKeys[0], allKeys[2], allKeys[4]};

    view->updateActions();
    QVERIFY(view->actFindSelectedItems->isEnabled());
    QVERIFY(!view->actFindRememberedItems->isEnabled());
    view->actRememberSelected->trigger();
    QStringList sorted = chosen;
    sorted.sort();
    // Remembered keys are kept sorted as strings. For example, "25", "103", "40" become "103",
    // "25", "40".
    QCOMPARE(TfrmChildCarData::RememberedKeys(), sorted);
    view->actFindNotSelectedItems->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("Not Selected Rows"));
    // Excluding the three selected keys leaves all - 3 rows, and the counter reads "(all - 3) of
    // all".
    QCOMPARE(view->adsMaster->recordCount(), all - 3);
    QCOMPARE(window.statusText(2), counter(all - 3, all));
    for (const QString& k : chosen)
        QVERIFY(!keysOf(view->adsMaster).contains(k));

    // An empty field with filter type 0 clears the current Find filter.
    view->ApplyFilter({}, {}, {}, 0, 0);
    view->gridMain->clearRowSelection();
    for (int row : {0, 2, 4})
        view->gridMain->setRowSelected(row, true);
    view->updateActions();
    view->actFindSelectedItems->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("Selected Rows"));
    // The kept rows appear in dataset order, which matches `chosen`.
    QCOMPARE(keysOf(view->adsMaster), chosen);
    // Applying the filter clears the multi-selection, leaving only the current row selected.
    QCOMPARE(view->gridMain->selectedCount(), 1); // the selection was cleared, the current row selected

    // Remembered in one list, found in another.
    hb::TfrmMainBase window2;
    // Remembered keys are static, so a second, separate list can find them.
    TestCarView* other = openView(window2, QStringLiteral("Other Cars"));
    other->updateActions();
    // The remembered-items search is enabled only once a list exists.
    QVERIFY(other->actFindRememberedItems->isEnabled());
    other->actFindRememberedItems->trigger();
    QCOMPARE(other->FilterCaption, QStringLiteral("Saved Stock #'s"));
    QCOMPARE(keysOf(other->adsMaster), chosen);

    // Every row selected: the list of the others is empty.
    view->ApplyFilter({}, {}, {}, 0, 0);
    // With every row selected the "not selected" key list is empty. Its minimum length is 1, so
    // the message is shown and the filter is removed.
    for (int row = 0; row < view->adsMaster->recordCount(); ++row)
        view->gridMain->setRowSelected(row, true);
    dialogs.expectMessage(hb::DialogKind::Information, QStringLiteral("Filter String Too Short!  Minimum Size is 1"));
    view->FindNotSelectedItems();
    QCOMPARE(view->FilterCaption, QStringLiteral("None"));
    QCOMPARE(view->adsMaster->recordCount(), all);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Dates are typed in the application's date mask, while the owner query uses ISO dates. Both ends
// of the range are included.
void TestCarListView::dateRangeFilter()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    const QDate from = QDate::currentDate().addDays(-120);
    const QDate to = QDate::currentDate().addDays(-30);
    view->ApplyFilter(QStringLiteral("Sale_Date"), hb::datetime::formatDateMask(from), {}, 0,
                      hb::CarFilter::DateBetween, hb::datetime::formatDateMask(to));
    const int expected = ownerCount(kMainRows + QStringLiteral(" and sale_date between '%1' and '%2'")
                                                    .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
    QVERIFY(expected > 0);
    QCOMPARE(view->adsMaster->recordCount(), expected);
    // The lower bound is stored as midnight of the typed day.
    QCOMPARE(view->FilterDateFrom, QDateTime(from, QTime(0, 0)));
    QCOMPARE(
        view->FilterCaption,
        QStringLiteral("Date Between %1-%2").arg(hb::datetime::formatDateMask(from), hb::datetime::formatDateMask(to)));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestCarListView::carIdFindsAndMessages()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    // Uses the fourth row's key, which initTestCase's row count guarantees exists.
    const QString key = keysOf(view->adsMaster).at(3);
    view->updateActions();

    // Last CarID without a previous search opens the CarID prompt.
    dialogs.expectDialog(QStringLiteral("Enter CarID..."), [](QDialog*) { return int(QDialog::Rejected); });
    view->actFindLastCarID->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(view->FilterType, 0);

    // A two-character CarID: the minimum-size message, and any filter is removed.
    view->DoFilter(TfrmChildCarData::TagVIN, QStringLiteral("1FT"));
    dialogs
        .expectDialog(QStringLiteral("Enter CarID..."),
                      [](QDialog* d) {
                          auto* p = qobject_cast<hb::TdlgMRUPrompt*>(d);
                          // Two characters are below the CarID minimum of 3, so the message is
                          // shown.
                          p->combo()->setEditText(QStringLiteral("12"));
                          p->okButton()->click();
                          return p->result();
                      })
        .expectMessage(hb::DialogKind::Information, QStringLiteral("Filter String Too Short!  Minimum Size is 3"));
    view->actFindCarID->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(view->FilterCaption, QStringLiteral("None"));
    QVERIFY(!view->adsMaster->isFiltered());

    // A real CarID finds its row and becomes the last CarID; F3 repeats it without asking.
    dialogs.expectDialog(QStringLiteral("Enter CarID..."), [key](QDialog* d) {
        auto* p = qobject_cast<hb::TdlgMRUPrompt*>(d);
        p->combo()->setEditText(key);
        p->okButton()->click();
        return p->result();
    });
    view->actFindCarID->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(view->FilterCaption, QStringLiteral("CarID = ") + key);
    QCOMPARE(keysOf(view->adsMaster), QStringList{key});
    QCOMPARE(TfrmChildCarData::LastCarID(), key);
    // Clears the filter so F3 has to re-find the key. No dialog is scripted before that trigger.
    view->ApplyFilter({}, {}, {}, 0, 0);
    view->actFindLastCarID->trigger();
    QCOMPARE(keysOf(view->adsMaster), QStringList{key});
    // One row shown out of the fetched total.
    QCOMPARE(window.statusText(2), counter(1, view->adsMaster->totalRecordCount()));

    // DomainID: hidden (and so swallowed) until security shows it; a number is required.
    view->updateActions();
    // While the action is hidden its trigger does nothing, so the CarID filter from before stays.
    view->actFindByDomainID->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("CarID = ") + key);
    view->actFindByDomainID->setVisible(true);
    view->updateActions();
    // Factory for dialog handlers that type the given text into the prompt's combo, press OK and
    // return the result.
    auto typeInto = [](const QString& text) {
        return [text](QDialog* d) {
            auto* p = qobject_cast<hb::TdlgMRUPrompt*>(d);
            p->combo()->setEditText(text);
            p->okButton()->click();
            return p->result();
        };
    };
    dialogs.expectDialog(QStringLiteral("Enter DomainID..."), typeInto(QStringLiteral("2")));
    view->actFindByDomainID->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("DomainID = 2"));
    QCOMPARE(view->adsMaster->recordCount(), ownerCount(kMainRows + QStringLiteral(" and domainid=2")));
    // Text that is not a whole number is refused with an error, and the filter is removed.
    dialogs.expectDialog(QStringLiteral("Enter DomainID..."), typeInto(QStringLiteral("2 or 1=1")))
        .expectMessage(hb::DialogKind::Error, QStringLiteral("not a valid number"));
    view->actFindByDomainID->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("None"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The repeatable mark of the DomainID search.
    QVERIFY(!view->RepeatHistory.isEmpty() && view->RepeatHistory.first() == view->actFindByDomainID);
}

// Checks the Find button's menu, shortcuts and tips, then how entries hide or disable depending on
// the columns the rows have.
void TestCarListView::findMenuEntries()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    QCOMPARE(view->btnFilter->text(), QStringLiteral("Find..."));
    QCOMPARE(view->btnFilter->menu(), view->PopMenu);
    QCOMPARE(view->btnSubFilter->statusTip(),
             QStringLiteral("This combo lets you filter the items on this page according to preset categories"));
    QCOMPARE(view->actFindCarID->shortcut(), QKeySequence(Qt::Key_F4));
    QCOMPARE(view->actFindLastCarID->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(view->actFindCarVIN->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F4));
    QCOMPARE(view->actFindStockNo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // Emitting aboutToShow runs the menu's visibility update without showing it on screen.
    emit view->PopMenu->aboutToShow();
    QVERIFY(view->itmFindSeller->isVisible());
    QVERIFY(view->itmFindSellerType->isVisible());
    QVERIFY(view->itmFindOrganization->isVisible());
    // The DomainID item stays hidden while its action is hidden.
    QVERIFY(!view->itmFindDomainID->isVisible());
    // Columns the rows lack hide their entries; the value-page searches are disabled.
    view->adsMaster->close();
    // The reopened rows have only CarID and Make, so entries for other columns should hide or
    // disable.
    view->adsMaster->setSql(QStringLiteral("Select CarID, Make from VW_CARTRACK where rownum < 5"));
    view->openMaster();
    // DomainID is made visible, yet its item still hides because the rows lack that column.
    view->actFindByDomainID->setVisible(true);
    emit view->PopMenu->aboutToShow();
    QVERIFY(!view->itmFindSeller->isVisible());
    QVERIFY(!view->itmFindOrganization->isVisible());
    QVERIFY(!view->itmFindDomainID->isVisible());
    view->updateActions();
    // Make stays enabled because that column exists, while a value search on an absent column is
    // disabled.
    QVERIFY(view->actFindMake->isEnabled());
    QVERIFY(!view->actFindBuyerBank->isEnabled());
    // The value page upper-cases what is typed; the search is a contains search.
    dialogs.expectDialog(QStringLiteral("Make"), [](QDialog* d) {
        qobject_cast<hb::TdlgFilter*>(d)->valueEdit()->setText(QStringLiteral("for"));
        return int(QDialog::Accepted);
    });
    view->actFindMake->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("FOR in make"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// The buyer lookup lists organisations of the login domain's users, keyed by UserID and sorted by
// display text.
void TestCarListView::carsPurchasedByOffersOwnDomainBuyers()
{
    QCOMPARE(TfrmChildCarData::buyerLookupSql(),
             QStringLiteral("Select Organization As Display,  UserID As Key from Users where Organization is not null "
                            "and domainid between 1 and 190 Order By Upper(Display)"));
    // A user of another login domain is offered the buyers of that domain only.
    hb::TcwUser& user = hb::cwUser();
    // The shared user is saved, changed to a different domain and restored before the assertion,
    // so a failure cannot leak into other tests.
    const QString loginDomain = user.loginDomain();
    const int domainId = user.domainId();
    user.setLoginDomain(QStringLiteral("PRAIRIEINS"));
    user.setDomainId(3);
    const QString otherDomain = TfrmChildCarData::buyerLookupSql();
    user.setLoginDomain(loginDomain);
    user.setDomainId(domainId);
    QVERIFY2(otherDomain.contains(QStringLiteral("and domainid=3 Order By")), qPrintable(otherDomain));

    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    // Picks the most frequent sale_user in the administrator's rows, so the resulting filter is
    // sure to have rows.
    const QString buyer = m_owner->scalar(
        QStringLiteral("select sale_user from vw_cartrack where domainid between 1 and 190 and sale_user is not null "
                       "group by sale_user order by count(*) desc limit 1"));
    int offered = -1;
    dialogs.expectDialog(QStringLiteral("Buyer Filter"), [&](QDialog* d) {
        auto* f = qobject_cast<hb::TdlgFilter*>(d);
        // The combo should offer every user with an organisation in the administrator's domain
        // range.
        offered = f->lookupCombo()->count();
        // Selects by item data, which is the UserID key from the lookup query.
        f->lookupCombo()->setCurrentIndex(f->lookupCombo()->findData(buyer));
        return int(QDialog::Accepted);
    });
    view->itmFindPurchasedBy->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(offered,
             ownerCount(QStringLiteral("from users where organization is not null and domainid between 1 and 190")));
    QCOMPARE(view->FilterCaption, QStringLiteral("Sale_User = ") + buyer);
    QCOMPARE(view->adsMaster->recordCount(), ownerCount(kMainRows + QStringLiteral(" and sale_user=") + buyer));
}

// When MasterSqlTemplate is set, a Find search re-queries the server with the template plus a
// Where clause instead of filtering in the client.
void TestCarListView::serverSideFilterQuotesTypedText()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    auto* view = new TestCarView(m_session.get(), QStringLiteral("Locate"), false);
    view->MasterSqlTemplate = QStringLiteral("Select *\nfrom VW_CARTRACK Cars");
    view->adsMaster->setSql(view->MasterSqlTemplate + QStringLiteral("\nWhere RowNum <51"));
    window.addJobView(view);
    view->activateView();
    // "RowNum <51" caps the first open at 50 rows.
    QCOMPARE(view->adsMaster->recordCount(), 50);

    // The seller search of Locate reads Owner; the typed apostrophe stays inside the literal.
    view->DoFilter(TfrmChildCarData::TagSeller, QStringLiteral("o'br"));
    QVERIFY(view->adsMaster->isActive());
    // The new query replaces the rows, so no client filter is set.
    QVERIFY(!view->adsMaster->isFiltered());
    QCOMPARE(view->adsMaster->sql(),
             view->MasterSqlTemplate + QStringLiteral(" Where Upper(Owner) Like '%O''BR%' Escape '\\'"));
    QCOMPARE(view->adsMaster->recordCount(),
             ownerCount(QStringLiteral("from vw_cartrack where upper(owner) like '%O''BR%'")));
    // A second search replaces the first Where clause rather than adding to it: the count matches
    // a VIN-only query.
    view->DoFilter(TfrmChildCarData::TagVIN, QStringLiteral("1FT"));
    const int fords = ownerCount(QStringLiteral("from vw_cartrack where upper(vin) like '%1FT%'"));
    QCOMPARE(view->adsMaster->recordCount(), fords);
    QCOMPARE(window.statusText(2), counter(fords, -1));

    // "None" keeps the rows of the last search.
    view->itmFindNone->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("None"));
    QCOMPARE(view->adsMaster->recordCount(), fords);
    // A numeric search refuses text; the last search stays.
    const QString sql = view->adsMaster->sql();
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("is not a valid number"));
    // Filter type 1 on CarID expects a number. The text is refused with an error and the SQL is
    // not touched.
    view->ApplyFilter(QStringLiteral("CarID"), QStringLiteral("1 or 1=1"), {}, 1, hb::CarFilter::Equals);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(view->adsMaster->sql(), sql);
    QCOMPARE(view->FilterCaption, QStringLiteral("None"));
    // A failing query is shown and leaves the rows closed.
    dialogs.expectMessage(hb::DialogKind::Error, QString());
    view->ApplyFilter(QStringLiteral("NoSuchColumn"), QStringLiteral("abc"), {}, 3, hb::CarFilter::Contains);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(!view->adsMaster->isActive());
}

// Re-reading one vehicle by its key updates that row in place, even when it no longer matches the
// sub-filter.
void TestCarListView::refreshCurrentRecordRereadsOneRow()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    view->ApplySubFilter(view->ford);
    // Row 1 is the same row read through displayText further down.
    view->adsMaster->setRecNo(1);
    const QString key = view->adsMaster->fieldByName(QStringLiteral("CarID")).asString();
    const QString model = view->adsMaster->fieldByName(QStringLiteral("Model")).asString();
    const QString make = view->adsMaster->fieldByName(QStringLiteral("Make")).asString();
    const int rows = view->adsMaster->recordCount();
    const QString sql = view->adsMaster->effectiveSql();
    // The vehicle no longer matches the sub-filter: its row still shows what it is now.
    m_owner->exec(QStringLiteral("update cars set model = model || ' X', make = 'Fordson' where carid = %1").arg(key));
    view->RefreshCurrentRecord();
    // The row is restored right after the refresh, before any assertion, so a failure cannot leave
    // the data changed.
    m_owner->exec(QStringLiteral("update cars set model = %1, make = %2 where carid = %3")
                      .arg(hb::sqlQuote(model), hb::sqlQuote(make), key));
    // Same SQL and same row count: only the current record was re-read, and it was not dropped.
    QCOMPARE(view->adsMaster->effectiveSql(), sql);
    QCOMPARE(view->adsMaster->fieldByName(QStringLiteral("CarID")).asString(), key);
    QCOMPARE(view->adsMaster->fieldByName(QStringLiteral("Make")).asString(), QStringLiteral("Fordson"));
    QCOMPARE(view->adsMaster->fieldByName(QStringLiteral("Model")).asString(), model + QStringLiteral(" X"));
    QCOMPARE(view->adsMaster->recordCount(), rows);
    QCOMPARE(view->adsMaster->displayText(1, view->adsMaster->fieldIndex(QStringLiteral("Model"))),
             model + QStringLiteral(" X"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Copies the selected rows' keys to the clipboard joined by a prompted separator, where a blank
// answer means a newline.
void TestCarListView::copySelectedItems()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMainBase window;
    TestCarView* view = openView(window);
    const QStringList keys = keysOf(view->adsMaster);
    view->gridMain->clearRowSelection();
    view->gridMain->setRowSelected(1, true);
    view->gridMain->setRowSelected(3, true);
    view->updateActions();
    QVERIFY(view->actCopySelected->isEnabled());
    dialogs.expectInput(QStringLiteral("Separator (blank means RETURN)"), QStringLiteral(";"));
    view->actCopySelected->trigger();
    // Selected rows 1 and 3 are joined with ";".
    QCOMPARE(QGuiApplication::clipboard()->text(), keys[1] + u';' + keys[3]);
    dialogs.expectInput(QStringLiteral("Separator (blank means RETURN)"), QString());
    view->actCopySelected->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(QGuiApplication::clipboard()->text(), keys[1] + u'\n' + keys[3]);
    // The prompt is prefilled with the last separator.
    QCOMPARE(dialogs.shown().at(1).value, QStringLiteral(";"));
    QCOMPARE(dialogs.shown().at(0).title, QStringLiteral("Copy Items to Clipboard"));
}

QTEST_MAIN(TestCarListView)
#include "tst_carlist_view.moc"
