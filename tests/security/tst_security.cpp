// The security model against the real haulbook-server on the shared test cluster, on forms built here.
// The tests use an application of their own (so that saving, which rewrites every row of the
// application, never touches the demo application's rows).
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/database/PgConnection.h"
#include "platform/database/SchemaLoader.h"
#include "platform/middleware/HbError.h"
#include "security/ksSecurity.h"
#include "session/DMain.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

using hb::TRestriction;
using hb::TSecurity;
using hb::TUserRecord;

namespace {

// The ids sit in one high range apart from the demo data. The same numbers appear as literals in
// the SQL below, so a change must be made in both places.
constexpr int kAppId = 99400;
constexpr int kRoleClerks = 99401;
constexpr int kRoleOps = 99402;
constexpr int kSubRoleLead = 99411;
constexpr int kUserClerk = 99421;  // the login of these tests
constexpr int kUserExempt = 99422; // same role, with own rows
// The session logs in under this name, which is how login lands on application 99400.
const QString kAppName = QStringLiteral("HbSecurityTest");

// One app_security row. userId holds a role, sub-role or user id. value is 1 to disable, 2 to hide
// and 3 for both, and formMode 0 means every mode, as the rule table below shows.
struct Row
{
    int userId;
    QString form;
    QString control;
    int value;
    int formMode;
};

// A form with one component of each kind the model knows: a control, a menu item, an action of an
// action list.
struct TestForm
{
    // The form owns every component below as its child, so all of them go when the form does.
    std::unique_ptr<QWidget> form;
    QLineEdit* edit = nullptr;
    QAction* menuItem = nullptr;
    QAction* action = nullptr;

    // The object names match those used in the security rows.
    explicit TestForm(const QString& name = QStringLiteral("frmTest")) : form(std::make_unique<QWidget>())
    {
        form->setObjectName(name);
        edit = new QLineEdit(form.get());
        edit->setObjectName(QStringLiteral("edtTarget"));
        auto* menu = new QMenu(form.get());
        menu->setObjectName(QStringLiteral("mnuFile"));
        menuItem = menu->addAction(QStringLiteral("Target"));
        menuItem->setObjectName(QStringLiteral("mniTarget"));
        // actTarget hangs under this non-widget object, not under any menu or widget.
        auto* actionList = new QObject(form.get());
        actionList->setObjectName(QStringLiteral("ActionList1"));
        action = new QAction(QStringLiteral("Target"), actionList);
        action->setObjectName(QStringLiteral("actTarget"));
    }
};

// A job view: a data view with its top panels, optionally a vehicle list.
struct TestView
{
    QWidget* view;
    QWidget* pnlTopInside;
    QWidget* pnlTopRight;
    QAction* actNoSale;

