/*
 * Puts the program on the user's desktop: it draws the icon in code, writes desktop launchers,
 * works out the install folder and the kind of drive a folder is on, and registers the ".1hb"
 * document type. On Linux, launchers and the association are text files built from
 * desktopExecArgument and desktopEntryValue and written through writeTextFile, which replaces a
 * file only when the whole write succeeds. On Windows they are a COM shell link and per-user
 * registry classes. writeIconFile supplies the Icon keys. registerFileAssociation writes the MIME
 * package, then the hidden entry, then the mimeapps.list default, and can then ask
 * update-mime-database to rebuild the cache.
 */
#include "DesktopIntegration.h"

#include "platform/desktop/IniFile.h"
#include "shell/UCL.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
#endif

namespace hb::startup {

namespace {

const QString kAppName = QStringLiteral("Haulbook");
// The package XML, the hidden entry's MimeType key and the mimeapps.list default all use this one
// name, so the three always match.
const QString kMimeType = QStringLiteral("application/x-haulbook");

// Draws on a 32-unit grid scaled to the requested size, so every size in tinyIcon comes from one
// drawing. The pixmap starts transparent, so the corners outside the rounded plate stay
// see-through. For size 16 the scale is 0.5, and the plate's 31-unit side becomes 15.5 pixels.
QPixmap drawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // A rounded plate with a small car carrier on it.
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    p.fillPath(plate, QColor(0x1f, 0x4e, 0x79));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xa9, 0x00));
    p.drawRect(QRectF(4, 14, 17, 7));  // deck
    p.drawRect(QRectF(21, 11, 7, 10)); // cab
    p.setBrush(Qt::white);
    p.drawRect(QRectF(23, 13, 3, 3)); // window
    p.drawEllipse(QPointF(9, 23), 3, 3);
    p.drawEllipse(QPointF(24, 23), 3, 3);
    return pm;
}

// Creates the parent folders first, then writes through QSaveFile, so the target is replaced only
// when commit succeeds and a failed write leaves any earlier file intact. The execute bits are
// added after commit because QSaveFile moves a temporary file into place. The result of
// setPermissions does not change the return value.
bool writeTextFile(const QString& path, const QByteArray& content, bool executable = false)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    if (!f.commit())
        return false;
    if (executable) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    return true;
}

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

#ifdef Q_OS_WIN
// Builds a shell link through COM and saves it with IPersistFile. The arguments are joined with
// single spaces as they are, and the icon is the target executable's first icon. CoUninitialize
// runs only when CoInitializeEx succeeded (S_FALSE counts as success), so each successful init is
// balanced. If the thread already uses another COM mode, init fails and COM is left as it was.
bool writeShellLink(const Launcher& l, const QString& linkPath)
{
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        const QString target = QDir::toNativeSeparators(l.target);
        link->SetPath(reinterpret_cast<LPCWSTR>(target.utf16()));
        const QString args = l.arguments.join(u' ');
        link->SetArguments(reinterpret_cast<LPCWSTR>(args.utf16()));
        const QString work = QDir::toNativeSeparators(l.workingFolder);
        link->SetWorkingDirectory(reinterpret_cast<LPCWSTR>(work.utf16()));
        link->SetDescription(reinterpret_cast<LPCWSTR>(l.description.utf16()));
        link->SetShowCmd(SW_SHOWNORMAL);
        link->SetIconLocation(reinterpret_cast<LPCWSTR>(target.utf16()), 0);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const QString native = QDir::toNativeSeparators(linkPath);
            ok = SUCCEEDED(file->Save(reinterpret_cast<LPCWSTR>(native.utf16()), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}
#endif

} // namespace

// One pixmap per size lets Qt pick the closest size wherever the icon is shown.
QIcon tinyIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(drawIcon(size));
    return icon;
}

// Always writes the 64-pixel drawing into the hicolor 64x64 apps folder under the user's data
// folder. Launchers and the association put the returned path in their Icon key; an empty result
// makes them leave that key out.
QString writeIconFile()
{
    const QString path = dataHome() + QStringLiteral("/icons/hicolor/64x64/apps/haulbook.png");
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    return drawIcon(64).save(path, "PNG") ? path : QString();
}

