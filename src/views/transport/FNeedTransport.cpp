/*
 * Builds the "Need Transport" view, a grid of vehicles read from a view whose SQL carries the
 * macros :Security and :SubFilter, together with preset sub-filters, a highlight for vehicles in
 * arbitration, load-board actions and extra filter menu items. The constructor sets these up in
 * order: sub-filters, highlight, actions and then filter items. Each action walks the selected
 * rows through ForEachSelected, wrapped so that exceptions are shown to the user. Listing and
 * withdrawing first build a load-board message from every selected vehicle, send it, and only then
 * apply the lifecycle step to each vehicle. Assigning to the buyer does the opposite: it applies
 * each vehicle's step first and sends the resulting delete lines afterwards.
 */
#include "views/transport/FNeedTransport.h"

#include "editing/VehicleLifecycle.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "session/DMainBASE.h"
#include "session/SqlText.h"
#include "shell/DialogService.h"
#include "views/cars/DlgFilter.h"
#include "views/cars/DlgMRUPrompt.h"
#include "views/cars/LoadBoard.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <exception>

namespace hb {

namespace {

// A function-local static, so every instance of the view shares one opener. It stays empty until
// setUrlOpener is called, and while it is empty the page is opened by QDesktopServices.
TfrmNeedTransport::UrlOpener& urlOpener()
{
    static TfrmNeedTransport::UrlOpener opener;
    return opener;
}

// The tag of the "Driver..." entry: its prompt history is the section "Driver" + tag.
constexpr int kDriverFilterTag = 2;

} // namespace

// Each entry is a field, a title and a width in characters, and the list order is the grid's
// column order. For example, CARID at 10 characters with an average character width of 7 gives
// 10*7+8 = 78 pixels.
const QList<TfrmNeedTransport::Column>& TfrmNeedTransport::defaultColumns()
{
    static const QList<Column> columns{{"CARID", "CarID", 10},
                                       {"YEAR", "Year", 10},
                                       {"MAKE", "Make", 14},
                                       {"MODEL", "Model", 16},
                                       {"TYPE", "Type", 14},
                                       {"VIN", "VIN", 16},
                                       {"ORGANIZATION", "Organization", 14},
                                       {"LOCATION_CITY", "Orig City", 12},
                                       {"LOCATION_STATECODE", "Orig State", 7},
                                       {"DEST_CITY", "Cust City", 12},
                                       {"DEST_STATE", "Cust State", 8},
                                       {"CUSTSTOCKNO", "CustStockNo", 12},
                                       {"AGE", "Age", 3},
                                       {"LIST_AGE", "List Age", 7},
                                       {"TRANSPORT_AMT", "List Amt", 10},
                                       {"TRANSPORT_CITY", "Dest City", 8},
                                       {"TRANSPORT_STATECODE", "Dest State", 6},
                                       {"SELLER", "Seller", 30},
                                       {"EMAIL_SELLER", "Seller EMail", 30},
                                       {"EMAIL_BUYER", "Buyer EMail", 30},
                                       {"TRANSPORTASSIGNED_DESC", "AssignedTo", 20},
                                       {"BUYERPAYMENT_DATE", "Buyer Paid Date", 18},
                                       {"VEHICLERELEASE_DATE", "Vehicle Release Date", 18},
                                       {"TRANSPORTERID", "Transporter ID", 10}};
    return columns;
}

// Pairs of caption and SQL condition on the view's columns, registered in this order. The
// conditions can overlap: a row with TRANSPORTERID = 0 matches both "We assist" and "Listed with
// CD".
const QList<QPair<QString, QString>>& TfrmNeedTransport::subFilters()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("Not Released"), QStringLiteral("( (VEHICLERELEASE_DATE IS NULL) )")},
        {QStringLiteral("Need Xport Desicion"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TRANSPORTERID Is Null) and (VEHICLERECEIVED_DATE Is "
                        "Null) )")},
        {QStringLiteral("Xport Desicion: We assist"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and ((TRANSPORTERID = 0) or (TRANSPORTERID = -1)) and "
                        "(VEHICLERECEIVED_DATE Is Null) )")},
        {QStringLiteral("Xport Desicion: Listed with CD"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TRANSPORTERID = 0) and (VEHICLERECEIVED_DATE Is "
                        "Null) )")},
        {QStringLiteral("Xport Desicion: Buyer Moves"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TRANSPORTERID = SALE_USER) and "
                        "(VEHICLERECEIVED_DATE Is Null) )")},
        {QStringLiteral("Ready For Transport"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Null) and "
                        "(nvl(TRANSPORT_AMT,0)<>0) )")},
        {QStringLiteral("Not Picked Up"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Not Null) and "
                        "(VEHICLERECEIVED_DATE Is Null) )")},
        {QStringLiteral("Not Picked Up, CPU"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Not Null) and "
                        "(VEHICLERECEIVED_DATE Is Null) and (nvl(transporterid,0)=sale_user) )")},
        {QStringLiteral("Not Picked Up, Not CPU"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Not Null) and "
                        "(VEHICLERECEIVED_DATE Is Null) and (nvl(transporterid,0)<>sale_user) )")},
        {QStringLiteral("Not Delivered"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Not Null) and "
                        "(VEHICLERECEIVED_DATE Is Not Null) and (VEHICLEDELIVERED_DATE is null) )")},
        {QStringLiteral("Not Delivered, CPU"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Not Null) and "
                        "(VEHICLERECEIVED_DATE Is Not Null) and (VEHICLEDELIVERED_DATE is null) and "
                        "(nvl(transporterid,0)=sale_user) )")},
        {QStringLiteral("Not Delivered, Not CPU"),
         QStringLiteral("( (VEHICLERELEASE_DATE IS NOT NULL) and (TransportAssigned_Date Is Not Null) and "
                        "(VEHICLERECEIVED_DATE Is Not Null) and (VEHICLEDELIVERED_DATE is null) and "
                        "(nvl(transporterid,0)<>sale_user))")}};
    return list;
}

