// The Need Transport view and the load-board update against the real haulbook-server on the shared test
// cluster, with a real SMTP server on loopback taking the load-board mail.
#include "../common/CarFixture.h"
#include "../common/SmtpServer.h"
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/desktop/IniFile.h"
#include "session/DMain.h"
#include "session/QueryConventions.h"
#include "shell/DialogService.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"
#include "shell/frame/FMain.h"
#include "views/cars/DlgFilter.h"
#include "views/cars/DlgMRUPrompt.h"
#include "views/cars/LoadBoard.h"
#include "views/transport/FNeedTransport.h"

#include <QAccessible>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

#include <QtTest>

namespace {

using hbtest::SmtpMessage;

// Decodes a quoted-printable body byte by byte. A "=" followed by CR LF is a soft line break and
// is dropped. A "=" followed by two hex digits becomes the single byte they encode. Every other
// byte is copied as it is. A "=" among the last two bytes has no room for two digits, so it is
// copied literally.
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Soft line break: i moves past CR and LF here, and the loop's ++i steps past the "=", so
        // all three bytes vanish and the two lines are joined.
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n')
            i += 2;
        else if (text[i] == '=' && i + 2 < text.size()) {
            // The two characters after "=" are read as base 16; for example "=41" gives 0x41, the
            // byte 'A', and i then skips the two digits.
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

// Header lines (lower-case names) and the decoded body lines of a received message.
struct Mail
{
    // Keyed by the header name in lower case, so lookups such as value("subject") do not depend on
    // the sender's casing; folded continuation lines are already appended to their value.
    QMap<QString, QString> headers;
    // Body lines with CR removed and trailing empty lines dropped, so tests can compare them with
    // an exact QStringList.
    QStringList lines;
};

// Splits the raw message at the first empty line. Header lines before it are unfolded and split at
// their first colon into a lower-case name and a trimmed value. The body after it is decoded when
// quoted-printable and then cut into lines.
Mail readMail(const SmtpMessage& m)
{
    Mail mail;
    // The first CR LF CR LF ends the header block; everything after those four bytes is the body.
    const qsizetype split = m.data.indexOf("\r\n\r\n");
    QString last;
    // Header lines are split on LF alone and the CR is removed afterwards, so CR LF line ends
    // leave no stray characters in names or values.
    for (const QByteArray& raw : m.data.left(split).split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        // A line starting with a space or tab continues the previous header. It is appended
        // untrimmed, so "Subject: Cars To" followed by " Remove/Add" gives "Cars To Remove/Add".
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !last.isEmpty()) {
            mail.headers[last] += line;
            continue;
        }
        // The name is the text before the first colon and the value is everything after it, later
        // colons included, so "X-Id: a:b" yields name "x-id" and value "a:b".
        last = line.section(u':', 0, 0).toLower();
        mail.headers[last] = line.section(u':', 1).trimmed();
    }
    // split + 4 skips the CR LF CR LF separator itself.
    QByteArray body = m.data.mid(split + 4);
    // Decoding happens only when the transfer encoding mentions "quoted" (quoted-printable); any
    // other encoding leaves the body bytes as they arrived.
    if (mail.headers.value(QStringLiteral("content-transfer-encoding")).contains(QStringLiteral("quoted")))
        body = decodeQuotedPrintable(body);
    mail.lines = QString::fromUtf8(body).remove(u'\r').split(u'\n');
    // The message ends in CR LF, which would otherwise leave an empty last element and break the
    // exact list comparisons of the tests.
    while (!mail.lines.isEmpty() && mail.lines.last().isEmpty())
        mail.lines.removeLast();
    return mail;
}

// Fixture vehicles, far from the demo numbers (other test programs use 9908xx).
constexpr qint64 kFirst = 990901;
// Every fixture id lies in 990900–990999, the range cleanFixtures deletes, and above 900000, so
// demoCarIds and the "carid < 900000" conditions of the checking queries leave the fixtures out.
constexpr qint64 kSecond = 990902;
constexpr qint64 kNoAmount = 990903;
constexpr qint64 kForeign = 990904; // in the domain of the user outside MAIN

// Released vehicles with no transport decision yet.
const QString kReleasedTemplate =
    QStringLiteral("carid < 900000 and sale_user is not null and closed = 0 and vehiclerelease_date is not null and "
                   "buyerpayment_date is not null and vehicledelivered_date is null and transporterid is null and "
                   "transportassigned_date is null and vehiclereceived_date is null");

} // namespace

// Each private slot is one test; QtTest runs them in declaration order. initTestCase and
// cleanupTestCase run once around all of them, and init and cleanup run around each one. The order
// matters: sendUpdateOnlyForMainDomain switches the session to a user outside the main domain.
// assignToBuyerOutsideMainSendsNothing runs after it and depends on that login.
class TestNeedTransport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Before each test, the load-board settings are rewritten and the date is fixed. A test that
    // drops the settings with writeIni(false) does not affect the next one.
    void init();
    void cleanup();

    // These call hb::loadboard::sendUpdate directly with ready-made lines, without a view.
    void sendUpdate();
    void sendUpdateNotConfigured();
    void sendUpdateMailFails();

    // These open the Need Transport view, or a main window holding it, against the logged-in admin
    // session.
    void opensWithRows();
    void subFilters_data();
    void subFilters();
    void arbitrationHighlight();
    void transportFeatures();
    void menusAndStatusBarThroughAccessibility();
    void tabWithoutViewShowsNoView();
    void gotoCentralDispatch();
    void assignToBuyer();
    void listWithCD();
    void deleteFromCD();
    void keyedUpdateError();
    void clientFilters();

    // Last: logs in as a user outside the main domain.
    void sendUpdateOnlyForMainDomain();
    // Assumes the non-main login left behind by the previous slot.
    void assignToBuyerOutsideMainSendsNothing();

