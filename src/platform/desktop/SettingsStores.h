// Where the program keeps its local settings.
//
//   programSettings()     per-program root "Software\Carrowen\<exe file name>\" of the current user
//                         (Windows: the registry; Linux: ~/.config/Carrowen/<exe file name>.conf)
//   platformSettings()    platform key "Software\Carrowen\" (Windows: the registry;
//                         Linux: ~/.config/Carrowen.conf)
//   userProfilePath()     the user profile INI holding the login memory
//                         (<user config folder>/Carrowen/profile.ini on every system)
//   installationIniPath() the installation INI beside the executable (<exe path without extension>.ini,
//                         an existing file of that name in any letter case is taken)
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace hb::desktop {

// The running executable's file name with its extension ("haulbook", "Haulbook.exe").
QString executableFileName();

std::unique_ptr<QSettings> programSettings();
std::unique_ptr<QSettings> platformSettings();

QString userProfilePath();
QString installationIniPath();
// The installation INI that belongs to a given executable path.
QString installationIniPathFor(const QString& executablePath);

} // namespace hb::desktop
