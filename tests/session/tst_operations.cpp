// The query conventions and the session module's common operations against the real haulbook-server on
// the shared test cluster (and a loopback SMTP server for e-mail).
#include "../common/SmtpServer.h"
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMain.h"
#include "session/MailSender.h"
#include "session/QueryConventions.h"
#include "session/SettingsTransfer.h"
#include "session/SqlText.h"

#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"

#include <QAction>
#include <QMenu>

namespace {

// Fixture rows of these tests carry these keys, far from the demo data.
constexpr qint64 kCarId = 990731;
// The assignment key has the same value as the car key; each table's fixture rows are told apart
// by their own column.
constexpr qint64 kAssignmentId = 990731;
// String type of the canned-text fixture rows in cw_string, which cleanFixtures removes again.
constexpr int kMenuStringType = 9907;
// Value name of the userSettings fixtures; the test also looks it up in lower case.
const QString kSettingName = QStringLiteral("OPS_TEST_VALUE");

using hbtest::kMainAdmin;
using hbtest::kPrairieAdjuster;
using hbtest::Login;
using hbtest::setLogin;

// Picks one value from each row; a row too short for index adds an empty string, as
// QStringList::value does.
QStringList column(const QList<QStringList>& rows, int index = 0)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.value(index);
    return out;
}

// The decoded parts of a multipart/mixed message: headers (lower-case names) and body of each part.
struct MimePart
{
    QMap<QString, QString> headers;
    QByteArray body;
};

// Splits a header block on LF and drops every CR, so blocks with CRLF or LF line ends both parse;
// blank lines are skipped.
QMap<QString, QString> parseHeaders(const QByteArray& block)
{
    QMap<QString, QString> headers;
    QString last;
    for (const QByteArray& raw : block.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        if (line.isEmpty())
            continue;
        // A line starting with a space or tab continues the previous header and is appended with
        // its leading white space, e.g. "Subject: Hi" followed by " there" gives "Hi there".
        // Without an earlier header, such a line is read as a header of its own.
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !last.isEmpty()) {
            headers[last] += line;
            continue;
        }
        // The name is lower-cased, and the value is everything after the first colon, trimmed, so
        // a Date value keeps the colons in its time. A repeated header keeps its last value.
        last = line.section(u':', 0, 0).toLower();
        headers[last] = line.section(u':', 1).trimmed();
    }
    return headers;
}

// The parts between "--boundary" lines (boundary without the dashes).
QList<MimePart> mimeParts(const QByteArray& data, const QByteArray& boundaryName)
{
    // Each part runs from just after a "--boundary" CRLF line to the next CRLF followed by
    // "--boundary". That search also finds the closing "--boundary--", so the last part ends
    // there.
    const QByteArray boundary = "--" + boundaryName;
    QList<MimePart> parts;
    qsizetype from = data.indexOf(QByteArray(boundary + "\r\n"));
    while (from >= 0) {
        const qsizetype start = from + boundary.size() + 2;
        const qsizetype next = data.indexOf(QByteArray("\r\n" + boundary), start);
        // If no further delimiter follows, the unterminated part is dropped.
        if (next < 0)
            break;
        const QByteArray chunk = data.mid(start, next - start);
        // The headers end at the first empty line, and the body is the rest of the chunk.
        const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
        parts.append({parseHeaders(chunk.left(headEnd)), chunk.mid(headEnd + 4)});
        // The next search starts past the CRLF before the delimiter. The closing delimiter has
        // "--" after the boundary instead of CRLF, so it ends the loop.
        from = data.indexOf(QByteArray(boundary + "\r\n"), next + 2);
    }
    return parts;
}

// Reverses quoted-printable: "=" followed by CRLF is a soft line break and is dropped, "=" with
// two hex digits becomes that byte (e.g. "=3D" gives "="), and every other byte is copied.
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size()) {
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Replaces each UTF-8 Base64 encoded word with its decoded text and also swallows the white space
// after it, so consecutive encoded words join without a gap; text around them is kept as it is.
QString decodeEncodedWords(const QString& header)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?=\\s*"));
    QString out;
    qsizetype last = 0;
    auto it = word.globalMatch(header);
    while (it.hasNext()) {
        const auto m = it.next();
        out += header.mid(last, m.capturedStart() - last);
        out += QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1()));
        last = m.capturedEnd();
    }
    return out + header.mid(last);
}

} // namespace

// One server started in initTestCase serves most tests. Each test logs in its own session through
// loggedIn, and the owner connection seeds fixture rows and reads back what the server wrote.
class TestOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sqlHelpers_data();
    void sqlHelpers();
    void domainFilterText_data();
    void domainFilterText();
    void queryMacros_data();
    void queryMacros();
    void dateSyntax_data();
    void dateSyntax();
    void executeAndRowText();
    void trackingLogAndComments();
    void userSettings();
    void cannedTextMenu();
    void domainNames();
    void scannedFileLog();
    void vinDecode_data();
    void vinDecode();
    void zipDecode_data();
    void zipDecode();
    void settingsRoundTrip();
    void settingsDownloadRefusesForeignKeys();
    void mimeMessage();
    void mailDateHeader_data();
    void mailDateHeader();
    void mailHeaderInjection_data();
    void mailHeaderInjection();
    void sendEmail_data();
    void sendEmail();
    void heartbeatStopsOnDisconnect();

private:
    // A port of 0 means the shared server; heartbeatStopsOnDisconnect passes its own server's
    // port.
    std::unique_ptr<hb::TdmMain> loggedIn(const Login& login, quint16 port = 0);
    bool startServer(hbtest::ServerProcess& server);
    void cleanFixtures();
    // Also backs XDG_CONFIG_HOME, so program settings written by the tests live inside it.
    QTemporaryDir m_dir;
    QString m_ini;
    hbtest::ServerProcess m_server;
    std::unique_ptr<hb::db::PgConnection> m_owner;
};

bool TestOperations::startServer(hbtest::ServerProcess& server)
{
    // Short failed-login delays (50 ms, at most 100 ms) and two database workers.
    return hbtest::startOnTestCluster(server, m_dir.path(),
                                      "[login]\nfailed_delay_ms=50\nfailed_delay_max_ms=100\n[database]\nworkers=2\n");
}

void TestOperations::initTestCase()
{
    // Local settings of this test only (read once per process, so before any QSettings is made).
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    // Removes fixture rows left by an earlier run before anything reads them.
    cleanFixtures();
    QVERIFY2(startServer(m_server), qPrintable(m_server.log()));
}

void TestOperations::cleanupTestCase()
{
    cleanFixtures();
    m_server.stop();
}

