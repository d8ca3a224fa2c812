// The controls bound to dataset fields, every kind through one table: each shows the current row's
// field, follows the cursor, is read-only while the row cannot be edited, and writes a change of the
// user back into the field (the dataset goes into edit state).
#include "editdialog_session.h"

#include "platform/middleware/ClientDataset.h"
#include "session/DMainBASE.h"
#include "views/edit/DataControls.h"
#include "views/edit/DataSource.h"

#include <QFormLayout>
#include <QLabel>

namespace {

// Two rows of every kind of value; the update table is only there to make the rows editable (nothing
// is posted).
const char* const kRowsSql =
    "select 1 as id, 'Alpha' as name, 'first note' as note, 'B' as kind, 1 as domain_id, 'Y' as flag, "
    "To_Date('2026-01-05', 'YYYY-MM-DD') as due, To_Date('2026-01-05 10:20:30', 'YYYY-MM-DD HH24:MI:SS') as stamp, "
    "3 as qty, 1.25 as fee from dual "
    "union all "
    "select 2, 'Beta', 'second note', 'C', 2, 'N', To_Date('2026-02-06', 'YYYY-MM-DD'), "
    "To_Date('2026-02-06 11:21:31', 'YYYY-MM-DD HH24:MI:SS'), 7, 2.5 from dual";
const char* const kListSql = "select 1 as id, 'One' as label from dual union all select 2, 'Two' from dual union all "
                             "select 3, 'Three' from dual";

// What a control shows, as text.
QString shown(QWidget* w)
{
    // Each branch reads the text the widget itself displays, so the comparisons below see what the
    // user sees, not the field value.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // A QDateTimeEdit is also a QAbstractSpinBox and would reach the next branch too; both read
    // the displayed text.
    if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) // date edits too
        return dt->text();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return s->text();
    // Any other widget type gives an empty string, which fails every comparison except the
    // closed-dataset one for text controls.
    return {};
}

// Disabled counts as read-only for every control; combo boxes and check boxes have no read-only
// flag, so only their enabled state decides.
bool readOnly(QWidget* w)
{
    if (!w->isEnabled())
        return true;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->isReadOnly();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return s->isReadOnly();
    return false;
}

} // namespace

class TestEditDialogControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void boundControl_data();
    void boundControl();
    void refusedTextIsReportedWhenEditingEnds();

private:
    // Started once in initTestCase and stopped in cleanupTestCase; each row builds its own
    // datasets on this session's socket.
    hbtest::EditDialogSession m_env;
};

void TestEditDialogControls::initTestCase()
{
    QString error;
    // If the session cannot start, the whole test case stops with the error text.
    QVERIFY2(m_env.start(&error), qPrintable(error));
}

void TestEditDialogControls::cleanupTestCase()
{
    m_env.stop();
}

void TestEditDialogControls::boundControl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("first");   // shown on row 1
    QTest::addColumn<QString>("second");  // shown on row 2
    // Combo and lookup rows store the item value, not the caption ("C", "2"), and the check box
    // stores its unchecked value "N"; DateTime fields are compared as MM/dd/yyyy hh:mm:ss text.
    QTest::addColumn<QString>("written"); // the field's text after the user's change on row 1

    QTest::newRow("line edit") << "lineEdit"
                               << "name"
                               << "Alpha"
                               << "Beta"
                               << "Gamma";
    QTest::newRow("memo") << "memo"
                          << "note"
                          << "first note"
                          << "second note"
                          << "first note!";
    // Row 1 holds 'B' but the matching item's value is "b", so showing "Bravo" expects the value
    // match to ignore case; Key_Down then moves to Charlie and writes "C".
    QTest::newRow("combo box") << "comboBox"
                               << "kind"
                               << "Bravo"
                               << "Charlie"
                               << "C";
    // The lookup shows the label of the matching id from kListSql; Key_Down moves from "One" to
    // "Two" and writes the key 2.
    QTest::newRow("lookup combo box") << "lookup"
                                      << "domain_id"
                                      << "One"
                                      << "Two"
                                      << "2";
    // 'Y' is checked and 'N' unchecked; a click on row 1 turns Y into N.
    QTest::newRow("check box") << "checkBox"
                               << "flag"
                               << "checked"
                               << "unchecked"
                               << "N";
    // The field carries a time part, so the written value is compared with a midnight time
    // appended.
    QTest::newRow("date edit") << "dateEdit"
                               << "due"
                               << "01/05/2026"
                               << "02/06/2026"
                               << "01/20/2026 00:00:00";
    // No display format is set for this kind, so the expected text relies on the format the form
    // gives dateTimeEdit.
    QTest::newRow("date-time edit") << "dateTimeEdit"
                                    << "stamp"
                                    << "01/05/2026 10:20:30"
                                    << "02/06/2026 11:21:31"
                                    << "01/05/2026 12:00:00";
    QTest::newRow("spin box") << "spinBox"
                              << "qty"
                              << "3"
                              << "7"
                              << "4";
    // Two decimals make 2.5 show as "2.50"; Key_Up adds the default single step of 1, so 1.25
    // becomes 2.25.
    QTest::newRow("decimal spin box") << "doubleSpinBox"
                                      << "fee"
                                      << "1.25"
                                      << "2.50"
                                      << "2.25";
}

