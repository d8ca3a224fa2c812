// The steps of the program's start, in the order main() runs them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace hb {
class TfrmSplash;
}

namespace hb::startup {

inline const QString kAppName = QStringLiteral("Haulbook");
inline const QString kLongTitle = QStringLiteral("Carrowen Tracker");
inline const QString kVersion = QStringLiteral("9.60.00");
inline const QString kDefaultHost = QStringLiteral("localhost");
inline const QString kDefaultPort = QStringLiteral("9201");
// The title the operating system shows for the program.
inline const QString kAppTitle = QStringLiteral("Haulbook, Tavrex LLC.");
// The window class and caption prefix a running instance is found by.
inline const QString kMainWindowClass = QStringLiteral("TfrmMain");

// What the start reads from the command line.
struct CommandLine
{
    int parameterCount = 0;
    QString file;
    QString host;
    int port = 0; // 0 when the value is not a number
    // Development aid: pre-fill the login dialog.
    QString domain;
    QString userName;
};
CommandLine readCommandLine(const QStringList& parameters);

// Hands the document to an instance of the same user that already runs; true when it answered.
bool handOverToRunningInstance(const QString& file, int timeoutMs = 1000);

// Build constants, server and login flag into the session context.
void fillContexts(const CommandLine& commandLine);

// Whether Shift is held down right now.
bool shiftPressed();
// With Shift held at the start: asks whether the saved grid layouts go, and removes them on Yes.
void offerGridSettingsRemoval(bool shiftAtStart);
// Removes the saved layouts of every grid (the per-program settings group "GridSettings").
void removeGridSettings();

// The login dialog under the splash window (same left edge and width, directly below it); false when
// it was cancelled. HB_DEMO_PASSWORD (development and demos only) fills the password and logs in
// without showing the dialog.
bool login(const TfrmSplash* splash, const CommandLine& commandLine);

} // namespace hb::startup
