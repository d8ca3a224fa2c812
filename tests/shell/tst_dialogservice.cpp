// The dialogue service as tests use it: queued answers, unexpected dialogues, safe defaults.
#include "shell/DialogService.h"
#include "shell/UCL.h"

#include <QtTest>

using namespace hb;

// While a ScriptedDialogs object lives, DialogService calls are answered from its queue of
// expectations instead of being shown. Each call is also recorded in shown(), or in unexpected()
// when nothing in the queue fits.
class TstDialogService : public QObject
{
    Q_OBJECT

private slots:
    // titleIsTheApplicationNameUnlessGiven relies on this name as the default dialogue title.
    void initTestCase() { QCoreApplication::setApplicationName("Haulbook"); }
    // DialogService keeps a process-wide list of dialogues that no script answered (see
    // withoutScriptNothingBlocksOffscreen). Clearing it before each test keeps the counts from
    // adding up across tests.
    void init() { DialogService::clearUnexpected(); }

    // Expectations are met in the order they were queued. The expected text only needs to be a
    // piece of the shown text or of the input label: "Seconds" fits the label "Seconds:", and
    // "Choose" fits "Choose a document". An empty text, as in the OpenFiles row, fits any dialogue
    // of that kind.
    void queuedAnswersInOrder()
    {
        ScriptedDialogs dialogs;
        dialogs.expectQuestion("Really Assign", true)
            .expectQuestion("Really Assign", false)
            .expectInput("Seconds", QStringLiteral("30"))
            .expectInput("Reason", std::nullopt)
            .expectChoice(DialogKind::OpenFile, "Choose", {"/tmp/a.pdf"})
            .expectChoice(DialogKind::OpenFiles, "", {"/tmp/a.jpg", "/tmp/b.jpg"})
            .expectChoice(DialogKind::Folder, "Export", {})
            .expectMessage(DialogKind::Information, "Marked for Customer Pickup!");

        QVERIFY(DialogService::question("Really Assign Transport to Buyer?"));
        QVERIFY(!DialogService::question("Really Assign Transport to Buyer?"));
        // Queuing std::nullopt as an input answer acts like a cancelled input, so getText returns
        // nullopt.
        QCOMPARE(DialogService::getText("Broadcast", "Seconds:", "10"), std::optional<QString>("30"));
        QCOMPARE(DialogService::getText("Unpaid", "Reason:"), std::nullopt);
        QCOMPARE(DialogService::getOpenFileName("Choose a document"), QStringLiteral("/tmp/a.pdf"));
        QCOMPARE(DialogService::getOpenFileNames("Pictures"), (QStringList{"/tmp/a.jpg", "/tmp/b.jpg"}));
        // An empty choice list stands for a cancelled folder dialogue, which yields an empty path.
        QCOMPARE(DialogService::getExistingDirectory("Export folder"), QString());
        DialogService::information("Marked for Customer Pickup!");

        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
        // Every one of the eight calls above was answered from the script and recorded, and none
        // ended up in the global unexpected list.
        QCOMPARE(dialogs.shown().size(), 8);
        QVERIFY(DialogService::unexpected().isEmpty());
    }

    // Passing no title falls back to the application name set in initTestCase. An explicit title,
    // here "Remove Grid Settings", replaces it.
    void titleIsTheApplicationNameUnlessGiven()
    {
        ScriptedDialogs dialogs;
        // The empty texts let these expectations fit any warning and any error, so the test can
        // look only at the titles.
        dialogs.expectMessage(DialogKind::Warning, "").expectMessage(DialogKind::Error, "");
        DialogService::warning("Check the printer");
        DialogService::error("Failed", "Remove Grid Settings");
        QCOMPARE(dialogs.shown().at(0).title, QStringLiteral("Haulbook"));
        QCOMPARE(dialogs.shown().at(1).title, QStringLiteral("Remove Grid Settings"));
    }

