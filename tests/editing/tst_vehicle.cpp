// The vehicle record and its lifecycle steps against the real haulbook-server on the shared test cluster.
// Every test works on copies of demo vehicles under fixture numbers, so the demo data stays as it is.
#include "../common/CarFixture.h"
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "editing/VehicleCodes.h"
#include "editing/VehicleColumns.h"
#include "editing/VehicleLifecycle.h"
#include "editing/VehicleRecord.h"
#include "platform/database/PgConnection.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"

#include <functional>

namespace {

// Fixture vehicles, far from the demo numbers.
constexpr qint64 kSold = 990801;      // sold, paid and released
constexpr qint64 kNetwork = 990802;   // as kSold, loaded from the network (reserve managed there)
constexpr qint64 kUnawarded = 990803; // auction closed with a high bid, not awarded
constexpr qint64 kPresale = 990804;   // QA passed, never on auction
constexpr qint64 kSecond = 990805;    // a second copy of kSold for the steps on several vehicles

// Demo vehicles the fixtures copy.
const QString kSoldTemplate =
    QStringLiteral("sale_user is not null and closed = 0 and vehiclerelease_date is not null and titletracknum is null "
                   "and coalesce(ly_autoload, 0) = 0 and ly_assignment_id is null");
const QString kUnawardedTemplate = QStringLiteral("sale_user is null and closed = 0 and biduserid is not null and "
                                                  "bidcurbid > 0 and lotclosedatetime < localtimestamp");
const QString kPresaleTemplate =
    QStringLiteral("sale_user is null and closed = 0 and lotopendatetime is null and qa_status = 2");

void setLogin(quint16 port)
{
    hbtest::setLogin(hbtest::kMainAdmin, port);
}

using Step = std::function<void(hb::VehicleLifecycle&)>;

} // namespace

Q_DECLARE_METATYPE(Step)

class TestVehicle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void codes();
    void readForEditing_data();
    void readForEditing();
    void generatedWriteByKey();
    void lifecycleSteps_data();
    void lifecycleSteps();
    void quickSalePriceRefusesText();
    void awardAndRelease();
    void auctionStartAndReset();

private:
    // A fresh copy of the first demo vehicle matching condition under the number id (extra: "col = value, ...").
    void copyCar(const QString& condition, qint64 id, const QString& extra = {});
    // The expressions (separated by ";") over the vehicle's row, each as text, NULL as "null".
    QString carValues(qint64 carId, const QString& expressions);
    // Log lines of the vehicle after the line id "after", as "userid|username|text".
    QStringList logLines(qint64 carId, qint64 after);
    qint64 lastLogId(qint64 carId);
    void cleanFixtures();

    QTemporaryDir m_dir;
    QString m_ini;
    hbtest::ServerProcess m_server;
    std::unique_ptr<hb::db::PgConnection> m_owner;
    std::unique_ptr<hb::TdmMain> m_session;
    std::unique_ptr<hb::ScriptedDialogs> m_dialogs;
};

void TestVehicle::initTestCase()
{
    // Points the config home into the temporary directory, so settings the session writes during
    // the run land there and are removed with it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    // Checks for the server binary first, so a missing build fails here with a clear check instead
    // of a start-up timeout.
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    // The owner connection talks to the database directly and bypasses the server, so fixtures can
    // be set up and results read back without going through the code under test.
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    // Clears leftover fixture rows from an earlier run that stopped before its cleanup, so each
    // copy in init starts on a free number.
    cleanFixtures();

    // Starts the server with two database workers; on failure the server's own log becomes the
    // check message.
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path(), "[database]\nworkers=2\n"), qPrintable(m_server.log()));

    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile ini(m_ini);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Heartbeat and reconnect intervals of a minute keep those timers quiet during the short
    // tests; TerminateMs is kept at 50.
    ini.write("[Session]\nHeartbeatMs=60000\nReconnectMs=60000\nTerminateMs=50\n");
    ini.close();

    // If initTestCase fails before this line, m_dialogs stays null, which is why cleanupTestCase
    // checks it before verifying.
    m_dialogs = std::make_unique<hb::ScriptedDialogs>();
    // The login must be set before the session is constructed, since the session is built and
    // connected right after.
    setLogin(m_server.port());
    m_session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    m_session->connectToServer();
    // The wait ends on either a ready session or an ending one, up to 30 seconds; the next check
    // tells the two apart.
    QVERIFY(QTest::qWaitFor([&] { return m_session->sessionReady() || m_session->ending(); }, 30000));
    QVERIFY(!m_session->ending());
    // Confirms the session logged in as the admin account whose "900|admin|" log prefix the step
    // table expects.
    QCOMPARE(hb::cwUser().userName(), QStringLiteral("admin"));
}

