// The main window offscreen: status texts, job tabs, hand-over, keyboard, closing, drops, menus and
// the screen-capture files.
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"
#include "shell/frame/CaptureFrame.h"
#include "shell/frame/FMDIChildBase.h"
#include "shell/frame/FMain.h"
#include "shell/frame/GlobalHotKeys.h"

#include "platform/desktop/IniFile.h"
#include "platform/desktop/InstanceChannel.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QTabBar>
#include <QtEndian>
#include <future>

using hb::TfrmMain;
using hb::TfrmMainBase;

namespace {

// A job view that records what the main window hands it.
class TestView : public hb::TfrmMDIChildBase
{
public:
    explicit TestView(const QString& caption, bool vehicleList = false) : m_vehicleList(vehicleList)
    {
        setWindowTitle(caption);
        // The object name is "frm" plus the caption with every blank removed. " Locate " becomes
        // "frmLocate", which is the prefix the capture layout expects for this view's controls
        // (frmLocate.edtVin).
        setObjectName(QStringLiteral("frm") + caption.simplified().remove(u' '));
    }
    // Only vehicle-list views take a key. For Summary, false makes a numbered hand-over reply 1
    // instead of 2. A true return records the key, so a test can check which number arrived.
    bool applyKeySubFilter(qint64 key) override
    {
        if (!m_vehicleList)
            return false;
        keys << key;
        return true;
    }
    // Vehicle lists are the only views that take file drops. dropped keeps one entry per drop, in
    // order, so a test can tell two drops apart from one drop of two files.
    bool acceptsFileDrops() const override { return m_vehicleList; }
    void filesDropped(const QStringList& paths) override { dropped << paths; }

    QList<qint64> keys;
    QList<QStringList> dropped;

private:
    // Set once at construction; it decides both key filtering and file drops.
    bool m_vehicleList;
};

// The main window with three views: Summary (plain), Locate and QA (vehicle lists).
struct Fixture
{
    // Views are added in Summary, Locate, QA order. The window is shown, so visibility and
    // front-view checks have a shown window to work on.
    Fixture()
    {
        window.resize(900, 600);
        summary = new TestView(QStringLiteral("Summary"));
        locate = new TestView(QStringLiteral(" Locate "), true);
        qa = new TestView(QStringLiteral("QA"), true);
        for (TestView* v : {summary, locate, qa})
            window.addJobView(v);
        window.show();
    }
    // Returns the widget inside the active MDI sub-window, or null when no sub-window is active.
    QWidget* front() const
    {
        return window.mdiArea()->currentSubWindow() ? window.mdiArea()->currentSubWindow()->widget() : nullptr;
    }

    TfrmMain window;
    // Guarded pointers turn null when the window deletes a view, which is how tests see that a
    // view was closed.
    QPointer<TestView> summary, locate, qa;
};

// Builds a descriptor buffer: a 4-byte little-endian count, then one zeroed 592-byte record per
// name. Each name is written as UTF-16 little-endian code units starting 72 bytes into its record.
// For two names the buffer is 4 + 2 * 592 = 1188 bytes, and the second name starts at byte 4 + 592
// + 72 = 668. The zero fill ends a short name with zero units.
QByteArray descriptorFor(const QStringList& names)
{
    QByteArray data(4 + names.size() * 592, '\0');
    qToLittleEndian<quint32>(quint32(names.size()), data.data());
    for (int i = 0; i < names.size(); ++i) {
        const QString& n = names[i];
        for (int c = 0; c < n.size(); ++c)
            qToLittleEndian<quint16>(n[c].unicode(), data.data() + 4 + i * 592 + 72 + c * 2);
    }
    return data;
}

// A flat single-colour picture. Its size is the only thing tests check after it has passed through
// JPEG files or the clipboard.
QImage testPicture(int w = 320, int h = 200)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void rowCounterText_data();
    void rowCounterText();
    void transferText_data();
    void transferText();
    void statusPanels();
    void designTabsAndTopPanel();
    void replaceTabsKeepsUnknownTabAndClosesViews();
    void selectTab_data();
    void selectTab();
    void parseHandOver_data();
    void parseHandOver();
    void handOverReplies();
    void handOverThroughInstanceChannel();
    void swallowedKeys_data();
    void swallowedKeys();
    void closeRefusedDuringUpdate();
    void dropsOfFiles();
    void dropOfPicture();
    void dropOfMailAttachment();
    void dropRefusedByView();
    void menus();
    void captureWithProperties();
    void captureIntoExistingDemo();
    void captureToClipboardAndMail();
    void hintRtf();

private:
    // Lives as long as the test object, so the runtime folder outlasts every window the test
    // functions create.
    QTemporaryDir m_runtime;
    // Held across all test functions and released in cleanupTestCase.
    std::unique_ptr<hb::UCL::Lifetime> m_ucl;
};

