// The steps of a vehicle's life as the actions of the lists record them: one function per step, each
// sending the step's statement through the session's statement call (or calling the step's server
// procedure), then "commit" where the step needs it and the step's line in the vehicle's log.
//
// Values never go into a statement as typed: IDs and flags are formatted from numbers, texts are quoted
// with apostrophes doubled, dates are formatted by the program and typed amounts are parsed first.
// Server errors raise HbError; steps already sent stay done (there is no transaction around a step).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace hb {

class TdmMainBASE;

class VehicleLifecycle
{
public:
    explicit VehicleLifecycle(TdmMainBASE& session);

    // A new vehicle's number from the sequence seq_cars.
    qint64 newCarId();
    // The separate "commit" statement of the steps that are followed by one.
    void commit();

    // ---- Auction
    // Quick-sale price typed in the Start Auction dialog: blank keeps the price, zero clears it, another
    // number sets it; text that is not a number raises HbError before anything is sent.
    void setQuickSalePrice(qint64 carId, const QString& typed);
    struct ProcResult
    {
        int retVal = 0; // negative: refused
        QString message;
    };
    // Puts the vehicle on auction with the status "Live"; reserve and increment are the texts typed.
    ProcResult startAuction(qint64 carId, const QDateTime& open, const QDateTime& close, const QString& reserve,
                            const QString& bidIncrement, const QString& comment);
    // Stops the vehicle's auction and keeps its outcome so it can run again ("Reset: " + comment).
    void resetAuction(qint64 carId, const QString& comment);
    // New close of live auctions.
    void moveAuctionClose(const QList<qint64>& carIds, const QDateTime& close);
    // Reruns or reopens auctions with a new close; the next physical auction date is set, kept or cleared.
    enum class PhysicalAuction
    {
        SetDate,
        Keep,
        Clear
    };
    void rerunAuction(const QList<qint64>& carIds, const QDateTime& close, PhysicalAuction physical,
                      const QDate& physicalDate = {});
    // Closes without sale: the seller becomes the sale user. Logs the buyer and price it had and the
    // reason on the vehicle, and the reason on the buyer (saleUser) as well.
    void closeWithoutSale(qint64 carId, const QString& organization, double salePrice, qint64 saleUser,
                          const QString& reason);
    // The call flag of an unawarded vehicle (0, 1, 2 or 4), then "commit".
    void setCallFlag(qint64 carId, int flag);
    enum class Negotiation
    {
        CalledBuyer,
        CalledSeller,
        RedFlag
    };
    // The log line of a call note ("Negotiation, Called Buyer: " + answer, ...).
    void logNegotiation(qint64 carId, Negotiation kind, const QString& answer);
    // Awards the vehicle to its high bidder (procedure, with the user's full name).
    void awardCar(qint64 carId);

    // ---- Sale and payment
    void invoiceBuyers(const QList<qint64>& carIds);
    // Marks (true) or clears (false) "the buyer refused to pay; needs reselling", with its log line.
    void setRefusedToPay(qint64 carId, bool refused);
    // After the resale dialog: the buyer invoice is made again; logs the first buyer and price on the
    // vehicle and on the first buyer.
    void resell(qint64 carId, qint64 firstBuyer, const QString& firstOrganization, qint64 firstPrice);
    // Records the release to the buyer (procedure, with the user's full name).
    void releaseCar(qint64 carId);

    // ---- Transport
    void listWithLoadBoard(qint64 carId);
    void withdrawFromLoadBoard(qint64 carId);
    void assignToBuyer(qint64 carId);
    void assignToDriver(qint64 carId, const QString& driver);
    // Back to "needs transport": the assignment, pickup and delivery are cleared.
    void cancelTransportAssignment(qint64 carId);
    // The log line written after the load board was told about the vehicle again.
    void logLoadBoardListing(qint64 carId);

    // ---- Titles and completion
    void setTitleHold(qint64 carId, bool hold, const QString& reason);
    // Label run: every vehicle of the label gets the sent date and tracking text.
    void markTitlesSent(const QList<qint64>& carIds, const QString& tracking, const QDate& sent);
    // Shipments: the vehicles of one buyer and title address, or one vehicle of the shipment.
    void markShipmentSent(const QList<qint64>& carIds, const QString& tracking, qint64 saleUser, qint64 titleAddressId);
    void markShipmentVehicleSent(const QList<qint64>& carIds, qint64 carId, const QString& tracking);
    // Every vehicle of the label with exactly this tracking text is reset, then "commit".
    void cancelShippingLabel(const QString& tracking);
    void markCompleted(qint64 carId);
    void reopen(qint64 carId);

    // ---- Flags
    // Starts an arbitration today (priority and description when the list has them, else 1 and none).
    void startArbitration(qint64 carId, std::optional<int> priority = {}, const std::optional<QString>& comments = {});
    void closeArbitration(qint64 carId);
    void setNeedsAttention(qint64 carId, bool on, const QString& reason);

private:
    void run(const QString& sql);
    void log(qint64 carId, const QString& text);

    TdmMainBASE& m_session;
};

} // namespace hb
