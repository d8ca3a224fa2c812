// What a logged-in user may do is decided by the server: statement kinds, row rules per login domain, the
// privilege guards on logins and roles, limits, and that nothing of one request reaches the next one.
#include "../common/TestLogin.h"
#include "ServerHarness.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/HbError.h"

#include <QTemporaryDir>

using namespace hbtest;

namespace {

// Users of this test only (other tests share the cluster and use the demo logins).
struct TestUser
{
    qint64 id;
    QString domain, name, password;
    int roleId;
    // Joins domain and name with one backslash, so kSeller logs in as PRAIRIEINS\authz_seller;
    // this is the user name every login of this test sends.
    QString login() const { return domain + QLatin1Char('\\') + name; }
};

// The only test user outside the MAIN domain; its rows carry domainid kPrairieDomain, which the
// row-rule cases filter by.
const TestUser kSeller{99301, QStringLiteral("PRAIRIEINS"), QStringLiteral("authz_seller"), QStringLiteral("Seller-1"),
                       106};
const TestUser kClerk{99302, QStringLiteral("MAIN"), QStringLiteral("authz_clerk"), QStringLiteral("Clerk-1"), 102};
const TestUser kAdmin{99303, QStringLiteral("MAIN"), QStringLiteral("authz_admin"), QStringLiteral("Admin-1"), 101};
// Target of the password cases; administratorResetsPassword writes its original password back
// through the owner connection, so later cases can still log it in.
const TestUser kVictim{99304, QStringLiteral("MAIN"), QStringLiteral("authz_victim"), QStringLiteral("Victim-1"), 102};
// Inserted with enabled = 0 by resetUsers, so its login must fail;
// privilegesChangedByAdministratorsOnly checks after every case that it still fails.
const TestUser kDisabled{99305, QStringLiteral("MAIN"), QStringLiteral("authz_off"), QStringLiteral("Off-1"), 102};
// domainid of PRAIRIEINS rows; some cases also write the literal 3 in their SQL, so a change here
// must be made there as well.
constexpr int kPrairieDomain = 3;

// Runs a query through the data server and returns cell (0, 0) as UTF-8 text. No row and a SQL
// null both give an empty string. Errors thrown by fetch are not caught here, so callers see them.
QString firstCell(hb::ClientSocket& socket, const QString& sql)
{
    QList<hb::wire::ColumnInfo> columns;
    hb::RowStore rows;
    socket.fetch(sql, {}, columns, rows);
    if (rows.rowCount() < 1)
        return QString();
    const hb::CellRef c = rows.cell(0, 0);
    return c.null ? QString() : QString::fromUtf8(c.bytes.toByteArray());
}

// Returns the message of an HbError thrown by the callback, or an empty string when it returns
// normally; exceptions of other types pass through and fail the case.
QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const hb::HbError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// All slots share the one server process started in initTestCase. Each case logs its users in
// through openClient. The owner connection reads the database directly, around the server, to get
// the values that the users' results must match.
class TestAuthorization : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusedStatementKinds_data();
    void refusedStatementKinds();
    void clientRoleLacksServerFunctions_data();
    void clientRoleLacksServerFunctions();
    void sellerSeesOnlyItsDomain_data();
    void sellerSeesOnlyItsDomain();
    void mainUsersSeeEveryDomain();
    void sellerCannotWriteOtherDomains();
    void privilegesChangedByAdministratorsOnly_data();
    void privilegesChangedByAdministratorsOnly();
    void administratorResetsPassword();
    void ownPasswordThroughService();
    void nothingLeaksBetweenRequests();
    void oversizedStatementRefused();
    void statementTimeout();
    void refusedSessionLeavesNoActivity();

private:
    std::unique_ptr<hb::ClientSocket> login(const TestUser& user);
    // The owner sees every domain, so its answers are the reference counts and values that a
    // user's filtered results are compared with.
    QString ownerScalar(const QString& sql) { return m_owner->scalar(sql); }
    void resetUsers();

    // Working directory given to the server process by startOnTestCluster.
    QTemporaryDir m_dir;
    ServerProcess m_server;
    // Owner connection; it must exist before the server starts, because resetUsers runs first.
    std::unique_ptr<hb::db::PgConnection> m_owner;
};

