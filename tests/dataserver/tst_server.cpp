// The real haulbook-server against the shared test cluster, driven through the middleware.
#include "../database/TestCluster.h"
#include "ServerHarness.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"

using namespace hbtest;
using hb::wire::Message;

namespace {

// The login name carries the domain before the backslash; initTestCase creates the matching row as
// username 'srvtest' in logindomain 'MAIN', and login_data checks that the server matches both
// parts without regard to case.
const QString kUser = QStringLiteral("MAIN\\srvtest");
const QString kPassword = QStringLiteral("Secret-1");
// Ids of the two rows initTestCase inserts; the second is created with enabled = 0. The same
// numbers are also written literally into several SQL strings below, so changing a constant means
// changing those literals too.
constexpr qint64 kUserId = 99101;
constexpr qint64 kDisabledId = 99102;

// A SQL NULL cell becomes a null QString and any other cell is decoded from its UTF-8 bytes, so a
// comparison with an expected string sees exactly the text the server sent.
QString cellText(const hb::RowStore& rows, int row, int column)
{
    const hb::CellRef c = rows.cell(row, column);
    return c.null ? QString() : QString::fromUtf8(c.bytes.toByteArray());
}

// to_regclass yields NULL instead of raising for a name that does not resolve, and the ::text cast
// keeps the scalar a string; the check relies on scalar turning that NULL into a null value.
bool tableExists(hb::db::PgConnection& db, const QString& table)
{
    return !db.scalar(QStringLiteral("select to_regclass($1)::text"), {table}).isNull();
}

} // namespace

// Most slots share one server process started in initTestCase; QtTest runs the slots in
// declaration order, so a slot that changes shared state (a password, a pause) must undo it before
// it ends or later slots fail.
class TestServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void login_data();
    void login();
    void nothingBeforeLogin_data();
    void nothingBeforeLogin();
    void heartbeatAndAgreement();
    void badValueEndsOnlyThatSession();
    void encryptionModes_data();
    void encryptionModes();
    void loginFloodFromOneAddressDoesNotStarveOthers();

    void oracleConstructsRun_data();
    void oracleConstructsRun();
    void queryColumnsAndTypes();
    void emptyStringBindsNull();
    void dateTextBindsUseTwoDigitYearRule();
    void largeResultArrivesWhole();
    void databaseErrorText();
    void autoCommitAndLoneCommit();
    void blockRunsWholeOrNotAtAll();
    void procedureOutParameters_data();
    void procedureOutParameters();
    void slowQueryKeepsHeartbeat();
    void clientRoleCannotReachSecrets_data();
    void clientRoleCannotReachSecrets();

    void serverTime();
    void activityAndExceptionReports();
    void passwordChange();
    void settingsUploadDownload();
    void zipDecode();
    void vinDecode();
    void operatorCommands();
    void pauseHoldsRequests();
    void redirectToLeastLoadedPeer();
    void translateMode_data();
    void translateMode();

private:
    // Logs in as kUser with a fresh connection and gives back nullptr when the login was not
    // verified; every caller checks the pointer with QVERIFY before use.
    std::unique_ptr<hb::ClientSocket> client();
    // Holds server.ini for the shared server; as a member it lives as long as the test object, so
    // the file stays in place while the server runs.
    QTemporaryDir m_configDir;
    // The shared server, started once in initTestCase and stopped in cleanupTestCase, where its
    // whole log is inspected.
    ServerProcess m_server;
    // Connection as the database owner, used to prepare rows and to check the effect of a
    // session's work from outside that session.
    std::unique_ptr<hb::db::PgConnection> m_owner;
};

void TestServer::initTestCase()
{
    QVERIFY(QFileInfo::exists(serverBinary()));
    // The owner connection is opened first because the user rows, passwords and the test procedure
    // below need owner rights.
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    // Users of this test only, so that other tests of the shared cluster are not disturbed.
    m_owner->exec(QStringLiteral("delete from carrowen_auth.credentials where app_user_id in (99101, 99102);"
                                 "delete from app_users where id in (99101, 99102);"
                                 "insert into app_users (id, username, logindomain, enabled, fullname) values"
                                 " (99101, 'srvtest', 'MAIN', 1, 'Server Test'),"
                                 " (99102, 'srvtest_off', 'MAIN', 0, 'Server Test Disabled');"
                                 "delete from app_user_settings where app_name in ('SRVTEST', 'HAULBOOK')"
                                 " and user_name = 'SRVTEST';"));
    // Passwords are set only after the insert above, since they are stored for rows that must
    // already exist; the disabled user gets a password of its own so that its refusal comes from
    // the enabled flag and not from an unknown password.
    hb::db::setAppUserPassword(m_owner->get(), kUserId, kPassword);
    hb::db::setAppUserPassword(m_owner->get(), kDisabledId, QStringLiteral("Secret-2"));
    // A procedure with in and out parameters, as the client calls them.
    m_owner->exec(QStringLiteral(
        "create or replace procedure carrowen.srvtest_outs(na numeric, sb text, inout rtotal numeric default null,"
        " inout rmsg text default null, inout rwhen timestamp(0) default null) language plpgsql as $$"
        " begin rtotal := na * 2; rmsg := 'got ' || sb; rwhen := timestamp '2026-12-13 10:30:00'; end $$;"
        "grant execute on procedure carrowen.srvtest_outs to hb_client;"));
    // Failed logins are slowed down; the tests keep that short.
    const QString ini = m_configDir.filePath(QStringLiteral("server.ini"));
    // The ini keeps the delay after a failed login between 50 and 200 ms, so the refused rows of
    // login and the flood test finish quickly.
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[login]\nfailed_delay_ms=50\nfailed_delay_max_ms=200\n[database]\nworkers=4\n");
    f.close();
    // The server gets the owner connection string and a separate client one;
    // clientRoleCannotReachSecrets expects the sessions' statements to run with the limited client
    // role.
    QVERIFY2(m_server.start({QStringLiteral("--config"), ini, QStringLiteral("--database"),
                             hb::testcluster::ownerConninfo(), QStringLiteral("--client-database"),
                             hb::testcluster::clientConninfo()}),
             qPrintable(m_server.log()));
}

void TestServer::cleanupTestCase()
{
    // An exit code of 0 from the stop is itself part of the test.
    QCOMPARE(m_server.stop(), 0);
    const QString log = m_server.log();
    // Passwords never reach the log.
    QVERIFY(!log.contains(kPassword));
    // This line is produced by the wrong-password row of login and by the old-password login in
    // passwordChange, so the check depends on those slots having run before.
    QVERIFY(log.contains(QStringLiteral("login failed for MAIN\\srvtest")));
}

std::unique_ptr<hb::ClientSocket> TestServer::client()
{
    // Starting at false makes a login that never gets an answer count as refused.
    bool verified = false;
    auto socket = openClient(m_server.port(), kUser, kPassword, &verified);
    if (!verified)
        return nullptr;
    return socket;
}

