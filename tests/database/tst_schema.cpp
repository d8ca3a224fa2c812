// The schema on the shared test cluster (test demo data): loader, client role limits, credentials,
// stage views against the vehicle stage rules, milestone order, VINs and the procedures that move a vehicle.
#include "TestCluster.h"

#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/HbError.h"

#include <QtTest>

#include <memory>

using namespace hb::db;

namespace {

// The check digit of a 17-character VIN (position 9), or '?' when a character is not allowed.
QChar vinCheckDigit(const QString& vin)
{
    // Position 9 (index 8) has weight 0, so the check digit does not feed into its own sum.
    static const int weights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    // I, O and Q are absent; those letters, lower-case letters and any other character make the
    // function return '?'.
    static const QString letters = QStringLiteral("ABCDEFGHJKLMNPRSTUVWXYZ");
    // letterValues[i] is the value of letters[i]; both hold 23 entries.
    static const int letterValues[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    int sum = 0;
    // at() reads exactly 17 characters, so a shorter string is out of range;
    // vinCheckDigitsAreValid checks the length first, and its QCOMPARE returns on failure.
    for (int k = 0; k < 17; ++k) {
        const QChar ch = vin.at(k);
        int value = 0;
        if (ch.isDigit()) {
            value = ch.digitValue();
        } else {
            const qsizetype at = letters.indexOf(ch);
            if (at < 0)
                return QLatin1Char('?');
            value = letterValues[at];
        }
        sum += value * weights[k];
    }
    // Worked example: seventeen '1's give 1 times the sum of the weights, 89, and 89 % 11 = 1, so
    // the check digit is '1'.
    const int rest = sum % 11;
    // A remainder of 10 is written 'X'; 0 to 9 become the characters '0' to '9'.
    return rest == 10 ? QLatin1Char('X') : QChar(QLatin1Char('0' + rest));
}

} // namespace

// All slots share the long-lived cluster and its test demo data, so tests that write wrap their
// statements in begin and rollback to leave the data as later slots and later runs expect it.
class tst_schema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loaderAppliesEachFileOnce();
    void clientIsRefused_data();
    void clientIsRefused();
    void clientMayWorkWithBusinessData_data();
    void clientMayWorkWithBusinessData();
    void clientCannotReachOtherDatabases_data();
    void clientCannotReachOtherDatabases();
    void loginsAreCheckedAgainstHashes_data();
    void loginsAreCheckedAgainstHashes();
    void passwordChangeTakesEffect();
    void adminGridSetsPasswords();
    void loginQueryFindsTheAdministrator();
    void webPasswordsAreMasked();
    void cardDataIsNotKept();
    void stageViewsFollowTheStageRules_data();
    void stageViewsFollowTheStageRules();
    void everyViewRuns();
    void milestonesAreInOrder_data();
    void milestonesAreInOrder();
    void vinCheckDigitsAreValid();
    void serverAssignsKeys();
    void awardAndReleaseMoveTheVehicle();
    void placeBidRaisesTheHighBid();
    void startAndResetAuction();
    void vehicleChangesAreLogged();
    void emailUserFollowsEmail();

private:
    // The owner connection does what the client role may not: reading hb_meta, calling the login
    // functions and the whole-table checks.
    std::unique_ptr<PgConnection> m_owner;
    // Connected with directClientConninfo, so statements run as the demo administrator in domain
    // MAIN, named the way the data server names that user's requests.
    std::unique_ptr<PgConnection> m_client;
    // Shorthand for a single value read over the owner connection.
    QString scalar(const QString& sql) { return m_owner->scalar(sql); }
};

void tst_schema::initTestCase()
{
    // Outside CTest the variable is empty and every conninfo would point at host '/run', so the
    // run stops here with a clear message.
    QVERIFY2(!hb::testcluster::dir().isEmpty(), "HB_TEST_CLUSTER_DIR is not set");
    m_owner = std::make_unique<PgConnection>(hb::testcluster::ownerConninfo());
    m_client = std::make_unique<PgConnection>(hb::testcluster::directClientConninfo());
}

