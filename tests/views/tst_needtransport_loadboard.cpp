// The load-board update message: its line kinds, the listing line field by field, and the settings
// that say where it goes. Pure text; no server.
#include "views/cars/LoadBoard.h"

#include <QTemporaryDir>
#include <QtTest>

using hb::loadboard::Vehicle;

// Registering Vehicle as a metatype lets QTest::addColumn<Vehicle> and QFETCH carry whole vehicles
// through the data rows of listingLine.
Q_DECLARE_METATYPE(Vehicle)

namespace {

// Baseline vehicle shared by the tests; each data row copies it and changes a few fields, so its
// expected line differs from the plain row only in those fields.
Vehicle sample()
{
    Vehicle v;
    v.carId = QStringLiteral("100234");
    v.locationCity = QStringLiteral("Dallas");
    v.locationState = QStringLiteral("TX");
    v.locationZip = QStringLiteral("75201");
    v.transportCity = QStringLiteral("Tulsa");
    v.transportState = QStringLiteral("OK");
    v.transportAmt = QStringLiteral("450");
    v.transportStatus = QStringLiteral("InOp");
    v.year = QStringLiteral("2015");
    v.make = QStringLiteral("Ford");
    v.model = QStringLiteral("F-150");
    v.type = QStringLiteral("Pickup");
    return v;
}

} // namespace

class TestNeedTransportLoadBoard : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and clears the injected date source, so the fixed date set in
    // workstationDate does not leak into later tests.
    void cleanup() { hb::loadboard::setDateSource({}); }
    void lineKinds();
    void listingLine_data();
    void listingLine();
    void listingOnlyWithAmount();
    void workstationDate();
    void settings();
    void listPage_data();
    void listPage();
};

void TestNeedTransportLoadBoard::lineKinds()
{
    QCOMPARE(hb::loadboard::accountLine(QStringLiteral("HAULCO")), QStringLiteral("UID(HAULCO)*"));
    QCOMPARE(hb::loadboard::deleteLine(QStringLiteral("100234")), QStringLiteral("DELETE(100234)"));
    QCOMPARE(hb::loadboard::relistLine(QStringLiteral("100234")), QStringLiteral("DELETE(100234)*"));
    // The account line goes first, every line on its own.
    QCOMPARE(hb::loadboard::messageBody(QStringLiteral("HAULCO"),
                                        {QStringLiteral("DELETE(1)"), QStringLiteral("DELETE(2)")}),
             QStringLiteral("UID(HAULCO)*\r\nDELETE(1)\r\nDELETE(2)"));
}

void TestNeedTransportLoadBoard::listingLine_data()
{
    QTest::addColumn<Vehicle>("vehicle");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");

    // The two dates in the expected line are one day before today and seven days after it:
    // 2026-12-14 gives 2026-12-13 and 2026-12-21. The amount appears twice, and the last field
    // joins year, make, model and type with '|'.
    QTest::newRow("plain") << sample() << QDate(2026, 12, 14)
                           << "100234,Dallas,TX,75201,Tulsa,OK, ,450,450,cash/certified funds,delivery,none,open,InOp,"
                              "2026-12-13,2026-12-21, ,2015|Ford|F-150|Pickup*";

    // Commas are dropped rather than replaced. "Dallas, Fort Worth" becomes "Dallas Fort Worth"
    // using the space it already had, ",Tulsa," becomes "Tulsa" and "1,250.5" becomes "1250.5".
    // Any comma left in a value would add a field and break the count checked in listingLine.
    Vehicle commas = sample();
    commas.locationCity = QStringLiteral("Dallas, Fort Worth");
    commas.transportCity = QStringLiteral(",Tulsa,");
    commas.transportAmt = QStringLiteral("1,250.5");
    commas.model = QStringLiteral("F-150, Lariat");
    commas.transportStatus = QStringLiteral("In,Op");
    QTest::newRow("commas removed from every value")
        << commas << QDate(2026, 12, 14)
        << "100234,Dallas Fort Worth,TX,75201,Tulsa,OK, ,1250.5,1250.5,cash/certified funds,delivery,none,open,InOp,"
           "2026-12-13,2026-12-21, ,2015|Ford|F-150 Lariat|Pickup*";

    // A whitespace-only type falls back to "Car". Cleared zip and status still take their
    // positions as empty fields (",,"). A today of 2027-01-01 puts the first date back in 2026.
    Vehicle noType = sample();
    noType.type = QStringLiteral("   ");
    noType.transportStatus.clear();
    noType.locationZip.clear();
    QTest::newRow("blank type is Car, empty values stay as empty fields")
        << noType << QDate(2027, 1, 1)
        << "100234,Dallas,TX,,Tulsa,OK, ,450,450,cash/certified funds,delivery,none,open,,"
           "2026-12-31,2027-01-08, ,2015|Ford|F-150|Car*";

    // The type is trimmed to "SUV". In leap year 2028, 2028-03-01 gives 2028-02-29 as the day
    // before and 2028-03-08 as seven days after.
    Vehicle padded = sample();
    padded.type = QStringLiteral("  SUV ");
    QTest::newRow("type trimmed, leap day") << padded << QDate(2028, 3, 1)
                                            << "100234,Dallas,TX,75201,Tulsa,OK, ,450,450,cash/certified funds,"
                                               "delivery,none,open,InOp,2028-02-29,2028-03-08, ,2015|Ford|F-150|SUV*";
}

