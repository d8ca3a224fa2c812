// The prompt with a history: one editable drop-down that offers what was entered before under the same
// section (per user, in the program's settings under "MRUPrompt\<section>"), OK and Cancel.
//
// The history keeps at most 50 entries; the drop-down lists the 5 most recently used first (latest on
// top), then the others sorted. In the CarID section ("101") OK is refused while the entry is not a whole
// number.
//
// Use:
//     if (auto v = TdlgMRUPrompt::prompt(tr("Enter CarID..."), tr("CarID..."), QStringLiteral("101"), {}, this))
//         ... *v is the trimmed entry, now first in the history ...
#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace hb {

// The history of one prompt section, most recently used first.
class MruHistory
{
public:
    static constexpr int kMaxEntries = 50;
    static constexpr int kRecentFirst = 5;

    // The settings key of a section ("MRUPrompt/<section>" under the program's settings root).
    static QString settingsKey(const QString& section);
    static QStringList load(const QString& section);
    // Moves (or adds) the value to the front and keeps the first 50; blank values are not kept.
    static void remember(const QString& section, const QString& value);
    static void clear(const QString& section);
    // The drop-down order of a history: the 5 most recent, then the rest sorted (ignoring case).
    static QStringList dropDownOrder(const QStringList& mostRecentFirst);
};

class TdlgMRUPrompt : public QDialog
{
    Q_OBJECT
public:
    // The section of the CarID search, whose entries must be whole numbers.
    static QString carIdSection() { return QStringLiteral("101"); }

    TdlgMRUPrompt(const QString& title, const QString& label, const QString& section, const QString& preset = {},
                  QWidget* parent = nullptr);

    // Runs the prompt through the dialogue service; the trimmed entry on OK (and it joins the history),
    // nullopt on Cancel.
    static std::optional<QString> prompt(const QString& title, const QString& label, const QString& section,
                                         const QString& preset = {}, QWidget* parent = nullptr);

    const QString& section() const { return m_section; }
    QComboBox* combo() const { return m_combo; }
    QPushButton* okButton() const { return m_ok; }
    // The entry as OK returns it (trimmed).
    QString value() const;

    void accept() override;

private:
    QString m_section;
    QLabel* m_label;
    QComboBox* m_combo;
    QPushButton* m_ok;
};

} // namespace hb