    TestView(QWidget* parent, const QString& name, const QString& caption, bool vehicleList)
    {
        view = new QWidget(parent);
        view->setObjectName(name);
        view->setWindowTitle(caption);
        // The properties mark the widget as a data view and, when asked, as a vehicle list.
        view->setProperty(TSecurity::kDataViewProperty, true);
        if (vehicleList)
            view->setProperty(TSecurity::kVehicleListProperty, true);
        auto* pnlTop = new QWidget(view);
        pnlTop->setObjectName(QStringLiteral("pnlTop"));
        pnlTopInside = new QWidget(pnlTop);
        pnlTopInside->setObjectName(QStringLiteral("pnlTopInside"));
        pnlTopInside->setGeometry(0, 0, 400, 32);
        // The buttons are 50 wide, placed at x = 4, 55 and 106, one pixel apart; the gap-closing
        // checks count on these numbers.
        int x = 4;
        for (const char* b : {"btnFirst", "btnOwn", "btnLast"}) {
            auto* button = new QToolButton(pnlTopInside);
            button->setObjectName(QLatin1String(b));
            button->setGeometry(x, 2, 50, 28);
            x += 51;
        }
        pnlTopRight = new QWidget(pnlTop);
        pnlTopRight->setObjectName(QStringLiteral("pnlTopRight"));
        pnlTopRight->setGeometry(400, 0, 200, 32);
        auto* actionList = new QObject(view);
        actionList->setObjectName(QStringLiteral("ActionList1"));
        actNoSale = new QAction(QStringLiteral("No Sale"), actionList);
        actNoSale->setObjectName(QStringLiteral("actNoSale"));
    }
    QWidget* button(const char* name) const { return view->findChild<QWidget*>(QLatin1String(name)); }
};

void sendRightClick(QWidget* w)
{
    // The event is sent straight to the widget at (2,2), so no window has to be shown.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestSecurity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roleRestrictionRules_data();
    void roleRestrictionRules();
    void userRowCancelsRoleRestriction_data();
    void userRowCancelsRoleRestriction();
    void namesMatchInAnyCase();
    void applyAfterLoginReachesViewsAndForms();
    void refusedOutsideTheirMode();
    void loadAllSecurityKnowsEveryone();
    void saveRoundTrips();
    void saveFailuresWriteNothing_data();
    void saveFailuresWriteNothing();
    void configurationModeSwapsContextMenus();
    void userLists_data();
    void userLists();
    void userListsComeFromSettings();

private:
    void setRows(const QList<Row>& rows);
    QSet<QString> serverRows() const;
    static QSet<QString> modelRows(const TSecurity& security);

    // m_dir holds the ini files and the server's working directory.
    QTemporaryDir m_dir;
    QString m_ini;
    hbtest::ServerProcess m_server;
    // The owner connection writes and reads the fixtures directly, without going through the
    // server.
    std::unique_ptr<hb::db::PgConnection> m_owner;
    std::unique_ptr<hb::TdmMain> m_session;
    // A fresh one is made for each test, and cleanup fails the test when its dialogs did not
    // match.
    std::unique_ptr<hb::ScriptedDialogs> m_dialogs;
};

void TestSecurity::initTestCase()
{
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    m_owner = std::make_unique<hb::db::PgConnection>(hb::testcluster::ownerConninfo());
    // All rows of a previous run are removed before the inserts, so a rerun after an aborted run
    // starts from the same state.
    m_owner->exec(QStringLiteral(
        "delete from app_security where appid = 99400;"
        "delete from app_access where appid = 99400 or userid in (99421, 99422);"
        "delete from carrowen_auth.credentials where app_user_id in (99421, 99422);"
        "delete from app_users where id in (99421, 99422);"
        "delete from app_subroles where id = 99411;"
        "delete from app_roles where id in (99401, 99402);"
        "delete from apps where id = 99400;"
        "insert into apps (id, appname, description) values (99400, 'HbSecurityTest', 'security tests');"
        "insert into app_roles (id, appid, role, tabs) values"
        " (99401, 99400, 'Clerks', ' Locate , Watch '), (99402, 99400, 'Ops Admin', ' Summary ');"
        "insert into app_subroles (id, role, parent_role) values (99411, 'Clerk Lead', 99401);"
        "insert into app_users (id, username, logindomain, enabled, cw_userid, fullname) values"
        " (99421, 'secclerk', 'MAIN', 1, 236, 'Security Clerk'),"
        " (99422, 'secexempt', 'MAIN', 1, 236, 'Security Exempt');"
        "insert into app_access (appid, userid, roleid) values (99400, 99421, 99401), (99400, 99422, 99401);"
        // Saving security rows is an administrator's work: the clerk also administers the main application
        // (the server's rule), which this application's login query does not see.
        "insert into app_access (appid, userid, roleid) values (1, 99421, 101);"));
    // Only the clerk gets a password; the exempt user never logs in and is only ever loaded by id.
    hb::db::setAppUserPassword(m_owner->get(), kUserClerk, QStringLiteral("SecClerk-1"));

    // Short delays after a failed login and two database workers are the server settings for this
    // run.
    QVERIFY2(
        hbtest::startOnTestCluster(m_server, m_dir.path(),
                                   "[login]\nfailed_delay_ms=50\nfailed_delay_max_ms=100\n[database]\nworkers=2\n"),
        qPrintable(m_server.log()));

    m_ini = m_dir.filePath(QStringLiteral("haulbook.ini"));
    QFile ini(m_ini);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The heartbeat interval is set to 600000 ms, ten minutes.
    ini.write("[Session]\nHeartbeatMs=600000\n");
    ini.close();

    // The session context is shared, so it is cleared before being filled with this test's login.
    hb::SessionContext& ctx = hb::sessionContext();
    ctx.clear();
    ctx.setAppName(kAppName);
    ctx.setVersion(QStringLiteral("9.60.0.1"));
    ctx.setHost(QStringLiteral("127.0.0.1"));
    ctx.setPort(m_server.port());
    ctx.setLoginDomain(QStringLiteral("MAIN"));
    ctx.setUserName(QStringLiteral("secclerk"));
    ctx.setPassword(QStringLiteral("SecClerk-1"));
    hb::cwApplication().clear();
    hb::cwUser().clear();
    // Login runs under its own scripted dialogs, which are checked once the session is ready or
    // ending.
    hb::ScriptedDialogs dialogs;
    m_session = std::make_unique<hb::TdmMain>(nullptr, m_ini);
    m_session->connectToServer();
    // The wait also ends when the session is ending, so a failed login stops the wait instead of
    // running into the 30 s timeout.
    QVERIFY(QTest::qWaitFor([&] { return m_session->sessionReady() || m_session->ending(); }, 30000));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QVERIFY(m_session->sessionReady());
    // Login must have resolved the test application and the Clerks role, since every test builds
    // on both.
    QCOMPARE(hb::cwApplication().appId(), kAppId);
    QCOMPARE(hb::cwUser().roleId(), kRoleClerks);
}

void TestSecurity::cleanupTestCase()
{
    // The session goes before the server it is connected to.
    m_session.reset();
    m_server.stop();
}

void TestSecurity::init()
{
    m_dialogs = std::make_unique<hb::ScriptedDialogs>();
}

void TestSecurity::cleanup()
{
    QVERIFY2(m_dialogs->verify(), qPrintable(m_dialogs->report()));
    m_dialogs.reset();
}

void TestSecurity::setRows(const QList<Row>& rows)
{
    // Each call replaces every row of the test application, so a test sees exactly the rows it
    // sets.
    m_owner->exec(QStringLiteral("delete from app_security where appid = 99400"));
    for (const Row& r : rows)
        m_owner->query(
            QStringLiteral("insert into app_security (id, appid, userid, form, control, value, formmode)"
                           " values (0, 99400, $1, $2, $3, $4, $5)"),
            {QString::number(r.userId), r.form, r.control, QString::number(r.value), QString::number(r.formMode)});
}

// "userid|form|control|value|formmode" of every row of the test application.
QSet<QString> TestSecurity::serverRows() const
{
    QSet<QString> rows;
    // The values come back as text and are joined in column order, the same order modelRows uses.
    for (const QStringList& r : m_owner->query(
             QStringLiteral("select userid, form, control, value, formmode from app_security where appid = 99400")))
        rows << r.join(u'|');
    return rows;
}

QSet<QString> TestSecurity::modelRows(const TSecurity& security)
{
    QSet<QString> rows;
    for (const auto& l : security.lists())
        for (int i = 0; i < l->count(); ++i) {
            const TRestriction* r = l->at(i);
            // Zero-valued restrictions are left out, matching the save, which writes none of them.
            if (r->value != 0)
                rows << QStringList{l->id(), r->form, r->control, QString::number(r->value),
                                    QString::number(r->formMode)}
                            .join(u'|');
        }
    return rows;
}

void TestSecurity::roleRestrictionRules_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("formMode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");

