// The start-up pieces offscreen: command line, host rule, grid settings, login dialog, shortcut
// dialog and launcher, shared-copy upgrade, association files, splash window.
// HOME and the XDG folders point into a temporary folder for the whole run.
#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/UCL.h"
#include "shell/startup/DesktopIntegration.h"
#include "shell/startup/FLogin.h"
#include "shell/startup/FShortcutInfo.h"
#include "shell/startup/FSplash.h"
#include "shell/startup/PasswordVault.h"
#include "shell/startup/SharedCopyUpgrade.h"
#include "shell/startup/Startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace hb;

namespace {

// An in-memory keychain that counts what it was asked.
class MemoryVault : public PasswordVault
{
public:
    // The vault is made current in the constructor and cleared in the destructor, so a test that
    // declares it on the stack has it in place for exactly that scope.
    MemoryVault() { setCurrent(this); }
    ~MemoryVault() override { setCurrent(nullptr); }
    std::optional<QString> read(const QString& key) override
    {
        // Every lookup is counted, misses included, so a test can prove the keychain was never
        // consulted when reads stays 0.
        ++reads;
        // A missing key gives nullopt rather than an empty string, so an absent entry and a stored
        // empty password stay distinct.
        return store.contains(key) ? std::optional<QString>(store.value(key)) : std::nullopt;
    }
    // QHash::insert replaces any earlier value, so writing a key again keeps only the latest
    // password.
    void write(const QString& key, const QString& password) override { store.insert(key, password); }
    void remove(const QString& key) override { store.remove(key); }
    // Public so tests can inspect what the dialog stored, for example exactly one entry after a
    // remembered login.
    QHash<QString, QString> store;
    int reads = 0;
};

// Returns an empty array when the file cannot be opened, so contains() checks on an absent file
// find nothing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files this process writes may not grow beyond the limit while the object lives.
struct FileSizeLimit
{
    // Only the soft limit is lowered and the hard maximum is copied from the old setting; the old
    // limits are kept so the destructor can put them back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process
        // Braced initialisation fills rlim_cur then rlim_max; with 4 bytes, writing "new program"
        // (11 bytes) cannot complete.
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores both limits read at construction, so tests that run afterwards can write files of
    // any size again.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    rlimit m_old{};
};

// Parent folders are created first, so nested paths such as "server share/haulbook" work inside a
// fresh temporary folder; the result is true only when the open succeeds and every byte is
// written, which a file size limit can make false.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The write is attempted only after a successful open, through short-circuit evaluation.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Resets the shared session context before setting app name, host and port, so user, password and
// domain from an earlier test never reach the next one; the login dialog's profile section depends
// on host and port.
void setServer(const QString& host, int port)
{
    SessionContext& ctx = sessionContext();
    // Clearing first matters because the login tests read password, user name and domain back from
    // this same context.
    ctx.clear();
    ctx.setAppName(QStringLiteral("Haulbook"));
    ctx.setHost(host);
    ctx.setPort(port);
}

} // namespace

// QTest runs each private slot as one test, and init() runs before every test function and every
// data row.
class TestStartup : public QObject
{
    Q_OBJECT
public:
    // The temporary home from main(), used to build expected paths such as the desktop folder.
    explicit TestStartup(const QString& home) : m_home(home) {}

private slots:
    void init();

    void commandLine_data();
    void commandLine();
    void hostRule_data();
    void hostRule();
    void gridSettingsRemoval_data();
    void gridSettingsRemoval();

    void domainsRule_data();
    void domainsRule();
    void loginMemory();
    void loginCancelKeepsProfile();
    void loginKeys_data();
    void loginKeys();
    void loginRefusesEmptyFields_data();
    void loginRefusesEmptyFields();
    void loginFocus();
    void loginRemembersPasswordInVaultOnly();

    void shortcutConnections();
    void shortcutValidation();
    void shortcutLauncherWithoutCopy();
    void shortcutCopiesAndRuns();
    void shortcutCopyWarning_data();
    void shortcutCopyWarning();
    void shortcutAlreadyInstalled_data();
    void shortcutAlreadyInstalled();
    void desktopExecQuoting_data();
    void desktopExecQuoting();

    void sharedCopyUpgrade_data();
    void sharedCopyUpgrade();
    void sharedCopyUpgradeCopyFails();

    void fileAssociation();
    void splash();

private:
    // Same folder as HOME for the whole run.
    QString m_home;
};

void TestStartup::init()
{
    // Any warning matching this pattern fails the current test at once.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("dialogue")));
    setServer(QStringLiteral("hb1.example"), 9201);
    // The user profile holds the login memory per server; deleting it means each test starts with
    // no remembered domains, user or password flag.
    QFile::remove(desktop::userProfilePath());
}

// ---- Command line and contexts