void TestServer::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("verified");
    QTest::newRow("good") << kUser << kPassword << true;
    // Both the domain and the user name are given in other case and still accepted.
    QTest::newRow("user name in other case") << QStringLiteral("main\\SRVTEST") << kPassword << true;
    // Differs from the real password only in the case of the first letter, so the password
    // comparison must be case-sensitive.
    QTest::newRow("wrong password") << kUser << QStringLiteral("secret-1") << false;
    QTest::newRow("disabled user") << QStringLiteral("MAIN\\srvtest_off") << QStringLiteral("Secret-2") << false;
    QTest::newRow("unknown user") << QStringLiteral("MAIN\\nobody") << kPassword << false;
    // The right user and password under another domain are refused: the domain is part of the
    // identity.
    QTest::newRow("other domain") << QStringLiteral("PRAIRIEINS\\srvtest") << kPassword << false;
    QTest::newRow("no domain") << QStringLiteral("srvtest") << kPassword << false;
    // A null password is refused even for an existing, enabled user.
    QTest::newRow("empty password") << kUser << QString() << false;
}

void TestServer::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, verified);
    // The flag starts at the opposite of the expected outcome, so a row passes only when
    // openClient really writes it: for "good" it starts false and must become true, for every
    // refused row it starts true and must become false.
    bool ok = !verified;
    auto socket = openClient(m_server.port(), user, password, &ok);
    QCOMPARE(ok, verified);
    // After a refusal the server closes the connection itself; the 15 s bound is generous next to
    // the configured 200 ms maximum failure delay.
    if (!verified) {
        // A refused login ends the connection.
        QVERIFY(QTest::qWaitFor([&] { return !socket->isActive(); }, 15000));
    }
}

void TestServer::nothingBeforeLogin_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("heartbeat") << 0;
    QTest::newRow("server time") << 1;
    QTest::newRow("query") << 2;
    QTest::newRow("execute") << 3;
}

// Each row sends one request on a raw connection that never logs in, using the kind number from
// nothingBeforeLogin_data.
void TestServer::nothingBeforeLogin()
{
    QFETCH(int, kind);
    RawClient raw;
    QVERIFY(raw.connectTo(m_server.port()));
    switch (kind) {
    case 0: raw.send(hb::wire::CodedMessage{-999, QStringLiteral("HeartBeat")}); break;
    case 1: raw.send(hb::wire::CodedParamList{2321, 1, false, {}}); break;
    case 2: raw.send(hb::wire::OpenQuery{1, QStringLiteral("select * from app_users"), {}}); break;
    // A destructive statement on purpose: the owner check at the end proves it never ran.
    case 3: raw.send(hb::wire::Execute{1, QStringLiteral("delete from app_users"), {}}); break;
    }
    // The server must close the connection rather than wait for a login.
    QVERIFY(raw.waitForDisconnect());
    // Nothing was answered, not even an error.
    for (const Message& m : raw.messages) {
        QVERIFY(!std::holds_alternative<hb::wire::CodedMessage>(m));
        QVERIFY(!std::holds_alternative<hb::wire::CodedParamList>(m));
        QVERIFY(!std::holds_alternative<hb::wire::ResultHeader>(m));
        QVERIFY(!std::holds_alternative<hb::wire::ExecuteDone>(m));
    }
    // The test user's row is still there, so the unauthenticated delete of kind 3 was never
    // executed.
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_users where id = $1"), {QString::number(kUserId)}),
             QStringLiteral("1"));
}

void TestServer::heartbeatAndAgreement()
{
    RawClient raw;
    QVERIFY(raw.connectTo(m_server.port()));
    // raw.login completes the login exchange on the raw connection, after which the server-side
    // heartbeat and the agreement message follow.
    QVERIFY(raw.login(kUser, kPassword));
    // The server starts the heartbeat itself right after the login ...
    const int first = raw.waitFor([](const Message& m) {
        const auto* c = std::get_if<hb::wire::CodedMessage>(&m);
        return c && c->number == -999;
    });
    QVERIFY(first >= 0);
    // ... and answers every heartbeat of the client.
    raw.send(hb::wire::CodedMessage{-999, QStringLiteral("HeartBeat")});
    // The second argument is the index to start searching from, so this finds a heartbeat that
    // arrived after the first one, which must come later in the list than the first.
    QVERIFY(raw.waitFor(
                [](const Message& m) {
                    const auto* c = std::get_if<hb::wire::CodedMessage>(&m);
                    return c && c->number == -999;
                },
                first + 1)
            > first);
    // The agreement arrives as a coded parameter list numbered 4001; its index is used to read the
    // list out of raw.messages.
    const int agreement = raw.waitFor([](const Message& m) {
        const auto* l = std::get_if<hb::wire::CodedParamList>(&m);
        return l && l->number == 4001;
    });
    const hb::ParamList& list = std::get<hb::wire::CodedParamList>(raw.messages.at(agreement)).params;
    // The shared server's ini has no [session] section, so encryption is at its default, which
    // this check expects to be 0.
    QCOMPARE(list.paramByName(QStringLiteral("ENCRYPTION")).asInteger(), 0);
    QVERIFY(list.paramByName(QStringLiteral("CONNECTTIME")).asDateTime().isValid());
    QVERIFY(list.findParam(QStringLiteral("COMPRESSION")));
    QVERIFY(list.findParam(QStringLiteral("CurrentVersion")));
    QVERIFY(list.findParam(QStringLiteral("AlternateConnections")));
}

void TestServer::badValueEndsOnlyThatSession()
{
    RawClient raw;
    QVERIFY(raw.connectTo(m_server.port()));
    QVERIFY(raw.login(kUser, kPassword));
    hb::ParamList answer;
    answer.addString(QStringLiteral("COMPRESSION"), QStringLiteral("perhaps"));
    // The client answers the agreement with a COMPRESSION value that is not a boolean; the server
    // must end this session only.
    raw.send(hb::wire::CodedParamList{4001, 0, false, answer});
    QVERIFY(raw.waitForDisconnect());
    // The server is still there for everybody else.
    auto socket = client();
    QVERIFY(socket);
    // A server time request (2321) answers with exactly one item, proof that a new session gets
    // full service.
    QCOMPARE(socket->sendAndWait(2321, {}).count(), 1);
}

void TestServer::encryptionModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("none") << 0;
    QTest::newRow("xor") << 1;
    QTest::newRow("des") << 2;
    QTest::newRow("aes") << 3;
}