void TestVehicle::cleanupTestCase()
{
    // The session is ended before the dialog script is verified, the fixtures are deleted and the
    // server is stopped, so no live session still works on rows being removed.
    m_session.reset();
    if (m_dialogs)
        QVERIFY2(m_dialogs->verify(), qPrintable(m_dialogs->report()));
    cleanFixtures();
    m_server.stop();
}

void TestVehicle::init()
{
    // Runs before every test function, so changes one test makes to the fixture vehicles never
    // carry into the next. Two copies of the sold template let steps on several vehicles be
    // checked against an untouched neighbour.
    copyCar(kSoldTemplate, kSold);
    // The network copy differs from kSold only in ly_autoload = 1, which readForEditing expects to
    // turn the computed reserve flag on.
    copyCar(kSoldTemplate, kNetwork, QStringLiteral("ly_autoload = 1"));
    copyCar(kUnawardedTemplate, kUnawarded);
    copyCar(kPresaleTemplate, kPresale);
    copyCar(kSoldTemplate, kSecond);
}

void TestVehicle::cleanFixtures()
{
    // The range spans every fixture number, including 990899, which readForEditing uses as a
    // vehicle that is never copied.
    const QString range = QStringLiteral("between 990800 and 990899");
    // Rows that refer to a vehicle are deleted before the vehicles themselves. The users_log rows
    // are picked by the comment text the close-without-sale and resell steps write, followed by a
    // fixture number starting with 9908.
    m_owner->exec(QStringLiteral("delete from tracking_log where carid %1;"
                                 "delete from transactions where carid %1;"
                                 "delete from car_history where carid %1;"
                                 "delete from hb_translog where fk_type = 'CARS' and fk_id %1;"
                                 "delete from users_log where cmts like 'No Sale Notes for #9908%%'"
                                 " or cmts like 'Resold Vehicle.  #9908%%';"
                                 "delete from cars where carid %1;")
                      .arg(range));
}

void TestVehicle::copyCar(const QString& condition, qint64 id, const QString& extra)
{
    // A failing QVERIFY here returns only from this helper, not from the calling test function,
    // but the failure is still recorded for that test.
    QVERIFY(hbtest::copyCar(*m_owner, condition, id, extra));
}

QString TestVehicle::carValues(qint64 carId, const QString& expressions)
{
    return hbtest::carValues(*m_owner, carId, expressions);
}

qint64 TestVehicle::lastLogId(qint64 carId)
{
    // coalesce turns "no log lines yet" into 0, so logLines(carId, 0) would return every line of
    // the vehicle.
    return m_owner->scalar(QStringLiteral("select coalesce(max(id), 0) from tracking_log where carid = %1").arg(carId))
        .toLongLong();
}

QStringList TestVehicle::logLines(qint64 carId, qint64 after)
{
    QStringList lines;
    // A missing userid is spelled "null", so a line written without a user compares as text, as in
    // the release check.
    const auto rows =
        m_owner->query(QStringLiteral("select coalesce(userid::text, 'null') || '|' || username || '|' || cmts from "
                                      "tracking_log where carid = %1 and id > %2 order by id")
                           .arg(carId)
                           .arg(after));
    // Each row is a single concatenated column, so only its first value is kept.
    for (const QStringList& r : rows)
        lines << r.value(0);
    return lines;
}