void TestOperations::cleanFixtures()
{
    // Covers every fixture row of this file: rows keyed by the car, assignment and string-type
    // constants, and settings whose names begin with OPS_TEST or contain the OpsTest settings key,
    // as userSettings and settingsRoundTrip write them.
    m_owner->exec(QStringLiteral("delete from tracking_log where carid = %1;"
                                 "delete from pl_inventory_comment where assignment_id = %2;"
                                 "delete from app_scanned_images where car_id = %1;"
                                 "delete from cw_string where stringtype = %3;"
                                 "delete from app_user_settings where value_name like 'OPS\\_TEST%%'"
                                 " or value_name like '%%\\OpsTest%%';")
                      .arg(kCarId)
                      .arg(kAssignmentId)
                      .arg(kMenuStringType));
}

void TestOperations::init()
{
    // Opening the ini WriteOnly truncates it before each test, so the Mail settings and domain
    // placeholder one test writes never reach the next.
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Heartbeat and reconnect fire only once a minute, so neither runs within a test; the
    // terminate delay is 50 ms.
    f.write("[Session]\nHeartbeatMs=60000\nReconnectMs=60000\nTerminateMs=50\n");
}

std::unique_ptr<hb::TdmMain> TestOperations::loggedIn(const Login& login, quint16 port)
{
    // Uses the shared server unless a port is given.
    setLogin(login, port ? port : m_server.port());
    auto session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    session->connectToServer();
    // Waits up to 30 seconds; a timeout or an ending session gives nullptr.
    if (!QTest::qWaitFor([&] { return session->sessionReady() || session->ending(); }, 30000) || session->ending())
        return nullptr;
    return session;
}

void TestOperations::sqlHelpers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // "!" + message part: raises
    // Quoting doubles every apostrophe and wraps the result in apostrophes, so the input's doubled
    // apostrophes become four.
    QTest::newRow("quote") << "quote"
                           << "O'Brien's ''car''"
                           << "'O''Brien''s ''''car'''''";
    QTest::newRow("quote empty") << "quote"
                                 << ""
                                 << "''";
    // Surrounding spaces are trimmed before the whole number is checked.
    QTest::newRow("integer") << "integer"
                             << " 42 "
                             << "42";
    QTest::newRow("negative integer") << "integer"
                                      << "-7"
                                      << "-7";
    // Anything beyond the number is refused, and the message names the input.
    QTest::newRow("integer with text") << "integer"
                                       << "4 or 1=1"
                                       << "!\"4 or 1=1\" is not a valid whole number.";
    QTest::newRow("integer empty") << "integer"
                                   << ""
                                   << "!is not a valid whole number";
    QTest::newRow("decimal") << "number"
                             << "3.25"
                             << "3.25";
    QTest::newRow("number with text") << "number"
                                      << "1); delete from cars; --"
                                      << "!is not a valid number";
    // A value too large to be finite is refused as well.
    QTest::newRow("number infinite") << "number"
                                     << "1e999"
                                     << "!is not a valid number";
    QTest::newRow("like") << "like"
                          << "50%_off\\"
                          << "'50\\%\\_off\\\\'";
    // A schema-qualified name with a dot passes unchanged; spaces or a semicolon make the name
    // invalid.
    QTest::newRow("object name") << "object"
                                 << "carrowen.vw_hb_cars_entered_wmqy"
                                 << "carrowen.vw_hb_cars_entered_wmqy";
    QTest::newRow("object name with SQL") << "object"
                                          << "cars D; drop table cars"
                                          << "!Invalid object name";
}

void TestOperations::sqlHelpers()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString actual;
    try {
        // Any kind other than the four named ones goes to sqlObjectName.
        if (kind == u"quote")
            actual = hb::sqlQuote(input);
        else if (kind == u"integer")
            actual = hb::sqlIntegerText(input);
        else if (kind == u"number")
            actual = hb::sqlNumberText(input);
        else if (kind == u"like")
            actual = hb::sqlLikeLiteral(input);
        else
            actual = hb::sqlObjectName(input);
    } catch (const hb::HbError& e) {
        // A raised HbError becomes "!" plus its message, so both outcomes compare as text.
        actual = u'!' + e.message();
    }
    // Expected failures are matched only on the marker and a part of the message.
    if (expected.startsWith(u'!'))
        QVERIFY2(actual.startsWith(u'!') && actual.contains(expected.mid(1)), qPrintable(actual));
    else
        QCOMPARE(actual, expected);
}

void TestOperations::domainFilterText_data()
{
    QTest::addColumn<QString>("loginDomain");
    QTest::addColumn<int>("domainId");
    QTest::addColumn<bool>("includeZero");
    QTest::addColumn<QString>("expected");
    // The main domain, in any letter case, gets the range 1 to 190, or 0 to 190 when zero is asked
    // for.
    QTest::newRow("main") << "MAIN" << 2 << false << "DomainID between 1 and 190";
    QTest::newRow("main with zero") << "main" << 2 << true << "DomainID between 0 and 190";
    // Other domains get an equality on their own id and ignore the zero flag.
    QTest::newRow("other domain") << "PRAIRIEINS" << 3 << false << "DomainID=3";
    QTest::newRow("other domain, zero asked") << "PRAIRIEINS" << 3 << true << "DomainID=3";
    // A name that merely begins with MAIN is treated as another domain.
    QTest::newRow("name only like main") << "MAINLAND" << 9 << true << "DomainID=9";
}

void TestOperations::domainFilterText()
{
    QFETCH(QString, loginDomain);
    QFETCH(int, domainId);
    QFETCH(bool, includeZero);
    QFETCH(QString, expected);
    QCOMPARE(hb::domainFilter(QStringLiteral("DomainID"), includeZero, loginDomain, domainId), expected);
}

void TestOperations::queryMacros_data()
{
    QTest::addColumn<bool>("mainUser");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("security");  // empty: the default
    QTest::addColumn<QString>("subFilter"); // empty: the default
    QTest::addColumn<QString>("table");     // empty: no table macro
    QTest::addColumn<QStringList>("expected");
    // The server sees :Security and :SubFilter replaced with condition texts; an empty column
    // selects the default text.
    const QString byDomain = QStringLiteral("select DomainID from Domain where :Security and :SubFilter order by 1");
    // With the defaults, the main admin sees the range 1 to 190, which in the demo data means ids
    // 1 to 8.
    QTest::newRow("main user, defaults") << true << byDomain << QString() << QString() << QString()
                                         << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
    QTest::newRow("other domain, defaults")
        << false << byDomain << QString() << QString() << QString() << QStringList{"3"};
    // The sub-filter replaces :SubFilter. LABELS is domain 199, outside the security range, so
    // only RENTFLEET remains.
    QTest::newRow("main user, sub-filter")
        << true << byDomain << QString() << "(ShortName in ('RENTFLEET','LABELS'))" << QString() << QStringList{"4"};
    // The screen's own security text replaces the default and reaches 199, beyond the main range.
    QTest::newRow("screen's own security")
        << false << byDomain << "DomainID between 198 and 199" << QString() << QString() << QStringList{"199"};
    // :table becomes Domain, and the other-domain security keeps only row 3.
    QTest::newRow("table macro") << false
                                 << "select D.DomainID from :table D where :Security and D.ShortName <> ':SubFilter'"
                                 << QString() << QString() << "Domain" << QStringList{"3"};
}