    const QString edit = QStringLiteral("edtTarget");
    const QString item = QStringLiteral("mniTarget");
    const QString action = QStringLiteral("actTarget");
    // Mode 0 applies every rule, whatever its formMode.
    QTest::newRow("control disabled") << edit << 1 << 0 << 0 << false << true;
    QTest::newRow("control hidden") << edit << 2 << 0 << 0 << true << false;
    QTest::newRow("control both") << edit << 3 << 0 << 0 << false << false;
    // formMode acts as a mask, 1 for edit and 2 for insert, and applying at login (mode 0) still
    // applies an edit-only rule.
    QTest::newRow("control edit-mode rule, applied at login") << edit << 1 << 1 << 0 << false << true;
    QTest::newRow("control edit-mode rule, edit mode") << edit << 1 << 1 << 1 << false << true;
    QTest::newRow("control edit-mode rule, insert mode") << edit << 1 << 1 << 2 << true << true;
    QTest::newRow("control both modes, insert mode") << edit << 2 << 3 << 2 << true << false;
    QTest::newRow("control every-mode rule, edit mode") << edit << 3 << 0 << 1 << false << false;
    QTest::newRow("menu item disabled") << item << 1 << 0 << 0 << false << true;
    // A hidden QAction always reports itself disabled.
    QTest::newRow("menu item hidden") << item << 2 << 0 << 0 << false << false;
    // For menu items the rule applies even in a mode its formMode leaves out.
    QTest::newRow("menu item ignores the mode") << item << 3 << 1 << 2 << false << false;
    // Disabling is not applied to an action; only hiding is.
    QTest::newRow("action keeps its enabled state") << action << 1 << 0 << 0 << true << true;
    QTest::newRow("action hidden") << action << 3 << 0 << 0 << false << false;
}