void TestNeedTransportLoadBoard::listingLine()
{
    QFETCH(Vehicle, vehicle);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    const QString line = hb::loadboard::listingLine(vehicle, today);
    QCOMPARE(line, expected);
    // The fields are id, origin city/state/zip, destination city/state, a blank, the amount twice,
    // five fixed or status fields, two dates, a blank and the '|'-joined vehicle, for 18 in all.
    QCOMPARE(line.split(u',').size(), 18);
}

// Existing lines such as DELETE(7) are kept. A vehicle without an amount adds nothing, and one
// with an amount appends its relist line and then its listing line.
void TestNeedTransportLoadBoard::listingOnlyWithAmount()
{
    QStringList message{QStringLiteral("DELETE(7)")};
    Vehicle none = sample();
    none.transportAmt.clear();
    hb::loadboard::addListing(message, none, QDate(2026, 12, 14));
    QCOMPARE(message, QStringList{QStringLiteral("DELETE(7)")});

    hb::loadboard::addListing(message, sample(), QDate(2026, 12, 14));
    QCOMPARE(message.size(), 3);
    QCOMPARE(message.at(1), QStringLiteral("DELETE(100234)*"));
    QCOMPARE(message.at(2), hb::loadboard::listingLine(sample(), QDate(2026, 12, 14)));
}

void TestNeedTransportLoadBoard::workstationDate()
{
    // An injected source fixes today(); an empty one falls back to the real date, which can only
    // be checked for validity.
    hb::loadboard::setDateSource([] { return QDate(2026, 2, 3); });
    QCOMPARE(hb::loadboard::today(), QDate(2026, 2, 3));
    hb::loadboard::setDateSource({});
    QVERIFY(hb::loadboard::today().isValid());
}

void TestNeedTransportLoadBoard::settings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("haulbook.ini"));

    // Nothing is built in: without the section every value is empty and sending is refused.
    hb::loadboard::Settings none = hb::loadboard::Settings::fromIni(path);
    // The ini file does not exist yet, so every field reads empty.
    QVERIFY(none.accountName.isEmpty() && none.updateAddress.isEmpty() && none.webHost.isEmpty());
    // Only these three keys block sending; empty BccAddress and WebHost are not listed.
    QCOMPARE(none.missingForSending(), QStringLiteral("AccountName, UpdateAddress, SenderAddress"));

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The spaces around HAULCO are stripped on reading, as the next comparison shows.
    f.write("[LoadBoard]\nAccountName= HAULCO \nUpdateAddress=updates@board.example\n"
            "SenderAddress=transport@haulbook.example\nBccAddress=staff@haulbook.example\nWebHost=board.example\n");
    f.close();
    const hb::loadboard::Settings s = hb::loadboard::Settings::fromIni(path);
    QCOMPARE(s.accountName, QStringLiteral("HAULCO"));
    QCOMPARE(s.updateAddress, QStringLiteral("updates@board.example"));
    QCOMPARE(s.senderAddress, QStringLiteral("transport@haulbook.example"));
    QCOMPARE(s.bccAddress, QStringLiteral("staff@haulbook.example"));
    QCOMPARE(s.webHost, QStringLiteral("board.example"));
    QVERIFY(s.missingForSending().isEmpty());
}

void TestNeedTransportLoadBoard::listPage_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    const QString tail = QStringLiteral("/protected/load_list.htm?Origination=Any&Destination=Any"
                                        "&sort1=Originationmetroarea&sort2=Destinationmetroarea&rr=All");
    QTest::newRow("bare host") << "board.example"
                               << "https://board.example" + tail;
    QTest::newRow("with scheme and slash") << "http://board.example/"
                                           << "http://board.example" + tail;
    QTest::newRow("not configured") << "  " << QString();
}

void TestNeedTransportLoadBoard::listPage()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    QCOMPARE(hb::loadboard::listPageUrl(host), expected);
}

// Builds main on a non-GUI application, since these tests need no widgets.
QTEST_GUILESS_MAIN(TestNeedTransportLoadBoard)
#include "tst_needtransport_loadboard.moc"