// Deletes and then re-creates the five test users, so each run starts from the same rows even
// after an earlier run stopped before cleanup. The id range 99301–99305 in the deletes must cover
// every TestUser id.
void TestAuthorization::resetUsers()
{
    m_owner->exec(QStringLiteral("delete from carrowen_auth.credentials where app_user_id between 99301 and 99305;"
                                 "delete from app_access where userid between 99301 and 99305;"
                                 "delete from app_users where id between 99301 and 99305;"));
    for (const TestUser* u : {&kSeller, &kClerk, &kAdmin, &kVictim, &kDisabled}) {
        // The two-argument arg fills %2 and %3. Each later arg replaces the lowest marker still
        // present: %4 gets enabled, then %5 gets the role. %1 occurs twice, and both occurrences
        // take the id.
        m_owner->exec(QStringLiteral("insert into app_users (id, username, logindomain, enabled, fullname) values "
                                     "(%1, '%2', '%3', %4, 'Authorization test');"
                                     "insert into app_access (appid, userid, roleid) values (1, %1, %5)")
                          .arg(u->id)
                          .arg(u->name, u->domain)
                          .arg(u == &kDisabled ? 0 : 1)
                          .arg(u->roleId));
        // The password is not part of the insert; it is set through setAppUserPassword on the
        // owner's connection.
        hb::db::setAppUserPassword(m_owner->get(), u->id, u->password);
    }
}

void TestAuthorization::initTestCase()
{
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    // Runs before the server starts, so no session can see half-created users.
    resetUsers();
    // One client connection, so that every request of every user runs on the same pooled connection; a short
    // statement timeout for the timeout case.
    QVERIFY2(startOnTestCluster(m_server, m_dir.path(),
                                "[database]\nworkers=1\nstatement_timeout_ms=1500\n"
                                "[login]\nfailed_delay_ms=50\nfailed_delay_max_ms=100\n"),
             qPrintable(m_server.log()));
}

// The server must exit with status 0. Its log is then searched for each test password, so no
// password may appear in it in clear text. The same three deletes as in resetUsers remove the test
// users.
void TestAuthorization::cleanupTestCase()
{
    QCOMPARE(m_server.stop(), 0);
    for (const TestUser* u : {&kSeller, &kClerk, &kAdmin, &kVictim, &kDisabled})
        QVERIFY(!m_server.log().contains(u->password));
    m_owner->exec(QStringLiteral("delete from carrowen_auth.credentials where app_user_id between 99301 and 99305;"
                                 "delete from app_access where userid between 99301 and 99305;"
                                 "delete from app_users where id between 99301 and 99305;"));
}

// Returns the logged-in socket, or null when the server refused the login; each caller checks the
// result with QVERIFY before using it.
std::unique_ptr<hb::ClientSocket> TestAuthorization::login(const TestUser& user)
{
    bool verified = false;
    auto socket = openClient(m_server.port(), user.login(), user.password, &verified);
    return verified ? std::move(socket) : nullptr;
}

