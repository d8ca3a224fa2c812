/*
 * Keeps the login dialog's memory per server. The constructor reads the domain list, the last
 * domain and the user name from the current server's profile section, and finish writes them back
 * after OK. A password is read from or written to the password vault only when the profile's
 * remember flag or the check box asks for it. Its vault key is made of the section, the
 * upper-cased domain and the user name. m_passwordFromVault marks a password that came from the
 * vault, so that changing the domain or user clears it. m_filling stops that clearing while the
 * code itself fills the boxes.
 */
#include "FLogin.h"

#include "PasswordVault.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/UCL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>

namespace hb {

namespace {
const QString kDomains = QStringLiteral("Domains");
const QString kDomain = QStringLiteral("Domain");
const QString kUserName = QStringLiteral("UserName");
// Set when the user asked to remember the password; only then is the keychain asked at all.
const QString kRemember = QStringLiteral("RememberPassword");
} // namespace

// The remembered password is loaded only after domain and user are in the boxes, because the vault
// key is built from them. The signals are connected last, so the filling itself cannot clear the
// loaded password.
TfrmLogin::TfrmLogin(QWidget* parent) : TfrmLoginBase(parent), m_section(profileSection())
{
    m_filling = true;
    m_domains = UCL::profileString(m_section, kDomains);
    domainBox()->addItems(splitCommaText(m_domains));
    domainBox()->setEditText(UCL::profileString(m_section, kDomain));
    userBox()->setText(UCL::profileString(m_section, kUserName));
    // A password kept in the profile in the clear is never read; the box starts empty.
    m_filling = false;
    loadRememberedPassword();

    connect(domainBox(), &QComboBox::editTextChanged, this, &TfrmLogin::forgetLoadedPassword);
    connect(userBox(), &QLineEdit::textChanged, this, &TfrmLogin::forgetLoadedPassword);
    // A typed password is no longer the stored one, so finish writes it to the vault if remember
    // is checked.
    connect(passwordBox(), &QLineEdit::textEdited, this, [this] { m_passwordFromVault = false; });
}

// An executable /opt/x/app.bin with port 5000 and host srv gives "app:5000:srv"; completeBaseName
// keeps everything before the last dot.
QString TfrmLogin::profileSection()
{
    const SessionContext& ctx = sessionContext();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return exe + u':' + QString::number(ctx.port()) + u':' + ctx.host();
}

// Once either value is given, the password loaded by the constructor no longer fits. The password
// box and the remember box are therefore reset, and the vault is asked again for the new pair.
// m_filling keeps the change signals from doing this clearing halfway.
void TfrmLogin::prefill(const QString& domain, const QString& userName)
{
    m_filling = true;
    if (!domain.isEmpty())
        domainBox()->setEditText(domain);
    if (!userName.isEmpty())
        userBox()->setText(userName);
    m_filling = false;
    if (!domain.isEmpty() || !userName.isEmpty()) {
        passwordBox()->clear();
        rememberBox()->setChecked(false);
        loadRememberedPassword();
    }
}

// Section "app:5000:srv", domain " corp " and user "ann" give "app:5000:srv/CORP\ann". The domain
// is upper-cased, so a difference in its case still finds the same entry, while the user name
// keeps its case.
QString TfrmLogin::vaultKey() const
{
    return m_section + u'/' + domainBox()->currentText().trimmed().toUpper() + u'\\' + userBox()->text().trimmed();
}

// The vault is not asked unless the profile flag is "1" and a user name is present. A missing
// vault entry leaves both the password box and the check box untouched.
void TfrmLogin::loadRememberedPassword()
{
    m_passwordFromVault = false;
    if (UCL::profileString(m_section, kRemember) != QLatin1String("1") || userBox()->text().isEmpty())
        return;
    const std::optional<QString> password = PasswordVault::current()->read(vaultKey());
    if (!password)
        return;
    passwordBox()->setText(*password);
    rememberBox()->setChecked(true);
    m_passwordFromVault = true;
}

void TfrmLogin::forgetLoadedPassword()
{
    // The remembered password belongs to the remembered user: another domain or user starts empty.
    if (m_filling || !m_passwordFromVault)
        return;
    m_passwordFromVault = false;
    passwordBox()->clear();
    rememberBox()->setChecked(false);
}

bool TfrmLogin::execute(bool modal)
{
    if (!modal) {
        connect(this, &QDialog::finished, this, &TfrmLogin::finish, Qt::UniqueConnection);
        show();
        return true;
    }
    return finish(DialogService::exec(this));
}

bool TfrmLogin::acceptAsIs()
{
    return finish(QDialog::Accepted);
}

// The session context gets the box values even on Cancel; only OK updates the profile and the
// vault. A password taken from the vault is not written back. With remember unchecked, the vault
// entry is removed and the flag set to "0" only if the flag was "1".
bool TfrmLogin::finish(int result)
{
    const QString domain = domainBox()->currentText();
    const QString user = userBox()->text();
    const QString password = passwordBox()->text();
    SessionContext& ctx = sessionContext();
    ctx.setLoginDomain(domain);
    ctx.setUserName(user);
    ctx.setPassword(password);
    if (result != QDialog::Accepted)
        return false;

    UCL::writeProfileString(m_section, kDomain, domain);
    UCL::writeProfileString(m_section, kUserName, user);
    // The test is a substring test: with the list "CORPNET", the domain "corp" counts as known and
    // is not added. An empty domain is always contained, so it is never added either.
    if (domainIsNew(m_domains, domain)) {
        QStringList list = splitCommaText(m_domains);
        list << domain;
        m_domains = joinCommaText(list);
        UCL::writeProfileString(m_section, kDomains, m_domains);
    }

    if (rememberBox()->isChecked()) {
        if (!m_passwordFromVault)
            PasswordVault::current()->write(vaultKey(), password);
        UCL::writeProfileString(m_section, kRemember, QStringLiteral("1"));
    } else if (UCL::profileString(m_section, kRemember) == QLatin1String("1")) {
        PasswordVault::current()->remove(vaultKey());
        UCL::writeProfileString(m_section, kRemember, QStringLiteral("0"));
    }
    return true;
}

// For a, "b c" ,,d the result is a, b c, d. Empty parts are dropped both before and after trimming
// and unquoting.
QStringList TfrmLogin::splitCommaText(const QString& text)
{
    QStringList items;
    const QStringList parts = text.split(u',', Qt::SkipEmptyParts);
    for (QString p : parts) {
        p = p.trimmed();
        if (p.size() >= 2 && p.startsWith(u'"') && p.endsWith(u'"'))
            p = p.mid(1, p.size() - 2);
        if (!p.isEmpty())
            items << p;
    }
    return items;
}

// For a and b c the result is a,"b c"; only items containing a space are quoted.
QString TfrmLogin::joinCommaText(const QStringList& items)
{
    QStringList out;
    for (const QString& item : items)
        out << (item.contains(u' ') ? u'"' + item + u'"' : item);
    return out.join(u',');
}

bool TfrmLogin::domainIsNew(const QString& commaText, const QString& domain)
{
    return !commaText.toUpper().contains(domain.toUpper());
}

} // namespace hb