void TestVehicle::codes()
{
    using namespace hb::vehicle;
    QCOMPARE(qaStatusText(std::nullopt), QStringLiteral("Unspecified"));
    QCOMPARE(qaStatusText(kQaPassed), QStringLiteral("Passed QA"));
    QCOMPARE(qaStatusText(kQaHold), QStringLiteral("Hold"));
    // Codes outside the known set, such as 8 here or transport code 0 below, give an empty string
    // rather than a placeholder text.
    QCOMPARE(qaStatusText(8), QString());
    QCOMPARE(transportStatusText(kTransportLotDrive), QStringLiteral("Lot Drive"));
    QCOMPARE(transportStatusText(0), QString());
    QCOMPARE(floodLevelText(kFloodLevelOverDash), QStringLiteral("5 - Over Dash"));
    QCOMPARE(floodLevelText(kFloodLevelNone), QStringLiteral("0 - None N/A"));
    // The buyer moving the vehicle himself is told apart from the load board and a named driver.
    QCOMPARE(transportDecision(std::nullopt, 11001), TransportDecision::None);
    QCOMPARE(transportDecision(0, 11001), TransportDecision::LoadBoard);
    QCOMPARE(transportDecision(-1, 11001), TransportDecision::Driver);
    QCOMPARE(transportDecision(11001, 11001), TransportDecision::BuyerMoves);
    QCOMPARE(transportDecision(11002, 11001), TransportDecision::Other);
}

void TestVehicle::readForEditing_data()
{
    QTest::addColumn<qint64>("carId");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("needsAdjReserve");
    QTest::newRow("own vehicle") << kSold << true << false;
    QTest::newRow("network vehicle") << kNetwork << true << true;
    // 990899 lies in the fixture range but is never copied, so open fails and the reserve flag
    // reads false.
    QTest::newRow("no such vehicle") << qint64(990899) << false << false;
}

void TestVehicle::readForEditing()
{
    QFETCH(qint64, carId);
    QFETCH(bool, found);
    QFETCH(bool, needsAdjReserve);
    hb::VehicleRecord record(m_session->socket());
    QCOMPARE(record.open(carId), found);
    QCOMPARE(record.needsAdjReserve(), needsAdjReserve);
    // For a missing vehicle only the result of open and the flag are checked; the dataset is not
    // touched.
    if (!found)
        return;
    QCOMPARE(record.carId(), carId);
    // The whole row plus the computed flag.
    hb::ClientDataset& ds = record.dataset();
    // The expected count is every column of the cars table in schema carrowen plus one for the
    // computed flag. A column added to that table therefore changes both sides alike.
    QCOMPARE(ds.fieldCount(), m_owner
                                  ->scalar(QStringLiteral("select count(*) + 1 from information_schema.columns "
                                                          "where table_schema = 'carrowen' and table_name = 'cars'"))
                                  .toInt());
    QCOMPARE(ds.fieldByName(hb::vehicle::kMake).asString(), carValues(carId, QStringLiteral("make")));
    // The computed flag is 1 or 0, matching needsAdjReserve from open.
    QCOMPARE(ds.fieldByName(hb::vehicle::kFlagNeedsAdjReserve).asInteger(), needsAdjReserve ? 1 : 0);
}

