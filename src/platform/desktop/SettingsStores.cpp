/*
 * Resolves where local settings live. Two QSettings objects use the native per-user store: one is
 * keyed by the executable's file name and one is shared. The file also gives the paths of the user
 * profile INI and of the installation INI beside the executable.
 */
#include "SettingsStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace hb::desktop {

namespace {
const QString kOrganization = QStringLiteral("Carrowen");
}

QString executableFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

std::unique_ptr<QSettings> programSettings()
{
    // The key includes any extension, so a renamed executable reads different settings.
    auto s =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganization, executableFileName());
    // The platform key must not shine through into the program's own keys.
    s->setFallbacksEnabled(false);
    return s;
}

std::unique_ptr<QSettings> platformSettings()
{
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganization);
    s->setFallbacksEnabled(false);
    return s;
}

QString userProfilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kOrganization +
           QStringLiteral("/profile.ini");
}

QString installationIniPathFor(const QString& executablePath)
{
    const QFileInfo exe(executablePath);
    // completeBaseName drops only the last suffix: "a.b.exe" gives "a.b.ini".
    const QString base = exe.completeBaseName().isEmpty() ? exe.fileName() : exe.completeBaseName();
    const QString wanted = base + QStringLiteral(".ini");
    const QDir dir = exe.absoluteDir();
    // File names compare case-insensitively: "haulbook.INI" is the same file as "haulbook.ini".
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : present) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    // With no file in any letter case, the wanted name is returned even though the file does not
    // exist yet.
    return dir.filePath(wanted);
}

QString installationIniPath()
{
    return installationIniPathFor(QCoreApplication::applicationFilePath());
}

} // namespace hb::desktop
