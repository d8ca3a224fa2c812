// UCL: the common utility unit every part of the client uses — command-line values, profile strings,
// questions, shell start, debug log, paths and the temporary folder, request-check hash, file helpers,
// lock files, single-instance hand-over, adapter addresses, INI section lines and small string helpers.
//
// Lock and file helpers never throw: they answer with a boolean or a code.
#pragma once

#include "platform/desktop/RequestHash.h"
#include "platform/desktop/ShellStart.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

class QWidget;

namespace hb {
class ClientDataset;
}

namespace hb::UCL {

// ---- Command line

// The value of the first parameter that starts with "-" or "/" followed by the key (a prefix match:
// "/HOSTS:x" matches the key "HOST"); the value is what follows the key and one separator character.
// The default when no parameter matches. The program's own parameters (without the program name).
QString cmdLineValue(const QString& key, const QString& defaultValue = {}, bool caseInsensitive = true);
QString cmdLineValue(const QStringList& params, const QString& key, const QString& defaultValue = {},
                     bool caseInsensitive = true);
// The parameters after the program name.
QStringList cmdLineParams();

// ---- User profile (login memory): one INI file per user, see SettingsStores.h

// At most 255 characters of the value; the default when the key is missing.
QString profileString(const QString& section, const QString& key, const QString& defaultValue = {});
bool writeProfileString(const QString& section, const QString& key, const QString& value);

// ---- Dialogues and programs

// Plain Yes/No question (no icon, centred on the screen); true on Yes.
bool yesNo(const QString& title, const QString& text);

using desktop::ShowState;
inline constexpr int kWaitInfinite = desktop::kWaitInfinite;
// Starts the file with the verb "open" (shellPrint: "print"), working folder = the file's folder.
// True when started and, if asked to wait, ended within waitMs. On failure a warning
// "Unable to start program <file>" is shown and the result is false.
bool shellStart(const QString& file, const QString& parameters = {}, bool wait = false, int waitMs = kWaitInfinite,
                ShowState show = ShowState::Normal);
bool shellPrint(const QString& file, const QString& parameters = {}, bool wait = false, int waitMs = kWaitInfinite,
                ShowState show = ShowState::Normal);

// ---- Debug log

// Remembers "text detail" (or the text alone) as the last log line and, while logging is on, writes it
// to the log output (category hb.debug).
void debugLog(const QString& text, const QString& detail = {});
QString lastLogLine();
void setDebugLogging(bool on);
bool debugLogging();

// ---- Workstation

QString sysTempPath(); // with a trailing separator
QString osUserName();  // at most 255 characters
// Hardware addresses of the network adapters, 12 upper-case hex digits each, joined by CR LF.
QString adapterAddresses();
// The current time in UTC.
QDateTime localTimeToUtc();

// ---- Paths and the temporary folder

// Expands $SYS_TEMP_PATH$, $AppName$, $Unique$ and $TEMP_DIR$\ (the temporary folder).
QString expandPathMacros(const QString& text);
// The program's own temporary folder, with a trailing separator (empty before startUp()).
QString tempDir();
// "Software\Carrowen\<exe file name>\": the per-program settings root, as shown to people.
QString registryRoot();

// Fixes the start time, switches logging on, creates the temporary folder and logs it ("Temp_Dir").
void startUp();
// Releases every lock and removes the temporary folder with everything in it.
void shutDown();
// startUp() for the life of the object, shutDown() at its end (main() holds one).
class Lifetime
{
public:
    Lifetime() { startUp(); }
    ~Lifetime() { shutDown(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};

// ---- Request-check hash (constants from the installation INI, section RequestCheck)

desktop::RequestHashConstants requestHashConstants();
qint32 requestHash(const QString& text);

// ---- File helpers

// Deletes every file of the folder and, when asked, every sub-folder. Refuses (false) folders whose
// path has 3 characters or fewer and file-system roots. Symbolic links are removed, never followed.
bool deleteTree(const QString& folder, bool withSubFolders);
// Copies a folder tree file by file, overwriting; false when anything could not be copied.
bool copyTree(const QString& source, const QString& target);
// The file's modification time as DOS date-time; -1 on failure.
qint32 fileDosDateTime(const QString& file);
// Sets the file's modification time from a DOS date-time; 0 on success, else the system error code.
int setFileDosDateTime(const QString& file, qint32 dosDateTime);
// CRC-32 (zlib, IEEE 802.3) of the whole file; 0 for an empty file; nullopt when it cannot be read.
std::optional<quint32> fileCrc32(const QString& file);
// The file exists and starts with the local-file-header signature of a zip archive.
bool isZip(const QString& file);

// ---- Lock files: the lock of F is F + ".LCK", held open while locked

QString lockFileName(const QString& file);
// True when a live holder has the lock; a lock file left by a crashed program is removed.
bool lockIsLocked(const QString& file);
// Takes the lock (creating the file's folder when missing). Without wait: false when it is held.
// With wait: keeps processing events and tries again until it gets it. A lock this process already
// holds is not taken twice (false, logged).
bool lockAcquire(const QString& file, bool wait = false);
// Lets go of the lock and deletes the lock file; logs "PANIC" when this process does not hold it.
void lockRelease(const QString& file);
void lockReleaseAll();
// The files whose locks this process holds, sorted.
QStringList heldLocks();

// ---- Single instance

// The hand-over address of a running instance with this window class (case-insensitive) and
// caption prefix for the current user; empty when none answers.
QString findInstance(const QString& className, const QString& captionPrefix);
// The address the running instance listens on (desktop::InstanceListener::listen).
QString instanceAddress(const QString& className, const QString& captionPrefix);
// Sends the text to that instance and returns its reply (0 when it did not answer within timeoutMs).
int sendInstanceText(const QString& instance, const QString& text, int timeoutMs = 1000);

// ---- Text and INI helpers

// The raw lines after the line that, trimmed, equals "[section]" (case-insensitive), up to the next
// line that starts with "[" and ends with "]". Empty when the file or section is missing.
QStringList iniSectionLines(const QString& file, const QString& section);
// Exactly four "."-separated parts, each a number.
bool isIpAddress(const QString& text);
// Doubles every quote character inside and wraps the text in it. The quote is one character.
QString quoted(const QString& text, const QString& quote = QStringLiteral("'"));
// The reverse, only when the text starts and ends with the quote; else the text unchanged.
QString unquoted(const QString& text, const QString& quote = QStringLiteral("'"));
// 1-based position of sub in text searching from start (>= 1); 0 when not found.
int posEx(const QString& sub, const QString& text, int start = 1);
// First letter of each blank-separated word, upper-cased.
QString initials(const QString& text);
// The item being typed in a memo: text between the last CR, LF or comma before the caret and the
// caret, one leading blank skipped.
QString memoCurrentItem(const QString& text, int caret);
double strToFloatDef(const QString& text, double defaultValue);
QString boolToStr(bool value);                   // "True" / "False"
double maxValue(std::span<const double> values); // 0 for none

// ---- Datasets

// Closes and opens the dataset with the hourglass cursor, which is restored whatever happens; errors
// of the open go to the caller.
void reopenDataset(ClientDataset* dataset);
// For every dataset of the list (null entries skipped): cancel or post the ones in edit or insert
// state; close or reopen every one.
void cancelDatasets(std::span<ClientDataset* const> datasets);
void postDatasets(std::span<ClientDataset* const> datasets);
void closeDatasets(std::span<ClientDataset* const> datasets);
void reopenDatasets(std::span<ClientDataset* const> datasets);

// ---- Widgets

// Lays the panel's visible child widgets out from left to right in their current order, starting at
// 4 pixels, each at the previous one's right + 1; of two separators (bevels) in a row the second is
// hidden. With widen, the panel's width becomes the used width plus the margin.
void tidyPanel(QWidget* panel, bool widen = false, int margin = 0);

} // namespace hb::UCL
