// The codes that the status columns of the vehicle record hold, and the texts the program shows for them.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace hb::vehicle {

// CLOSED
inline constexpr int kClosedOpen = 0;      // listed in the stage views
inline constexpr int kClosedCompleted = 3; // "Mark Completed": kept out of the other stage views
inline constexpr int kClosedNoSale = 99;   // closed without sale: SALE_USER = the seller, SALE_PRICE = 0

// QA_STATUS (NULL reads as unspecified)
inline constexpr int kQaUnspecified = 0;
inline constexpr int kQaNeedsQa = 1;
inline constexpr int kQaPassed = 2;
inline constexpr int kQaFailed = 3;
inline constexpr int kQaPhotosOnly = 4;
inline constexpr int kQaDataOnly = 5;
inline constexpr int kQaReviewOnly = 6;
inline constexpr int kQaHold = 7;

// STATUS_UNAWARDED: the call flag of an auction that closed below its reserve.
inline constexpr int kCallFlagNone = 0;
inline constexpr int kCallFlagBuyer = 1;  // buyer to call
inline constexpr int kCallFlagSeller = 2; // seller to call
inline constexpr int kCallFlagRed = 4;    // red flag

// STATUS_UNPAID
inline constexpr int kUnpaidNormal = 0;
inline constexpr int kUnpaidNeedsReselling = 2; // the first buyer refused or failed to pay

// STATUS_AWAITINGTITLE: 99 holds the title; any other value does not.
inline constexpr int kTitleOnHold = 99;
inline constexpr int kTitleNotOnHold = 0;

// TRANSPORTERID (NULL: no transport decision yet; equal to SALE_USER: the buyer moves it himself).
inline constexpr int kTransporterLoadBoard = 0;
inline constexpr int kTransporterDriver = -1; // TRANSPORTASSIGNED_DESC names the driver or company

// TRANSPORTSTATUS 1..4, FLOODLEVEL 0..5
inline constexpr int kTransportInOp = 1;
inline constexpr int kTransportLotDrive = 2;
inline constexpr int kTransportDrives = 3;
inline constexpr int kTransportUnknown = 4;
inline constexpr int kFloodLevelNone = 0;
inline constexpr int kFloodLevelOverDash = 5;

// LOTSTATUS and MILEAGEUNITS values
inline constexpr const char* kLotStatusClosed = "Closed";
inline constexpr const char* kLotStatusLive = "Live";
inline constexpr const char* kLotStatusSealed = "Sealed";
inline constexpr const char* kLotStatusNoReserve = "No Reserve";
QStringList lotStatuses();
QStringList mileageUnits();

// What a TRANSPORTERID means for a vehicle with the given buyer.
enum class TransportDecision
{
    None,       // NULL
    LoadBoard,  // 0
    Driver,     // -1
    BuyerMoves, // the buyer's user ID ("CPU")
    Other       // any other value
};
TransportDecision transportDecision(std::optional<qint64> transporterId, std::optional<qint64> saleUser);

// Texts of the codes. Codes outside the lists give an empty text; a missing QA status reads "Unspecified".
QString qaStatusText(std::optional<int> code);
QString transportStatusText(int code);
QString floodLevelText(int code);
QString callFlagText(int code);
QString closedText(int code);
QString unpaidText(int code);
QString titleHoldText(int code);
// The lists as the pick lists show them, in code order (QA from 0, transport from 1, flood from 0).
QStringList qaStatusTexts();
QStringList transportStatusTexts();
QStringList floodLevelTexts();

} // namespace hb::vehicle
