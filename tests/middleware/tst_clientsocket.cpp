// The client socket against an in-test server: login, every message kind, waits, progress, hooks, bad input.
#include "MiddlewareTestServer.h"

#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/WireProtocol.h"

#include <QtTest>

using namespace hb;
using namespace hbtest;

// Each test gets a fresh server and client from init, and cleanup tears both down, so no test sees
// another's connection, traffic or signal handlers.
class TstClientSocket : public QObject
{
    Q_OBJECT

    std::unique_ptr<MiddlewareTestServer> m_server;
    std::unique_ptr<ClientSocket> m_client;

    // Fills every connection setting, opens the socket and waits up to five seconds for
    // loginAttempt, failing the calling test if none arrives. It does not check whether the login
    // was verified, so the login test can pass a wrong password and inspect the outcome itself.
    void connectClient(const QString& password = QStringLiteral("secret"))
    {
        m_client->setHostName("127.0.0.1");
        m_client->setPort(m_server->port());
        m_client->setAppName("haulbook");
        m_client->setAppVersion("9.60.0.123");
        m_client->setUserName("MAIN\\bob");
        m_client->setPassword(password);
        QSignalSpy login(m_client.get(), &ClientSocket::loginAttempt);
        m_client->open();
        QVERIFY(login.wait(5000));
    }

