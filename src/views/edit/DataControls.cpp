/*
 * Implements editing widgets bound to one field of a DataSource. Each control combines a Qt widget
 * with FieldLink. FieldLink listens to the source's dataChanged, reads the current row's field
 * into the control through the virtual showField, and writes user changes through writeField,
 * which begins edit state, applies a setter and asks the source to notify the other controls. A
 * busy flag is set while the control shows or writes; it stops the widget's own change signals and
 * the source's echo from writing back or overwriting input. DataForm creates the controls, labels
 * them on a QFormLayout and binds each to a field.
 */
#include "DataControls.h"

#include "DataSource.h"

#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "shell/DialogService.h"

#include <QFormLayout>
#include <QLabel>

namespace hb {

namespace {

// The earliest date: shown blank, stands for NULL.
const QDate kNullDate(1900, 1, 1);

// Sets a flag for the life of the object.
class Busy
{
public:
    // The destructor puts back the previous value instead of clearing it, so the flag stays set
    // when Busy scopes nest.
    explicit Busy(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Busy() { m_flag = m_old; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

// ---- FieldLink

FieldLink::~FieldLink()
{
    QObject::disconnect(m_conn);
}

void FieldLink::setDataField(DataSource* source, const QString& fieldName)
{
    // The old connection is dropped first, so a control that is bound again listens to only one
    // source.
    QObject::disconnect(m_conn);
    m_source = source;
    m_field = fieldName;
    if (source)
        m_conn = QObject::connect(source, &DataSource::dataChanged, m_control, [this] {
            if (!m_busy)
                refresh();
        });
    // Shows the newly bound field at once, or clears the control when the source is null.
    refresh();
}

void FieldLink::setFieldReadOnly(bool on)
{
    m_readOnly = on;
    refresh();
}

std::optional<Field> FieldLink::currentField() const
{
    ClientDataset* ds = m_source ? m_source->dataset() : nullptr;
    if (!ds || !ds->isActive() || m_field.isEmpty())
        return std::nullopt;
    // In Edit or Insert state a field is returned even when isEmpty() is true; in other states an
    // empty dataset has no row to show.
    const bool editing = ds->state() == ClientDataset::State::Edit || ds->state() == ClientDataset::State::Insert;
    if (!editing && ds->isEmpty())
        return std::nullopt;
    return ds->findField(m_field);
}

bool FieldLink::canEdit() const
{
    return !m_readOnly && m_source && m_source->editable() && currentField().has_value();
}

void FieldLink::refresh()
{
    // Filling the widget emits its change signals (textChanged, dateChanged, valueChanged). Their
    // handlers check busy(), so showing a row never writes it back.
    Busy busy(m_busy);
    showField(currentField(), canEdit());
}

bool FieldLink::writeField(const std::function<void(Field&)>& setter, bool report)
{
    // A write started from a change signal during another write or during a refresh is refused.
    if (m_busy)
        return false;
    bool ok = false;
    {
        Busy busy(m_busy);
        try {
            // beginEdit switches a browsing dataset into edit state; if it refuses, nothing is
            // written and ok stays false.
            if (canEdit() && m_source->beginEdit()) {
                if (auto f = currentField()) {
                    // A value the field refuses arrives as HbError, so ok stays false.
                    setter(*f);
                    ok = true;
                }
            }
        } catch (const HbError& e) {
            if (report)
                DialogService::error(e.message(), {}, m_control->window());
        }
        // The other controls of the row (the dataset says nothing about values set while inserting).
        if (ok && m_source)
            m_source->notifyDataChanged();
    }
    // A failed reported write refreshes the control, which puts the stored value back and undoes
    // the user's change. A quiet failure (report false) leaves the typed text in place so it can
    // be finished.
    if (!ok && report)
        refresh();
    return ok;
}

// ---- DbLineEdit

DbLineEdit::DbLineEdit(QWidget* parent) : QLineEdit(parent), FieldLink(this)
{
    connect(this, &QLineEdit::textEdited, this, &DbLineEdit::edited);
    connect(this, &QLineEdit::editingFinished, this, &DbLineEdit::finished);
}

void DbLineEdit::showField(const std::optional<Field>& field, bool editable)
{
    const QString text = field ? field->asString() : QString();
    // Comparing first avoids needless setText calls, which would move the cursor when the value
    // has not changed.
    if (text != this->text())
        setText(text);
    // Showing the field drops any refused text, because the control now shows the stored value.
    m_pending = false;
    setReadOnly(!editable);
}

void DbLineEdit::edited(const QString& text)
{
    // Part-typed numbers ("-", "1e") are refused quietly here and written when editing finishes.
    m_pending = !writeField(
        [&text](Field& f) {
            // Empty text writes NULL, never an empty string.
            if (text.isEmpty())
                f.setNull();
            else
                f.setAsString(text);
        },
        false);
}

void DbLineEdit::finished()
{
    // Only text that was refused while typing needs another write, and this time a refusal is
    // reported. Example: typing "1e" into a numeric field leaves m_pending set; leaving the
    // control writes "1e", which fails, so an error is shown and refresh restores the old number.
    if (!m_pending || busy())
        return;
    m_pending = false;
    const QString text = this->text();
    writeField([&text](Field& f) {
        if (text.isEmpty())
            f.setNull();
        else
            f.setAsString(text);
    });
}

// ---- DbMemo

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), FieldLink(this)
{
    // Tab moves focus to the next control instead of inserting a tab character.
    setTabChangesFocus(true);
    // Each change writes the whole text. Changes made by setPlainText in showField also emit
    // textChanged, and busy() filters them out.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (busy())
            return;
        const QString text = toPlainText();
        writeField([&text](Field& f) {
            if (text.isEmpty())
                f.setNull();
            else
                f.setAsString(text);
        });
    });
}

void DbMemo::showField(const std::optional<Field>& field, bool editable)
{
    const QString text = field ? field->asString() : QString();
    // Comparing first avoids setPlainText when the value is unchanged, because setPlainText resets
    // the cursor and the undo history.
    if (text != toPlainText())
        setPlainText(text);
    setReadOnly(!editable);
}

// ---- DbComboBox

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent), FieldLink(this)
{
    // activated is emitted only for a choice the user makes, not for setCurrentIndex in showField,
    // so selecting programmatically never writes.
    connect(this, &QComboBox::activated, this, &DbComboBox::chosen);
}

void DbComboBox::addEntry(const QString& caption, const QString& value)
{
    addItem(caption, value);
    // Re-selects the field's entry, which may only now exist.
    refresh();
}

void DbComboBox::setEntries(const QList<QPair<QString, QString>>& entries)
{
    clear();
    for (const auto& e : entries)
        addItem(e.first, e.second);
    refresh();
}

namespace {

// Selects the entry whose data equals the field's value (ignoring case); none for NULL or an unknown value.
void showItemOfValue(QComboBox& box, const std::optional<Field>& field, bool editable)
{
    // An index of -1 leaves no current item, so the box shows empty for NULL or for a value no
    // entry carries.
    int index = -1;
    if (field && !field->isNull()) {
        const QString value = field->asString();
        for (int i = 0; i < box.count(); ++i) {
            if (box.itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
    }
    box.setCurrentIndex(index);
    // A combo box has no read-only mode, so one that may not edit is disabled.
    box.setEnabled(editable);
}

} // namespace

void DbComboBox::setItemTexts(const QStringList& texts)
{
    QList<QPair<QString, QString>> entries;
    for (const QString& t : texts)
        entries.append({t, t});
    setEntries(entries);
}

void DbComboBox::showField(const std::optional<Field>& field, bool editable)
{
    showItemOfValue(*this, field, editable);
}

void DbComboBox::chosen(int index)
{
    // Guards against activation with no item.
    if (index < 0)
        return;
    const QString value = itemData(index).toString();
    writeField([&value](Field& f) { f.setAsString(value); });
}

// ---- DbLookupComboBox

DbLookupComboBox::DbLookupComboBox(QWidget* parent) : QComboBox(parent), FieldLink(this)
{
    connect(this, &QComboBox::activated, this, &DbLookupComboBox::chosen);
}

void DbLookupComboBox::setLookup(ClientDataset* list, const QString& keyField, const QString& displayField)
{
    disconnect(m_listConn);
    m_list = list;
    m_keyField = keyField;
    m_displayField = displayField;
    if (list)
        m_listConn = connect(list, &ClientDataset::rowsReset, this, &DbLookupComboBox::reloadEntries);
    reloadEntries();
}

void DbLookupComboBox::reloadEntries()
{
    clear();
    if (m_list && m_list->isActive()) {
        // If either field is missing, the box stays empty.
        const int key = m_list->fieldIndex(m_keyField);
        const int display = m_list->fieldIndex(m_displayField);
        if (key >= 0 && display >= 0) {
            for (int row = 0; row < m_list->recordCount(); ++row)
                addItem(m_list->displayText(row, display), m_list->displayText(row, key));
        }
    }
    // After the entries are refilled, the entry matching the current field is selected again.
    refresh();
}

void DbLookupComboBox::showField(const std::optional<Field>& field, bool editable)
{
    showItemOfValue(*this, field, editable);
}

void DbLookupComboBox::chosen(int index)
{
    if (index < 0)
        return;
    const QString key = itemData(index).toString();
    writeField([&key](Field& f) { f.setAsString(key); });
}

// ---- DbCheckBox

DbCheckBox::DbCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent), FieldLink(this)
{
    // clicked is emitted only for user action, not for setChecked in showField.
    connect(this, &QCheckBox::clicked, this, &DbCheckBox::userToggled);
}

void DbCheckBox::setValues(const QString& checkedValue, const QString& uncheckedValue)
{
    m_checked = checkedValue;
    m_unchecked = uncheckedValue;
    refresh();
}

void DbCheckBox::showField(const std::optional<Field>& field, bool editable)
{
    bool on = false;
    if (field && !field->isNull()) {
        // A boolean field is read directly. Any other value is checked only when it equals the
        // checked value, so a value that matches neither value shows unchecked.
        if (field->type() == wire::FieldType::Boolean)
            on = field->asBoolean();
        else
            on = field->asString().compare(m_checked, Qt::CaseInsensitive) == 0;
    }
    setChecked(on);
    setEnabled(editable);
}

void DbCheckBox::userToggled(bool on)
{
    const QString value = on ? m_checked : m_unchecked;
    writeField([&value, on](Field& f) {
        if (f.type() == wire::FieldType::Boolean)
            f.setAsBoolean(on);
        else
            f.setAsString(value);
    });
}

// ---- DbDateEdit / DbDateTimeEdit

DbDateEdit::DbDateEdit(QWidget* parent) : QDateEdit(parent), FieldLink(this)
{
    setCalendarPopup(true);
    setMinimumDate(kNullDate);
    // At the minimum date the editor shows this special text, so kNullDate appears blank; setting
    // it initially makes an unbound control start blank.
    setSpecialValueText(QStringLiteral(" "));
    setDate(kNullDate);
    connect(this, &QDateEdit::dateChanged, this, &DbDateEdit::changed);
}

void DbDateEdit::showField(const std::optional<Field>& field, bool editable)
{
    const QDateTime dt = field ? field->asDateTime() : QDateTime();
    // An invalid date time, as when there is no field, shows blank.
    setDate(dt.isValid() ? dt.date() : kNullDate);
    setReadOnly(!editable);
}

void DbDateEdit::changed(const QDate& date)
{
    if (busy())
        return;
    writeField([&date](Field& f) {
        // Only the minimum can reach this test, so choosing the blank writes NULL; any other date
        // is written as its start of day.
        if (date <= kNullDate)
            f.setNull();
        else
            f.setAsDateTime(date.startOfDay());
    });
}

DbDateTimeEdit::DbDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent), FieldLink(this)
{
    setCalendarPopup(true);
    setMinimumDateTime(kNullDate.startOfDay());
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(kNullDate.startOfDay());
    // A fixed month/day/year format with a 24-hour time.
    setDisplayFormat(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &DbDateTimeEdit::changed);
}

void DbDateTimeEdit::showField(const std::optional<Field>& field, bool editable)
{
    const QDateTime dt = field ? field->asDateTime() : QDateTime();
    setDateTime(dt.isValid() ? dt : kNullDate.startOfDay());
    setReadOnly(!editable);
}

void DbDateTimeEdit::changed(const QDateTime& value)
{
    if (busy())
        return;
    writeField([&value](Field& f) {
        if (value <= kNullDate.startOfDay())
            f.setNull();
        else
            f.setAsDateTime(value);
    });
}

// ---- DbSpinBox / DbDoubleSpinBox

DbSpinBox::DbSpinBox(QWidget* parent) : QSpinBox(parent), FieldLink(this)
{
    connect(this, &QSpinBox::valueChanged, this, &DbSpinBox::changed);
}

void DbSpinBox::showField(const std::optional<Field>& field, bool editable)
{
    // The field's value is clamped as a 64-bit number before the cast to int, so the conversion
    // cannot overflow. Example: with a range of 0..5000, a field holding 7000 shows 5000. The
    // clamped value is not written back, because showField runs while busy.
    setValue(field && !field->isNull() ? int(qBound(qint64(minimum()), field->asInteger(), qint64(maximum())))
                                       : minimum());
    setReadOnly(!editable);
}

void DbSpinBox::changed(int value)
{
    if (busy())
        return;
    // valueChanged fires on every step or keystroke, and each one writes the field.
    writeField([value](Field& f) { f.setAsInteger(value); });
}

DbDoubleSpinBox::DbDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent), FieldLink(this)
{
    connect(this, &QDoubleSpinBox::valueChanged, this, &DbDoubleSpinBox::changed);
}

