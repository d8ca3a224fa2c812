/*
 * Keeps a short list of entered values for each named section in the program settings, newest
 * first, and offers that list in an editable prompt. load reads the stored list and tidies it,
 * remember moves a value to the front and writes the list back, and dropDownOrder arranges the
 * list for the drop-down. prompt builds the dialog, runs it, and records the value only when the
 * user accepts.
 */
#include "DlgMRUPrompt.h"

#include "platform/desktop/SettingsStores.h"
#include "shell/DialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace hb {

namespace {

const QString kItems = QStringLiteral("Items");

} // namespace

QString MruHistory::settingsKey(const QString& section)
{
    // Each section gets its own settings group, e.g. section "Vin" becomes "MRUPrompt/Vin".
    return QStringLiteral("MRUPrompt/") + section;
}

QStringList MruHistory::load(const QString& section)
{
    auto s = desktop::programSettings();
    s->beginGroup(settingsKey(section));
    QStringList items = s->value(kItems).toStringList();
    // Blank entries are dropped and the list is cut to kMaxEntries, so a hand-edited settings
    // store cannot overfill the drop-down.
    items.removeAll(QString());
    if (items.size() > kMaxEntries)
        items = items.mid(0, kMaxEntries);
    return items;
}

void MruHistory::remember(const QString& section, const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return;
    QStringList items = load(section);
    // A repeated value moves to the front instead of appearing twice, e.g. [B, A] plus A gives [A,
    // B]. Matching is case-sensitive.
    items.removeAll(v);
    items.prepend(v);
    while (items.size() > kMaxEntries)
        items.removeLast();
    auto s = desktop::programSettings();
    s->beginGroup(settingsKey(section));
    s->setValue(kItems, items);
}

void MruHistory::clear(const QString& section)
{
    auto s = desktop::programSettings();
    // Removes the whole section group, not just its Items list.
    s->remove(settingsKey(section));
}

QStringList MruHistory::dropDownOrder(const QStringList& mostRecentFirst)
{
    QStringList recent = mostRecentFirst.mid(0, kRecentFirst);
    QStringList rest = mostRecentFirst.mid(kRecentFirst);
    // The first kRecentFirst entries keep their recency order and only the rest are sorted,
    // case-insensitively. stable_sort keeps entries that differ only in case in their recency
    // order.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return recent + rest;
}

TdlgMRUPrompt::TdlgMRUPrompt(const QString& title, const QString& label, const QString& section, const QString& preset,
                             QWidget* parent)
    : QDialog(parent), m_section(section)
{
    setObjectName(QStringLiteral("dlgMRUPrompt"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(label, this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("cbValue"));
    m_combo->setEditable(true);
    // Typed text is not added as an item; the history changes only through remember after the user
    // accepts.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMaxCount(MruHistory::kMaxEntries + 1);
    m_combo->addItems(MruHistory::dropDownOrder(MruHistory::load(section)));
    // No item is selected, so the edit field shows the caller's preset instead of the first
    // history entry.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(preset);
    m_combo->setAccessibleName(QString(label).remove(u'&'));
    m_label->setBuddy(m_combo);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TdlgMRUPrompt::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TdlgMRUPrompt::reject);
    layout->addWidget(buttons);
    m_combo->setFocus();
    // The preset is selected so that typing replaces it outright.
    m_combo->lineEdit()->selectAll();
}

QString TdlgMRUPrompt::value() const
{
    return m_combo->currentText().trimmed();
}

void TdlgMRUPrompt::accept()
{
    // Only the car-id section checks the value. An empty or non-numeric text keeps the dialog open
    // and puts focus back on the combo.
    if (m_section == carIdSection()) {
        bool number = false;
        value().toLongLong(&number);
        if (!number) {
            QApplication::beep();
            DialogService::error(QStringLiteral("Entered Value \"%1\" Is NOT a Number!!!").arg(value()), {}, this);
            m_combo->setFocus();
            return;
        }
    }
    QDialog::accept();
}

std::optional<QString> TdlgMRUPrompt::prompt(const QString& title, const QString& label, const QString& section,
                                             const QString& preset, QWidget* parent)
{
    TdlgMRUPrompt dialog(title, label, section, preset, parent);
    // Cancel returns no value and leaves the history untouched.
    if (DialogService::exec(&dialog) != QDialog::Accepted)
        return std::nullopt;
    const QString v = dialog.value();
    // The value is already trimmed. An empty value is still returned but is not remembered.
    MruHistory::remember(section, v);
    return v;
}

} // namespace hb
