// The car-list filters as pure rules (caption, WHERE text, client test) checked against rows of the real
// server, the prompt with history and the filter dialog's pages.
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "views/cars/CarFilter.h"
#include "views/cars/DlgFilter.h"
#include "views/cars/DlgMRUPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using hb::CarFilter;

namespace {

// Five vehicles with the texts, NULLs and wildcard characters the filters must handle.
const QString kFixture = QStringLiteral(
    "select 1 as carid, 'FORD' as make, '1FTAB12' as vin, To_Date('05-JAN-2026 10:00:00','DD-MON-YYYY HH24:MI:SS') "
    "as sale_date, 'Acme Salvage' as seller from dual union all "
    "select 2, 'Ford', '2FTZZ99', To_Date('10-JAN-2026','DD-MON-YYYY'), 'O''Brien Motors' from dual union all "
    "select 3, 'Toyota', 'JT50%_1', To_Date('15-JAN-2026','DD-MON-YYYY'), 'acme fleet' from dual union all "
    "select 4, 'Honda', null, null, null from dual union all "
    "select 5, 'Chevy', '1GC00001', To_Date('20-FEB-2026','DD-MON-YYYY'), 'Best Cars' from dual");

// Sellers whose names change length under a full upper-case mapping ("ß" -> "SS"), which upper() does not do.
const QString kSharpSFixture = QStringLiteral("select 1 as carid, 'Straße Motors' as seller from dual union all "
                                              "select 2, 'STRASSE AUTO' from dual union all "
                                              "select 3, 'Weiß & Co' from dual");

// Reads the carid column's display text for every record in dataset order and joins them with
// commas, so a dataset with no rows gives an empty string; the tests compare this against lists
// such as "1,3".
QString carIds(hb::ClientDataset& ds)
{
    QStringList ids;
    // The column index is looked up once and reused for every row.
    const int c = ds.fieldIndex(QStringLiteral("carid"));
    for (int r = 0; r < ds.recordCount(); ++r)
        ids.append(ds.displayText(r, c));
    return ids.join(u',');
}

} // namespace

// All slots share one server and one logged-in session made in initTestCase; each slot builds its
// own datasets and dialogs on that session's socket.
class TestCarListFilter : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any slot: writes the ini, starts the server and logs in, so every later
    // slot may use m_session.
    void initTestCase();
    void cleanupTestCase();

    // Each row gives a filter type, a field, two values and the caption that CarFilter::make
    // should produce with no caller caption.
    void captions_data();
    void captions();
    // Runs each filter against the same fixture twice, once in the client and once as SQL, so the
    // two paths can be checked to agree.
    void filtersOnRows_data();
    void filtersOnRows();
    // Checks that case-insensitive filters on text with ß give the same rows in the client and on
    // the server.
    void sharpSFiltersAgreeWithServer_data();
    void sharpSFiltersAgreeWithServer();
    // Covers the minimum-length check and the leading tilde that negates a contains search.
    void tooShortAndTilde();
    // Checks that quotes, wildcards and non-numbers in typed values end up as literals or are
    // refused.
    void typedTextCannotChangeTheStatement();
    // Runs the WHERE text built for target 2 against the real Cars table to prove each server-only
    // filter parses.
    void locateOnlyTextsRunOnTheServer_data();
    void locateOnlyTextsRunOnTheServer();

    // History storage, capping, ordering and the prompt dialog's use of it.
    void historyRules();
    void carIdPromptRefusesNonNumbers();
    void promptCancelKeepsHistory();

    // Each row prepares one page of the filter dialog, edits it through a setup function, accepts,
    // and checks the five outputs.
    void filterDialogPages_data();
    void filterDialogPages();
    // Covers the pages filled from a query: a plain lookup and the domain page.
    void lookupPageListsTheQuery();
    // Pages that only report "Not Implemented", and page numbers that are refused.
    void unimplementedAndBadPages();

private:
    // Logs in a new session as the main admin against m_server; returns null when the login times
    // out or the session ends first.
    std::unique_ptr<hb::TdmMain> loggedIn();
    // The fixture's rows that pass a filter in the client, and on the server by its WHERE text.
    QString clientRows(const CarFilter& f, const QString& fixture = kFixture);
    QString serverRows(const CarFilter& f, const QString& fixture = kFixture);

    // Temporary folder for the config home, the ini and the server's files; QTemporaryDir removes
    // it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Path of the ini written in initTestCase and handed to every TdmMain.
    QString m_ini;
    // Server process started on the test cluster; its log is printed if it fails to start.
    hbtest::ServerProcess m_server;
    // The shared session; it is reset before the server is stopped in cleanupTestCase.
    std::unique_ptr<hb::TdmMain> m_session;
};

void TestCarListFilter::initTestCase()
{
    // Set before any session or history is created so that the settings written by the tests, such
    // as the prompt histories, land in the temporary folder.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    // Fails at once when the server binary is missing instead of waiting for a start that cannot
    // succeed.
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    // The ini must exist before loggedIn, because TdmMain is constructed with its path.
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The [Session] values the session reads: a long heartbeat and short reconnect and terminate
    // delays.
    f.write("[Session]\nHeartbeatMs=60000\nReconnectMs=50\nTerminateMs=50\n");
    f.close();
    // On failure the server's log becomes the failure message.
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path()), qPrintable(m_server.log()));
    m_session = loggedIn();
    // A null session here aborts the whole test case, since every slot needs m_session.
    QVERIFY(m_session);
}

