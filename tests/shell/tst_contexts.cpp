// The process-wide contexts: host rule, main-window caption, user context.
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"

#include <QtTest>

using namespace hb;

// The tests share the process-wide singletons returned by sessionContext(), cwUser() and
// cwApplication(), so each test depends on init leaving them cleared.
class TstContexts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so each test starts from cleared contexts.
    // Without it, a host, port or login set by one test would reach the next one, and defaults
    // would no longer see the cleared state.
    void init()
    {
        sessionContext().clear();
        cwUser().clear();
        cwApplication().clear();
    }

    // Each row shows how setHost sorts a value. Only exactly four dot-separated numbers count as
    // an address. Anything else, including three numbers or a part that is not a number, becomes
    // the host name, and the other field stays empty.
    void hostRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("address");
        QTest::newRow("four numbers: address") << "10.1.2.3"
                                               << ""
                                               << "10.1.2.3";
        QTest::newRow("three numbers: name") << "10.1.2"
                                             << "10.1.2"
                                             << "";
        QTest::newRow("a part not a number: name") << "10.1.x.3"
                                                   << "10.1.x.3"
                                                   << "";
        QTest::newRow("name") << "hb1.example"
                              << "hb1.example"
                              << "";
    }
    // However the value was sorted, host() gives back exactly what was passed to setHost.
    void hostRule()
    {
        QFETCH(QString, value);
        QFETCH(QString, hostName);
        QFETCH(QString, address);
        SessionContext& s = sessionContext();
        s.setHost(value);
        QCOMPARE(s.hostName(), hostName);
        QCOMPARE(s.address(), address);
        QCOMPARE(s.host(), value);
    }

    // Setting an address empties the host name. Setting a name does not forget the earlier
    // address, and host() returns the name whenever both are present.
    void addressClearsTheHostName()
    {
        SessionContext& s = sessionContext();
        s.setHost("hb1.example");
        s.setHost("10.0.0.9");
        QCOMPARE(s.hostName(), QString());
        QCOMPARE(s.host(), QStringLiteral("10.0.0.9"));
        s.setHost("hb2.example"); // a name wins over the remembered address
        QCOMPARE(s.host(), QStringLiteral("hb2.example"));
        QCOMPARE(s.address(), QStringLiteral("10.0.0.9"));
    }

    // The caption reads AppName@LoginDomain (Ver:version) HOST: port. A host name is upper-cased
    // ("hb1.Example" becomes "HB1.EXAMPLE"), an address is shown as given, and a port of 0 is
    // still printed.
    void mainWindowCaption()
    {
        SessionContext& s = sessionContext();
        s.setAppName("Haulbook");
        s.setVersion("9.60.00");
        s.setLoginDomain("Main");
        s.setHost("hb1.Example");
        s.setPort(9201);
        QCOMPARE(s.mainWindowCaption(), QStringLiteral("Haulbook@Main (Ver:9.60.00) HB1.EXAMPLE: 9201"));
        s.setHost("10.0.0.9");
        s.setPort(0);
        QCOMPARE(s.mainWindowCaption(), QStringLiteral("Haulbook@Main (Ver:9.60.00) 10.0.0.9: 0"));
    }

    // As with host(), previousHost() falls back to the address and prefers the name once one is
    // set.
    void previousServer()
    {
        SessionContext& s = sessionContext();
        s.setPreviousAddress("10.0.0.1");
        QCOMPARE(s.previousHost(), QStringLiteral("10.0.0.1"));
        s.setPreviousHostName("old.example");
        QCOMPARE(s.previousHost(), QStringLiteral("old.example"));
    }

    // These are the values clear() leaves behind: login required, application id 0, and nobody
    // logged in.
    void defaults()
    {
        QVERIFY(sessionContext().loginRequired());
        QCOMPARE(cwApplication().appId(), 0);
        QVERIFY(!cwApplication().loggedIn());
        QVERIFY(!cwUser().loggedIn());
    }

    // The Windows account is filled in without being set and survives clear(). setWindowsUser
    // keeps at most 255 characters, so 300 become 255. isAdminRole accepts "admin" in any case but
    // rejects longer words such as "Administrator".
    void userContext()
    {
        TcwUser& u = cwUser();
        QVERIFY(!u.windowsUser().isEmpty());
        const QString account = u.windowsUser();
        u.setWindowsUser(QString(300, u'w'));
        QCOMPARE(u.windowsUser().size(), 255);
        u.setWindowsUser(account);
        u.setLoggedIn(true);
        u.setUserName("jdoe");
        u.setTabs("Summary,Locate");
        u.clear();
        QVERIFY(!u.loggedIn());
        QVERIFY(u.userName().isEmpty());
        QCOMPARE(u.windowsUser(), account);
        QVERIFY(TcwUser::isAdminRole("admin"));
        QVERIFY(TcwUser::isAdminRole("ADMIN"));
        QVERIFY(!TcwUser::isAdminRole("Administrator"));
    }
};

// The contexts need no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstContexts)
#include "tst_contexts.moc"