void TestSecurity::roleRestrictionRules()
{
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(int, formMode);
    QFETCH(int, mode);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);

    // The frmOther row names the same control but must not reach this form.
    setRows({{kRoleClerks, QStringLiteral("frmTest"), control, value, formMode},
             {kRoleClerks, QStringLiteral("frmOther"), QStringLiteral("edtTarget"), 3, 0}});
    TSecurity security(m_session->socket());
    security.loadUserSecurity(kRoleClerks, kUserClerk);
    TestForm f;
    security.applyToForm(f.form.get(), QStringLiteral("frmTest"), mode);

    struct State
    {
        QString name;
        bool enabled, visible;
    } states[] = {{QStringLiteral("edtTarget"), f.edit->isEnabled(), !f.edit->isHidden()},
                  {QStringLiteral("mniTarget"), f.menuItem->isEnabled(), f.menuItem->isVisible()},
                  {QStringLiteral("actTarget"), f.action->isEnabled(), f.action->isVisible()}};
    for (const State& s : states) {
        // Only the named component changes; the other form's restriction reaches nothing here.
        const bool target = s.name == control;
        QCOMPARE(s.enabled, target ? enabled : true);
        QCOMPARE(s.visible, target ? visible : true);
    }
}

void TestSecurity::userRowCancelsRoleRestriction_data()
{
    QTest::addColumn<int>("userValue");
    for (int v : {0, 1, 2, 3})
        QTest::addRow("user row with value %d", v) << v;
}

void TestSecurity::userRowCancelsRoleRestriction()
{
    QFETCH(int, userValue);
    QList<Row> rows;
    for (const char* c : {"edtTarget", "mniTarget", "actTarget"}) {
        // The role hides and disables all three components, and the exempt user has his own row
        // for each of them with the tested value.
        rows << Row{kRoleClerks, QStringLiteral("frmTest"), QLatin1String(c), 3, 0};
        rows << Row{kUserExempt, QStringLiteral("frmTest"), QLatin1String(c), userValue, 0};
    }
    setRows(rows);

    TSecurity security(m_session->socket());
    security.loadUserSecurity(kRoleClerks, kUserExempt);
    // All three of the user's rows load, including those with value 0.
    QCOMPARE(security.list(QString::number(kUserExempt))->count(), 3);
    TestForm exempt;
    security.applyToForm(exempt.form.get(), QStringLiteral("frmTest"), 0);
    // For every userValue, even 3, the components stay fully usable: the user's row cancels the
    // role's rule, and its own value is not applied.
    QVERIFY(exempt.edit->isEnabled() && !exempt.edit->isHidden());
    QVERIFY(exempt.menuItem->isEnabled() && exempt.menuItem->isVisible());
    QVERIFY(exempt.action->isVisible());

    // The other user of the role has no rows of his own: the restriction holds for him.
    security.loadUserSecurity(kRoleClerks, kUserClerk);
    // A user without rows gets no list at all.
    QVERIFY(!security.list(QString::number(kUserClerk)));
    TestForm restricted;
    security.applyToForm(restricted.form.get(), QStringLiteral("frmTest"), 0);
    QVERIFY(!restricted.edit->isEnabled() && restricted.edit->isHidden());
    QVERIFY(!restricted.menuItem->isEnabled() && !restricted.menuItem->isVisible());
    QVERIFY(!restricted.action->isVisible());
}

