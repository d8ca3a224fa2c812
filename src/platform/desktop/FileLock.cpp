#include "FileLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hb::desktop {

FileLock::~FileLock()
{
    release();
}

#ifndef Q_OS_WIN

namespace {

int openLockFile(const QString& path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// After getting the lock the file must still be the one named by the path: another process may
// have removed it as stale between our open and our flock.
bool stillLinked(int fd, const QString& path)
{
    struct stat byFd
    {
    }, byName{};
    if (::fstat(fd, &byFd) != 0 || ::stat(QFile::encodeName(path).constData(), &byName) != 0)
        return false;
    return byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

} // namespace

std::unique_ptr<FileLock> FileLock::tryAcquire(const QString& lockPath, QString* error)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = openLockFile(lockPath, O_RDWR | O_CREAT);
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err != EWOULDBLOCK && error)
                *error = QString::fromLocal8Bit(std::strerror(err));
            return nullptr;
        }
        if (!stillLinked(fd, lockPath)) {
            ::close(fd);
            continue; // removed under us as stale: create it again
        }
        // The holder's process id, for whoever inspects the folder.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
        }
        std::unique_ptr<FileLock> lock(new FileLock);
        lock->m_path = lockPath;
        lock->m_fd = fd;
        return lock;
    }
    if (error)
        *error = QStringLiteral("the lock file keeps disappearing");
    return nullptr;
}

bool FileLock::isHeld(const QString& lockPath)
{
    const int fd = openLockFile(lockPath, O_RDWR);
    if (fd < 0)
        return errno != ENOENT && QFile::exists(lockPath); // unreadable but present: treat as held
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK;
    }
    // Nobody holds it: a stale lock file; remove it while we have the lock, so no holder loses it.
    if (stillLinked(fd, lockPath))
        ::unlink(QFile::encodeName(lockPath).constData());
    ::close(fd);
    return false;
}

void FileLock::release()
{
    if (m_fd < 0)
        return;
    // Unlink first, still holding the lock: a waiter that opened the old file sees it unlinked and retries.
    if (stillLinked(m_fd, m_path))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

#else // Q_OS_WIN

std::unique_ptr<FileLock> FileLock::tryAcquire(const QString& lockPath, QString* error)
{
    const std::wstring native = QDir::toNativeSeparators(lockPath).toStdWString();
    // A stale file from a crashed holder can be deleted; a held one cannot.
    DeleteFileW(native.c_str());
    HANDLE h = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (error && err != ERROR_FILE_EXISTS && err != ERROR_SHARING_VIOLATION)
            *error = qt_error_string(int(err));
        return nullptr;
    }
    std::unique_ptr<FileLock> lock(new FileLock);
    lock->m_path = lockPath;
    lock->m_handle = h;
    return lock;
}

bool FileLock::isHeld(const QString& lockPath)
{
    if (!QFile::exists(lockPath))
        return false;
    return !QFile::remove(lockPath);
}

void FileLock::release()
{
    if (!m_handle)
        return;
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    QFile::remove(m_path);
}

#endif

} // namespace hb::desktop