void DbDoubleSpinBox::showField(const std::optional<Field>& field, bool editable)
{
    setValue(field && !field->isNull() ? qBound(minimum(), field->asFloat(), maximum()) : minimum());
    setReadOnly(!editable);
}

void DbDoubleSpinBox::changed(double value)
{
    if (busy())
        return;
    writeField([value](Field& f) { f.setAsFloat(value); });
}

// ---- DataForm

QString accessibleNameOfLabel(const QString& label)
{
    // Example: "&Save && Exit:" becomes "Save \x01 Exit:", then "Save & Exit:", then "Save &
    // Exit".
    QString text = label;
    // "&&" stands for a literal ampersand; a single one marks the accelerator.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

DataForm::DataForm(DataSource* source, QWidget* panel) : m_source(source)
{
    // A panel whose existing layout is not a QFormLayout leaves m_layout null, and the assertion
    // fails.
    m_layout = panel ? qobject_cast<QFormLayout*>(panel->layout()) : nullptr;
    if (!m_layout && panel && !panel->layout())
        m_layout = new QFormLayout(panel);
    Q_ASSERT(m_layout);
}

DataForm::DataForm(DataSource* source, QFormLayout* layout) : m_source(source), m_layout(layout) {}

QWidget* DataForm::addRow(const QString& label, QWidget* control)
{
    control->setAccessibleName(accessibleNameOfLabel(label));
    // The check box shows its label as its own text, so its row has no separate label.
    if (qobject_cast<QCheckBox*>(control)) {
        m_layout->addRow(QString(), control);
        return control;
    }
    auto* l = new QLabel(label, m_layout->parentWidget());
    // As the buddy, the control takes focus when the label's accelerator is used.
    l->setBuddy(control);
    m_layout->addRow(l, control);
    return control;
}

template <class T> T* DataForm::bound(const QString& label, const QString& field, T* control)
{
    // The object name is "db" plus the field name, for example "dbname" for field "name".
    control->setObjectName(QStringLiteral("db") + field);
    addRow(label, control);
    control->setDataField(m_source, field);
    return control;
}

DbLineEdit* DataForm::lineEdit(const QString& label, const QString& field)
{
    return bound(label, field, new DbLineEdit(m_layout->parentWidget()));
}

DbMemo* DataForm::memo(const QString& label, const QString& field)
{
    return bound(label, field, new DbMemo(m_layout->parentWidget()));
}

DbComboBox* DataForm::comboBox(const QString& label, const QString& field,
                               const QList<QPair<QString, QString>>& entries)
{
    auto* c = new DbComboBox(m_layout->parentWidget());
    // The entries are set before binding, so the first refresh can select the field's entry.
    c->setEntries(entries);
    return bound(label, field, c);
}

DbComboBox* DataForm::comboBox(const QString& label, const QString& field, const QStringList& texts)
{
    auto* c = new DbComboBox(m_layout->parentWidget());
    c->setItemTexts(texts);
    return bound(label, field, c);
}

DbLookupComboBox* DataForm::lookupComboBox(const QString& label, const QString& field, ClientDataset* list,
                                           const QString& keyField, const QString& displayField)
{
    auto* c = new DbLookupComboBox(m_layout->parentWidget());
    c->setLookup(list, keyField, displayField);
    return bound(label, field, c);
}

DbCheckBox* DataForm::checkBox(const QString& label, const QString& field, const QString& checkedValue,
                               const QString& uncheckedValue)
{
    auto* c = new DbCheckBox(label, m_layout->parentWidget());
    c->setValues(checkedValue, uncheckedValue);
    return bound(label, field, c);
}

DbDateEdit* DataForm::dateEdit(const QString& label, const QString& field)
{
    return bound(label, field, new DbDateEdit(m_layout->parentWidget()));
}

DbDateTimeEdit* DataForm::dateTimeEdit(const QString& label, const QString& field)
{
    return bound(label, field, new DbDateTimeEdit(m_layout->parentWidget()));
}

DbSpinBox* DataForm::spinBox(const QString& label, const QString& field, int minimum, int maximum)
{
    auto* c = new DbSpinBox(m_layout->parentWidget());
    // The range must be set before binding. Otherwise the first refresh would clamp the value to
    // the default range, and a later setRange could emit valueChanged outside busy and write the
    // clamped value.
    c->setRange(minimum, maximum);
    return bound(label, field, c);
}

DbDoubleSpinBox* DataForm::doubleSpinBox(const QString& label, const QString& field, double minimum, double maximum,
                                         int decimals)
{
    auto* c = new DbDoubleSpinBox(m_layout->parentWidget());
    // Decimals are set before the range because QDoubleSpinBox rounds the range bounds to the
    // current number of decimals.
    c->setDecimals(decimals);
    c->setRange(minimum, maximum);
    return bound(label, field, c);
}

} // namespace hb
