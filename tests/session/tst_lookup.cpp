// The lookup module's shared lists and the locate dialog, against the real server on the shared test cluster.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DEdit.h"
#include "session/DMain.h"
#include "session/cwLocateDialog.h"

#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <libpq-fe.h>

namespace {

// Wraps the three login texts into one braced value for hbtest::setLogin, together with the server
// port; loggedIn calls it before each session is built.
void setLogin(const QString& domain, const QString& user, const QString& password, quint16 port)
{
    hbtest::setLogin({domain, user, password}, port);
}

// The rows of a query on the owner connection, each row's values joined with "|".
QStringList ownerRows(hb::db::PgConnection& owner, const QString& sql)
{
    // Runs the statement through libpq directly on the owner's raw connection, bypassing the
    // haulbook server, so the expected rows come straight from the tables.
    QStringList rows;
    PGresult* res = PQexec(owner.get(), sql.toUtf8().constData());
    // Only a result with rows is read. Any other status, including a statement that returns no
    // result set, yields a single "error: ..." row, so a comparison fails with the database
    // message in view instead of matching an empty list.
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r) {
            QStringList values;
            // Each field is read as UTF-8 text and the row is joined with "|", e.g. a row (7,
            // Example) becomes "7|Example"; an SQL NULL comes out as empty text, since libpq
            // returns an empty string for it.
            for (int c = 0; c < PQnfields(res); ++c)
                values.append(QString::fromUtf8(PQgetvalue(res, r, c)));
            rows.append(values.join(u'|'));
        }
    } else {
        rows.append(QStringLiteral("error: ") + QString::fromUtf8(PQresultErrorMessage(res)));
    }
    // The result is freed on both paths before the list is returned.
    PQclear(res);
    return rows;
}

// The rows of a dataset by their display texts, joined the same way; the cursor ends on the first row.
QStringList datasetRows(hb::ClientDataset& ds)
{
    QStringList rows;
    // Reads each cell by row and column index through displayText, so matching ownerRows relies on
    // every display text equalling PostgreSQL's text form of the same value.
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList values;
        for (int c = 0; c < ds.fieldCount(); ++c)
            values.append(ds.displayText(r, c));
        rows.append(values.join(u'|'));
    }
    return rows;
}

} // namespace

// One server and one admin session are made once in initTestCase and shared by every test; each
// test builds its own TdmEdit on that session's socket, so fetch counts start at zero per test.
class TestLookup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsMatchTheirTables_data();
    void listsMatchTheirTables();
    void listIsFetchedOncePerRun();
    void copiesAreIndependent();
    void domainListFollowsLoginDomain_data();
    void domainListFollowsLoginDomain();
    void unknownListNameRaises();

    void locateSearchesIncrementally();
    void locateSortsByClickedTitle();
    void locateThroughDialogService_data();
    void locateThroughDialogService();

private:
    std::unique_ptr<hb::TdmMain> loggedIn(const QString& domain, const QString& user, const QString& password);
    // Holds the ini file and the server's working files for the run.
    QTemporaryDir m_dir;
    QString m_ini;
    hbtest::ServerProcess m_server;
    // Owner connection to the cluster, used to read expected rows and to insert or delete fixture
    // rows without going through the server.
    std::unique_ptr<hb::db::PgConnection> m_owner;
    // Admin session on the main domain, kept for the whole run and released in cleanupTestCase.
    std::unique_ptr<hb::TdmMain> m_session;
};

void TestLookup::initTestCase()
{
    // Without the server binary no test can run, so the whole case stops here.
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Settings read by every TdmMain made from m_ini: a heartbeat only once a minute, and 50 ms
    // reconnect and terminate delays.
    f.write("[Session]\nHeartbeatMs=60000\nReconnectMs=50\nTerminateMs=50\n");
    f.close();
    // Server options are a 50 ms delay after a failed login and two database workers; if the start
    // fails, the server's log is printed.
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path(), "[login]\nfailed_delay_ms=50\n[database]\nworkers=2\n"),
             qPrintable(m_server.log()));
    // Every later test uses this session, so a failed login ends the case at the next check.
    m_session = loggedIn(QStringLiteral("MAIN"), QStringLiteral("admin"), QStringLiteral("demo-admin"));
    QVERIFY(m_session);
}

void TestLookup::cleanupTestCase()
{
    // The session is released first, so it ends while the server still runs instead of losing its
    // connection.
    m_session.reset();
    m_server.stop();
}