void TestCarListFilter::cleanupTestCase()
{
    // The session is destroyed while the server still runs; only then is the server stopped.
    m_session.reset();
    m_server.stop();
}

std::unique_ptr<hb::TdmMain> TestCarListFilter::loggedIn()
{
    // The login identity and the server's port are set before connectToServer reads them.
    hbtest::setLogin(hbtest::kMainAdmin, m_server.port());
    auto session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    session->connectToServer();
    // qWaitFor keeps processing events for up to 30 s until the session is ready or ending; a
    // timeout or an ended session both give null.
    if (!QTest::qWaitFor([&] { return session->sessionReady() || session->ending(); }, 30000) || session->ending())
        return nullptr;
    return session;
}

QString TestCarListFilter::clientRows(const CarFilter& f, const QString& fixture)
{
    // Each call opens a fresh dataset on the shared session's socket, so no filter state carries
    // over between calls.
    hb::ClientDataset ds(m_session->socket());
    // The fixture runs unchanged, and the filter is applied in the client afterwards.
    ds.setSql(fixture);
    ds.open();
    // clientTest receives the opened dataset, so a filter on a column the dataset lacks passes no
    // rows, as the "missing column" row expects.
    ds.setFilter(f.clientTest(ds));
    // Filtering is switched on only for an active filter, so type 0 leaves all five rows visible.
    ds.setFiltered(f.isActive());
    return carIds(ds);
}

// Wraps the fixture as a subquery named Cars and appends whereText(1); for a contains search on
// Seller with "acme" the statement ends in " Where Upper(Seller) Like '%ACME%' Escape '\\' Order
// By CarID".
QString TestCarListFilter::serverRows(const CarFilter& f, const QString& fixture)
{
    hb::ClientDataset ds(m_session->socket());
    // Ordering by CarID gives a fixed order, so the joined id list compares directly with the
    // expected text.
    ds.setSql(QStringLiteral("Select * from (") + fixture + QStringLiteral(") Cars") + f.whereText(1) +
              QStringLiteral(" Order By CarID"));
    ds.open();
    return carIds(ds);
}

// Row names are the filter types; every type here is built with no minimum length and no caller
// caption.
void TestCarListFilter::captions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("v2");
    QTest::addColumn<QString>("caption");
    // Type 0 is no filter, so the field and value are ignored and the caption is "None".
    QTest::newRow("0") << 0 << "VIN"
                       << "x"
                       << ""
                       << "None";
    QTest::newRow("1") << 1 << "CarID"
                       << "123"
                       << ""
                       << "CarID = 123";
    QTest::newRow("2") << 2 << "Make"
                       << "ford"
                       << ""
                       << "Make ~ ford";
    QTest::newRow("3") << 3 << "VIN"
                       << "1FT"
                       << ""
                       << "1FT in VIN";
    QTest::newRow("4") << 4 << "Make"
                       << "A"
                       << "F"
                       << "Make between A and F";
    // The date caption shows only the first value, even though a second date is given.
    QTest::newRow("5") << 5 << "LotCloseDateTime"
                       << "01-Jan-2026"
                       << "02-Jan-2026"
                       << "Closing On/Before: 01-Jan-2026";
    QTest::newRow("6") << 6 << "Invoiced"
                       << "Recently"
                       << ""
                       << "Invoiced: Recently";
    QTest::newRow("8") << 8 << "TRANSPORT_AMT"
                       << ""
                       << ""
                       << "TRANSPORT_AMT =Wild Filter=  and ";
    QTest::newRow("10") << 10 << "DuplicateVINs"
                        << ""
                        << ""
                        << "Duplicate VINs";
    QTest::newRow("11") << 11 << "Custom SQL"
                        << "Where 1=1"
                        << ""
                        << "Custom SQL";
    QTest::newRow("12") << 12 << "ZEM Seller Fees"
                        << "01-Jan-2026"
                        << "31-Jan-2026"
                        << "ZEM Seller Fees";
    QTest::newRow("13") << 13 << "CarID"
                        << "1,2"
                        << ""
                        << "Selected Rows";
    QTest::newRow("14") << 14 << "CarID"
                        << "1,2"
                        << ""
                        << "Saved Stock #'s";
    QTest::newRow("15") << 15 << "BUYERPAYMENT_DATE"
                        << "01-Jan-2026"
                        << ""
                        << "Date Paid = 01-Jan-2026";
    QTest::newRow("16") << 16 << "CarID"
                        << "5"
                        << ""
                        << "CarID <= 5";
    // For type 17 the field holds the WHERE text itself and the second value holds the caption,
    // which is shown unchanged.
    QTest::newRow("17") << 17 << " Where (CLOSED=99)"
                        << "3"
                        << "No Sold in 3 days"
                        << "No Sold in 3 days";
    QTest::newRow("18") << 18 << "BUYERPAYMENT_DATE"
                        << "01-Jan-2026"
                        << "31-Jan-2026"
                        << "Date Paid Between 01-Jan-2026-31-Jan-2026";
    QTest::newRow("19") << 19 << "Sale_Date"
                        << "01-Jan-2026"
                        << "31-Jan-2026"
                        << "Date Between 01-Jan-2026-31-Jan-2026";
    QTest::newRow("20") << 20 << "Sold"
                        << "01-Jan-2026"
                        << "31-Jan-2026"
                        << "Sold: 01-Jan-2026-31-Jan-2026";
    QTest::newRow("21") << 21 << "No Sold"
                        << "01-Jan-2026"
                        << "31-Jan-2026"
                        << "No Sold: 01-Jan-2026-31-Jan-2026";
    QTest::newRow("22") << 22 << "Entered"
                        << "01-Jan-2026"
                        << "31-Jan-2026"
                        << "Entered: 01-Jan-2026-31-Jan-2026";
    QTest::newRow("23") << 23 << "CarID"
                        << "1,2"
                        << ""
                        << "Not Selected Rows";
    // A type outside the table falls back to no filter and the caption "None".
    QTest::newRow("unknown type") << 99 << "CarID"
                                  << "1"
                                  << ""
                                  << "None";
}