// On Windows the drive is the first two characters of the Windows folder: "D:\Windows" gives
// "D:\Programs\<name>\". When the call yields fewer than two characters, "C:" is used. The
// trailing separator lets installTarget append the file name directly.
QString installFolder()
{
#ifdef Q_OS_WIN
    wchar_t windowsDir[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windowsDir, MAX_PATH);
    const QString drive = n >= 2 ? QString::fromWCharArray(windowsDir, 2) : QStringLiteral("C:");
    return drive + QStringLiteral("\\Programs\\") + kAppName + u'\\';
#else
    return QDir::homePath() + QStringLiteral("/.local/opt/") + kAppName + u'/';
#endif
}

QString installTarget()
{
#ifdef Q_OS_WIN
    return installFolder() + kAppName + QStringLiteral(".exe");
#else
    // Executables carry no extension here; the installed copy keeps the program's usual name, so its
    // settings ("Software\Carrowen\<exe>") stay where they were.
    return installFolder() + kAppName.toLower();
#endif
}

// On Windows the answer is the drive type of the folder's volume root, and a RAM disk counts as
// fixed. Elsewhere it is judged from the mount in this order: known network file systems, then
// optical ones, then mounts under /media or /run/media as removable. Everything else is Fixed, and
// a folder with no valid storage info is Unknown.
DriveType driveType(const QString& folder)
{
#ifdef Q_OS_WIN
    const QString root = QDir::toNativeSeparators(QStorageInfo(folder).rootPath());
    switch (GetDriveTypeW(reinterpret_cast<LPCWSTR>(root.utf16()))) {
    case DRIVE_REMOVABLE:
        return DriveType::Removable;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
        return DriveType::Fixed;
    case DRIVE_REMOTE:
        return DriveType::Network;
    case DRIVE_CDROM:
        return DriveType::CdRom;
    default:
        return DriveType::Unknown;
    }
#else
    const QStorageInfo info(folder);
    if (!info.isValid())
        return DriveType::Unknown;
    // Lower-cased so that the type matches the lower-case names in the lists below.
    const QByteArray fs = info.fileSystemType().toLower();
    static const QList<QByteArray> network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph"};
    if (network.contains(fs))
        return DriveType::Network;
    if (fs == "iso9660" || fs == "udf")
        return DriveType::CdRom;
    const QString root = info.rootPath();
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")))
        return DriveType::Removable;
    return DriveType::Fixed;
#endif
}

// Quotes only an empty argument or one containing a reserved character. Inside quotes, the double
// quote, backtick, dollar and backslash get a leading backslash. A percent sign is doubled in
// every case so it is not read as a field code. For example, a b becomes "a b" with the quotes,
// and 50% stays unquoted as 50%%.
QString desktopExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (QChar c : argument) {
        if (reserved.contains(c)) {
            quote = true;
            break;
        }
    }
    QString out;
    for (QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        out += c;
        if (c == u'%')
            out += u'%';
    }
    return quote ? u'"' + out + u'"' : out;
}

// Escapes only backslash, newline, carriage return and tab, which would break the single key=value
// line or be read as escapes; every other character passes unchanged.
QString desktopEntryValue(const QString& text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Returns empty without writing anything when no desktop folder is known. The file name is
// fileName plus ".lnk" or ".desktop", so a launcher of the same name on the desktop is replaced.
QString createDesktopLauncher(const Launcher& l)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return {};
#ifdef Q_OS_WIN
    const QString path = desktop + u'/' + l.fileName + QStringLiteral(".lnk");
    return writeShellLink(l, path) ? path : QString();
#else
    // Each part is escaped for Exec on its own, and the whole line is then escaped again as a
    // string value below. A backslash in an argument therefore becomes two backslashes after the
    // first step and four in the file.
    QString exec = desktopExecArgument(l.target);
    for (const QString& a : l.arguments)
        exec += u' ' + desktopExecArgument(a);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + desktopEntryValue(l.fileName) + u'\n';
    text += QStringLiteral("Comment=") + desktopEntryValue(l.description) + u'\n';
    text += QStringLiteral("Exec=") + desktopEntryValue(exec) + u'\n';
    text += QStringLiteral("Path=") + desktopEntryValue(l.workingFolder) + u'\n';
    if (!l.iconFile.isEmpty())
        text += QStringLiteral("Icon=") + desktopEntryValue(l.iconFile) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    const QString path = desktop + u'/' + l.fileName + QStringLiteral(".desktop");
    // Desktops start only launchers that are marked executable.
    return writeTextFile(path, text.toUtf8(), true) ? path : QString();
#endif
}