std::unique_ptr<hb::TdmMain> TestLookup::loggedIn(const QString& domain, const QString& user, const QString& password)
{
    // Credentials are stored before the session is built and connected.
    setLogin(domain, user, password, m_server.port());
    auto session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    session->connectToServer();
    // Waits up to 30 seconds for either a ready session or one that is ending. A timeout or an
    // ending session, such as after a refused login, gives nullptr, which callers reject with
    // QVERIFY.
    if (!QTest::qWaitFor([&] { return session->sessionReady() || session->ending(); }, 30000) || session->ending())
        return nullptr;
    return session;
}

void TestLookup::listsMatchTheirTables_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("sql"); // the same rows in the same order, straight from the database

    // Shared field list for the attribute lists, which carry NAME only.
    const QStringList nameOnly{QStringLiteral("NAME")};
    // Makes are ordered by upper-cased name with makeid as the tie breaker, so names that differ
    // only in case still come in a fixed order.
    QTest::newRow("make") << "adsMake" << QStringList{"MAKEID", "NAME"}
                          << "select makeid, name from carmake order by upper(name), makeid";
    // Each pair names a list and its table; the data row is named after the table and its SQL is
    // built from it.
    const std::pair<const char*, const char*> attributes[] = {
        {"adsType", "cartype"},   {"adsEngine", "carengine"},     {"adsTransmission", "cartransmission"},
        {"adsStyle", "carstyle"}, {"adsInterior", "carinterior"}, {"adsColor", "carcolor"}};
    for (const auto& [list, table] : attributes)
        QTest::newRow(table) << QString::fromLatin1(list) << nameOnly
                             << QStringLiteral("select name from %1 order by upper(name)").arg(QLatin1String(table));
    QTest::newRow("damage") << "adsDamage" << QStringList{"DAMAGEID", "NAME"}
                            << "select damageid, name from cardamage order by upper(name)";
    // The QA status list comes from cw_string rows of string type 10, ordered by description.
    QTest::newRow("qa status") << "adsQAStatus" << QStringList{"SDESC", "SVALUE"}
                               << "select sdesc, svalue from cw_string where stringtype = 10 order by upper(sdesc)";
    // The main domain sees domains 1 to 190: neither 0 nor the label domain 199.
    QTest::newRow("domain") << "adsDomain" << QStringList{"DOMAINID", "SHORTNAME"}
                            << "select domainid, shortname from domain where domainid between 1 and 190"
                               " order by upper(shortname)";
}

void TestLookup::listsMatchTheirTables()
{
    QFETCH(QString, list);
    QFETCH(QStringList, fields);
    QFETCH(QString, sql);
    // The lists the test rows name exist (adsType ... adsColor built from the table names).
    QVERIFY2(hb::TdmEdit::listNames().contains(list), qPrintable(list));

    // The module's lists are read through the server with the admin session's login.
    hb::TdmEdit lookups(m_session->socket());
    hb::ClientDataset copy;
    // openCopy picks the list by the dataset's object name.
    copy.setObjectName(list);
    lookups.openCopy(copy);
    QVERIFY(copy.isActive());
    QCOMPARE(copy.fieldNames(), fields);
    const QStringList expected = ownerRows(*m_owner, sql);
    // A non-empty expected list keeps the comparison from passing on two empty results.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(datasetRows(copy), expected);
    // Opening a single copy reads exactly one list from the server.
    QCOMPARE(lookups.fetchCount(), 1);
}

void TestLookup::listIsFetchedOncePerRun()
{
    hb::TdmEdit lookups(m_session->socket());
    // The newly built module is the one TdmEdit::instance() reports.
    QCOMPARE(hb::TdmEdit::instance(), &lookups);

    // The first screen opens its copy: the list is read now.
    hb::ClientDataset first;
    first.setObjectName(QStringLiteral("adsMake"));
    lookups.openCopy(first);
    QCOMPARE(lookups.fetchCount(), 1);
    const QStringList before = datasetRows(first);

    // A make added afterwards is not seen by a later screen: its copy comes from the rows already read.
    m_owner->exec(QStringLiteral("delete from carmake where makeid = 99901;"
                                 "insert into carmake (makeid, name) values (99901, 'Aaa Lookup Test');"));
    hb::ClientDataset second; // no connection at all: a request would raise
    second.setObjectName(QStringLiteral("adsMake"));
    lookups.openCopy(second);
    // The fixture row is removed right after the second copy opens, so it does not outlive this
    // check.
    m_owner->exec(QStringLiteral("delete from carmake where makeid = 99901;"));
    // Still one fetch: the second copy was filled from the rows already held, which is why it
    // equals the first.
    QCOMPARE(lookups.fetchCount(), 1);
    QCOMPARE(datasetRows(second), before);
    QVERIFY(!datasetRows(second).join(u'\n').contains(QStringLiteral("Aaa Lookup Test")));

    // Another list is read on its own first use, once.
    hb::ClientDataset colors;
    // The list name is given explicitly here, once in upper case and once as spelled. The two
    // calls cost one fetch between them, so names match regardless of case.
    lookups.openCopy(colors, QStringLiteral("ADSCOLOR"));
    lookups.openCopy(colors, QStringLiteral("adsColor"));
    QCOMPARE(lookups.fetchCount(), 2);
    QCOMPARE(colors.recordCount(), 10);
}

