/*
 * Runs the dialog that creates a desktop launcher for a chosen connection, optionally after
 * copying the program into the install folder. The constructor reads the predefined connections
 * from the installation ini of the executable and uses the drive type to decide whether copying is
 * offered. run calls prepare, which sets the copy box by whether the program already runs from the
 * install folder, and then shows the dialog modally. accept parses the connection line, copies the
 * program, writes the launcher, records the common upgrade file and finally starts the program
 * through m_starter or shows a message.
 */
#include "FShortcutInfo.h"

#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/UCL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

namespace {
const QString kAppName = QStringLiteral("Haulbook");

// "/opt/x/" becomes "/opt/x" and "C:\P\App\" becomes "C:/P/App", while "/" stays "/". This lets
// prepare compare folders regardless of separator style and trailing separators.
QString withoutTrailingSeparator(QString path)
{
    path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}
} // namespace

// An empty executable means the running program, and an empty iniPath means that executable's
// installation ini. The drive type is taken once here, from the executable's folder.
TfrmShortcutInfo::TfrmShortcutInfo(QWidget* parent, const QString& executable, const QString& iniPath)
    : QDialog(parent), m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable),
      m_iniPath(iniPath.isEmpty() ? desktop::installationIniPathFor(m_executable) : iniPath),
      m_drive(startup::driveType(QFileInfo(m_executable).absolutePath())), m_connection(new QComboBox(this)),
      m_copy(new QCheckBox(tr("Copy to local drive"), this)), m_commonFile(new QLineEdit(this)),
      m_run(new QCheckBox(tr("Run program after copy"), this))
{
    setObjectName(QStringLiteral("frmShortcutInfo"));
    setWindowTitle(tr("Program Requires Configuration"));

    auto* text =
        new QLabel(tr("This Program MUST be run from a desktop shortcut\r\nthat is configured for the specific "
                      "COMPANY required.  \r\n\r\nThis screen will create the shortcut for you.\r\n "
                      "\r\nPress Cancel if you ran this program by mistake!"),
                   this);
    text->setObjectName(QStringLiteral("lblInfo"));
    text->setWordWrap(true);

    m_connection->setObjectName(QStringLiteral("cbConnection"));
    m_connection->setEditable(true);
    m_connection->setInsertPolicy(QComboBox::NoInsert);
    m_connection->setAccessibleName(tr("Connection"));
    m_copy->setObjectName(QStringLiteral("cbCopyToLocal"));
    m_commonFile->setObjectName(QStringLiteral("edCommonFile"));
    m_commonFile->setAccessibleName(tr("Common file for upgrades"));
    m_run->setObjectName(QStringLiteral("cbRunAfterCopy"));

    auto* form = new QFormLayout;
    form->addRow(tr("&Connection:"), m_connection);
    form->addRow(QString(), m_copy);
    form->addRow(tr("Common &file for upgrades:"), m_commonFile);
    form->addRow(QString(), m_run);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmShortcutInfo::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The predefined connections of the installation, else one line for the current server.
    const desktop::IniFile ini(m_iniPath);
    // ConnCount gives the number of 1-based keys in the Connections section. When it is missing or
    // zero, the list stays empty and the single fallback line for the current server is added
    // below.
    const int count = ini.intValue(QStringLiteral("General"), QStringLiteral("ConnCount"), 0);
    for (int i = 1; i <= count; ++i)
        m_connection->addItem(ini.value(QStringLiteral("Connections"), QString::number(i)));
    if (m_connection->count() == 0) {
        const SessionContext& ctx = sessionContext();
        // For host srv and port 5000 this reads "Live /HOST:srv /PORT:5000", the
        // label-then-arguments form accept parses.
        m_connection->addItem(QStringLiteral("Live /HOST:%1 /PORT:%2").arg(ctx.host()).arg(ctx.port()));
    }
    m_connection->setCurrentIndex(0);

    // Copying is enabled only on fixed or network drives. The box stays checked even when
    // disabled, so accept still copies unless the user or prepare unchecks it.
    const bool copyable = m_drive == startup::DriveType::Fixed || m_drive == startup::DriveType::Network;
    m_copy->setChecked(true);
    m_copy->setEnabled(copyable);
    // On a network drive the running executable is proposed as the common file for upgrades.
    if (m_drive == startup::DriveType::Network)
        m_commonFile->setText(QDir::toNativeSeparators(m_executable));
    connect(m_copy, &QCheckBox::clicked, this, &TfrmShortcutInfo::onCopyClicked);

    m_starter = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
    };
}