private:
    // Replaces the current session with a new one logged in as the given user; it fails the test
    // if the session ends before it is ready.
    void login(const hbtest::Login& login);
    // Copies a demo vehicle matching kReleasedTemplate under the given id; extra holds SQL
    // assignments such as "transporterid = 0" that the fixture takes on.
    void copyCar(qint64 id, const QString& extra = {});
    void cleanFixtures();
    // Evaluates the ';'-separated expressions for one vehicle through the owner connection; as the
    // comparisons show, the results come back joined by '|', with "null" for nulls.
    QString carValues(qint64 carId, const QString& expressions);
    // The tracking_log entries of a vehicle, as "username|comment", in insertion order.
    QStringList logLines(qint64 carId);
    // A view of the logged-in user, opened as the main window opens it.
    hb::TfrmNeedTransport* openView();
    // Selects exactly the rows of these vehicles (in row order); returns their CarIDs in that order.
    QList<qint64> selectCars(hb::TfrmNeedTransport& view, const QList<qint64>& ids);
    // The CarIDs of the view's rows of demo vehicles (fixtures of concurrent tests left out), sorted.
    static QList<qint64> demoCarIds(hb::ClientDataset& rows);
    void writeIni(bool loadBoard, quint16 smtpPort);

    // Holds the config directory, the client ini and the files of the started server; it is
    // removed with the test object.
    QTemporaryDir m_dir;
    QString m_ini;
    // The haulbook-server process started on the test cluster; the client session connects to its
    // port.
    hbtest::ServerProcess m_server;
    // The loopback SMTP server that collects the load-board mail; it is cleared before every test.
    hbtest::SmtpServer m_smtp;
    // Direct database connection used to create and remove fixtures and to check results without
    // going through the client.
    std::unique_ptr<hb::db::PgConnection> m_owner;
    // The client session under test. login resets it before building a new one, so only one
    // session is open at a time.
    std::unique_ptr<hb::TdmMain> m_session;
    // Views opened by openView; cleanup deactivates and deletes them after each test.
    std::vector<std::unique_ptr<hb::TfrmNeedTransport>> m_views; // the views of the running test
};

// Each step needs the previous one. The ini needs the SMTP port, and login needs the running
// server, the ini and the SMTP settings.
void TestNeedTransport::initTestCase()
{
    // Points the client's per-user configuration into the temporary directory, so settings the
    // views save, such as MRU history, stay out of the real user's configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    QVERIFY(m_smtp.start());
    // The server gets two database workers; if it does not come up, its log is printed with the
    // failure.
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path(), "[database]\nworkers=2\n"), qPrintable(m_server.log()));
    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    writeIni(true, m_smtp.port());
    // Every test up to sendUpdateOnlyForMainDomain runs as this admin user.
    login(hbtest::kMainAdmin);
}

void TestNeedTransport::cleanupTestCase()
{
    // The session is closed before its fixtures are deleted and before the server it is connected
    // to stops.
    m_session.reset();
    cleanFixtures();
    m_server.stop();
    // An empty function undoes the fixed date set in init.
    hb::loadboard::setDateSource({});
}

void TestNeedTransport::init()
{
    // Drops mail from earlier tests, so waitForMessages(1) and messages().first() see only this
    // test's message.
    m_smtp.clear();
    writeIni(true, m_smtp.port());
    // With the date fixed, the generated listing in listWithCD carries the same dates, 2026-12-13
    // and 2026-12-21, on every run.
    hb::loadboard::setDateSource([] { return QDate(2026, 12, 14); });
}

// Removes every row in the fixture range from the tables that hold them; rows in the other tables
// are deleted before the cars rows themselves. It runs only at the end of the test case.
void TestNeedTransport::cleanFixtures()
{
    m_owner->exec(QStringLiteral("delete from tracking_log where carid between 990900 and 990999;"
                                 "delete from car_history where carid between 990900 and 990999;"
                                 "delete from transactions where carid between 990900 and 990999;"
                                 "delete from cars where carid between 990900 and 990999;"));
}

// kReleasedTemplate picks a demo vehicle that is released and paid for but neither delivered nor
// given a transporter, so the copy appears in the Need Transport list. A failed QVERIFY here
// returns only from this helper and is recorded as a failure of the running test.
void TestNeedTransport::copyCar(qint64 id, const QString& extra)
{
    QVERIFY(hbtest::copyCar(*m_owner, kReleasedTemplate, id, extra));
}

QString TestNeedTransport::carValues(qint64 carId, const QString& expressions)
{
    return hbtest::carValues(*m_owner, carId, expressions);
}

// Each row comes back as one already-joined column, so only value(0) is read.
QStringList TestNeedTransport::logLines(qint64 carId)
{
    QStringList lines;
    for (const QStringList& row :
         m_owner->query(QStringLiteral("select username || '|' || cmts from tracking_log where carid = %1 order by id")
                            .arg(carId)))
        lines << row.value(0);
    return lines;
}

// The view is sized and shown before activateView; after that call its dataset is open, which
// opensWithRows checks.
hb::TfrmNeedTransport* TestNeedTransport::openView()
{
    m_views.push_back(std::make_unique<hb::TfrmNeedTransport>(m_session.get()));
    hb::TfrmNeedTransport* view = m_views.back().get();
    view->resize(1200, 600);
    view->show();
    view->activateView();
    return view;
}

// Views are deactivated before the vector destroys them.
void TestNeedTransport::cleanup()
{
    for (auto& view : m_views)
        view->deactivateView();
    m_views.clear();
}

// locate moves the dataset cursor to each vehicle and recNo gives its row. A QMap orders the rows,
// so rows are selected and ids returned in grid order; for example, kFirst at row 7 and kSecond at
// row 3 yield {kSecond, kFirst}. If any id is missing, an empty list comes back with the selection
// already cleared, so callers check the size.
QList<qint64> TestNeedTransport::selectCars(hb::TfrmNeedTransport& view, const QList<qint64>& ids)
{
    hb::ClientDataset& rows = *view.adsMaster;
    view.gridMain->clearRowSelection();
    QMap<int, qint64> byRow;
    for (qint64 id : ids) {
        if (!rows.locate(QStringLiteral("CarID"), QString::number(id)))
            return {};
        byRow.insert(rows.recNo(), id);
    }
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it)
        view.gridMain->setRowSelected(it.key(), true);
    // Actions are enabled from the selection only when updateActions runs, so it is called after
    // the rows are selected.
    view.updateActions();
    return byRow.values();
}