void tst_schema::loaderAppliesEachFileOnce()
{
    // Joining the row count and the latest applied_at into one string makes any added row or
    // re-applied file change the value.
    const QString count = QStringLiteral("select count(*) || '/' || max(applied_at)::text from hb_meta.schema_version");
    const QString before = scalar(count);
    // The filter keeps entries that start with a digit and so drops the 'demo:' markers, which
    // SchemaLoader::files() does not list.
    QCOMPARE(SchemaLoader::appliedFiles(m_owner->get()).filter(QRegularExpression(QStringLiteral("^\\d"))),
             SchemaLoader::files());
    // Applying twice, with two different demo scales, must change nothing: one demo marker stays
    // and cars keeps the 400 rows of the test scale.
    SchemaLoader::apply(m_owner->get(), hb::db::DemoScale::Test);
    SchemaLoader::apply(m_owner->get(), hb::db::DemoScale::Demo); // demo data is there already: not loaded again
    QCOMPARE(scalar(count), before);
    QCOMPARE(scalar(QStringLiteral("select count(*) from hb_meta.schema_version where file like 'demo:%'")),
             QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from cars")), QStringLiteral("400"));
}

// Each row is a statement the client role must fail on: schema changes in any schema, temporary
// tables, the auth schema's tables and functions, the schema version table, switching to the owner
// role and reading server files.
void tst_schema::clientIsRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("create table") << "create table carrowen.intruder (i int)";
    QTest::newRow("create in public") << "create table public.intruder (i int)";
    QTest::newRow("create schema") << "create schema intruder";
    QTest::newRow("temporary table") << "create temporary table intruder (i int)";
    QTest::newRow("alter table") << "alter table cars add column intruder int";
    QTest::newRow("drop view") << "drop view vw_hb_qa";
    QTest::newRow("create function") << "create function carrowen.f() returns int language sql as 'select 1'";
    QTest::newRow("credentials") << "select * from carrowen_auth.credentials";
    QTest::newRow("web credentials") << "select * from carrowen_auth.web_credentials";
    QTest::newRow("card numbers") << "select * from carrowen_auth.vb_cards";
    QTest::newRow("check login") << "select carrowen_auth.check_login('MAIN', 'admin', 'demo-admin')";
    QTest::newRow("set password") << "select carrowen_auth.set_password(900, 'x')";
    QTest::newRow("schema versions") << "select * from hb_meta.schema_version";
    QTest::newRow("become owner") << "set role carrowen";
    QTest::newRow("session user") << "set session authorization carrowen";
    QTest::newRow("server files") << "select pg_read_file('postgresql.conf')";
}

void tst_schema::clientIsRefused()
{
    QFETCH(QString, sql);
    // Any refusal counts, since only that exec throws an HbError is checked, not its message.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, m_client->exec(sql));
}

// Rows reproduce the client's own statement forms: upper-case and schema-qualified names, package
// functions, a procedure call, dual, a sequence and a plain number subtracted from a timestamp.
void tst_schema::clientMayWorkWithBusinessData_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("read a stage view") << "select count(*) from VW_HB_NEEDTRANSPORT where DomainID between 1 and 190";
    QTest::newRow("qualified name") << "select count(*) from CARROWEN.CARS";
    QTest::newRow("package function") << "select pkg_hb_reserve.needs_adj_reserve(carid) from cars limit 1";
    QTest::newRow("update a vehicle") << "update cars set needs_attention = 1 where carid = 200001";
    QTest::newRow("log line") << "insert into tracking_log (carid, userid, added_date, username, cmts) "
                                 "values (200001, 900, localtimestamp(0), 'SYSTEM', 'test')";
    QTest::newRow("sequence") << "select nextval('seq_cars')";
    QTest::newRow("dual") << "select 1 from dual";
    QTest::newRow("user list") << "select * from vw_hb_users where domainid = 2";
    QTest::newRow("app users") << "select U.* from App_Users U where U.Enabled = 1";
    QTest::newRow("procedure") << "call copy_role(102)";
    QTest::newRow("date arithmetic") << "select count(*) from cars where lotclosedatetime > localtimestamp(0) - 30";
}

void tst_schema::clientMayWorkWithBusinessData()
{
    QFETCH(QString, sql);
    // begin and rollback keep the update and the log insert out of the shared data; the row passes
    // when nothing throws.
    m_client->exec(QStringLiteral("begin"));
    m_client->exec(sql);
    m_client->exec(QStringLiteral("rollback"));
}

void tst_schema::clientCannotReachOtherDatabases_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("postgres") << "postgres";
    QTest::newRow("template1") << "template1";
}

void tst_schema::clientCannotReachOtherDatabases()
{
    QFETCH(QString, database);
    // Only dbname changes; the replace finds its target because conninfo writes dbname=carrowen
    // literally, and the session options stay as they are.
    const QString conninfo = hb::testcluster::directClientConninfo().replace(QStringLiteral("dbname=carrowen"),
                                                                       QStringLiteral("dbname=") + database);
    // The connection attempt itself must throw, so the client role cannot connect to these
    // databases at all.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, PgConnection{conninfo});
}

// Expected id -1 stands for a refused login; rows check that domain and user name ignore case
// while the password does not, and that a wrong domain, a disabled or unknown user, an empty
// password or a password holding quotes is refused.
void tst_schema::loginsAreCheckedAgainstHashes_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("id");
    QTest::newRow("admin") << "MAIN"
                           << "admin"
                           << "demo-admin" << qint64(900);
    QTest::newRow("names ignore case") << "main"
                                       << "ADMIN"
                                       << "demo-admin" << qint64(900);
    QTest::newRow("outside seller") << "PRAIRIEINS"
                                    << "adjuster"
                                    << "demo-seller" << qint64(905);
    QTest::newRow("wrong password") << "MAIN"
                                    << "admin"
                                    << "demo-sales" << qint64(-1);
    QTest::newRow("password case matters") << "MAIN"
                                           << "admin"
                                           << "DEMO-ADMIN" << qint64(-1);
    QTest::newRow("wrong domain") << "PRAIRIEINS"
                                  << "admin"
                                  << "demo-admin" << qint64(-1);
    QTest::newRow("disabled user") << "MAIN"
                                   << "disabled"
                                   << "demo-disabled" << qint64(-1);
    QTest::newRow("unknown user") << "MAIN"
                                  << "nobody"
                                  << "demo-admin" << qint64(-1);
    QTest::newRow("empty password") << "MAIN"
                                    << "admin"
                                    << "" << qint64(-1);
    QTest::newRow("quote in password") << "MAIN"
                                       << "admin"
                                       << "x' or '1'='1" << qint64(-1);
}