// Outside the install folder, the copy box is enabled and checked whatever the drive type set.
// Inside it, the user must confirm; copying is then switched off, since source and target would be
// the same folder. A refusal returns false, and run never shows the dialog.
bool TfrmShortcutInfo::prepare()
{
    const QString folder = withoutTrailingSeparator(QFileInfo(m_executable).absolutePath());
    if (folder.compare(withoutTrailingSeparator(startup::installFolder()), Qt::CaseInsensitive) != 0) {
        m_copy->setEnabled(true);
        m_copy->setChecked(true);
        return true;
    }
    if (!DialogService::question(tr("This Program Seems To Be Already INSTALLED!!! Do You Really Want To Create "
                                    "Another Desktop Shortcut?"),
                                 {}, this))
        return false;
    m_copy->setChecked(false);
    m_copy->setEnabled(false);
    return true;
}

void TfrmShortcutInfo::run()
{
    TfrmShortcutInfo dialog;
    if (dialog.prepare())
        DialogService::exec(&dialog);
}

// clicked fires only for user clicks, so setChecked elsewhere never raises this question. Checking
// the box passes silently, and any answer but Yes checks it again.
void TfrmShortcutInfo::onCopyClicked(bool checked)
{
    if (checked)
        return;
    const auto answer = DialogService::ask(
        QMessageBox::Warning,
        tr("It is recomended to copy program on your local drive. Are you sure you do not want copy?"), tr("Warning"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this);
    if (answer != QMessageBox::Yes)
        m_copy->setChecked(true);
}

// "Live /HOST:srv /PORT:5000" splits at the first slash into the label "Live" and the arguments
// "/HOST:srv /PORT:5000". The launcher is named kAppName plus " Live", and its arguments are
// /HOST:srv and /PORT:5000. A line without a slash is refused before anything is copied or
// written.
void TfrmShortcutInfo::accept()
{
    const QString text = m_connection->currentText();
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        DialogService::information(tr("Please use the format: XX /HOST:hostname|IP /PORT:####"), {}, this);
        return;
    }
    const bool copying = m_copy->isChecked();
    QString target = startup::installTarget();
    const QString commonFile = m_commonFile->text().trimmed();
    // The common file is compared with the install target ignoring case and separator style, and
    // only when copying.
    if (copying &&
        QDir::fromNativeSeparators(commonFile).compare(QDir::fromNativeSeparators(target), Qt::CaseInsensitive) == 0) {
        DialogService::information(tr("Common file and this application cannot be the same."), {}, this);
        m_commonFile->setFocus();
        return;
    }

    if (copying) {
        const QString folder = startup::installFolder();
        // The whole folder of the running executable is copied. When the running file's name
        // differs from the installed name, the file is copied again under that name.
        bool copied = UCL::copyTree(QFileInfo(m_executable).absolutePath(), folder);
        // The program may run under another file name than the installed one.
        if (!QFileInfo::exists(target))
            copied = QFile::copy(m_executable, target) && copied;
        // The installation's settings start afresh.
        QFile::remove(desktop::installationIniPathFor(target));
        // A partial copy only warns when the target executable exists, and the launcher is still
        // created. Only a missing target ends accept here.
        if (!copied) {
            DialogService::warning(
                tr("The program could not be copied completely to ") + QDir::toNativeSeparators(folder), {}, this);
            if (!QFileInfo::exists(target))
                return;
        }
    } else {
        target = m_executable;
    }

    const QString label = text.left(slash).trimmed();
    const QString arguments = text.mid(slash).trimmed();
    startup::Launcher launcher;
    launcher.fileName = QString(kAppName + u' ' + label).trimmed();
    launcher.target = target;
    launcher.arguments = QProcess::splitCommand(arguments);
    // The launcher starts in the target's folder, which is the install folder when copying.
    launcher.workingFolder = QFileInfo(target).absolutePath();
    launcher.description = kAppName + QStringLiteral(" for: ") + label;
    launcher.iconFile = startup::writeIconFile();
    const QString link = startup::createDesktopLauncher(launcher);
    if (link.isEmpty()) {
        DialogService::warning(tr("The desktop link could not be created."), {}, this);
        return;
    }

    const bool copyableDrive = m_drive == startup::DriveType::Fixed || m_drive == startup::DriveType::Network;
    // FileOnServer is written into the copied installation's ini only when copying from a fixed or
    // network drive to a common file that exists.
    if (copying && copyableDrive && !commonFile.isEmpty() && QFileInfo::exists(commonFile)) {
        desktop::IniFile ini(desktop::installationIniPathFor(target));
        ini.setValue(QStringLiteral("General"), QStringLiteral("FileOnServer"), commonFile);
        ini.save();
    }

    // m_starter starts the target detached with the launcher's arguments and the target's folder
    // as working folder. Its result is not checked, and the dialog closes either way.
    if (m_run->isChecked())
        m_starter(target, launcher.arguments);
    else
        DialogService::information(tr("Desktop Link Created, Please Use That"), {}, this);
    QDialog::accept();
}

} // namespace hb