// For each row, checks the table's caption, then checks that a caller's caption replaces it for
// types 1 to 23 only.
void TestCarListFilter::captions()
{
    QFETCH(int, type);
    QFETCH(QString, field);
    QFETCH(QString, v1);
    QFETCH(QString, v2);
    QFETCH(QString, caption);
    // Arguments are field, first value, caller caption, minimum length, type, second value; a
    // minimum of 0 disables the length check.
    QCOMPARE(CarFilter::make(field, v1, {}, 0, type, v2).caption, caption);
    // A caller's caption replaces the table's, except for no filter.
    QCOMPARE(CarFilter::make(field, v1, QStringLiteral("Mine"), 0, type, v2).caption,
             type >= 1 && type <= 23 ? QStringLiteral("Mine") : QStringLiteral("None"));
}

// The client column lists the ids the client test keeps; the server column lists the ids the WHERE
// text keeps on the server.
void TestCarListFilter::filtersOnRows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("v2");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("server"); // "-": no WHERE text; "skip": not run on the server

    QTest::newRow("1 equals") << 1 << "CarID"
                              << "3"
                              << ""
                              << "3"
                              << "3";
    // Equals-ignoring-case matches both "FORD" and "Ford".
    QTest::newRow("2 equals ignoring case") << 2 << "Make"
                                            << "ford"
                                            << ""
                                            << "1,2"
                                            << "1,2";
    QTest::newRow("3 contains") << 3 << "Seller"
                                << "acme"
                                << ""
                                << "1,3"
                                << "1,3";
    // The apostrophe must match in the client and be doubled in the SQL literal, so only row 2 is
    // found on both sides.
    QTest::newRow("3 contains, apostrophe") << 3 << "Seller"
                                            << "o'brien"
                                            << ""
                                            << "2"
                                            << "2";
    // "%" and "_" are escaped for LIKE, so "50%_" matches only row 3's VIN, which holds those
    // characters.
    QTest::newRow("3 contains, wildcards are literal") << 3 << "VIN"
                                                       << "50%_"
                                                       << ""
                                                       << "3"
                                                       << "3";
    // If "_" were a LIKE wildcard, "T_" would match rows 1, 2 and 3 (FTA, FTZ, JT5); the empty
    // result shows it is literal.
    QTest::newRow("3 contains, underscore is literal") << 3 << "VIN"
                                                       << "T_"
                                                       << ""
                                                       << ""
                                                       << "";
    // NULL: the client reads it as empty text (not containing); the server's comparison drops it.
    QTest::newRow("3 with tilde") << 3 << "Seller"
                                  << "~acme"
                                  << ""
                                  << "2,4,5"
                                  << "2,5";
    // Chevy, FORD and Ford lie between C and G; Honda and Toyota lie after G.
    QTest::newRow("4 between as text") << 4 << "Make"
                                       << "C"
                                       << "G"
                                       << "1,2,5"
                                       << "1,2,5";
    // Type 8 has no WHERE text; the client keeps rows 2 to 5, so "Ford" counts as differing from
    // "FORD".
    QTest::newRow("8 differs") << 8 << "Make"
                               << "FORD"
                               << ""
                               << "2,3,4,5"
                               << "-";
    // For type 9 the field slot holds the search text and both values name columns; "o'b" is found
    // in row 2's Seller.
    QTest::newRow("9 search text in either column") << 9 << "o'b"
                                                    << "Seller"
                                                    << "Make"
                                                    << "2"
                                                    << "-";
    // "yot" occurs only in row 3's Make, so the second column is searched too.
    QTest::newRow("9 second column") << 9 << "yot"
                                     << "Seller"
                                     << "Make"
                                     << "3"
                                     << "-";
    QTest::newRow("13 key list") << 13 << "CarID"
                                 << "1,3"
                                 << ""
                                 << "1,3"
                                 << "1,3";
    // Keys are compared whole, so "11,33" does not match ids 1 or 3.
    QTest::newRow("13 whole keys only") << 13 << "CarID"
                                        << "11,33"
                                        << ""
                                        << ""
                                        << "";
    QTest::newRow("14 remembered") << 14 << "CarID"
                                   << "2,4,5"
                                   << ""
                                   << "2,4,5"
                                   << "2,4,5";
    QTest::newRow("23 not selected") << 23 << "CarID"
                                     << "5"
                                     << ""
                                     << "5"
                                     << "5";
    // At-most has a WHERE text but no client test, so the client keeps every row while the server
    // keeps ids 1 and 2.
    QTest::newRow("16 at most (server only)") << 16 << "CarID"
                                              << "2"
                                              << ""
                                              << "1,2,3,4,5"
                                              << "1,2";
    // The range includes both ends: row 1 at 10:00 on the first date and row 2 on the last date
    // are kept.
    QTest::newRow("19 date range") << 19 << "sale_date"
                                   << "01-Jan-2026"
                                   << "10-Jan-2026"
                                   << "1,2"
                                   << "-";
    // The start carries a time, so row 1 at 10:00:00 falls one second before it and is dropped;
    // row 4's null date never passes.
    QTest::newRow("19 date-times") << 19 << "sale_date"
                                   << "05-Jan-2026 10:00:01"
                                   << "31-Dec-2026"
                                   << "2,3,5"
                                   << "-";
    // The column exists in neither the fixture nor the server's query, so this row is checked only
    // in the client.
    QTest::newRow("missing column passes nothing") << 3 << "NoSuchColumn"
                                                   << "x"
                                                   << ""
                                                   << ""
                                                   << "skip";
    // No filter keeps every row and builds no WHERE text.
    QTest::newRow("0 none") << 0 << ""
                            << ""
                            << ""
                            << "1,2,3,4,5"
                            << "-";
}

