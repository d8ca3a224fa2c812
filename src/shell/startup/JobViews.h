// Where the program's job views and shared dialogs are created, in their fixed order.
#pragma once

namespace hb {
class TfrmMain;
}

namespace hb::startup {

// Creates the job views (each a child window whose caption is its tab name) and the shared dialogs
// after the session module, the lookup module and the main window exist.
void createJobViews(TfrmMain& mainWindow);

} // namespace hb::startup