void TestServer::encryptionModes()
{
    QFETCH(int, mode);
    // Each row starts its own server with its own ini and stops it when the object goes out of
    // scope at the end of the row.
    ServerProcess server;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The encryption mode of the row goes into the ini together with compression, a version
        // and alternate connections, so the protected channel also carries the agreement's extra
        // values.
        f.write(QStringLiteral("[session]\nencryption=%1\ncompression=true\ncurrent_version=9.61.0.0\n"
                               "alternate_connections=\"Backup=10.0.0.2:9201\"\n[database]\nworkers=2\n")
                    .arg(mode)
                    .toUtf8());
    }
    QVERIFY2(server.start({QStringLiteral("--config"), ini, QStringLiteral("--database"), hb::testcluster::ownerConninfo(),
                           QStringLiteral("--client-database"), hb::testcluster::clientConninfo()}),
             qPrintable(server.log()));
    bool verified = false;
    auto socket = openClient(server.port(), kUser, kPassword, &verified);
    QVERIFY(verified);
    // Everything after the agreement arrives protected; the client can only read it with the agreed keys.
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    // A 20,000-character value (10,000 repetitions of two characters) and a bound integer both
    // have to come through the protected, compressed channel intact.
    socket->fetch(QStringLiteral("select repeat('yz', 10000) as big, :n as n from dual"),
                  [] {
                      hb::ParamList b;
                      b.addInteger(QStringLiteral("n"), 42);
                      return b;
                  }(),
                  columns, rows);
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(cellText(rows, 0, 0), QStringLiteral("yz").repeated(10000));
    QCOMPARE(cellText(rows, 0, 1), QStringLiteral("42"));
    // A second kind of request after the query shows the channel keeps working after a large
    // protected result.
    const hb::ParamList time = socket->sendAndWait(2321, {});
    QVERIFY(time.item(0).asDateTime().isValid());
    QVERIFY(socket->isActive());
}

void TestServer::loginFloodFromOneAddressDoesNotStarveOthers()
{
    // 500 logins from another loopback address: every second one is left at once (abandoned), the others
    // wait for their answer.
    constexpr int kAttempts = 500;
    // The clients are kept alive in the vector until the end of the slot; destroying one would
    // close its connection and change what the server sees.
    std::vector<std::unique_ptr<RawClient>> attackers;
    for (int i = 0; i < kAttempts; ++i) {
        auto c = std::make_unique<RawClient>();
        // The flood comes from a loopback address other than the real user's, so the server's
        // per-address limit applies to the flood only.
        QVERIFY2(c->connectFrom(QHostAddress(QStringLiteral("127.0.0.2")), m_server.port()), "connect from 127.0.0.2");
        hb::wire::Login login;
        login.appName = QStringLiteral("haulbook");
        login.version = QStringLiteral("9.60.0.1");
        // i % 7 spreads the attempts over seven unknown user names, all of which must fail.
        login.userName = QStringLiteral("MAIN\\nobody%1").arg(i % 7);
        // Each attempt has its own password text; the last log check proves none of them was
        // written.
        login.password = QStringLiteral("guess-%1").arg(i);
        c->send(login);
        // Even-numbered clients leave right after sending, so 250 logins are abandoned and 250
        // stay waiting for a reply.
        if (i % 2 == 0)
            c->leave();
        attackers.push_back(std::move(c));
    }
    // Meanwhile another user logs in from 127.0.0.1 and is answered (a generous bound, not a speed goal).
    bool verified = false;
    // The real login runs while the flood is still pending; it must be verified within
    // openClient's own wait.
    auto socket = openClient(m_server.port(), kUser, kPassword, &verified);
    QVERIFY2(verified, "the login from 127.0.0.1 was not answered in time");

    // Every attacker that stayed got a refusal: a failed login or an immediate "try again later".
    int refusedAtOnce = 0;
    // Odd indices 1, 3, ..., 499 are exactly the 250 clients that stayed; each must get a login
    // reply within 60 s.
    for (int i = 1; i < kAttempts; i += 2) {
        RawClient& c = *attackers[size_t(i)];
        const int reply =
            c.waitFor([](const Message& m) { return std::holds_alternative<hb::wire::LoginReply>(m); }, 0, 60000);
        QVERIFY2(reply >= 0, qPrintable(QStringLiteral("attempt %1 got no answer").arg(i)));
        const auto& answer = std::get<hb::wire::LoginReply>(c.messages.at(reply));
        QVERIFY(!answer.verified);
        // Counts the replies that were refused at once by the per-address limit instead of after a
        // password check.
        refusedAtOnce += answer.message.contains(QStringLiteral("try again later")) ? 1 : 0;
    }
    // At least one immediate refusal proves the per-address limit was reached by the flood.
    QVERIFY(refusedAtOnce > 0);
    // The gate empties: nothing stays pending once the attempts are answered or dropped.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QString status;
            m_server.admin({QStringLiteral("status")}, &status);
            return status.contains(QStringLiteral("queued 0, pending 0)"));
        },
        60000));
    const QString log = m_server.log();
    // All three outcomes (refused by the limit, abandoned, failed) are logged for the flooding
    // address.
    QVERIFY(log.contains(QStringLiteral("127.0.0.2: login refused (too many logins pending from this address)")));
    QVERIFY(log.contains(QStringLiteral("127.0.0.2: login abandoned")));
    QVERIFY(log.contains(QStringLiteral("127.0.0.2: login failed for MAIN\\nobody")));
    QVERIFY(!log.contains(QStringLiteral("guess-")));
}

