/*
 * Starts a file. On Windows this goes through ShellExecuteEx with the chosen verb and show state.
 * Elsewhere QProcess runs existing programs and bare names found on the search path directly, and
 * hands other files to xdg-open or lp. Both sides can block until the started process ends:
 * Windows waits on the process handle, and POSIX polls the detached child's pid with growing
 * pauses.
 */
#include "ShellStart.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

namespace hb::desktop {

#ifdef Q_OS_WIN

bool shellStart(const QString& file, const QString& parameters, ShellVerb verb, bool wait, int waitMs, ShowState show,
                QString* error)
{
    const std::wstring wfile = QDir::toNativeSeparators(file).toStdWString();
    const std::wstring wparams = parameters.toStdWString();
    const std::wstring wdir = QDir::toNativeSeparators(QFileInfo(file).absolutePath()).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOCLOSEPROCESS returns a process handle to wait on; FLAG_NO_UI keeps the shell from showing
    // error dialogs, so the error reaches *error instead.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb == ShellVerb::Print ? L"print" : L"open";
    info.lpFile = wfile.c_str();
    info.lpParameters = wparams.empty() ? nullptr : wparams.c_str();
    info.lpDirectory = wdir.c_str();
    switch (show) {
    case ShowState::Normal:
        info.nShow = SW_SHOWNORMAL;
        break;
    case ShowState::Minimized:
        info.nShow = SW_SHOWMINIMIZED;
        break;
    case ShowState::Maximized:
        info.nShow = SW_SHOWMAXIMIZED;
        break;
    case ShowState::Hidden:
        info.nShow = SW_HIDE;
        break;
    }
    if (!ShellExecuteExW(&info)) {
        if (error)
            *error = qt_error_string(int(GetLastError()));
        return false;
    }
    bool ok = true;
    // hProcess is null when no new process was started for the file; nothing is waited for and the
    // start counts as a success.
    if (wait && info.hProcess)
        ok = WaitForSingleObject(info.hProcess, waitMs < 0 ? INFINITE : DWORD(waitMs)) == WAIT_OBJECT_0;
    if (info.hProcess)
        CloseHandle(info.hProcess);
    return ok;
}

#else

namespace {

// A detached child is adopted by init, which normally reaps it: "no such process" means it has ended.
// Where the adopting process does not reap (some containers), a zombie also counts as ended.
bool processEnded(qint64 pid)
{
    // Signal 0 only probes the pid; an error other than ESRCH, such as missing permission, means
    // the process still exists.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The state letter follows the last ')' and one space; the command name in parentheses may
        // itself contain ')' or spaces.
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size()) {
            const char state = line.at(close + 2);
            return state == 'Z' || state == 'X';
        }
    }
#endif
    return false;
}

bool waitForPid(qint64 pid, int waitMs)
{
    QDeadlineTimer deadline(waitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(waitMs));
    int pause = 5;
    while (true) {
        if (processEnded(pid))
            return true;
        if (deadline.hasExpired())
            return false;
        // Pauses run 5, 10, 20, 40 ms and then stay at 50 ms. Each pause is at least 1 ms and is
        // cut short when the deadline is closer.
        QThread::msleep(ulong(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime()))));
        pause = std::min(pause * 2, 50);
    }
}

bool isProgram(const QFileInfo& fi)
{
    // Directories carry the execute bit but are never taken for programs.
    return fi.isFile() && fi.isExecutable();
}

} // namespace

bool shellStart(const QString& file, const QString& parameters, ShellVerb verb, bool wait, int waitMs, ShowState,
                QString* error)
{
    const QFileInfo fi(file);
    QString program;
    QStringList args;
    if (!fi.exists()) {
        // A bare program name is looked up on the search path, as the desktop would.
        program = fi.isRelative() && !file.contains(u'/') ? QStandardPaths::findExecutable(file) : QString();
        if (program.isEmpty()) {
            if (error)
                *error = QStringLiteral("file not found");
            return false;
        }
        args = QProcess::splitCommand(parameters);
    } else if (verb == ShellVerb::Open && isProgram(fi)) {
        program = fi.absoluteFilePath();
        args = QProcess::splitCommand(parameters);
    } else {
        const char* tool = verb == ShellVerb::Print ? "lp" : "xdg-open";
        program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (program.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return false;
        }
        // The "--" stops lp from reading a file name that starts with '-' as an option.
        args = {QStringLiteral("--"), fi.absoluteFilePath()};
        if (verb == ShellVerb::Open)
            args.removeFirst(); // xdg-open takes exactly one argument
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // A bare program name has no folder of its own, so it runs in the caller's current folder.
    process.setWorkingDirectory(fi.exists() ? fi.absolutePath() : QDir::currentPath());
    // A started program is on its own: it must not hold on to our console or pipes.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error = process.errorString();
        return false;
    }
    // For documents the pid waited for is that of xdg-open or lp, not of the application showing
    // the file.
    return !wait || waitForPid(pid, waitMs);
}

#endif

} // namespace hb::desktop