void TestFrame::initTestCase()
{
    // The window's hand-over socket lives in a folder of this test, never beside a real program's.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    m_ucl = std::make_unique<hb::UCL::Lifetime>();
}

void TestFrame::cleanupTestCase()
{
    m_ucl.reset();
}

void TestFrame::init()
{
    // Any warning whose text matches "dialogue" fails the test function. It is set in init, so it
    // covers each test function.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("dialogue")));
    // The update flag is global. closeRefusedDuringUpdate sets it, so clearing it here keeps a
    // test that stopped half way from making later closes fail.
    hb::TdmMainBASE::setUpdateInProgress(false);
}

void TestFrame::rowCounterText_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    // A total of -1 means no total is known. Only the count is shown, with thousands grouping.
    QTest::newRow("no total") << qint64(1234567) << qint64(-1) << QStringLiteral("All Rows: 1,234,567");
    // With a total of 0 no percentage is shown, and the count may exceed the total.
    QTest::newRow("total 0") << qint64(1500) << qint64(0) << QStringLiteral("1,500 of 0");
    QTest::newRow("nothing of 0") << qint64(0) << qint64(0) << QStringLiteral("0 of 0");
    // 1 / 3 = 33.33...% shows as 33.3, and the next row's 2 / 3 = 66.66...% shows as 66.7. So the
    // percentage is rounded to one decimal, not cut.
    QTest::newRow("third") << qint64(1) << qint64(3) << QStringLiteral("1 of 3 ( 33.3% )");
    QTest::newRow("rounds up") << qint64(2) << qint64(3) << QStringLiteral("2 of 3 ( 66.7% )");
    QTest::newRow("grouped") << qint64(12345) << qint64(1000000) << QStringLiteral("12,345 of 1,000,000 ( 1.2% )");
    QTest::newRow("all") << qint64(4200) << qint64(4200) << QStringLiteral("4,200 of 4,200 ( 100.0% )");
    // 123456 / 10 * 100 = 1,234,560%. The percentage is grouped like the counts and is not capped
    // at 100.
    QTest::newRow("over a thousand percent")
        << qint64(123456) << qint64(10) << QStringLiteral("123,456 of 10 ( 1,234,560.0% )");
}

void TestFrame::rowCounterText()
{
    QFETCH(qint64, count);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(TfrmMainBase::rowCounterText(count, total), text);
}

void TestFrame::transferText_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<QString>("text");
    // A total of -1 means the size is not known yet.
    QTest::newRow("connecting") << qint64(-1) << qint64(0) << QStringLiteral("Connecting...");
    // Totals up to and including 4096 give empty text; 4097 is the first total that shows a
    // percentage.
    QTest::newRow("exactly 4096") << qint64(4096) << qint64(2048) << QString();
    QTest::newRow("small") << qint64(100) << qint64(100) << QString();
    QTest::newRow("nothing") << qint64(0) << qint64(0) << QString();
    QTest::newRow("4097 done") << qint64(4097) << qint64(4097) << QStringLiteral("100.00%");
    // 1234567 / 10000000 = 12.34567%, which is shown rounded to two decimals as 12.35%.
    QTest::newRow("two decimals") << qint64(10000000) << qint64(1234567) << QStringLiteral("12.35%");
    QTest::newRow("start") << qint64(8192) << qint64(0) << QStringLiteral("0.00%");
}

void TestFrame::transferText()
{
    QFETCH(qint64, total);
    QFETCH(qint64, done);
    QFETCH(QString, text);
    QCOMPARE(TfrmMainBase::transferText(total, done), text);
}