void tst_schema::loginsAreCheckedAgainstHashes()
{
    QFETCH(QString, domain);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(qint64, id);
    // Checked over the owner connection, the one of the two connections allowed to call the
    // carrowen_auth functions.
    QCOMPARE(verifyAppUserLogin(m_owner->get(), domain, user, password), id);
    // what the client can see of the credential is no hash at all
    const QString shown = m_client->scalar(QStringLiteral("select password_hash from app_users where id = 900"));
    // A hash in the usual crypt format contains '$', so its absence shows the client is not handed
    // the stored hash.
    QVERIFY(!shown.contains(QLatin1Char('$')));
    QVERIFY(!shown.contains(QStringLiteral("demo-admin")));
}

void tst_schema::passwordChangeTakesEffect()
{
    // Everything runs inside one owner transaction, so the rollback restores the demo password of
    // user 901 for later tests, as the last check confirms.
    m_owner->exec(QStringLiteral("begin"));
    setAppUserPassword(m_owner->get(), 901, QStringLiteral("n3w secret"));
    QCOMPARE(verifyAppUserLogin(m_owner->get(), QStringLiteral("MAIN"), QStringLiteral("sales"),
                                QStringLiteral("n3w secret")),
             qint64(901));
    QCOMPARE(verifyAppUserLogin(m_owner->get(), QStringLiteral("MAIN"), QStringLiteral("sales"),
                                QStringLiteral("demo-sales")),
             qint64(-1));
    // An empty password is refused; the error leaves the open transaction aborted, and the
    // rollback below ends it either way.
    QVERIFY_THROWS_EXCEPTION(hb::HbError, setAppUserPassword(m_owner->get(), 901, QString()));
    m_owner->exec(QStringLiteral("rollback"));
    QCOMPARE(verifyAppUserLogin(m_owner->get(), QStringLiteral("MAIN"), QStringLiteral("sales"),
                                QStringLiteral("demo-sales")),
             qint64(901));
}

// The insert is committed because verifyAppUserLogin runs over the owner connection, a separate
// session that cannot see rows still uncommitted on the client connection.
void tst_schema::adminGridSetsPasswords()
{
    // a new user from the grid, with a password typed into Password_HASH
    m_client->exec(QStringLiteral("begin"));
    const QString id = m_client->scalar(QStringLiteral("insert into app_users (username, logindomain, enabled, "
                                                       "password_hash) values ('newbie', 'MAIN', 1, 'Start 123') "
                                                       "returning id"));
    // What the client reads back begins with "bcrypt ", so the typed clear text was replaced on
    // write.
    QVERIFY(m_client->scalar(QStringLiteral("select password_hash from app_users where id = ") + id)
                .startsWith(QStringLiteral("bcrypt ")));
    m_client->exec(QStringLiteral("commit"));
    QCOMPARE(verifyAppUserLogin(m_owner->get(), QStringLiteral("MAIN"), QStringLiteral("newbie"),
                                QStringLiteral("Start 123")),
             id.toLongLong());
    // changing it in the grid; leaving the marker alone keeps it; clearing it removes it
    m_client->exec(QStringLiteral("update app_users set password_hash = 'Other 456' where id = ") + id);
    // Assigning password_hash to itself writes back the value the client reads, and the login
    // check after it shows the password is still Other 456.
    m_client->exec(
        QStringLiteral("update app_users set fullname = 'New Person', password_hash = password_hash where id = ") + id);
    QCOMPARE(verifyAppUserLogin(m_owner->get(), QStringLiteral("MAIN"), QStringLiteral("newbie"),
                                QStringLiteral("Other 456")),
             id.toLongLong());
    // Setting it to null removes the password, so the same login is then refused.
    m_client->exec(QStringLiteral("update app_users set password_hash = null where id = ") + id);
    QCOMPARE(verifyAppUserLogin(m_owner->get(), QStringLiteral("MAIN"), QStringLiteral("newbie"),
                                QStringLiteral("Other 456")),
             qint64(-1));
    // The row was committed, so it is deleted explicitly; the statements after the commit run
    // outside any transaction.
    m_client->exec(QStringLiteral("delete from app_users where id = ") + id);
}