TfrmNeedTransport::TfrmNeedTransport(TdmMainBASE* session, QWidget* parent) : TfrmChildCarData(session, parent)
{
    setObjectName(QStringLiteral("frmNeedTransport"));
    setWindowTitle(QStringLiteral("Need Transport"));
    // The two macros are filled in elsewhere; the grid shows only rows that pass both the security
    // condition and the chosen sub-filter.
    adsMaster->setSql(QStringLiteral("Select *\nfrom VW_HB_NEEDTRANSPORT\nWhere :Security\nAnd :SubFilter"));
    // currentCarId reads this field, so the load-board actions depend on it naming the car id
    // column.
    KeyFieldName = QStringLiteral("CarID");
    gridMain->setAccessibleName(QStringLiteral("Vehicles that need transport"));

    // Added in list order, so the sub-filter choices appear in the order of subFilters().
    for (const auto& [caption, where] : subFilters())
        AddSubFilter(caption, where);

    // Vehicles in arbitration (a start date is after day 0; an empty one never is): light red with black
    // text; light red text on navy when selected.
    AddGridHighlight(QStringLiteral("ARB_START_DATE"), QStringLiteral("0"), TksGridHighLight::kGreaterThan, 8421631,
                     8388608, 0, 8421631);

    // This must follow the base constructor, because it places buttons into pnlTopInside and adds
    // entries to mnuAction, and both come from the base.
    buildActions();
    buildFilters();
}