void TestFrame::statusPanels()
{
    TfrmMain window;
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The panels read out their text, not a fixed name; what each is for is its description.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(window.statusPanel(i)->accessibleName().isEmpty());
        QVERIFY(!window.statusPanel(i)->accessibleDescription().isEmpty());
    }
    QVERIFY(!window.tabBar()->accessibleName().isEmpty());
    // The name is read through the accessibility interface rather than the widget property, so
    // this checks what assistive tools are given.
    QCOMPARE(QAccessible::queryAccessibleInterface(window.topPanel())->text(QAccessible::Name), QStringLiteral("Jobs"));
    window.setStatusText(QStringLiteral("Connection lost... Waiting for reconnect..."));
    QCOMPARE(QAccessible::queryAccessibleInterface(window.statusPanel(0))->text(QAccessible::Name),
             QStringLiteral("Connection lost... Waiting for reconnect..."));

    // 5 of 10 uses the same formatting as rowCounterText: 50.0% with one decimal.
    window.setRowCount(5, 10);
    QCOMPARE(window.statusText(2), QStringLiteral("5 of 10 ( 50.0% )"));
    window.setTransferProgress(10000, 5000);
    QCOMPARE(window.statusText(1), QStringLiteral("50.00%"));
    // A small transfer clears what a big one left.
    window.setTransferProgress(4096, 1);
    QCOMPARE(window.statusText(1), QString());

    // Hints go to panel 0 and leave the other panels standing.
    QStatusTipEvent tip(QStringLiteral("Edit the selected vehicle"));
    // The status tip event is sent directly, so the result does not depend on where the mouse is.
    QCoreApplication::sendEvent(&window, &tip);
    QCOMPARE(window.statusText(0), QStringLiteral("Edit the selected vehicle"));
    QVERIFY(window.statusPanel(2)->isVisible());

    // Panel 0 takes the width the others leave, at every size.
    for (int width : {800, 1200, 640}) {
        window.resize(width, 500);
        // QTRY_COMPARE waits for the layout to settle after each resize. The three widths must add
        // up exactly to their parent's width at 800, 1200 and 640 pixels.
        QTRY_COMPARE(window.statusPanel(0)->width() + window.statusPanel(1)->width() + window.statusPanel(2)->width(),
                     window.statusPanel(0)->parentWidget()->width());
    }
}

void TestFrame::designTabsAndTopPanel()
{
    TfrmMain window;
    // This name prefixes the window's own controls in the capture layout, as in frmMain.tabJobs.
    QCOMPARE(window.objectName(), QStringLiteral("frmMain"));
    // Tabs keep their outer blanks as designed, and " Needs Release" has no trailing one.
    const QStringList design{QStringLiteral(" Summary "),
                             QStringLiteral(" Locate "),
                             QStringLiteral(" Bidnest Locate "),
                             QStringLiteral(" QA "),
                             QStringLiteral(" Pre-Sale "),
                             QStringLiteral(" Live "),
                             QStringLiteral(" UnAwarded "),
                             QStringLiteral(" UnPaid "),
                             QStringLiteral(" Needs Release"),
                             QStringLiteral(" Need Transport "),
                             QStringLiteral(" Awaiting Title "),
                             QStringLiteral(" Arbitration "),
                             QStringLiteral(" Watch "),
                             QStringLiteral(" Users "),
                             QStringLiteral(" VB ")};
    QCOMPARE(window.tabs(), design);
    QCOMPARE(window.topPanelCaption()->text(), QStringLiteral("Jobs"));

    // Double-clicking the top panel copies the tabs as the role's comma list.
    QTest::mouseDClick(window.topPanel(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Summary,Locate,Bidnest Locate,QA,Pre-Sale,Live,UnAwarded,UnPaid,Needs Release,"
                            "Need Transport,Awaiting Title,Arbitration,Watch,Users,VB"));

    // Lookup uses the trimmed, case-insensitive name, while the caption shown keeps its blanks.
    QVERIFY(window.selectTab(QStringLiteral("needs release")));
    QCOMPARE(window.topPanelCaption()->text(), QStringLiteral(" Needs Release"));
    QCOMPARE(window.currentTabCaption(), QStringLiteral(" Needs Release"));
}

void TestFrame::replaceTabsKeepsUnknownTabAndClosesViews()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("Locate"));
    QCOMPARE(f.front(), f.locate.data());

    // Ghost has no view. Locate and Summary keep theirs, in the new order.
    f.window.replaceJobTabs({QStringLiteral("Locate"), QStringLiteral("Ghost"), QStringLiteral("Summary")});
    QCOMPARE(f.window.tabs(),
             QStringList({QStringLiteral("Locate"), QStringLiteral("Ghost"), QStringLiteral("Summary")}));
    // QA has no tab any more: its view is gone, and its MDI frame with it.
    QTRY_VERIFY(f.qa.isNull());
    // Both checks poll, so a removal deferred to the event loop still passes.
    QTRY_COMPARE(f.window.mdiArea()->subWindowList().size(), 2);
    QVERIFY(f.summary && f.locate);

    // The first tab is the default view after login.
    f.window.selectFirstTab();
    QCOMPARE(f.front(), f.locate.data());
    QCOMPARE(f.window.activeView(), f.locate.data());

    // A tab without a view is shown and selectable; it shows an empty page, not the view that was in
    // front, and no view is active.
    QVERIFY(f.window.selectTab(QStringLiteral("ghost")));
    QCOMPARE(f.window.currentTabCaption(), QStringLiteral("Ghost"));
    QCOMPARE(f.window.topPanelCaption()->text(), QStringLiteral("Ghost"));
    QCOMPARE(f.window.activeView(), nullptr);
    // isVisibleTo is measured against the window, so the result does not depend on whether the
    // window itself is exposed yet.
    QVERIFY(!f.window.mdiArea()->isVisibleTo(&f.window));
    QVERIFY(f.window.emptyJobPage()->isVisibleTo(&f.window));
    QVERIFY(!f.locate->isVisible());

    QVERIFY(f.window.selectTab(QStringLiteral("Summary")));
    QCOMPARE(f.front(), f.summary.data());
    QVERIFY(f.window.mdiArea()->isVisibleTo(&f.window));
    QVERIFY(!f.window.emptyJobPage()->isVisibleTo(&f.window));
    // The view's sub-window is maximized and fills the MDI area.
    QVERIFY(f.summary->parentWidget()->isMaximized());
    // Updates were suspended for the switch and are back.
    QVERIFY(f.window.updatesEnabled());

    // No tabs at all (a login without access): every view closes.
    f.window.replaceJobTabs({});
    QVERIFY(f.window.tabs().isEmpty());
    // With no tabs the current caption is empty, not the caption of the last tab.
    QCOMPARE(f.window.currentTabCaption(), QString());
    QTRY_VERIFY(f.summary.isNull() && f.locate.isNull());
}