void TestSecurity::namesMatchInAnyCase()
{
    setRows({{kRoleClerks, QStringLiteral("FRMTEST"), QStringLiteral("EDTTARGET"), 2, 0},
             {kRoleClerks, QStringLiteral("frmtest"), QStringLiteral("actTARGET"), 2, 0},
             {kUserExempt, QStringLiteral("FrmTest"), QStringLiteral("ACTtarget"), 0, 0}});
    TSecurity security(m_session->socket());
    security.loadUserSecurity(kRoleClerks, kUserClerk);
    TestForm f;
    security.applyToForm(f.form.get(), QStringLiteral("frmTest"), 0);
    QVERIFY(f.edit->isHidden());
    QVERIFY(!f.action->isVisible());

    // The exemption matches in any case as well.
    security.loadUserSecurity(kRoleClerks, kUserExempt);
    TestForm g;
    security.applyToForm(g.form.get(), QStringLiteral("FRMTEST"), 0);
    // The exempt user's row names only the action, so the edit stays hidden.
    QVERIFY(g.edit->isHidden());
    QVERIFY(g.action->isVisible());

    // Among entries for the same component the last one added counts.
    hb::TRestrictionList list(QStringLiteral("1"));
    list.add(QStringLiteral("frmA"), QStringLiteral("btnB"), 1, 0);
    TRestriction* later = list.add(QStringLiteral("FRMA"), QStringLiteral("BTNB"), 2, 0);
    // The lookup ignores case and returns the later of the two entries.
    QCOMPARE(list.find(QStringLiteral("frma"), QStringLiteral("btnb")), later);
    // Only a whole name matches; a prefix does not.
    QVERIFY(!list.find(QStringLiteral("frmA"), QStringLiteral("btn")));
}

void TestSecurity::applyAfterLoginReachesViewsAndForms()
{
    setRows({{kRoleClerks, QStringLiteral("frmChildCarData"), QStringLiteral("actNoSale"), 2, 0},
             {kRoleClerks, QStringLiteral("frmLocate"), QStringLiteral("btnOwn"), 2, 0},
             {kRoleClerks, QStringLiteral("frmEditCar"), QStringLiteral("edtLotReservePrice"), 1, 1},
             {kRoleClerks, QStringLiteral("frmVB"), QStringLiteral("btnOwn"), 2, 0},
             {kRoleClerks, QStringLiteral("frmMain"), QStringLiteral("btnOwn"), 2, 0}});

    QWidget main;
    main.setObjectName(QStringLiteral("frmMain"));
    TestView locate(&main, QStringLiteral("frmLocate"), QStringLiteral("Locate"), true);
    TestView transport(&main, QStringLiteral("frmNeedTransport"), QStringLiteral("Need Transport"), true);
    TestView users(&main, QStringLiteral("frmUsers"), QStringLiteral("Users"), false);
    // A data view that is not a job view is left to its own code, not applied as another form.
    TestView vb(nullptr, QStringLiteral("frmVB"), QStringLiteral("VB"), false);
    // vb has no parent, so this owner deletes it.
    std::unique_ptr<QWidget> vbOwner(vb.view);
    QDialog editCar;
    editCar.setObjectName(QStringLiteral("frmEditCar"));
    auto* reserve = new QLineEdit(&editCar);
    reserve->setObjectName(QStringLiteral("edtLotReservePrice"));

    // The width is recorded before applying so that it can be compared afterwards.
    const int rightWidth = locate.pnlTopRight->width();
    TSecurity security(m_session->socket());
    // The first list holds the job views, the second the forms.
    security.applyAfterLogin(kRoleClerks, kUserClerk, {locate.view, transport.view, users.view},
                             {&main, &editCar, vb.view});

    // The vehicle-list restriction reaches every vehicle list and nothing else.
    QVERIFY(!locate.actNoSale->isVisible());
    QVERIFY(!transport.actNoSale->isVisible());
    QVERIFY(users.actNoSale->isVisible());
    // A view's own restriction reaches only that view; the main window's does not reach into its views.
    QVERIFY(locate.button("btnOwn")->isHidden());
    for (const TestView* v : {&transport, &users, &vb})
        QVERIFY(!v->button("btnOwn")->isHidden());
    // The edit-mode rule of frmEditCar applies at login, as mode 0 applies every rule.
    QVERIFY(!reserve->isEnabled());

    // The gap of the hidden button is closed; only the first panel changes its width.
    QWidget* first = locate.button("btnFirst");
    QWidget* last = locate.button("btnLast");
    // Worked through: with btnOwn hidden, btnLast moves from 106 to 4 + 50 + 1 = 55.
    QCOMPARE(last->x(), first->x() + first->width() + 1);
    // The inner panel shrinks to 55 + 50 + 1 + 5 = 111.
    QCOMPARE(locate.pnlTopInside->width(), last->x() + last->width() + 1 + 5);
    QCOMPARE(locate.pnlTopRight->width(), rightWidth);
}

