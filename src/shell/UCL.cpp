/*
 * Implements the shared helpers declared in UCL.h, most of them thin wrappers over the desktop
 * platform layer, plus one process-wide RunState that ties the run together. startUp() fills that
 * state with the start time and a newly created temporary folder. expandPathMacros() and tempDir()
 * read it, and debugLog() records its last line in it. shutDown() releases every file lock,
 * deletes the folder and clears the path. Profile strings and request-hash constants are read from
 * INI files on each call and never cached, and the text helpers are pure functions of their
 * arguments.
 */
#include "UCL.h"
#include "DialogService.h"

#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/desktop/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace hb::UCL {

// Messages from debugLog() go to this category, so the usual Qt logging rules can filter them, on
// top of the setDebugLogging() switch.
Q_LOGGING_CATEGORY(lcDebugLog, "hb.debug")

namespace {

// Process-wide state for the run, reached only through state(). started stays invalid and tempDir
// stays empty until startUp() sets them.
struct RunState
{
    QDateTime started;
    QString tempDir; // with trailing separator
    QString lastLine;
    // On by default, so messages logged before startUp() are written too. lastLine is kept
    // whatever this flag says.
    bool logging = true;
};

// A function-local static, so the state exists on first use whatever order other statics are
// initialised in.
RunState& state()
{
    static RunState s;
    return s;
}

// Returns the path with native separators and one trailing separator added when it is missing. For
// example, on Windows "C:/Temp/x" becomes "C:\Temp\x\".
QString withSeparator(QString path)
{
    path = QDir::toNativeSeparators(path);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}

} // namespace

// ---- Command line

QStringList cmdLineParams()
{
    // QCoreApplication::arguments() starts with the program itself. Dropping it leaves only the
    // user's parameters, and an empty list stays empty.
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

// Example: params {"-x", "/HOST:srv1"} with key "HOST" gives "srv1". "-x" does not start with the
// key, and for "/HOST:srv1" mid(1 + 4 + 1) skips the slash, the key and the colon. Only the first
// match counts, and a bare "/HOST" yields an empty string, not the default.
QString cmdLineValue(const QStringList& params, const QString& key, const QString& defaultValue, bool caseInsensitive)
{
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString& p : params) {
        if (p.size() < 2 || (p.front() != u'-' && p.front() != u'/'))
            continue;
        if (QStringView(p).mid(1).startsWith(key, cs))
            return p.mid(1 + key.size() + 1); // skip the sign, the key and one separator
    }
    return defaultValue;
}

// Convenience overload that reads the current process's parameters on every call.
QString cmdLineValue(const QString& key, const QString& defaultValue, bool caseInsensitive)
{
    return cmdLineValue(cmdLineParams(), key, defaultValue, caseInsensitive);
}

// ---- Profile

QString profileString(const QString& section, const QString& key, const QString& defaultValue)
{
    // A new IniFile is built from the user profile path on every call, so nothing is cached
    // between reads.
    const desktop::IniFile ini(desktop::userProfilePath());
    // The 255-character cut applies to the default too, so callers never get a longer value from
    // this function.
    if (!ini.hasKey(section, key))
        return defaultValue.left(255);
    return ini.value(section, key).left(255);
}

bool writeProfileString(const QString& section, const QString& key, const QString& value)
{
    const QString path = desktop::userProfilePath();
    // The profile's folder may not exist yet on a first run, so it is created before the file is
    // written. The mkpath result is not checked.
    QDir().mkpath(QFileInfo(path).absolutePath());
    desktop::IniFile ini(path);
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' '); // one line per key
    ini.setValue(section, key, clean);
    return ini.save();
}

// ---- Dialogues and programs

bool yesNo(const QString& title, const QString& text)
{
    return DialogService::question(text, title, nullptr, QMessageBox::Yes, true);
}