void TestVehicle::generatedWriteByKey()
{
    // Baselines are read directly from the database before any edit, so the later checks show what
    // the write did and did not touch.
    const QString vendorBefore = carValues(kSold, QStringLiteral("vendor_id"));
    const QString otherBefore = carValues(kSecond, QStringLiteral("make"));
    hb::VehicleRecord record(m_session->socket());
    QVERIFY(record.open(kSold));
    hb::ClientDataset& ds = record.dataset();
    // In cached mode, post only collects the UPDATE statements; applyUpdates sends them. This lets
    // the generated text be inspected before anything reaches the database.
    ds.setWriteMode(hb::ClientDataset::WriteMode::Cached);

    // Only the vendor link changed: nothing to write.
    ds.edit();
    ds.fieldByName(hb::vehicle::kVendorId).setAsInteger(777);
    record.post();
    // Changing only the vendor link produces no statement at all, so that column is never written
    // from this record.
    QVERIFY(ds.cachedStatements().isEmpty());

    // A description with an apostrophe, the vendor link and the computed flag changed.
    ds.edit();
    ds.fieldByName(hb::vehicle::kMake).setAsString(QStringLiteral("O'Neil Motors"));
    ds.fieldByName(hb::vehicle::kVendorId).setAsInteger(778);
    ds.fieldByName(hb::vehicle::kFlagNeedsAdjReserve).setAsInteger(1);
    // Of the three changes, only the description is written: the vendor link and computed flag are
    // left out of the statement checked below.
    record.post();
    QCOMPARE(ds.cachedStatements().size(), 1);
    const QString statement = ds.cachedStatements().first();
    QVERIFY2(statement.startsWith(QStringLiteral("Update CARS Set "), Qt::CaseInsensitive), qPrintable(statement));
    // The statement must end in a key condition on this vehicle's CARID alone; the untouched
    // kSecond check below confirms no other row changed.
    QVERIFY2(statement.endsWith(QStringLiteral("Where CARID=%1").arg(kSold), Qt::CaseInsensitive),
             qPrintable(statement));
    QVERIFY2(!statement.contains(QStringLiteral("VENDOR_ID"), Qt::CaseInsensitive), qPrintable(statement));
    QVERIFY2(!statement.contains(QStringLiteral("FLAG_NEEDS"), Qt::CaseInsensitive), qPrintable(statement));
    ds.applyUpdates();

    // carValues joins its results with "|", so the expected value is the new description followed
    // by the unchanged vendor id.
    QCOMPARE(carValues(kSold, QStringLiteral("make; vendor_id")), QStringLiteral("O'Neil Motors|") + vendorBefore);
    QCOMPARE(carValues(kSecond, QStringLiteral("make")), otherBefore);
    // The record shows what was written, the vendor link as loaded.
    QCOMPARE(ds.fieldByName(hb::vehicle::kVendorId).asString(), vendorBefore == u"null" ? QString() : vendorBefore);
}