void TestFrame::selectTab_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("caption");
    QTest::newRow("as shown") << QStringLiteral(" QA ") << true << QStringLiteral(" QA ");
    QTest::newRow("trimmed") << QStringLiteral("QA") << true << QStringLiteral(" QA ");
    QTest::newRow("case") << QStringLiteral("  bidnest LOCATE") << true << QStringLiteral(" Bidnest Locate ");
    // Inner blanks are not collapsed, so two blanks between the words miss " Bidnest Locate". A
    // failed lookup leaves the first tab, Summary, selected.
    QTest::newRow("inner blanks count") << QStringLiteral("Bidnest  Locate") << false << QStringLiteral(" Summary ");
    // Only whole names match; a prefix selects nothing.
    QTest::newRow("prefix only") << QStringLiteral("Loc") << false << QStringLiteral(" Summary ");
    QTest::newRow("empty") << QString() << false << QStringLiteral(" Summary ");
}

void TestFrame::selectTab()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QString, caption);
    TfrmMain window;
    // The first tab is selected before each lookup, so the caption shows what a failed lookup
    // leaves in place.
    window.selectFirstTab();
    QCOMPARE(window.selectTab(name), found);
    QCOMPARE(window.currentTabCaption(), caption);
}

void TestFrame::parseHandOver_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<qint64>("number");
    // The tab is the base name before the first underscore and the number is the rest. Both
    // Windows and POSIX separators end the folder part.
    QTest::newRow("windows path") << QStringLiteral("C:\\Docs\\Locate_1234.hbk") << QStringLiteral("Locate")
                                  << qint64(1234);
    QTest::newRow("posix path") << QStringLiteral("/home/u/QA_77.hbk") << QStringLiteral("QA") << qint64(77);
    QTest::newRow("no number") << QStringLiteral("/x/Summary.hbk") << QStringLiteral("Summary") << qint64(-1);
    // Only the first underscore splits. "12_3" is not a number, so the result is -1.
    QTest::newRow("first underscore") << QStringLiteral("Need Transport_12_3.hbk") << QStringLiteral("Need Transport")
                                      << qint64(-1);
    QTest::newRow("not a number") << QStringLiteral("Live_abc.hbk") << QStringLiteral("Live") << qint64(-1);
    QTest::newRow("empty number") << QStringLiteral("Live_.hbk") << QStringLiteral("Live") << qint64(-1);
    // Only the last extension is removed. "5.tar" is left, which is not a number, so the result is
    // -1.
    QTest::newRow("last extension only") << QStringLiteral("d:\\a.b\\Watch_5.tar.hbk") << QStringLiteral("Watch")
                                         << qint64(-1);
    // With no extension, the dot in the folder "a.b" is not taken as one, and 5 is parsed.
    QTest::newRow("dot in folder") << QStringLiteral("/a.b/Watch_5") << QStringLiteral("Watch") << qint64(5);
    // A leading minus is parsed, giving -3.
    QTest::newRow("negative") << QStringLiteral("QA_-3.hbk") << QStringLiteral("QA") << qint64(-3);
}

void TestFrame::parseHandOver()
{
    QFETCH(QString, file);
    QFETCH(QString, tab);
    QFETCH(qint64, number);
    const auto [gotTab, gotNumber] = TfrmMain::parseHandOver(file);
    QCOMPARE(gotTab, tab);
    QCOMPARE(gotNumber, number);
}