void TestEditDialogControls::boundControl()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, written);

    // The update table and prime field make the rows editable; the dataset stays closed here so
    // the control first sees a closed dataset.
    hb::ClientDataset rows(m_env.session()->socket());
    rows.setSql(QString::fromLatin1(kRowsSql));
    rows.setUpdateTable(QStringLiteral("editdialog_rows"));
    rows.setPrimeFields({QStringLiteral("id")});
    // The list is opened before the control is built so the lookup can resolve labels as soon as
    // the rows open.
    hb::ClientDataset list(m_env.session()->socket());
    list.setSql(QString::fromLatin1(kListSql));
    list.open();
    hb::DataSource source(&rows);

    QWidget panel;
    hb::DataForm form(&source, &panel);
    // The accessible name is expected to drop both the & mnemonic marker and the trailing colon:
    // "Value".
    const QString label = QStringLiteral("&Value:");
    QWidget* control = nullptr;
    // Each kind's simulated user edit, run later once the cursor is back on row 1.
    std::function<void()> change;
    if (kind == u"lineEdit") {
        auto* c = form.lineEdit(label, field);
        control = c;
        change = [c] {
            // Selecting all first makes the typed text replace "Alpha" instead of inserting into
            // it.
            c->selectAll();
            QTest::keyClicks(c, QStringLiteral("Gamma"));
        };
    } else if (kind == u"memo") {
        auto* c = form.memo(label, field);
        control = c;
        change = [c] {
            // Typing at the end turns "first note" into "first note!".
            c->moveCursor(QTextCursor::End);
            QTest::keyClicks(c, QStringLiteral("!"));
        };
    } else if (kind == u"comboBox") {
        auto* c = form.comboBox(label, field,
                                {{QStringLiteral("Alfa"), QStringLiteral("A")},
                                 {QStringLiteral("Bravo"), QStringLiteral("b")},
                                 {QStringLiteral("Charlie"), QStringLiteral("C")}});
        control = c;
        change = [c] { QTest::keyClick(c, Qt::Key_Down); };
    } else if (kind == u"lookup") {
        auto* c = form.lookupComboBox(label, field, &list, QStringLiteral("id"), QStringLiteral("label"));
        control = c;
        change = [c] { QTest::keyClick(c, Qt::Key_Down); };
    } else if (kind == u"checkBox") {
        auto* c = form.checkBox(label, field, QStringLiteral("Y"), QStringLiteral("N"));
        control = c;
        change = [c] { c->click(); };
    } else if (kind == u"dateEdit") {
        auto* c = form.dateEdit(label, field);
        // The fixed format makes the expected texts independent of the locale's date format.
        c->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
        control = c;
        change = [c] { c->setDate(QDate(2026, 1, 20)); };
    } else if (kind == u"dateTimeEdit") {
        auto* c = form.dateTimeEdit(label, field);
        control = c;
        change = [c] { c->setDateTime(QDateTime(QDate(2026, 1, 5), QTime(12, 0))); };
    } else if (kind == u"spinBox") {
        // Range 0..100; on a closed dataset the box falls back to its minimum, shown as "0".
        auto* c = form.spinBox(label, field, 0, 100);
        control = c;
        change = [c] { QTest::keyClick(c, Qt::Key_Up); };
    } else if (kind == u"doubleSpinBox") {
        auto* c = form.doubleSpinBox(label, field, 0, 100, 2);
        control = c;
        change = [c] { QTest::keyClick(c, Qt::Key_Up); };
    }
    // Fails when the kind matches none of the branches above.
    QVERIFY(control);
    QCOMPARE(control->accessibleName(), QStringLiteral("Value"));
    // Check boxes are exempt; for every other kind the form row's label must be a QLabel whose
    // buddy is the control, so the mnemonic moves focus to it.
    if (kind != u"checkBox") {
        auto* l = qobject_cast<QLabel*>(form.layout()->labelForField(control));
        QVERIFY(l);
        QCOMPARE(l->buddy(), control);
    }

    // Closed: nothing to show, nothing to edit.
    QVERIFY(readOnly(control));
    // Opening makes row 1 current, so the control must show it and become editable.
    rows.open();
    QCOMPARE(shown(control), first);
    QVERIFY(!readOnly(control));

    // Follows the cursor.
    rows.next();
    QCOMPARE(shown(control), second);
    rows.first();
    QCOMPARE(shown(control), first);

    // The user's change goes into the field; the dataset is in edit state.
    change();
    // The change alone puts the dataset into edit state; nothing is posted.
    QCOMPARE(rows.state(), hb::ClientDataset::State::Edit);
    const hb::Field f = rows.fieldByName(field);
    // DateTime fields are formatted explicitly so the comparison does not depend on how asString
    // renders dates.
    QCOMPARE(f.type() == hb::wire::FieldType::DateTime ? f.asDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"))
                                                       : f.asString(),
             written);
    // Cancel brings the stored value back into the control.
    rows.cancel();
    // Cancel discards the unposted change, so row 1's stored value reappears in the control.
    QCOMPARE(shown(control), first);

    // Read-only while the source says so, and while the dataset has no update table.
    source.setReadOnly(true);
    QVERIFY(readOnly(control));
    source.setReadOnly(false);
    QVERIFY(!readOnly(control));
    // Clearing the update table raises no notification by itself; notifyDataChanged makes the
    // bound controls re-check whether the row can be edited.
    rows.setUpdateTable(QString());
    source.notifyDataChanged();
    QVERIFY(readOnly(control));
    // Once closed, text controls are expected to be empty, while check and spin boxes show their
    // neutral state.
    rows.close();
    QString empty;
    if (kind == u"checkBox")
        empty = QStringLiteral("unchecked");
    else if (kind == u"spinBox")
        empty = QStringLiteral("0");
    else if (kind == u"doubleSpinBox")
        empty = QStringLiteral("0.00");
    // Trimmed so padding in the displayed text does not matter.
    QCOMPARE(shown(control).trimmed(), empty);
}