void TestSecurity::refusedOutsideTheirMode()
{
    setRows({{kRoleClerks, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 3, 0}});
    TSecurity security(m_session->socket());
    TestForm f;

    // User mode: no configuration mode.
    security.loadUserSecurity(kRoleClerks, kUserClerk);
    // The expectation is set before the call that shows the dialog.
    m_dialogs->expectMessage(hb::DialogKind::Information,
                             QStringLiteral("Can not go into configuration mode. Please load all security settings"));
    // The call returns false and the mode stays off.
    QVERIFY(!security.setConfigurationMode(true));
    QVERIFY(!security.configurationMode());

    // All-security mode: nothing is applied.
    security.loadAllSecurity();
    QVERIFY(security.allSecurityMode());
    m_dialogs->expectMessage(
        hb::DialogKind::Information,
        QStringLiteral("Can not apply security. Please load security settings for particular user"));
    security.applyToForm(f.form.get(), QStringLiteral("frmTest"), 0);
    QVERIFY(f.edit->isEnabled() && !f.edit->isHidden());
}

void TestSecurity::loadAllSecurityKnowsEveryone()
{
    setRows({{kRoleClerks, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 1, 0},
             {kSubRoleLead, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 1, 0},
             {kUserExempt, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 0, 0}});
    TSecurity security(m_session->socket());
    security.loadUserSecurity(kRoleClerks, kUserClerk);
    // Loading all after loading one user clears both the user id and the role id.
    security.loadAllSecurity();
    QVERIFY(security.userId().isEmpty() && security.roleId().isEmpty());
    // There are three lists, one for each id with rows: Clerks, Clerk Lead and the exempt user.
    QCOMPARE(security.lists().size(), size_t(3));

    struct Expected
    {
        int id;
        int kind;
        QString name, extra, roleOf;
    } expected[] = {
        {kRoleClerks, TUserRecord::Role, QStringLiteral("Clerks"), QStringLiteral(" Locate , Watch "), {}},
        {kRoleOps, TUserRecord::Role, QStringLiteral("Ops Admin"), QStringLiteral(" Summary "), {}},
        {kSubRoleLead, TUserRecord::SubRole, QStringLiteral("Clerk Lead"), QString::number(kRoleClerks),
         QString::number(kRoleClerks)},
        {kUserClerk, TUserRecord::User, QStringLiteral("secclerk"), QString::number(kRoleClerks),
         QString::number(kRoleClerks)},
        {kUserExempt, TUserRecord::User, QStringLiteral("secexempt"), QString::number(kRoleClerks),
         QString::number(kRoleClerks)},
    };
    // There are five records: two roles, one sub-role and two users. Ops Admin is among them
    // although it has no rows.
    QCOMPARE(security.userRecords().size(), std::size(expected));
    for (const Expected& e : expected) {
        const QString id = QString::number(e.id);
        const TUserRecord* u = security.userRecord(id);
        QVERIFY2(u, qPrintable(id));
        QCOMPARE(u->kind, e.kind);
        QCOMPARE(u->name, e.name);
        // For a role, extra holds its tabs; for a sub-role or user it holds the parent role's id.
        QCOMPARE(u->extra, e.extra);
        QCOMPARE(security.roleOf(id), e.roleOf);
        QCOMPARE(security.isRole(id), e.kind == TUserRecord::Role);
        QCOMPARE(security.isSubRole(id), e.kind == TUserRecord::SubRole);
    }
    // An id the model does not know has no role.
    QVERIFY(security.roleOf(QStringLiteral("1")).isEmpty());
}