void TestStartup::commandLine_data()
{
    // Each row gives raw parameters and the file, host and port expected after parsing.
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // With no parameters the test expects host "localhost" and port 9201.
    QTest::newRow("nothing: defaults") << QStringList{} << QString() << QStringLiteral("localhost") << 9201;
    // Either a leading - or / marks a key, and either : or = separates key and value.
    QTest::newRow("colon and equals sign")
        << QStringList{"-HOST:hb1", "/PORT=9300"} << QString() << QStringLiteral("hb1") << 9300;
    // Keys match regardless of case; "-port:1" gives port 1.
    QTest::newRow("keys without case") << QStringList{"/host:hb2", "-port:1", "-file:a.1hb"} << QStringLiteral("a.1hb")
                                       << QStringLiteral("hb2") << 1;
    // With a key given twice the earlier value is kept, so the host is "one", not "two".
    QTest::newRow("first match wins") << QStringList{"-HOST:one", "-HOST:two"} << QString() << QStringLiteral("one")
                                      << 9201;
    // The test expects the single character right after the key to be dropped as the separator
    // whatever it is: "/HOSTS:x" gives key HOST, drops "S" and leaves ":x".
    QTest::newRow("key followed by more letters")
        << QStringList{"/HOSTS:x", "-PORT:9201"} << QString() << QStringLiteral(":x") << 9201;
    // Without a leading - or / neither entry counts as a key, so both defaults stay.
    QTest::newRow("no sign: not a key") << QStringList{"HOST:hb3", "PORT:1"} << QString() << QStringLiteral("localhost")
                                        << 9201;
    // A port that is not a whole number gives 0, not the default 9201.
    QTest::newRow("port not a number") << QStringList{"-HOST:hb1", "-PORT:92a1"} << QString() << QStringLiteral("hb1")
                                       << 0;
    // Only the separator right after the key is consumed, so the drive colon and the backslashes
    // inside the path survive.
    QTest::newRow("file value keeps its colons")
        << QStringList{"/FILE:C:\\Jobs\\Pre-Sale_12.1hb", "-HOST:hb1"} << QStringLiteral("C:\\Jobs\\Pre-Sale_12.1hb")
        << QStringLiteral("hb1") << 9201;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, params);
    const startup::CommandLine c = startup::readCommandLine(params);
    QTEST(c.file, "file");
    QTEST(c.host, "host");
    QTEST(c.port, "port");
    // Every parameter is counted, matched or not, for example 2 in the "no sign" row.
    QCOMPARE(c.parameterCount, params.size());
}

void TestStartup::hostRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("address");

    // Four dot-separated numbers are expected to become an address with no host name; any other
    // value becomes a host name with no address.
    QTest::newRow("four numbers") << "10.1.2.3" << QString() << "10.1.2.3";
    // Only three numeric parts, so "10.1.2" stays a name.
    QTest::newRow("three numbers") << "10.1.2"
                                   << "10.1.2" << QString();
    QTest::newRow("one part not a number") << "10.1.x.3"
                                           << "10.1.x.3" << QString();
    QTest::newRow("name") << "hb1.example"
                          << "hb1.example" << QString();
}

// Fills the session context from a command line, then checks the name or address split and the
// fixed values that fillContexts sets.
void TestStartup::hostRule()
{
    QFETCH(QString, value);
    startup::CommandLine c;
    c.host = value;
    c.port = 9201;
    // fillContexts is expected to overwrite what init() put in the context, including the login
    // flag and the version.
    startup::fillContexts(c);
    const SessionContext& ctx = sessionContext();
    QTEST(ctx.hostName(), "hostName");
    QTEST(ctx.address(), "address");
    // The raw host value is kept as given, next to the split fields.
    QCOMPARE(ctx.host(), value);
    QVERIFY(ctx.loginRequired());
    QCOMPARE(ctx.appName(), QStringLiteral("Haulbook"));
    QCOMPARE(ctx.version(), QStringLiteral("9.60.00"));
    // The login memory is kept per server, under the host as shown.
    QVERIFY(TfrmLogin::profileSection().endsWith(QStringLiteral(":9201:") + value));
}

void TestStartup::gridSettingsRemoval_data()
{
    // The removal question is expected only when shift is held, and only a Yes answer removes
    // anything.
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("removed");
    QTest::newRow("no shift: no question") << false << false << false;
    QTest::newRow("shift, No") << true << false << false;
    QTest::newRow("shift, Yes") << true << true << true;
}

// Seeds two grid-setting keys and one unrelated printer key, runs the removal offer and checks
// that only the whole GridSettings group goes.
void TestStartup::gridSettingsRemoval()
{
    QFETCH(bool, shift);
    QFETCH(bool, answer);
    {
        // The inner scope ends this first settings object before the code under test runs.
        auto s = desktop::programSettings();
        s->setValue(QStringLiteral("GridSettings/frmPreSale/gridMain/Width"), 120);
        s->setValue(QStringLiteral("GridSettings/frmUsers/gridMain/Order"), "1,2");
        s->setValue(QStringLiteral("Printers/Default"), "Office");
    }
    // With shift off nothing is scripted, so verify() is what catches any question shown anyway.
    ScriptedDialogs dialogs;
    if (shift)
        dialogs.expectQuestion(QStringLiteral("Do you want to remove previous Saved Grid Information?"), answer);
    startup::offerGridSettingsRemoval(shift);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The shift state is also recorded in the session context and read back here.
    QCOMPARE(sessionContext().shiftAtStart(), shift);
    if (shift)
        QCOMPARE(dialogs.shown().constFirst().title, QStringLiteral("Remove Grid Settings"));

    auto s = desktop::programSettings();
    QFETCH(bool, removed);
    // childGroups() lists top-level groups, so the test checks that the group as a whole is gone
    // or kept.
    QCOMPARE(s->childGroups().contains(QStringLiteral("GridSettings")), !removed);
    // The printer key must survive in every row.
    QCOMPARE(s->value(QStringLiteral("Printers/Default")).toString(), QStringLiteral("Office"));
}

// ---- Login dialog