QString mimePackageFile()
{
    return dataHome() + QStringLiteral("/mime/packages/haulbook-1hb.xml");
}

QString associationEntryFile()
{
    return dataHome() + QStringLiteral("/applications/haulbook-1hb.desktop");
}

// Windows writes the extension, its file class, the default icon and the open command under the
// current user's classes, and success is the QSettings status after sync. Each Linux step runs
// even when an earlier one failed: ok gathers the failures with &&, placed after the call, so a
// single failure makes the result false without skipping the rest.
bool registerFileAssociation(const QString& executable, const QString& host, int port, bool refreshDesktop)
{
#ifdef Q_OS_WIN
    Q_UNUSED(refreshDesktop);
    const QString fileClass = kAppName + QStringLiteral(".file");
    QSettings classes(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes"), QSettings::NativeFormat);
    const QString exe = QDir::toNativeSeparators(executable);
    classes.setValue(QStringLiteral(".1hb/Default"), fileClass);
    classes.setValue(fileClass + QStringLiteral("/Default"), kAppName + QStringLiteral(" file"));
    classes.setValue(fileClass + QStringLiteral("/DefaultIcon/Default"), exe + QStringLiteral(",0"));
    // With exe C:\P\x.exe, host srv and port 5000 the command is "C:\P\x.exe" /HOST:srv /PORT:5000
    // /FILE:"%1"; the shell replaces %1 with the document's path.
    classes.setValue(fileClass + QStringLiteral("/Shell/Open/Command/Default"),
                     u'"' + exe + QStringLiteral("\" ") +
                         QStringLiteral("/HOST:%1 /PORT:%2 /FILE:").arg(host).arg(port) + QStringLiteral("\"%1\""));
    classes.sync();
    return classes.status() == QSettings::NoError;
#else
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                       "  <mime-type type=\"%1\">\n"
                                       "    <comment>%2 file</comment>\n"
                                       "    <glob pattern=\"*.1hb\"/>\n"
                                       "  </mime-type>\n"
                                       "</mime-info>\n")
                            .arg(kMimeType, kAppName);
    bool ok = writeTextFile(mimePackageFile(), xml.toUtf8());

    // Written before the entry so that its path can go into the Icon key.
    const QString icon = writeIconFile();
    // The document goes last, glued to its key as the program reads it: /FILE:<path>.
    const QString exec = desktopExecArgument(executable) + u' ' + desktopExecArgument(QStringLiteral("/HOST:") + host) +
                         u' ' + desktopExecArgument(QStringLiteral("/PORT:") + QString::number(port)) +
                         QStringLiteral(" /FILE:%f");
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    entry += QStringLiteral("Name=") + kAppName + QStringLiteral(" file\n");
    entry += QStringLiteral("Exec=") + desktopEntryValue(exec) + u'\n';
    if (!icon.isEmpty())
        entry += QStringLiteral("Icon=") + desktopEntryValue(icon) + u'\n';
    entry += QStringLiteral("MimeType=") + kMimeType + QStringLiteral(";\nNoDisplay=true\nTerminal=false\n");
    ok = writeTextFile(associationEntryFile(), entry.toUtf8()) && ok;

    // The user's default application for the type.
    const QString mimeApps = configHome() + QStringLiteral("/mimeapps.list");
    // The default names the entry by its file name alone, as mimeapps.list expects, and it goes
    // under the Default Applications group.
    if (QDir().mkpath(configHome())) {
        desktop::IniFile apps(mimeApps);
        apps.setValue(QStringLiteral("Default Applications"), kMimeType, QFileInfo(associationEntryFile()).fileName());
        ok = apps.save() && ok;
    } else {
        ok = false;
    }

    // The desktop learns the new type from its cache; without the tool the files still take effect
    // the next time somebody rebuilds it.
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Started detached and not waited for. Its outcome does not affect the result, and without
    // refreshDesktop the cache is left alone.
    if (refreshDesktop && !updater.isEmpty()) {
        QProcess::startDetached(updater, {dataHome() + QStringLiteral("/mime")});
    }
    return ok;
#endif
}

} // namespace hb::startup