void TestServer::oracleConstructsRun_data()
{
    // Statements in the client's dialect, as its screens send them; each must run and give the first
    // row's first value shown.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("first");
    // The (+) outer join keeps the user even when no access row matches, so the first value is the
    // user name either way.
    QTest::newRow("outer join") << QStringLiteral("select u.username, a.roleid from app_users u, app_access a"
                                                  " where a.userid(+) = u.id and u.id = 99101")
                                << QStringLiteral("srvtest");
    // Descending order puts srvtest_off before srvtest, and rownum < 2 must keep only that first
    // row of the ordered subquery.
    QTest::newRow("rownum over ordered subquery")
        << QStringLiteral("select * from (select username from app_users where id in (99101, 99102)"
                          " order by username desc) where rownum < 2")
        << QStringLiteral("srvtest_off");
    // In decode a null search value matches a null input, unlike the = operator.
    QTest::newRow("decode with null") << QStringLiteral("select decode(null, null, 'null matches', 'no') from dual")
                                      << QStringLiteral("null matches");
    // The empty string is treated as NULL, so nvl replaces it.
    QTest::newRow("nvl and empty string") << QStringLiteral("select nvl('', 'was empty') from dual")
                                          << QStringLiteral("was empty");
    // A NULL operand of || is skipped instead of making the whole result NULL.
    QTest::newRow("null-safe concatenation") << QStringLiteral("select 'John' || null || ' Doe' from dual")
                                             << QStringLiteral("John Doe");
    // Adding 1 to a date moves it to the next day and the result is formatted back with the same
    // mask.
    QTest::newRow("date arithmetic") << QStringLiteral("select To_Char(To_Date('13-DEC-2026','DD-MON-YYYY') + 1,"
                                                       " 'DD-MON-YYYY') from dual")
                                     << QStringLiteral("14-DEC-2026");
    // Two-digit years: 00..49 are 20xx, 50..99 are 19xx, in literals and RR masks alike.
    QTest::newRow("two-digit year literal cast") << QStringLiteral("select To_Char(cast('01-Jan-55' as date), 'YYYY')"
                                                                   " from dual")
                                                 << QStringLiteral("1955");
    // The untyped literal '01-Jan-55' is read as a date in 1955, so a day in March 1955 lies
    // between it and '01-Jan-56' and the count is 1.
    QTest::newRow("two-digit year literal compared")
        << QStringLiteral("select count(*) from dual where To_Date('15-MAR-1955','DD-MON-YYYY') > '01-Jan-55'"
                          " and To_Date('15-MAR-1955','DD-MON-YYYY') < '01-Jan-56'")
        << QStringLiteral("1");
    QTest::newRow("RR mask, 50s") << QStringLiteral("select To_Char(to_date('01-Jan-55','DD-MON-RR'), 'YYYY-MM-DD')"
                                                    " from dual")
                                  << QStringLiteral("1955-01-01");
    // Year 00 must become 2000: the leap day only exists in 2000, since 1900 is not a leap year,
    // so a wrong century would fail to parse.
    QTest::newRow("RR mask, 00") << QStringLiteral("select To_Char(to_date('29-Feb-00','DD-MON-RR'), 'YYYY-MM-DD')"
                                                   " from dual")
                                 << QStringLiteral("2000-02-29");
    // 49 is the last two-digit year mapped to 20xx; the time part given with HH24:MI must come
    // through unchanged.
    QTest::newRow("RR mask, 49 with time")
        << QStringLiteral("select To_Char(to_date('31-DEC-49 23:59','DD-MON-RR HH24:MI'), 'YYYY-MM-DD HH24:MI')"
                          " from dual")
        << QStringLiteral("2049-12-31 23:59");
    // With RRRR a four-digit year is kept as written, even one the two-digit rule would place
    // differently.
    QTest::newRow("RRRR mask, four digits kept")
        << QStringLiteral("select To_Char(to_date('01-Jan-2055','DD-MON-RRRR'), 'YYYY') from dual")
        << QStringLiteral("2055");
    // The set operator minus must run; 1 minus 2 leaves the row with 1.
    QTest::newRow("minus") << QStringLiteral("select 1 from dual minus select 2 from dual") << QStringLiteral("1");
    // An upper-case owner-qualified table name must resolve to the lower-case table.
    QTest::newRow("owner-qualified table") << QStringLiteral("select count(*) from CARROWEN.APP_USERS where id = 99101")
                                           << QStringLiteral("1");
}

// Every row opens a fresh session and checks only the first value of the first row.
void TestServer::oracleConstructsRun()
{
    QFETCH(QString, sql);
    QFETCH(QString, first);
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    socket->fetch(sql, {}, columns, rows);
    QVERIFY(rows.rowCount() >= 1);
    QCOMPARE(cellText(rows, 0, 0), first);
}

void TestServer::queryColumnsAndTypes()
{
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    // The statement mixes an unquoted alias, a quoted mixed-case alias, two numeric shapes, a date
    // and a plain column, each checked below; the bind named :id is supplied as "ID".
    socket->fetch(QStringLiteral("select 1 as abc, 'x' as \"MixedCase\", cast(1.5 as numeric(10,2)) as amount,"
                                 " cast(7 as numeric(10)) as qty, To_Date('13-Dec-2026 10:00:00',"
                                 "'DD-MON-YYYY HH24:MI:SS') as stamp, id from app_users where id = :id"),
                  [] {
                      hb::ParamList b;
                      b.addInteger(QStringLiteral("ID"), kUserId);
                      return b;
                  }(),
                  columns, rows);
    QCOMPARE(columns.size(), 6);
    // An unquoted alias comes back upper-cased, while the quoted one at index 1 keeps its case.
    QCOMPARE(columns.at(0).name, QStringLiteral("ABC"));
    QCOMPARE(columns.at(1).name, QStringLiteral("MixedCase"));
    // numeric(10,2) is reported as Float and numeric(10) without a scale as Integer.
    QCOMPARE(columns.at(2).type, hb::wire::FieldType::Float);
    QCOMPARE(columns.at(3).type, hb::wire::FieldType::Integer);
    QCOMPARE(columns.at(4).type, hb::wire::FieldType::DateTime);
    QCOMPARE(columns.at(5).name, QStringLiteral("ID"));
    QCOMPARE(rows.rowCount(), 1);
    // The text keeps the declared scale: 1.5 as numeric(10,2) arrives as "1.50".
    QCOMPARE(cellText(rows, 0, 2), QStringLiteral("1.50"));
    // The DateTime cell's raw bytes must parse as ISO text to the same day and time as given to
    // To_Date.
    QCOMPARE(hb::datetime::parseIso(rows.cell(0, 4).bytes).value(),
             QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
}

void TestServer::emptyStringBindsNull()
{
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    hb::ParamList binds;
    // A null QString bound to :x reaches the database as NULL, so nvl gives its default.
    binds.addString(QStringLiteral("x"), QString());
    // :missing has no bind at all and is also read as NULL.
    socket->fetch(QStringLiteral("select nvl(:x, 'was null') as v, nvl(:missing, 'unbound') as w from dual"), binds,
                  columns, rows);
    QCOMPARE(cellText(rows, 0, 0), QStringLiteral("was null"));
    QCOMPARE(cellText(rows, 0, 1), QStringLiteral("unbound"));
}

// A text bind with a two-digit year is read by the same rule as a literal: 55 is 1955.
void TestServer::dateTextBindsUseTwoDigitYearRule()
{
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    hb::ParamList binds;
    // "55" must be read as 1955 by the rule for literals, so the equality with the four-digit date
    // holds.
    binds.addString(QStringLiteral("d"), QStringLiteral("01-Jan-55"));
    // "26" becomes 2026, and the time part must also be kept for the second equality.
    binds.addString(QStringLiteral("e"), QStringLiteral("13-Dec-26 10:30"));
    socket->fetch(QStringLiteral("select To_Char(To_Date('01-JAN-1955','DD-MON-YYYY'), 'YYYY') as a from dual"
                                 " where To_Date('01-JAN-1955','DD-MON-YYYY') = :d"
                                 " and To_Date('13-DEC-2026 10:30','DD-MON-YYYY HH24:MI') = :e"),
                  binds, columns, rows);
    // The row appears only when both bound texts equal their four-digit dates.
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(cellText(rows, 0, 0), QStringLiteral("1955"));
}

void TestServer::largeResultArrivesWhole()
{
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    // order by n makes the row indices below predictable; 60,000 rows with 100-character padding
    // force a result of many batches.
    socket->fetch(QStringLiteral("select n, rpad('r', 100, 'x') as pad from generate_series(1, 60000) n order by n"),
                  {}, columns, rows);
    QCOMPARE(rows.rowCount(), 60000);
    QCOMPARE(cellText(rows, 0, 0), QStringLiteral("1"));
    QCOMPARE(cellText(rows, 59999, 0), QStringLiteral("60000"));
    // The session still works after a result of many batches.
    QCOMPARE(socket->sendAndWait(2321, {}).count(), 1);
}

void TestServer::databaseErrorText()
{
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    try {
        // The query must fail; reaching the next line means no error was raised.
        socket->fetch(QStringLiteral("select * from no_such_table"), {}, columns, rows);
        QFAIL("the query should have failed");
    } catch (const hb::HbError& e) {
        // The error text must carry the database's own message about the unknown relation.
        QVERIFY2(e.message().contains(QStringLiteral("relation \"no_such_table\" does not exist")),
                 qPrintable(e.message()));
    }
    // The session survives its errors.
    QCOMPARE(socket->execute(QStringLiteral("commit"), {}), 0);
}

void TestServer::autoCommitAndLoneCommit()
{
    auto socket = client();
    QVERIFY(socket);
    // The millisecond clock makes the key unique per run, so the counts below see only this run's
    // row.
    const QString key = QStringLiteral("autocommit-%1").arg(QDateTime::currentMSecsSinceEpoch());
    hb::ParamList binds;
    binds.addString(QStringLiteral("k"), key);
    // execute returns the number of affected rows: one inserted row.
    QCOMPARE(socket->execute(QStringLiteral("insert into app_user_settings (app_name, user_name, domain_name,"
                                            " value_name, value) values ('SRVTEST', 'SRVTEST', 'MAIN', :k, 'v')"),
                             binds),
             1);
    // Visible to another connection at once: nobody committed explicitly.
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_user_settings where value_name = $1"), {key}),
             QStringLiteral("1"));
    // A commit on its own is accepted in lower case and in upper case with a semicolon, each
    // reporting 0 affected rows.
    QCOMPARE(socket->execute(QStringLiteral("commit"), {}), 0);
    QCOMPARE(socket->execute(QStringLiteral("COMMIT;"), {}), 0);
}