// Walks the whole dataset, leaving its cursor at the end. Only ids below 900000 are kept, so
// fixtures of this or another test program cannot change the result. Sorting makes the list
// comparable with the "order by carid" queries whatever the grid's order is.
QList<qint64> TestNeedTransport::demoCarIds(hb::ClientDataset& rows)
{
    QList<qint64> ids;
    for (rows.first(); !rows.eof(); rows.next()) {
        const qint64 id = rows.fieldByName(QStringLiteral("CarID")).asInteger();
        if (id < 900000)
            ids << id;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TestNeedTransport::writeIni(bool loadBoard, quint16 smtpPort)
{
    // Removing the file first matters for writeIni(false): otherwise the [LoadBoard] keys of an
    // earlier call would survive in the file.
    QFile::remove(m_ini);
    hb::desktop::IniFile ini(m_ini);
    ini.setValue(QStringLiteral("Session"), QStringLiteral("HeartbeatMs"), QStringLiteral("60000"));
    ini.setValue(QStringLiteral("Session"), QStringLiteral("ReconnectMs"), QStringLiteral("60000"));
    ini.setValue(QStringLiteral("Session"), QStringLiteral("TerminateMs"), QStringLiteral("50"));
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("Port"), QString::number(smtpPort));
    ini.setValue(QStringLiteral("Mail"), QStringLiteral("TimeoutMs"), QStringLiteral("20000"));
    // Without this section, sendUpdate asks for AccountName, UpdateAddress and SenderAddress, and
    // Go To Central Dispatch asks for WebHost, as the warning texts the tests expect show.
    if (loadBoard) {
        ini.setValue(QStringLiteral("LoadBoard"), QStringLiteral("AccountName"), QStringLiteral("HAULTEST"));
        ini.setValue(QStringLiteral("LoadBoard"), QStringLiteral("UpdateAddress"),
                     QStringLiteral("updates@board.example"));
        ini.setValue(QStringLiteral("LoadBoard"), QStringLiteral("SenderAddress"),
                     QStringLiteral("transport@haulbook.example"));
        ini.setValue(QStringLiteral("LoadBoard"), QStringLiteral("BccAddress"),
                     QStringLiteral("dispatch@haulbook.example"));
        ini.setValue(QStringLiteral("LoadBoard"), QStringLiteral("WebHost"), QStringLiteral("board.example"));
    }
    // A failed save fails the running test, but returns only from this helper.
    QVERIFY(ini.save());
}

void TestNeedTransport::login(const hbtest::Login& who)
{
    // The old session is destroyed before the login for the next one is set.
    m_session.reset();
    hbtest::setLogin(who, m_server.port());
    m_session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    m_session->connectToServer();
    // Waits up to 30 s until the session is either ready or ending; ending means the connection or
    // the login failed, which the next check reports.
    QVERIFY(QTest::qWaitFor([&] { return m_session->sessionReady() || m_session->ending(); }, 30000));
    QVERIFY(!m_session->ending());
    // cwUser reflects the session's current user, so a wrong login is caught here.
    QCOMPARE(hb::cwUser().userName(), who.user);
}

void TestNeedTransport::sendUpdate()
{
    hb::ScriptedDialogs dialogs;
    // The lines go into the message verbatim; sendUpdate adds only the UID line in front, as the
    // body comparison below shows.
    const QStringList lines{QStringLiteral("DELETE(200101)"), QStringLiteral("DELETE(200102)*"),
                            QStringLiteral("200102,Dallas,TX,75201,Tulsa,OK, ,450,450,cash/certified funds,delivery,"
                                           "none,open,InOp,2026-12-13,2026-12-21, ,2015|Ford|F-150|Car*")};
    // static because qInstallMessageHandler takes a plain function pointer: only a lambda without
    // captures converts to one, and it can reach only static storage.
    static QStringList logLines;
    logLines.clear();
    // The previous handler is restored right after the call, before any QCOMPARE can return from
    // the test, so the capturing handler never outlives this test.
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { logLines << msg; });
    const bool logging = hb::UCL::debugLogging();
    // The "CD Notified" line is emitted only with debug logging on; the old setting is put back at
    // once.
    hb::UCL::setDebugLogging(true);
    const hb::loadboard::SendResult result = hb::loadboard::sendUpdate(*m_session, lines);
    hb::UCL::setDebugLogging(logging);
    qInstallMessageHandler(previous);
    QCOMPARE(result, hb::loadboard::SendResult::Sent);
    // The debug line holds the exact body from messageBody for this account and these lines.
    QVERIFY2(logLines.contains(QStringLiteral("CD Notified ") + hb::loadboard::messageBody("HAULTEST", lines)),
             qPrintable(logLines.join(u'\n')));
    QVERIFY(m_smtp.waitForMessages(1));
    const SmtpMessage m = m_smtp.messages().first();
    QCOMPARE(m.mailFrom, QStringLiteral("transport@haulbook.example"));
    QCOMPARE(m.rcptTo, (QStringList{"updates@board.example", "dispatch@haulbook.example"}));
    const Mail mail = readMail(m);
    QCOMPARE(mail.headers.value("subject"), QStringLiteral("Cars To Remove/Add"));
    QCOMPARE(mail.headers.value("to"), QStringLiteral("updates@board.example"));
    QVERIFY(!mail.headers.contains("bcc"));
    // For example, three lines give a four-line body: "UID(HAULTEST)*" and then the three lines
    // unchanged.
    QCOMPARE(mail.lines, QStringList{QStringLiteral("UID(HAULTEST)*")} + lines);

    // Nothing to tell: only the debug log says so.
    m_smtp.clear();
    // An empty list sends nothing, shows no dialog and returns Empty; it only leaves the last
    // debug log line.
    QCOMPARE(hb::loadboard::sendUpdate(*m_session, {}), hb::loadboard::SendResult::Empty);
    QCOMPARE(hb::UCL::lastLogLine(), QStringLiteral("CD Not Notified as the body of the message was EMPTY!"));
    QVERIFY(dialogs.shown().isEmpty());
    // Gives a stray message time to arrive before asserting that none came.
    QTest::qWait(200);
    QCOMPARE(m_smtp.messages().size(), 0);
}

void TestNeedTransport::sendUpdateNotConfigured()
{
    // Writes the ini without the [LoadBoard] section; init restores it before the next test.
    writeIni(false, m_smtp.port());
    hb::ScriptedDialogs dialogs;
    // The warning text names the missing required keys.
    dialogs.expectMessage(hb::DialogKind::Warning, QStringLiteral("AccountName, UpdateAddress, SenderAddress"));
    QCOMPARE(hb::loadboard::sendUpdate(*m_session, {QStringLiteral("DELETE(1)")}),
             hb::loadboard::SendResult::NotConfigured);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QTest::qWait(200);
    QCOMPARE(m_smtp.messages().size(), 0);
}

void TestNeedTransport::sendUpdateMailFails()
{
    // A second local SMTP server that refuses the update address. It lives only for this test;
    // init points the ini back at m_smtp for the next one.
    hbtest::SmtpServer refusing;
    refusing.rejectRecipient(QStringLiteral("updates@board.example"));
    QVERIFY(refusing.start());
    writeIni(true, refusing.port());
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("The load board was not notified"));
    // The refused recipient turns into Failed, together with one error dialog.
    QCOMPARE(hb::loadboard::sendUpdate(*m_session, {QStringLiteral("DELETE(1)")}), hb::loadboard::SendResult::Failed);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestNeedTransport::sendUpdateOnlyForMainDomain()
{
    // From here on the session belongs to this user; the two slots after this one rely on that.
    login(hbtest::kPrairieAdjuster);
    QVERIFY(!hb::cwUser().loginDomain().isEmpty());
    hb::ScriptedDialogs dialogs;
    // Outside the main domain nothing is sent and no dialog is shown, although the settings are
    // complete.
    QCOMPARE(hb::loadboard::sendUpdate(*m_session, {QStringLiteral("DELETE(1)")}),
             hb::loadboard::SendResult::NotMainDomain);
    QVERIFY(dialogs.shown().isEmpty());
    QTest::qWait(200);
    QCOMPARE(m_smtp.messages().size(), 0);
}

