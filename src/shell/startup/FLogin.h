// The login dialog with its memory: the domain list, the last domain and user per server in the user
// profile; the password only in the keychain and only when the user asks for it.
#pragma once

#include "FLoginBase.h"

#include <QStringList>

namespace hb {

class TfrmLogin : public TfrmLoginBase
{
    Q_OBJECT
public:
    // Reads the memory of the server in the session context.
    explicit TfrmLogin(QWidget* parent = nullptr);

    // "<executable without extension>:<port>:<host>" — the profile section of one server.
    static QString profileSection();

    // Puts these into the boxes instead of the remembered ones (empty values are left alone).
    void prefill(const QString& domain, const QString& userName);

    // Modal: true for OK, false for Cancel. Not modal: shows the dialog and returns true; the values
    // are taken when it closes.
    bool execute(bool modal = true);
    // Takes the boxes as they are, as if OK had been pressed (the development auto-login).
    bool acceptAsIs();

    // Comma text as the profile keeps lists: items split at commas, surrounding quotes removed.
    static QStringList splitCommaText(const QString& text);
    static QString joinCommaText(const QStringList& items);
    // Whether the domain must be added to the remembered list: the upper-cased domain does not occur
    // anywhere in the upper-cased comma text (so a part of a longer domain is not added).
    static bool domainIsNew(const QString& commaText, const QString& domain);

private:
    // After the dialog closed, whatever the result; returns the result as true/false.
    bool finish(int result);
    QString vaultKey() const;
    void loadRememberedPassword();
    void forgetLoadedPassword();

    QString m_section;
    QString m_domains; // comma text as read
    bool m_passwordFromVault = false;
    bool m_filling = false;
};

} // namespace hb