void TestSecurity::saveRoundTrips()
{
    setRows({{kRoleClerks, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 1, 0},
             {kRoleClerks, QStringLiteral("frmChildCarData"), QStringLiteral("actNoSale"), 2, 1},
             {kSubRoleLead, QStringLiteral("frmChildCarData"), QStringLiteral("actNoSale"), 2, 0},
             {kUserExempt, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 3, 0}});
    TSecurity security(m_session->socket());
    security.loadAllSecurity();

    // Edits as the administration screens make them: a restriction switched off, new ones with
    // apostrophes, a role's tabs changed.
    const QString clerks = QString::number(kRoleClerks);
    // Setting value 0 switches the restriction off, and the save must drop that row.
    security.list(clerks)->find(QStringLiteral("frmTest"), QStringLiteral("edtTarget"))->value = 0;
    // The apostrophes and SQL text in these names test the quoting of the statements the save
    // builds.
    security.ensureList(QString::number(kRoleOps))
        ->add(QStringLiteral("frmO'Brien"), QStringLiteral("btn'); delete from apps; --"), 3, 2);
    // A value of 0 on a new list must not be written.
    security.ensureList(QString::number(kUserClerk))->add(QStringLiteral("frmTest"), QStringLiteral("edtZero"), 0, 0);
    security.userRecord(QString::number(kRoleOps))->extra = QStringLiteral(" Summary , O'Hare Yard ");

    const QSet<QString> expected = modelRows(security);
    // Four rows: the four set above minus the zeroed one, plus the Ops row; the zero-valued clerk
    // row is not counted.
    QCOMPARE(expected.size(), qsizetype(4));
    security.saveAllSecurity();

    QCOMPARE(serverRows(), expected);
    QCOMPARE(m_owner->scalar(QStringLiteral("select count(*) from app_security where appid = 99400 and value = 0")),
             QStringLiteral("0"));
    // The apps table still has more than one row, so the text in the control name was stored as
    // data only.
    QVERIFY(m_owner->scalar(QStringLiteral("select count(*) from apps")).toInt() > 1);

    TSecurity reloaded(m_session->socket());
    reloaded.loadAllSecurity();
    QCOMPARE(modelRows(reloaded), expected);
    QCOMPARE(reloaded.userRecord(QString::number(kRoleOps))->extra, QStringLiteral(" Summary , O'Hare Yard "));
    // Tabs that were not edited keep their spaces.
    QCOMPARE(reloaded.userRecord(clerks)->extra, QStringLiteral(" Locate , Watch "));
    // The demo application's rows are untouched.
    QVERIFY(m_owner->scalar(QStringLiteral("select count(*) from app_security where appid = 1")).toInt() > 0);
}

void TestSecurity::saveFailuresWriteNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    // Each row names how the save is broken and a text the error must contain.
    QTest::newRow("builder missing") << "builder"
                                     << "Error...  Must Set Event Handlers in SaveAllSecurity!";
    QTest::newRow("ID not a number") << "id"
                                     << "Invalid security ID";
    // The empty text is contained in every message, so any HbError passes this row.
    QTest::newRow("server error in the last statement") << "server"
                                                        << "";
}

void TestSecurity::saveFailuresWriteNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    setRows({{kRoleClerks, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 1, 0},
             {kSubRoleLead, QStringLiteral("frmTest"), QStringLiteral("edtTarget"), 2, 0}});
    const QSet<QString> before = serverRows();
    TSecurity security(m_session->socket());
    security.loadAllSecurity();
    // This edit gives the save something to write.
    security.ensureList(QString::number(kRoleOps))->add(QStringLiteral("frmTest"), QStringLiteral("btnNew"), 1, 0);

    TSecurity::SaveBuilders builders = TSecurity::programBuilders(kAppId);
    // "builder" removes the tabs builder, "id" adds a list whose id is not a number, and any other
    // value swaps in a tabs statement the server rejects.
    if (failure == QLatin1String("builder"))
        builders.tabsStatement = nullptr;
    else if (failure == QLatin1String("id"))
        security.ensureList(QStringLiteral("99401 or 1=1"))->add(QStringLiteral("frmTest"), QStringLiteral("x"), 1, 0);
    else
        builders.tabsStatement = [](const TUserRecord&) {
            // The column does not exist, so the server fails this statement.
            return QStringLiteral("update App_Roles set No_Such_Column = 1 where Id = 0");
        };
    try {
        security.saveAllSecurity(builders);
        QFAIL("the save did not fail");
    } catch (const hb::HbError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // The delete at the start of the block is undone with the rest.
    QCOMPARE(serverRows(), before);
}