// Builds the filter once with no minimum length and checks the client result, then the server
// result unless the row says otherwise.
void TestCarListFilter::filtersOnRows()
{
    QFETCH(int, type);
    QFETCH(QString, field);
    QFETCH(QString, v1);
    QFETCH(QString, v2);
    QFETCH(QString, client);
    QFETCH(QString, server);
    const CarFilter f = CarFilter::make(field, v1, {}, 0, type, v2);
    QCOMPARE(clientRows(f), client);
    // "-" asserts that the filter produces no WHERE text at all.
    if (server == u"-")
        QVERIFY(f.whereText(1).isEmpty());
    else if (server != u"skip")
        QCOMPARE(serverRows(f), server);
}

// The rows use the enum names so the types read as what they do.
void TestCarListFilter::sharpSFiltersAgreeWithServer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("v2");
    QTest::addColumn<QString>("rows");
    // Upper-casing keeps ß, so "straße" matches "Straße Motors" but not "STRASSE AUTO".
    QTest::newRow("contains ß") << int(CarFilter::Contains) << "straße"
                                << ""
                                << "1";
    QTest::newRow("contains ß in the middle") << int(CarFilter::Contains) << "eiß"
                                              << ""
                                              << "3";
    // The reverse holds as well: "strasse" finds only the stored "STRASSE AUTO".
    QTest::newRow("contains SS finds only SS") << int(CarFilter::Contains) << "strasse"
                                               << ""
                                               << "2";
    // Only row 2 has no ß in its Seller.
    QTest::newRow("does not contain ß") << int(CarFilter::NotContains) << "ß"
                                        << ""
                                        << "2";
    QTest::newRow("equals ignoring case") << int(CarFilter::EqualsIgnoringCase) << "straße motors"
                                          << ""
                                          << "1";
    // Between compares the upper-cased texts, so only "Straße Motors" falls in the range.
    QTest::newRow("between") << int(CarFilter::Between) << "straß"
                             << "straßz"
                             << "1";
}

// The typed text and the stored text get the same upper case in the client and in the database.
void TestCarListFilter::sharpSFiltersAgreeWithServer()
{
    QFETCH(int, type);
    QFETCH(QString, v1);
    QFETCH(QString, v2);
    QFETCH(QString, rows);
    // The server is checked before the client, both against the ß fixture.
    const CarFilter f = CarFilter::make(QStringLiteral("Seller"), v1, {}, 0, type, v2);
    QCOMPARE(serverRows(f, kSharpSFixture), rows);
    QCOMPARE(clientRows(f, kSharpSFixture), rows);
}

// Checks the minimum-length rule with a minimum of 3 and how a leading tilde turns a contains
// search into its negation.
void TestCarListFilter::tooShortAndTilde()
{
    // Too short: no filter at all.
    CarFilter f = CarFilter::make(QStringLiteral("CarID"), QStringLiteral("12"), {}, 3, CarFilter::Equals, {});
    // "12" has two characters against a minimum of 3, so the filter is marked too short and reset
    // to no filter.
    QVERIFY(f.tooShort);
    QCOMPARE(f.type, int(CarFilter::None));
    QCOMPARE(f.caption, QStringLiteral("None"));
    // The message quotes the minimum passed in.
    QCOMPARE(CarFilter::tooShortMessage(3), QStringLiteral("Filter String Too Short!  Minimum Size is 3"));
    // Type 9 measures its search text (the field).
    QVERIFY(CarFilter::make(QStringLiteral("ab"), QStringLiteral("Seller"), {}, 3, CarFilter::Wild, {}).tooShort);
    // The tilde counts towards the length and is removed afterwards.
    f = CarFilter::make(QStringLiteral("VIN"), QStringLiteral("~ab"), {}, 3, CarFilter::Contains, {});
    // "~ab" is three characters, so it meets the minimum of 3 before the tilde is removed.
    QVERIFY(!f.tooShort);
    QCOMPARE(f.type, int(CarFilter::NotContains));
    QCOMPARE(f.value1, QStringLiteral("ab"));
    // The caption uses the stored value, without the tilde.
    QCOMPARE(f.caption, QStringLiteral("ab in VIN"));
    // Only a contains search turns into a does-not-contain search.
    QCOMPARE(
        CarFilter::make(QStringLiteral("VIN"), QStringLiteral("~ab"), {}, 0, CarFilter::EqualsIgnoringCase, {}).type,
        int(CarFilter::EqualsIgnoringCase));
    // A date range needs dates.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, CarFilter::make(QStringLiteral("Sale_Date"), QStringLiteral("soon"), {}, 0,
                                                          CarFilter::DateBetween, QStringLiteral("01-Jan-2026")));
}