// Checks the first query of the view, its default columns, and that a moved and resized column
// keeps its position and width through a new query.
void TestNeedTransport::opensWithRows()
{
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    QCOMPARE(view->windowTitle(), QStringLiteral("Need Transport"));
    QVERIFY(view->adsMaster->isActive());
    // After the first open the list shows every row of the user's domains ("All").
    const QList<qint64> expected = [&] {
        QList<qint64> ids;
        for (const QStringList& row : m_owner->query(QStringLiteral(
                 "select carid from vw_hb_needtransport where domainid between 1 and 190 and carid < 900000 "
                 "order by carid")))
            ids << row.value(0).toLongLong();
        return ids;
    }();
    // More than 20 rows ensures that an equal comparison is not met by a nearly empty list.
    QVERIFY(expected.size() > 20);
    QCOMPARE(demoCarIds(*view->adsMaster), expected);

    // The listed columns in their order, with their titles; widths follow the characters given.
    QStringList fields, titles;
    for (const auto& c : hb::TfrmNeedTransport::defaultColumns()) {
        fields << QString::fromLatin1(c.field);
        titles << QString::fromLatin1(c.title);
    }
    QCOMPARE(view->gridMain->visibleFieldNames(), fields);
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(view->gridMain->columnTitle(fields[i]), titles[i]);
    // Widths follow the characters given in defaultColumns, so SELLER must be more than five times
    // as wide as AGE.
    const int narrow = view->gridMain->columnWidth(view->gridMain->columnOfField(QStringLiteral("AGE")));
    const int wide = view->gridMain->columnWidth(view->gridMain->columnOfField(QStringLiteral("SELLER")));
    QVERIFY2(wide > 5 * narrow, qPrintable(QStringLiteral("%1 %2").arg(wide).arg(narrow)));
    QVERIFY(!view->gridMain->accessibleName().isEmpty());

    // What the user changes stays through the next query (a sub-filter).
    const int vin = view->gridMain->columnOfField(QStringLiteral("VIN"));
    view->gridMain->horizontalHeader()->resizeSection(vin, 333);
    // Moves VIN to the front by its visual index, since the logical column index of VIN does not
    // change when sections move.
    view->gridMain->horizontalHeader()->moveSection(view->gridMain->horizontalHeader()->visualIndex(vin), 0);
    // The first sub-filter runs a new query, after which the moved and resized VIN column must
    // still be first and 333 px wide.
    view->subFilterEntries().first()->trigger();
    fields.removeAll(QStringLiteral("VIN"));
    fields.prepend(QStringLiteral("VIN"));
    QCOMPARE(view->gridMain->visibleFieldNames(), fields);
    QCOMPARE(view->gridMain->columnWidth(view->gridMain->columnOfField(QStringLiteral("VIN"))), 333);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// One data row per sub-filter of the view, named by its caption, with the SQL condition it
// applies.
void TestNeedTransport::subFilters_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("condition");
    for (const auto& [caption, where] : hb::TfrmNeedTransport::subFilters())
        QTest::newRow(qPrintable(caption)) << caption << where;
}

