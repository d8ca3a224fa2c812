// Starting a file the way the desktop would: run a program, or open / print a document with the
// application the system associates with it.
//
// Programs are started directly with their parameters (split like a command line, no shell in
// between) and the file's folder as working folder. A document is handed to the desktop:
// Windows uses its "open" / "print" verbs; elsewhere "open" goes through the desktop's opener
// (xdg-open, which returns at once, so a wait ends immediately) and "print" through the print
// spooler (lp). The window show state is honoured on Windows only.
#pragma once

#include <QString>

namespace hb::desktop {

enum class ShowState
{
    Normal,
    Minimized,
    Maximized,
    Hidden
};
enum class ShellVerb
{
    Open,
    Print
};

inline constexpr int kWaitInfinite = -1;

// True when the file was started and either no wait was asked or it ended within waitMs
// (kWaitInfinite waits without limit). The wait blocks the calling thread. A program still running
// when the wait runs out keeps running.
bool shellStart(const QString& file, const QString& parameters, ShellVerb verb, bool wait, int waitMs,
                ShowState show = ShowState::Normal, QString* error = nullptr);

} // namespace hb::desktop