// Shared by shellStart() and shellPrint(). The log line and warning appear only when the platform
// call failed and filled in an error text; a failure with an empty error returns false silently.
static bool start(const QString& file, const QString& parameters, desktop::ShellVerb verb, bool wait, int waitMs,
                  ShowState show)
{
    QString error;
    if (desktop::shellStart(file, parameters, verb, wait, waitMs, show, &error))
        return true;
    if (!error.isEmpty()) {
        debugLog(QStringLiteral("Unable to start program ") + file, error);
        DialogService::warning(QCoreApplication::translate("UCL", "Unable to start program ") + file);
    }
    return false;
}

bool shellStart(const QString& file, const QString& parameters, bool wait, int waitMs, ShowState show)
{
    return start(file, parameters, desktop::ShellVerb::Open, wait, waitMs, show);
}

bool shellPrint(const QString& file, const QString& parameters, bool wait, int waitMs, ShowState show)
{
    return start(file, parameters, desktop::ShellVerb::Print, wait, waitMs, show);
}

// ---- Debug log

void debugLog(const QString& text, const QString& detail)
{
    RunState& s = state();
    // lastLine is updated even while logging is off, so lastLogLine() always reports the most
    // recent call. Example: ("Temp_Dir", "/tmp/x/") gives "Temp_Dir /tmp/x/".
    s.lastLine = detail.isEmpty() ? text : text + u' ' + detail;
    // noquote() writes the QString without the surrounding quotes and escaping that a logging
    // stream adds by default.
    if (s.logging)
        qCInfo(lcDebugLog).noquote() << s.lastLine;
}

QString lastLogLine()
{
    return state().lastLine;
}

void setDebugLogging(bool on)
{
    state().logging = on;
}

bool debugLogging()
{
    return state().logging;
}

// ---- Workstation

QString sysTempPath()
{
    return desktop::sysTempPath();
}

QString osUserName()
{
    return desktop::osUserName();
}

QString adapterAddresses()
{
    return desktop::adapterAddresses();
}

// Takes no local time at all: it returns the current moment in UTC.
QDateTime localTimeToUtc()
{
    return QDateTime::currentDateTimeUtc();
}

// ---- Paths and the temporary folder

QString registryRoot()
{
    // Built from the executable's file name, so copies of the program under different names get
    // different roots. The string ends with a backslash.
    return QStringLiteral("Software\\Carrowen\\") + desktop::executableFileName() + u'\\';
}

QString tempDir()
{
    // Empty before startUp() and again after shutDown().
    return state().tempDir;
}

QString expandPathMacros(const QString& text)
{
    RunState& s = state();
    // Before startUp() there is no start time, so $Unique$ uses the current time and differs
    // between calls. After startUp() every call yields the same value.
    const QDateTime started = s.started.isValid() ? s.started : QDateTime::currentDateTime();
    QString out = text;
    QString temp = s.tempDir;
    // The forms followed by a separator are replaced first, by the folder with its trailing
    // separator, so the result has one separator, not two. With tempDir "/tmp/x/", "$TEMP_DIR$/a"
    // becomes "/tmp/x/a".
    out.replace(QLatin1String("$TEMP_DIR$\\"), temp);
    out.replace(QLatin1String("$TEMP_DIR$/"), temp);
    // A bare $TEMP_DIR$ gets the folder without its trailing separator, e.g. "/tmp/x".
    if (temp.endsWith(QDir::separator()))
        temp.chop(1);
    out.replace(QLatin1String("$TEMP_DIR$"), temp);
    out.replace(QLatin1String("$SYS_TEMP_PATH$"), sysTempPath());
    out.replace(QLatin1String("$AppName$"), desktop::executableFileName());
    // $Unique$ is the start time as hours, minutes, seconds and milliseconds; 14:05:09.123 gives
    // "140509123". startUp() uses the same pattern for the folder name.
    out.replace(QLatin1String("$Unique$"), started.toString(QStringLiteral("hhmmsszzz")));
    return out;
}

