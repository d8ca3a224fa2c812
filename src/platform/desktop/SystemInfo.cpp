/*
 * Gathers small system facts: the account name, the temp folder with a trailing separator and the
 * sorted hardware addresses of network adapters. It also converts between QDateTime and the packed
 * DOS date-time used for file stamps.
 */
#include "SystemInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hb::desktop {

QString osUserName()
{
    QString name;
#ifdef Q_OS_WIN
    wchar_t buf[257];
    DWORD size = 257;
    // On success size includes the terminating null, hence the minus one.
    if (GetUserNameW(buf, &size) && size > 0)
        name = QString::fromWCharArray(buf, int(size) - 1);
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
#else
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
#endif
    return name.left(255);
}

QString sysTempPath()
{
    QString path = QDir::toNativeSeparators(QDir::tempPath());
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}

QStringList adapterAddressList()
{
    QStringList out;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        if (nic.type() == QNetworkInterface::Loopback || (nic.flags() & QNetworkInterface::IsLoopBack))
            continue;
        // "aa:bb:cc:dd:ee:ff" becomes "AABBCCDDEEFF"; anything but 12 non-zero digits, such as an
        // adapter without a hardware address, is skipped.
        QString hex = nic.hardwareAddress().remove(u':').remove(u'-').toUpper();
        if (hex.size() != 12 || hex == QLatin1String("000000000000"))
            continue;
        if (!out.contains(hex))
            out.append(hex);
    }
    // Sorting makes the list independent of the order in which the system reports adapters.
    out.sort();
    return out;
}

QString adapterAddresses()
{
    return adapterAddressList().join(QLatin1String("\r\n"));
}

qint32 toDosDateTime(const QDateTime& local)
{
    if (!local.isValid())
        return -1;
    const QDateTime t = local.toLocalTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    // The seven year bits cover 1980 to 2107; outside that range the result is -1, as for an
    // invalid input.
    if (d.year() < 1980 || d.year() > 2107)
        return -1;
    const quint32 date = quint32(d.year() - 1980) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    // Seconds are stored halved, so odd seconds round down: 10:30:45 packs as 10<<11 | 30<<5 | 22
    // = 21462.
    const quint32 time = quint32(tm.hour()) << 11 | quint32(tm.minute()) << 5 | quint32(tm.second() / 2);
    return qint32(date << 16 | time);
}

QDateTime fromDosDateTime(qint32 dos)
{
    const quint32 v = quint32(dos);
    const quint32 date = v >> 16, time = v & 0xFFFF;
    const QDate d(int(date >> 9) + 1980, int(date >> 5 & 0x0F), int(date & 0x1F));
    const QTime tm(int(time >> 11), int(time >> 5 & 0x3F), int(time & 0x1F) * 2);
    if (dos == -1 || !d.isValid() || !tm.isValid())
        return {};
    return QDateTime(d, tm, Qt::LocalTime);
}

qint32 fileDosDateTime(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return -1;
    return toDosDateTime(fi.lastModified());
}

int setFileDosDateTime(const QString& path, qint32 dos)
{
    const QDateTime when = fromDosDateTime(dos);
#ifdef Q_OS_WIN
    if (!when.isValid())
        return ERROR_INVALID_PARAMETER;
    QFile f(path);
    // Return values are Windows system error codes here and errno values on POSIX, 0 on success;
    // ExistingOnly keeps a missing path from being created.
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return int(GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
    if (!f.setFileTime(when, QFileDevice::FileModificationTime))
        return int(GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED);
    return 0;
#else
    if (!when.isValid())
        return EINVAL;
    timespec times[2];
    times[0].tv_sec = 0;
    // Only the modification time changes; the local-time DOS value becomes seconds since the
    // epoch.
    times[0].tv_nsec = UTIME_OMIT; // leave the access time alone
    times[1].tv_sec = time_t(when.toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        return errno;
    return 0;
#endif
}

} // namespace hb::desktop
