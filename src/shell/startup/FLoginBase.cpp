/*
 * Builds the login form in code: an editable domain combo box, user and password boxes, a remember
 * check box and OK/Cancel buttons, each with an object name. The form installs itself as event
 * filter on every box and button, so Enter calls accept and Escape calls reject wherever the focus
 * is, except while the domain's drop-down list is open. The overridden accept keeps the dialog
 * open until both user name and password are filled. showEvent moves the focus to the password
 * when a user name is already present.
 */
#include "FLoginBase.h"

#include "shell/DialogService.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

TfrmLoginBase::TfrmLoginBase(QWidget* parent)
    : QDialog(parent), m_domain(new QComboBox(this)), m_user(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_remember(new QCheckBox(tr("&Remember password"), this))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(tr("Login"));

    m_domain->setObjectName(QStringLiteral("cbDomain"));
    m_domain->setEditable(true);
    // Typed text is never added to the list; the list is filled by TfrmLogin from the profile.
    m_domain->setInsertPolicy(QComboBox::NoInsert);
    m_domain->setAccessibleName(tr("Domain"));
    m_user->setObjectName(QStringLiteral("edUserName"));
    m_user->setAccessibleName(tr("User name"));
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(tr("Password"));
    m_remember->setObjectName(QStringLiteral("cbRememberPassword"));

    auto* form = new QFormLayout;
    form->addRow(tr("&Domain:"), m_domain);
    form->addRow(tr("&User name:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    form->addRow(QString(), m_remember);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    setTabOrder(m_domain, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_remember);
    setTabOrder(m_remember, m_ok);
    setTabOrder(m_ok, m_cancel);

    // Enter and Escape act on the form whichever box has the focus (an editable combo box would
    // otherwise keep Enter for itself).
    for (QWidget* w :
         {static_cast<QWidget*>(m_domain), static_cast<QWidget*>(m_domain->lineEdit()), static_cast<QWidget*>(m_user),
          static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_remember), static_cast<QWidget*>(m_ok),
          static_cast<QWidget*>(m_cancel)}) {
        // The combo box's line edit is filtered besides the combo box itself, because key presses
        // go to the focused line edit.
        w->installEventFilter(this);
    }
    // This is the focus for an empty form; showEvent moves it to the password once a user name is
    // filled in.
    m_domain->setFocus();
}

bool TfrmLoginBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // An open drop-down list takes its own keys.
        const bool listOpen = m_domain->view() && m_domain->view()->isVisible();
        // Returning true consumes the key, so the focused box never sees Enter or Escape.
        if (!listOpen && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            accept();
            return true;
        }
        if (!listOpen && key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLoginBase::accept()
{
    // The user name is trimmed before the check but the password is not, so a password made only
    // of spaces is accepted.
    if (m_user->text().trimmed().isEmpty()) {
        DialogService::warning(tr("Please enter your user name."), windowTitle(), this);
        m_user->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        DialogService::warning(tr("Please enter your password."), windowTitle(), this);
        m_password->setFocus();
        return;
    }
    QDialog::accept();
}

// The base is called first so the dialog is visible before the focus moves; the focus then changes
// on every show, not only the first.
void TfrmLoginBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_user->text().isEmpty())
        m_password->setFocus();
}

} // namespace hb