void TestFrame::handOverReplies()
{
    Fixture f;
    // The window is minimized first to show that a hand-over restores it.
    f.window.showMinimized();
    // A vehicle list with a number: the key sub-filter is applied.
    QCOMPARE(f.window.handOverDocument(QStringLiteral("C:\\x\\locate_4711.hbk")), 2);
    QCOMPARE(f.front(), f.locate.data());
    QCOMPARE(f.locate->keys, QList<qint64>{4711});
    QVERIFY(!f.window.isMinimized());
    // Without a number, or with 0, the tab is only selected.
    QCOMPARE(f.window.handOverDocument(QStringLiteral("QA.hbk")), 1);
    QCOMPARE(f.front(), f.qa.data());
    // A number of 0 is treated like no number, so no key reaches the view.
    QCOMPARE(f.window.handOverDocument(QStringLiteral("QA_0.hbk")), 1);
    QVERIFY(f.qa->keys.isEmpty());
    // A view without a key sub-filter.
    QCOMPARE(f.window.handOverDocument(QStringLiteral("Summary_12.hbk")), 1);
    QCOMPARE(f.front(), f.summary.data());
}

void TestFrame::handOverThroughInstanceChannel()
{
    Fixture f;
    // The name comes from the same helper the window's listener uses, so sender and listener agree
    // on it.
    const QString name = hb::desktop::instanceServerName(QStringLiteral("TfrmMain"), QStringLiteral("Haulbook"));
    QCOMPARE(f.window.instanceListener()->serverName(), name);
    // The sender waits for the reply, so it runs beside the window's event loop.
    std::future<int> reply = std::async(std::launch::async, [name] {
        return hb::desktop::sendInstanceText(name, QStringLiteral("/tmp/QA_99.hbk"), 10000);
    });
    // The polling macro spins the event loop, which lets the listener accept the text and answer.
    // Its 15000 ms limit is longer than the sender's own 10000 ms timeout.
    QTRY_VERIFY_WITH_TIMEOUT(reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 15000);
    // The reply is 2 because QA is a vehicle list and took key 99.
    QCOMPARE(reply.get(), 2);
    QCOMPARE(f.qa->keys, QList<qint64>{99});
}

void TestFrame::swallowedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("swallowed");
    // Ctrl+F4 and Ctrl+F6 are eaten before any shortcut of the window sees them. Ctrl+F7 is the
    // control row and shows that a shortcut does fire when nothing swallows the key.
    QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << true;
    QTest::newRow("Ctrl+F6") << int(Qt::Key_F6) << true;
    QTest::newRow("Ctrl+F7 passes") << int(Qt::Key_F7) << false;
}

void TestFrame::swallowedKeys()
{
    QFETCH(int, key);
    QFETCH(bool, swallowed);
    Fixture f;
    f.window.selectTab(QStringLiteral("QA"));
    // A focused child of the QA view sends the keys, as typing in a view would.
    auto* edit = new QLineEdit(f.qa);
    edit->show();
    QApplication::setActiveWindow(&f.window);
    edit->setFocus();
    // Whatever is bound to the key in the window must not see it.
    int fired = 0;
    // Qt::CTRL combined with the key builds the same chord that the keyClick below sends.
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key(key)), &f.window);
    connect(&shortcut, &QShortcut::activated, this, [&] { ++fired; });

    QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(fired, swallowed ? 0 : 1);
    // The job views are neither closed nor cycled, by these keys or the desktop's close key.
    QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier);
    // Lets any queued close or activation run before the views are checked.
    QApplication::processEvents();
    QVERIFY(f.qa && f.summary && f.locate);
    QCOMPARE(f.front(), f.qa.data());
}

void TestFrame::closeRefusedDuringUpdate()
{
    TfrmMain window;
    // A plain base view, not TestView, so close handling is checked on the base class itself.
    QPointer<hb::TfrmMDIChildBase> view = new hb::TfrmMDIChildBase;
    view->setWindowTitle(QStringLiteral("Summary"));
    window.addJobView(view);
    window.show();
    hb::TdmMainBASE::setUpdateInProgress(true);
    // With an update in progress, close() returns false and the window stays visible.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    hb::TdmMainBASE::setUpdateInProgress(false);
    // An open update window also refuses the close, even with no update in progress.
    window.setUpdateWindowOpen(true);
    QVERIFY(!window.close());
    window.setUpdateWindowOpen(false);
    // A refused close leaves the views alone.
    QApplication::processEvents();
    QVERIFY(view);
    // File / Exit closes once nothing runs, and closes every view first (each saves what it keeps).
    window.findChild<QAction*>(QStringLiteral("mniExit"))->trigger();
    QVERIFY(!window.isVisible());
    // The view may be deleted later, so the check waits for it.
    QTRY_VERIFY(view.isNull());
}

void TestFrame::dropsOfFiles()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("Locate"));
    QTemporaryDir dir;
    // The blank in "photo 1.jpg" checks that paths reach the view as local file names.
    const QString a = dir.filePath(QStringLiteral("title.pdf")), b = dir.filePath(QStringLiteral("photo 1.jpg"));
    QMimeData mime;
    // The web URL sits between the two files. Only the local files reach the view, in their order.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/x.pdf")), QUrl::fromLocalFile(b)});

    // Through the real drop events.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&f.window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&f.window, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(f.locate->dropped, QList<QStringList>{QStringList({a, b})});
}