void TestOperations::queryMacros()
{
    QFETCH(bool, mainUser);
    QFETCH(QString, sql);
    QFETCH(QString, security);
    QFETCH(QString, subFilter);
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    // No dialog is expected here, so verify() at the end fails if any was shown.
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(mainUser ? kMainAdmin : kPrairieAdjuster);
    QVERIFY(session);
    hb::ClientDataset ds(session->socket());
    ds.setSql(sql);
    hb::setQueryMacros(ds, security, subFilter);
    if (!table.isEmpty())
        hb::setTableMacro(ds, table);
    // The server runs the statement with the macro texts in place: the rows show which condition ran.
    ds.open();
    QStringList ids;
    for (ds.first(); !ds.eof(); ds.next())
        ids << ds.field(0).asString();
    QCOMPARE(ids, expected);
    // The macro texts are written into the statement itself, so no bind values remain.
    QVERIFY(ds.bindValues().isEmpty());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::dateSyntax_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // as PostgreSQL prints it, empty = NULL
    // A value with a time of day becomes a To_Date call with an explicit format.
    QTest::newRow("time of day") << QDateTime(QDate(2026, 12, 13), QTime(10, 5, 7))
                                 << "To_Date('13-Dec-2026 10:05:07','DD-MON-YYYY HH24:MI:SS')"
                                 << "2026-12-13 10:05:07";
    // Midnight gives the date alone, as a quoted literal.
    QTest::newRow("whole date") << QDateTime(QDate(2026, 2, 3), QTime(0, 0)) << "'03-Feb-2026'"
                                << "2026-02-03 00:00:00";
    // The zero date, 30 December 1899 at midnight, gives Null and is stored as NULL.
    QTest::newRow("zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << "Null"
                          << "";
}

void TestOperations::dateSyntax()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    // The syntax helper belongs to the session's socket and takes the field name along with the
    // value.
    QCOMPARE(session->socket()->dateSyntax(QStringLiteral("ADDED_DATE"), value), text);
    // A generated change statement with that text is understood by the server.
    m_owner->exec(QStringLiteral("delete from tracking_log where carid = %1;"
                                 "insert into tracking_log (carid, cmts) values (%1, 'date syntax');")
                      .arg(kCarId));
    hb::ClientDataset ds(session->socket());
    ds.setSql(QStringLiteral("select ID, ADDED_DATE from tracking_log where carid = :car"));
    ds.setParamInteger(QStringLiteral("car"), kCarId);
    // The update table and prime field let post build an UPDATE on tracking_log keyed by ID.
    ds.setUpdateTable(QStringLiteral("tracking_log"));
    ds.setPrimeFields({QStringLiteral("ID")});
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
    ds.edit();
    ds.fieldByName(QStringLiteral("ADDED_DATE")).setAsDateTime(value);
    // pendingStatement shows the change statement before it is sent, so the date text can be
    // checked inside it.
    QVERIFY2(ds.pendingStatement().contains(text), qPrintable(ds.pendingStatement()));
    ds.post();
    // A NULL date reads back as a null string, which the empty expected value stands for.
    QCOMPARE(m_owner->scalar(QStringLiteral("select added_date::text from tracking_log where carid = %1").arg(kCarId)),
             stored.isEmpty() ? QString() : stored);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::executeAndRowText()
{
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    // Values as text joined with commas; NULL is empty; a literal built with the quoting helper stays whole.
    QCOMPARE(session->rowAsText(QStringLiteral("select %1 as a, 2 as b, null as c from dual")
                                    .arg(hb::sqlQuote(QStringLiteral("it's; drop table cars --")))),
             QStringLiteral("it's; drop table cars --,2,"));
    // A query that returns no row gives an empty string.
    QCOMPARE(session->rowAsText(QStringLiteral("select 1 from dual where 1 = 0")), QString());
    // Reads the named columns from App_Users for the current user's id, joined the same way as
    // rowAsText.
    QCOMPARE(session->fieldValuesById(QStringLiteral("UserName, LoginDomain"), QStringLiteral("App_Users"),
                                      hb::cwUser().id()),
             QStringLiteral("admin,MAIN"));
    // An escaped LIKE pattern matches the text literally.
    const QString like = QStringLiteral("select case when %1 like %2 escape '\\' then 1 else 0 end from dual");
    // The escaped pattern matches only the literal text. "50xyoff" would match the unescaped
    // pattern, with % taking "x" and _ taking "y", but here it gives 0.
    QCOMPARE(session->rowAsText(like.arg(hb::sqlQuote(QStringLiteral("50%_off")), hb::sqlLikeLiteral("50%_off"))),
             QStringLiteral("1"));
    QCOMPARE(session->rowAsText(like.arg(hb::sqlQuote(QStringLiteral("50xyoff")), hb::sqlLikeLiteral("50%_off"))),
             QStringLiteral("0"));
    // Execute runs a statement; the server's error text comes back as an exception.
    session->execute(QStringLiteral("insert into tracking_log (carid, cmts) values (%1, 'execute')").arg(kCarId));
    // The inserted row is counted through the owner connection, not through the session.
    QCOMPARE(m_owner->scalar(
                 QStringLiteral("select count(*) from tracking_log where carid = %1 and cmts = 'execute'").arg(kCarId)),
             QStringLiteral("1"));
    QString error;
    try {
        // A statement on a missing table raises HbError carrying the server's message.
        session->execute(QStringLiteral("insert into no_such_table values (1)"));
    } catch (const hb::HbError& e) {
        error = e.message();
    }
    QVERIFY2(error.contains(QStringLiteral("no_such_table")), qPrintable(error));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::trackingLogAndComments()
{
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    // Earlier rows of the fixture car and assignment are removed, so ordering by id covers only
    // this test's rows.
    m_owner->exec(QStringLiteral("delete from tracking_log where carid = %1;"
                                 "delete from pl_inventory_comment where assignment_id = %2;")
                      .arg(kCarId)
                      .arg(kAssignmentId));
    const QString userId = QString::number(hb::cwUser().id());
    // An empty user name records the login's name; apostrophes, quotes and a comment marker are
    // stored as given.
    session->trackingLog(kCarId, QString(), QStringLiteral("Keys with O'Brien's \"yard\"; -- ok"));
    session->trackingLog(kCarId, QStringLiteral("D'Arcy"), QStringLiteral("second"));
    // Both rows carry the current user's id and an added date.
    const auto logRows = m_owner->query(
        QStringLiteral("select userid::text, username, cmts, (added_date is not null)::text from tracking_log"
                       " where carid = %1 order by id")
            .arg(kCarId));
    QCOMPARE(logRows, (QList<QStringList>{
                          {userId, "admin", "Keys with O'Brien's \"yard\"; -- ok", "true"},
                          {userId, "D'Arcy", "second", "true"},
                      }));

    // A comment of only spaces writes nothing, so three calls leave two rows.
    session->poolItemComment(kAssignmentId, QStringLiteral("   "));
    // Without a user name the login's name is used; the private flag is stored as 1 or 0.
    session->poolItemComment(kAssignmentId, QStringLiteral("It's 'private'"), QString(), true);
    session->poolItemComment(kAssignmentId, QStringLiteral("public"), QStringLiteral("O'Neil"), false);
    const auto commentRows = m_owner->query(
        QStringLiteral("select user_id::text, username, cmts, private::text, (added_date is not null)::text"
                       " from pl_inventory_comment where assignment_id = %1 order by id")
            .arg(kAssignmentId));
    QCOMPARE(commentRows, (QList<QStringList>{
                              {userId, "admin", "It's 'private'", "1", "true"},
                              {userId, "O'Neil", "public", "0", "true"},
                          }));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::userSettings()
{
    // Four fixture rows: the admin's own value, the same name for user ALL, a value with a tab
    // name, and one in another domain.
    m_owner->exec(QStringLiteral(
        "delete from app_user_settings where value_name like 'OPS\\_TEST%';"
        "insert into app_user_settings (app_name, user_name, domain_name, value_name, tab_name, value) values"
        " ('HAULBOOK', 'ADMIN', 'MAIN', 'OPS_TEST_VALUE', null, 'It''s mine'),"
        " ('HAULBOOK', 'ALL', 'MAIN', 'OPS_TEST_VALUE', null, 'for all'),"
        " ('HAULBOOK', 'ADMIN', 'MAIN', 'OPS_TEST_TABBED', 'Tab1', 'tabbed'),"
        " ('HAULBOOK', 'ADMIN', 'PRAIRIEINS', 'OPS_TEST_OTHER', null, 'other domain');"));
    hb::ScriptedDialogs dialogs;
    // Only the blank name at the end shows this information message; verify() checks that it
    // appeared.
    dialogs.expectMessage(hb::DialogKind::Information, QStringLiteral("You are trying to get Blank User Setting!!!"));
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    // The name is found regardless of case, and the admin's own row wins over the ALL row.
    QCOMPARE(session->userSetting(kSettingName.toLower()), QStringLiteral("It's mine"));
    // A second argument names another user, here ALL.
    QCOMPARE(session->userSetting(kSettingName, QStringLiteral("all")), QStringLiteral("for all"));
    // A row with a tab name is not found when no tab is given.
    QCOMPARE(session->userSetting(QStringLiteral("OPS_TEST_TABBED")), QString());
    // A row from another domain is not visible to a main-domain login.
    QCOMPARE(session->userSetting(QStringLiteral("OPS_TEST_OTHER")), QString());
    // A value name with apostrophes is a name, not SQL.
    QCOMPARE(session->userSetting(QStringLiteral("x' or value_name like 'OPS%")), QString());
    QCOMPARE(session->userSetting(QStringLiteral("  ")), QString());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::cannedTextMenu()
{
    // Two canned texts, one of whose captions contains an ampersand.
    m_owner->exec(QStringLiteral("delete from cw_string where stringtype = %1;"
                                 "insert into cw_string (stringtype, sdesc, svalue) values"
                                 " (%1, 'Keys & remotes', 'Keys and remotes handed over.'),"
                                 " (%1, 'Called buyer', 'Called buyer, left message.');")
                      .arg(kMenuStringType));
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    QMenu menu;
    QStringList clicked;
    // Each row becomes one action, with sDesc as its caption and sValue as the text handed to the
    // callback; the return value counts the actions added.
    const int added = session->fillCannedTextMenu(
        QStringLiteral("Select sDesc, sValue from CW_String Where StringType=%1 Order by ID").arg(kMenuStringType),
        &menu, [&](QAction* a) { clicked << a->data().toString(); });
    QCOMPARE(added, 2);
    const QList<QAction*> actions = menu.actions();
    QCOMPARE(actions.size(), 2);
    // The ampersand is doubled in the text, so it shows as a character rather than as a shortcut
    // marker; iconText keeps the caption unchanged.
    QCOMPARE(actions[0]->text(), QStringLiteral("Keys && remotes"));
    QCOMPARE(actions[0]->iconText(), QStringLiteral("Keys & remotes"));
    QCOMPARE(actions[0]->toolTip(), QStringLiteral("Keys and remotes handed over."));
    QCOMPARE(actions[1]->statusTip(), QStringLiteral("Called buyer, left message."));
    // The callback receives each triggered action's value, in the order the actions are triggered.
    actions[1]->trigger();
    actions[0]->trigger();
    QCOMPARE(clicked, (QStringList{"Called buyer, left message.", "Keys and remotes handed over."}));

    // The demo's vehicle comments come in ID order.
    QMenu vehicle;
    // An empty callback is allowed; the captions follow the query's ID order.
    session->fillCannedTextMenu(QStringLiteral("Select sDesc, sValue from CW_String Where StringType=3 Order by ID"),
                                &vehicle, {});
    QStringList captions;
    for (QAction* a : vehicle.actions())
        captions << a->iconText();
    QCOMPARE(captions, column(m_owner->query(QStringLiteral("select sdesc from cw_string where stringtype = 3"
                                                            " order by id"))));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::domainNames()
{
    hb::ScriptedDialogs dialogs;
    {
        // The enclosing block ends the admin session before the ini is changed and the second
        // login starts.
        auto session = loggedIn(kMainAdmin);
        QVERIFY(session);
        QCOMPARE(session->domainName(3), QStringLiteral("prairie-mutual.haulbook.test"));
        QCOMPARE(session->domainName(2), QStringLiteral("www.haulbook.test"));
        // Domain 199 lies outside the main range, so the lookup gives the placeholder text.
        QCOMPARE(session->domainName(199), QStringLiteral("<Bad Domain>")); // outside the main domain's range
    }
    // Another login sees its own domain only; the placeholder comes from the settings.
    hb::desktop::IniFile ini(m_ini);
    // The placeholder is read from Session/UnknownDomainName; init rewrites the ini before the
    // next test.
    ini.setValue(QStringLiteral("Session"), QStringLiteral("UnknownDomainName"), QStringLiteral("(no such company)"));
    QVERIFY(ini.save());
    auto session = loggedIn(kPrairieAdjuster);
    QVERIFY(session);
    QCOMPARE(session->domainName(3), QStringLiteral("prairie-mutual.haulbook.test"));
    // The customer login cannot see domain 2, so it gets the configured placeholder.
    QCOMPARE(session->domainName(2), QStringLiteral("(no such company)"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::scannedFileLog()
{
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    // Clears earlier rows of the fixture car.
    m_owner->exec(QStringLiteral("delete from app_scanned_images where car_id = %1").arg(kCarId));
    // The text values are stored upper-cased, together with the application name, the login domain
    // and the user, and the action date is set.
    session->logScannedFile(QStringLiteral("Upload"), kCarId, QStringLiteral("Photo"),
                            QStringLiteral("front o'side.jpg"), 1234, QStringLiteral("cars/990731"),
                            QStringLiteral("img"));
    QCOMPARE(m_owner->query(QStringLiteral("select app_name, domain_name, user_name, action, file_type, file_name,"
                                           " file_size::text, directory, directory_prefix,"
                                           " (action_date is not null)::text"
                                           " from app_scanned_images where car_id = %1")
                                .arg(kCarId)),
             (QList<QStringList>{{"HAULBOOK", "MAIN", "ADMIN", "UPLOAD", "PHOTO", "FRONT O'SIDE.JPG", "1234",
                                  "CARS/990731", "IMG", "true"}}));
    // A failing insert (file type too long for its column) is logged, not raised.
    const bool logging = hb::UCL::debugLogging();
    hb::UCL::setDebugLogging(true);
    // A 200-character file type does not fit its column, so the insert fails.
    session->logScannedFile(QStringLiteral("Delete"), kCarId, QString(200, u'x'), QStringLiteral("a.jpg"), 1,
                            QStringLiteral("dir"), QString());
    hb::UCL::setDebugLogging(logging);
    // The failure is logged with the car id and not raised, and the row count stays at one.
    QVERIFY2(hb::UCL::lastLogLine().startsWith(QStringLiteral("Failed to log the file upload operation...: 990731, ")),
             qPrintable(hb::UCL::lastLogLine()));
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_scanned_images where car_id = %1").arg(kCarId)),
             QStringLiteral("1"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::vinDecode_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("vin");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("make");
    // A valid number decodes with code 0 and the make.
    QTest::newRow("decoded") << true << "1HGCM82633A004352" << 0 << "Honda";
    // One changed digit fails the check-digit test with code 3; a number that is too short gives
    // code 1.
    QTest::newRow("check digit wrong") << true << "1HGCM82643A004352" << 3 << QString();
    QTest::newRow("too short") << true << "1HGCM8263" << 1 << QString();
    // An unconnected session gives -1. Every case still carries a message, and no dialog is shown.
    QTest::newRow("no connection") << false << "1HGCM82633A004352" << -1 << QString();
}

void TestOperations::vinDecode()
{
    QFETCH(bool, connected);
    QFETCH(QString, vin);
    QFETCH(int, code);
    QFETCH(QString, make);
    hb::ScriptedDialogs dialogs;
    // The unconnected case builds the session without calling connectToServer.
    auto session = connected ? loggedIn(kMainAdmin) : std::make_unique<hb::TdmMain>(nullptr, m_ini);
    QVERIFY(session);
    const hb::ParamList reply = session->decodeVin(vin);
    QCOMPARE(reply.paramByName(QStringLiteral("Code")).asInteger(), qint64(code));
    QVERIFY(!reply.paramByName(QStringLiteral("Message")).asString().isEmpty());
    if (!make.isEmpty())
        QCOMPARE(reply.paramByName(QStringLiteral("Make")).asString(), make);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::zipDecode_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QStringList>("place"); // city, county, state; empty: the failure message
    QTest::newRow("known") << true << "80202" << QStringList{"Denver", "Denver", "CO"};
    // A ZIP+4 code with its suffix is accepted.
    QTest::newRow("ZIP+4") << true << "80903-1234" << QStringList{"Colorado Springs", "El Paso", "CO"};
    QTest::newRow("unknown") << true << "00000" << QStringList();
    QTest::newRow("no connection") << false << "80202" << QStringList();
}

void TestOperations::zipDecode()
{
    QFETCH(bool, connected);
    QFETCH(QString, zip);
    QFETCH(QStringList, place);
    hb::ScriptedDialogs dialogs;
    // Every failure, including having no connection, shows this information message and yields
    // three empty strings.
    if (place.isEmpty())
        dialogs.expectMessage(hb::DialogKind::Information, QStringLiteral("Cannot decode ZIP: ") + zip);
    auto session = connected ? loggedIn(kMainAdmin) : std::make_unique<hb::TdmMain>(nullptr, m_ini);
    QVERIFY(session);
    const hb::TdmMainBASE::ZipPlace result = session->decodeZip(zip);
    const QStringList expected = place.isEmpty() ? QStringList{QString(), QString(), QString()} : place;
    QCOMPARE((QStringList{result.city, result.county, result.state}), expected);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::settingsRoundTrip()
{
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin);
    QVERIFY(session);
    // The settings root is built from the executable's file name, and the test key sits one level
    // below it.
    const QString root = QStringLiteral("Software\\Carrowen\\") + hb::desktop::executableFileName();
    const QString key = root + QStringLiteral("\\OpsTest");
    {
        // Each block drops its settings object before the session reads or writes the same store.
        auto s = hb::desktop::programSettings();
        s->remove(QStringLiteral("OpsTest"));
        s->remove(QStringLiteral("OpsTestSibling"));
        s->setValue(QStringLiteral("OpsTest/Width"), QStringLiteral("120"));
        s->setValue(QStringLiteral("OpsTest/Owner"), QStringLiteral("O'Brien"));
        s->setValue(QStringLiteral("OpsTest/Columns/Filter"), QStringLiteral("a=b"));
        s->setValue(QStringLiteral("OpsTest/Columns/Deep/Order"), QStringLiteral("3,1,2"));
        s->setValue(QStringLiteral("OpsTestSibling/Keep"), QStringLiteral("local"));
    }
    // A recursive upload writes one REGISTRY row for each key holding values: the key itself,
    // Columns and Columns\Deep. OpsTestSibling is not below the key and is not sent.
    QVERIFY(session->uploadSettings(key, true));
    QCOMPARE(column(m_owner->query(QStringLiteral("select value_name from app_user_settings where tab_name = 'REGISTRY'"
                                                  " and user_name = 'ADMIN' and value_name like $1 order by 1"),
                                   {QStringLiteral("%\\OpsTest%")})),
             (QStringList{key, key + "\\Columns", key + "\\Columns\\Deep"}));
    // The server's copy changes; the download replaces the local subtree's values.
    QCOMPARE(m_owner
                 ->query(QStringLiteral("update app_user_settings set value = 'Filter=changed' where value_name = $1"
                                        " and tab_name = 'REGISTRY' returning 1"),
                         {key + QStringLiteral("\\Columns")})
                 .size(),
             1);
    {
        auto s = hb::desktop::programSettings();
        // The local subtree is removed, and the sibling is set again.
        s->remove(QStringLiteral("OpsTest"));
        s->setValue(QStringLiteral("OpsTestSibling/Keep"), QStringLiteral("local"));
    }
    // Not recursive: the key itself only.
    QVERIFY(session->downloadSettings(key, false));
    {
        auto s = hb::desktop::programSettings();
        // A non-recursive download brings back only the key's own values, not those of Columns.
        QCOMPARE(s->value(QStringLiteral("OpsTest/Owner")).toString(), QStringLiteral("O'Brien"));
        QVERIFY(!s->contains(QStringLiteral("OpsTest/Columns/Filter")));
    }
    // A recursive download restores every level, including the changed Filter, and the sibling
    // outside the subtree keeps its local value.
    QVERIFY(session->downloadSettings(key, true));
    {
        auto s = hb::desktop::programSettings();
        QCOMPARE(s->value(QStringLiteral("OpsTest/Width")).toString(), QStringLiteral("120"));
        QCOMPARE(s->value(QStringLiteral("OpsTest/Owner")).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(s->value(QStringLiteral("OpsTest/Columns/Filter")).toString(), QStringLiteral("changed"));
        QCOMPARE(s->value(QStringLiteral("OpsTest/Columns/Deep/Order")).toString(), QStringLiteral("3,1,2"));
        QCOMPARE(s->value(QStringLiteral("OpsTestSibling/Keep")).toString(), QStringLiteral("local"));
    }
    // Keys outside the settings root, unsafe paths and keys that do not exist are refused.
    QVERIFY(!session->uploadSettings(QStringLiteral("Software\\Other\\Program"), true));
    QVERIFY(!session->downloadSettings(QStringLiteral("Software\\Other\\Program"), true));
    // A path that climbs out with ".." is refused.
    QVERIFY(!session->downloadSettings(key + QStringLiteral("\\..\\..\\Other"), true));
    QVERIFY(!session->uploadSettings(root + QStringLiteral("\\NoSuchKey"), true));
    QVERIFY(!session->downloadSettings(root + QStringLiteral("\\NoSuchKey"), true));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestOperations::settingsDownloadRefusesForeignKeys()
{
    // A reply that names keys beside or above the requested one (a faulty or hostile server) writes only
    // what lies below the requested key.
    QSettings s(m_dir.filePath(QStringLiteral("download.ini")), QSettings::IniFormat);
    const QString key = QStringLiteral("Software\\Carrowen\\prog\\Grids");
    hb::ParamList reply;
    reply.addString(key, QStringLiteral("A=1"));
    // Values are CRLF-separated name=value lines, and the name ends at the first "=", so "C=x=y"
    // stores "x=y".
    reply.addString(key + QStringLiteral("\\Sub"), QStringLiteral("B=2\r\nC=x=y"));
    reply.addString(QStringLiteral("Software\\Carrowen\\prog\\GridsOther"), QStringLiteral("D=3"));
    reply.addString(QStringLiteral("Software\\Carrowen\\prog"), QStringLiteral("E=4"));
    reply.addString(key + QStringLiteral("\\..\\Escape"), QStringLiteral("F=5"));
    reply.addString(key + QStringLiteral("\\Sub2"), QStringLiteral("../G=6\r\nH=7"));
    QStringList refused;
    // Three entries are applied (the key, Sub and Sub2). Four are refused: GridsOther, which only
    // shares the prefix, the parent key, the ".." path and the "../G" value name.
    QCOMPARE(hb::applySettingsDownload(s, QStringLiteral("Grids"), key, true, reply, &refused), 3);
    QCOMPARE(refused.size(), 4);
    QStringList keys = s.allKeys();
    keys.sort();
    // Keys are written under the "Grids" group that was passed in, not under the registry path.
    QCOMPARE(keys, (QStringList{"Grids/A", "Grids/Sub/B", "Grids/Sub/C", "Grids/Sub2/H"}));
    QCOMPARE(s.value(QStringLiteral("Grids/Sub/C")).toString(), QStringLiteral("x=y"));
}

void TestOperations::mimeMessage()
{
    QFile a(m_dir.filePath(QStringLiteral("photo 1.jpg")));
    QVERIFY(a.open(QIODevice::WriteOnly));
    // 1000 bytes that cover every byte value, so base64 has to carry all of them.
    QByteArray binary;
    for (int i = 0; i < 1000; ++i)
        binary += char(i % 256);
    a.write(binary);
    a.close();
    hb::MailMessage m;
    m.from = QStringLiteral("Title Desk <titles@haulbook.test>");
    m.to = QStringLiteral("\"Smith, Ann\" <ann@example.test>; bob@example.test");
    m.bcc = QStringLiteral("hidden@example.test");
    m.subject = QStringLiteral("Title for O'Brien — № 5");
    m.body =
        QStringLiteral("Dear Ann,\n.\nthe title is here: Ünïcode and a line of %1 characters.").arg(QString(100, u'x'));
    m.attachments = {a.fileName()};
    // A fixed boundary, so the parts can be found with it.
    const QByteArray data = hb::buildMimeMessage(m, QDateTime::currentDateTime(), "BOUNDARY42");
    // Every line stays within 78 characters, so the long body line has to be folded.
    for (const QByteArray& line : data.split('\n'))
        QVERIFY2(line.size() <= 78, line.constData());
    const qsizetype split = data.indexOf("\r\n\r\n");
    const QMap<QString, QString> headers = parseHeaders(data.left(split));
    // Recipients separated by ";" are written with commas, and the quoted display name keeps its
    // comma.
    QCOMPARE(headers.value("to"), QStringLiteral("\"Smith, Ann\" <ann@example.test>, bob@example.test"));
    QCOMPARE(decodeEncodedWords(headers.value("subject")), m.subject);
    // Bcc appears neither as a header nor anywhere in the data, while mailRecipients still lists
    // it for the envelope.
    QVERIFY(!headers.contains("bcc"));
    QVERIFY(!data.contains("hidden@example.test"));
    QCOMPARE(hb::mailRecipients(m), (QStringList{"ann@example.test", "bob@example.test", "hidden@example.test"}));
    QCOMPARE(headers.value("content-type"), QStringLiteral("multipart/mixed; boundary=\"BOUNDARY42\""));
    QVERIFY(data.endsWith("--BOUNDARY42--\r\n"));
    const QList<MimePart> parts = mimeParts(data, "BOUNDARY42");
    // Two parts: the text body and the single attachment.
    QCOMPARE(parts.size(), 2);
    // Long lines are folded softly, the lone dot line survives, non-ASCII text is UTF-8.
    QString expectedBody = m.body;
    // The body's LF line ends are sent as CRLF.
    expectedBody.replace(u'\n', QStringLiteral("\r\n"));
    QCOMPARE(QString::fromUtf8(decodeQuotedPrintable(parts[0].body)), expectedBody);
    // A file name containing a space is quoted in the disposition.
    QCOMPARE(parts[1].headers.value("content-disposition"), QStringLiteral("attachment; filename=\"photo 1.jpg\""));
    QCOMPARE(QByteArray::fromBase64(parts[1].body), binary);
}

void TestOperations::mailDateHeader_data()
{
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QString>("zone");
    QTest::newRow("UTC") << 0 << "+0000";
    // The offset becomes a sign, hours and minutes: 5 h 30 min east gives +0530, and 7 h west
    // gives -0700.
    QTest::newRow("east") << 5 * 3600 + 30 * 60 << "+0530";
    QTest::newRow("west") << -(7 * 3600) << "-0700";
}

void TestOperations::mailDateHeader()
{
    QFETCH(int, offsetSeconds);
    QFETCH(QString, zone);
    hb::MailMessage m;
    m.from = QStringLiteral("a@example.test");
    m.to = QStringLiteral("b@example.test");
    m.body = QStringLiteral("x");
    // The date has a fixed offset, so the header's zone comes from it and not from the machine.
    const QDateTime date(QDate(2026, 3, 9), QTime(14, 5, 7), Qt::OffsetFromUTC, offsetSeconds);
    const QByteArray data = hb::buildMimeMessage(m, date, "B");
    const QMap<QString, QString> headers = parseHeaders(data.left(data.indexOf("\r\n\r\n")));
    // Day name, two-digit day, month name, year, time and zone.
    QCOMPARE(headers.value("date"), QStringLiteral("Mon, 09 Mar 2026 14:05:07 ") + zone);
}

void TestOperations::mailHeaderInjection_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("refused");
    // A CRLF inside an address, and text that is not an address at all, are refused with HbError.
    QTest::newRow("line break in address") << "ann@example.test\r\nBcc: evil@example.test"
                                           << "Hi" << true;
    QTest::newRow("not an address") << "ann at example"
                                    << "Hi" << true;
    // A CRLF in the subject is not refused but turned into a space, so the Bcc text stays inside
    // the Subject line.
    QTest::newRow("line break in subject") << "ann@example.test"
                                           << "Hi\r\nBcc: evil@example.test" << false;
}

void TestOperations::mailHeaderInjection()
{
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(bool, refused);
    hb::MailMessage m;
    m.from = QStringLiteral("desk@haulbook.test");
    m.to = to;
    m.subject = subject;
    QByteArray data;
    try {
        data = hb::buildMimeMessage(m, QDateTime::currentDateTime(), "B");
    } catch (const hb::HbError& e) {
        QVERIFY(refused);
        QVERIFY(e.message().startsWith(QStringLiteral("Invalid e-mail address")));
        return;
    }
    QVERIFY(!refused);
    const QByteArray head = data.left(data.indexOf("\r\n\r\n"));
    QVERIFY2(!head.contains("\nBcc:"), head.constData());
    QVERIFY(head.contains("Subject: Hi Bcc: evil@example.test\r\n"));
}

void TestOperations::sendEmail_data()
{
    QTest::addColumn<QString>("user"); // empty: no authentication
    QTest::addColumn<QString>("refusedRecipient");
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<QString>("extraAttachment");
    QTest::addColumn<QString>("error"); // empty: delivered
    QTest::newRow("delivered") << QString() << QString() << false << QString() << QString();
    QTest::newRow("with login") << "mailer" << QString() << false << QString() << QString();
    QTest::newRow("recipient refused") << QString() << "carol@example.test" << false << QString()
                                       << "Cannot send the e-mail";
    // A host that does not offer STARTTLS gets nothing in clear text when TLS is required.
    QTest::newRow("TLS required, not offered")
        << "mailer" << QString() << true << QString() << "Cannot send the e-mail";
    // A missing attachment is reported as unreadable, and nothing is sent.
    QTest::newRow("attachment missing") << QString() << QString() << false << "no-such-file.pdf"
                                        << "Cannot read the attachment";
}

void TestOperations::sendEmail()
{
    QFETCH(QString, user);
    QFETCH(QString, refusedRecipient);
    QFETCH(bool, startTls);
    QFETCH(QString, extraAttachment);
    QFETCH(QString, error);
    // The password reaches the sender only through the file the ini names, and the log check below
    // searches for it.
    const QString password = QStringLiteral("s3cret-Pa55");
    hbtest::SmtpServer smtp;
    // The loopback server demands this login only in rows that name a user.
    if (!user.isEmpty())
        smtp.requireAuth(user, password);
    if (!refusedRecipient.isEmpty())
        smtp.rejectRecipient(refusedRecipient);
    QVERIFY(smtp.start());
    const QString passwordFile = m_dir.filePath(QStringLiteral("smtp-password"));
    {
        QFile f(passwordFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(password.toUtf8() + "\n");
    }
    hb::desktop::IniFile ini(m_ini);
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("Port"), QString::number(smtp.port()));
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("TimeoutMs"), QStringLiteral("20000"));
    // StartTls is left empty when TLS is not required.
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("StartTls"), startTls ? QStringLiteral("true") : QString());
    // User and PasswordFile are written only when authentication is asked for.
    if (!user.isEmpty()) {
        ini.setValue(QStringLiteral("Mail"), QStringLiteral("User"), user);
        ini.setValue(QStringLiteral("Mail"), QStringLiteral("PasswordFile"), passwordFile);
    }
    QVERIFY(ini.save());

    QFile pdf(m_dir.filePath(QStringLiteral("invoice.pdf")));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    // A PDF header followed by 3000 bytes of (i*7) mod 256.
    QByteArray pdfBytes("%PDF-1.4\n");
    for (int i = 0; i < 3000; ++i)
        pdfBytes += char((i * 7) % 256);
    pdf.write(pdfBytes);
    pdf.close();
    QFile txt(m_dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(txt.open(QIODevice::WriteOnly));
    // A line starting with a dot, which base64 carries unchanged.
    txt.write(".starts with a dot\r\nsecond line\r\n");
    txt.close();

    // Captures the debug log: credentials must never appear in it.
    static QStringList logLines;
    // The list is static because a message handler is a plain function pointer, so its lambda
    // cannot capture; it is cleared for each data row.
    logLines.clear();
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { logLines << msg; });
    const bool logging = hb::UCL::debugLogging();
    // Debug logging is on during the send, so any credential written to the log would be caught.
    hb::UCL::setDebugLogging(true);

    // The session never connects to the haulbook server, since sending mail needs only the ini.
    hb::TdmMain session(nullptr, m_ini);
    QString raised;
    try {
        // The arguments are To, From, body, subject, a comma-separated attachment list (with and
        // without a space after the comma), Cc and Bcc.
        session.sendEmail(QStringLiteral("Ann <ann@example.test>, bob@example.test"),
                          QStringLiteral("Title Desk <titles@haulbook.test>"),
                          QStringLiteral("Hello Ann,\n.\nCafé ünïcode body.\n"), QStringLiteral("Invoice for O'Brien"),
                          pdf.fileName() + QStringLiteral(", ") + txt.fileName() +
                              (extraAttachment.isEmpty() ? QString() : u',' + m_dir.filePath(extraAttachment)),
                          QStringLiteral("carol@example.test"), QStringLiteral("dave@example.test"));
    } catch (const hb::HbError& e) {
        raised = e.message();
    }
    // Logging and the previous handler are restored before any check can return early.
    hb::UCL::setDebugLogging(logging);
    qInstallMessageHandler(previous);
    for (const QString& line : logLines)
        QVERIFY2(!line.contains(password), qPrintable(line));

    if (!error.isEmpty()) {
        QVERIFY2(raised.startsWith(error), qPrintable(raised));
        // On failure nothing is delivered and no AUTH command is sent, so in the TLS row the
        // password never goes out in clear text.
        QCOMPARE(smtp.messages().size(), 0);
        for (const QString& command : smtp.commands())
            QVERIFY2(!command.startsWith(QStringLiteral("AUTH")), qPrintable(command));
        return;
    }
    QVERIFY2(raised.isEmpty(), qPrintable(raised));
    QVERIFY(smtp.waitForMessages(1));
    const hbtest::SmtpMessage m = smtp.messages().first();
    // Empty when no login was required.
    QCOMPARE(m.authUser, user);
    QCOMPARE(m.mailFrom, QStringLiteral("titles@haulbook.test"));
    // The envelope lists the To, Cc and Bcc addresses in that order, as bare addresses without
    // display names.
    QCOMPARE(m.rcptTo,
             (QStringList{"ann@example.test", "bob@example.test", "carol@example.test", "dave@example.test"}));

    const qsizetype split = m.data.indexOf("\r\n\r\n");
    const QMap<QString, QString> headers = parseHeaders(m.data.left(split));
    QCOMPARE(headers.value("from"), QStringLiteral("Title Desk <titles@haulbook.test>"));
    QCOMPARE(headers.value("to"), QStringLiteral("Ann <ann@example.test>, bob@example.test"));
    QCOMPARE(headers.value("cc"), QStringLiteral("carol@example.test"));
    QCOMPARE(headers.value("subject"), QStringLiteral("Invoice for O'Brien"));
    QCOMPARE(headers.value("mime-version"), QStringLiteral("1.0"));
    // The Bcc address goes only into the envelope, never into the message.
    QVERIFY(!m.data.contains("dave@example.test")); // bcc: envelope only
    // The sender chooses the boundary, so it is read from the Content-Type header.
    const QRegularExpression boundaryPattern(QStringLiteral("multipart/mixed; boundary=\"([^\"]+)\""));
    const auto match = boundaryPattern.match(headers.value("content-type"));
    QVERIFY2(match.hasMatch(), qPrintable(headers.value("content-type")));
    QVERIFY(m.data.endsWith(QByteArray("--" + match.captured(1).toUtf8() + "--\r\n")));

    const QList<MimePart> parts = mimeParts(m.data, match.captured(1).toUtf8());
    // The body and two attachments.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0].headers.value("content-type"), QStringLiteral("text/plain; charset=UTF-8"));
    QCOMPARE(parts[0].headers.value("content-transfer-encoding"), QStringLiteral("quoted-printable"));
    // The quoted-printable body decodes to UTF-8 text with CRLF line ends, and its lone dot line
    // is kept.
    QCOMPARE(QString::fromUtf8(decodeQuotedPrintable(parts[0].body)),
             QStringLiteral("Hello Ann,\r\n.\r\nCafé ünïcode body.\r\n"));
    // The PDF is sent as application/pdf in base64.
    QCOMPARE(parts[1].headers.value("content-type"), QStringLiteral("application/pdf"));
    QCOMPARE(parts[1].headers.value("content-disposition"), QStringLiteral("attachment; filename=\"invoice.pdf\""));
    QCOMPARE(parts[1].headers.value("content-transfer-encoding"), QStringLiteral("base64"));
    QCOMPARE(QByteArray::fromBase64(parts[1].body), pdfBytes);
    QCOMPARE(parts[2].headers.value("content-disposition"), QStringLiteral("attachment; filename=\"notes.txt\""));
    // The dot-led text file decodes unchanged.
    QCOMPARE(QByteArray::fromBase64(parts[2].body), QByteArray(".starts with a dot\r\nsecond line\r\n"));
}

void TestOperations::heartbeatStopsOnDisconnect()
{
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Heartbeat every 100 ms; reconnect only after a minute, so no reconnect attempt falls within
    // the wait below.
    f.write("[Session]\nHeartbeatMs=100\nReconnectMs=60000\n");
    f.close();
    // A server of this test alone, since it is stopped below.
    hbtest::ServerProcess server;
    QVERIFY2(startServer(server), qPrintable(server.log()));
    hb::ScriptedDialogs dialogs;
    auto session = loggedIn(kMainAdmin, server.port());
    QVERIFY(session);
    // Records any request to close the main window.
    QSignalSpy closed(session.get(), &hb::TdmMainBASE::closeMainWindow);
    // The heartbeat timer runs once the session is up.
    QVERIFY(QTest::qWaitFor([&] { return session->heartbeatTimer().isActive(); }, 10000));
    server.stop();
    // Stopping the server drops the socket, and the heartbeat timer stops with it.
    QVERIFY(QTest::qWaitFor([&] { return !session->socket()->isActive(); }, 10000));
    QVERIFY(!session->heartbeatTimer().isActive());
    // Several heartbeat intervals without a connection: no heartbeat error, the window stays.
    QTest::qWait(500);
    // Five intervals have passed and no close request came.
    QVERIFY(closed.isEmpty());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

QTEST_MAIN(TestOperations)
#include "tst_operations.moc"