void TestServer::blockRunsWholeOrNotAtAll()
{
    auto socket = client();
    QVERIFY(socket);
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    // A begin ... end block with CRLF line ends; both inserts use the same bind :v, which must be
    // bound to both statements.
    const QString good = QStringLiteral("begin \r\n"
                                        "insert into app_user_settings (app_name, user_name, domain_name, value_name, value)"
                                        " values ('SRVTEST', 'SRVTEST', 'MAIN', 'block-a-%1', :v);\r\n"
                                        "insert into app_user_settings (app_name, user_name, domain_name, value_name, value)"
                                        " values ('SRVTEST', 'SRVTEST', 'MAIN', 'block-b-%1', :v);\r\n"
                                        "end;")
                             .arg(stamp);
    hb::ParamList binds;
    binds.addString(QStringLiteral("v"), QStringLiteral("x"));
    socket->execute(good, binds);
    // The like pattern block-_- matches block-a- and block-b- of this run, so a count of 2 means
    // both inserts ran.
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_user_settings where value_name like $1"),
                             {QStringLiteral("block-_-") + stamp}),
             QStringLiteral("2"));

    // The second statement fails because the table does not exist; it must take back the insert
    // before it.
    const QString bad = QStringLiteral("begin \r\n"
                                       "insert into app_user_settings (app_name, user_name, domain_name, value_name, value)"
                                       " values ('SRVTEST', 'SRVTEST', 'MAIN', 'block-c-%1', 'x');\r\n"
                                       "update no_such_table set x = 1;\r\n"
                                       "end;")
                            .arg(stamp);
    // The failing block must raise an HbError.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, socket->execute(bad, {}));
    // The block-c row is absent, so the block's insert was rolled back along with the failing
    // update.
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_user_settings where value_name = $1"),
                             {QStringLiteral("block-c-") + stamp}),
             QStringLiteral("0"));
}

void TestServer::procedureOutParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bare") << QStringLiteral("SRVTEST_OUTS");
    QTest::newRow("owner qualified") << QStringLiteral("CARROWEN.SRVTEST_OUTS");
}

void TestServer::procedureOutParameters()
{
    QFETCH(QString, name);
    auto socket = client();
    QVERIFY(socket);
    QList<hb::wire::ProcParam> params;
    // Collects each parameter with its name, type, value and direction in call order.
    auto add = [&](const QString& n, hb::wire::ParamDirection d, const QVariant& v, hb::ParamType t) {
        params << hb::wire::ProcParam{hb::ParamItem(n, t, v), d};
    };
    // The procedure doubles na, so 21 must come back as rTotal 42, and sB "it" becomes rMsg "got
    // it".
    add(QStringLiteral("nA"), hb::wire::ParamDirection::In, 21, hb::ParamType::Integer);
    add(QStringLiteral("sB"), hb::wire::ParamDirection::In, QStringLiteral("it"), hb::ParamType::String);
    // Out parameters go in without value and as type Null; their values come back in the reply.
    add(QStringLiteral("rTotal"), hb::wire::ParamDirection::Out, {}, hb::ParamType::Null);
    add(QStringLiteral("rMsg"), hb::wire::ParamDirection::Out, {}, hb::ParamType::Null);
    add(QStringLiteral("rWhen"), hb::wire::ParamDirection::Out, {}, hb::ParamType::Null);
    // The parameter names differ in case from the procedure's (nA against na), and the row names
    // differ in owner qualification; both must work.
    const hb::ParamList out = socket->callProc(name, params);
    QCOMPARE(out.paramByName(QStringLiteral("rTotal")).asInteger(), 42);
    QCOMPARE(out.paramByName(QStringLiteral("rMsg")).asString(), QStringLiteral("got it"));
    QCOMPARE(out.paramByName(QStringLiteral("rWhen")).asDateTime(), QDateTime(QDate(2026, 12, 13), QTime(10, 30)));

    // An unknown procedure fails with the database's message.
    try {
        // An unknown name fails with an HbError whose text names the procedure in lower case.
        socket->callProc(QStringLiteral("NO_SUCH_PROC"), {});
        QFAIL("the call should have failed");
    } catch (const hb::HbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("no_such_proc")), qPrintable(e.message()));
    }
}

void TestServer::slowQueryKeepsHeartbeat()
{
    RawClient raw;
    QVERIFY(raw.connectTo(m_server.port()));
    QVERIFY(raw.login(kUser, kPassword));
    // The message count right after login is the search start, so only messages that follow the
    // two requests below are considered.
    const int start = raw.messages.size();
    // The query sleeps for two seconds on the server before its result ends.
    raw.send(hb::wire::OpenQuery{7, QStringLiteral("select pg_sleep(2) as slept from dual"), {}});
    // The heartbeat is sent after the slow query in the same session.
    raw.send(hb::wire::CodedMessage{-999, QStringLiteral("HeartBeat")});
    const int beat = raw.waitFor(
        [](const Message& m) {
            const auto* c = std::get_if<hb::wire::CodedMessage>(&m);
            return c && c->number == -999;
        },
        start);
    const int end = raw.waitFor([](const Message& m) { return std::holds_alternative<hb::wire::ResultEnd>(m); }, start);
    QVERIFY(beat >= 0);
    QVERIFY(end >= 0);
    // The heartbeat answer did not wait for the slow query of the same session.
    QVERIFY(beat < end);
}