void TestFrame::dropOfPicture()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("QA"));
    QMimeData mime;
    // Image data only, with no URLs, so the window saves the picture itself and hands the view the
    // saved path.
    mime.setImageData(testPicture(64, 48));
    const QStringList paths = f.window.handleDrop(&mime);
    QCOMPARE(paths.size(), 1);
    QCOMPARE(f.qa->dropped, QList<QStringList>{paths});
    const QFileInfo saved(paths.first());
    QCOMPARE(saved.absolutePath(), QDir(TfrmMain::dropFolder()).absolutePath());
    QCOMPARE(QDir(saved.absolutePath()).dirName(), QStringLiteral("IMGDrop"));
    // The saved file is named by exactly five digits plus .jpg, inside the IMGDrop folder.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{5}\\.jpg$")).match(saved.fileName()).hasMatch(),
             qPrintable(saved.fileName()));
    QImage back(saved.filePath(), "JPG");
    // Reading the file back as JPEG confirms that a real picture of the same size was written.
    QCOMPARE(back.size(), QSize(64, 48));
}

void TestFrame::dropOfMailAttachment()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("QA"));
    QMimeData mime;
    // The descriptor names two files, but only one content block is supplied.
    mime.setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\""),
                 descriptorFor({QStringLiteral("Damage report.PDF"), QStringLiteral("other.jpg")}));
    mime.setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\""), "%PDF-1.4 body");
    // An attachment wins over a picture in the same drop.
    mime.setImageData(testPicture());
    const QStringList paths = f.window.handleDrop(&mime);
    // Only the first attachment is saved. It is named 1 plus the extension of its name with case
    // kept, so "Damage report.PDF" becomes "1.PDF". The drop folder path already ends with a
    // separator.
    QCOMPARE(paths, QStringList{TfrmMain::dropFolder() + QStringLiteral("1.PDF")});
    QFile saved(paths.first());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 body"));

    // A name that tries to leave the folder keeps no extension and stays inside.
    QMimeData hostile;
    hostile.setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\""),
                    descriptorFor({QStringLiteral("x./../../evil")}));
    hostile.setData(QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\""), "data");
    QCOMPARE(f.window.handleDrop(&hostile), QStringList{TfrmMain::dropFolder() + QStringLiteral("1")});
}

void TestFrame::dropRefusedByView()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("Summary"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // Acceptance is cleared explicitly, so only the window could set it again. Summary takes no
    // files, so the drag stays refused.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&f.window, &enter);
    QVERIFY(!enter.isAccepted());
    // handleDrop refuses the drop as well and returns no paths.
    QVERIFY(f.window.handleDrop(&mime).isEmpty());
    QVERIFY(f.summary->dropped.isEmpty());
}

void TestFrame::menus()
{
    TfrmMain window;
    window.show();
    QStringList shown;
    // What the bar shows is decided by the visibility of each menu's action.
    for (QAction* a : window.menuBar()->actions())
        if (a->isVisible())
            shown << a->text();
    // Admin and Maintain have no items yet, so they are not shown even for an administrator.
    QCOMPARE(shown, QStringList({QStringLiteral("&File"), QStringLiteral("&Help")}));

    // About is only signalled; showing it is left to whoever listens.
    QSignalSpy about(&window, &TfrmMain::aboutRequested);
    window.findChild<QAction*>(QStringLiteral("mniAbout"))->trigger();
    QCOMPARE(about.count(), 1);

    // The help file is missing beside the test program.
    QVERIFY(!QFileInfo::exists(window.whatsNewFile()));
    QVERIFY(window.whatsNewFile().endsWith(QStringLiteral("/SHARED/WhatsNew.pdf")));
    // ScriptedDialogs records the message the window raises and checks its kind and its text, with
    // the path in native separators.
    hb::ScriptedDialogs dialogs;
    dialogs.expectMessage(
        hb::DialogKind::Error,
        QStringLiteral("Error: Help File \"%1\" does not exist.").arg(QDir::toNativeSeparators(window.whatsNewFile())));
    window.findChild<QAction*>(QStringLiteral("mniWhatsNew"))->trigger();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));

    // An item in the Admin menu shows it only together with the user's permission.
    window.adminMenu()->addAction(QStringLiteral("Broadcast Message"));
    // updateMenuVisibility re-reads the menus after their items change. Admin stays hidden even
    // with an item, while Maintain shows once it has one.
    window.updateMenuVisibility();
    QVERIFY(!window.adminMenu()->menuAction()->isVisible());
    window.maintainMenu()->addAction(QStringLiteral("Price Per Mile"));
    window.updateMenuVisibility();
    QVERIFY(window.maintainMenu()->menuAction()->isVisible());
}