// Each case puts SQL syntax in a typed value and checks that it stays data.
void TestCarListFilter::typedTextCannotChangeTheStatement()
{
    // Quoted: the whole typed text is one literal.
    const CarFilter contains =
        CarFilter::make(QStringLiteral("Seller"), QStringLiteral("x' or '1'='1"), {}, 3, CarFilter::Contains, {});
    // Quotes are doubled and the text is upper-cased and wrapped in % signs, so the whole input is
    // one LIKE pattern.
    QCOMPARE(contains.whereText(1), QStringLiteral(" Where Upper(Seller) Like '%X'' OR ''1''=''1%' Escape '\\'"));
    // No seller contains that text, so the server returns no rows.
    QCOMPARE(serverRows(contains), QString());
    // Both bounds keep their quote characters as data.
    const CarFilter between = CarFilter::make(QStringLiteral("Make"), QStringLiteral("A'"), {}, 0, CarFilter::Between,
                                              QStringLiteral("Z') or (1=1"));
    // All five makes lie between the literals "A'" and "Z') or (1=1", so the full list comes from
    // the range itself.
    QCOMPARE(serverRows(between), QStringLiteral("1,2,3,4,5"));
    // Numeric types take numbers only.
    const CarFilter equals =
        CarFilter::make(QStringLiteral("CarID"), QStringLiteral("1 or 1=1"), {}, 1, CarFilter::Equals, {});
    // The check happens when whereText builds the SQL, not in make.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, equals.whereText(1));
    // A trailing semicolon also makes the value a non-number.
    QVERIFY_THROWS_EXCEPTION(
        hb::HbError,
        CarFilter::make(QStringLiteral("CarID"), QStringLiteral("1;"), {}, 1, CarFilter::AtMost, {}).whereText(1));
    // Spaces around a number are trimmed and the number is written unquoted.
    QCOMPARE(
        CarFilter::make(QStringLiteral("CarID"), QStringLiteral(" 42 "), {}, 1, CarFilter::Equals, {}).whereText(1),
        QStringLiteral(" Where CarID=42"));
    // Keys that are not numbers are quoted.
    QCOMPARE(CarFilter::keyListSql(QStringLiteral("12,ab'c")), QStringLiteral("12,'ab''c'"));
    // The date places of the format texts take quoted values.
    const CarFilter sold = CarFilter::make(QStringLiteral("Sold"), QStringLiteral("01-Jan-2026'"), {}, 0,
                                           CarFilter::Sold, QStringLiteral("31-Jan-2026"));
    // The trailing quote in the first date is doubled inside its To_Date literal.
    QVERIFY(sold.whereText(1).contains(QStringLiteral("To_Date('01-Jan-2026''','DD-MON-YYYY') and "
                                                      "To_Date('31-Jan-2026','DD-MON-YYYY')")));
}

// Each row is a type whose WHERE text can only be checked on the server; the values span wide
// ranges so the SQL is valid.
void TestCarListFilter::locateOnlyTextsRunOnTheServer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("v2");
    QTest::newRow("5") << 5 << "LotCloseDateTime"
                       << "01-Jan-2020"
                       << "31-Dec-2030";
    QTest::newRow("6") << 6 << "Invoiced"
                       << "Recently"
                       << "";
    QTest::newRow("10") << 10 << "DuplicateVINs"
                        << ""
                        << "";
    QTest::newRow("11") << 11 << "Custom SQL"
                        << "Where Upper(Make) Like '%FORD%'"
                        << "";
    QTest::newRow("12") << 12 << "ZEM Seller Fees"
                        << "01-Jan-2020"
                        << "31-Dec-2030";
    QTest::newRow("15") << 15 << "BUYERPAYMENT_DATE"
                        << "01-Jan-2026"
                        << "";
    // For type 17 the field is the WHERE text itself, as in captions_data.
    QTest::newRow("17") << 17 << " Where (CLOSED=99) And (Trunc(current_date)-Trunc(Date_SaleApproved))<=3"
                        << "3"
                        << "No Sold in 3 days";
    QTest::newRow("18") << 18 << "BUYERPAYMENT_DATE"
                        << "01-Jan-2020"
                        << "31-Dec-2030";
    QTest::newRow("20") << 20 << "Sold"
                        << "01-Jan-2020"
                        << "31-Dec-2030";
    QTest::newRow("21") << 21 << "No Sold"
                        << "01-Jan-2020"
                        << "31-Dec-2030";
    QTest::newRow("22") << 22 << "Entered"
                        << "01-Jan-2020"
                        << "31-Dec-2030";
}

// Builds each filter for target 2 and checks that the server accepts the statement.
void TestCarListFilter::locateOnlyTextsRunOnTheServer()
{
    QFETCH(int, type);
    QFETCH(QString, field);
    QFETCH(QString, v1);
    QFETCH(QString, v2);
    const CarFilter f = CarFilter::make(field, v1, {}, 0, type, v2);
    // Target 2 must produce a WHERE text for every one of these types.
    QVERIFY(!f.whereText(2).isEmpty());
    // The Locate list's template joins the users table through its outer alias cars.
    hb::ClientDataset ds(m_session->socket());
    // Selects from the real Cars table with the outer name Cars, so the WHERE text's references to
    // it resolve.
    ds.setSql(QStringLiteral("Select Cars.CarID from Cars") + f.whereText(2));
    // The server error is caught so the failure message shows the full statement and the error
    // text.
    try {
        ds.open();
    } catch (const hb::HbError& e) {
        QFAIL(qPrintable(ds.sql() + u'\n' + e.message()));
    }
    // Reaching here with an active dataset means the server parsed and ran the statement.
    QVERIFY(ds.isActive());
}

