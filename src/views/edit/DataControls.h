// Editing controls bound to a field of a data source: each shows the field of the current row, follows
// the dataset's cursor and state (read-only while the row cannot be edited) and, when the user changes
// it, puts the dataset into edit state and writes the value into the field. Nothing reaches the server
// until the dataset is posted.
//
// DataForm lays them out with their labels in one line each; the label's text (without "&" and ":")
// becomes the control's accessible name:
//     DataForm form(dsMaster, pnlClient);
//     form.lineEdit(tr("&Name:"), "name");
//     form.comboBox(tr("&Status:"), "status", {{tr("Open"), "0"}, {tr("Closed"), "1"}});
//     form.lookupComboBox(tr("&Domain:"), "domain_id", adsDomains, "domainid", "shortname");
//     form.checkBox(tr("&Debug"), "debug", "1", "0");
//     form.dateEdit(tr("&Due:"), "due_date");
//     form.spinBox(tr("&Miles:"), "miles", 0, 5000);
//     form.doubleSpinBox(tr("&Fee:"), "fee", 0, 99999, 2);
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <functional>
#include <optional>

class QFormLayout;

namespace hb {

class ClientDataset;
class DataSource;
class Field;

// The binding every control has: data source, field name, reading and writing the field.
class FieldLink
{
public:
    explicit FieldLink(QWidget* control) : m_control(control) {}
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;
    virtual ~FieldLink();

    DataSource* dataSource() const { return m_source; }
    const QString& fieldName() const { return m_field; }
    void setDataField(DataSource* source, const QString& fieldName);
    // The control never writes while this is set.
    bool isFieldReadOnly() const { return m_readOnly; }
    void setFieldReadOnly(bool on);

    // The field of the row to show; nullopt when there is none (no dataset, closed, no row, no field).
    std::optional<Field> currentField() const;
    // The control may change the field now.
    bool canEdit() const;
    // Reads the field again into the control.
    void refresh();

protected:
    // Shows the field (nullopt: nothing to show) and whether the control may change it.
    virtual void showField(const std::optional<Field>& field, bool editable) = 0;
    // Writes through the setter (edit state first). Returns false when the row cannot be edited or the
    // value was refused; refused values are reported when report is set.
    bool writeField(const std::function<void(Field&)>& setter, bool report = true);
    // True while the control itself is changing the field or being filled from it.
    bool busy() const { return m_busy; }

private:
    QWidget* m_control;
    QPointer<DataSource> m_source;
    QString m_field;
    QMetaObject::Connection m_conn;
    bool m_readOnly = false;
    bool m_busy = false;
};

// Text of any field; empty text writes NULL. Text a numeric field refuses while it is being typed is
// written (or reported and undone) when editing finishes.
class DbLineEdit : public QLineEdit, public FieldLink
{
    Q_OBJECT
public:
    explicit DbLineEdit(QWidget* parent = nullptr);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void edited(const QString& text);
    void finished();
    bool m_pending = false;
};

// Multi-line text.
class DbMemo : public QPlainTextEdit, public FieldLink
{
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;
};

// A fixed list of entries, each a caption and the value stored in the field (compared ignoring case).
class DbComboBox : public QComboBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DbComboBox(QWidget* parent = nullptr);
    void addEntry(const QString& caption, const QString& value);
    void setEntries(const QList<QPair<QString, QString>>& entries);
    // The same text shown and stored.
    void setItemTexts(const QStringList& texts);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void chosen(int index);
};

// The rows of another dataset: the display field is shown, the key field's value is stored.
class DbLookupComboBox : public QComboBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget* parent = nullptr);
    void setLookup(ClientDataset* list, const QString& keyField, const QString& displayField);
    ClientDataset* lookupDataset() const { return m_list; }
    // Fills the entries from the lookup rows again (done when they are re-read).
    void reloadEntries();

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void chosen(int index);
    QPointer<ClientDataset> m_list;
    QString m_keyField, m_displayField;
    QMetaObject::Connection m_listConn;
};

// Checked when the field holds the checked value (ignoring case); a boolean field is read and written
// as a boolean.
class DbCheckBox : public QCheckBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DbCheckBox(const QString& text = {}, QWidget* parent = nullptr);
    void setValues(const QString& checkedValue, const QString& uncheckedValue);
    const QString& checkedValue() const { return m_checked; }
    const QString& uncheckedValue() const { return m_unchecked; }

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void userToggled(bool on);
    QString m_checked = QStringLiteral("1");
    QString m_unchecked = QStringLiteral("0");
};

// A date (the time part is written as midnight). A NULL field shows blank; choosing the blank (the
// earliest date) writes NULL.
class DbDateEdit : public QDateEdit, public FieldLink
{
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void changed(const QDate& date);
};

class DbDateTimeEdit : public QDateTimeEdit, public FieldLink
{
    Q_OBJECT
public:
    explicit DbDateTimeEdit(QWidget* parent = nullptr);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void changed(const QDateTime& value);
};

// Whole numbers; NULL shows as the minimum.
class DbSpinBox : public QSpinBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DbSpinBox(QWidget* parent = nullptr);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void changed(int value);
};

// Decimal numbers; NULL shows as the minimum.
class DbDoubleSpinBox : public QDoubleSpinBox, public FieldLink
{
    Q_OBJECT
public:
    explicit DbDoubleSpinBox(QWidget* parent = nullptr);

protected:
    void showField(const std::optional<Field>& field, bool editable) override;

private:
    void changed(double value);
};

// "&Name:" -> "Name": the accessible name a label gives its control.
QString accessibleNameOfLabel(const QString& label);

// Lays bound controls out with their labels, one per line, on a form layout.
class DataForm
{
public:
    // Uses the panel's form layout, creating one when the panel has no layout.
    DataForm(DataSource* source, QWidget* panel);
    DataForm(DataSource* source, QFormLayout* layout);

    QFormLayout* layout() const { return m_layout; }
    DataSource* dataSource() const { return m_source; }

    DbLineEdit* lineEdit(const QString& label, const QString& field);
    DbMemo* memo(const QString& label, const QString& field);
    DbComboBox* comboBox(const QString& label, const QString& field, const QList<QPair<QString, QString>>& entries);
    DbComboBox* comboBox(const QString& label, const QString& field, const QStringList& texts);
    DbLookupComboBox* lookupComboBox(const QString& label, const QString& field, ClientDataset* list,
                                     const QString& keyField, const QString& displayField);
    // The check box carries its label itself.
    DbCheckBox* checkBox(const QString& label, const QString& field, const QString& checkedValue = QStringLiteral("1"),
                         const QString& uncheckedValue = QStringLiteral("0"));
    DbDateEdit* dateEdit(const QString& label, const QString& field);
    DbDateTimeEdit* dateTimeEdit(const QString& label, const QString& field);
    DbSpinBox* spinBox(const QString& label, const QString& field, int minimum, int maximum);
    DbDoubleSpinBox* doubleSpinBox(const QString& label, const QString& field, double minimum, double maximum,
                                   int decimals = 2);
    // Any control with a label: the label's buddy, the control's accessible name.
    QWidget* addRow(const QString& label, QWidget* control);

private:
    template <class T> T* bound(const QString& label, const QString& field, T* control);

    DataSource* m_source;
    QFormLayout* m_layout;
};

} // namespace hb