void TestVehicle::lifecycleSteps_data()
{
    QTest::addColumn<qint64>("carId");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("columns");  // expressions over the vehicle's row, ";"-separated
    QTest::addColumn<QString>("expected"); // their values, "|"-separated
    QTest::addColumn<QStringList>("log");  // lines the step adds, "userid|username|text"

    // Step lines logged under the session user start with the admin's userid 900 and login name.
    const QString admin = QStringLiteral("900|admin|");
    // Marking completed sets closed to 3 and logs nothing.
    QTest::newRow("complete by hand") << kSold << Step([](auto& v) { v.markCompleted(kSold); }) << "closed"
                                      << "3" << QStringList();
    QTest::newRow("reopen") << kSold << Step([](auto& v) {
        v.markCompleted(kSold);
        v.reopen(kSold);
    }) << "closed"
                            << "0" << QStringList();
    // The log lines drop apostrophes and double quotes from the buyer name and notes ("OBrien
    // Auto", "Sellers call"). The row ends with closed 99, a zero price, no sale date and
    // sale_user equal to the acting userid.
    QTest::newRow("close without sale")
        << kSold << Step([](auto& v) {
               v.closeWithoutSale(kSold, QStringLiteral("O'Brien \"Auto\""), 1500, 11001, "Seller's call");
           })
        << "lotstatus; active; sale_price; sale_date; sale_user = userid; closed; buyerinvoice_fee; date_saleapproved "
           "is not null"
        << "Closed|0|0|null|true|99|0|true"
        << QStringList{admin + "No Sale For: OBrien Auto Amount 1500", admin + "No Sale Notes: Sellers call"};
    QTest::newRow("call flag") << kUnawarded
                               << Step([](auto& v) { v.setCallFlag(kUnawarded, hb::vehicle::kCallFlagSeller); })
                               << "status_unawarded"
                               << "2" << QStringList();
    QTest::newRow("negotiation note") << kUnawarded << Step([](auto& v) {
        v.logNegotiation(kUnawarded, hb::VehicleLifecycle::Negotiation::CalledBuyer, "Won't go higher");
    }) << "closed"
                                      << "0" << QStringList{admin + "Negotiation, Called Buyer: Won't go higher"};
    // Both vehicles passed in receive the same invoice description, and the invoice date is
    // checked to be a whole day.
    QTest::newRow("invoice buyers")
        << kSold << Step([](auto& v) {
               v.invoiceBuyers({kSold, kSecond});
           })
        << "buyerinvoice_desc; buyerinvoice_date = date_trunc('day', buyerinvoice_date); (select buyerinvoice_desc "
           "from cars where carid = 990805)"
        << "Haulbook|true|Haulbook" << QStringList();
    QTest::newRow("refused to pay") << kSold << Step([](auto& v) { v.setRefusedToPay(kSold, true); }) << "status_unpaid"
                                    << "2"
                                    << QStringList{admin + "Original Buyer Refuses to Pay on time.  Needs Reselling"};
    QTest::newRow("refusal cleared") << kSold << Step([](auto& v) {
        v.setRefusedToPay(kSold, true);
        v.setRefusedToPay(kSold, false);
    }) << "status_unpaid"
                                     << "0"
                                     << QStringList{admin + "Original Buyer Refuses to Pay on time.  Needs Reselling",
                                                    admin + "Status Reset to Normal.  Does NOT Need Reselling"};
    // Reselling clears the unpaid status set just before and the buyer invoice date. Its log line
    // carries the original buyer with the apostrophe removed and the old price.
    QTest::newRow("resell") << kSold << Step([](auto& v) {
        v.setRefusedToPay(kSold, true);
        v.resell(kSold, 11001, QStringLiteral("O'Brien Auto"), 1500);
    }) << "status_unpaid; buyerinvoice_date"
                            << "0|null"
                            << QStringList{admin + "Original Buyer Refuses to Pay on time.  Needs Reselling",
                                           admin + "Resold Vehicle.  Originally: OBrien Auto for 1500"};
    // transporterid 0 is the value transportDecision maps to LoadBoard; withdrawing sets it back
    // to null, which maps to None.
    QTest::newRow("list with the load board")
        << kSold << Step([](auto& v) { v.listWithLoadBoard(kSold); }) << "transporterid"
        << "0" << QStringList{admin + "Listed with Central Dispatch (CD)..."};
    QTest::newRow("withdraw from the load board")
        << kSold << Step([](auto& v) { v.withdrawFromLoadBoard(kSold); }) << "transporterid"
        << "null" << QStringList{admin + "Deleted From Central Dispatch (CD)..."};
    // The buyer pickup stores the buyer's own id as transporter, which transportDecision reads as
    // BuyerMoves, with "Buyer" as the description.
    QTest::newRow("buyer moves it") << kSold << Step([](auto& v) { v.assignToBuyer(kSold); })
                                    << "transporterid = sale_user; transportassigned_desc; transportassigned_date = "
                                       "date_trunc('day', transportassigned_date)"
                                    << "true|Buyer|true" << QStringList{admin + "Marked for Customer Pickup!"};
    // A named driver is stored as transporter -1, with the name kept verbatim, apostrophe
    // included, in both the row and the log.
    QTest::newRow("driver with an apostrophe")
        << kSold << Step([](auto& v) { v.assignToDriver(kSold, QStringLiteral("O'Hara Towing")); })
        << "transporterid; transportassigned_desc; transportassigned_date is not null"
        << "-1|O'Hara Towing|true" << QStringList{admin + "Marked for Driver Pickup: O'Hara Towing"};
    // Cancelling after a driver assignment leaves the row fully cleared, including the received
    // and delivered dates, and logs both steps.
    QTest::newRow("undo transport assignment")
        << kSold << Step([](auto& v) {
               v.assignToDriver(kSold, QStringLiteral("Eastside Towing"));
               v.cancelTransportAssignment(kSold);
           })
        << "closed; transportassigned_date; transportassigned_desc; transporterid; vehiclereceived_date; "
           "vehicledelivered_date"
        << "0|null|null|null|null|null"
        << QStringList{admin + "Marked for Driver Pickup: Eastside Towing", admin + "Cancelled the pickup assignment"};
    // A title hold sets status_awaitingtitle to 99 and logs the reason as typed.
    QTest::newRow("title on hold") << kSold
                                   << Step([](auto& v) { v.setTitleHold(kSold, true, QStringLiteral("Buyer's lien")); })
                                   << "status_awaitingtitle"
                                   << "99" << QStringList{admin + "Title Held: Buyer's lien"};
    QTest::newRow("title released from hold")
        << kSold << Step([](auto& v) {
               v.setTitleHold(kSold, true, QStringLiteral("lien"));
               v.setTitleHold(kSold, false, QStringLiteral("paid off"));
           })
        << "status_awaitingtitle"
        << "0" << QStringList{admin + "Title Held: lien", admin + "Title UnHeld: paid off"};
    QTest::newRow("label run") << kSold << Step([](auto& v) {
        // One call sets the same tracking number and sent date on both vehicles, keeping the
        // apostrophe in the number.
        v.markTitlesSent({kSold, kSecond}, QStringLiteral("FedEx:7700'1"), QDate(2026, 3, 31));
    }) << "titletracknum; to_char(titlesent_date, 'YYYY-MM-DD'); (select titletracknum from cars where carid = 990805)"
                               << "FedEx:7700'1|2026-03-31|FedEx:7700'1" << QStringList();
    QTest::newRow("shipment of one buyer and address") << kSold << Step([](auto& v) {
        v.markShipmentSent({kSold, kSecond}, QStringLiteral("USPS:94001"), -1, -1); // no match
        // Only the vehicle named here, kSecond, receives the number; kSold stays null even though
        // both ids are passed and the earlier call matched nothing.
        v.markShipmentVehicleSent({kSold, kSecond}, kSecond, QStringLiteral("USPS:94002"));
    }) << "titletracknum; (select titletracknum from cars where carid = 990805)"
                                                       << "null|USPS:94002" << QStringList();
    QTest::newRow("label cancelled") << kSold << Step([](auto& v) {
        v.markTitlesSent({kSold, kSecond}, QStringLiteral("FedEx:1'2"), QDate(2026, 3, 31));
        // Cancelling by tracking number clears the number and sent date on every vehicle that
        // carried it, both fixtures here, and leaves closed at 0.
        v.cancelShippingLabel(QStringLiteral("FedEx:1'2"));
    }) << "titletracknum; titlesent_date; closed; (select titletracknum from cars where carid = 990805)"
                                     << "null|null|0|null" << QStringList();
    QTest::newRow("arbitration") << kSold << Step([](auto& v) {
        // Arbitration lines are logged with username SYSTEM under userid 900 and name the acting
        // user in the text, unlike the other steps.
        v.startArbitration(kSold, 2, QStringLiteral("Won't start"));
    }) << "arb_start_date = date_trunc('day', arb_start_date); arb_end_date; arb_priority; arb_desc"
                                 << "true|null|2|Won't start" << QStringList{"900|SYSTEM|Arbitration started by admin"};
    // Texts with "%n" in them stay as typed and take no other value's place.
    QTest::newRow("texts with percent signs") << kSold << Step([](auto& v) {
        // Both texts contain %1 and %4 style markers that QString::arg would replace if the step
        // built its SQL that way; the expected row shows them unchanged.
        v.startArbitration(kSold, 3, QStringLiteral("100%1 Won't start %4"));
        v.markTitlesSent({kSold}, QStringLiteral("FedEx:%1%3"), QDate(2026, 3, 31));
    }) << "arb_desc; arb_priority; titletracknum"
                                              << "100%1 Won't start %4|3|FedEx:%1%3"
                                              << QStringList{"900|SYSTEM|Arbitration started by admin"};
    QTest::newRow("arbitration closed") << kSold << Step([](auto& v) {
        // With no priority or text given, arbitration starts at priority 1 with an empty
        // description; closing stamps only the end day.
        v.startArbitration(kSold);
        v.closeArbitration(kSold);
    }) << "arb_start_date is not null; arb_end_date = date_trunc('day', arb_end_date); arb_priority; arb_desc"
                                        << "true|true|1|null"
                                        << QStringList{"900|SYSTEM|Arbitration started by admin",
                                                       "900|SYSTEM|Arbitration  ended  by admin"};
    // These two rows run independently, since init recopies kSold, so clearing is checked on a
    // vehicle that was never flagged in this test.
    QTest::newRow("needs attention") << kSold << Step([](auto& v) {
        v.setNeedsAttention(kSold, true, QStringLiteral("Check the buyer's wire"));
    }) << "needs_attention"
                                     << "1" << QStringList{admin + "ATTN: Check the buyer's wire"};
    QTest::newRow("attention cleared") << kSold << Step([](auto& v) {
        v.setNeedsAttention(kSold, false, QStringLiteral("done"));
    }) << "needs_attention"
                                       << "0" << QStringList{admin + "ATTN CLEARED: done"};
    QTest::newRow("move a live close") << kSold << Step([](auto& v) {
        // Both vehicles receive the same new close time.
        v.moveAuctionClose({kSold, kSecond}, QDateTime(QDate(2026, 3, 31), QTime(18, 0)));
    }) << "lotclosedatetime; (select lotclosedatetime from cars where carid = 990805)"
                                       << "2026-03-31 18:00:00|2026-03-31 18:00:00" << QStringList();
    QTest::newRow("rerun, physical auction kept")
        << kSold << Step([](auto& v) {
               // Rerunning returns the vehicle to a live lot and clears the sale fields. With
               // Keep, next_physical_auction_date is compared against the untouched kSecond copy
               // of the same template, so it must be unchanged.
               v.rerunAuction({kSold}, QDateTime(QDate(2026, 4, 2), QTime(17, 30)),
                              hb::VehicleLifecycle::PhysicalAuction::Keep);
           })
        << "active; closed; lotstatus; sale_user; sale_price; date_saleapproved; bidaggressive; lotclosedatetime; "
           "next_physical_auction_date is not distinct from (select next_physical_auction_date from cars where carid = "
           "990805)"
        << "1|0|Live|null|null|null|0|2026-04-02 17:30:00|true" << QStringList();
    QTest::newRow("rerun, physical auction set") << kSold << Step([](auto& v) {
        v.rerunAuction({kSold}, QDateTime(QDate(2026, 4, 2), QTime(17, 30)),
                       hb::VehicleLifecycle::PhysicalAuction::SetDate, QDate(2026, 4, 5));
    }) << "lotstatus; to_char(next_physical_auction_date, 'YYYY-MM-DD')"
                                                 << "Live|2026-04-05" << QStringList();
    QTest::newRow("quick-sale price") << kPresale
                                      << Step([](auto& v) { v.setQuickSalePrice(kPresale, QStringLiteral(" 2500 ")); })
                                      << "quicksale_price"
                                      << "2500" << QStringList();
    QTest::newRow("quick-sale price cleared") << kPresale << Step([](auto& v) {
        v.setQuickSalePrice(kPresale, QStringLiteral("2500"));
        // A price of "0" stores NULL rather than zero.
        v.setQuickSalePrice(kPresale, QStringLiteral("0"));
    }) << "quicksale_price"
                                              << "null" << QStringList();
}

