// The program's place on the desktop: its icon, desktop launchers, the install folder, the kind of
// drive a folder lives on and the ".1hb" document association.
//
// Linux: a launcher is a desktop entry file (".desktop") in the desktop folder; the association is a
// shared-mime-info package plus a hidden desktop entry in the user's data folder, made the default
// for the type in the user's mimeapps.list. Windows: shell links and the user's classes in the
// registry.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace hb::startup {

// The program's icon (TINYICON), drawn in several sizes.
QIcon tinyIcon();
// Writes the icon as a PNG for launchers and the association (in the user's icon folder) and
// returns its path; empty when it cannot be written.
QString writeIconFile();

// The folder the shortcut dialog copies the program into, with a trailing separator.
// Linux: ~/.local/opt/Haulbook/; Windows: <drive of the Windows folder>\Programs\Haulbook\.
QString installFolder();
// The installed executable: the install folder + the program's file name.
QString installTarget();

enum class DriveType
{
    Unknown,
    Removable,
    Fixed,
    Network,
    CdRom
};
DriveType driveType(const QString& folder);

// One argument of a desktop entry's Exec key, quoted when it must be and with "%" doubled.
QString desktopExecArgument(const QString& argument);
// The value of a string key of a desktop entry: backslashes and line breaks escaped.
QString desktopEntryValue(const QString& text);

struct Launcher
{
    QString fileName; // without extension: "Haulbook Live"
    QString target;   // the executable
    QStringList arguments;
    QString workingFolder;
    QString description; // "Haulbook for: Live"
    QString iconFile;
};
// Creates the launcher on the current user's desktop; the path written, empty on failure.
QString createDesktopLauncher(const Launcher& launcher);

// Registers ".1hb" documents to open with this executable and server; every failure is ignored.
// Returns true when everything was written (for tests; callers ignore it). refreshDesktop: on Linux,
// rebuild the user's MIME cache in the background so the desktop knows the type at once.
bool registerFileAssociation(const QString& executable, const QString& host, int port, bool refreshDesktop = true);

// The folders the Linux association writes to (for tests and docs).
QString mimePackageFile();
QString associationEntryFile();

} // namespace hb::startup
