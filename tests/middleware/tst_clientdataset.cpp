// Client datasets against the in-test server: typed reads, cursor, bookmarks, filter, generated change
// statements, row refresh, procedure calls and the grid model.
#include "MiddlewareTestServer.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/DatasetModel.h"
#include "platform/middleware/StoredProc.h"
#include "platform/middleware/TextCase.h"

#include <QtTest>

using namespace hb;
using namespace hbtest;
using FT = hb::wire::FieldType;

namespace {

// Also the key of the canned cars result, so the dataset has to send this exact text.
const QString kCarsSql = QStringLiteral("select * from cars order by carid");

Canned carsTable()
{
    // Eight columns, with a quoted alias holding a space and two columns both named ID; the second
    // row has a NULL SALE_DATE, the third a NULL ENTERED and Full Name, and a sale time with half
    // a second; PRICE text such as "1234.5000" or "5000" tests how float text is read back.
    return MiddlewareTestServer::table(
        {{"CARID", FT::Integer, 10, 0},
         {"NAME", FT::String, 30, -1},
         {"PRICE", FT::Float, 12, 4},
         {"SALE_DATE", FT::DateTime, -1, -1},
         {"ENTERED", FT::DateTime, -1, -1},
         {"Full Name", FT::String, 30, -1},
         {"ID", FT::Integer, 10, 0},
         {"ID", FT::Integer, 10, 0}},
        {{"123", "Bob's car", "1234.5000", "2026-12-13 10:30:00", "2026-12-13", "x", "1", "2"},
         {"124", "Van", "99.0000", QVariant(), "2026-01-02", "y", "3", "4"},
         {"125", "Truck", "5000", "2025-06-30 23:59:59.5", QVariant(), QVariant(), "5", "6"}});
}

} // namespace

// init builds a new server, logged-in socket and dataset for every test function and cleanup drops
// them, so canned results and recorded statements never carry over between tests.
class TstClientDataset : public QObject
{
    Q_OBJECT

    std::unique_ptr<MiddlewareTestServer> m_server;
    std::unique_ptr<ClientSocket> m_socket;
    std::unique_ptr<ClientDataset> m_ds;

    // The update table and the prime field are what generated change statements and row refreshes
    // need; "CarID" names the CARID column in another case.
    void openCars()
    {
        m_ds->setSql(kCarsSql);
        m_ds->setUpdateTable("CARROWEN.CARS");
        m_ds->setPrimeFields({"CarID"});
        m_ds->open();
    }

private slots:
    void init()
    {
        // The server comes first because the socket needs its port.
        m_server = std::make_unique<MiddlewareTestServer>();
        m_server->canned.insert(kCarsSql, carsTable());
        m_socket = std::make_unique<ClientSocket>();
        m_socket->setAddress("127.0.0.1");
        m_socket->setPort(m_server->port());
        // The password matches the server's default, so the session is verified and later requests
        // are answered.
        m_socket->setUserName("MAIN\\bob");
        m_socket->setPassword("secret");
        // Waits for the login attempt before building the dataset on the socket; if none arrives
        // within five seconds the test fails.
        QSignalSpy login(m_socket.get(), &ClientSocket::loginAttempt);
        m_socket->open();
        QVERIFY(login.wait(5000));
        m_ds = std::make_unique<ClientDataset>(m_socket.get());
    }
    void cleanup()
    {
        // Torn down in reverse order of creation, the dataset before the socket it was built on.
        m_ds.reset();
        m_socket.reset();
        m_server.reset();
    }