void TestVehicle::lifecycleSteps()
{
    QFETCH(qint64, carId);
    QFETCH(Step, step);
    QFETCH(QString, columns);
    QFETCH(QString, expected);
    QFETCH(QStringList, log);
    // The baseline is taken before the step, so only lines that step adds are compared, whatever
    // the vehicle already had.
    const qint64 before = lastLogId(carId);
    hb::VehicleLifecycle lifecycle(*m_session);
    try {
        step(lifecycle);
    } catch (const hb::HbError& e) {
        // A server refusal becomes a test failure carrying the server's message, instead of an
        // exception leaving the test function.
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(carValues(carId, columns), expected);
    QCOMPARE(logLines(carId, before), log);
}

void TestVehicle::quickSalePriceRefusesText()
{
    const QString before = carValues(kPresale, QStringLiteral("quicksale_price"));
    hb::VehicleLifecycle lifecycle(*m_session);
    // Text that is not a number is refused with an HbError before anything is written. The check
    // below confirms no row anywhere ended up with price 1.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, lifecycle.setQuickSalePrice(kPresale, QStringLiteral("1 where 1=1 --")));
    // A blank box keeps the price.
    lifecycle.setQuickSalePrice(kPresale, QStringLiteral("  "));
    QCOMPARE(carValues(kPresale, QStringLiteral("quicksale_price")), before);
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from cars where quicksale_price = 1")),
             QStringLiteral("0"));
}