void TestStartup::domainsRule_data()
{
    // list is the remembered comma-separated domains and domain the one typed at login.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("isNew");
    QTest::newRow("present") << "MAIN,PRAIRIEINS"
                             << "MAIN" << false;
    // The match ignores case.
    QTest::newRow("other case") << "MAIN,PRAIRIEINS"
                                << "prairieins" << false;
    // "Ins" occurs inside the second entry when case is ignored, so it counts as known and isNew
    // is false.
    QTest::newRow("part of a longer domain") << "MAIN,PRAIRIEINS"
                                             << "Ins" << false;
    QTest::newRow("new") << "MAIN,PRAIRIEINS"
                         << "EAST" << true;
    // An empty list matches nothing, so any domain is new.
    QTest::newRow("empty list") << ""
                                << "MAIN" << true;
}

void TestStartup::domainsRule()
{
    QFETCH(QString, list);
    QFETCH(QString, domain);
    // domainIsNew is static, so no dialog needs to be built for this test.
    QTEST(TfrmLogin::domainIsNew(list, domain), "isNew");
}

void TestStartup::loginMemory()
{
    // The section name is taken after init() set host and port, so it belongs to that server.
    const QString section = TfrmLogin::profileSection();
    UCL::writeProfileString(section, QStringLiteral("Domains"), QStringLiteral("MAIN,PRAIRIEINS"));
    UCL::writeProfileString(section, QStringLiteral("Domain"), QStringLiteral("PRAIRIEINS"));
    UCL::writeProfileString(section, QStringLiteral("UserName"), QStringLiteral("adjuster"));
    // A clear-text value under UserCode checks that the dialog never pre-fills the password from
    // the profile.
    UCL::writeProfileString(section, QStringLiteral("UserCode"), QStringLiteral("clear-text"));

    // Each case holds the domain typed and the Domains list expected afterwards.
    struct Case
    {
        QString domain;
        QString domainsAfter;
    };
    // A part of a remembered domain is not added; a new one is.
    for (const Case& c : {Case{QStringLiteral("ins"), QStringLiteral("MAIN,PRAIRIEINS")},
                          Case{QStringLiteral("East"), QStringLiteral("MAIN,PRAIRIEINS,East")}}) {
        TfrmLogin login;
        // The two remembered domains fill the combo box, and the remembered Domain is the current
        // one.
        QCOMPARE(login.domainBox()->count(), 2);
        QCOMPARE(login.domainBox()->itemText(1), QStringLiteral("PRAIRIEINS"));
        QCOMPARE(login.domainBox()->currentText(), QStringLiteral("PRAIRIEINS"));
        QCOMPARE(login.userBox()->text(), QStringLiteral("adjuster"));
        QVERIFY2(login.passwordBox()->text().isEmpty(), "a clear password of the profile is never used");

        ScriptedDialogs dialogs;
        // The callback runs in place of the modal loop: it edits the dialog's fields and returns
        // the result the loop would have given.
        dialogs.expectDialog(QStringLiteral("frmLogin"), [&](QDialog*) {
            login.domainBox()->setEditText(c.domain);
            login.userBox()->setText(QStringLiteral("someone"));
            login.passwordBox()->setText(QStringLiteral("pw-1"));
            return int(QDialog::Accepted);
        });
        // execute(true) goes through the dialog service, so the scripted callback supplies the
        // answer.
        QVERIFY(login.execute(true));
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
        // "ins" matches part of an existing entry so the list is unchanged; "East" is appended in
        // the case it was typed.
        QCOMPARE(UCL::profileString(section, QStringLiteral("Domains")), c.domainsAfter);
        QCOMPARE(UCL::profileString(section, QStringLiteral("Domain")), c.domain);
        QCOMPARE(UCL::profileString(section, QStringLiteral("UserName")), QStringLiteral("someone"));
        // The password reaches the session context only.
        QCOMPARE(sessionContext().password(), QStringLiteral("pw-1"));
        // Domain and UserName are put back so the second case starts from the same remembered
        // state as the first.
        UCL::writeProfileString(section, QStringLiteral("Domain"), QStringLiteral("PRAIRIEINS"));
        UCL::writeProfileString(section, QStringLiteral("UserName"), QStringLiteral("adjuster"));
    }
    // Neither password typed may appear anywhere in the profile file.
    QVERIFY(!readAll(desktop::userProfilePath()).contains("pw-1"));
    // Another server has its own memory.
    setServer(QStringLiteral("10.0.0.7"), 9300);
    TfrmLogin other;
    QCOMPARE(other.domainBox()->count(), 0);
    QVERIFY(other.userBox()->text().isEmpty());
}

// Rejecting the dialog must leave the profile untouched, though the typed values still reach the
// session context.
void TestStartup::loginCancelKeepsProfile()
{
    const QString section = TfrmLogin::profileSection();
    UCL::writeProfileString(section, QStringLiteral("UserName"), QStringLiteral("sales"));
    TfrmLogin login;
    ScriptedDialogs dialogs;
    dialogs.expectDialog(QStringLiteral("frmLogin"), [&](QDialog*) {
        login.domainBox()->setEditText(QStringLiteral("NORTH"));
        login.userBox()->setText(QStringLiteral("typed"));
        login.passwordBox()->setText(QStringLiteral("secret"));
        return int(QDialog::Rejected);
    });
    // execute returns false when the dialog is rejected.
    QVERIFY(!login.execute(true));
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // What was typed reaches the session context whatever the result; the memory stays.
    QCOMPARE(sessionContext().loginDomain(), QStringLiteral("NORTH"));
    QCOMPARE(sessionContext().userName(), QStringLiteral("typed"));
    QCOMPARE(sessionContext().password(), QStringLiteral("secret"));
    QCOMPARE(UCL::profileString(section, QStringLiteral("UserName")), QStringLiteral("sales"));
    // No Domains list is written on cancel.
    QVERIFY(UCL::profileString(section, QStringLiteral("Domains")).isEmpty());
}