void TestFrame::captureWithProperties()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("Locate"));
    auto* edit = new QLineEdit(f.locate);
    edit->setObjectName(QStringLiteral("edtVin"));
    edit->setToolTip(QStringLiteral("VIN {17 characters}"));
    edit->setGeometry(30, 40, 150, 22);
    edit->show();
    // A control of a view behind the active one.
    auto* behind = new QLineEdit(f.qa);
    behind->setObjectName(QStringLiteral("edtBehind"));
    behind->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    int asked = 0;
    // The source is asked once per capture key. F1 yields a 900x600 picture and every other key
    // yields an empty image.
    f.window.setPictureSource([&](int key) {
        ++asked;
        return key == Qt::Key_F1 ? testPicture(900, 600) : QImage();
    });
    QTemporaryDir dir;
    const QString demo = dir.filePath(QStringLiteral("Demo One"));
    hb::ScriptedDialogs dialogs;
    // The properties dialogue is matched by its object name. Its settings are filled and accepted,
    // and its result is returned as the dialogue's outcome.
    dialogs.expectDialog(QStringLiteral("frmCaptureProperties"), [&](QDialog* d) {
        auto* props = qobject_cast<hb::TfrmCaptureProperties*>(d);
        hb::CaptureSettings s;
        s.folder = demo;
        s.frameName = QStringLiteral("Locate screen");
        s.hintFont = QFont(QStringLiteral("Arial"), 12);
        // The 12 pt hint font reappears below as \fs24, and the centred alignment as \qc.
        s.alignment = Qt::AlignHCenter;
        s.saveLayout = true;
        props->setSettings(s);
        props->accept();
        return props->result();
    });
    // The hot key as the user presses it (an application shortcut on this platform).
    QVERIFY(!f.window.hotKeys()->isGlobal());
    QApplication::setActiveWindow(&f.window);
    // Ctrl+Shift+F1 is the chord that captures with the F1 picture.
    QTest::keyClick(&f.window, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    QCOMPARE(asked, 1);

    // A new demo folder: its Shared folder and Demo.ini.
    QVERIFY(QFileInfo(demo + QStringLiteral("/Shared")).isDir());
    const hb::desktop::IniFile demoIni(demo + QStringLiteral("/Demo.ini"));
    // A new demo folder gets DemoName "Untitled" and the frame's position 0 under FrameOrder.
    QCOMPARE(demoIni.value(QStringLiteral("General"), QStringLiteral("DemoName")), QStringLiteral("Untitled"));
    QCOMPARE(demoIni.value(QStringLiteral("FrameOrder"), QStringLiteral("Locate screen")), QStringLiteral("0"));

    const QString frame = demo + QStringLiteral("/Locate screen/");
    QCOMPARE(QImage(frame + QStringLiteral("Frame.jpg"), "JPG").size(), QSize(900, 600));
    const hb::desktop::IniFile layout(frame + QStringLiteral("Frame.ini"));
    // The view's control, relative to the picture (the window's client area).
    const QString vin = QStringLiteral("frmLocate.edtVin");
    // The expected position is the control's top-left corner mapped into the window, so the layout
    // stores window coordinates, not view coordinates.
    const QPoint at = edit->mapTo(&f.window, QPoint(0, 0));
    QCOMPARE(layout.value(vin, QStringLiteral("Left")), QString::number(at.x()));
    QCOMPARE(layout.value(vin, QStringLiteral("Top")), QString::number(at.y()));
    QCOMPARE(layout.value(vin, QStringLiteral("Width")), QStringLiteral("150"));
    QCOMPARE(layout.value(vin, QStringLiteral("Height")), QStringLiteral("22"));
    QCOMPARE(layout.value(vin, QStringLiteral("Shared")), QStringLiteral("0"));
    // The main window's own controls carry its name; the main menu is the menu path.
    QVERIFY(layout.hasSection(QStringLiteral("frmMain.tabJobs")));
    QVERIFY(layout.hasSection(QStringLiteral("frmMain.pnlStatus2")));
    QVERIFY(layout.hasSection(QStringLiteral("Menu.File")));
    // Views behind the active one are not on the picture.
    QVERIFY(!layout.hasSection(QStringLiteral("frmQA.edtBehind")));
    QVERIFY(!layout.hasSection(QStringLiteral("frmMain.edtBehind")));
    // The VIN control is stored under its view's name only, never under the main window's name.
    QVERIFY(!layout.hasSection(QStringLiteral("frmMain.edtVin")));

    // Each control with a tooltip gets its hint file, named after its layout key plus .rtf, in the
    // frame folder.
    QFile rtf(frame + vin + QStringLiteral(".rtf"));
    QVERIFY(rtf.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(rtf.readAll());
    QVERIFY2(text.startsWith(QStringLiteral("{\\rtf1")), qPrintable(text));
    // RTF braces in the tooltip are escaped. The 12 pt font gives \fs24 because RTF counts font
    // size in half points.
    QVERIFY2(text.contains(QStringLiteral("VIN \\{17 characters\\}")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\\qc")) && text.contains(QStringLiteral("\\fs24")), qPrintable(text));

    // F3 with nothing on the clipboard: no picture, no dialogue.
    f.window.captureHotKey(Qt::Key_F3);
    QCOMPARE(asked, 2);
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
}

void TestFrame::captureIntoExistingDemo()
{
    QTemporaryDir dir;
    // The fields in order are folder, frame name, hint font, alignment and save layout, matching
    // the names set in captureWithProperties.
    const hb::CaptureSettings first{dir.path(), QStringLiteral("First"), QFont(), Qt::AlignLeft, false};
    // The folder exists already: no Demo.ini and no Shared folder are made.
    QVERIFY(hb::writeCapture(testPicture(), first, {}));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Demo.ini"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Shared"))));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("First/Frame.jpg"))));
    // Without the layout there is no Frame.ini.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("First/Frame.ini"))));

    // A capture into a folder that cannot be made reports why.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    const hb::CaptureSettings blocked{dir.filePath(QStringLiteral("file/sub")), QStringLiteral("F"), QFont(),
                                      Qt::AlignLeft, true};
    // writeCapture returns false and fills in the error text.
    QVERIFY(!hb::writeCapture(testPicture(), blocked, {}, &error));
    QVERIFY(!error.isEmpty());
}