void tst_schema::loginQueryFindsTheAdministrator()
{
    // the statement the client runs after a verified login
    const auto rows = m_client->query(
        QStringLiteral("select U.*,R.Id As RoleId,R.Role,R.Tabs,R.External As RoleExternal,A.Id As AppId,"
                       "(select DomainID from Domain where Upper(ShortName)=Upper($1) limit 1) as DomainID "
                       "from App_Users U, App_Roles R, Apps A, App_Access AA where U.Enabled=1 and AA.UserID=U.ID and "
                       "A.ID=AA.AppID "
                       "and R.ID=AA.RoleID and Upper(AppName)=Upper($2) and Upper(U.UserName)=Upper($3) and "
                       "Upper(U.LoginDomain)=Upper($1)"),
        {QStringLiteral("MAIN"), QStringLiteral("Haulbook"), QStringLiteral("admin")});
    // The joins of user, access, role and app must yield a single match for admin in MAIN on app
    // Haulbook.
    QCOMPARE(rows.size(), 1);
    const QStringList row = rows.first();
    // Columns run U.*, RoleId, Role, Tabs, RoleExternal, AppId, DomainID, so counted from the end
    // DomainID is last and Tabs is fourth from last.
    QCOMPARE(row.at(row.size() - 1), QStringLiteral("2")); // DomainID of MAIN
    const QString tabs = row.at(row.size() - 4);
    // Tabs holds 15 comma-separated names stored with blanks around them, hence the search for "
    // Need Transport ".
    QCOMPARE(tabs.split(QLatin1Char(',')).size(), 15);
    QVERIFY(tabs.contains(QStringLiteral(" Need Transport ")));
}

void tst_schema::webPasswordsAreMasked()
{
    // the client writes a new password and blocks it; it only ever reads the mask
    m_client->exec(QStringLiteral("begin"));
    // A clear password written by the client reads back as eight asterisks.
    m_client->exec(QStringLiteral("update users set password = 'Tr1cky pass' where userid = 11002"));
    QCOMPARE(m_client->scalar(QStringLiteral("select password from users where userid = 11002")),
             QStringLiteral("********"));
    // A '?' in front of the stored mask blocks the account; vw_hb_users shows the mark as the
    // first character.
    m_client->exec(QStringLiteral("update users set password = '?' || password where userid = 11002"));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_users where userid = 11002 and "
                                             "substr(password, 1, 1) = '?'")),
             QStringLiteral("1"));
    m_client->exec(QStringLiteral("rollback"));

    // Read before the transaction opens; check_web_login takes this user name and a clear
    // password.
    const QString user = scalar(QStringLiteral("select username from users where userid = 11002"));
    const QString check = QStringLiteral("select carrowen_auth.check_web_login($1, $2)");
    m_owner->exec(QStringLiteral("begin"));
    m_owner->exec(QStringLiteral("update users set password = 'Tr1cky pass' where userid = 11002"));
    // A match returns the user id, a mismatch an empty value.
    QCOMPARE(m_owner->query(check, {user, QStringLiteral("Tr1cky pass")}).first().first(), QStringLiteral("11002"));
    QCOMPARE(m_owner->query(check, {user, QStringLiteral("wrong")}).first().first(), QString());
    // With the leading '?' even the right password is refused; substr(password, 2) then drops the
    // mark again.
    m_owner->exec(QStringLiteral("update users set password = '?' || password where userid = 11002")); // blocked
    QCOMPARE(m_owner->query(check, {user, QStringLiteral("Tr1cky pass")}).first().first(), QString());
    m_owner->exec(QStringLiteral("update users set password = substr(password, 2) where userid = 11002")); // unblocked
    QCOMPARE(m_owner->query(check, {user, QStringLiteral("Tr1cky pass")}).first().first(), QStringLiteral("11002"));
    m_owner->exec(QStringLiteral("rollback"));
    // no clear password anywhere in the users table
    QCOMPARE(scalar(QStringLiteral("select count(*) from users where password not in ('********', '?********')")),
             QStringLiteral("0"));
}

void tst_schema::cardDataIsNotKept()
{
    m_client->exec(QStringLiteral("begin"));
    // The card number goes in with blanks and with a security code.
    const QString id = m_client->scalar(QStringLiteral("insert into vb_billing (companyname, cc_num, cc_code) values "
                                                       "('Card Test', '4111 1111 1111 1234', '987') returning id"));
    // Only the last four digits remain, behind twelve asterisks, and cc_code is not stored:
    // coalesce turns its null into 'null'.
    QCOMPARE(m_client->scalar(
                 QStringLiteral("select cc_num || '|' || coalesce(cc_code, 'null') from vb_billing where id = ") + id),
             QStringLiteral("************1234|null"));
    m_client->exec(QStringLiteral("rollback"));
    // The same rule over the whole table: no stored code, and every number is asterisks followed
    // by four digits; the doubled backslash reaches PostgreSQL as one backslash escaping the
    // asterisk.
    QCOMPARE(scalar(QStringLiteral(
                 "select count(*) from vb_billing where cc_code is not null or cc_num !~ '^\\*+[0-9]{4}$'")),
             QStringLiteral("0"));
}

