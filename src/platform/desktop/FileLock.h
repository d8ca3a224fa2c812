// A lock file held open by this process: the operating-system part of the program's lock files.
//
// POSIX: the lock file is opened and an exclusive advisory lock (flock) is placed on it; the lock
// lives exactly as long as the open file, so a process that dies loses it at once. A lock file
// left behind without a holder is stale and is removed by the next test. Deleting an open file
// succeeds on POSIX, so a delete test alone would never see a lock; the advisory lock is the test.
// Windows: the lock file is created with no sharing and kept open; a held lock cannot be deleted,
// so "the delete fails" is the test there, and a stale file is simply deleted.
//
// Advisory locks are reliable on local disks; on network mounts they depend on the server.
#pragma once

#include <QString>
#include <memory>

namespace hb::desktop {

class FileLock
{
public:
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates or takes over the lock file and holds it. Null when another holder has it or the
    // file cannot be created (the reason goes to *error when given).
    static std::unique_ptr<FileLock> tryAcquire(const QString& lockPath, QString* error = nullptr);
    // True when a live holder (this process included) has the lock file; a stale lock file is removed.
    static bool isHeld(const QString& lockPath);

    const QString& path() const { return m_path; }
    // Lets go of the lock and deletes the lock file. Also done by the destructor.
    void release();

private:
    FileLock() = default;
    QString m_path;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace hb::desktop