void TestStartup::loginKeys_data()
{
    // Each input field is tried with Return and with Escape; the object name doubles as the row
    // name and the lookup key.
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    for (const char* box : {"cbDomain", "edUserName", "edPassword"}) {
        // addRow formats its name like printf, giving rows such as "Enter in edPassword".
        QTest::addRow("Enter in %s", box) << box << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::addRow("Escape in %s", box) << box << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    // Keypad Enter is expected to accept just like Return.
    QTest::newRow("keypad Enter") << "edPassword" << int(Qt::Key_Enter) << int(QDialog::Accepted);
}

void TestStartup::loginKeys()
{
    QFETCH(QString, box);
    QFETCH(int, key);
    TfrmLogin login;
    // Both fields are filled so the empty-field checks do not block acceptance by Return.
    login.userBox()->setText(QStringLiteral("admin"));
    login.passwordBox()->setText(QStringLiteral("pw"));
    // The dialog is really shown, since keys only reach an exposed, focused widget.
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    // Found by object name, so renaming one of these widgets breaks the test.
    QWidget* target = login.findChild<QWidget*>(box);
    QVERIFY(target);
    // An editable combo box takes typed keys in its line edit, so the key is sent there.
    if (auto* combo = qobject_cast<QComboBox*>(target))
        target = combo->lineEdit();
    target->setFocus();
    // -1 means finished was never emitted.
    int finished = -1;
    connect(&login, &QDialog::finished, this, [&](int r) { finished = r; });
    QTest::keyClick(target, Qt::Key(key));
    QTEST(finished, "result");
    // Accepting and rejecting both hide the dialog.
    QVERIFY(!login.isVisible());
}

void TestStartup::loginRefusesEmptyFields_data()
{
    // Each row gives the field values, how acceptance is tried, a word expected in the warning and
    // the object that should get the focus.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty password, OK") << "admin"
                                        << "" << false << "password"
                                        << "edPassword";
    QTest::newRow("empty password, Enter") << "admin"
                                           << "" << true << "password"
                                           << "edPassword";
    // A user name of spaces only counts as blank.
    QTest::newRow("blank user name") << "  "
                                     << "pw" << false << "user name"
                                     << "edUserName";
}

void TestStartup::loginRefusesEmptyFields()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // A known password is placed in the context first, so the last check proves the dialog copied
    // nothing into it.
    sessionContext().setPassword(QStringLiteral("before"));
    TfrmLogin login;
    login.userBox()->setText(user);
    login.passwordBox()->setText(password);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    int finished = -1;
    connect(&login, &QDialog::finished, this, [&](int r) { finished = r; });
    ScriptedDialogs dialogs;
    // A warning naming the missing field is scripted.
    dialogs.expectMessage(DialogKind::Warning, message);
    // Return in the password field is expected to go through the same checks as the OK button.
    if (byEnter)
        QTest::keyClick(login.passwordBox(), Qt::Key_Return);
    else
        login.okButton()->click();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The dialog stays open with the focus where the missing value goes; nothing was taken.
    QCOMPARE(finished, -1);
    QVERIFY(login.isVisible());
    // focusWidget() may be null, in which case an empty name is compared.
    QCOMPARE(login.focusWidget() ? login.focusWidget()->objectName() : QString(), focus);
    QCOMPARE(sessionContext().password(), QStringLiteral("before"));
}

// With no remembered user the focus is not put in the password field; once a user name is
// remembered it is.
void TestStartup::loginFocus()
{
    {
        // Profile was deleted by init(), so no user name is remembered in this first block.
        TfrmLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QVERIFY(login.focusWidget() != login.passwordBox());
    }
    // Only UserName is written, in the current server's section.
    UCL::writeProfileString(TfrmLogin::profileSection(), QStringLiteral("UserName"), QStringLiteral("admin"));
    TfrmLogin login;
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.focusWidget(), login.passwordBox());
}