namespace {

// The folder that holds the program's temporary folders. On Windows the temporary path is the
// user's own; elsewhere it is shared by all accounts, so each account gets a private folder.
QString tempBase()
{
#ifdef Q_OS_WIN
    return expandPathMacros(QStringLiteral("$SYS_TEMP_PATH$Carrowen\\$AppName$\\"));
#else
    // An empty account name falls back to a fixed word, so the folder name still has a suffix.
    const QString user = osUserName().isEmpty() ? QStringLiteral("user") : osUserName();
    const QString mine = sysTempPath() + QStringLiteral("Carrowen-") + user;
    const QFileInfo fi(mine);
    // Owner-only permissions are set only when this call creates the folder. An existing folder
    // keeps whatever permissions it has, which is why ownership is checked below.
    if (!fi.exists()) {
        QDir().mkpath(mine);
        QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QFileInfo now(mine);
    // The folder is used only if it is a real directory, not a symbolic link, and owned by the
    // effective user of this process. Otherwise it may be a folder or link set up by another
    // account.
    if (now.isDir() && !now.isSymLink() && now.ownerId() == uint(::geteuid()))
        return mine + u'/' + desktop::executableFileName() + u'/';
    // Somebody else owns that name: take a fresh private folder instead.
    QTemporaryDir fresh(mine + QStringLiteral("-XXXXXX"));
    // Auto-removal is switched off because fresh is destroyed on return, and the folder must
    // outlive it to serve as the base.
    fresh.setAutoRemove(false);
    return fresh.path() + u'/' + desktop::executableFileName() + u'/';
#endif
}

} // namespace

void startUp()
{
    RunState& s = state();
    s.logging = true;
    s.started = QDateTime::currentDateTime();
    const QString base = tempBase();
    // The folder is named after the start time, e.g. base + "140509123". The loop below appends
    // _2, _3 and so on when that name is taken.
    QString dir = base + s.started.toString(QStringLiteral("hhmmsszzz"));
    // Two instances started in the same millisecond must not share (and later delete) one folder.
    for (int n = 2; QFileInfo::exists(dir); ++n)
        dir = base + s.started.toString(QStringLiteral("hhmmsszzz")) + u'_' + QString::number(n);
    // mkpath also creates the base and the executable's sub-folder that tempBase() only named.
    QDir().mkpath(dir);
    // Stored with native separators and a trailing separator, the form that tempDir() and
    // expandPathMacros() hand out.
    s.tempDir = withSeparator(dir);
    debugLog(QStringLiteral("Temp_Dir"), s.tempDir);
}

void shutDown()
{
    lockReleaseAll();
    RunState& s = state();
    // Lifetime's destructor calls this. The empty check and the clear below make a second call
    // leave the folder alone.
    if (!s.tempDir.isEmpty()) {
        // cleanPath drops the trailing separator so deleteTree() and rmdir() get the folder
        // itself. deleteTree() empties it, sub-folders included, and rmdir() then removes the
        // empty folder.
        const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(s.tempDir));
        deleteTree(dir, true);
        QDir().rmdir(dir);
        s.tempDir.clear();
    }
}

// ---- Request-check hash

desktop::RequestHashConstants requestHashConstants()
{
    // Each missing or non-numeric key keeps the default value of RequestHashConstants for that
    // field.
    const desktop::IniFile ini(desktop::installationIniPath());
    desktop::RequestHashConstants c;
    const QString section = QStringLiteral("RequestCheck");
    bool ok = false;
    // ok is captured by reference and reset by every toUInt() call, so each read judges only its
    // own key. Example: HashMultiplier=abc sets ok false, and the default multiplier stays.
    const auto read = [&](const char* key, quint32 fallback) {
        const quint32 v = ini.value(section, QString::fromLatin1(key)).toUInt(&ok);
        return ok ? v : fallback;
    };
    c.start = read("HashStart", c.start);
    c.multiplier = read("HashMultiplier", c.multiplier);
    c.modulus = read("HashModulus", c.modulus);
    if (c.modulus == 0)
        c.modulus = desktop::RequestHashConstants{}.modulus;
    return c;
}