void TestLookup::copiesAreIndependent()
{
    hb::TdmEdit lookups(m_session->socket());
    hb::ClientDataset a, b;
    a.setObjectName(QStringLiteral("adsDamage"));
    b.setObjectName(QStringLiteral("adsDamage"));
    lookups.openCopy(a);
    lookups.openCopy(b);
    // adsDamage() is the module's own list, the source both copies were filled from.
    const int all = lookups.adsDamage()->recordCount();
    // More than three rows, so filtering down to one row and sorting both have something to
    // change.
    QVERIFY(all > 3);

    // A filter, a sort and a cursor move in one copy touch neither the other copy nor the module's list.
    a.setFilterText(QStringLiteral("NAME = 'Flood'"));
    a.setFiltered(true);
    QCOMPARE(a.recordCount(), 1);
    // Sorts copy b by DAMAGEID in the direction the false flag selects, then moves to its last
    // row.
    b.sortBy({{b.fieldIndex(QStringLiteral("DAMAGEID")), false}});
    b.last();
    QCOMPARE(b.recordCount(), all);
    QCOMPARE(lookups.adsDamage()->recordCount(), all);
    // The module's list keeps its cursor on the first row and its own order by upper-cased name.
    QCOMPARE(lookups.adsDamage()->recNo(), 0);
    QCOMPARE(b.fieldByName(QStringLiteral("DAMAGEID")).asInteger(), 1);
    QCOMPARE(lookups.adsDamage()->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("All Over"));
    // Copy a's cursor sits on the one row its filter lets through.
    QCOMPARE(a.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Flood"));
}

void TestLookup::domainListFollowsLoginDomain_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sql");
    // The lower-case "main" still gets the main domain's range of 1 to 190.
    QTest::newRow("main") << "main"
                          << "sales"
                          << "demo-sales"
                          << "select domainid, shortname from domain where domainid between 1 and 190"
                             " order by upper(shortname)";
    // A login in the customer domain sees its own domain row, id 3, and no other.
    QTest::newRow("customer") << "PRAIRIEINS"
                              << "adjuster"
                              << "demo-seller"
                              << "select domainid, shortname from domain where domainid = 3";
}

void TestLookup::domainListFollowsLoginDomain()
{
    QFETCH(QString, domain);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, sql);
    // A fresh session with this row's login, separate from the shared admin session and ended when
    // the function returns.
    auto session = loggedIn(domain, user, password);
    QVERIFY(session);
    hb::TdmEdit lookups(session->socket());
    // adsDomain is read with this session's login, so its rows follow that login's domain.
    QCOMPARE(datasetRows(*lookups.adsDomain()), ownerRows(*m_owner, sql));
}

void TestLookup::unknownListNameRaises()
{
    hb::TdmEdit lookups(m_session->socket());
    hb::ClientDataset copy;
    copy.setObjectName(QStringLiteral("adsNothing"));
    // The name check raises before any request is made, so the copy stays closed and no fetch is
    // counted.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, lookups.openCopy(copy));
    QVERIFY(!copy.isActive());
    QCOMPARE(lookups.fetchCount(), 0);
}

// ------------------------------------------------------------------------------------------ locate dialog

void TestLookup::locateSearchesIncrementally()
{
    // Makes with ids under 1000, read in id order; the limit keeps fixture rows such as makeid
    // 99901 out.
    hb::ClientDataset makes(m_session->socket());
    makes.setSql(QStringLiteral("select makeid, name from carmake where makeid < 1000 order by makeid"));
    makes.open();
    // The search field is given in lower case and still resolves to column 1, the NAME column.
    hb::TcwLocateDialog dialog(&makes, QStringLiteral("Find Make"), QStringLiteral("name"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Find Make"));
    QVERIFY(!dialog.searchEdit()->accessibleName().isEmpty());
    QVERIFY(!dialog.grid()->accessibleName().isEmpty());
    QCOMPARE(dialog.searchColumn(), 1);
    // The title of the search column is shown bold.
    QVERIFY(dialog.grid()->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // Reads the dataset's current NAME, which the dialog moves as the search text changes.
    auto current = [&] { return makes.fieldByName(QStringLiteral("NAME")).asString(); };
    // Each key narrows the search; the grid's row is the dataset's row.
    dialog.searchEdit()->setFocus();
    // Typing one letter lands on the first row, in id order, whose name starts with it regardless
    // of case.
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("h"));
    QCOMPARE(current(), QStringLiteral("Honda"));
    QCOMPARE(dialog.grid()->currentIndex().row(), makes.recNo());
    // The text is now "hY", and the match continues case-insensitively to the first make beginning
    // with those two letters.
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("Y"));
    QCOMPARE(current(), QStringLiteral("Hyundai"));
    // No row begins with the text: the row stays.
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("q"));
    QCOMPARE(current(), QStringLiteral("Hyundai"));
    // Clearing the box and typing again starts a new search from the new text.
    dialog.searchEdit()->clear();
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("TO"));
    QCOMPARE(current(), QStringLiteral("Toyota"));
    QCOMPARE(dialog.grid()->currentIndex().row(), makes.recNo());

    // Down in the search box moves through the grid, and the dataset follows.
    const int row = makes.recNo();
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Down);
    QCOMPARE(makes.recNo(), row + 1);
}