// Four logins against the in-memory vault check when a password is read, stored, offered and
// removed.
void TestStartup::loginRemembersPasswordInVaultOnly()
{
    // Created before any dialog, so each dialog built below finds it as the current vault.
    MemoryVault vault;
    const QString section = TfrmLogin::profileSection();
    // Runs one scripted acceptance in which fill sets the fields; it returns true only when the
    // dialog accepted and the script matched.
    auto accept = [](TfrmLogin& login, const std::function<void()>& fill) {
        ScriptedDialogs dialogs;
        dialogs.expectDialog(QStringLiteral("frmLogin"), [&](QDialog*) {
            fill();
            return int(QDialog::Accepted);
        });
        const bool ok = login.execute(true);
        return ok && dialogs.verify();
    };
    {
        TfrmLogin login;
        // First login leaves remember unchecked, so the vault must stay empty.
        QVERIFY(accept(login, [&] {
            login.domainBox()->setEditText(QStringLiteral("MAIN"));
            login.userBox()->setText(QStringLiteral("admin"));
            login.passwordBox()->setText(QStringLiteral("not-stored"));
        }));
    }
    // Not asked to remember: the keychain is neither written nor even read.
    QVERIFY(vault.store.isEmpty());
    {
        TfrmLogin login;
        // A second dialog was built, and building it did not read the vault.
        QCOMPARE(vault.reads, 0);
        QVERIFY(login.passwordBox()->text().isEmpty());
        // Second login checks remember, so its password goes to the vault.
        QVERIFY(accept(login, [&] {
            login.passwordBox()->setText(QStringLiteral("kept-1"));
            login.rememberBox()->setChecked(true);
        }));
    }
    // Exactly one entry, whatever key the dialog chose for it.
    QCOMPARE(vault.store.size(), 1);
    QCOMPARE(vault.store.constBegin().value(), QStringLiteral("kept-1"));
    // The remembered password is kept out of the profile file.
    QVERIFY(!readAll(desktop::userProfilePath()).contains("kept-1"));
    {
        TfrmLogin login;
        // A third dialog for the same user pre-fills the password from the vault and shows
        // remember checked.
        QCOMPARE(login.passwordBox()->text(), QStringLiteral("kept-1"));
        QVERIFY(login.rememberBox()->isChecked());
        // Another user does not get the remembered password.
        login.userBox()->setText(QStringLiteral("sales"));
        // Changing the user name clears the pre-filled password and unchecks remember.
        QVERIFY(login.passwordBox()->text().isEmpty());
        QVERIFY(!login.rememberBox()->isChecked());
    }
    {
        TfrmLogin login;
        // Fourth login unchecks remember and accepts, which is expected to delete the stored
        // entry.
        QVERIFY(accept(login, [&] { login.rememberBox()->setChecked(false); }));
    }
    QVERIFY2(vault.store.isEmpty(), "unchecking forgets the password");
    TfrmLogin login;
    // With the entry gone, a new dialog starts with no password.
    QVERIFY(login.passwordBox()->text().isEmpty());
    Q_UNUSED(section);
}

// ---- Shortcut dialog

void TestStartup::shortcutConnections()
{
    // Without an installation INI one connection built from the current server is offered; with
    // one, its numbered entries are listed in order and the first is selected.
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("haulbook"));
    QVERIFY(writeFile(exe, "program"));
    const QString ini = dir.filePath(QStringLiteral("haulbook.ini"));
    {
        // The INI file does not exist yet at this point.
        TfrmShortcutInfo dialog(nullptr, exe, ini);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Program Requires Configuration"));
        QCOMPARE(dialog.connectionBox()->count(), 1);
        // Built from the host and port set in init().
        QCOMPARE(dialog.connectionBox()->currentText(), QStringLiteral("Live /HOST:hb1.example /PORT:9201"));
    }
    // ConnCount=2 with entries 1 and 2 under Connections, written with CRLF line ends.
    QVERIFY(writeFile(ini, "[General]\r\nConnCount=2\r\n[Connections]\r\n1=Test /HOST:hbtest /PORT:9301\r\n"
                           "2=Live /HOST:10.2.3.4 /PORT:9201\r\n"));
    TfrmShortcutInfo dialog(nullptr, exe, ini);
    QCOMPARE(dialog.connectionBox()->count(), 2);
    QCOMPARE(dialog.connectionBox()->currentIndex(), 0);
    QCOMPARE(dialog.connectionBox()->currentText(), QStringLiteral("Test /HOST:hbtest /PORT:9301"));
    // Copying to the local drive is checked by default.
    QCOMPARE(dialog.copyBox()->isChecked(), true);
}

// Two invalid inputs must each bring a message and keep the dialog open, and nothing may be
// installed.
void TestStartup::shortcutValidation()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("haulbook"));
    QVERIFY(writeFile(exe, "program"));
    TfrmShortcutInfo dialog(nullptr, exe);
    // prepare() is expected to return true when the program is not at the install target.
    QVERIFY(dialog.prepare());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(DialogKind::Information,
                          QStringLiteral("Please use the format: XX /HOST:hostname|IP /PORT:####"));
    // Without the leading slashes the text does not match the required format.
    dialog.connectionBox()->setEditText(QStringLiteral("Live HOST:hb1 PORT:9201"));
    dialog.accept();
    QVERIFY(dialog.isVisible());
    // The result stays Rejected because accept() returned before finishing.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    dialogs.expectMessage(DialogKind::Information,
                          QStringLiteral("Common file and this application cannot be the same."));
    dialog.connectionBox()->setEditText(QStringLiteral("Live /HOST:hb1 /PORT:9201"));
    // The upper-case install target is expected to count as the same file as this application, so
    // the comparison ignores case.
    dialog.commonFileBox()->setText(startup::installTarget().toUpper());
    dialog.accept();
    QVERIFY(dialog.isVisible());
    // The focus moves to the common-file box so the value can be corrected.
    QCOMPARE(dialog.focusWidget(), dialog.commonFileBox());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // Neither attempt created the install folder.
    QVERIFY(!QFileInfo::exists(startup::installFolder()));
}