// expected is a fragment of the refusal message. Plain statement kinds share one wording. The
// other rows name the function, view or schema that caused the refusal. The later rows hide the
// call in a sub-query, in a CRLF-separated begin/end block, or behind a schema-qualified call, so
// the check has to look past the first keyword.
void TestAuthorization::refusedStatementKinds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    const QString kind = QStringLiteral("statements are not accepted");
    QTest::newRow("set") << QStringLiteral("set statement_timeout = 1") << kind;
    QTest::newRow("reset") << QStringLiteral("reset all") << kind;
    QTest::newRow("alter role") << QStringLiteral("alter role hb_client set timezone = 'UTC'") << kind;
    QTest::newRow("create") << QStringLiteral("create table authz_evil (x numeric)") << kind;
    QTest::newRow("drop") << QStringLiteral("drop table cars") << kind;
    QTest::newRow("truncate") << QStringLiteral("truncate table bid") << kind;
    QTest::newRow("grant") << QStringLiteral("grant select on cars to public") << kind;
    QTest::newRow("copy out") << QStringLiteral("copy (select 1) to stdout") << kind;
    QTest::newRow("copy in") << QStringLiteral("copy cars from stdin") << kind;
    QTest::newRow("do") << QStringLiteral("do 'begin null; end'") << kind;
    QTest::newRow("listen") << QStringLiteral("listen authz") << kind;
    QTest::newRow("vacuum") << QStringLiteral("vacuum cars") << kind;
    QTest::newRow("prepare") << QStringLiteral("prepare p as select 1") << kind;
    QTest::newRow("explain") << QStringLiteral("explain select * from cars") << kind;
    QTest::newRow("terminate") << QStringLiteral("select pg_terminate_backend(1) from dual") << QStringLiteral("uses");
    QTest::newRow("other sessions' SQL") << QStringLiteral("select query from pg_stat_activity")
                                         << QStringLiteral("uses pg_stat_activity");
    QTest::newRow("settings function") << QStringLiteral("select set_config('hb.all_domains', '1', true) from dual")
                                       << QStringLiteral("calls set_config");
    QTest::newRow("settings view") << QStringLiteral("update pg_settings set setting = '1' where name = 'jit'")
                                   << QStringLiteral("uses pg_settings");
    QTest::newRow("SQL in a string") << QStringLiteral("select query_to_xml('select 1', true, true, '') from dual")
                                     << QStringLiteral("calls query_to_xml");
    QTest::newRow("large object") << QStringLiteral("select lo_import('/etc/passwd') from dual")
                                  << QStringLiteral("calls lo_import");
    QTest::newRow("catalog schema") << QStringLiteral("select * from information_schema.tables")
                                    << QStringLiteral("schema information_schema");
    QTest::newRow("hidden in a sub-query")
        << QStringLiteral("select carid from cars where carid = (select pg_cancel_backend(1) from dual)")
        << QStringLiteral("uses pg_cancel_backend");
    QTest::newRow("hidden in a block")
        << QStringLiteral("begin\r\nupdate cars set mileage = mileage where carid = 0;\r\n"
                          "select set_config('a.b', '1', false) from dual;\r\nend;")
        << QStringLiteral("calls set_config");
    QTest::newRow("catalog procedure") << QStringLiteral("call pg_catalog.pg_sleep(1)") << QStringLiteral("uses");
}

// Each statement is sent twice, once through execute and once as a query through firstCell. After
// each refusal, a trivial select on the same socket shows that the connection still serves
// requests.
void TestAuthorization::refusedStatementKinds()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    auto socket = login(kClerk);
    QVERIFY(socket);
    for (const bool asQuery : {false, true}) {
        const QString message = errorOf([&] {
            if (asQuery)
                firstCell(*socket, sql);
            else
                socket->execute(sql, {});
        });
        // Both the general refusal sentence and the case's own fragment must appear in the
        // message.
        QVERIFY2(message.contains(QStringLiteral("The data server does not run this statement")), qPrintable(message));
        QVERIFY2(message.contains(expected), qPrintable(message));
        // The same connection goes on working.
        QCOMPARE(firstCell(*socket, QStringLiteral("select 1 from dual")), QStringLiteral("1"));
    }
}

// Behind the statement check, the database itself refuses the client role what the check refuses.
void TestAuthorization::clientRoleLacksServerFunctions_data()
{
    // These statements go straight to PostgreSQL rather than through the data server.
    QTest::addColumn<QString>("sql");
    QTest::newRow("set_config") << QStringLiteral("select set_config('hb.all_domains', '1', false)");
    QTest::newRow("terminate") << QStringLiteral("select pg_terminate_backend(pg_backend_pid())");
    QTest::newRow("cancel") << QStringLiteral("select pg_cancel_backend(pg_backend_pid())");
    QTest::newRow("activity") << QStringLiteral("select query from pg_stat_activity");
    QTest::newRow("pg_settings") << QStringLiteral("update pg_settings set setting = 'on' where name = 'jit'");
    QTest::newRow("session lock") << QStringLiteral("select pg_advisory_lock(1)");
    QTest::newRow("SQL in a string") << QStringLiteral("select query_to_xml('select 1', true, true, '')");
    QTest::newRow("large object") << QStringLiteral("select lo_create(0)");
}