void TestSecurity::configurationModeSwapsContextMenus()
{
    QWidget main;
    main.setObjectName(QStringLiteral("frmMain"));
    auto* edit = new QLineEdit(&main);
    edit->setObjectName(QStringLiteral("edtSearch"));
    // With a custom policy, ownMenus counts each time the edit's own menu would open.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    int ownMenus = 0;
    connect(edit, &QWidget::customContextMenuRequested, this, [&] { ++ownMenus; });
    auto* panel = new QWidget(&main);
    panel->setObjectName(QStringLiteral("pnlStatus"));
    // The label sits inside the panel, and the handler is expected to report the panel.
    auto* label = new QLabel(QStringLiteral("Status"), panel);
    label->setObjectName(QStringLiteral("lblStatus"));
    auto* grid = new QTableView(&main);
    grid->setObjectName(QStringLiteral("gridUsers"));
    QStandardItemModel model(2, 2);
    grid->setModel(&model);
    TestView view(&main, QStringLiteral("frmLocate"), QStringLiteral("Locate"), true);

    TSecurity security(m_session->socket());
    security.loadAllSecurity();
    QStringList calls;
    // A failing QCOMPARE here returns only from the lambda, but QTest still records the failure.
    security.setConfigHandler([&](const QString& form, const QString& control, QWidget* w) {
        QCOMPARE(w->objectName(), control);
        calls << form + u'.' + control;
    });
    QVERIFY(security.setConfigurationMode(true));
    QVERIFY(security.configurationMode());
    // A dialog opened while the mode is on (the editing dialog itself) keeps its own menus.
    QDialog later;
    auto* laterEdit = new QLineEdit(&later);
    laterEdit->setObjectName(QStringLiteral("edtLater"));

    sendRightClick(edit);
    sendRightClick(label);
    sendRightClick(grid->viewport());
    sendRightClick(view.button("btnOwn"));
    sendRightClick(laterEdit);
    // The label reports its panel, the viewport its grid, and the button inside the view the
    // view's form; the dialog made after the mode went on reports nothing.
    QCOMPARE(calls, (QStringList{QStringLiteral("frmMain.edtSearch"), QStringLiteral("frmMain.pnlStatus"),
                                 QStringLiteral("frmMain.gridUsers"), QStringLiteral("frmLocate.btnOwn")}));
    // While the mode is on, the edit's own menu is never requested.
    QCOMPARE(ownMenus, 0);

    QVERIFY(security.setConfigurationMode(false));
    calls.clear();
    sendRightClick(edit);
    sendRightClick(grid->viewport());
    QVERIFY(calls.isEmpty());
    // Once the mode is off, the edit's own menu fires once; the grid keeps its default menu, which
    // is not counted.
    QCOMPARE(ownMenus, 1);
}

void TestSecurity::userLists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("member");
    // Lists are entries separated by '-', and a name must match one whole entry.
    QTest::newRow("member") << "kim"
                            << "-lee-kim-" << true;
    QTest::newRow("any case") << "Kim"
                              << "-LEE-KIM-" << true;
    QTest::newRow("part of a name") << "ki"
                                    << "-lee-kim-" << false;
    QTest::newRow("longer name") << "kimberly"
                                 << "-lee-kim-" << false;
    // The empty entry between "--" does not match an empty name.
    QTest::newRow("empty name") << ""
                                << "-lee--kim-" << false;
    QTest::newRow("name spanning two entries") << "lee-kim"
                                               << "-lee-kim-" << false;
    QTest::newRow("empty list") << "kim"
                                << "" << false;
}

void TestSecurity::userLists()
{
    QFETCH(QString, name);
    QFETCH(QString, list);
    QFETCH(bool, member);
    QCOMPARE(TSecurity::nameInList(name, list), member);
}

void TestSecurity::userListsComeFromSettings()
{
    using L = TSecurity::UserList;
    // The file does not exist yet, so every list is empty.
    const QString path = m_dir.filePath(QStringLiteral("lists.ini"));
    // Nobody is privileged until the installation names someone.
    for (L which : {L::AdminMenu, L::SellerFiles, L::Managers})
        QVERIFY(!TSecurity::inUserList(which, QStringLiteral("admin"), path));

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // AdminUsers is read from [Session] and the other two keys from [Security], with names matched
    // without regard to case.
    f.write("[Session]\nAdminUsers=-ROOT-\n[Security]\nSellerFileUsers=-claims-\nManagerUsers=-boss-\n");
    f.close();
    QVERIFY(TSecurity::inUserList(L::AdminMenu, QStringLiteral("root"), path));
    QVERIFY(TSecurity::inUserList(L::SellerFiles, QStringLiteral("claims"), path));
    QVERIFY(TSecurity::inUserList(L::Managers, QStringLiteral("Boss"), path));
    QVERIFY(!TSecurity::inUserList(L::Managers, QStringLiteral("claims"), path));
}

// The widgets under test need a full QApplication, hence QTEST_MAIN.
QTEST_MAIN(TestSecurity)
#include "tst_security.moc"