void TestEditDialogControls::refusedTextIsReportedWhenEditingEnds()
{
    // A number field takes part-typed text quietly and refuses it only when editing ends.
    hb::ClientDataset rows(m_env.session()->socket());
    rows.setSql(QString::fromLatin1(kRowsSql));
    rows.setUpdateTable(QStringLiteral("editdialog_rows"));
    rows.open();
    hb::DataSource source(&rows);
    QWidget panel;
    hb::DataForm form(&source, &panel);
    // A line edit bound to the integer field qty, which is expected to check typed text as a
    // number.
    auto* qty = form.lineEdit(QStringLiteral("&Quantity:"), QStringLiteral("qty"));
    hb::ScriptedDialogs dialogs;
    // Exactly one Error message is expected; verify() fails if it never appears.
    dialogs.expectMessage(hb::DialogKind::Error, QStringLiteral("x"));
    qty->selectAll();
    // A lone "-" is not yet a number, but no message may appear while the user is still typing.
    QTest::keyClicks(qty, QStringLiteral("-"));
    QCOMPARE(dialogs.shown().size(), 0);
    QTest::keyClicks(qty, QStringLiteral("12"));
    // "-12" parses, so it is already written into the field during typing.
    QCOMPARE(rows.fieldByName(QStringLiteral("qty")).asInteger(), -12);
    // "-12x" is not a number; it is refused only once editing ends.
    QTest::keyClicks(qty, QStringLiteral("x"));
    // The signal is emitted directly instead of moving focus away from the control.
    emit qty->editingFinished();
    QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    // The refused text is undone: the control shows the field again.
    QCOMPARE(qty->text(), QStringLiteral("-12"));
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestEditDialogControls)
#include "tst_editdialogcontrols.moc"