// With copying turned off, accepting writes a desktop launcher that runs the program where it
// already is.
void TestStartup::shortcutLauncherWithoutCopy()
{
    QTemporaryDir dir;
    // A folder name with a blank checks the quoting in Exec.
    const QString exe = dir.filePath(QStringLiteral("my app/haulbook"));
    QVERIFY(writeFile(exe, "program"));
    TfrmShortcutInfo dialog(nullptr, exe);
    QVERIFY(dialog.prepare());
    dialog.connectionBox()->setEditText(QStringLiteral("North Yard /HOST:hb-north /PORT:9301"));
    {
        ScriptedDialogs dialogs;
        // Unchecking copy asks for confirmation, and Yes keeps it unchecked.
        dialogs.expectButton(QStringLiteral("Are you sure you do not want copy?"), QMessageBox::Yes);
        dialog.copyBox()->click();
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }
    QVERIFY(!dialog.copyBox()->isChecked());
    ScriptedDialogs dialogs;
    dialogs.expectMessage(DialogKind::Information, QStringLiteral("Desktop Link Created, Please Use That"));
    dialog.accept();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The launcher's file name is the app name followed by the connection label, the text before "
    // /HOST:".
    const QString launcher = m_home + QStringLiteral("/Desktop/Haulbook North Yard.desktop");
    // Desktop launchers must be executable.
    QVERIFY(QFileInfo(launcher).isExecutable());
    const QString text = QString::fromUtf8(readAll(launcher));
    QVERIFY2(text.startsWith(QStringLiteral("[Desktop Entry]\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\nName=Haulbook North Yard\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\nComment=Haulbook for: North Yard\n")), qPrintable(text));
    // The program path has a blank so it is quoted; the arguments are the connection text after
    // its label.
    QVERIFY2(text.contains(u"\nExec=\"" + exe + QStringLiteral("\" /HOST:hb-north /PORT:9301\n")), qPrintable(text));
    // Path is the program's own folder, because nothing was copied.
    QVERIFY2(text.contains(u"\nPath=" + QFileInfo(exe).absolutePath() + u'\n'), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\nIcon=")), qPrintable(text));
    QVERIFY(!QFileInfo::exists(startup::installFolder()));
}

// With copy and run checked, accepting copies the source folder into the install folder, writes a
// fresh INI pointing at the common file, creates a launcher and starts the copied program.
void TestStartup::shortcutCopiesAndRuns()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("share"));
    const QString exe = source + QStringLiteral("/haulbook");
    QVERIFY(writeFile(exe, "program v2"));
    // The source INI holds connection data that must not survive into the installed INI.
    QVERIFY(writeFile(source + QStringLiteral("/haulbook.ini"), "[General]\nConnCount=0\n"));
    // A subfolder checks that the copy includes subfolders.
    QVERIFY(writeFile(source + QStringLiteral("/SHARED/WhatsNew.pdf"), "pdf"));
    // The common file lives in a different folder from the source.
    const QString common = dir.filePath(QStringLiteral("server/haulbook"));
    QVERIFY(writeFile(common, "program v2"));

    TfrmShortcutInfo dialog(nullptr, exe);
    QVERIFY(dialog.prepare());
    QVERIFY(dialog.copyBox()->isChecked());
    dialog.connectionBox()->setEditText(QStringLiteral("Live /HOST:10.1.2.3 /PORT:9201"));
    dialog.commonFileBox()->setText(common);
    dialog.runBox()->setChecked(true);
    QString started;
    QStringList startedWith;
    // setStarter replaces starting a process with this callback, which records the program and
    // arguments and reports success.
    dialog.setStarter([&](const QString& program, const QStringList& args) {
        started = program;
        startedWith = args;
        return true;
    });
    // Still scripted empty, so verify() catches any dialog shown.
    ScriptedDialogs dialogs; // nothing is asked when the program is started
    dialog.accept();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));

    const QString target = startup::installTarget();
    // The install target lies under the home's .local/opt folder.
    QCOMPARE(target, m_home + QStringLiteral("/.local/opt/Haulbook/haulbook"));
    QCOMPARE(readAll(target), QByteArray("program v2"));
    // installFolder() ends with a slash, hence plain concatenation here and chopped(1) further
    // down.
    QCOMPARE(readAll(startup::installFolder() + QStringLiteral("SHARED/WhatsNew.pdf")), QByteArray("pdf"));
    QCOMPARE(started, target);
    // The started arguments are the connection text split after its label.
    QCOMPARE(startedWith, (QStringList{"/HOST:10.1.2.3", "/PORT:9201"}));
    // The copied installation INI was replaced by one that only knows the shared copy.
    const desktop::IniFile ini(desktop::installationIniPathFor(target));
    QCOMPARE(ini.value(QStringLiteral("General"), QStringLiteral("FileOnServer")), common);
    QVERIFY(!ini.hasKey(QStringLiteral("General"), QStringLiteral("ConnCount")));
    const QString text = QString::fromUtf8(readAll(m_home + QStringLiteral("/Desktop/Haulbook Live.desktop")));
    // This path has no blanks, so Exec holds it unquoted.
    QVERIFY2(text.contains(u"\nExec=" + target + QStringLiteral(" /HOST:10.1.2.3 /PORT:9201\n")), qPrintable(text));
    QVERIFY2(text.contains(u"\nPath=" + startup::installFolder().chopped(1) + u'\n'), qPrintable(text));
    // Removed so later tests that expect no install folder still hold.
    QDir(startup::installFolder()).removeRecursively();
}

void TestStartup::shortcutCopyWarning_data()
{
    // Yes keeps copy off; No turns it back on.
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Yes: no copy") << true;
    QTest::newRow("No: copy again") << false;
}