// Replaces the opener for every instance at once. Passing an empty function brings back the
// desktop default.
void TfrmNeedTransport::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void TfrmNeedTransport::buildActions()
{
    const QString category = QStringLiteral("Action");
    actGotoCentralDispatch =
        newAction(QStringLiteral("actGotoCentralDispatch"), QStringLiteral("Go To Central Dispatch"), category, {}, 0,
                  [this] { actGotoCentralDispatchExecute(); });
    // The update rules tie each action's enabled state to the selection. Going to the board uses
    // OnlyOne, while the other actions accept one or more rows.
    setUpdateRule(actGotoCentralDispatch, ActionUpdate::OnlyOne);
    actListWithCD = newAction(QStringLiteral("actListWithCD"), QStringLiteral("List with CD"), category, {}, 0,
                              [this] { actListWithCDExecute(); });
    setUpdateRule(actListWithCD, ActionUpdate::AtLeastOne);
    actDeleteFromCD = newAction(QStringLiteral("actDeleteFromCD"), QStringLiteral("Delete From CD..."), category, {}, 0,
                                [this] { actDeleteFromCDExecute(); });
    setUpdateRule(actDeleteFromCD, ActionUpdate::SharedAtLeastOne);
    actAssignToBuyer = newAction(QStringLiteral("actAssignToBuyer"), QStringLiteral("Assign Transport To Buyer"),
                                 category, {}, 0, [this] { actAssignToBuyerExecute(); });
    setUpdateRule(actAssignToBuyer, ActionUpdate::AtLeastOne);

    // Parented to pnlTopInside, so the panel owns the button even if the layout check below fails.
    btnGotoCentralDispatch = new QToolButton(pnlTopInside);
    btnGotoCentralDispatch->setObjectName(QStringLiteral("btnGotoCentralDispatch"));
    btnGotoCentralDispatch->setDefaultAction(actGotoCentralDispatch);
    btnGotoCentralDispatch->setToolButtonStyle(Qt::ToolButtonTextOnly);

    popTransportFeatures = new QMenu(QStringLiteral("Transport Features"), this);
    popTransportFeatures->setObjectName(QStringLiteral("popTransportFeatures"));
    popTransportFeatures->setAccessibleName(QStringLiteral("Transport Features"));
    popTransportFeatures->addAction(actListWithCD);
    popTransportFeatures->addAction(actDeleteFromCD);
    popTransportFeatures->addSeparator();
    popTransportFeatures->addAction(actAssignToBuyer);

    btnTransportFeatures = new QToolButton(pnlTopInside);
    btnTransportFeatures->setObjectName(QStringLiteral("btnTransportFeatures"));
    btnTransportFeatures->setText(QStringLiteral("Transport Features"));
    btnTransportFeatures->setMenu(popTransportFeatures);
    btnTransportFeatures->setPopupMode(QToolButton::InstantPopup);
    btnTransportFeatures->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Every action of the view is also in the Action menu of the menu bar.
    mnuAction->addSeparator();
    mnuAction->addAction(actGotoCentralDispatch);
    mnuAction->addAction(actListWithCD);
    mnuAction->addAction(actDeleteFromCD);
    mnuAction->addAction(actAssignToBuyer);

    // If the panel's layout is not a QHBoxLayout, both buttons exist but are placed in no layout.
    if (auto* layout = qobject_cast<QHBoxLayout*>(pnlTopInside->layout())) {
        layout->addWidget(btnGotoCentralDispatch);
        layout->addWidget(btnTransportFeatures);
    }
}

void TfrmNeedTransport::buildFilters()
{
    PopMenu->addSeparator();
    itmLocationStateFilter =
        PopMenu->addAction(QStringLiteral("Location State..."), this, [this] { locationStateFilter(); });
    itmLocationStateFilter->setObjectName(QStringLiteral("itmLocationStateFilter"));
    itmLocationStateFilter->setStatusTip(QStringLiteral("Filter By Location of the Car"));
    itmLocationStateFilter->setToolTip(QStringLiteral("Filter By Location of the Car"));
    itmReadyToTransportFilter =
        PopMenu->addAction(QStringLiteral("Ready To Transport"), this, [this] { readyToTransportFilter(); });
    itmReadyToTransportFilter->setObjectName(QStringLiteral("itmReadyToTransportFilter"));
    itmDriverFilter = PopMenu->addAction(QStringLiteral("Driver..."), this, [this] { driverFilter(); });
    itmDriverFilter->setObjectName(QStringLiteral("itmDriverFilter"));
    // The tag stored on the item is the same constant that driverFilter uses to name its prompt
    // history section.
    itmDriverFilter->setData(kDriverFilterTag);
}