void tst_schema::stageViewsFollowTheStageRules_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("rule");
    // Shared start of every stage after the sale: not closed and with a buyer.
    const QString sold = QStringLiteral("c.closed = 0 and c.sale_user is not null and ");
    // View names mix upper and lower case; unquoted names fold to lower case in PostgreSQL, so
    // both spellings must resolve.
    QTest::newRow("QA") << "VW_HB_QA"
                        << "c.closed = 0 and c.active = 1 and c.lotopendatetime is null and c.sale_user is null";
    QTest::newRow("Pre-Sale") << "VW_HB_PRESALE"
                              << "c.closed = 0 and c.active = 1 and c.qa_status = 2 and c.sale_user is null and "
                                 "(c.lotopendatetime is null or c.lotopendatetime > localtimestamp(0))";
    QTest::newRow("Live") << "vw_hb_live"
                          << "c.closed = 0 and c.active = 1 and c.lotopendatetime <= localtimestamp(0) and "
                             "localtimestamp(0) < c.lotclosedatetime";
    QTest::newRow("UnAwarded") << "VW_HB_UNAWARDED"
                               << "c.closed = 0 and c.active = 1 and localtimestamp(0) >= c.lotclosedatetime and "
                                  "c.date_saleapproved is null and c.sale_user is null";
    QTest::newRow("UnPaid") << "VW_HB_UNPAID" << sold + "c.sale_date is not null and c.buyerpayment_date is null";
    QTest::newRow("Needs Release") << "VW_HB_NEEDSRELEASE"
                                   << sold + "c.buyerpayment_date is not null and c.vehiclerelease_date is null";
    QTest::newRow("Need Transport") << "VW_HB_NEEDTRANSPORT"
                                    << sold + "c.sale_date is not null and c.buyerpayment_date is not null and "
                                              "c.vehicledelivered_date is null";
    QTest::newRow("Awaiting Title") << "VW_HB_AWAITINGTITLE"
                                    << sold + "c.vehiclerelease_date is not null and c.titlesent_date is null";
    QTest::newRow("Incomplete") << "VW_HB_INCOMPLETE" << sold + "c.titlesent_date is not null";
    // Only Arbitration does not require closed = 0, so its rule also admits closed vehicles.
    QTest::newRow("Arbitration")
        << "vw_hb_arbitration"
        << "c.sale_user is not null and c.arb_start_date is not null and c.arb_end_date is null";
}

void tst_schema::stageViewsFollowTheStageRules()
{
    QFETCH(QString, view);
    QFETCH(QString, rule);
    const QString inView = m_client->scalar(QStringLiteral("select count(*) from %1").arg(view));
    // A view with no rows would pass the comparisons below trivially, so the test demo data must
    // fill every stage.
    QVERIFY2(inView.toInt() > 0, qPrintable(view + QStringLiteral(" has no rows")));
    // every row follows the rule, and every vehicle that follows it is listed, once
    QCOMPARE(
        m_client->scalar(QStringLiteral("select count(*) from %1 v join cars c on c.carid = v.carid where not (%2)")
                             .arg(view, rule)),
        QStringLiteral("0"));
    // Together: no view row breaks the rule, the rule matches as many cars as the view holds, and
    // no carid repeats, so view and rule list the same cars.
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from cars c where %1").arg(rule)), inView);
    QCOMPARE(m_client->scalar(QStringLiteral("select count(distinct carid) from %1").arg(view)), inView);
    // the list statement of the client, with the domain macro of a MAIN user and a re-read of one row
    const QString domainColumn =
        view == QLatin1String("VW_HB_NEEDSRELEASE") ? QStringLiteral("SellerDomainID") : QStringLiteral("DomainID");
    // The range 1 to 190 must take in every row of the view for the counts to match.
    QCOMPARE(
        m_client->scalar(
            QStringLiteral("Select count(*) from %1 Where %2 between 1 and 190 And (1=1)").arg(view, domainColumn)),
        inView);
    const QString one = m_client->scalar(QStringLiteral("select min(carid) from %1").arg(view));
    // The re-read uses CRLF between the clauses, as the client sends it, and must find exactly the
    // one row.
    QCOMPARE(m_client->query(QStringLiteral("select * from %1\r\nwhere CarID=%2").arg(view, one)).size(), 1);
}

void tst_schema::everyViewRuns()
{
    // Views outside the system schemas and the listed compatibility schemas, ordered so a failure
    // names the same view on each run.
    const auto views = m_client->query(
        QStringLiteral("select table_schema || '.' || table_name from information_schema.views "
                       "where table_schema not in ('pg_catalog', 'information_schema', 'oracle', 'dbms_pipe', 'dbms_alert',"
                       " 'utl_file', 'dbms_sql') order by 1"));
    // Guards against the catalog query finding almost nothing, which would let the loop pass
    // without checking anything.
    QVERIFY(views.size() > 25);
    for (const QStringList& v : views)
        m_client->query(QStringLiteral("select * from %1 limit 5").arg(v.first()));
    // These three views must also return data, not merely run.
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_watch")).toInt() > 0, true);
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_cw_qa_summary where \"NeedsQA\" + \"Hold\" > 0"))
                     .toInt() > 0,
             true);
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from v_pl_bidnest_locate where bidcurbid > 0")).toInt() >
                 0,
             true);
}