// ---- The prompt with history

void TestCarListFilter::historyRules()
{
    // A dedicated section, cleared first, so earlier runs leave nothing behind.
    const QString section = QStringLiteral("HistoryTest");
    hb::MruHistory::clear(section);
    // Stores v01 to v55; the two-digit padding makes the text order match the number order.
    for (int i = 1; i <= 55; ++i)
        hb::MruHistory::remember(section, QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')));
    // A blank entry is ignored, so v55 stays first.
    hb::MruHistory::remember(section, QStringLiteral("  "));
    QStringList items = hb::MruHistory::load(section);
    // The history keeps the 50 newest entries, newest first, so v01 to v05 are dropped.
    QCOMPARE(items.size(), 50);
    QCOMPARE(items.first(), QStringLiteral("v55"));
    QCOMPARE(items.last(), QStringLiteral("v06"));
    // Entering a known value moves it to the front; it is kept once.
    hb::MruHistory::remember(section, QStringLiteral(" v30 "));
    items = hb::MruHistory::load(section);
    QCOMPARE(items.size(), 50);
    QCOMPARE(items.first(), QStringLiteral("v30"));
    QCOMPARE(items.count(QStringLiteral("v30")), 1);
    // The drop-down: the five most recent first, the rest sorted.
    const QStringList order = hb::MruHistory::dropDownOrder(
        {QStringLiteral("m"), QStringLiteral("z"), QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("c"),
         QStringLiteral("q"), QStringLiteral("A"), QStringLiteral("k")});
    // The first five stay in their given order and the remaining three, q, A and k, come after
    // them sorted.
    QCOMPARE(order, QStringList({"m", "z", "b", "y", "c", "A", "k", "q"}));
    // The dialog offers the history in that order.
    hb::TdlgMRUPrompt dlg(QStringLiteral("Enter X"), QStringLiteral("X"), section);
    QCOMPARE(dlg.combo()->count(), 50);
    QCOMPARE(dlg.combo()->itemText(0), QStringLiteral("v30"));
    // The first five items are v30, v55, v54, v53 and v52; the sorted rest starts with v06, the
    // smallest remaining entry.
    QCOMPARE(dlg.combo()->itemText(5), QStringLiteral("v06"));
    // The edit text starts empty rather than showing the newest entry.
    QCOMPARE(dlg.combo()->currentText(), QString());
    // Each section's history is stored under the MRUPrompt group.
    QCOMPARE(hb::MruHistory::settingsKey(QStringLiteral("101")), QStringLiteral("MRUPrompt/101"));
}

void TestCarListFilter::carIdPromptRefusesNonNumbers()
{
    // The CarID prompt stores its history in section "101", which is cleared first.
    hb::MruHistory::clear(QStringLiteral("101"));
    bool stayedOpen = false;
    // ScriptedDialogs runs the handler when a dialog with this title opens and checks the messages
    // shown.
    hb::ScriptedDialogs dialogs;
    // A non-number is refused and leaves the dialog open; the next entry, with spaces around it,
    // is accepted.
    dialogs.expectDialog(QStringLiteral("Enter CarID..."), [&](QDialog* d) {
        auto* dlg = qobject_cast<hb::TdlgMRUPrompt*>(d);
        dlg->combo()->setEditText(QStringLiteral("12a"));
        dlg->okButton()->click();
        // The refused entry must not have closed the dialog.
        stayedOpen = dlg->result() != QDialog::Accepted;
        dlg->combo()->setEditText(QStringLiteral(" 200123 "));
        dlg->okButton()->click();
        return dlg->result();
    });
    // The error names the text exactly as typed.
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("Entered Value \"12a\" Is NOT a Number!!!"));
    // Uses the CarID section, which loads the history cleared above.
    const auto v = hb::TdlgMRUPrompt::prompt(QStringLiteral("Enter CarID..."), QStringLiteral("CarID..."),
                                             hb::TdlgMRUPrompt::carIdSection());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(stayedOpen);
    // The returned value is trimmed.
    QCOMPARE(v, std::optional<QString>(QStringLiteral("200123")));
    // Only the accepted entry is remembered, not the refused "12a".
    QCOMPARE(hb::MruHistory::load(QStringLiteral("101")), QStringList{QStringLiteral("200123")});
    // Other sections take any text.
    hb::ScriptedDialogs other;
    // Section "102" accepts letters, and the text is returned with its case unchanged.
    other.expectDialog(QStringLiteral("Enter VIN..."), [](QDialog* d) {
        auto* dlg = qobject_cast<hb::TdlgMRUPrompt*>(d);
        dlg->combo()->setEditText(QStringLiteral("1ft"));
        dlg->okButton()->click();
        return dlg->result();
    });
    QCOMPARE(hb::TdlgMRUPrompt::prompt(QStringLiteral("Enter VIN..."), QStringLiteral("VIN..."), QStringLiteral("102")),
             std::optional<QString>(QStringLiteral("1ft")));
    QVERIFY2(other.verify(), qPrintable(other.report()));
}