    // The index picks which kind of dialogue is shown with no matching expectation queued.
    void unexpectedDialogueGetsTheSafeDefault_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("question") << 0;
        QTest::newRow("retry or cancel") << 1;
        QTest::newRow("input") << 2;
        QTest::newRow("save file") << 3;
        QTest::newRow("custom dialog") << 4;
    }
    // A script is active but holds nothing for these dialogues, so each one gets the harmless
    // answer. A question gives false, and ask gives Cancel even though Retry is the default
    // button. Input gives nullopt, a save dialogue gives an empty path, and a custom dialog gives
    // Rejected. The dialogue is also recorded as unexpected, which makes verify fail.
    void unexpectedDialogueGetsTheSafeDefault()
    {
        QFETCH(int, which);
        ScriptedDialogs dialogs;
        // Custom dialogs are matched by object name (see customDialogIsDrivenByTheScript). This
        // one gets no expectation, so it falls through to the default answer.
        QDialog dialog;
        dialog.setObjectName("TfrmLogin");
        // The warning is what lets a test fail on stray dialogues (QTest::failOnWarning).
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^unexpected dialogue: "));
        switch (which) {
        case 0:
            QVERIFY(!DialogService::question("Delete everything?"));
            break;
        case 1:
            QCOMPARE(DialogService::ask(QMessageBox::Warning, "Download stalled", {},
                                        QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry),
                     QMessageBox::Cancel);
            break;
        case 2:
            QCOMPARE(DialogService::getText("Rename", "Name:", "old"), std::nullopt);
            break;
        case 3:
            QCOMPARE(DialogService::getSaveFileName("Save as"), QString());
            break;
        case 4:
            QCOMPARE(DialogService::exec(&dialog), int(QDialog::Rejected));
            break;
        }
        QVERIFY(!dialogs.verify());
        QCOMPARE(dialogs.unexpected().size(), 1);
        QVERIFY(dialogs.report().startsWith("unexpected: "));
    }

    // A dialogue that does not fit the head of the queue gets the safe default and is counted as
    // unexpected, while the expectation stays queued. This holds for a different kind as well as
    // the right kind with the wrong text, which is why the later "Really Delete?" still receives
    // true.
    void wrongDialogueDoesNotConsumeTheExpectation()
    {
        ScriptedDialogs dialogs;
        dialogs.expectQuestion("Really Delete?", true);
        DialogService::information("Something else");       // not what was expected
        QVERIFY(!DialogService::question("Really Close?")); // right kind, wrong text
        QVERIFY(DialogService::question("Really Delete?")); // still waiting for it
        QCOMPARE(dialogs.unexpected().size(), 2);
        QVERIFY(dialogs.pending().isEmpty());
    }

    // An expectation that is never used stays in pending() as Kind "text". That makes verify()
    // false and puts "never shown" in the report.
    void expectationNeverMetFailsVerify()
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(DialogKind::Information, "Desktop Link Created");
        QVERIFY(!dialogs.verify());
        QCOMPARE(dialogs.pending(), QStringList{"Information \"Desktop Link Created\""});
        QVERIFY(dialogs.report().contains("never shown"));
    }

    // expectDialog matches the dialog's objectName and runs the callback in place of the real
    // exec. The callback can fill in the dialog's widgets, and its return value becomes both
    // exec's result and dialog.result().
    void customDialogIsDrivenByTheScript()
    {
        ScriptedDialogs dialogs;
        QDialog dialog;
        dialog.setObjectName("TfrmLogin");
        auto* user = new QLineEdit(&dialog);
        user->setObjectName("edtUser");
        dialogs.expectDialog("TfrmLogin", [](QDialog* d) {
            d->findChild<QLineEdit*>("edtUser")->setText("jdoe");
            return int(QDialog::Accepted);
        });
        QCOMPARE(DialogService::exec(&dialog), int(QDialog::Accepted));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(user->text(), QStringLiteral("jdoe"));
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }

    // A button expectation fits any message box whose text contains the piece, whatever its icon,
    // and returns the given button. "recomended" matches the middle of the first text.
    void buttonAnswerFitsAnyMessageBox()
    {
        ScriptedDialogs dialogs;
        dialogs.expectButton("recomended", QMessageBox::No).expectButton("stalled", QMessageBox::Retry);
        QCOMPARE(DialogService::ask(QMessageBox::Warning,
                                    "It is recomended to copy program on your local drive. Are you sure?", "Warning",
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(
            DialogService::ask(QMessageBox::Question, "Download stalled", {}, QMessageBox::Retry | QMessageBox::Cancel),
            QMessageBox::Retry);
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }

    // yesNo asks a plain question with the given title, Yes and No buttons, and no icon.
    void yesNoIsAPlainQuestion()
    {
        ScriptedDialogs dialogs;
        dialogs.expectQuestion("Do you want to remove previous Saved Grid Information?", true);
        QVERIFY(UCL::yesNo("Remove Grid Settings", "Do you want to remove previous Saved Grid Information?"));
        const DialogRequest& r = dialogs.shown().constFirst();
        QCOMPARE(r.kind, DialogKind::Question);
        QCOMPARE(r.title, QStringLiteral("Remove Grid Settings"));
        QVERIFY(!r.showIcon);
        QCOMPARE(r.buttons, QMessageBox::Yes | QMessageBox::No);
    }

    // The innermost script answers while it lives. Once it is destroyed, the outer script is
    // answering again.
    void scriptsNestAndRestore()
    {
        ScriptedDialogs outer;
        outer.expectQuestion("outer", true);
        {
            ScriptedDialogs inner;
            inner.expectQuestion("inner", true);
            QVERIFY(DialogService::question("inner"));
            QVERIFY(inner.verify());
        }
        QVERIFY(DialogService::question("outer"));
        QVERIFY(outer.verify());
    }

    // With no script at all on the offscreen platform, nothing is shown and nothing blocks. A
    // question returns false, and each dialogue logs "dialogue nobody can answer: <Kind>" and is
    // appended to the global unexpected list in call order.
    void withoutScriptNothingBlocksOffscreen()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^dialogue nobody can answer: Question"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^dialogue nobody can answer: Information"));
        QVERIFY(!DialogService::question("Anybody there?"));
        DialogService::information("Nobody reads this");
        QCOMPARE(DialogService::unexpected().size(), 2);
        QCOMPARE(DialogService::unexpected().constFirst().text, QStringLiteral("Anybody there?"));
    }
};

// QTEST_MAIN creates a widget application, which QDialog and QMessageBox need;
// withoutScriptNothingBlocksOffscreen checks that the platform is offscreen.
QTEST_MAIN(TstDialogService)
#include "tst_dialogservice.moc"