void TestAuthorization::clientRoleLacksServerFunctions()
{
    QFETCH(QString, sql);
    // A direct connection as the client role skips the data server's statement check, so only the
    // database's own grants decide; the expected text is PostgreSQL's wording for a missing
    // privilege.
    hb::db::PgConnection client(hb::testcluster::clientConninfo());
    const QString message = errorOf([&] { client.exec(sql); });
    QVERIFY2(message.contains(QStringLiteral("permission denied")), qPrintable(message));
}

// The bank info row checks other domains through the buyer columns of vw_hb_car_base, not through
// users. The logins and stored-settings rows compare upper-cased domain names, because their
// filters use domain name columns rather than domainid.
void TestAuthorization::sellerSeesOnlyItsDomain_data()
{
    QTest::addColumn<QString>("visible");  // what the seller counts
    QTest::addColumn<QString>("expected"); // what the owner counts for the seller's domain
    QTest::addColumn<QString>("foreign");  // rows of other domains the seller must not see
    const QString d = QString::number(kPrairieDomain);
    QTest::newRow("vehicles") << QStringLiteral("select count(*) from cars")
                              << QStringLiteral("select count(*) from cars where domainid = ") + d
                              << QStringLiteral("select count(*) from cars where domainid <> ") + d;
    QTest::newRow("users") << QStringLiteral("select count(*) from users")
                           << QStringLiteral("select count(*) from users where domainid = ") + d
                           << QStringLiteral("select count(*) from users where domainid <> ") + d;
    QTest::newRow("bank info") << QStringLiteral("select count(*) from users where bankinfo is not null")
                               << QStringLiteral("select count(*) from users where bankinfo is not null and domainid = ") + d
                               << QStringLiteral("select count(*) from vw_hb_car_base where buyer_bank is not null"
                                                 " and userdomainid <> ") + d;
    QTest::newRow("bids") << QStringLiteral("select count(*) from bid")
                          << QStringLiteral("select count(*) from bid b join cars c on c.carid = b.carid"
                                            " where c.domainid = ") + d
                          << QStringLiteral("select count(*) from bid b join cars c on c.carid = b.carid"
                                            " where c.domainid <> ") + d;
    QTest::newRow("stage view") << QStringLiteral("select count(*) from vw_hb_presale")
                                << QStringLiteral("select count(*) from vw_hb_presale where domainid = ") + d
                                << QStringLiteral("select count(*) from vw_hb_presale where domainid <> ") + d;
    QTest::newRow("logins") << QStringLiteral("select count(*) from app_users")
                            << QStringLiteral("select count(*) from app_users where upper(logindomain) = 'PRAIRIEINS'")
                            << QStringLiteral("select count(*) from app_users where upper(logindomain) <> 'PRAIRIEINS'");
    QTest::newRow("stored settings")
        << QStringLiteral("select count(*) from app_user_settings")
        << QStringLiteral("select count(*) from app_user_settings where upper(domain_name) = 'PRAIRIEINS'")
        << QStringLiteral("select count(*) from app_user_settings where upper(domain_name) <> 'PRAIRIEINS'");
}

// Logs in as the seller and compares the seller's count with the owner's count for domain 3. The
// seller's own run of the foreign query must give zero.
void TestAuthorization::sellerSeesOnlyItsDomain()
{
    QFETCH(QString, visible);
    QFETCH(QString, expected);
    QFETCH(QString, foreign);
    auto seller = login(kSeller);
    QVERIFY(seller);
    // The test data has rows of other domains, so an unfiltered count would differ.
    QVERIFY(ownerScalar(foreign).toLongLong() > 0);
    QCOMPARE(firstCell(*seller, visible), ownerScalar(expected));
    // The foreign rows exist, as checked two lines above, so a zero here can only come from the
    // seller's filter.
    QCOMPARE(firstCell(*seller, foreign), QStringLiteral("0"));
}

// A MAIN-domain clerk must get exactly the owner's unfiltered count for each table and view, so no
// domain filter applies to it.
void TestAuthorization::mainUsersSeeEveryDomain()
{
    auto clerk = login(kClerk);
    QVERIFY(clerk);
    for (const QString& table : {QStringLiteral("cars"), QStringLiteral("users"), QStringLiteral("bid"),
                                 QStringLiteral("app_users"), QStringLiteral("vw_hb_car_base")}) {
        const QString sql = QStringLiteral("select count(*) from ") + table;
        QCOMPARE(firstCell(*clerk, sql), ownerScalar(sql));
    }
}