// Checks that cancelling returns no value and leaves the history untouched.
void TestCarListFilter::promptCancelKeepsHistory()
{
    const QString section = QStringLiteral("CancelTest");
    hb::MruHistory::clear(section);
    hb::MruHistory::remember(section, QStringLiteral("kept"));
    hb::ScriptedDialogs dialogs;
    // The handler types a value and then rejects without pressing OK.
    dialogs.expectDialog(QStringLiteral("Enter Y"), [](QDialog* d) {
        qobject_cast<hb::TdlgMRUPrompt*>(d)->combo()->setEditText(QStringLiteral("typed"));
        return int(QDialog::Rejected);
    });
    // The initial text "pre" is passed, but cancelling returns nullopt.
    QCOMPARE(hb::TdlgMRUPrompt::prompt(QStringLiteral("Enter Y"), QStringLiteral("Y"), section, QStringLiteral("pre")),
             std::nullopt);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // Neither the typed text nor the initial text is added to the history.
    QCOMPARE(hb::MruHistory::load(section), QStringList{QStringLiteral("kept")});
}

// ---- The filter dialog

using Setup = std::function<void(hb::TdlgFilter*)>;
// Registers the setup function type so it can be a QTest data column.
Q_DECLARE_METATYPE(Setup)

void TestCarListFilter::filterDialogPages_data()
{
    // Each row gives the page, the prefilled range texts, a setup run inside the open dialog, and
    // the expected outputs.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<Setup>("setup");
    // value | value2 | from | to | status
    QTest::addColumn<QStringList>("expected");

    // Setup for rows that accept the page as prepared.
    const Setup none = [](hb::TdlgFilter*) {};
    // The page's value is upper-cased.
    QTest::newRow("2 value upper-cased") << 2 << ""
                                         << ""
                                         << Setup([](hb::TdlgFilter* d) { d->valueEdit()->setText("first natl"); })
                                         << QStringList{"FIRST NATL", "", "", "", ""};
    // Dates are returned as day, abbreviated month and four-digit year.
    QTest::newRow("4 date") << 4 << ""
                            << "" << Setup([](hb::TdlgFilter* d) { d->dateEdit()->setDate(QDate(2026, 1, 5)); })
                            << QStringList{"05-Jan-2026", "", "", "", ""};
    // Unchecking the date gives the text "null" instead of a date.
    QTest::newRow("4 no date") << 4 << ""
                               << "" << Setup([](hb::TdlgFilter* d) { d->dateSet()->setChecked(false); })
                               << QStringList{"null", "", "", "", ""};
    // The upper-case month in the prefill is parsed and written back in the dialog's own format.
    QTest::newRow("5 prefilled") << 5 << "02-Feb-2026"
                                 << "09-FEB-2026" << none << QStringList{"", "", "02-Feb-2026", "09-Feb-2026", ""};
    // A prefill that does not parse becomes the pinned today, for both ends of the range.
    QTest::newRow("5 unparsable prefill is today")
        << 5 << "someday"
        << "" << none << QStringList{"", "", "15-Mar-2026", "15-Mar-2026", ""};
    // Year to date runs from the first of January of the pinned today's year to that day.
    QTest::newRow("5 YTD") << 5 << ""
                           << "" << Setup([](hb::TdlgFilter* d) { d->choosePreset(hb::TdlgFilter::Ytd); })
                           << QStringList{"", "", "01-Jan-2026", "15-Mar-2026", ""};
    QTest::newRow("5 MTD") << 5 << ""
                           << "" << Setup([](hb::TdlgFilter* d) { d->choosePreset(hb::TdlgFilter::Mtd); })
                           << QStringList{"", "", "01-Mar-2026", "15-Mar-2026", ""};
    // The whole previous month, so February ends on the 28th.
    QTest::newRow("5 last month") << 5 << ""
                                  << "" << Setup([](hb::TdlgFilter* d) { d->choosePreset(hb::TdlgFilter::LastMonth); })
                                  << QStringList{"", "", "01-Feb-2026", "28-Feb-2026", ""};
    // An untouched SQL page returns the default WHERE text.
    QTest::newRow("6 SQL memo") << 6 << ""
                                << "" << none << QStringList{hb::TdlgFilter::defaultSqlWhere(), "", "", "", ""};
    QTest::newRow("7 date-time") << 7 << ""
                                 << "" << Setup([](hb::TdlgFilter* d) {
                                        d->dateTimeEdit()->setDateTime(QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9)));
                                    })
                                 << QStringList{"05-Jan-2026 07:08:09", "", "", "", ""};
    // The statistics page also returns its status.
    QTest::newRow("8 statistical") << 8 << "01-Jan-2026"
                                   << "31-Jan-2026"
                                   << Setup([](hb::TdlgFilter* d) { d->setStatus(QStringLiteral("2")); })
                                   << QStringList{"", "", "01-Jan-2026", "31-Jan-2026", "2"};
    // One timestamp shared by the page-10 rows.
    const QDateTime at(QDate(2026, 1, 5), QTime(7, 8, 9));
    QTest::newRow("10 set new") << 10 << ""
                                << "" << Setup([at](hb::TdlgFilter* d) {
                                       d->dateTimeEdit()->setDateTime(at);
                                       d->chooseDateChoice(hb::TdlgFilter::SetNew);
                                   })
                                << QStringList{"05-Jan-2026 07:08:09", "07-Jan-2026", "", "", ""};
    // The later choice replaces SetNew, so value2 becomes "KEEP".
    QTest::newRow("10 keep") << 10 << ""
                             << "" << Setup([at](hb::TdlgFilter* d) {
                                    d->dateTimeEdit()->setDateTime(at);
                                    d->chooseDateChoice(hb::TdlgFilter::SetNew);
                                    d->chooseDateChoice(hb::TdlgFilter::KeepCurrent);
                                })
                             << QStringList{"05-Jan-2026 07:08:09", "KEEP", "", "", ""};
    QTest::newRow("10 clear") << 10 << ""
                              << "" << Setup([at](hb::TdlgFilter* d) {
                                     d->dateTimeEdit()->setDateTime(at);
                                     d->chooseDateChoice(hb::TdlgFilter::ClearCurrent);
                                 })
                              << QStringList{"05-Jan-2026 07:08:09", "CLEAR", "", "", ""};
}