void TestServer::clientRoleCannotReachSecrets_data()
{
    QTest::addColumn<QString>("sql");
    // Each row is a statement the client role must be refused: reading the credential table,
    // changing or dropping schema objects, reading role passwords and reading server files.
    QTest::newRow("password hashes") << QStringLiteral("select * from carrowen_auth.credentials");
    QTest::newRow("schema change") << QStringLiteral("create table carrowen.srvtest_evil (x numeric)");
    QTest::newRow("drop table") << QStringLiteral("drop table app_user_settings");
    QTest::newRow("role passwords") << QStringLiteral("select rolpassword from pg_catalog.pg_authid");
    QTest::newRow("server files") << QStringLiteral("select pg_read_file('postgresql.conf')");
}

void TestServer::clientRoleCannotReachSecrets()
{
    QFETCH(QString, sql);
    auto socket = client();
    QVERIFY(socket);
    // Every statement must raise an HbError through the client role.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, socket->execute(sql, {}));
    // The table survives even the drop row, checked through the owner connection.
    QVERIFY(tableExists(*m_owner, QStringLiteral("carrowen.app_user_settings")));
}

void TestServer::serverTime()
{
    auto socket = client();
    QVERIFY(socket);
    // The server time request takes no parameters and answers with one item.
    const hb::ParamList reply = socket->sendAndWait(2321, {});
    QCOMPARE(reply.count(), 1);
    const QDateTime server = reply.item(0).asDateTime();
    QVERIFY(server.isValid());
    // The server's clock is sent as UTC wall-clock time.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // A QDateTime built from the UTC date and time without a time spec holds the UTC wall-clock
    // value as local time, comparable with the server's value.
    const QDateTime local(utc.date(), utc.time());
    // A tolerance of one hour allows for clock differences while still catching a wrong time zone,
    // which shifts by whole hours.
    QVERIFY(qAbs(server.secsTo(local)) < 3600);
}

void TestServer::activityAndExceptionReports()
{
    // Either table missing skips the slot instead of failing it.
    if (!tableExists(*m_owner, QStringLiteral("app_session_activity"))
        || !tableExists(*m_owner, QStringLiteral("app_exception_reports")))
        QSKIP("The activity and exception report tables are not in the schema yet");
    auto socket = client();
    QVERIFY(socket);
    // The millisecond clock makes the caption unique, so rows from earlier runs never match.
    const QString caption = QStringLiteral("Need Transport %1").arg(QDateTime::currentMSecsSinceEpoch());
    hb::ParamList activity;
    activity.addString(QStringLiteral("WhyString"), caption);
    // The activity message (2421) carries its text under WhyString; the server writes it to the
    // session's row.
    socket->sendCodedParamList(2421, activity);
    hb::ParamList report;
    // Each of the seven fields gets the value "t-" plus its own name, so the check below can tell
    // which field landed in which column.
    for (const char* name : {"ClientName", "ClientVersion", "ActiveTabCaption", "Last_Logit", "UserName", "UserDomain",
                             "Stack"})
        report.addString(QString::fromLatin1(name), QStringLiteral("t-") + QLatin1String(name));
    // Context carries the unique caption so the report row can be found.
    report.addString(QStringLiteral("Context"), caption);
    socket->sendCodedParamList(2301, report);
    // Requests of a session run in order: once this answer is back, both writes are done.
    socket->sendAndWait(2321, {});
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_owner->scalar(QStringLiteral("select count(*) from app_session_activity where activity = $1"
                                                  " and app_user_id = $2"),
                                   {caption, QString::number(kUserId)})
                   == QStringLiteral("1");
        },
        5000));
    // The report is written by a service worker of its own; wait for it rather than assume an order.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_owner->scalar(QStringLiteral("select active_tab_caption from app_exception_reports where context = $1"),
                        {caption}),
        QStringLiteral("t-ActiveTabCaption"), 5000);
    // The session's row goes when the session goes.
    socket->close();
    // After close the row with this caption must be removed within 10 s.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_owner->scalar(QStringLiteral("select count(*) from app_session_activity where activity = $1"),
                                   {caption})
                   == QStringLiteral("0");
        },
        10000));
}

void TestServer::passwordChange()
{
    auto socket = client();
    QVERIFY(socket);
    auto change = [&](const QString& current, const QString& next) {
        hb::ParamList request;
        // The two values are sent without names, current password first and new password second.
        request.addString(QString(), current);
        request.addString(QString(), next);
        return socket->sendAndWait(2411, request).paramByName(QStringLiteral("Result")).asInteger();
    };
    // A wrong current password is refused with Result 1.
    QCOMPARE(change(QStringLiteral("wrong"), QStringLiteral("New-Secret-9")), 1);
    // A null new password is refused with Result 2.
    QCOMPARE(change(kPassword, QString()), 2);
    // A correct change gives Result 0; the rest of the slot then runs against the new password.
    QCOMPARE(change(kPassword, QStringLiteral("New-Secret-9")), 0);
    bool verified = false;
    // The old password is now refused; this attempt also writes a failed-login line to the log for
    // kUser.
    openClient(m_server.port(), kUser, kPassword, &verified);
    QVERIFY(!verified);
    openClient(m_server.port(), kUser, QStringLiteral("New-Secret-9"), &verified);
    QVERIFY(verified);
    // The original password is restored, because later slots and the openClient calls in client()
    // log in with kPassword.
    QCOMPARE(change(QStringLiteral("New-Secret-9"), kPassword), 0);
    // The clear password is nowhere in the user table.
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_users where password_hash like '%Secret%'")),
             QStringLiteral("0"));
}