void TestLookup::locateSortsByClickedTitle()
{
    hb::ClientDataset makes(m_session->socket());
    // Rows are read in descending id order, so the sorted orders checked below differ from the
    // order the rows arrived in.
    makes.setSql(QStringLiteral("select makeid, name from carmake where makeid < 1000 order by makeid desc"));
    makes.open();
    // No search field is given, so there is no search column until a title is clicked.
    hb::TcwLocateDialog dialog(&makes, QStringLiteral("Find Make"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.searchColumn(), -1);

    // A click on the NAME title sorts by name and searches names; its title alone is bold.
    QHeaderView* header = dialog.grid()->horizontalHeader();
    // Clicks 4 pixels inside the section's left edge, at half the header's height.
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
    };
    click(1);
    QCOMPARE(dialog.searchColumn(), 1);
    auto bold = [&](int section) {
        return dialog.grid()->model()->headerData(section, Qt::Horizontal, Qt::FontRole).value<QFont>().bold();
    };
    QVERIFY(bold(1));
    QVERIFY(!bold(0));
    // The names are read from the dataset itself, so the click re-sorted the dataset and not only
    // the grid's view.
    QStringList names;
    for (int r = 0; r < makes.recordCount(); ++r)
        names.append(makes.displayText(r, 1));
    QStringList sorted = names;
    // The expected order is case-insensitive, so a lower-case name is not placed after every
    // upper-case one.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(names, sorted);
    QCOMPARE(dialog.grid()->model()->index(0, 1).data().toString(), QStringLiteral("BMW"));
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("j"));
    QCOMPARE(makes.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Jeep"));

    // The MAKEID title: numbers in numeric order, the search now on MAKEID.
    click(0);
    QCOMPARE(dialog.searchColumn(), 0);
    QVERIFY(bold(0));
    QVERIFY(!bold(1));
    QCOMPARE(makes.displayText(0, 0), QStringLiteral("1"));
    QCOMPARE(makes.displayText(9, 0), QStringLiteral("10"));
    dialog.searchEdit()->clear();
    // With the search on MAKEID, "13" finds the first row, in numeric order, whose id text starts
    // with those digits.
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("13"));
    QCOMPARE(makes.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Mazda"));
}

void TestLookup::locateThroughDialogService_data()
{
    // result is what the scripted dialog returns; expected is what execute must report for it.
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ok") << int(QDialog::Accepted) << true;
    QTest::newRow("cancel") << int(QDialog::Rejected) << false;
}

void TestLookup::locateThroughDialogService()
{
    QFETCH(int, result);
    QFETCH(bool, expected);
    hb::ClientDataset makes(m_session->socket());
    makes.setSql(QStringLiteral("select makeid, name from carmake where makeid < 1000 order by makeid"));
    makes.open();
    hb::ScriptedDialogs dialogs;
    // The handler runs in place of the modal loop when a dialog titled "Find Make" opens. It types
    // "sub" into the search box and closes the dialog with this row's result.
    dialogs.expectDialog(QStringLiteral("Find Make"), [&](QDialog* d) {
        auto* locate = qobject_cast<hb::TcwLocateDialog*>(d);
        // Any other dialog type is rejected, so execute returns false and the "ok" row fails.
        if (!locate)
            return int(QDialog::Rejected);
        QTest::keyClicks(locate->searchEdit(), QStringLiteral("sub"));
        return result;
    });
    // execute reports true only for an accepted dialog.
    QCOMPARE(hb::TcwLocateDialog::execute(&makes, QStringLiteral("Find Make"), QStringLiteral("NAME")), expected);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // In both rows the search moved the cursor, and a cancelled dialog leaves it where the search
    // put it.
    QCOMPARE(makes.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Subaru"));
}

QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