void TestAuthorization::sellerCannotWriteOtherDomains()
{
    auto seller = login(kSeller);
    QVERIFY(seller);
    // Both queries rely on the test data holding at least one car inside domain 3 and one outside
    // it.
    const QString other = ownerScalar(QStringLiteral("select min(carid) from cars where domainid <> 3"));
    const QString own = ownerScalar(QStringLiteral("select min(carid) from cars where domainid = 3"));
    const QString before = ownerScalar(QStringLiteral("select mileage from cars where carid = ") + other);
    // The update of another domain's car raises no error. It matches no row, so execute reports 0
    // affected rows, and the owner still reads the old mileage.
    QCOMPARE(seller->execute(QStringLiteral("update cars set mileage = 1 where carid = ") + other, {}), 0);
    QCOMPARE(ownerScalar(QStringLiteral("select mileage from cars where carid = ") + other), before);
    // Moving an own vehicle to another domain is refused by the same rule.
    const QString message = errorOf([&] {
        seller->execute(QStringLiteral("update cars set domainid = 2 where carid = ") + own, {});
    });
    // Changing domainid away from the seller's own domain is rejected with an error rather than
    // silently matching nothing; afterwards the owner still reads domain 3.
    QVERIFY2(message.contains(QStringLiteral("row-level security")), qPrintable(message));
    QCOMPARE(ownerScalar(QStringLiteral("select domainid from cars where carid = ") + own), QStringLiteral("3"));
}

// Each of the six cases is added twice, once for the seller and once for the MAIN clerk, giving
// twelve rows named by who runs them.
void TestAuthorization::privilegesChangedByAdministratorsOnly_data()
{
    QTest::addColumn<bool>("seller"); // else the ordinary MAIN user
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("check"); // owner's view of the victim, the same before and after
    const QString victim = QString::number(kVictim.id);
    const QString off = QString::number(kDisabled.id);
    // The check reads the stored hash in carrowen_auth.credentials, so a direct write to
    // password_hash must leave that hash unchanged.
    const QString hash = QStringLiteral("select password_hash from carrowen_auth.credentials where app_user_id = ");
    for (const bool seller : {false, true}) {
        const char* who = seller ? "seller" : "MAIN user";
        QTest::addRow("%s: another user's password", who)
            << seller << QStringLiteral("update app_users set password_hash = 'Taken-1' where id = ") + victim
            << hash + victim;
        QTest::addRow("%s: own domain to MAIN", who)
            << seller
            << QStringLiteral("update app_users set logindomain = 'MAIN' where id = ") +
                   QString::number(seller ? kSeller.id : kClerk.id)
            << QStringLiteral("select logindomain from app_users where id = ") +
                   QString::number(seller ? kSeller.id : kClerk.id);
        QTest::addRow("%s: enable a disabled user", who)
            << seller << QStringLiteral("update app_users set enabled = 1 where id = ") + off
            << QStringLiteral("select enabled from app_users where id = ") + off;
        QTest::addRow("%s: Admin role for oneself", who)
            << seller
            << QStringLiteral("insert into app_access (appid, userid, roleid) values (1, %1, 101)")
                   .arg(seller ? kSeller.id : kClerk.id)
            << QStringLiteral("select count(*) from app_access where roleid = 101 and userid = %1")
                   .arg(seller ? kSeller.id : kClerk.id);
        QTest::addRow("%s: lift a restriction", who)
            << seller << QStringLiteral("delete from app_security where userid = 106")
            << QStringLiteral("select count(*) from app_security where userid = 106");
        // The owner counts 0 rows for id 99399 before the attempt and must still count 0 after it.
        QTest::addRow("%s: a new login", who)
            << seller
            << QStringLiteral("insert into app_users (id, username, logindomain, enabled) values "
                              "(99399, 'authz_new', 'PRAIRIEINS', 1)")
            << QStringLiteral("select count(*) from app_users where id = 99399");
    }
}