void TestVehicle::awardAndRelease()
{
    // The high bid is read as "biduserid|bidcurbid", the same shape as "sale_user|sale_price"
    // after the award, so one comparison proves the award copied the bid.
    const QString bid = carValues(kUnawarded, QStringLiteral("biduserid; bidcurbid"));
    const qint64 before = lastLogId(kUnawarded);
    hb::VehicleLifecycle lifecycle(*m_session);
    lifecycle.awardCar(kUnawarded);
    QCOMPARE(carValues(kUnawarded, QStringLiteral("sale_user; sale_price")), bid);
    QCOMPARE(carValues(kUnawarded, QStringLiteral("lotstatus; active; sale_date is not null")),
             QStringLiteral("Closed|0|true"));
    // The procedure logs with the user's full name.
    const QStringList awarded = logLines(kUnawarded, before);
    QCOMPARE(awarded.size(), 1);
    // The award line is written under the user's full name, not the login, so it is matched by
    // substring.
    QVERIFY2(awarded.first().contains(QStringLiteral("|Alex Morgan|Awarded to buyer ")), qPrintable(awarded.first()));

    // A second award is refused by the server, and nothing changes.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, lifecycle.awardCar(kUnawarded));
    QCOMPARE(carValues(kUnawarded, QStringLiteral("sale_user; sale_price")), bid);

    // Releasing stamps the date and the user's full name; its log line has no userid, hence the
    // "null" prefix below.
    lifecycle.releaseCar(kUnawarded);
    QCOMPARE(carValues(kUnawarded, QStringLiteral("vehiclerelease_date is not null; vehiclerelease_name")),
             QStringLiteral("true|Alex Morgan"));
    QCOMPARE(logLines(kUnawarded, before).last(), QStringLiteral("null|Alex Morgan|Vehicle released to the buyer"));

    // An unsold vehicle cannot be released.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, lifecycle.releaseCar(kPresale));
    QCOMPARE(carValues(kPresale, QStringLiteral("vehiclerelease_date")), QStringLiteral("null"));
}