void TestStartup::shortcutCopyWarning()
{
    QFETCH(bool, answerYes);
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("haulbook"));
    QVERIFY(writeFile(exe, "program"));
    TfrmShortcutInfo dialog(nullptr, exe);
    QVERIFY(dialog.prepare());
    ScriptedDialogs dialogs;
    dialogs.expectButton(QStringLiteral("It is recomended to copy program on your local drive."),
                         answerYes ? QMessageBox::Yes : QMessageBox::No);
    // Unchecking the box brings up the warning.
    dialog.copyBox()->click();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    const DialogRequest& asked = dialogs.shown().constFirst();
    QCOMPARE(asked.title, QStringLiteral("Warning"));
    // No is the default button, so pressing Enter keeps copying on.
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    QCOMPARE(dialog.copyBox()->isChecked(), !answerYes);
    // Checking it again asks nothing.
    if (answerYes)
        dialog.copyBox()->click();
    // After the optional second click copy is on in both rows; the second verify() shows that
    // checking it again asked nothing.
    QVERIFY(dialog.copyBox()->isChecked());
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestStartup::shortcutAlreadyInstalled_data()
{
    // The answer to the already-installed question, which prepare() is expected to return.
    QTest::addColumn<bool>("another");
    QTest::newRow("No: nothing shown") << false;
    QTest::newRow("Yes: without copying") << true;
}

void TestStartup::shortcutAlreadyInstalled()
{
    QFETCH(bool, another);
    // The program itself is placed at the install target, which triggers the question.
    const QString exe = startup::installTarget();
    QVERIFY(writeFile(exe, "program"));
    TfrmShortcutInfo dialog(nullptr, exe);
    ScriptedDialogs dialogs;
    dialogs.expectQuestion(QStringLiteral("This Program Seems To Be Already INSTALLED!!!"), another);
    QCOMPARE(dialog.prepare(), another);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    if (another) {
        // When going on, copying is off and locked, because the program already is the installed
        // copy.
        QVERIFY(!dialog.copyBox()->isChecked());
        QVERIFY(!dialog.copyBox()->isEnabled());
    }
    // Removed so later tests start with no install folder.
    QDir(startup::installFolder()).removeRecursively();
}

void TestStartup::desktopExecQuoting_data()
{
    // Plain arguments stay as they are; a blank, quote, dollar, backslash or empty value brings
    // double quotes, and a percent sign is doubled.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/HOST:hb1"
                           << "/HOST:hb1";
    QTest::newRow("blank") << "/opt/my app/haulbook"
                           << "\"/opt/my app/haulbook\"";
    // The text a"b$c\d becomes "a\"b\$c\\d": a backslash goes before each quote, dollar and
    // backslash.
    QTest::newRow("quote, dollar, backslash") << "a\"b$c\\d"
                                              << "\"a\\\"b\\$c\\\\d\"";
    // A percent sign is doubled but needs no quotes.
    QTest::newRow("percent doubled") << "50%"
                                     << "50%%";
    // An empty argument becomes a pair of quotes, so it is still passed as one argument.
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void TestStartup::desktopExecQuoting()
{
    QFETCH(QString, argument);
    QTEST(startup::desktopExecArgument(argument), "quoted");
}

// ---- Shared-copy upgrade

void TestStartup::sharedCopyUpgrade_data()
{
    // Negative means the shared copy is newer: -3600 sets its time one hour after the
    // executable's.
    QTest::addColumn<int>("sharedAgeSecs"); // the shared copy's age minus the executable's
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("newer shared copy") << -3600 << true;
    QTest::newRow("older shared copy") << 3600 << false;
    // Equal times do not count as newer.
    QTest::newRow("same time") << 0 << false;
}

void TestStartup::sharedCopyUpgrade()
{
    QFETCH(int, sharedAgeSecs);
    QFETCH(bool, upgraded);
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("app/haulbook"));
    const QString shared = dir.filePath(QStringLiteral("server share/haulbook"));
    QVERIFY(writeFile(exe, "old program"));
    // An existing .old file checks that the running program replaces it.
    QVERIFY(writeFile(exe + QStringLiteral(".old"), "older still"));
    QVERIFY(writeFile(shared, "new program"));
    // One day back, so even the shared copy's time, up to an hour later, stays in the past.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // setFileTime needs an open file, and opening in ReadWrite mode leaves the content as it is.
    auto setTime = [](const QString& path, const QDateTime& t) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(t, QFileDevice::FileModificationTime);
    };
    QVERIFY(setTime(exe, base));
    // For -3600 this gives base plus one hour; for 3600 base minus one hour.
    QVERIFY(setTime(shared, base.addSecs(-sharedAgeSecs)));
    const QString ini = dir.filePath(QStringLiteral("app/haulbook.ini"));
    // FileOnServer points at the shared copy, blank in the folder name included.
    QVERIFY(writeFile(ini, ("[General]\nFileOnServer=" + shared + "\n").toUtf8()));

    const QStringList params{"-HOST:hb1", "-PORT:9201", "-FILE:Pre-Sale_12.1hb"};
    QString restarted;
    QStringList restartedWith;
    // The callback receives the program to restart and its arguments and reports success.
    startup::SharedCopyUpgrade upgrade{exe, ini, params, [&](const QString& program, const QStringList& args) {
                                           restarted = program;
                                           restartedWith = args;
                                           return true;
                                       }};
    QCOMPARE(upgrade.run(), upgraded);
    if (upgraded) {
        QCOMPARE(readAll(exe), QByteArray("new program"));
        // The running program moves to .old, replacing the earlier one.
        QCOMPARE(readAll(exe + QStringLiteral(".old")), QByteArray("old program"));
        QCOMPARE(restarted, exe);
        // The restart gets the same parameters it started with.
        QCOMPARE(restartedWith, params);
        // The log line puts each parameter in quotes, separated by single blanks.
        QCOMPARE(UCL::lastLogLine(), QStringLiteral("Restarting with Command Line  \"-HOST:hb1\" \"-PORT:9201\" "
                                                    "\"-FILE:Pre-Sale_12.1hb\""));
    } else {
        QCOMPARE(readAll(exe), QByteArray("old program"));
        // No upgrade: neither file is touched.
        QCOMPARE(readAll(exe + QStringLiteral(".old")), QByteArray("older still"));
        QVERIFY(restarted.isEmpty());
    }
}

