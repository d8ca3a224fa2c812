#include "SharedCopyUpgrade.h"

#include "platform/desktop/IniFile.h"
#include "shell/UCL.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace hb::startup {

QString SharedCopyUpgrade::commandLine(const QStringList& parameters)
{
    QString line;
    for (const QString& p : parameters)
        line += QStringLiteral(" \"") + p + u'"';
    return line;
}

bool SharedCopyUpgrade::run() const
{
    const desktop::IniFile ini(iniPath);
    const QString shared = ini.value(QStringLiteral("General"), QStringLiteral("FileOnServer"));
    if (shared.isEmpty())
        return false;
    const QFileInfo sharedInfo(shared);
    const QFileInfo exeInfo(executable);
    if (!sharedInfo.isFile() || !exeInfo.exists())
        return false;
    if (sharedInfo.lastModified() <= exeInfo.lastModified())
        return false;

    // Failures of the steps below are not reported to the user.
    const QString old = executable + QStringLiteral(".old");
    if (QFile::exists(old))
        QFile::remove(old);
    const bool renamed = QFile::rename(executable, old);
    const bool copied = QFile::copy(shared, executable);
    if (!copied) {
        UCL::debugLog(QStringLiteral("Upgrade from shared copy failed:"), shared);
        // Put the running program back when it was moved away. Restarting with an executable that is
        // still older than the shared copy would only come back here, again and again, so start-up
        // goes on with the program that runs.
        if (renamed && !QFile::exists(executable))
            QFile::rename(old, executable);
        return false;
    }
    UCL::debugLog(QStringLiteral("Restarting with Command Line"), commandLine(parameters));
    if (restart)
        restart(executable, parameters);
    else
        QProcess::startDetached(executable, parameters);
    return true;
}

} // namespace hb::startup
