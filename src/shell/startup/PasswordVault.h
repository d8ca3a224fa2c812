// Where a password is kept when the user asks the login dialog to remember it: the operating
// system's keychain (secret service, Windows credential store). Never a file of ours.
#pragma once

#include <QString>
#include <optional>

namespace hb {

class PasswordVault
{
public:
    virtual ~PasswordVault() = default;
    // nullopt when nothing is stored or the keychain cannot be reached.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Failures are silent: the user merely has to type the password next time.
    virtual void write(const QString& key, const QString& password) = 0;
    virtual void remove(const QString& key) = 0;

    // The vault the login dialog uses: one set by setCurrent(), else the keychain — except on a platform
    // nobody sits at (offscreen, minimal), where nothing is remembered.
    static PasswordVault* current();
    // nullptr: back to the default. The caller keeps ownership.
    static void setCurrent(PasswordVault* vault);
};

} // namespace hb
