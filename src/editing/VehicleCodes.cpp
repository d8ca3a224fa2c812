/*
 * Turns the numeric codes of the vehicle record's status columns into display texts, and supplies
 * the pick-list texts and the fixed lot-status and mileage-unit values. The list-based lookups
 * index a translated list by the code minus the list's first code. The sparse codes go through
 * switches instead. transportDecision classifies a transporter ID against the sale user.
 */
#include "VehicleCodes.h"

#include <QCoreApplication>

namespace hb::vehicle {

namespace {

// Translations are looked up under the context "hb::vehicle", so the translation files must carry
// these texts under that context.
QString tr(const char* text)
{
    return QCoreApplication::translate("hb::vehicle", text);
}

QString fromList(const QStringList& texts, int code, int first)
{
    // The list position is the code's offset from the list's first code. Transport code 3 with
    // first code 1 gives index 2, "Drives", while code 0 gives -1 and so an empty text.
    const int i = code - first;
    return i >= 0 && i < texts.size() ? texts.at(i) : QString();
}

} // namespace

QStringList lotStatuses()
{
    return {QLatin1String(kLotStatusClosed), QLatin1String(kLotStatusLive), QLatin1String(kLotStatusSealed),
            QLatin1String(kLotStatusNoReserve)};
}

QStringList mileageUnits()
{
    return {QStringLiteral("Kilometers"), QStringLiteral("Miles"), QStringLiteral("TMU")};
}

TransportDecision transportDecision(std::optional<qint64> transporterId, std::optional<qint64> saleUser)
{
    if (!transporterId)
        return TransportDecision::None;
    // A buyer's own user ID is never 0 or -1, so the buyer test can come first.
    if (saleUser && *transporterId == *saleUser)
        return TransportDecision::BuyerMoves;
    if (*transporterId == kTransporterLoadBoard)
        return TransportDecision::LoadBoard;
    if (*transporterId == kTransporterDriver)
        return TransportDecision::Driver;
    return TransportDecision::Other;
}

QStringList qaStatusTexts()
{
    return {tr("Unspecified"), tr("Needs QA"),  tr("Passed QA"),   tr("Failed"),
            tr("Photos Only"), tr("Data Only"), tr("Review Only"), tr("Hold")};
}

QStringList transportStatusTexts()
{
    return {tr("In-Op"), tr("Lot Drive"), tr("Drives"), tr("Unknown")};
}

QStringList floodLevelTexts()
{
    return {tr("0 - None N/A"),    tr("1 - Floor"),       tr("2 - Bottom Seat"),
            tr("3 - Bottom Dash"), tr("4 - Middle Dash"), tr("5 - Over Dash")};
}

QString qaStatusText(std::optional<int> code)
{
    // A missing code is read as kQaUnspecified, which lands on index 0, "Unspecified".
    return fromList(qaStatusTexts(), code.value_or(kQaUnspecified), kQaUnspecified);
}

QString transportStatusText(int code)
{
    return fromList(transportStatusTexts(), code, kTransportInOp);
}

QString floodLevelText(int code)
{
    return fromList(floodLevelTexts(), code, kFloodLevelNone);
}

QString callFlagText(int code)
{
    switch (code) {
    case kCallFlagNone:
        return tr("No Call Flag");
    case kCallFlagBuyer:
        return tr("Buyer to Call");
    case kCallFlagSeller:
        return tr("Seller to Call");
    case kCallFlagRed:
        return tr("Red Flag");
    default:
        return {};
    }
}

QString closedText(int code)
{
    switch (code) {
    case kClosedOpen:
        return tr("Open");
    case kClosedCompleted:
        return tr("Completed");
    case kClosedNoSale:
        return tr("No Sale");
    default:
        return {};
    }
}

QString unpaidText(int code)
{
    switch (code) {
    case kUnpaidNormal:
        return tr("Normal");
    case kUnpaidNeedsReselling:
        return tr("Needs Reselling");
    default:
        return {};
    }
}

QString titleHoldText(int code)
{
    // Only 99 counts as held; every other value, not just 0, shows "Not on Hold".
    return code == kTitleOnHold ? tr("On Hold") : tr("Not on Hold");
}

} // namespace hb::vehicle