TfrmNeedTransport::~TfrmNeedTransport() = default;

// The defaults need the dataset's field names, so they are applied only while the dataset is
// active. The base's layout loading then runs after them, on top of the defaults.
void TfrmNeedTransport::LoadAllGridLayouts()
{
    if (adsMaster->isActive())
        applyDefaultColumns();
    TfrmChildCarData::LoadAllGridLayouts();
}

// Each entry has the form "FIELD|width|visible|title". With an average character width of 6, AGE
// becomes "AGE|26|1|Age" (3*6+8), and an unlisted field "notes" becomes "NOTES|60|0|".
void TfrmNeedTransport::applyDefaultColumns()
{
    // The listed columns in their order, widths in characters of the grid's font; the other fields of the
    // query stay available but hidden.
    const int charWidth = QFontMetrics(gridMain->font()).averageCharWidth();
    QStringList entries;
    QStringList listed;
    for (const Column& c : defaultColumns()) {
        entries << QStringLiteral("%1|%2|1|%3")
                       .arg(QLatin1String(c.field))
                       .arg(c.widthChars * charWidth + 8)
                       .arg(QLatin1String(c.title));
        listed << QString::fromLatin1(c.field);
    }
    // Field names are upper-cased before the lookup, because the listed names are upper-case
    // literals and the dataset may report them in another case.
    for (const QString& field : adsMaster->fieldNames())
        if (!listed.contains(field.toUpper()))
            entries << QStringLiteral("%1|%2|0|").arg(field.toUpper()).arg(10 * charWidth);
    gridMain->applyLayoutEntries(entries);
}

qint64 TfrmNeedTransport::currentCarId()
{
    // Reads the key field of the dataset's current row as text and converts it with sqlInteger.
    // During a walk the current row is the selected row being visited.
    return sqlInteger(adsMaster->fieldByName(KeyFieldName).asString());
}

bool TfrmNeedTransport::forEachSelectedShowingErrors(const QString& progress, const std::function<void()>& work)
{
    // Any std::exception from the work is shown in an error dialog and then rethrown, so
    // ForEachSelected still sees the failure. Callers use the returned flag to decide whether to
    // go on.
    return ForEachSelected(progress, true, [&work] {
        try {
            work();
        } catch (const std::exception& e) {
            DialogService::error(QString::fromUtf8(e.what()));
            throw;
        }
    });
}

void TfrmNeedTransport::actGotoCentralDispatchExecute()
{
    // The host comes from the installation INI on every call, so a changed setting takes effect
    // without reopening the view.
    const QString url = loadboard::listPageUrl(loadboard::Settings::fromIni(session()->iniPath()).webHost);
    if (url.isEmpty()) {
        DialogService::warning(QStringLiteral("The load board's web site is not configured (setting WebHost of "
                                              "section [LoadBoard] of the installation INI)."));
        return;
    }
    const UrlOpener& opener = urlOpener();
    if (opener)
        opener(QUrl(url));
    else
        QDesktopServices::openUrl(QUrl(url));
}

void TfrmNeedTransport::actListWithCDExecute()
{
    QStringList message;
    // AddLoadBoardListing appends this vehicle's lines to message. If the walk reports failure,
    // nothing is sent and no vehicle is changed.
    if (!forEachSelectedShowingErrors({}, [&] { AddLoadBoardListing(message); }))
        return;
    sendThenUpdateSelected(message, &VehicleLifecycle::listWithLoadBoard);
}

void TfrmNeedTransport::sendThenUpdateSelected(const QStringList& message, void (VehicleLifecycle::*step)(qint64))
{
    // The board is told first. Only the two results named below stop the vehicle updates; every
    // other result lets them go ahead.
    const loadboard::SendResult sent = loadboard::sendUpdate(*session(), message);
    // The vehicles change only when the board was told (or is not told from this domain).
    if (sent == loadboard::SendResult::Failed || sent == loadboard::SendResult::NotConfigured)
        return;
    VehicleLifecycle lifecycle(*session());
    // The step goes through a member pointer so listing and withdrawing share this walk. Each
    // vehicle is refreshed right after its step so the grid shows the new state.
    forEachSelectedShowingErrors({}, [&] {
        (lifecycle.*step)(currentCarId());
        RefreshCurrentRecord();
    });
}