void TestVehicle::auctionStartAndReset()
{
    hb::VehicleLifecycle lifecycle(*m_session);
    const QDateTime open(QDate(2030, 1, 2), QTime(9, 0));
    const QDateTime close(QDate(2030, 1, 9), QTime(18, 0));

    // Refused: the close is before the open; the vehicle stays as it was.
    auto refused = lifecycle.startAuction(kPresale, close, open, QStringLiteral("1500"), QStringLiteral("25"),
                                          QStringLiteral("first run"));
    // A refused start does not throw: it reports a negative retVal and a message, and the row is
    // left alone.
    QVERIFY(refused.retVal < 0);
    QVERIFY(!refused.message.isEmpty());
    QCOMPARE(carValues(kPresale, QStringLiteral("lotopendatetime")), QStringLiteral("null"));

    auto started = lifecycle.startAuction(kPresale, open, close, QStringLiteral("1500"), QStringLiteral("25"),
                                          QStringLiteral("Buyer's favourite"));
    // A successful start returns 1, sets the lot live with the given times and reserve, and logs
    // the comment text under the login name.
    QCOMPARE(started.retVal, 1);
    QCOMPARE(carValues(kPresale, QStringLiteral("lotstatus; lotopendatetime; lotclosedatetime; lotreserveprice")),
             QStringLiteral("Live|2030-01-02 09:00:00|2030-01-09 18:00:00|1500"));
    QCOMPARE(m_owner->scalar(QStringLiteral("select username || '|' || cmts from tracking_log where carid = %1 "
                                            "order by id desc limit 1")
                                 .arg(kPresale)),
             QStringLiteral("admin|Buyer's favourite"));

    // Resetting clears the auction times and status and records the reason in car_history,
    // prefixed with "Reset: ".
    lifecycle.resetAuction(kPresale, QStringLiteral("seller's request"));
    QCOMPARE(carValues(kPresale, QStringLiteral("lotstatus; lotopendatetime; lotclosedatetime")),
             QStringLiteral("null|null|null"));
    QCOMPARE(m_owner->scalar(QStringLiteral("select reasonforrerurn from car_history where carid = %1").arg(kPresale)),
             QStringLiteral("Reset: seller's request"));
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestVehicle)
#include "tst_vehicle.moc"