// Prepares the page, fills the range, lets the setup edit the open dialog, accepts it, and
// compares the five outputs.
void TestCarListFilter::filterDialogPages()
{
    QFETCH(int, page);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(Setup, setup);
    QFETCH(QStringList, expected);
    hb::TdlgFilter dlg(m_session->socket());
    // Pins today so that the presets and fallbacks in the data rows give fixed dates.
    dlg.setToday(QDate(2026, 3, 15));
    dlg.preparePage(page, QStringLiteral("Filter Dialog"), QStringLiteral("Label"));
    dlg.setRange(from, to);
    hb::ScriptedDialogs dialogs;
    // The setup runs inside the dialog, through its title, and then accepts.
    dialogs.expectDialog(QStringLiteral("Filter Dialog"), [&](QDialog* d) {
        setup(qobject_cast<hb::TdlgFilter*>(d));
        return int(QDialog::Accepted);
    });
    QCOMPARE(dlg.run(), int(QDialog::Accepted));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The outputs are read in the same order as the expected list.
    QCOMPARE(QStringList({dlg.value(), dlg.value2(), dlg.fromText(), dlg.toText(), dlg.status()}), expected);
}

void TestCarListFilter::lookupPageListsTheQuery()
{
    hb::TdlgFilter dlg(m_session->socket());
    dlg.preparePage(hb::TdlgFilter::LookupValue, QStringLiteral("Pick"), QStringLiteral("Make"));
    // Two rows, each with a key and a display column.
    dlg.setLookupSql(QStringLiteral("select 'F' as key, 'Ford' as display from dual union all "
                                    "select 'T', 'Toyota' from dual"));
    hb::ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("Pick"), [](QDialog* d) {
        auto* f = qobject_cast<hb::TdlgFilter*>(d);
        // Rejecting when the list is not exactly two rows makes the Accepted check below fail.
        if (f->lookupCombo()->count() != 2)
            return int(QDialog::Rejected);
        f->lookupCombo()->setCurrentIndex(1);
        return int(QDialog::Accepted);
    });
    QCOMPARE(dlg.run(), int(QDialog::Accepted));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The key and display texts come from the chosen row's two columns.
    QCOMPARE(dlg.key(), QStringLiteral("T"));
    QCOMPARE(dlg.display(), QStringLiteral("Toyota"));
    // The label passed to preparePage becomes the lookup list's accessible name.
    QCOMPARE(dlg.lookupCombo()->accessibleName(), QStringLiteral("Make"));

    // The domain page: a domain and a date range.
    hb::TdlgFilter domain(m_session->socket());
    domain.preparePage(hb::TdlgFilter::Domain, QStringLiteral("Domain Pick"));
    // Reads the server's domain table, ordered by id, so index 0 is the lowest domainid.
    domain.setLookupSql(QStringLiteral("select domainid as key, shortname as display from domain order by domainid"));
    // The domain page also keeps the range that is set before running.
    domain.setRange(QStringLiteral("01-Jan-2026"), QStringLiteral("02-Jan-2026"));
    hb::ScriptedDialogs d2;
    d2.expectDialog(QStringLiteral("Domain Pick"), [](QDialog* d) {
        auto* f = qobject_cast<hb::TdlgFilter*>(d);
        f->domainCombo()->setCurrentIndex(0);
        return int(QDialog::Accepted);
    });
    QCOMPARE(domain.run(), int(QDialog::Accepted));
    QVERIFY2(d2.verify(), qPrintable(d2.report()));
    // The key is the first domain's id as text.
    QCOMPARE(domain.key(), QStringLiteral("1"));
    QCOMPARE(domain.fromText(), QStringLiteral("01-Jan-2026"));
    QCOMPARE(domain.toText(), QStringLiteral("02-Jan-2026"));
}

void TestCarListFilter::unimplementedAndBadPages()
{
    // Pages 1 and 3 show the "Not Implemented" message and the run is rejected.
    for (int page : {1, 3}) {
        hb::TdlgFilter dlg(m_session->socket());
        dlg.preparePage(page, QStringLiteral("Range"));
        hb::ScriptedDialogs dialogs;
        dialogs.expectMessage(hb::DialogKind::Information, QStringLiteral("Not Implemented"));
        QCOMPARE(dlg.run(), int(QDialog::Rejected));
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }
#ifdef QT_NO_DEBUG
    // -1 and 11 lie outside the pages tested above, and preparePage must throw for them.
    for (int page : {-1, 11}) {
        hb::TdlgFilter dlg(m_session->socket());
        try {
            dlg.preparePage(page, QStringLiteral("Bad"));
            QFAIL("a bad page was accepted");
        } catch (const hb::HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Bad Filter Dialog Selection Value"));
        }
    }
#endif
}

// QTEST_MAIN creates the application the dialogs need and runs the private slots in declaration
// order.
QTEST_MAIN(TestCarListFilter)
#include "tst_carlist_filter.moc"