qint32 requestHash(const QString& text)
{
    // The constants are reread from the installation INI on every call.
    return desktop::requestHash(text, requestHashConstants());
}

// ---- Text helpers

QStringList iniSectionLines(const QString& file, const QString& section)
{
    return desktop::IniFile::readSectionLines(file, section);
}

bool isIpAddress(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString& p) {
        return !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    });
}

static QChar quoteChar(const QString& quote)
{
    // Release builds drop the assertion. An empty quote then falls back to a single quote, and a
    // longer one uses only its first character.
    Q_ASSERT_X(quote.size() == 1, "UCL::quoted", "the quote must be exactly one character");
    return quote.isEmpty() ? QChar(u'\'') : quote.front();
}

QString quoted(const QString& text, const QString& quote)
{
    const QChar q = quoteChar(quote);
    QString inner = text;
    // Example: quoted("it's") gives 'it''s' with the default quote.
    inner.replace(q, QString(2, q));
    return q + inner + q;
}

QString unquoted(const QString& text, const QString& quote)
{
    const QChar q = quoteChar(quote);
    // Text shorter than two characters, or not both starting and ending with the quote, is
    // returned as it is. unquoted("'it''s'") gives it's.
    if (text.size() < 2 || text.front() != q || text.back() != q)
        return text;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QString(2, q), QString(q));
    return inner;
}

int posEx(const QString& sub, const QString& text, int start)
{
    // Positions are 1-based, like the result: posEx("b", "abcb", 3) searches from index 2, finds
    // index 3 and returns 4. A miss gives indexOf's -1 plus 1, i.e. 0. An empty sub or a start
    // below 1 also gives 0.
    Q_ASSERT_X(start >= 1, "UCL::posEx", "positions start at 1");
    if (start < 1 || sub.isEmpty())
        return 0;
    return int(text.indexOf(sub, start - 1)) + 1;
}

QString initials(const QString& text)
{
    QString out;
    // SkipEmptyParts drops the empty words that runs of blanks produce, so front() is never called
    // on an empty word. Only spaces separate words: "john  smith" gives "JS".
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (const QString& w : words)
        out += w.front().toUpper();
    return out;
}

QString memoCurrentItem(const QString& text, int caret)
{
    // The caret is clamped into the text, so a negative caret gives an empty item and a caret past
    // the end uses the whole text.
    const QString before = text.left(std::clamp(caret, 0, int(text.size())));
    qsizetype from = 0;
    // Scans backwards for the nearest CR, LF or comma; if there is none, the item starts at the
    // beginning. Example: "red, gre" with the caret at 8 finds the comma at 3, takes " gre" and
    // drops the blank to return "gre".
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        const QChar c = before.at(i);
        if (c == u'\r' || c == u'\n' || c == u',') {
            from = i + 1;
            break;
        }
    }
    QString item = before.mid(from);
    if (item.startsWith(u' '))
        item.remove(0, 1);
    return item;
}

double strToFloatDef(const QString& text, double defaultValue)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The C-locale form ("1.5") is tried first. The system locale's form (for example "1,5" where
    // the comma is the decimal sign) is tried only when that fails.
    double v = t.toDouble(&ok);
    if (!ok)
        v = QLocale::system().toDouble(t, &ok);
    return ok ? v : defaultValue;
}

QString boolToStr(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

double maxValue(std::span<const double> values)
{
    // std::max_element on an empty range returns end(), which cannot be dereferenced, hence 0 for
    // no values.
    if (values.empty())
        return 0.0;
    return *std::max_element(values.begin(), values.end());
}

} // namespace hb::UCL
