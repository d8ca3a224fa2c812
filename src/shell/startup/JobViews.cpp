#include "JobViews.h"

#include "shell/frame/FMain.h"
#include "views/transport/FNeedTransport.h"

namespace hb::startup {

void createJobViews(TfrmMain& mainWindow)
{
    // The views are added here as they are built, in this order: Pre-Sale, UnPaid, Edit Arbitration
    // Info, Edit Transport, Need Transport, Awaiting Title, UnAwarded, Needs Release, Edit User, Users,
    // Filter dialog, web printer, Title Shipping Label Prep, Edit Payment Info, Watch, Edit Watch, Edit
    // User Comments, action security, Live, Edit Car/QA, QA, Arbitration, Report Field Chooser, Report
    // Preview, ReSell Vehicle, Edit VB Item Comments, Car Comments Report, Incoming Message dialog,
    // Server Maintenance dialog, Edit Parts Lists, Edit Region Info, All Application User Management,
    // Vehicle Document Management, Reports, Locate, Edit Title Dates, Select User, Bid For, Price per
    // Mile, E-Mail Notification Templates, Edit VB Billing, VB, Edit VB Item, Edit Car Comments, Payment
    // Estimator, Buyer Fee Schedules, Edit Payment, Configuration, FedEx Shippings/Packages, Send
    // Similar Car E-Mails, Summary, Bidnest Locate, IF Handling, Edit Will Call / IF, Edit Auction Bid,
    // Sell Bidnest Car, Electronic Estimate Info.
    // A job view joins the tabs with mainWindow.addJobView(view).
    mainWindow.addJobView(new TfrmNeedTransport(mainWindow.session()));
}

} // namespace hb::startup