void TestStartup::sharedCopyUpgradeCopyFails()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("haulbook"));
    QVERIFY(writeFile(exe, "old program"));
    const QString ini = dir.filePath(QStringLiteral("haulbook.ini"));
    // Not a file: no upgrade at all.
    QVERIFY(writeFile(ini, ("[General]\nFileOnServer=" + dir.path() + "\n").toUtf8()));
    bool restarted = false;
    // The same object runs twice; the second run is expected to pick up the rewritten INI.
    startup::SharedCopyUpgrade upgrade{exe, ini, {}, [&](const QString&, const QStringList&) {
                                           restarted = true;
                                           return true;
                                       }};
    QVERIFY(!upgrade.run());
    // A newer copy that cannot be copied (here: files may not grow beyond 4 bytes, which stops even
    // an administrator): the running program stays in place and is not restarted, since it would find
    // the same newer copy again at once.
    const QString shared = dir.filePath(QStringLiteral("server/haulbook"));
    QVERIFY(writeFile(shared, "new program"));
    {
        QFile f(exe);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Two days back, so the shared copy written just before is newer.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    QVERIFY(writeFile(ini, ("[General]\nFileOnServer=" + shared + "\n").toUtf8()));
    // Until the end of this test no file of this process can grow beyond 4 bytes, so copying "new
    // program" fails part way.
    FileSizeLimit limit(4);
    QVERIFY(!upgrade.run());
    QVERIFY(!restarted);
    // The running program keeps its content.
    QCOMPARE(readAll(exe), QByteArray("old program"));
}

// ---- Association and splash

void TestStartup::fileAssociation()
{
    // A path with a blank that never exists; registration only writes description files.
    const QString exe = QStringLiteral("/opt/hb apps/haulbook");
    QVERIFY(startup::registerFileAssociation(exe, QStringLiteral("hb1.example"), 9201, false));
    // The MIME package is read back from wherever registration wrote it.
    const QString xml = QString::fromUtf8(readAll(startup::mimePackageFile()));
    QVERIFY2(xml.contains(QStringLiteral("<glob pattern=\"*.1hb\"/>")), qPrintable(xml));
    QVERIFY2(xml.contains(QStringLiteral("<comment>Haulbook file</comment>")), qPrintable(xml));
    // Under the temporary home, because main() pointed XDG_DATA_HOME there.
    QVERIFY(startup::mimePackageFile().startsWith(m_home));
    const QString entry = QString::fromUtf8(readAll(startup::associationEntryFile()));
    // %f stays single: in desktop files it stands for the opened file, unlike a literal percent,
    // which is doubled.
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"/opt/hb apps/haulbook\" /HOST:hb1.example /PORT:9201 /FILE:%f\n")),
             qPrintable(entry));
    QVERIFY2(entry.contains(QStringLiteral("\nMimeType=application/x-haulbook;\n")), qPrintable(entry));
    // mimeapps.list lies in XDG_CONFIG_HOME, which main() set to the home's config folder.
    const desktop::IniFile apps(m_home + QStringLiteral("/config/mimeapps.list"));
    QCOMPARE(apps.value(QStringLiteral("Default Applications"), QStringLiteral("application/x-haulbook")),
             QStringLiteral("haulbook-1hb.desktop"));
}

void TestStartup::splash()
{
    setServer(QStringLiteral("10.1.2.3"), 9300);
    // setServer() cleared the context, so the version is set again.
    sessionContext().setVersion(QStringLiteral("9.60.00"));
    // The same checks run twice, closing first by Escape and then by a mouse click.
    for (const bool byKey : {true, false}) {
        TfrmSplash splash;
        // An immediately invoked lambda collects the text of every label.
        const auto texts = [&] {
            QStringList out;
            for (const QLabel* l : splash.findChildren<QLabel*>())
                out << l->text();
            return out;
        }();
        QVERIFY2(texts.contains(QStringLiteral("Haulbook")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Version: 9.60.00")), qPrintable(texts.join(u'|')));
        // The spacing around the dash is checked exactly.
        QVERIFY2(texts.contains(QStringLiteral("Host: 10.1.2.3   -   Port: 9300")), qPrintable(texts.join(u'|')));
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // In this test the close timer is not running after show, so closing is left to the key or
        // click.
        QVERIFY(!splash.closeTimer().isActive());
        if (byKey)
            QTest::keyClick(&splash, Qt::Key_Escape);
        else
            QTest::mouseClick(&splash, Qt::LeftButton);
        QVERIFY(!splash.isVisible());
    }
}

int main(int argc, char* argv[])
{
    // Everything the start-up writes for the user goes below one temporary home.
    QTemporaryDir home;
    // Set before QApplication and before any test, so every location derived from them falls
    // inside the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QApplication app(argc, argv);
    // The home path is passed on for building expected file locations.
    TestStartup test(home.path());
    // Runs all slots in order and returns non-zero when any test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