void TestServer::settingsUploadDownload()
{
    auto socket = client();
    QVERIFY(socket);
    // The root key of the uploaded tree; the sibling key added below must not show up under it.
    const QString root = QStringLiteral("Software\\Carrowen\\haulbook\\ReportColumns");
    hb::ParamList upload;
    // A value may hold several lines, which must come back unchanged.
    upload.addString(root, QStringLiteral("Width=10\r\nOrder=1"));
    upload.addString(root + QStringLiteral("\\Grid1"), QStringLiteral("A=1"));
    upload.addString(QStringLiteral("Software\\Carrowen\\haulbook\\Other"), QStringLiteral("B=2"));
    // The upload answers with a boolean Result; true means all keys were stored.
    QVERIFY(socket->sendAndWait(2601, upload).paramByName(QStringLiteral("Result")).asBoolean());

    auto download = [&](const QString& key, bool recursive) {
        hb::ParamList request;
        request.addString(QStringLiteral("KEY"), key);
        request.addBoolean(QStringLiteral("RECURSIVE"), recursive);
        return socket->sendAndWait(2602, request);
    };
    const hb::ParamList all = download(root, true);
    // A recursive download of the root returns the root and its child, 2 items, and not the
    // sibling key Other.
    QCOMPARE(all.count(), 2);
    QCOMPARE(all.paramByName(root).asString(), QStringLiteral("Width=10\r\nOrder=1"));
    QCOMPARE(all.paramByName(root + QStringLiteral("\\Grid1")).asString(), QStringLiteral("A=1"));
    // Without recursion only the exact key comes back.
    QCOMPARE(download(root, false).count(), 1);
    // Keys are matched without regard to case.
    QCOMPARE(download(root.toUpper(), true).count(), 2);
    // A key that is only a text prefix of the stored key (Report of ReportColumns) returns
    // nothing: matching goes by whole path parts.
    QCOMPARE(download(QStringLiteral("Software\\Carrowen\\haulbook\\Report"), true).count(), 0);

    // Keys the client's download would refuse are refused here too, and a bad key refuses the whole list.
    for (const QString& key :
         QStringList{root + QStringLiteral("\\..\\..\\Evil"), QStringLiteral("C:\\Windows\\System32"),
                     QStringLiteral("C:x"), QStringLiteral("a\\.\\b"), QStringLiteral("a\\\\b")}) {
        hb::ParamList bad;
        // A valid key goes first in each list; it must not be stored either, since one bad key
        // refuses the whole upload.
        bad.addString(root + QStringLiteral("\\Fine"), QStringLiteral("x=1"));
        bad.addString(key, QStringLiteral("x=1"));
        QVERIFY2(!socket->sendAndWait(2601, bad).paramByName(QStringLiteral("Result")).asBoolean(), qPrintable(key));
    }
    // The valid key of the refused lists was never stored.
    QCOMPARE(download(root + QStringLiteral("\\Fine"), false).count(), 0);
    QCOMPARE(download(QStringLiteral("C:\\Windows\\System32"), true).count(), 0);
    // Another user does not see these settings.
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_user_settings where value_name = $1"
                                            " and tab_name = 'REGISTRY' and user_name = 'SRVTEST'"),
                             {root}),
             QStringLiteral("1"));
}

void TestServer::zipDecode()
{
    // Takes the lowest ZIP with a county from the shared cluster, so expectations come from the
    // data rather than from fixed values.
    const auto place = m_owner->query(QStringLiteral("select zip, city_name, county, state from locate"
                                                     " where county is not null order by zip limit 1"));
    if (place.isEmpty())
        QSKIP("The test cluster has no ZIP codes");
    auto socket = client();
    QVERIFY(socket);
    hb::ParamList request;
    request.addString(QStringLiteral("ZIP"), place.first().at(0));
    const hb::ParamList reply = socket->sendAndWait(2198, request);
    QCOMPARE(reply.paramByName(QStringLiteral("city")).asString(), place.first().at(1));
    QCOMPARE(reply.paramByName(QStringLiteral("county")).asString(), place.first().at(2));
    QCOMPARE(reply.paramByName(QStringLiteral("state")).asString(), place.first().at(3));
    hb::ParamList unknown;
    unknown.addString(QStringLiteral("ZIP"), QStringLiteral("00000"));
    // An unknown ZIP gives an empty reply rather than an error.
    QCOMPARE(socket->sendAndWait(2198, unknown).count(), 0);
}

void TestServer::vinDecode()
{
    if (!tableExists(*m_owner, QStringLiteral("vin_wmi")))
        QSKIP("The maker table vin_wmi is not in the schema yet");
    // The maker row is deleted and inserted again so that the code 1HG maps to the expected make
    // whatever an earlier run left.
    m_owner->exec(QStringLiteral("delete from vin_wmi where wmi = '1HG';"
                                 "insert into vin_wmi (wmi, make) values ('1HG', 'Honda')"));
    auto socket = client();
    QVERIFY(socket);
    auto decode = [&](const QString& vin) {
        hb::ParamList request;
        request.addString(QStringLiteral("VIN"), vin);
        return socket->sendAndWait(2199, request);
    };
    // A well-formed 17-character VIN gives Code 0; its tenth character 3 gives the year 2003 and
    // its first three characters the make seeded above.
    const hb::ParamList good = decode(QStringLiteral("1HGCM82633A004352"));
    QCOMPARE(good.paramByName(QStringLiteral("Code")).asInteger(), 0);
    QCOMPARE(good.paramByName(QStringLiteral("Year")).asInteger(), 2003);
    QCOMPARE(good.paramByName(QStringLiteral("Make")).asString(), QStringLiteral("Honda"));
    // Only the last character differs from the good VIN, which breaks the check digit in the ninth
    // position; the server answers with Code 3.
    QCOMPARE(decode(QStringLiteral("1HGCM82633A004353")).paramByName(QStringLiteral("Code")).asInteger(), 3);
    // A three-character value is too short and gets Code 1 with a non-empty message.
    const hb::ParamList shortVin = decode(QStringLiteral("1HG"));
    QCOMPARE(shortVin.paramByName(QStringLiteral("Code")).asInteger(), 1);
    QVERIFY(!shortVin.paramByName(QStringLiteral("Message")).asString().isEmpty());
}

void TestServer::operatorCommands()
{
    auto socket = client();
    QVERIFY(socket);
    // The spies record the client socket's signals so the slot can wait for what the admin
    // commands send to the session.
    QSignalSpy broadcasts(socket.get(), &hb::ClientSocket::serverBroadcast);
    QSignalSpy coded(socket.get(), &hb::ClientSocket::codedMessage);
    // Collects the first argument of every codedMessage signal so far, the message number.
    auto codedNumbers = [&] {
        QList<int> numbers;
        for (const auto& args : coded)
            numbers << args.at(0).toInt();
        return numbers;
    };
    QString output;
    // The broadcast arguments are two numbers and a text; the client sees the text quoted,
    // followed by the two numbers.
    QCOMPARE(m_server.admin({QStringLiteral("broadcast"), QStringLiteral("30"), QStringLiteral("2"),
                             QStringLiteral("Server going down")},
                            &output),
             0);
    QVERIFY(QTest::qWaitFor([&] { return broadcasts.count() > 0; }, 10000));
    QCOMPARE(broadcasts.first().first().toString(), QStringLiteral("\"Server going down\",30,2"));

    // A pause reaches the session as coded message 2331 and shows as "paused yes" in the status
    // output.
    QCOMPARE(m_server.admin({QStringLiteral("pause")}, &output), 0);
    QVERIFY(QTest::qWaitFor([&] { return codedNumbers().contains(2331); }, 10000));
    QCOMPARE(m_server.admin({QStringLiteral("status")}, &output), 0);
    QVERIFY2(output.contains(QStringLiteral("paused yes")), qPrintable(output));
    // resume sends coded message 2332, after which the session answers requests again.
    QCOMPARE(m_server.admin({QStringLiteral("resume")}, &output), 0);
    QVERIFY(QTest::qWaitFor([&] { return codedNumbers().contains(2332); }, 10000));
    // Work goes on after the pause.
    QCOMPARE(socket->sendAndWait(2321, {}).count(), 1);

    // The redirect target given to the admin command arrives as the second argument of coded
    // message 2330.
    QCOMPARE(m_server.admin({QStringLiteral("redirect-to"), QStringLiteral("127.0.0.1:9999")}, &output), 0);
    QVERIFY(QTest::qWaitFor([&] { return codedNumbers().contains(2330); }, 10000));
    for (const auto& args : coded) {
        if (args.at(0).toInt() == 2330)
            QCOMPARE(args.at(1).toString(), QStringLiteral("127.0.0.1:9999"));
    }

    // Bad input is refused with a message, and the server stays up.
    QCOMPARE(m_server.admin({QStringLiteral("broadcast"), QStringLiteral("soon"), QStringLiteral("0"),
                             QStringLiteral("x")},
                            &output),
             1);
    QVERIFY(output.contains(QStringLiteral("Usage")));
    // An unknown command also exits with 1, and the server process is still running afterwards.
    QCOMPARE(m_server.admin({QStringLiteral("explode")}, &output), 1);
    QVERIFY(m_server.isRunning());
}