void tst_schema::milestonesAreInOrder_data()
{
    // Each row is a where clause that finds cars breaking the milestone order; its count must be
    // zero.
    QTest::addColumn<QString>("violation");
    QTest::newRow("sold before the auction closed") << "sale_date < lotclosedatetime";
    QTest::newRow("auction closed before it opened") << "lotclosedatetime <= lotopendatetime";
    // Comparisons with null are not true in SQL, so the plain comparison skips cars missing a
    // date; the added half catches a later milestone set without the earlier one.
    QTest::newRow("paid before the sale")
        << "buyerpayment_date < sale_date or (buyerpayment_date is not null and sale_date is null)";
    QTest::newRow("released before payment") << "vehiclerelease_date < buyerpayment_date or "
                                                "(vehiclerelease_date is not null and buyerpayment_date is null)";
    // date_trunc lets the transport be assigned at any time on the day of release, even before the
    // release's time of day.
    QTest::newRow("assigned before release") << "transportassigned_date < date_trunc('day', vehiclerelease_date)";
    QTest::newRow("picked up before assignment") << "vehiclereceived_date < transportassigned_date";
    QTest::newRow("delivered before pick-up") << "vehicledelivered_date < vehiclereceived_date or "
                                                 "(vehicledelivered_date is not null and vehiclereceived_date is null)";
    QTest::newRow("title sent before it arrived") << "titlesent_date < titlereceived_date or "
                                                     "(titlesent_date is not null and titlereceived_date is null)";
    // Comparing the two booleans is true when exactly one of tracking number and shipment date is
    // set.
    QTest::newRow("tracking number without shipment") << "(titletracknum is null) <> (titlesent_date is null)";
    // greatest ignores null arguments in PostgreSQL, so any single milestone set after the current
    // time counts.
    QTest::newRow("milestone in the future")
        << "greatest(sale_date, buyerpayment_date, vehiclerelease_date, "
           "vehiclereceived_date, vehicledelivered_date, titlesent_date) > localtimestamp(0)";
    QTest::newRow("no sale with a buyer")
        << "closed = 99 and (sale_user <> userid or sale_price <> 0 or sale_date is not null)";
    // A sale date needs both a buyer and a price.
    QTest::newRow("sale without a buyer") << "sale_date is not null and (sale_user is null or sale_price is null)";
    QTest::newRow("sale to a missing user") << "sale_user is not null and sale_user not in (select userid from users)";
    QTest::newRow("seller missing") << "userid not in (select userid from users)";
    QTest::newRow("arbitration before the sale") << "arb_start_date < sale_date";
}

void tst_schema::milestonesAreInOrder()
{
    QFETCH(QString, violation);
    QCOMPARE(scalar(QStringLiteral("select count(*) from cars where ") + violation), QStringLiteral("0"));
}

void tst_schema::vinCheckDigitsAreValid()
{
    // Both tables are read, so at least the 400 cars of the test data are checked.
    const auto vins = m_owner->query(QStringLiteral("select vin from cars union all select vin from pl_inventory"));
    QVERIFY(vins.size() >= 400);
    QSet<QString> distinct;
    for (const QStringList& row : vins) {
        const QString vin = row.first();
        QCOMPARE(vin.size(), 17);
        // Index 8 is the ninth character, the check digit.
        QVERIFY2(vin.at(8) == vinCheckDigit(vin), qPrintable(vin));
        distinct.insert(vin);
    }
    // Duplicates are tolerated up to a tenth: with 400 rows, more than 360 VINs must differ.
    QVERIFY(distinct.size() > vins.size() * 9 / 10);
    // the digit is not trivially the same everywhere
    QSet<QChar> digits;
    for (const QString& vin : distinct)
        digits.insert(vin.at(8));
    // More than five different check characters, so one fixed character in every VIN would fail.
    QVERIFY(digits.size() > 5);
}

void tst_schema::serverAssignsKeys()
{
    m_client->exec(QStringLiteral("begin"));
    // the security save script writes every row with ID 0
    m_client->exec(QStringLiteral("insert into App_Security (AppID, UserID, Form, Control, Value, FormMode, ID) "
                                  "values (1, '102', 'frmTest', 'actOne', 1, 0, 0); "
                                  "insert into App_Security (AppID, UserID, Form, Control, Value, FormMode, ID) "
                                  "values (1, '102', 'frmTest', 'actTwo', 2, 0, 0)"));
    QCOMPARE(m_client->scalar(
                 QStringLiteral("select count(distinct id) from app_security where appid = 1 and form = 'frmTest' and id > 0")),
             QStringLiteral("2"));
    // users, roles and sub-roles share one increasing number space
    const QString role =
        m_client->scalar(QStringLiteral("insert into app_roles (appid, role) values (1, 'R') returning id"));
    const QString user =
        m_client->scalar(QStringLiteral("insert into app_users (username) values ('u1') returning id"));
    QVERIFY(user.toLongLong() > role.toLongLong());
    m_client->exec(QStringLiteral("call copy_role(") + role + QLatin1Char(')'));
    QVERIFY(m_client->scalar(QStringLiteral("select max(id) from app_roles where appid = 1")).toLongLong() >
            user.toLongLong());
    // log rows without a key
    QVERIFY(!m_client
                 ->scalar(QStringLiteral("insert into Users_Log (USERID,USERNAMEID,ADDED_DATE,USERNAME,CMTS) "
                                         "values (11001, 900, current_date, 'x', 'y') returning id"))
                 .isEmpty());
    QVERIFY(!m_client
                 ->scalar(QStringLiteral("insert into car_watch (userid, carid, priority) values (900, 200002, 5) "
                                         "returning id"))
                 .isEmpty());
    // Everything above rolls back, the copied roles included.
    m_client->exec(QStringLiteral("rollback"));
}