void TestFrame::captureToClipboardAndMail()
{
    Fixture f;
    f.window.selectTab(QStringLiteral("QA"));
    // Every key gives the same 120x80 picture.
    f.window.setPictureSource([](int) { return testPicture(120, 80); });

    QGuiApplication::clipboard()->clear();
    // F4 puts the picture on the clipboard in two forms: as JPEG bytes under image/jpeg and as an
    // image.
    f.window.captureHotKey(Qt::Key_F4);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clip);
    // The JPEG data is checked by its two leading bytes.
    QVERIFY(clip->data(QStringLiteral("image/jpeg")).startsWith("\xFF\xD8"));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(120, 80));

    // F5 only exists with an e-mail operation.
    QVERIFY(!f.window.hotKeys()->keys().contains(Qt::Key_F5));
    QString to, subject;
    QStringList attached;
    bool existedWhileSending = false;
    // The sender checks the attachment while it is being sent, because the file is gone
    // afterwards.
    f.window.setMailSender([&](const QString& t, const QString& s, const QString&, const QStringList& files) {
        to = t;
        subject = s;
        attached = files;
        existedWhileSending = files.size() == 1 && QImage(files.first(), "JPG").size() == QSize(120, 80);
        return true;
    });
    QVERIFY(f.window.hotKeys()->keys().contains(Qt::Key_F5));
    f.window.captureHotKey(Qt::Key_F5);
    // The mail goes to the support address, with the active tab's caption, QA, as the subject.
    QCOMPARE(to, TfrmMain::supportMailAddress());
    QVERIFY(to.contains(u'@'));
    QCOMPARE(subject, QStringLiteral("QA"));
    QVERIFY(existedWhileSending);
    QCOMPARE(QFileInfo(attached.first()).fileName(), QStringLiteral("screen.jpg"));
    // The temporary screen.jpg is deleted once the sender returns.
    QVERIFY(!QFileInfo::exists(attached.first()));
}

void TestFrame::hintRtf()
{
    QFont font(QStringLiteral("Tahoma"), 9);
    font.setBold(true);
    // A bold, right-aligned hint in 9 pt Tahoma.
    const QString rtf = hb::hintRtf(QStringLiteral("Größe\\Pfad\nzweite"), font, Qt::AlignRight);
    QVERIFY2(rtf.contains(QStringLiteral("{\\fonttbl{\\f0\\fnil Tahoma;}}")), qPrintable(rtf));
    // \qr gives right alignment, \fs18 gives 9 pt in half points, and \b gives bold.
    QVERIFY2(rtf.contains(QStringLiteral("\\qr\\f0\\fs18\\b ")), qPrintable(rtf));
    QVERIFY2(rtf.contains(QStringLiteral("Gr\\u246?\\u223?e\\\\Pfad\\par zweite")), qPrintable(rtf));
    // Plain 7-bit text, whatever the hint holds.
    for (const QChar c : rtf)
        QVERIFY(c.unicode() < 128);
}

// QTEST_MAIN creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
