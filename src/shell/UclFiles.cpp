// UCL: file helpers, lock files and the single-instance hand-over.
#include "UCL.h"

#include "platform/desktop/FileLock.h"
#include "platform/desktop/InstanceChannel.h"
#include "platform/desktop/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <map>
#include <zlib.h>

namespace hb::UCL {

// ---- File helpers

namespace {

// Hidden and system entries are included so none are skipped. . and .. are excluded so the
// recursion never visits the folder itself or its parent.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool removeContents(const QString& folder, bool withSubFolders)
{
    bool ok = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(kAllEntries);
    for (const QFileInfo& fi : entries) {
        if (fi.isDir() && !fi.isSymLink()) {
            // ok is placed last in each && so every removal runs even after an earlier failure,
            // and any failure makes the result false. A sub-folder is removed with rmdir() only
            // after its contents are gone; without withSubFolders, sub-folders are kept whole.
            if (withSubFolders)
                ok = removeContents(fi.absoluteFilePath(), true) && QDir().rmdir(fi.absoluteFilePath()) && ok;
        } else {
            // Files and links of any kind: the link goes, never what it points to.
            ok = QFile::remove(fi.absoluteFilePath()) && ok;
        }
    }
    return ok;
}

bool isRootLike(const QString& folder)
{
    QString path = folder.trimmed();
    // Trailing separators are stripped but a lone "/" is kept. So "C:\" becomes "C:" and "/" stays
    // "/", and the length test catches both.
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    if (path.size() <= 3)
        return true; // drive roots ("C:\") and anything as short
    const QFileInfo fi(path);
    if (QDir(fi.absoluteFilePath()).isRoot())
        return true;
    // The canonical path resolves symbolic links, so a link that points at a root is refused too.
    // It is empty when the path does not exist.
    const QString canonical = fi.canonicalFilePath();
    return !canonical.isEmpty() && QDir(canonical).isRoot();
}

} // namespace

// Only the contents are removed and the folder itself stays, which is why shutDown() follows with
// rmdir(). A path that is not a folder returns false.
bool deleteTree(const QString& folder, bool withSubFolders)
{
    if (isRootLike(folder)) {
        debugLog(QStringLiteral("Refusing to delete the contents of"), folder);
        return false;
    }
    const QFileInfo fi(folder);
    if (!fi.isDir())
        return false;
    return removeContents(fi.absoluteFilePath(), withSubFolders);
}

bool copyTree(const QString& source, const QString& target)
{
    const QFileInfo src(source);
    if (!src.isDir())
        return false;
    const QString srcCanon = src.canonicalFilePath();
    const QString tgtAbs = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // A target inside the source would copy itself without end.
    if (tgtAbs == srcCanon || tgtAbs.startsWith(srcCanon + u'/') ||
        tgtAbs.startsWith(QDir::cleanPath(src.absoluteFilePath()) + u'/'))
        return false;
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    const QFileInfoList entries = QDir(source).entryInfoList(kAllEntries);
    for (const QFileInfo& fi : entries) {
        const QString to = QDir(target).filePath(fi.fileName());
        if (fi.isDir()) {
            if (fi.isSymLink())
                continue; // a linked folder may point anywhere, even back up the tree
            ok = copyTree(fi.absoluteFilePath(), to) && ok;
        } else {
            // QFile::copy() does not overwrite, so an existing target file is made writable and
            // removed first. isSymLink() also catches a dangling link, for which exists() is
            // false.
            if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
                QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
                QFile::remove(to);
            }
            ok = QFile::copy(fi.absoluteFilePath(), to) && ok;
        }
    }
    return ok;
}

qint32 fileDosDateTime(const QString& file)
{
    return desktop::fileDosDateTime(file);
}

int setFileDosDateTime(const QString& file, qint32 dosDateTime)
{
    return desktop::setFileDosDateTime(file, dosDateTime);
}

std::optional<quint32> fileCrc32(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // crc32(0, Z_NULL, 0) returns zlib's initial value. With no bytes read it is returned as is,
    // which gives 0 for an empty file.
    uLong crc = crc32(0L, Z_NULL, 0);
    // The file is read in 64 KiB chunks, so a large file needs no more memory than the buffer.
    QByteArray buf(64 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 n = f.read(buf.data(), buf.size());
        // A read error yields nullopt rather than a partial checksum. A read of 0 bytes means end
        // of file.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.constData()), uInt(n));
    }
    return quint32(crc);
}