void tst_schema::awardAndReleaseMoveTheVehicle()
{
    m_client->exec(QStringLiteral("begin"));
    // Lowest carid among unawarded cars with a high bid, so the award has a buyer to record.
    const QString car = m_client->scalar(QStringLiteral("select min(carid) from vw_hb_unawarded where highbid > 0"));
    QVERIFY(!car.isEmpty());
    const QString bidder = m_client->scalar(QStringLiteral("select biduserid from cars where carid = ") + car);
    // Awarding moves the car from the unawarded stage to unpaid, with the high bidder as
    // sale_user.
    m_client->exec(QStringLiteral("call usp_hb_award_car(%1, 'Test User')").arg(car));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_unawarded where carid = ") + car),
             QStringLiteral("0"));
    QCOMPARE(m_client->scalar(QStringLiteral("select sale_user from vw_hb_unpaid where carid = ") + car), bidder);
    // A second award of the same car throws; the transaction it aborts is ended by the rollback
    // below.
    QVERIFY_THROWS_EXCEPTION(hb::HbError,
                             m_client->exec(QStringLiteral("call usp_hb_award_car(%1, 'Again')").arg(car)));
    m_client->exec(QStringLiteral("rollback"));

    m_client->exec(QStringLiteral("begin"));
    const QString paid = m_client->scalar(QStringLiteral("select min(carid) from vw_hb_needsrelease"));
    // A long full name is accepted; the release moves the car out of Needs Release into Need
    // Transport with its release date set.
    m_client->exec(QStringLiteral("call USP_HB_RELEASE_CAR(%1, 'A Very Long Full Name Of Somebody')").arg(paid));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_needsrelease where carid = ") + paid),
             QStringLiteral("0"));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_needtransport where vehiclerelease_date "
                                             "is not null and carid = ") +
                              paid),
             QStringLiteral("1"));
    m_client->exec(QStringLiteral("rollback"));
}

void tst_schema::placeBidRaisesTheHighBid()
{
    m_client->exec(QStringLiteral("begin"));
    const QString car = m_client->scalar(QStringLiteral("select min(carid) from vw_hb_live where highbid > 0"));
    // 500 above the current bid, so the bid must be accepted.
    const int bid = m_client->scalar(QStringLiteral("select bidcurbid + 500 from cars where carid = ") + car).toInt();
    const auto out =
        m_client->query(QStringLiteral("call CARROWEN.PLACEBID(11005, %1, %2, 0, 0, 0, '', null, null, null, "
                                       "null, null, null)")
                            .arg(car)
                            .arg(bid));
    QCOMPARE(out.size(), 1);
    // The call returns one row of output parameters; the last is the return value, 1 for success.
    QCOMPARE(out.first().last(), QStringLiteral("1")); // RRETVAL
    // The bidder and the amount become the car's high bid: a current bid of 3000, say, must leave
    // '11005/3500'.
    QCOMPARE(m_client->scalar(QStringLiteral("select biduserid || '/' || bidcurbid from cars where carid = ") + car),
             QStringLiteral("11005/%1").arg(bid));
    // a lower bid is refused with a message, nothing changes
    const auto low = m_client->query(QStringLiteral("call placebid(11006, %1, 10, 0, 0, 0, '', null, null, null, null, "
                                                    "null, null)")
                                         .arg(car));
    // A bid of 10 is below the high bid: the return value is not 1, and the second-to-last output
    // parameter carries a message.
    QVERIFY(low.first().last().toInt() != 1);
    QVERIFY(!low.first().at(low.first().size() - 2).isEmpty());
    // a closed auction takes no outside bids
    const QString closed = m_client->scalar(QStringLiteral("select min(carid) from vw_hb_unawarded"));
    // A closed auction refuses even a bid of 99999.
    QVERIFY(
        m_client
            ->query(QStringLiteral("call placebid(11006, %1, 99999, 0, 0, 0, '', null, null, null, null, null, null)")
                        .arg(closed))
            .first()
            .last()
            .toInt() != 1);
    m_client->exec(QStringLiteral("rollback"));
}