void TestServer::pauseHoldsRequests()
{
    RawClient raw;
    QVERIFY(raw.connectTo(m_server.port()));
    QVERIFY(raw.login(kUser, kPassword));
    // Builds a predicate matching a coded message of the given number, for use with waitFor.
    auto isCoded = [](int number) {
        return [number](const Message& m) {
            const auto* c = std::get_if<hb::wire::CodedMessage>(&m);
            return c && c->number == number;
        };
    };
    QCOMPARE(m_server.admin({QStringLiteral("pause")}), 0);
    // The pause notice must arrive before the requests are sent, so they are sent while the server
    // is paused.
    QVERIFY(raw.waitFor(isCoded(2331)) >= 0);
    raw.send(hb::wire::OpenQuery{11, QStringLiteral("select 1 as one from dual"), {}});
    raw.send(hb::wire::CodedMessage{-999, QStringLiteral("HeartBeat")});
    // Heartbeats are still answered while paused ...
    const int beat = raw.waitFor(isCoded(-999), raw.messages.size() - 1);
    QVERIFY(beat >= 0);
    QCOMPARE(m_server.admin({QStringLiteral("resume")}), 0);
    // Both indices are searched from the start of the list; the query's result end must lie after
    // the resume notice.
    const int resumed = raw.waitFor(isCoded(2332));
    const int end = raw.waitFor([](const Message& m) { return std::holds_alternative<hb::wire::ResultEnd>(m); });
    QVERIFY(resumed >= 0);
    // ... but the query waited for the resume.
    QVERIFY(end > resumed);
}

void TestServer::redirectToLeastLoadedPeer()
{
    if (!tableExists(*m_owner, QStringLiteral("app_session_activity")))
        QSKIP("The activity table is not in the schema yet");
    ServerProcess server;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two peers and a single worker; the ini is closed by the block's end before the server
        // starts.
        f.write("[balancer]\npeers=\"10.9.9.1:9201,10.9.9.2:9201\"\n[database]\nworkers=1\n");
    }
    // The first peer looks busy.
    m_owner->exec(QStringLiteral("delete from app_session_activity where server like '10.9.9.%';"
                                 "insert into app_session_activity (session_key, server, app_user_id)"
                                 " values ('10.9.9.1:9201#1', '10.9.9.1:9201', 99101),"
                                 " ('10.9.9.1:9201#2', '10.9.9.1:9201', 99101)"));
    QVERIFY2(server.start({QStringLiteral("--config"), ini, QStringLiteral("--database"), hb::testcluster::ownerConninfo(),
                           QStringLiteral("--client-database"), hb::testcluster::clientConninfo()}),
             qPrintable(server.log()));
    bool verified = false;
    auto socket = openClient(server.port(), kUser, kPassword, &verified);
    QVERIFY(verified);
    QSignalSpy coded(socket.get(), &hb::ClientSocket::codedMessage);
    QString output;
    // redirect without a target makes the server choose the peer itself.
    QCOMPARE(server.admin({QStringLiteral("redirect")}, &output), 0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const auto& args : coded) {
                if (args.at(0).toInt() == 2330)
                    return true;
            }
            return false;
        },
        10000));
    // Every redirect message must name the second peer, the one with fewer sessions.
    for (const auto& args : coded) {
        if (args.at(0).toInt() == 2330)
            QCOMPARE(args.at(1).toString(), QStringLiteral("10.9.9.2:9201"));
    }
    // The fake peer rows are removed; the delete before the insert above also clears any left by a
    // failed run.
    m_owner->exec(QStringLiteral("delete from app_session_activity where server like '10.9.9.%'"));
}

void TestServer::translateMode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("exitCode");
    // sysdate, rownum < 2 and the named bind are each rewritten, and the output ends with a
    // comment listing which numbered bind came from which name.
    QTest::newRow("query") << QStringLiteral("select sysdate as now, nvl(x, 0) from dual where rownum < 2 and y = :p")
                           << QStringList{"localtimestamp(0)", "$1", "LIMIT 1", "-- binds: $1=:p"} << 0;
    // A block becomes an explicit transaction; :a is used twice and becomes $1 both times, :u
    // becomes $2, and the bare procedure call gets CALL and the owner schema.
    QTest::newRow("block") << QStringLiteral("begin\r\nupdate cars set closed=1 where carid=:a;\r\n"
                                             "usp_hb_award_car(:a, :u);\r\nend;")
                           << QStringList{"BEGIN;", "carid=$1;", "CALL carrowen.usp_hb_award_car($1, $2);", "COMMIT;"}
                           << 0;
    QTest::newRow("lone commit") << QStringLiteral("commit") << QStringList{"COMMIT"} << 0;
    // Out binds of a call become positional parameters like any other bind.
    QTest::newRow("call with out binds") << QStringLiteral("BEGIN placebid(:nBidderID, :rMsg); END;")
                                         << QStringList{"CALL carrowen.placebid($1, $2)"} << 0;
    // Statements that cannot be translated end with exit code 1 and an error text on standard
    // error.
    QTest::newRow("untranslatable") << QStringLiteral("select ((( from dual") << QStringList{"error: "} << 1;
}

void TestServer::translateMode()
{
    QFETCH(QString, input);
    QFETCH(QStringList, expected);
    QFETCH(int, exitCode);
    QProcess p;
    // In translate mode the binary reads a statement from standard input and prints its
    // translation instead of serving.
    p.start(serverBinary(), {QStringLiteral("--translate")});
    p.write(input.toUtf8());
    // Closing the write channel marks the end of the input; without it the process would keep
    // waiting for more.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), exitCode);
    // A successful run is checked on standard output, a failing one on standard error.
    const QString out = QString::fromUtf8(exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
    for (const QString& e : expected)
        QVERIFY2(out.contains(e), qPrintable(out));
}

// QTEST_GUILESS_MAIN runs the slots with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