bool isZip(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Files shorter than four bytes are not zip archives. The four bytes are read as a
    // little-endian number and compared with the signature.
    const QByteArray head = f.read(4);
    return head.size() == 4 && qFromLittleEndian<quint32>(head.constData()) == 0x04034B50u;
}

// ---- Lock files

namespace {

// file keeps the name as the caller passed it, for heldLocks(). lock owns the platform lock
// object.
struct HeldLock
{
    QString file;
    std::unique_ptr<desktop::FileLock> lock;
};

// Sorted by the file's absolute path (without case on Windows, where names compare that way).
std::map<QString, HeldLock>& held()
{
    // std::map keeps its keys ordered, which gives heldLocks() its sorted result without a
    // separate sort.
    static std::map<QString, HeldLock> locks;
    return locks;
}

QString lockKey(const QString& file)
{
    // Different spellings of one file share a key: "data/../a.dat" and the absolute path of a.dat
    // map to one entry. On Windows, "C:/A.DAT" and "c:/a.dat" do too.
    const QString abs = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
#ifdef Q_OS_WIN
    return abs.toLower();
#else
    return abs;
#endif
}

void pause(int ms)
{
    // On the application's main thread a local event loop runs for the interval, so windows keep
    // painting and timers fire. Other threads simply sleep.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(ulong(ms));
    }
}

} // namespace

QString lockFileName(const QString& file)
{
    // The lock file sits next to the file: "a.dat" gives "a.dat.LCK".
    return file + QStringLiteral(".LCK");
}

bool lockIsLocked(const QString& file)
{
    // Our own locks are not probed: where advisory locks are per process (network mounts), probing
    // would succeed, treat the file as stale and drop our lock.
    if (held().count(lockKey(file)))
        return true;
    return desktop::FileLock::isHeld(lockFileName(file));
}

bool lockAcquire(const QString& file, bool wait)
{
    const QString key = lockKey(file);
    if (held().count(key)) {
        // Waiting here would wait for ourselves for ever.
        debugLog(QStringLiteral("Lock already held by this process"), file);
        return false;
    }
    // The folder is created so the lock file can be created even before the file itself exists.
    // The result is not checked.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString lastError;
    while (true) {
        // The probe runs before each attempt. When tryAcquire fails anyway, the loop carries on as
        // if the lock were held.
        if (!lockIsLocked(file)) {
            QString error;
            if (auto lock = desktop::FileLock::tryAcquire(lockFileName(file), &error)) {
                held()[key] = HeldLock{file, std::move(lock)};
                return true;
            }
            // An error is logged only when it differs from the previous attempt's, so a long wait
            // does not write the same line every 200 ms.
            if (!error.isEmpty() && error != lastError)
                debugLog(QStringLiteral("Exception Acquiring Lock"), error);
            lastError = error;
        }
        // With wait, the loop ends only once it has the lock, or when this process took the lock
        // during the pause.
        if (!wait)
            return false;
        pause(200);
        // The wait may have let another part of this program take the same lock.
        if (held().count(key))
            return false;
    }
}

void lockRelease(const QString& file)
{
    auto it = held().find(lockKey(file));
    if (it == held().end()) {
        debugLog(QStringLiteral("PANIC"), QStringLiteral("Release Lock called on file \"%1\" not in LIST!").arg(file));
        return;
    }
    // The platform lock is released before the entry, and with it the lock object, is erased.
    it->second.lock->release();
    held().erase(it);
}

void lockReleaseAll()
{
    // Releases each held lock, then empties the map. shutDown() calls this before removing the
    // temporary folder.
    for (auto& entry : held())
        entry.second.lock->release();
    held().clear();
}

QStringList heldLocks()
{
    QStringList out;
    for (const auto& entry : held())
        out.append(entry.second.file);
    return out;
}

// ---- Single instance

QString findInstance(const QString& className, const QString& captionPrefix)
{
    const QString name = desktop::instanceServerName(className, captionPrefix);
    // Waits up to 1000 ms for an answer. A name that nobody answers on counts as no instance.
    return desktop::instanceAnswers(name, 1000) ? name : QString();
}

QString instanceAddress(const QString& className, const QString& captionPrefix)
{
    // Returns the name without probing it, so it is given even when no instance is running.
    return desktop::instanceServerName(className, captionPrefix);
}

int sendInstanceText(const QString& instance, const QString& text, int timeoutMs)
{
    // An empty instance, which findInstance() returns when none answered, gives 0 without any
    // attempt to connect.
    if (instance.isEmpty())
        return 0;
    return desktop::sendInstanceText(instance, text, timeoutMs);
}

} // namespace hb::UCL