// For each sub-filter, triggers its menu entry and compares the listed demo vehicles with the same
// condition run directly on PostgreSQL.
void TestNeedTransport::subFilters()
{
    QFETCH(QString, caption);
    QFETCH(QString, condition);
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    const QList<qint64> all = demoCarIds(*view->adsMaster);

    QAction* entry = nullptr;
    // The entry is looked up by its caption; when captions repeat, the last match is used.
    for (QAction* a : view->popSubFilter->actions())
        if (a->text() == caption)
            entry = a;
    QVERIFY(entry);
    entry->trigger();

    QList<qint64> expected;
    QString pgCondition = condition;
    // The conditions are written with nvl, which the direct PostgreSQL query cannot run, so
    // "nvl(x, 0)" becomes "coalesce(x, 0)" before it is added to the query.
    pgCondition.replace(QStringLiteral("nvl("), QStringLiteral("coalesce("));
    for (const QStringList& row : m_owner->query(
             QStringLiteral("select carid from vw_hb_needtransport where domainid between 1 and 190 and carid < 900000 "
                            "and %1 order by carid")
                 .arg(pgCondition)))
        expected << row.value(0).toLongLong();
    // The demo data has vehicles for every sub-filter, and each sub-filter narrows the list.
    QVERIFY2(!expected.isEmpty(), qPrintable(caption));
    // Each sub-filter must leave out at least one demo vehicle that the unfiltered list shows.
    QVERIFY(expected.size() < all.size());
    QCOMPARE(demoCarIds(*view->adsMaster), expected);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Finds one row with an arbitration start date and one without, and checks that only the first
// matches a highlight rule with the expected colors.
void TestNeedTransport::arbitrationHighlight()
{
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    hb::ClientDataset& rows = *view->adsMaster;
    int inArbitration = -1, notInArbitration = -1;
    // The scan keeps the last row of each kind; any such row serves.
    for (rows.first(); !rows.eof(); rows.next()) {
        if (rows.fieldByName(QStringLiteral("ARB_START_DATE")).isNull())
            notInArbitration = rows.recNo();
        else
            inArbitration = rows.recNo();
    }
    QVERIFY(inArbitration >= 0);
    QVERIFY(notInArbitration >= 0);
    const hb::RowColors hit = view->evaluateHighlights(inArbitration, 0);
    QVERIFY(hit.matched);
    // The expected colors are converted by the same TksGridHighLight::toQColor as the view uses,
    // from the integer values the rule holds.
    QCOMPARE(hit.background, hb::TksGridHighLight::toQColor(8421631));
    QCOMPARE(hit.text, hb::TksGridHighLight::toQColor(0));
    QCOMPARE(hit.selectedText, hb::TksGridHighLight::toQColor(8421631));
    QCOMPARE(hit.selectedBackground, hb::TksGridHighLight::toQColor(8388608));
    QVERIFY(!view->evaluateHighlights(notInArbitration, 0).matched);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Checks the Transport Features drop-down, how its actions are enabled for zero, one and two
// selected rows, and the entries of the filter menu.
void TestNeedTransport::transportFeatures()
{
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    // Only what the view can do: no entries for features it does not have.
    QStringList entries;
    for (QAction* a : view->btnTransportFeatures->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(entries, (QStringList{"List with CD", "Delete From CD...", "-", "Assign Transport To Buyer"}));
    QCOMPARE(view->btnTransportFeatures->text(), QStringLiteral("Transport Features"));
    QCOMPARE(view->btnGotoCentralDispatch->text(), QStringLiteral("Go To Central Dispatch"));

    // Enabling: nothing selected, one row, two rows.
    view->gridMain->clearRowSelection();
    // After the selection changes, updateActions is called each time so the enabled states are
    // recomputed.
    view->updateActions();
    QVERIFY(!view->actListWithCD->isEnabled());
    QVERIFY(!view->actAssignToBuyer->isEnabled());
    QVERIFY(!view->actGotoCentralDispatch->isEnabled());
    view->gridMain->setRowSelected(0, true);
    view->updateActions();
    // One selected row enables Go To Central Dispatch and Delete From CD.
    QVERIFY(view->actGotoCentralDispatch->isEnabled());
    QVERIFY(view->actDeleteFromCD->isEnabled());
    view->gridMain->setRowSelected(1, true);
    view->updateActions();
    // Go To Central Dispatch is enabled only for a single selected row, while the other transport
    // actions stay enabled for two rows.
    QVERIFY(!view->actGotoCentralDispatch->isEnabled());
    QVERIFY(view->actListWithCD->isEnabled());
    QVERIFY(view->actDeleteFromCD->isEnabled());
    QVERIFY(view->actAssignToBuyer->isEnabled());

    QStringList filters;
    for (QAction* a : view->PopMenu->actions())
        filters << a->text();
    QVERIFY(filters.contains(QStringLiteral("Location State...")));
    QVERIFY(filters.contains(QStringLiteral("Driver...")));
    QVERIFY(filters.contains(QStringLiteral("Ready To Transport")));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

namespace {

// Returns an empty name for a missing interface, so callers need no null check.
QString accessibleName(QAccessibleInterface* iface)
{
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The names of an accessible object's descendants, depth first, each with its path ("Action/Refresh").
void walkAccessible(QAccessibleInterface* iface, const QString& path, QStringList& out, int depth = 0)
{
    // Depth is capped at six levels, which bounds the walk however deep the tree is.
    if (!iface || depth > 6)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        const QString name = accessibleName(child);
        // A menu-bar item's only child is its menu, which has the same name: one step of the path.
        const bool sameAsItem = !path.isEmpty() && path.section(u'/', -1) == name;
        // Unnamed children and the menu that repeats its item's name keep the parent's path. For
        // example, bar, then item "Action", then menu "Action", then "Refresh" yields
        // "Action/Refresh", not "Action/Action/Refresh".
        const QString childPath = name.isEmpty() || sameAsItem ? path : (path.isEmpty() ? name : path + u'/' + name);
        // Only named, new steps are recorded. Unnamed containers are still walked through, so
        // their named descendants appear.
        if (!name.isEmpty() && childPath != path)
            out << childPath;
        walkAccessible(child, childPath, out, depth + 1);
    }
}

// Removes every "&", so "&Refresh" compares as "Refresh" with the accessible names.
QString withoutAmpersand(QString text)
{
    return text.remove(u'&');
}

} // namespace

// Checks the menus, the drop-down popup, the status bar and the top panel through the
// accessibility interfaces of a real main window hosting the view.
void TestNeedTransport::menusAndStatusBarThroughAccessibility()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMain window;
    window.attachSession(m_session.get());
    // This view is not kept in m_views; it is handed to the window, so cleanup does not deactivate
    // it.
    auto* view = new hb::TfrmNeedTransport(m_session.get());
    window.addJobView(view);
    // Tab titles carry surrounding spaces, while selectTab is called with the bare names.
    window.setTabs({QStringLiteral(" Summary "), QStringLiteral(" Need Transport ")});
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.selectTab(QStringLiteral("Need Transport")));
    QVERIFY(view->adsMaster->isActive());

    // The menu bar, walked as a screen reader walks it: the view's Action menu lists every action of the
    // view (the transport ones too), and Find and Sub Filter are menus of the bar.
    QStringList menuPaths;
    walkAccessible(QAccessible::queryAccessibleInterface(window.menuBar()), {}, menuPaths);
    // Every visible action in the "Action" category must be found at "Action/<caption>" in the
    // menu bar.
    for (QAction* a : view->ActionList1->findChildren<QAction*>()) {
        if (!a->isVisible() || hb::TfrmMDIChildData::actionCategory(a) != QLatin1String("Action"))
            continue;
        QVERIFY2(menuPaths.contains(QStringLiteral("Action/") + withoutAmpersand(a->text())),
                 qPrintable(a->objectName() + u'\n' + menuPaths.join(u'\n')));
    }
    // Each visible drop-down entry only has to be reachable somewhere in the bar, at any path that
    // ends in its caption.
    for (QMenu* drop : {view->PopMenu, view->popSubFilter, view->popTransportFeatures}) {
        for (QAction* a : drop->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString name = withoutAmpersand(a->text());
            const bool reachable = std::any_of(menuPaths.cbegin(), menuPaths.cend(),
                                               [&](const QString& p) { return p.endsWith(u'/' + name); });
            QVERIFY2(reachable, qPrintable(name + u'\n' + menuPaths.join(u'\n')));
        }
    }
    QVERIFY2(menuPaths.contains(QStringLiteral("Find/CarID...")), qPrintable(menuPaths.join(u'\n')));
    QVERIFY2(menuPaths.contains(QStringLiteral("Sub Filter/Ready For Transport")), qPrintable(menuPaths.join(u'\n')));

    // An open drop-down is a named popup menu whose entries read out their captions.
    view->popTransportFeatures->popup(view->btnTransportFeatures->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(view->popTransportFeatures));
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(view->popTransportFeatures);
    QVERIFY(popup);
    QCOMPARE(popup->role(), QAccessible::PopupMenu);
    QCOMPARE(accessibleName(popup), QStringLiteral("Transport Features"));
    QVERIFY(!popup->state().invisible);
    QStringList entries;
    walkAccessible(popup, {}, entries);
    // Separators have no name, so unlike the menu check above they do not appear in the walked
    // entries.
    QCOMPARE(entries, (QStringList{"List with CD", "Delete From CD...", "Assign Transport To Buyer"}));
    view->popTransportFeatures->close();

    // The status bar and the top panel read out their texts.
    QStringList statusTexts;
    walkAccessible(QAccessible::queryAccessibleInterface(window.statusBar()), {}, statusTexts);
    // Panel 2 of the status bar holds the row count; its text must also be what the accessibility
    // tree reports.
    const QString rows = window.statusText(2);
    QVERIFY2(rows.startsWith(QStringLiteral("All Rows: ")), qPrintable(rows));
    QVERIFY2(statusTexts.contains(rows), qPrintable(statusTexts.join(u'\n')));
    // Changing the status text must show in a fresh walk of the status bar.
    window.setStatusText(QStringLiteral("Connection lost... Waiting for reconnect..."));
    statusTexts.clear();
    walkAccessible(QAccessible::queryAccessibleInterface(window.statusBar()), {}, statusTexts);
    QVERIFY2(statusTexts.contains(QStringLiteral("Connection lost... Waiting for reconnect...")),
             qPrintable(statusTexts.join(u'\n')));
    // The caption keeps the spaces of the tab title, while the top panel reports the trimmed name.
    QCOMPARE(accessibleName(QAccessible::queryAccessibleInterface(window.topPanelCaption())),
             QStringLiteral(" Need Transport "));
    QCOMPARE(accessibleName(QAccessible::queryAccessibleInterface(window.topPanel())),
             QStringLiteral("Need Transport"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The other tests start from the default columns: this view keeps no layout.
    view->gridMain->setLayoutPersistence(false);
}

// Selecting a tab that has no view must hide the Need Transport view, its tools and its menus, and
// show the empty job page; returning to its tab must bring it back.
void TestNeedTransport::tabWithoutViewShowsNoView()
{
    hb::ScriptedDialogs dialogs;
    hb::TfrmMain window;
    window.attachSession(m_session.get());
    auto* view = new hb::TfrmNeedTransport(m_session.get());
    window.addJobView(view);
    window.setTabs({QStringLiteral(" Summary "), QStringLiteral(" Locate "), QStringLiteral(" Need Transport ")});
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only visible menu-bar entries that own a menu count as menu titles.
    const auto menuTitles = [&] {
        QStringList titles;
        for (QAction* a : window.menuBar()->actions())
            if (a->menu() && a->isVisible())
                titles << withoutAmpersand(a->text());
        return titles;
    };
    QVERIFY(window.selectTab(QStringLiteral("Need Transport")));
    QVERIFY(view->isVisible());
    QVERIFY(view->isActiveView());
    QVERIFY2(menuTitles().contains(QStringLiteral("Action")), qPrintable(menuTitles().join(u',')));

    // "Summary" and "Locate" have no view here: neither the grid nor the tools of Need Transport show,
    // and its menus leave the bar.
    for (const QString& tab : {QStringLiteral("Summary"), QStringLiteral("Locate")}) {
        QVERIFY(window.selectTab(tab));
        QVERIFY2(!view->isVisible(), qPrintable(tab));
        QVERIFY(!view->gridMain->isVisible());
        QVERIFY(!view->btnTransportFeatures->isVisible());
        QVERIFY(!view->isActiveView());
        // No view is active while a tab without a view is selected.
        QVERIFY(window.activeView() == nullptr);
        QVERIFY(window.emptyJobPage()->isVisible());
        QVERIFY2(!menuTitles().contains(QStringLiteral("Action")), qPrintable(menuTitles().join(u',')));
        // The top panel follows the selected tab even when that tab has no view.
        QCOMPARE(window.topPanelCaption()->text().trimmed(), tab);
    }
    // Back to the view's tab: it is in front again.
    QVERIFY(window.selectTab(QStringLiteral("Need Transport")));
    QVERIFY(view->isVisible());
    QVERIFY(!window.emptyJobPage()->isVisible());
    QVERIFY(view->isActiveView());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The other tests start from the default columns: this view keeps no layout.
    view->gridMain->setLayoutPersistence(false);
}

// Checks that Go To Central Dispatch opens the load-list URL on the configured WebHost, and that
// without WebHost it warns and opens nothing.
void TestNeedTransport::gotoCentralDispatch()
{
    QList<QUrl> opened;
    // The opener records each URL instead of starting a browser; returning true reports the
    // opening as done.
    hb::TfrmNeedTransport::setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    view->gridMain->clearRowSelection();
    view->gridMain->setRowSelected(0, true);
    view->updateActions();
    view->actGotoCentralDispatch->trigger();
    // The host part comes from WebHost ("board.example") in the ini.
    QCOMPARE(
        opened,
        (QList<QUrl>{QUrl(QStringLiteral("https://board.example/protected/load_list.htm?Origination=Any&Destination=Any"
                                         "&sort1=Originationmetroarea&sort2=Destinationmetroarea&rr=All"))}));

    // Without the setting the user is told, and nothing opens.
    writeIni(false, m_smtp.port());
    dialogs.expectMessage(hb::DialogKind::Warning, QStringLiteral("WebHost"));
    view->actGotoCentralDispatch->trigger();
    // Still one URL: the second trigger only warned.
    QCOMPARE(opened.size(), 1);
    // An empty function removes the test opener.
    hb::TfrmNeedTransport::setUrlOpener({});
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Checks Assign Transport To Buyer on two fixtures: the first is confirmed and the second
// declined.
void TestNeedTransport::assignToBuyer()
{
    copyCar(kFirst);
    copyCar(kSecond);
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    // order is the grid order of the two fixtures; the questions are asked row by row in that
    // order.
    const QList<qint64> order = selectCars(*view, {kFirst, kSecond});
    QCOMPARE(order.size(), 2);
    QVERIFY(view->actAssignToBuyer->isEnabled());

    // One confirmation per selected row: Yes for the first row, No for the second.
    dialogs.expectQuestion(QStringLiteral("Really Assign Transport to Buyer?"), true)
        .expectQuestion(QStringLiteral("Really Assign Transport to Buyer?"), false);
    view->actAssignToBuyer->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(dialogs.shown().first().title, QStringLiteral("Assign To Buyer"));

    const qint64 yes = order[0], no = order[1];
    // The expressions check that the assignment is dated today and that the transporter is set to
    // the sale user.
    QCOMPARE(carValues(yes, "transportassigned_date = current_date; transportassigned_desc; "
                            "transporterid = sale_user"),
             QStringLiteral("true|Buyer|true"));
    QCOMPARE(carValues(no, "transportassigned_date; transportassigned_desc; transporterid"),
             QStringLiteral("null|null|null"));
    // The comment is logged under the logged-in user, admin, and only for the confirmed vehicle.
    QCOMPARE(logLines(yes), QStringList{QStringLiteral("admin|Marked for Customer Pickup!")});
    QCOMPARE(logLines(no), QStringList{});
    // The row shows the change without a new query of the list.
    QVERIFY(view->adsMaster->locate(QStringLiteral("CarID"), QString::number(yes)));
    QCOMPARE(view->adsMaster->fieldByName(QStringLiteral("TRANSPORTASSIGNED_DESC")).asString(),
             QStringLiteral("Buyer"));

    // The board gets one removal line, for the assigned vehicle only; unlike the lines in
    // listWithCD and deleteFromCD, this DELETE line has no trailing "*".
    QVERIFY(m_smtp.waitForMessages(1));
    const Mail mail = readMail(m_smtp.messages().first());
    QCOMPARE(mail.headers.value("subject"), QStringLiteral("Cars To Remove/Add"));
    QCOMPARE(mail.lines, (QStringList{QStringLiteral("UID(HAULTEST)*"), QStringLiteral("DELETE(%1)").arg(yes)}));
}

// Checks List with CD on one fully priced fixture and one without an amount, first without
// load-board settings and then with them.
void TestNeedTransport::listWithCD()
{
    // The city contains a comma; the expected listing shows it as "Fort Worth West", since fields
    // in the line are separated by commas.
    copyCar(kFirst, QStringLiteral("location_city = 'Fort Worth, West', location_statecode = 'TX', "
                                   "location_zip = '76102', transport_city = 'Tulsa', transport_statecode = 'OK', "
                                   "transport_amt = 450, transportstatus = 1, type = null"));
    // With no amount, this vehicle gets no line in the message, yet it is still marked as listed
    // below.
    copyCar(kNoAmount, QStringLiteral("transport_amt = null"));
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    QCOMPARE(selectCars(*view, {kFirst, kNoAmount}).size(), 2);

    // The board cannot be told (no settings): the vehicles are not marked as listed either.
    writeIni(false, m_smtp.port());
    dialogs.expectMessage(hb::DialogKind::Warning, QStringLiteral("[LoadBoard]"));
    view->actListWithCD->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    for (qint64 id : {kFirst, kNoAmount}) {
        QCOMPARE(carValues(id, "transporterid"), QStringLiteral("null"));
        QCOMPARE(logLines(id), QStringList{});
    }

    // The settings are restored and the action is triggered again on the same selection, with no
    // new dialog queued.
    writeIni(true, m_smtp.port());
    view->actListWithCD->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));

    // Year, make and model come from whichever demo vehicle the template copied, so they are read
    // back instead of fixed in the test.
    const QStringList car =
        m_owner->query(QStringLiteral("select year::text, make, model from cars where carid = %1").arg(kFirst))
            .value(0);
    QVERIFY(m_smtp.waitForMessages(1));
    const Mail mail = readMail(m_smtp.messages().first());
    // The message removes the vehicle first and then adds the listing line for it.
    QCOMPARE(mail.lines,
             (QStringList{QStringLiteral("UID(HAULTEST)*"), QStringLiteral("DELETE(%1)*").arg(kFirst),
                          QStringLiteral("%1,Fort Worth West,TX,76102,Tulsa,OK, ,450,450,cash/certified funds,delivery,"
                                         "none,open,In-Op,2026-12-13,2026-12-21, ,%2|%3|%4|Car*")
                              .arg(kFirst)
                              .arg(car.value(0), car.value(1), car.value(2))}));
    // Both vehicles are marked as listed, also the one the message could not list.
    for (qint64 id : {kFirst, kNoAmount}) {
        // transporterid 0 is the state written by listing and the state deleteFromCD starts from.
        QCOMPARE(carValues(id, "transporterid"), QStringLiteral("0"));
        QCOMPARE(logLines(id), QStringList{QStringLiteral("admin|Listed with Central Dispatch (CD)...")});
    }
}

// Checks Delete From CD on two listed fixtures: a single question covers the whole selection, No
// changes nothing, and Yes sends one message and clears the listing.
void TestNeedTransport::deleteFromCD()
{
    // transporterid = 0 puts both fixtures in the listed state that listWithCD produces.
    copyCar(kFirst, QStringLiteral("transporterid = 0"));
    copyCar(kSecond, QStringLiteral("transporterid = 0"));
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    const QList<qint64> order = selectCars(*view, {kFirst, kSecond});
    QCOMPARE(order.size(), 2);

    // No: nothing changes and nothing is sent.
    dialogs.expectQuestion(QStringLiteral("Really Delete these entries from Central Dispatch..."), false);
    view->actDeleteFromCD->trigger();
    QCOMPARE(carValues(kFirst, "transporterid"), QStringLiteral("0"));

    dialogs.expectQuestion(QStringLiteral("Really Delete these entries from Central Dispatch..."), true);
    view->actDeleteFromCD->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(dialogs.shown().first().title, QStringLiteral("Delete From CD..."));
    QVERIFY(m_smtp.waitForMessages(1));
    QCOMPARE(m_smtp.messages().size(), 1);
    // One DELETE line per selected vehicle, in grid order.
    QCOMPARE(readMail(m_smtp.messages().first()).lines,
             (QStringList{QStringLiteral("UID(HAULTEST)*"), QStringLiteral("DELETE(%1)*").arg(order[0]),
                          QStringLiteral("DELETE(%1)*").arg(order[1])}));
    for (qint64 id : {kFirst, kSecond}) {
        QCOMPARE(carValues(id, "transporterid"), QStringLiteral("null"));
        QCOMPARE(logLines(id), QStringList{QStringLiteral("admin|Deleted From Central Dispatch (CD)...")});
    }
}

// Checks RunKeyedUpdate, which runs the given statement per selected row with %s replaced by its
// CarID: on a database error, when declined, when confirmed, and with row removal.
void TestNeedTransport::keyedUpdateError()
{
    copyCar(kFirst);
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    QCOMPARE(selectCars(*view, {kFirst}).size(), 1);
    const QString format = QStringLiteral("Update Cars Set NO_SUCH_COLUMN=1 Where CarID=%s");
    // The error text starts with the heading, the statement format and a line break.
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("Error Handling This!\n") + format + u'\n');
    QVERIFY(!view->RunKeyedUpdate({}, {}, false, true, format));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The heading plus its line break is 21 characters and the break after the format one more, 22
    // in all; a longer text proves that the database's error message follows.
    QVERIFY(dialogs.shown().first().text.size() > format.size() + 22);

    // Asked and answered No: nothing runs.
    dialogs.expectQuestion(QStringLiteral("Sure?"), false);
    // The question is answered No, so the call returns false and the database keeps transporterid
    // null.
    QVERIFY(!view->RunKeyedUpdate(QStringLiteral("Title"), QStringLiteral("Sure?"), false, false,
                                  QStringLiteral("Update Cars Set TRANSPORTERID=7 Where CarID=%s")));
    QCOMPARE(carValues(kFirst, "transporterid"), QStringLiteral("null"));

    dialogs.expectQuestion(QStringLiteral("Sure?"), true);
    QVERIFY(view->RunKeyedUpdate(QStringLiteral("Title"), QStringLiteral("Sure?"), false, true,
                                 QStringLiteral("Update Cars Set TRANSPORTERID=7 Where CarID=%s")));
    QCOMPARE(carValues(kFirst, "transporterid"), QStringLiteral("7"));
    // The client row shows the new value without a new query.
    QCOMPARE(view->adsMaster->fieldByName(QStringLiteral("TRANSPORTERID")).asString(), QStringLiteral("7"));

    // Removing the row takes it out of the list in the client only; the vehicle stays in the database.
    const int rowsBefore = view->adsMaster->totalRecordCount();
    QVERIFY(
        view->RunKeyedUpdate({}, {}, true, false, QStringLiteral("Update Cars Set TRANSPORTERID=8 Where CarID=%s")));
    // The third argument true removes the updated row from the client dataset: one row fewer in
    // total, and the vehicle cannot be located.
    QCOMPARE(view->adsMaster->totalRecordCount(), rowsBefore - 1);
    QVERIFY(!view->adsMaster->locate(QStringLiteral("CarID"), QString::number(kFirst)));
    QCOMPARE(carValues(kFirst, "transporterid"), QStringLiteral("8"));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

// Checks the client-side filters: the driver filter, with its trimming, case-insensitive matching,
// MRU history and "~" negation; the location state filter; and Ready To Transport.
void TestNeedTransport::clientFilters()
{
    // The doubled quote is SQL escaping; the stored text is "O'Brien Hauling".
    copyCar(kFirst, QStringLiteral("transportassigned_date = current_date, transporterid = -1, "
                                   "transportassigned_desc = 'O''Brien Hauling'"));
    copyCar(kSecond, QStringLiteral("transportassigned_date = current_date, transporterid = -1, "
                                    "transportassigned_desc = 'Lone Star Hauling'"));
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    // The typed text goes through the client filter only; an apostrophe can do no harm there.
    dialogs.expectDialog(QStringLiteral("Enter Driver..."), [](QDialog* dialog) {
        auto* prompt = qobject_cast<hb::TdlgMRUPrompt*>(dialog);
        if (!prompt)
            return int(QDialog::Rejected);
        prompt->combo()->setEditText(QStringLiteral("  o'brien "));
        return int(QDialog::Accepted);
    });
    view->itmDriverFilter->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QList<qint64> shown;
    for (view->adsMaster->first(); !view->adsMaster->eof(); view->adsMaster->next())
        shown << view->adsMaster->fieldByName(QStringLiteral("CarID")).asInteger();
    // Only kFirst matches; neither the other fixture nor any demo row contains the text.
    QCOMPARE(shown, QList<qint64>{kFirst});
    QCOMPARE(view->FilterCaption, QStringLiteral("o'brien in TRANSPORTASSIGNED_DESC"));
    // The trimmed text is stored first in the "Driver2" history.
    QCOMPARE(hb::MruHistory::load(QStringLiteral("Driver2")).value(0), QStringLiteral("o'brien"));

    // A leading "~" keeps the others.
    dialogs.expectDialog(QStringLiteral("Enter Driver..."), [](QDialog* dialog) {
        static_cast<hb::TdlgMRUPrompt*>(dialog)->combo()->setEditText(QStringLiteral("~O'Brien"));
        return int(QDialog::Accepted);
    });
    view->itmDriverFilter->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // With the "~" prefix the match is negated: kFirst is gone and kSecond is back.
    bool sawSecond = false;
    for (view->adsMaster->first(); !view->adsMaster->eof(); view->adsMaster->next()) {
        const qint64 id = view->adsMaster->fieldByName(QStringLiteral("CarID")).asInteger();
        QVERIFY(id != kFirst);
        sawSecond = sawSecond || id == kSecond;
    }
    QVERIFY(sawSecond);

    // "Location State...": the state chosen by name filters on its code, ignoring case.
    const QString state = m_owner->scalar(
        QStringLiteral("select location_statecode from vw_hb_needtransport where domainid between 1 and 190 "
                       "and location_statecode is not null group by 1 order by count(*) desc limit 1"));
    const QString stateName =
        m_owner->scalar(QStringLiteral("select state from state where abbreviation = '%1'").arg(state));
    // The dialog is rejected if the state name is not offered; the recordCount checks below then
    // fail.
    dialogs.expectDialog(QStringLiteral("State Filter"), [stateName](QDialog* dialog) {
        auto* filter = qobject_cast<hb::TdlgFilter*>(dialog);
        if (!filter || filter->lookupCombo()->findText(stateName) < 0)
            return int(QDialog::Rejected);
        filter->lookupCombo()->setCurrentIndex(filter->lookupCombo()->findText(stateName));
        return int(QDialog::Accepted);
    });
    view->itmLocationStateFilter->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(view->adsMaster->recordCount() > 0);
    // The filter works in the client: recordCount drops while totalRecordCount still counts every
    // loaded row.
    QVERIFY(view->adsMaster->recordCount() < view->adsMaster->totalRecordCount());
    // Every remaining row carries the abbreviation of the chosen state.
    for (view->adsMaster->first(); !view->adsMaster->eof(); view->adsMaster->next())
        QCOMPARE(view->adsMaster->fieldByName(QStringLiteral("LOCATION_STATECODE")).asString(), state);

    // "Ready To Transport": only rows with an amount.
    view->itmReadyToTransportFilter->trigger();
    QCOMPARE(view->FilterCaption, QStringLiteral("Ready To Transport"));
    // The filter must leave rows, and every one of them must have a transport amount.
    QVERIFY(view->adsMaster->recordCount() > 0);
    for (view->adsMaster->first(); !view->adsMaster->eof(); view->adsMaster->next())
        QVERIFY(!view->adsMaster->fieldByName(QStringLiteral("TRANSPORT_AMT")).isNull());
}

// Checks that Assign Transport To Buyer by a user outside the main domain still updates the
// vehicle and logs it, but sends no load-board mail.
void TestNeedTransport::assignToBuyerOutsideMainSendsNothing()
{
    // Still logged in outside MAIN (previous test).
    QVERIFY(!hb::isMainDomain(hb::cwUser().loginDomain()));
    // The fixture is placed in the user's own domain so it appears in that user's list.
    copyCar(kForeign, QStringLiteral("domainid = %1").arg(hb::cwUser().domainId()));
    hb::ScriptedDialogs dialogs;
    auto view = openView();
    QCOMPARE(selectCars(*view, {kForeign}).size(), 1);
    dialogs.expectQuestion(QStringLiteral("Really Assign Transport to Buyer?"), true);
    view->actAssignToBuyer->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(carValues(kForeign, "transportassigned_desc; transporterid = sale_user"), QStringLiteral("Buyer|true"));
    // The log entry carries the adjuster's user name.
    QCOMPARE(logLines(kForeign), QStringList{QStringLiteral("adjuster|Marked for Customer Pickup!")});
    // Waits before asserting no mail, so a late message would still be caught.
    QTest::qWait(300);
    QCOMPARE(m_smtp.messages().size(), 0);
}

// Creates the application object and runs the slots in declaration order, which the last two tests
// depend on.
QTEST_MAIN(TestNeedTransport)
#include "tst_needtransport.moc"