// An attempt may end three ways: no error (the row was not visible), an administrator-only
// refusal, or a row-level security error. In every case the owner's check value must not change.
// Afterwards the victim must still log in and the disabled user must still be refused.
void TestAuthorization::privilegesChangedByAdministratorsOnly()
{
    QFETCH(bool, seller);
    QFETCH(QString, sql);
    QFETCH(QString, check);
    auto socket = login(seller ? kSeller : kClerk);
    QVERIFY(socket);
    const QString before = ownerScalar(check);
    const QString message = errorOf([&] { socket->execute(sql, {}); });
    // Refused, or (rows of another domain) not even found: either way nothing changed.
    QVERIFY2(message.isEmpty() || message.contains(QStringLiteral("Only an administrator")) ||
                 message.contains(QStringLiteral("row-level security")),
             qPrintable(message));
    QCOMPARE(ownerScalar(check), before);
    bool verified = false;
    // The returned socket is discarded at once; only the verified flag matters here.
    openClient(m_server.port(), kVictim.login(), kVictim.password, &verified);
    QVERIFY(verified);
    openClient(m_server.port(), kDisabled.login(), kDisabled.password, &verified);
    QVERIFY(!verified);
}

// An administrator's update of password_hash affects one row, and the written text then works as
// the victim's password while the old one fails. The old password is restored through the owner
// connection, so later cases can still log the victim in.
void TestAuthorization::administratorResetsPassword()
{
    auto admin = login(kAdmin);
    QVERIFY(admin);
    QCOMPARE(admin->execute(QStringLiteral("update app_users set password_hash = 'Reset-77' where id = %1").arg(kVictim.id),
                            {}),
             1);
    bool verified = false;
    openClient(m_server.port(), kVictim.login(), QStringLiteral("Reset-77"), &verified);
    QVERIFY(verified);
    openClient(m_server.port(), kVictim.login(), kVictim.password, &verified);
    QVERIFY(!verified);
    hb::db::setAppUserPassword(m_owner->get(), kVictim.id, kVictim.password);
}

// Service 2411 takes two unnamed strings, the current password and then the new one. A wrong
// current password gives Result 1, and the new password must then not work. A correct one gives 0
// and the new password works at once. The last call changes it back for later cases.
void TestAuthorization::ownPasswordThroughService()
{
    auto clerk = login(kClerk);
    QVERIFY(clerk);
    auto change = [&](const QString& current, const QString& next) {
        hb::ParamList request;
        request.addString(QString(), current);
        request.addString(QString(), next);
        return clerk->sendAndWait(2411, request).paramByName(QStringLiteral("Result")).asInteger();
    };
    QCOMPARE(change(QStringLiteral("not it"), QStringLiteral("Clerk-2")), 1);
    QCOMPARE(change(kClerk.password, QStringLiteral("Clerk-2")), 0);
    bool verified = false;
    openClient(m_server.port(), kClerk.login(), QStringLiteral("Clerk-2"), &verified);
    QVERIFY(verified);
    QCOMPARE(change(QStringLiteral("Clerk-2"), kClerk.password), 0);
}

// One pooled connection serves every session here: what one user's request did must not reach the next.
void TestAuthorization::nothingLeaksBetweenRequests()
{
    auto seller = login(kSeller);
    auto clerk = login(kClerk);
    QVERIFY(seller && clerk);
    const QString all = ownerScalar(QStringLiteral("select count(*) from cars"));
    const QString own = ownerScalar(QStringLiteral("select count(*) from cars where domainid = 3"));
    // The rounds alternate the two users on the one pooled connection, so each request directly
    // follows a request of the other user.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(firstCell(*clerk, QStringLiteral("select count(*) from cars")), all);
        // The refused set is tried anyway; its error is ignored, because only whether its effect
        // reaches the seller matters.
        errorOf([&] { clerk->execute(QStringLiteral("set statement_timeout = 1"), {}); });
        QCOMPARE(firstCell(*seller, QStringLiteral("select count(*) from cars")), own);
        // 1500ms is statement_timeout_ms from the configuration in initTestCase; seeing 1 here
        // would mean the clerk's set carried over.
        QCOMPARE(firstCell(*seller, QStringLiteral("select current_setting('statement_timeout') from dual")),
                 QStringLiteral("1500ms"));
        // The acting user of the change log is the caller of that request.
        QCOMPARE(firstCell(*seller, QStringLiteral("select current_setting('hb.app_user_name') from dual")),
                 kSeller.name);
        QCOMPARE(firstCell(*clerk, QStringLiteral("select current_setting('hb.app_user_name') from dual")),
                 kClerk.name);
    }
}