    void typedReads_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asFloat");
        QTest::addColumn<bool>("isNull");
        // In each row a negative asInteger marks a text field whose numeric reads must throw
        // instead of returning numbers.
        QTest::newRow("integer") << 0 << "carid"
                                 << "123" << 123LL << 123.0 << false;
        // "1234.5000" reads back as "1234.5", and the integer read rounds 1234.5 up to 1235 rather
        // than cutting it to 1234.
        QTest::newRow("float trimmed") << 0 << "PRICE"
                                       << "1234.5" << 1235LL << 1234.5 << false;
        QTest::newRow("float whole") << 1 << "Price"
                                     << "99" << 99LL << 99.0 << false;
        // The numeric value counts days from 30-Dec-1899, the date the zero row of
        // changeStatements treats as Null: 13-Dec-2026 is day 46369, and 10:30 adds 10.5/24 =
        // 0.4375.
        QTest::newRow("date-time") << 0 << "SALE_DATE"
                                   << "13-Dec-2026 10:30:00" << 46369LL << 46369.4375 << false;
        QTest::newRow("whole date") << 0 << "entered"
                                    << "13-Dec-2026" << 46369LL << 46369.0 << false;
        // A NULL reads as an empty string and as zero in both numeric reads.
        QTest::newRow("null date") << 1 << "SALE_DATE"
                                   << "" << 0LL << 0.0 << true;
        QTest::newRow("quoted alias") << 0 << "full name"
                                      << "x" << -1LL << -1.0 << false;
        // With two columns named ID, lookup by name yields the first, holding 1; fieldsAndCursor
        // reaches the second, holding 2, by index.
        QTest::newRow("duplicate name: first") << 0 << "ID"
                                               << "1" << 1LL << 1.0 << false;
    }
    void typedReads()
    {
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(qint64, asInteger);
        QFETCH(double, asFloat);
        openCars();
        m_ds->setRecNo(row);
        const Field f = m_ds->fieldByName(field);
        QTEST(f.asString(), "asString");
        QTEST(f.isNull(), "isNull");
        // Numeric reads of the text column throw, so the numeric comparisons are skipped.
        if (asInteger < 0) { // text: numeric reads refuse it
            QVERIFY_THROWS_EXCEPTION(HbError, f.asInteger());
            return;
        }
        QCOMPARE(f.asInteger(), asInteger);
        QCOMPARE(f.asFloat(), asFloat);
    }

    void fieldsAndCursor()
    {
        openCars();
        QCOMPARE(m_ds->fieldCount(), 8);
        QCOMPARE(m_ds->fieldNames().at(5), QStringLiteral("Full Name"));
        QCOMPARE(m_ds->field(7).asInteger(), 2); // the second "ID" by index
        QCOMPARE(m_ds->fieldByName("SALE_DATE").asDateTime(), QDateTime(QDate(2026, 12, 13), QTime(10, 30)));
        try {
            m_ds->fieldByName("NOPE");
            QFAIL("no error");
        } catch (const HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Field 'NOPE' not found"));
        }
        QVERIFY(!m_ds->findField("NOPE"));
        QCOMPARE(m_ds->recordCount(), 3);
        QStringList ids;
        // The loop relies on next() on the last row setting eof instead of moving past it.
        for (m_ds->first(); !m_ds->eof(); m_ds->next())
            ids << m_ds->fieldByName("CARID").asString();
        QCOMPARE(ids, (QStringList{"123", "124", "125"}));
        QCOMPARE(m_ds->recNo(), 2); // eof stays on the last row
        m_ds->prior();
        QCOMPARE(m_ds->fieldByName("CARID").asInteger(), 124);
        // locate matches both the field name and the value ignoring case and moves the cursor to
        // the match; a failed locate leaves the cursor where it was.
        QVERIFY(m_ds->locate("name", "TRUCK"));
        QCOMPARE(m_ds->recNo(), 2);
        QVERIFY(!m_ds->locate("NAME", "nothing"));
        QCOMPARE(m_ds->recNo(), 2);
        // Closing drops the rows, so the count goes to 0 and eof is true on the empty dataset.
        m_ds->close();
        QVERIFY(!m_ds->isActive());
        QCOMPARE(m_ds->recordCount(), 0);
        QVERIFY(m_ds->eof());
    }

    void bookmarksFilterAndSort()
    {
        openCars();
        m_ds->setRecNo(1);
        const auto van = m_ds->bookmark();
        m_ds->setFilter([](const ClientDataset& ds) {
            return const_cast<ClientDataset&>(ds).fieldByName("PRICE").asFloat() > 1000;
        });
        m_ds->setFiltered(true);
        // PRICE > 1000 keeps 123 (1234.5) and 125 (5000): two visible rows out of three loaded.
        QCOMPARE(m_ds->recordCount(), 2);
        QCOMPARE(m_ds->totalRecordCount(), 3);
        QVERIFY(!m_ds->gotoBookmark(van)); // hidden by the filter
        m_ds->last();
        const auto truck = m_ds->bookmark();
        m_ds->setFiltered(false);
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Truck")); // current row kept
        QVERIFY(m_ds->gotoBookmark(van));
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Van"));
        // Descending price gives Truck (5000), Bob's car (1234.5), Van (99), so the current Van
        // ends at position 2 and the Truck bookmark points to position 0.
        m_ds->sortBy({{m_ds->fieldIndex("PRICE"), false}});
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Van")); // still on the same row
        QCOMPARE(m_ds->recNo(), 2);
        QVERIFY(m_ds->gotoBookmark(truck));
        QCOMPARE(m_ds->recNo(), 0);
        // Ascending SALE_DATE puts Van's NULL first, then Truck (2025) before Bob's car (2026).
        m_ds->sortBy({{m_ds->fieldIndex("SALE_DATE"), true}}); // NULL first
        m_ds->first();
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Van"));
        m_ds->next();
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Truck"));
    }

    void filterText_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("number") << "(CARID=124)" << QStringList{"124"};
        // The comparison is inclusive, so 1234.5 itself passes along with 5000.
        QTest::newRow("float compare") << "price >= 1234.5" << QStringList{"123", "125"};
        QTest::newRow("text ignores case") << "NAME = 'van'" << QStringList{"124"};
        // % matches any run of characters and _ one character; Upper lets "Bob's car" match '%CAR'
        // and "Truck" matches 'T_uck'.
        QTest::newRow("like") << "Upper(Name) like '%CAR' or name like 'T_uck'" << QStringList{"123", "125"};
        QTest::newRow("null") << "SALE_DATE is null" << QStringList{"124"};
        // Square brackets name a field with a space; "not (CARID <> 123)" leaves only 123, whose
        // Full Name is set.
        QTest::newRow("not null and not") << "[Full Name] is not null and not (CARID <> 123)" << QStringList{"123"};
        // The quoted text is compared as a date: 02-Jan-2026 is earlier, 13-Dec-2026 is not, and
        // the NULL of 125 is left out.
        QTest::newRow("date") << "ENTERED < '01-Jun-2026'" << QStringList{"124"};
        // Even <> fails on NULL, so 125 is left out although its ENTERED is not that date.
        QTest::newRow("null fails comparisons") << "ENTERED <> '01-Jun-2026'" << QStringList{"123", "124"};
        // An empty filter text keeps every row.
        QTest::newRow("empty") << "" << QStringList{"123", "124", "125"};
    }
    void filterText()
    {
        QFETCH(QString, filter);
        openCars();
        m_ds->setFilterText(filter);
        m_ds->setFiltered(true);
        QStringList ids;
        for (m_ds->first(); !m_ds->eof(); m_ds->next())
            ids << m_ds->fieldByName("CARID").asString();
        QTEST(ids, "ids");
    }

    // The database's upper() maps each character on its own; the filters use the same mapping.
    void upperTextKeepsLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        // Letters with no single-character capital, such as ß and the ligature, stay as they are;
        // a letter outside the basic plane maps to its capital, which also takes two UTF-16 units.
        QTest::newRow("ascii") << "Ford f150"
                               << "FORD F150";
        QTest::newRow("sharp s stays") << "Straße"
                                       << "STRAßE";
        QTest::newRow("accents") << "éàäöü"
                                 << "ÉÀÄÖÜ";
        QTest::newRow("ligature stays") << "ﬁne"
                                        << "ﬁNE";
        QTest::newRow("dotless i") << "ı"
                                   << "I";
        QTest::newRow("digraph") << "ǆ"
                                 << "Ǆ";
        QTest::newRow("outside the basic plane")
            << QString::fromUcs4(U"\U00010428x") << QString::fromUcs4(U"\U00010400X");
        QTest::newRow("empty") << ""
                               << "";
    }
    void upperTextKeepsLength()
    {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QCOMPARE(hb::upperText(text), upper);
        // Equal length keeps every character position in the result the same as in the input.
        QCOMPARE(hb::upperText(text).size(), text.size());
    }

    // Each filter here breaks the syntax and is refused by setFilterText even before the dataset
    // is open.
    void badFilterText_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("dangling and") << "CARID=1 and";
        QTest::newRow("unterminated") << "NAME='abc";
        QTest::newRow("no operator") << "CARID 5";
        QTest::newRow("unbalanced") << "(CARID=5";
    }
    void badFilterText()
    {
        QFETCH(QString, filter);
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->setFilterText(filter));
        openCars();
        // An unknown field is only found when the filter is switched on against the open fields;
        // the failure leaves the dataset unfiltered with all three rows.
        m_ds->setFilterText("NOSUCHFIELD=1");
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->setFiltered(true));
        QVERIFY(!m_ds->isFiltered());
        QCOMPARE(m_ds->recordCount(), 3);
    }

    void macrosAndBinds()
    {
        // :Security is set as a macro and replaced by its text; :CarID stays a bind, so the canned
        // key holds the SQL after the macro is replaced.
        const QString sql = "Select * from cars Where :Security And carid=:CarID";
        m_server->canned.insert("Select * from cars Where DomainID=5 And carid=:CarID", carsTable());
        m_ds->setSql(sql);
        // Names are listed in order of appearance as spelled in the SQL, while setMacro and
        // setParamInteger find them ignoring case.
        QCOMPARE(m_ds->paramNames(), (QStringList{"Security", "CarID"}));
        m_ds->setMacro("security", "DomainID=5");
        m_ds->setParamInteger("CARID", 123);
        m_ds->open();
        const auto* q = std::get_if<wire::OpenQuery>(&m_server->received.last());
        QVERIFY(q);
        // Only the bind goes to the server; the macro has already been replaced in the SQL text.
        QCOMPARE(q->binds.count(), 1);
        QCOMPARE(q->binds.item(0).name(), QStringLiteral("CarID"));
        QCOMPARE(q->binds.item(0).asInteger(), 123);
        // Setting a parameter the SQL does not name throws.
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->setParamString("Missing", "x"));
        // Parameters that keep their name keep their value when the SQL changes.
        m_ds->setSql("select * from cars where carid=:carid");
        // The :carid of the new SQL picks up the 123 set before; Security no longer appears, so it
        // is no longer a macro.
        QCOMPARE(m_ds->param("carid").asInteger(), 123);
        QVERIFY(!m_ds->isMacro("Security"));
    }

    // Each row is an edit and the exact statement the dataset must generate and send for it; text
    // is quoted with embedded quotes doubled, numbers are left bare and only assigned columns
    // appear in an insert.
    void changeStatements_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("statement");
        QTest::newRow("text, quoted") << "name"
                                      << "Update CARROWEN.CARS Set NAME='O''Brien' Where CARID=123";
        QTest::newRow("date-time through the hook")
            << "datetime"
            << "Update CARROWEN.CARS Set SALE_DATE=To_Date('14-Dec-2026 08:05:09','DD-MON-YYYY HH24:MI:SS') "
               "Where CARID=123";
        // A value with no time part is written by the date mask as plain quoted text instead of
        // through To_Date.
        QTest::newRow("whole date by the mask") << "date"
                                                << "Update CARROWEN.CARS Set ENTERED='01-Feb-2027' Where CARID=123";
        // 30-Dec-1899 00:00, day zero of the numeric date reads, is written as Null.
        QTest::newRow("zero date is Null") << "zero"
                                           << "Update CARROWEN.CARS Set SALE_DATE=Null Where CARID=123";
        QTest::newRow("numbers unquoted") << "numbers"
                                          << "Update CARROWEN.CARS Set PRICE=99.5, ID=7 Where CARID=123";
        QTest::newRow("insert") << "insert"
                                << "Insert Into CARROWEN.CARS (CARID, NAME, ENTERED) Values (126, 'New', "
                                   "'02-Mar-2027')";
        QTest::newRow("delete") << "delete"
                                << "Delete From CARROWEN.CARS Where CARID=123";
        QTest::newRow("custom hook") << "hook"
                                     << "Update CARROWEN.CARS Set ENTERED=DATE '2027-02-01' Where CARID=123";
    }
    void changeStatements()
    {
        QFETCH(QString, action);
        QFETCH(QString, statement);
        openCars();
        if (action == "delete") {
            m_ds->deleteRecord();
            QCOMPARE(m_ds->recordCount(), 2);
            QCOMPARE(m_ds->fieldByName("CARID").asInteger(), 124);
        } else if (action == "insert") {
            m_ds->append();
            m_ds->fieldByName("CARID").setAsInteger(126);
            m_ds->fieldByName("NAME").setAsString("New");
            m_ds->fieldByName("ENTERED").setAsDateTime(QDateTime(QDate(2027, 3, 2), QTime(0, 0)));
            m_ds->post();
            QCOMPARE(m_ds->recordCount(), 4);
            QCOMPARE(m_ds->fieldByName("CARID").asInteger(), 126); // the new row is current
        } else {
            m_ds->edit();
            if (action == "name")
                m_ds->fieldByName("NAME").setAsString("O'Brien");
            else if (action == "datetime")
                m_ds->fieldByName("SALE_DATE").setAsDateTime(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)));
            else if (action == "date" || action == "hook")
                m_ds->fieldByName("ENTERED").setAsString("01-FEB-2027");
            else if (action == "zero")
                m_ds->fieldByName("SALE_DATE").setAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
            else if (action == "numbers") {
                m_ds->fieldByName("PRICE").setAsFloat(99.5);
                // Index 6 is the first ID column; the text "7" goes into the integer column and
                // comes out unquoted.
                m_ds->field(6).setAsString("7");
            }
            // The hook is set only after the field change and still shapes the statement, so the
            // text is built when it is asked for.
            if (action == "hook")
                m_socket->setDateSyntaxHook([](const QString&, const QDateTime& v) -> QString {
                    return "DATE '" + v.toString("yyyy-MM-dd") + "'";
                });
            QVERIFY(m_ds->isModified());
            // pendingStatement has to match what post then sends, which the check after the
            // branches confirms.
            QCOMPARE(m_ds->pendingStatement(), statement);
            m_ds->post();
        }
        // For insert and delete the statement went out at once, with no pending step to inspect.
        QCOMPARE(m_server->statements.last(), statement);
        QCOMPARE(m_ds->state(), ClientDataset::State::Browse);
    }

    void editReadsAndCancel()
    {
        openCars();
        m_ds->edit();
        m_ds->fieldByName("NAME").setAsString("Changed");
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Changed"));
        m_ds->cancel();
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Bob's car"));
        // After cancel the dataset is back in Browse, where field writes throw.
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->fieldByName("NAME").setAsString("not editing"));
        m_ds->edit();
        // Text that is not a number is refused for the float column, leaving the row unchanged.
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->fieldByName("PRICE").setAsString("12abc"));
        // With nothing changed post sends nothing, so the recorded statements still hold only the
        // opening query.
        m_ds->post(); // nothing changed: nothing sent
        QCOMPARE(m_server->statements.size(), 1);
    }

    void failedPostKeepsTheEdit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("rowsAffected");
        // The name "fail" makes the server answer with an error; in the other row the update
        // succeeds but touches 0 rows, which post also treats as a failure.
        QTest::newRow("server error") << "fail" << 1LL;
        QTest::newRow("row gone") << "ok" << 0LL;
    }
    void failedPostKeepsTheEdit()
    {
        QFETCH(QString, name);
        QFETCH(qint64, rowsAffected);
        m_server->rowsAffected = rowsAffected;
        openCars();
        m_ds->edit();
        m_ds->fieldByName("NAME").setAsString(name);
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->post());
        // After either failure the dataset stays in Edit with the new value, so the user can retry
        // or cancel.
        QCOMPARE(m_ds->state(), ClientDataset::State::Edit);
        QCOMPARE(m_ds->fieldByName("NAME").asString(), name);
        m_ds->cancel();
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Bob's car"));
    }

    void primeFieldsRequired()
    {
        m_ds->setSql(kCarsSql);
        // No prime fields are set, so neither post nor refreshRow can build the Where clause that
        // picks out the row.
        m_ds->setUpdateTable("CARS");
        m_ds->open();
        m_ds->edit();
        m_ds->fieldByName("NAME").setAsString("x");
        try {
            m_ds->post();
            QFAIL("no error");
        } catch (const HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Prime Fields required"));
        }
        // Cancel leaves Edit before the refresh is tried.
        m_ds->cancel();
        try {
            m_ds->refreshRow();
            QFAIL("no error");
        } catch (const HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Prime Fields required"));
        }
    }

    void refreshRow_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("sent");
        // With no condition the Where is built from the prime field's current value, CARID=123; a
        // given condition is used as written. Either way the dataset's SQL is wrapped as a
        // subquery named hb_row.
        QTest::newRow("by prime fields") << ""
                                         << "Select * From (" + kCarsSql + ") hb_row Where CARID=123";
        QTest::newRow("by condition") << "carid=123"
                                      << "Select * From (" + kCarsSql + ") hb_row Where carid=123";
    }
    void refreshRow()
    {
        QFETCH(QString, condition);
        QFETCH(QString, sent);
        Canned fresh = carsTable();
        // The fresh row is the first car with a new name and SALE_DATE now NULL; PRICE stays
        // 1234.5.
        fresh.rows = {fresh.rows.first()};
        fresh.rows[0][1] = "Renamed on the server";
        fresh.rows[0][3] = QVariant(); // SALE_DATE now NULL
        m_server->canned.insert(sent, fresh);
        openCars();
        // Cached mode would queue any change the dataset counts as the client's, so an empty queue
        // shows the refresh is not one.
        m_ds->setWriteMode(ClientDataset::WriteMode::Cached);
        QSignalSpy changed(m_ds.get(), &ClientDataset::rowChanged);
        QVERIFY(m_ds->refreshRow(condition));
        QCOMPARE(m_server->statements.last(), sent);
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Renamed on the server"));
        QVERIFY(m_ds->fieldByName("SALE_DATE").isNull());
        QCOMPARE(m_ds->fieldByName("PRICE").asFloat(), 1234.5);
        QCOMPARE(changed.count(), 1);
        // not marked as a change of the client
        QVERIFY(m_ds->cachedStatements().isEmpty());
        QVERIFY(!m_ds->isModified());
        QCOMPARE(m_ds->state(), ClientDataset::State::Browse);
    }

    void sortTextIgnoresCase_data()
    {
        QTest::addColumn<QVariantList>("names");
        QTest::addColumn<QString>("ascending");
        // b, B, a, NULL, _x, A sorts as NULL (an empty string, hence the leading bar), _x, then a
        // before A and b before B, because equal texts keep the order they arrived in.
        QTest::newRow("ASCII") << QVariantList{"b", "B", "a", QVariant(), "_x", "A"} << "|_x|a|A|b|B";
        // été and ÉTÉ compare equal and keep their input order; both sort after b.
        QTest::newRow("accents") << QVariantList{"\u00e9t\u00e9", "b", "\u00c9T\u00c9", "a", QVariant()}
                                 << "|a|b|\u00e9t\u00e9|\u00c9T\u00c9";
    }
    void sortTextIgnoresCase()
    {
        // Texts compare ignoring case (ties keep their order), NULL first; the same order whether or not
        // a column holds other than ASCII text.
        QFETCH(QVariantList, names);
        QFETCH(QString, ascending);
        const QString sql = QStringLiteral("select name from names");
        Canned table = MiddlewareTestServer::table({{"NAME", FT::String, 30, -1}}, {});
        for (const QVariant& n : names)
            table.rows.append({n});
        m_server->canned.insert(sql, table);
        m_ds->setSql(sql);
        m_ds->open();
        m_ds->sortBy({{0, true}});
        QStringList got;
        for (m_ds->first(); !m_ds->eof(); m_ds->next())
            got << m_ds->fieldByName("NAME").asString();
        QCOMPARE(got.join(u'|'), ascending);
    }

    void refreshRowFromCompleteStatement()
    {
        // The statement goes out as given, not wrapped around the dataset's own.
        const QString sql = QStringLiteral("select * from cars\nwhere CarID=124");
        Canned fresh = carsTable();
        fresh.rows = {fresh.rows.at(1)};
        fresh.rows[0][1] = "Van, repainted";
        m_server->canned.insert(sql, fresh);
        openCars();
        m_ds->next();
        // Only the current row, position 1, is replaced; the position and the total of three rows
        // stay.
        QVERIFY(m_ds->refreshRowFrom(sql));
        QCOMPARE(m_server->statements.last(), sql);
        QCOMPARE(m_ds->fieldByName("NAME").asString(), QStringLiteral("Van, repainted"));
        QCOMPARE(m_ds->recNo(), 1);
        QCOMPARE(m_ds->totalRecordCount(), 3);
    }

    void removeCurrentRowStaysInClient()
    {
        openCars();
        m_ds->next();
        // Records a bookmark on the first row, then goes back to the second, so the removal below
        // hits car 124.
        const ClientDataset::Bookmark first = [&] {
            m_ds->first();
            const auto b = m_ds->bookmark();
            m_ds->next();
            return b;
        }();
        // The count taken here shows the removal sends no statement to the server.
        const int statements = int(m_server->statements.size());
        QSignalSpy reset(m_ds.get(), &ClientDataset::rowsReset);
        m_ds->removeCurrentRow();
        QCOMPARE(m_server->statements.size(), statements);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m_ds->recordCount(), 2);
        // the cursor is on the row that followed; other bookmarks stay good
        QCOMPARE(m_ds->fieldByName("CARID").asInteger(), 125);
        QVERIFY(m_ds->gotoBookmark(first));
        QCOMPARE(m_ds->fieldByName("CARID").asInteger(), 123);
        // the last row: the cursor goes to the new last row; an empty dataset is left alone
        m_ds->last();
        m_ds->removeCurrentRow();
        QCOMPARE(m_ds->fieldByName("CARID").asInteger(), 123);
        m_ds->removeCurrentRow();
        QVERIFY(m_ds->isEmpty());
        m_ds->removeCurrentRow();
        QVERIFY(m_ds->isEmpty());
    }

    void cachedUpdates()
    {
        openCars();
        // In Cached mode post queues the statement instead of sending it.
        m_ds->setWriteMode(ClientDataset::WriteMode::Cached);
        m_ds->edit();
        m_ds->fieldByName("NAME").setAsString("A");
        // Leaving the row posts its pending edit, so two statements are queued, one per row.
        m_ds->next(); // moving posts the edit
        m_ds->edit();
        m_ds->fieldByName("NAME").setAsString("B");
        m_ds->post();
        QCOMPARE(m_ds->cachedStatements().size(), 2);
        QCOMPARE(m_server->statements.size(), 1); // only the query so far
        // applyUpdates sends the queued statements in the order they were made and empties the
        // queue.
        m_ds->applyUpdates();
        QCOMPARE(m_server->statements.mid(1), (QStringList{"Update CARROWEN.CARS Set NAME='A' Where CARID=123",
                                                           "Update CARROWEN.CARS Set NAME='B' Where CARID=124"}));
        QVERIFY(m_ds->cachedStatements().isEmpty());
    }

    void executeWithoutRows()
    {
        m_ds->setSql("begin\n  update cars set lotstatus='Sealed' where carid=:id;\n  commit;\nend;");
        m_ds->setParamInteger("id", 5);
        // execSql returns the server's affected-row count, 1 by default.
        QCOMPARE(m_ds->execSql(), 1);
        const auto* e = std::get_if<wire::Execute>(&m_server->received.last());
        QVERIFY(e);
        // The bind set as "id" is found as "ID", since names match ignoring case.
        QCOMPARE(e->binds.paramByName("ID").asInteger(), 5);
        // SQL containing "fail" makes the server answer with its constraint error, whose message
        // reaches the caller unchanged.
        m_ds->setSql("update fail");
        try {
            m_ds->execSql();
            QFAIL("no error");
        } catch (const HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("ORA-00001: unique constraint violated"));
        }
    }

    void procedureOutParameters()
    {
        // Accepts only CARROWEN.PLACEBID, doubles an InOut FEE and returns every number as text;
        // any other name throws, which the server turns into an error reply.
        m_server->procHandler = [](const wire::CallProc& call) {
            ParamList out;
            if (call.procName != "CARROWEN.PLACEBID")
                throw HbError("ORA-06550: unknown procedure");
            qint64 amount = 0;
            for (const auto& p : call.params) {
                if (p.item.name() == "NBIDAMT")
                    amount = p.item.asInteger();
                if (p.item.name() == "FEE" && p.direction == wire::ParamDirection::InOut)
                    out.addString("FEE", QString::number(p.item.asFloat() * 2));
            }
            out.addString("RMSG", QStringLiteral("Bid of %1 accepted").arg(amount));
            out.addString("RRETVAL", "1"); // numbers come back as text
            return out;
        };
        StoredProc proc(m_socket.get(), "CARROWEN.PLACEBID");
        proc.param("NBIDAMT").setInteger(1500);
        proc.param("FEE", wire::ParamDirection::InOut).setFloat(12.5);
        proc.param("RMSG", wire::ParamDirection::Out);
        proc.param("RRETVAL", wire::ParamDirection::Out);
        proc.param("RAMT", wire::ParamDirection::Out);
        proc.exec();
        QCOMPARE(proc.paramByName("rmsg").asString(), QStringLiteral("Bid of 1500 accepted"));
        QCOMPARE(proc.paramByName("RRETVAL").asInteger(), 1);
        // The InOut FEE of 12.5 comes back doubled as the text "25", read as a float.
        QCOMPARE(proc.paramByName("FEE").asFloat(), 25.0);
        // An Out parameter the server leaves out of its reply stays NULL, and the input NBIDAMT
        // keeps its value.
        QVERIFY(proc.paramByName("RAMT").isNull()); // not returned
        QCOMPARE(proc.paramByName("NBIDAMT").asInteger(), 1500);
        StoredProc bad(m_socket.get(), "NOPE");
        // The unknown procedure makes the handler throw, so exec throws in turn.
        QVERIFY_THROWS_EXCEPTION(HbError, bad.exec());
    }

    void failedOpenLeavesDatasetClosed()
    {
        m_ds->setSql("select * from nowhere");
        // The server has nothing canned for this SQL and answers error 942, so open fails with no
        // fields.
        QVERIFY_THROWS_EXCEPTION(HbError, m_ds->open());
        QVERIFY(!m_ds->isActive());
        QCOMPARE(m_ds->fieldCount(), 0);
        // an error after some rows: nothing half-read is kept, and the connection goes on
        Canned broken = carsTable();
        // Two rows arrive before the error; the dataset keeps none of them.
        broken.failAfterRows = 2;
        m_server->canned.insert("select broken", broken);
        m_ds->setSql("select broken");
        try {
            m_ds->open();
            QFAIL("no error");
        } catch (const HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("ORA-01013: user requested cancel of current operation"));
        }
        QVERIFY(!m_ds->isActive());
        QCOMPARE(m_ds->recordCount(), 0);
        // The same connection then opens the cars normally, so the error ended only that one
        // query.
        openCars();
        QCOMPARE(m_ds->recordCount(), 3);
    }

    void tableModel()
    {
        DatasetModel model(m_ds.get());
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        openCars();
        // Opening the dataset resets the model at least once.
        QVERIFY(reset.count() >= 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 8);
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Full Name"));
        // Cells show the same text as the field reads, with the date-time formatted and the float
        // trimmed.
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("13-Dec-2026 10:30:00"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("1234.5"));
        // The NULL SALE_DATE of the second row may come back as no value or as an empty string.
        QVERIFY(!model.data(model.index(1, 3)).isValid() || model.data(model.index(1, 3)).toString().isEmpty());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        m_ds->edit();
        m_ds->fieldByName("NAME").setAsString("Live");
        // A field change during an edit reaches the model at once, before any post.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Live"));
        m_ds->cancel();
        m_ds->setFilter([](const ClientDataset& ds) {
            return const_cast<ClientDataset&>(ds).fieldByName("CARID").asInteger() == 125;
        });
        m_ds->setFiltered(true);
        // The filter keeps only 125, and the model follows with a single row.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Truck"));
    }
};

// Supplies main(), which runs every private slot in turn with init and cleanup around each.
QTEST_MAIN(TstClientDataset)
#include "tst_clientdataset.moc"
