// The dialog shown when the program was started without a connection: it creates a desktop launcher
// for one company's server and, when asked, copies the program to the local install folder first.
#pragma once

#include "DesktopIntegration.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace hb {

class TfrmShortcutInfo : public QDialog
{
    Q_OBJECT
public:
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

    // executable: the running program (empty: this process); iniPath: its installation INI (empty:
    // the one beside it).
    explicit TfrmShortcutInfo(QWidget* parent = nullptr, const QString& executable = {}, const QString& iniPath = {});

    // The routine of a start without connection: decides whether the dialog is shown (asking first
    // when the program already runs from the install folder) and runs it.
    static void run();
    // The decision alone: false when the user declined another shortcut of an installed program.
    bool prepare();

    QComboBox* connectionBox() const { return m_connection; }
    QCheckBox* copyBox() const { return m_copy; }
    QLineEdit* commonFileBox() const { return m_commonFile; }
    QCheckBox* runBox() const { return m_run; }
    startup::DriveType drive() const { return m_drive; }

    // How "Run program after copy" starts the program (tests replace it).
    void setStarter(Starter starter) { m_starter = std::move(starter); }

public slots:
    // OK: checks the entries, copies, creates the launcher; the dialog stays open on a wrong entry.
    void accept() override;

private:
    void onCopyClicked(bool checked);

    QString m_executable;
    QString m_iniPath;
    startup::DriveType m_drive;
    QComboBox* m_connection;
    QCheckBox* m_copy;
    QLineEdit* m_commonFile;
    QCheckBox* m_run;
    Starter m_starter;
};

} // namespace hb