void tst_schema::startAndResetAuction()
{
    m_client->exec(QStringLiteral("begin"));
    // A Pre-Sale car that has no opening time yet.
    const QString car =
        m_client->scalar(QStringLiteral("select min(carid) from vw_hb_presale where lotopendatetime is null"));
    // Opening one hour ago and closing in three days puts the lot inside the Live window at once;
    // the times go in as text.
    auto out = m_client->query(QStringLiteral("call CARROWEN.USP_CW_START_AUCTION(%1, to_char(localtimestamp(0) - "
                                              "interval '1 hour', 'YYYY-MM-DD HH24:MI:SS'), "
                                              "to_char(localtimestamp(0) + interval '3 days', 'YYYY-MM-DD "
                                              "HH24:MI:SS'), 'Live', '2500', '50', 236, 'admin', "
                                              "'go', null, null)")
                                   .arg(car));
    QCOMPARE(out.first().last(), QStringLiteral("1"));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_live where carid = ") + car),
             QStringLiteral("1"));
    // a reserve typed as text that is no number is refused, not raised
    out = m_client->query(QStringLiteral("call usp_cw_start_auction(%1, '2030-01-01 10:00:00', '2030-01-02 10:00:00', "
                                         "'Live', 'abc', '50', 236, 'admin', "
                                         "'', null, null)")
                              .arg(car));
    // A reserve of 'abc' yields a negative return value instead of an exception, so the
    // transaction stays usable for the reset.
    QVERIFY(out.first().last().toInt() < 0);
    // The reset returns the car to Pre-Sale and writes the reason into car_history.
    m_client->exec(QStringLiteral("call CARROWEN.USP_CW_RESET_CAR(%1, 236, 'admin', 'Reset: test')").arg(car));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from vw_hb_presale where carid = ") + car),
             QStringLiteral("1"));
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from car_history where reasonforrerurn = 'Reset: test'")),
             QStringLiteral("1"));
    m_client->exec(QStringLiteral("rollback"));
}

void tst_schema::vehicleChangesAreLogged()
{
    m_client->exec(QStringLiteral("begin"));
    // set local lasts until the end of the transaction and overrides the session's user 900 and
    // name admin, so the log must show 901 and sales.
    m_client->exec(QStringLiteral("set local hb.app_user_id = '901'; set local hb.app_user_name = 'sales'"));
    // needs_attention is assigned its own value, so only mileage changes and gets logged.
    m_client->exec(
        QStringLiteral("update cars set mileage = 12345, needs_attention = needs_attention where carid = 200010"));
    const auto rows = m_client->query(QStringLiteral("select userid, username, edittype, notes from hb_translog t "
                                                     "where t.fk_id = 200010 and upper(t.fk_type) = 'CARS' "
                                                     "order by t.ddate desc, t.id desc"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().mid(0, 3),
             (QStringList{QStringLiteral("901"), QStringLiteral("sales"), QStringLiteral("UPD")}));
    // The note names the changed column and ends with the new value after '->'; the unchanged
    // needs_attention is not listed.
    QVERIFY(rows.first().at(3).startsWith(QStringLiteral("mileage: ")));
    QVERIFY(rows.first().at(3).endsWith(QStringLiteral("-> 12345")));
    // an update that changes nothing writes no log row
    m_client->exec(QStringLiteral("update cars set mileage = 12345 where carid = 200010"));
    // Still a single log row for the car after the update that changed nothing.
    QCOMPARE(m_client->scalar(QStringLiteral("select count(*) from hb_translog where fk_id = 200010")),
             QStringLiteral("1"));
    // a negated reserve is a change that needs approval
    m_client->exec(QStringLiteral("update cars set lotreserveprice = 900 where carid = 200010"));
    // Setting 900 and then -1500 ends as 1500/900/1: the reserve is stored positive, the earlier
    // 900 is kept in orig_lotreserveprice and needs_attention is set.
    m_client->exec(QStringLiteral("update cars set lotreserveprice = -1500 where carid = 200010"));
    QCOMPARE(m_client->scalar(
                 QStringLiteral("select lotreserveprice || '/' || orig_lotreserveprice || '/' || needs_attention "
                                "from cars where carid = 200010")),
             QStringLiteral("1500/900/1"));
    m_client->exec(QStringLiteral("rollback"));
}

void tst_schema::emailUserFollowsEmail()
{
    m_client->exec(QStringLiteral("begin"));
    // Changing email copies it into email_user.
    m_client->exec(QStringLiteral("update users set email = 'new@example.com' where userid = 11003"));
    QCOMPARE(m_client->scalar(QStringLiteral("select email_user from users where userid = 11003")),
             QStringLiteral("new@example.com"));
    // Once email_user holds a value of its own, a later email change leaves it alone.
    m_client->exec(QStringLiteral("update users set email_user = 'own@example.com' where userid = 11003"));
    m_client->exec(QStringLiteral("update users set email = 'newer@example.com' where userid = 11003"));
    QCOMPARE(m_client->scalar(QStringLiteral("select email_user from users where userid = 11003")),
             QStringLiteral("own@example.com"));
    m_client->exec(QStringLiteral("rollback"));
}

QTEST_GUILESS_MAIN(tst_schema)
#include "tst_schema.moc"
