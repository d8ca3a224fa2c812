// Replacing the running executable by a newer shared copy (installation INI, General/FileOnServer).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace hb::startup {

struct SharedCopyUpgrade
{
    QString executable;     // the running executable
    QString iniPath;        // its installation INI
    QStringList parameters; // the program's parameters, for the restart
    // Starts the program again without waiting; the default starts it detached.
    std::function<bool(const QString& program, const QStringList& parameters)> restart;

    // The command line of the restart as it is logged: each parameter as ` "<parameter>"`.
    static QString commandLine(const QStringList& parameters);

    // True when the shared copy was newer and the program was started again: the caller stops.
    // Only the modification times are compared; an older or equally old copy is never installed.
    bool run() const;
};

} // namespace hb::startup