    // Walks the server's received messages newest first and returns the latest one holding
    // alternative T, or nullptr if there is none; the pointer refers into m_server->received.
    template <typename T> const T* lastReceived() const
    {
        for (auto it = m_server->received.crbegin(); it != m_server->received.crend(); ++it)
            if (const T* m = std::get_if<T>(&*it))
                return m;
        return nullptr;
    }

private slots:
    // Runs before each test function and before each data row, so every row starts with an
    // unconnected client.
    void init()
    {
        m_server = std::make_unique<MiddlewareTestServer>();
        m_client = std::make_unique<ClientSocket>();
    }
    // The client is reset first, so the server outlives it during teardown.
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    // Each row leaves the client with no usable server: neither host nor address, or a port of
    // zero.
    void refusesWithoutServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("no host or address") << ""
                                            << "" << 9201;
        QTest::newRow("port 0") << "localhost"
                                << "" << 0;
        QTest::newRow("address, port 0") << ""
                                         << "127.0.0.1" << 0;
    }
    void refusesWithoutServer()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        QFETCH(int, port);
        m_client->setHostName(host);
        m_client->setAddress(address);
        m_client->setPort(quint16(port));
        QSignalSpy custom(m_client.get(), &ClientSocket::customConnect);
        QVERIFY_THROWS_EXCEPTION(HbError, m_client->open());
        // open must throw for every row, yet customConnect still fires exactly once before it
        // does.
        QCOMPARE(custom.count(), 1); // the owner may still fill in the server in customConnect
    }

    void login_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("verified");
        // "secret" matches connectClient's default password and is expected to verify; "wrong" is
        // expected to be refused.
        QTest::newRow("verified") << "secret" << true;
        QTest::newRow("refused") << "wrong" << false;
    }
    // The connection succeeds in both rows; only the boolean carried by loginAttempt and
    // isLoggedIn differs.
    void login()
    {
        QFETCH(QString, password);
        QFETCH(bool, verified);
        // Added before connecting so the login carries it; the server-side check below reads it
        // back as item 0.
        m_client->clientInfo().addString("", "00-11-22-33-44-55");
        QSignalSpy connected(m_client.get(), &ClientSocket::connected);
        QSignalSpy attempt(m_client.get(), &ClientSocket::loginAttempt);
        connectClient(password);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(attempt.count(), 1);
        QCOMPARE(attempt.first().first().toBool(), verified);
        QCOMPARE(m_client->isLoggedIn(), verified);
        // The server's record of the session's login shows what the client actually sent.
        const auto& login = m_server->session()->login;
        QCOMPARE(login.userName, QStringLiteral("MAIN\\bob"));
        QCOMPARE(login.appName, QStringLiteral("haulbook"));
        QCOMPARE(login.clientInfo.item(0).asString(), QStringLiteral("00-11-22-33-44-55"));
        if (!verified) {
            // Nothing else is accepted until the login is verified.
            QVERIFY_THROWS_EXCEPTION(HbError, m_client->execute("delete from cars", {}));
            QVERIFY_THROWS_EXCEPTION(HbError, m_client->sendAndWait(2321, {}, 2000));
        }
    }

    void codedTrafficBothWays()
    {
        connectClient();
        // The plain message goes out before the param list, so the test waits only for the param
        // list and then expects both to be present.
        m_client->sendCodedMessage(-999, "HeartBeat");
        ParamList activity;
        activity.addString("WhyString", "Need Transport");
        m_client->sendCodedParamList(2421, activity);
        QTRY_VERIFY(lastReceived<wire::CodedParamList>());
        const auto* msg = lastReceived<wire::CodedMessage>();
        QVERIFY(msg);
        QCOMPARE(msg->number, -999);
        QCOMPARE(msg->text, QStringLiteral("HeartBeat"));
        QCOMPARE(lastReceived<wire::CodedParamList>()->params.paramByName("WhyString").asString(),
                 QStringLiteral("Need Transport"));
        // Zero is expected because this list went out through sendCodedParamList rather than
        // sendAndWait.
        QCOMPARE(lastReceived<wire::CodedParamList>()->requestId, 0u);

        QSignalSpy coded(m_client.get(), &ClientSocket::codedMessage);
        QSignalSpy list(m_client.get(), &ClientSocket::codedParamList);
        QSignalSpy broadcast(m_client.get(), &ClientSocket::serverBroadcast);
        m_server->send(wire::CodedMessage{2330, "otherhost:9202"});
        ParamList offer;
        offer.addString("FileName", "haulbook.zip");
        m_server->send(wire::CodedParamList{2500, 0, false, offer});
        m_server->send(wire::Broadcast{"Maintenance,30,1"});
        // The broadcast is sent last, so once it is counted the two earlier messages are expected
        // to have been delivered too.
        QTRY_COMPARE(broadcast.count(), 1);
        QCOMPARE(coded.count(), 1);
        QCOMPARE(coded.first().at(0).toInt(), 2330);
        QCOMPARE(coded.first().at(1).toString(), QStringLiteral("otherhost:9202"));
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.first().at(0).toInt(), 2500);
        QCOMPARE(list.first().at(1).value<ParamList>().paramByName("FileName").asString(),
                 QStringLiteral("haulbook.zip"));
        QCOMPARE(broadcast.first().first().toString(), QStringLiteral("Maintenance,30,1"));
    }

    void sendAndWait()
    {
        connectClient();
        ParamList in;
        in.addInteger("ZIP", 10001);
        // The server is expected to echo the request's parameters and add Echo holding the request
        // number as text: 2198 yields "2198" next to ZIP 10001.
        const ParamList reply = m_client->sendAndWait(2198, in);
        QCOMPARE(reply.paramByName("ZIP").asInteger(), 10001);
        QCOMPARE(reply.paramByName("Echo").asString(), QStringLiteral("2198"));

        // An error reply raises with the server's text.
        try {
            // The server answers 9998 with an error whose text becomes the HbError message.
            m_client->sendAndWait(9998, {});
            QFAIL("no error");
        } catch (const HbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Service failed"));
        }

        // No reply: time-out; events keep flowing while the call waits.
        QSignalSpy broadcast(m_client.get(), &ClientSocket::serverBroadcast);
        // Fires 20 ms into a 300 ms wait; counting the broadcast afterwards shows sendAndWait
        // keeps processing events while blocked.
        QTimer::singleShot(20, this, [this] { m_server->send(wire::Broadcast{"during the wait"}); });
        // 9999 gets no reply, so the 300 ms limit in the third argument makes the call throw.
        QVERIFY_THROWS_EXCEPTION(HbError, m_client->sendAndWait(9999, {}, 300));
        QCOMPARE(broadcast.count(), 1);
        // The connection still works after a time-out.
        QCOMPARE(m_client->sendAndWait(2321, {}).paramByName("Echo").asString(), QStringLiteral("2321"));
    }

    void nestedWaits()
    {
        // A reply list requested from inside a handler while an outer call waits: both complete.
        connectClient();
        ParamList inner;
        // The handler captures inner by reference and blocks in its own sendAndWait while the
        // outer 2198 call is still waiting, so each reply must reach the right waiter.
        connect(m_client.get(), &ClientSocket::serverBroadcast, this, [&] { inner = m_client->sendAndWait(2321, {}); });
        // A zero-delay timer sends the broadcast only after the outer sendAndWait has begun
        // waiting.
        QTimer::singleShot(0, this, [this] { m_server->send(wire::Broadcast{"x"}); });
        const ParamList outer = m_client->sendAndWait(2198, {});
        QCOMPARE(outer.paramByName("Echo").asString(), QStringLiteral("2198"));
        QTRY_COMPARE(inner.paramByName("Echo").asString(), QStringLiteral("2321"));
    }

    void readProgressOnlyWhenTheSizeIsKnown()
    {
        // -1 on the status bar means "Connecting...": a result of unknown size must not report it.
        Canned big;
        big.columns = {{"ID", wire::FieldType::Integer, 10, 0}};
        for (int i = 0; i < 5000; ++i)
            big.rows.append({QString::number(i)});
        m_server->canned.insert("select id from big", big);
        // Small batches split the 5000 rows over many reads, giving readProgress many chances to
        // fire.
        m_server->batchBytes = 4 * 1024;
        // The server does not announce the result size, so every progress signal must carry a
        // non-negative first argument.
        m_server->sizeUnknown = true;
        connectClient();
        QSignalSpy progress(m_client.get(), &ClientSocket::readProgress);
        QList<wire::ColumnInfo> columns;
        RowStore rows;
        m_client->fetch("select id from big", {}, columns, rows);
        QCOMPARE(rows.rowCount(), 5000);
        // The first argument is the expected total; a -1 here would reach the status bar as
        // "Connecting...".
        for (const auto& p : progress)
            QVERIFY(p.at(0).toLongLong() >= 0);
    }

    void readProgressOnLargeResult()
    {
        Canned big;
        big.columns = {{"ID", wire::FieldType::Integer, 10, 0}, {"TEXT", wire::FieldType::String, 100, -1}};
        for (int i = 0; i < 20000; ++i)
            big.rows.append({QString::number(i), QStringLiteral("row text %1").arg(i)});
        m_server->canned.insert("select * from big", big);
        // 16 KiB batches across 20000 rows are expected to produce more than ten progress signals.
        m_server->batchBytes = 16 * 1024;
        connectClient();
        QSignalSpy progress(m_client.get(), &ClientSocket::readProgress);
        QList<wire::ColumnInfo> columns;
        RowStore rows;
        m_client->fetch("select * from big", {}, columns, rows);
        QCOMPARE(rows.rowCount(), 20000);
        QCOMPARE(rows.cell(19999, 1).bytes, "row text 19999");
        QVERIFY(progress.count() > 10);
        // The last signal's total is the reference: every signal must report the same total, the
        // received amount may never drop, and it must end equal to the total.
        const qint64 expected = progress.last().at(0).toLongLong();
        QVERIFY(expected > 0);
        QCOMPARE(progress.last().at(1).toLongLong(), expected);
        // Starts at -1 so a first signal reporting 0 received still passes the non-decreasing
        // check.
        qint64 previous = -1;
        for (const auto& p : progress) {
            QCOMPARE(p.at(0).toLongLong(), expected);
            QVERIFY(p.at(1).toLongLong() >= previous);
            previous = p.at(1).toLongLong();
        }
    }

    void queryErrors()
    {
        connectClient();
        QList<wire::ColumnInfo> columns;
        RowStore rows;
        try {
            m_client->fetch("select * from nowhere", {}, columns, rows);
            QFAIL("no error");
        } catch (const HbError& e) {
            // The database error text for the unknown table is expected verbatim as the HbError
            // message.
            QCOMPARE(e.message(), QStringLiteral("ORA-00942: table or view does not exist"));
        }
        QVERIFY_THROWS_EXCEPTION(HbError, m_client->execute("insert fail", {}));
        // execute returns the affected-row count; this update is expected to report one row.
        QCOMPARE(m_client->execute("update cars set x=1", {}), 1);
    }

    // The session applies the agreement the way the client program does: in the 4001 handler.
    void encryptionModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("compression");
        // Eight rows: modes 0 to 3, each with and without compression.
        for (int mode = 0; mode <= 3; ++mode)
            for (bool c : {false, true})
                QTest::addRow("mode %d%s", mode, c ? " compressed" : "") << mode << c;
    }
    // The client learns the agreement only from the 4001 coded param list, so the handler that
    // configures textHooks is connected before agree is called.
    void encryptionModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, compression);
        Canned c;
        c.columns = {{"NAME", wire::FieldType::String, 30, -1}};
        // Non-ASCII text in every row checks that string columns survive the agreed mode as UTF-8.
        for (int i = 0; i < 500; ++i)
            c.rows.append({QStringLiteral("name %1 \u00e9").arg(i)});
        m_server->canned.insert("select name from users", c);
        connectClient();
        connect(m_client.get(), &ClientSocket::codedParamList, this, [this](int number, const ParamList& l) {
            if (number != 4001)
                return;
            // The hooks are keyed on the mode from ENCRYPTION and the time from CONNECTTIME, plus
            // the app name, version and user name set in connectClient.
            m_client->textHooks().configure(int(l.paramByName("ENCRYPTION").asInteger()),
                                            l.paramByName("CONNECTTIME").asDateTime(), m_client->appName(),
                                            m_client->appVersion(), m_client->userName());
        });
        QSignalSpy coded(m_client.get(), &ClientSocket::codedMessage);
        m_server->agree(mode, compression, QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30, 125)));
        // Sent after agree, so it travels under the new mode; the CJK character checks that
        // non-Latin text is decoded correctly.
        m_server->send(wire::CodedMessage{2321, QStringLiteral("after the agreement \u4e2d")});
        QVERIFY(coded.wait(5000));
        QCOMPARE(coded.first().at(1).toString(), QStringLiteral("after the agreement \u4e2d"));
        QList<wire::ColumnInfo> columns;
        RowStore rows;
        m_client->fetch("select name from users", {}, columns, rows);
        QCOMPARE(rows.rowCount(), 500);
        QCOMPARE(QString::fromUtf8(rows.cell(499, 0).bytes), QStringLiteral("name 499 \u00e9"));
        // A request and its reply confirm the client's outgoing traffic also works under the
        // agreement.
        QCOMPARE(m_client->sendAndWait(2321, {}).paramByName("Echo").asString(), QStringLiteral("2321"));
    }

    void badInputFromServer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expectError");
        // Raw header bytes written without a body, checked against the 1 MiB limit the test body
        // sets.
        QTest::newRow("oversized frame") << QByteArray("\xff\xff\xff\x7f", 4) << true;
        QTest::newRow("corrupt payload") << wire::frame("__ENCRYPTED\x63garbage") << true;
        // An empty placeholder; the test body builds these bytes after connecting, because they
        // depend on the hooks' mode and key.
        QTest::newRow("bad cipher length") << QByteArray() << true; // filled in below: mode 3, odd length
        // Only half a frame: no socket error is expected, just the disconnect that follows when
        // the server drops the connection.
        QTest::newRow("dropped mid-frame") << wire::frame(QByteArray(100, 'x')).left(50) << false;
    }
    void badInputFromServer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expectError);
        connectClient();
        // Caps incoming messages at 1 MiB before any bad bytes are written.
        m_client->setMaxMessageSize(1024 * 1024);
        if (bytes.isEmpty()) {
            m_client->textHooks().setModeValue(3);
            m_client->textHooks().setAesKey(QByteArray(32, 'k'));
            // The 17 bytes after the 15-byte prefix give the odd cipher length this row needs,
            // under mode 3 with a 32-byte key.
            bytes = wire::frame(QByteArray("__ENCRYPTED\x05\x00\x00\x00", 15) + QByteArray(17, 'c'));
        }
        QSignalSpy error(m_client.get(), &ClientSocket::socketError);
        QSignalSpy disconnected(m_client.get(), &ClientSocket::disconnected);
        // A request waiting when the stream breaks fails instead of hanging.
        QString waitError;
        // The 10 ms delay lets sendAndWait start waiting before the bad bytes arrive.
        QTimer::singleShot(10, this, [&] {
            m_server->writeRaw(bytes);
            if (!expectError)
                m_server->dropConnection();
        });
        try {
            // 9999 never gets a reply, and the 10-second limit is far beyond the test's timing, so
            // the error must come from the broken stream.
            m_client->sendAndWait(9999, {}, 10000);
        } catch (const HbError& e) {
            waitError = e.message();
        }
        QVERIFY(!waitError.isEmpty());
        // A time-out message would mean the waiter sat until its limit instead of failing when the
        // stream broke.
        QVERIFY(!waitError.startsWith("Time-out"));
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(error.count() > 0, expectError);
        // Losing the connection is expected to end the login as well.
        QVERIFY(!m_client->isLoggedIn());
        if (QByteArrayView(bytes).startsWith("__ENCRYPTED") || bytes.size() > 20)
            QVERIFY(!error.isEmpty() || !expectError);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstClientSocket)
#include "tst_clientsocket.moc"