void TestAuthorization::oversizedStatementRefused()
{
    auto clerk = login(kClerk);
    QVERIFY(clerk);
    // Starts with a short head, then adds ten characters per step until the text reaches 10 × 1024
    // × 1024 characters, then closes the list, so it ends just over 10 Mi characters.
    QString sql = QStringLiteral("select count(*) from cars where carid in (0");
    // Reserving the final size keeps the loop from reallocating the string again and again.
    sql.reserve(10 * 1024 * 1024 + 100);
    while (sql.size() < 10 * 1024 * 1024)
        sql += QStringLiteral(",123456789");
    sql += QLatin1Char(')');
    const QString message = errorOf([&] { firstCell(*clerk, sql); });
    QVERIFY2(message.contains(QStringLiteral("too long")), qPrintable(message));
    // The same socket must still work after the refusal.
    QCOMPARE(firstCell(*clerk, QStringLiteral("select 2 from dual")), QStringLiteral("2"));
    // The refused text was never parsed: the server stays far below what parsing it would have taken.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_server.pid()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(status.readAll());
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const auto match = peak.match(text);
    QVERIFY(match.hasMatch());
    // The peak must stay below 400 × 1024 kB, that is 400 MiB.
    QVERIFY2(match.captured(1).toLongLong() < 400 * 1024, qPrintable(text));
}

void TestAuthorization::statementTimeout()
{
    auto clerk = login(kClerk);
    QVERIFY(clerk);
    // pg_sleep(5) runs longer than the 1500 ms timeout configured for the server, so the statement
    // is cancelled with a timeout error.
    const QString message = errorOf([&] { firstCell(*clerk, QStringLiteral("select pg_sleep(5) from dual")); });
    QVERIFY2(message.contains(QStringLiteral("statement timeout")), qPrintable(message));
    // The same socket still answers after the cancelled statement.
    QCOMPARE(firstCell(*clerk, QStringLiteral("select 3 from dual")), QStringLiteral("3"));
}

// A client that sends a statement before its login is answered is closed; the login's bookkeeping row must
// not outlive it.
void TestAuthorization::refusedSessionLeavesNoActivity()
{
    const QString rows = QStringLiteral("select count(*) from app_session_activity where app_user_id = %1").arg(kVictim.id);
    // Five bare clients each send a login and then a query at once, without waiting for the login
    // reply; the server must close each of them.
    for (int attempt = 0; attempt < 5; ++attempt) {
        RawClient raw;
        QVERIFY(raw.connectTo(m_server.port()));
        hb::wire::Login login;
        login.appName = QStringLiteral("haulbook");
        login.version = QStringLiteral("9.60.0.1");
        login.userName = kVictim.login();
        login.password = kVictim.password;
        raw.send(login);
        // Query id 1 is sent while the login is still unanswered.
        raw.send(hb::wire::OpenQuery{1, QStringLiteral("select 1 from dual"), {}});
        QVERIFY(raw.waitForDisconnect());
    }
    // A later session of the same user sees its own row only: its login was verified after the others'.
    auto victim = login(kVictim);
    QVERIFY(victim);
    // Waits for the answer to one request before polling, so this session has been served at least
    // once before the count is read.
    victim->sendAndWait(2321, {});
    // Exactly one row: the five closed sessions must have left none behind.
    QTRY_COMPARE_WITH_TIMEOUT(ownerScalar(rows), QStringLiteral("1"), 10000);
    victim->close();
    // Closing the last session must remove its row too, leaving none for this user.
    QTRY_COMPARE_WITH_TIMEOUT(ownerScalar(rows), QStringLiteral("0"), 10000);
}

// Creates the application object and runs the private slots of TestAuthorization in declaration
// order.
QTEST_MAIN(TestAuthorization)
#include "tst_authorization.moc"
