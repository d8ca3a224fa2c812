// Message encoding, frames, parameter lists, result rows and SQL parameter scanning.
#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/ParamList.h"
#include "platform/middleware/ResultSet.h"
#include "platform/middleware/SqlText.h"
#include "platform/middleware/WireProtocol.h"

#include <QtTest>

using namespace hb;
using namespace hb::wire;

// Registering Message lets it serve as a QTest data column and as a QFETCH type.
Q_DECLARE_METATYPE(hb::wire::Message)

namespace {

// The list holds one item of each value kind: text with non-ASCII characters, a nameless integer
// beyond 32 bits, and an item without a type at index 6, which paramListReads reads as its "null"
// row.
ParamList sampleList()
{
    ParamList l;
    l.addString("WhyString", QStringLiteral("Need Transport \u00e9\u4e2d"));
    l.addInteger("", -1234567890123LL);
    l.addBoolean("COMPRESSION", true);
    l.addFloat("Amount", 12.5);
    l.addDateTime("CONNECTTIME", QDateTime(QDate(2026, 12, 13), QTime(10, 30, 15, 250)));
    l.addBytes("File", QByteArray("\x00\x01\xff", 3));
    l.add("Nothing");
    return l;
}

} // namespace

class TstWire : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Message>("message");
        Login login{kProtocolVersion, "haulbook", "9.60.0.1", "MAIN\\bob", "pw", sampleList()};
        QTest::newRow("login") << Message(login);
        QTest::newRow("login reply") << Message(LoginReply{true, "welcome"});
        QTest::newRow("coded message") << Message(CodedMessage{-999, "HeartBeat"});
        QTest::newRow("coded list") << Message(CodedParamList{2421, 7, true, sampleList()});
        QTest::newRow("broadcast") << Message(Broadcast{"Going down,30,2"});
        QTest::newRow("open query") << Message(OpenQuery{3, "select * from cars where carid=:id", sampleList()});
        QTest::newRow("header") << Message(ResultHeader{3,
                                                        {{"CARID", FieldType::Integer, 10, 0},
                                                         {"Full Name", FieldType::String, 40, -1},
                                                         {"SALE_DATE", FieldType::DateTime, -1, -1}},
                                                        100,
                                                        5000});
        QTest::newRow("rows") << Message(ResultRows{3, 2,
                                                    QByteArray("\x02"
                                                               "1\x00\x02"
                                                               "2\x00",
                                                               6)});
        QTest::newRow("end") << Message(ResultEnd{3, 2});
        // The empty parameter list checks how a count of zero items is encoded.
        QTest::newRow("execute") << Message(Execute{4, "begin x := 1; end;", {}});
        QTest::newRow("execute done") << Message(ExecuteDone{4, 17});
        // There is one parameter in each direction, and the output one carries no value.
        CallProc call{5, "CARROWEN.PLACEBID", {}};
        call.params.append({ParamItem("NCARID", ParamType::Integer, 5), ParamDirection::In});
        call.params.append({ParamItem("RMSG", ParamType::Null, {}), ParamDirection::Out});
        call.params.append({ParamItem("FEE", ParamType::Float, 12.5), ParamDirection::InOut});
        QTest::newRow("call") << Message(call);
        QTest::newRow("proc result") << Message(ProcResult{5, sampleList()});
        QTest::newRow("error") << Message(Error{6, 20001, "ORA-like failure", "P0001"});
    }
    void roundTrip()
    {
        QFETCH(Message, message);
        const QByteArray bytes = encode(message);
        // The first byte of every encoding is the message kind.
        QCOMPARE(quint8(bytes[0]), quint8(kindOf(message)));
        QVERIFY(decode(bytes) == message);
        // Every proper prefix is refused, never crashes.
        for (qsizetype n = 0; n < bytes.size(); ++n)
            QVERIFY_THROWS_EXCEPTION(HbError, decode(QByteArrayView(bytes).first(n)));
        // A single trailing byte must be refused too, so decode has to consume exactly the whole
        // payload.
        QVERIFY_THROWS_EXCEPTION(HbError, decode(QByteArray(bytes + 'x')));
    }

    void corruptPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("unknown kind") << QByteArray("\x63", 1);
        QTest::newRow("kind zero") << QByteArray("\x00", 1);
        // a list claiming 2^32-1 items in a few bytes must not allocate for them
        QTest::newRow("huge count") << (QByteArray("\x04\x01\x00\x00\x00\x00\x00\x00\x00\x00", 10) +
                                        QByteArray("\xff\xff\xff\xff", 4));
        // A string length near 2^31 with only three bytes behind it must be refused by checking
        // against the bytes that remain, not by allocating.
        QTest::newRow("huge string") << (QByteArray("\x05", 1) + QByteArray("\xff\xff\xff\x7f", 4) + "abc");
        QTest::newRow("bad bool") << QByteArray("\x02\x07\x00\x00\x00\x00", 6);
        QTest::newRow("bad value type") << QByteArray(
            "\x04\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x09", 19);
    }
    void corruptPayloads()
    {
        QFETCH(QByteArray, payload);
        QVERIFY_THROWS_EXCEPTION(HbError, decode(payload));
    }

    void frameReader()
    {
        // A FrameReader with a limit of 100 refuses larger frames, and the 100-byte frame below is
        // exactly at that limit.
        FrameReader r(100);
        const QByteArray stream = frame("first") + frame(QByteArray()) + frame(QByteArray(100, 'z'));
        // byte by byte: frames come out whole and in order
        QList<QByteArray> out;
        // Pushing one byte at a time splits headers and payloads at every offset, so reassembly is
        // tested at each one.
        for (char ch : stream) {
            r.push(QByteArrayView(&ch, 1));
            // Draining with a loop keeps the loop correct whenever a single push completes more
            // than one frame.
            while (r.hasFrame())
                out.append(r.takeFrame());
        }
        QCOMPARE(out, (QList<QByteArray>{"first", QByteArray(), QByteArray(100, 'z')}));
        QVERIFY(!r.isMidFrame());
        // Five bytes of a two-byte frame are its header plus one payload byte, so the reader is
        // mid-frame and already knows the size is 2.
        r.push(frame("tr").left(5));
        QVERIFY(r.isMidFrame());
        QVERIFY(!r.hasFrame());
        QCOMPARE(r.pendingFrameSize(), 2);

        FrameReader small(10);
        // Only the 4 header bytes are pushed: the 11-byte frame is refused from its header, before
        // any payload arrives.
        QVERIFY_THROWS_EXCEPTION(HbError, small.push(frame(QByteArray(11, 'x')).left(4)));
    }

    void paramListReads_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asFloat");
        QTest::addColumn<bool>("asBoolean");
        // The integer converts to float exactly, and a nonzero integer reads as true.
        QTest::newRow("integer") << 1 << "-1234567890123" << -1234567890123LL << -1234567890123.0 << true;
        QTest::newRow("boolean") << 2 << "True" << 1LL << 1.0 << true;
        // 12.5 reads as the integer 13, so a half rounds up.
        QTest::newRow("float") << 3 << "12.5" << 13LL << 12.5 << true;
        // The item without a type reads as empty, zero and false instead of throwing.
        QTest::newRow("null") << 6 << "" << 0LL << 0.0 << false;
    }
    void paramListReads()
    {
        QFETCH(int, index);
        const ParamList l = sampleList();
        const ParamItem& i = l.item(index);
        QTEST(i.asString(), "asString");
        QTEST(i.asInteger(), "asInteger");
        QTEST(i.asFloat(), "asFloat");
        QTEST(i.asBoolean(), "asBoolean");
    }

    void paramListBehaviour()
    {
        ParamList l = sampleList();
        QCOMPARE(l.count(), 7);
        // Names are looked up without regard to case.
        QCOMPARE(l.paramByName("whystring").asString(), QStringLiteral("Need Transport \u00e9\u4e2d"));
        QCOMPARE(l.findParam("connecttime")->asDateTime(), QDateTime(QDate(2026, 12, 13), QTime(10, 30, 15, 250)));
        // As text, a date-time uses the day, month name and year and drops its 250 milliseconds.
        QCOMPARE(l.findParam("CONNECTTIME")->asString(), QStringLiteral("13-Dec-2026 10:30:15"));
        QVERIFY(!l.findParam("missing"));
        QVERIFY_THROWS_EXCEPTION(HbError, l.paramByName("missing"));
        // The list has seven items, so index 7 is one past the end.
        QVERIFY_THROWS_EXCEPTION(HbError, l.item(7));
        QVERIFY_THROWS_EXCEPTION(HbError, l.item(0).asInteger()); // text is not a number
        ParamItem num("n", ParamType::String, QStringLiteral(" 42 "));
        // Spaces around the digits are ignored when text is read as an integer.
        QCOMPARE(num.asInteger(), 42);
        ParamItem date("d", ParamType::String, QStringLiteral("13-DEC-2026"));
        QCOMPARE(date.asDateTime(), QDateTime(QDate(2026, 12, 13), QTime(0, 0)));

        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        // readStream writes the bytes into buf, and seek(0) rewinds it so that fillStream reads
        // them from the start.
        l.paramByName("File").readStream(buf);
        buf.seek(0);
        ParamItem copy;
        copy.fillStream(buf);
        QCOMPARE(copy.asBytes(), QByteArray("\x00\x01\xff", 3));

        ParamList c;
        c.copyFrom(l);
        c.item(0).setString("changed");
        QCOMPARE(l.item(0).asString(), QStringLiteral("Need Transport \u00e9\u4e2d")); // a real copy

        QByteArray bytes;
        writeParamList(bytes, l);
        // The list survives writing to bytes and reading back, compared item by item with ==.
        QVERIFY(readParamList(bytes) == l);
    }

    void rowEncoderAndStore()
    {
        // The encoder takes three cells per row, and 64 is the batch limit that batchFull()
        // checks.
        RowBatchEncoder enc(3, 64);
        RowStore store;
        store.reset(3);
        qint64 total = 0;
        // 200 rows: column 0 holds the row number, column 1 is NULL on every third row and
        // otherwise r 'x's (up to 199 of them), and column 2 holds empty text.
        for (int r = 0; r < 200; ++r) {
            enc.addCell(QByteArray::number(r));
            if (r % 3 == 0)
                enc.addNull();
            else
                enc.addCell(QByteArray(r, 'x')); // lengths beyond one varint byte
            enc.addCell(QByteArrayView(""));     // empty text is not NULL
            enc.endRow();
            // Full batches are handed over as they come, the way a server streams rows.
            if (enc.batchFull()) {
                const ResultRows b = enc.takeBatch(1);
                total += store.appendBatch(b.data, b.rowCount);
            }
        }
        // The last, partial batch is taken after the loop so that no row is left in the encoder.
        const ResultRows b = enc.takeBatch(1);
        total += store.appendBatch(b.data, b.rowCount);
        // The byte counts that appendBatch returns must add up to the encoder's own total, so no
        // cell is lost or counted twice across batches.
        QCOMPARE(total, enc.cellBytes());
        QCOMPARE(store.rowCount(), 200);
        for (int r = 0; r < 200; ++r) {
            QCOMPARE(store.cell(r, 0).bytes, QByteArray::number(r));
            QCOMPARE(store.cell(r, 1).null, r % 3 == 0);
            if (r % 3)
                QCOMPARE(store.cell(r, 1).bytes.size(), r);
            QVERIFY(!store.cell(r, 2).null);
            QVERIFY(store.cell(r, 2).bytes.isEmpty());
        }
        QVERIFY(store.cell(200, 0).null); // out of range reads as NULL

        // edits and inserts survive later batches
        store.setRow(5, {QByteArray("five"), std::nullopt, QByteArray("e")});
        store.insertRow(0, {QByteArray("new"), QByteArray("n"), std::nullopt});
        RowBatchEncoder more(3);
        more.addCell("x");
        more.addCell("y");
        more.addCell("z");
        more.endRow();
        const ResultRows m = more.takeBatch(1);
        store.appendBatch(m.data, m.rowCount);
        QCOMPARE(store.cell(0, 0).bytes, "new");
        QCOMPARE(store.cell(6, 0).bytes, "five");
        // The new batch lands after the 201 rows already stored, at index 201, and the old row 199
        // is now at index 200.
        QCOMPARE(store.cell(201, 2).bytes, "z");
        QCOMPARE(store.cell(200, 0).bytes, "199");
        QVERIFY_THROWS_EXCEPTION(HbError, enc.endRow()); // zero cells in a 3-column row
    }

    void corruptRows_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("rows");
        QTest::newRow("cell beyond end") << QByteArray("\x05"
                                                       "ab",
                                                       3)
                                         << 1;
        QTest::newRow("too few rows in data") << QByteArray("\x00", 1) << 2;
        QTest::newRow("trailing bytes") << QByteArray("\x01\x01", 2) << 1;
        QTest::newRow("unterminated varint") << QByteArray("\x80\x80", 2) << 1;
        // a row count the data cannot hold is refused before anything is reserved for it
        QTest::newRow("huge row count") << QByteArray("\x00", 1) << int(0x7fffffff);
    }
    void corruptRows()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, rows);
        RowStore store;
        store.reset(1);
        QVERIFY_THROWS_EXCEPTION(HbError, store.appendBatch(data, quint32(rows)));
        // A refused batch adds no rows at all, not even those that come before the fault.
        QCOMPARE(store.rowCount(), 0);
    }

    void sqlParams_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        // ":a" repeats ":A" in another case and is not listed again, so the first spelling is
        // kept.
        QTest::newRow("plain") << "select * from t where a=:A and b = :b_2 or c=:a" << QStringList{"A", "b_2"};
        // A doubled apostrophe inside a literal does not end it, so ":y" stays inside the text.
        QTest::newRow("literal") << "select ':x', 'it''s :y' from t where z=:z" << QStringList{"z"};
        QTest::newRow("comments") << "select 1 -- :no\n from t /* :nor */ where :yes=1" << QStringList{"yes"};
        // Neither ":=" nor the "::" cast counts as a parameter.
        QTest::newRow("cast and assign") << "begin x := :v::int; end;" << QStringList{"v"};
        // A colon inside a quoted identifier is skipped, and the names keep their case.
        QTest::newRow("quoted ident") << "select \"a:b\" from t where :Security And :SubFilter"
                                      << QStringList{"Security", "SubFilter"};
    }
    void sqlParams()
    {
        QFETCH(QString, sql);
        QTEST(sql::paramNames(sql), "names");
    }

    void macros()
    {
        const QString s = "Select * from VW_HB_NEEDTRANSPORT Where :Security And :SubFilter and x=':Security'";
        // The macro keys are upper case while the SQL writes :Security, so matching ignores case;
        // the quoted ':Security' is left as it stands.
        QCOMPARE(sql::substituteMacros(s, {{"SECURITY", "DomainID=5"}, {"SUBFILTER", "(1=1)"}}),
                 QStringLiteral("Select * from VW_HB_NEEDTRANSPORT Where DomainID=5 And (1=1) and x=':Security'"));
        QCOMPARE(sql::quoted("O'Brien"), QStringLiteral("'O''Brien'"));
    }

    void isoDates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("date") << QByteArray("2026-12-13") << QDateTime(QDate(2026, 12, 13), QTime(0, 0));
        QTest::newRow("timestamp") << QByteArray("2026-12-13 10:00:05")
                                   << QDateTime(QDate(2026, 12, 13), QTime(10, 0, 5));
        // The microseconds are cut to 123 ms.
        QTest::newRow("fraction") << QByteArray("2026-12-13 10:00:05.123456")
                                  << QDateTime(QDate(2026, 12, 13), QTime(10, 0, 5, 123));
        // The offset is dropped and the wall-clock time is kept as written, not converted.
        QTest::newRow("zone") << QByteArray("2026-12-13 10:00:05+01")
                              << QDateTime(QDate(2026, 12, 13), QTime(10, 0, 5));
        // Month 13 gives no value, so value_or produces the invalid QDateTime the row expects.
        QTest::newRow("garbage") << QByteArray("2026-13-45") << QDateTime();
        QTest::newRow("infinity") << QByteArray("infinity") << QDateTime();
    }
    void isoDates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(datetime::parseIso(text).value_or(QDateTime()), expected);
    }

    void naiveMsRoundTrip()
    {
        // A date before 1970 gives negative milliseconds, and the last millisecond of the day must
        // survive the round trip.
        const QDateTime dt(QDate(1850, 3, 1), QTime(23, 59, 59, 999));
        QCOMPARE(datetime::fromNaiveMs(datetime::toNaiveMs(dt)), dt);
        // The wall clock is counted as if it were UTC, so one second after midnight on 1970-01-01
        // is 1000 whatever the local zone is.
        QCOMPARE(datetime::toNaiveMs(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1))), 1000);
    }
};

QTEST_GUILESS_MAIN(TstWire)
#include "tst_wire.moc"