void TfrmNeedTransport::actDeleteFromCDExecute()
{
    // Confirmed once for the whole selection, before any line is built.
    if (!DialogService::question(QStringLiteral("Really Delete these entries from Central Dispatch..."),
                                 QStringLiteral("Delete From CD...")))
        return;
    QStringList message;
    if (!forEachSelectedShowingErrors(QStringLiteral("Deleting from CD "),
                                      [&] { message << loadboard::relistLine(QString::number(currentCarId())); }))
        return;
    sendThenUpdateSelected(message, &VehicleLifecycle::withdrawFromLoadBoard);
}

void TfrmNeedTransport::actAssignToBuyerExecute()
{
    QStringList message;
    VehicleLifecycle lifecycle(*session());
    // Unlike the other actions, the step runs per vehicle before anything is sent, and the
    // confirmation is asked for each vehicle. Answering no skips only that vehicle.
    forEachSelectedShowingErrors({}, [&] {
        const qint64 carId = currentCarId();
        if (!DialogService::question(QStringLiteral("Really Assign Transport to Buyer?"),
                                     QStringLiteral("Assign To Buyer")))
            return;
        // The statement and the log line are the vehicle's step; a refused statement is shown and this
        // vehicle gets no load-board line (the walk goes on with the next one).
        try {
            lifecycle.assignToBuyer(carId);
        } catch (const std::exception& e) {
            DialogService::error(QStringLiteral("Error Handling This!\n") + QString::fromUtf8(e.what()));
            return;
        }
        RefreshCurrentRecord();
        message << loadboard::deleteLine(QString::number(carId));
    });
    // Sent after the walk, whatever the walk returned. The message holds lines only for vehicles
    // whose assignment succeeded.
    SendLoadBoardUpdate(message);
}

void TfrmNeedTransport::locationStateFilter()
{
    // The unique_ptr frees the dialog on every return path, including the error path.
    std::unique_ptr<TdlgFilter> dlg(newFilterDialog());
    try {
        dlg->preparePage(TdlgFilter::LookupValue, QStringLiteral("State Filter"), QStringLiteral("From State"));
        // The lookup returns the state abbreviation as the key and the state name as the displayed
        // text.
        dlg->setLookupSql(QStringLiteral("Select Abbreviation As Key, State As Display from State Order By Display"));
        if (dlg->run() != QDialog::Accepted)
            return;
    } catch (const HbError& e) {
        DialogService::error(e.message(), {}, this);
        return;
    }
    // Filters on the chosen abbreviation, compared to Location_StateCode without regard to case.
    ApplyFilter(QStringLiteral("Location_StateCode"), dlg->key(), {}, 1, CarFilter::EqualsIgnoringCase);
}

void TfrmNeedTransport::driverFilter()
{
    // The menu item's text serves as both the prompt caption and the title.
    const QString caption = itmDriverFilter->text();
    const std::optional<QString> driver =
        TdlgMRUPrompt::prompt(QStringLiteral("Enter ") + caption, caption,
                              QStringLiteral("Driver") + QString::number(kDriverFilterTag), {}, this);
    // An empty optional means the prompt was cancelled, and the filter is left as it is.
    if (!driver)
        return;
    // Leading and trailing blanks are trimmed, then the driver text is matched as a substring of
    // TRANSPORTASSIGNED_DESC.
    ApplyFilter(QStringLiteral("TRANSPORTASSIGNED_DESC"), driver->trimmed(), {}, 1, CarFilter::Contains);
}

void TfrmNeedTransport::readyToTransportFilter()
{
    // Rows with an amount: the amount's text differs from the empty text.
    ApplyFilter(QStringLiteral("TRANSPORT_AMT"), QString(), QStringLiteral("Ready To Transport"), 0,
                CarFilter::Differs);
}

} // namespace hb
