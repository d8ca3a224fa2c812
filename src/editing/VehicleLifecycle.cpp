/*
 * Carries out each step of a vehicle's lifecycle against the database session. Most steps build
 * one or more SQL statements and send them through run, and a few call server procedures through
 * StoredProc. Statements are built with the helpers at the top, which render ID lists, C-locale
 * dates and amounts, and with the session's sqlQuote for texts. Log lines go either through the
 * session's trackingLog or through explicit inserts into Tracking_Log and Users_Log that carry the
 * current user from cwUser(). Only setCallFlag, setTitleHold and cancelShippingLabel send their
 * own commit.
 */
#include "VehicleLifecycle.h"

#include "VehicleCodes.h"

#include "platform/middleware/HbError.h"
#include "platform/middleware/StoredProc.h"
#include "session/DMainBASE.h"
#include "session/SqlText.h"
#include "shell/TcwUser.h"

#include <QLocale>
#include <QStringList>

namespace hb {

namespace {

using wire::ParamDirection;

// Renders the IDs as a comma-separated list for an "in (...)" clause, so 12, 15, 40 gives
// "12,15,40". Every caller returns early on an empty list, since "in ()" is not valid SQL.
QString idList(const QList<qint64>& carIds)
{
    QStringList ids;
    ids.reserve(carIds.size());
    for (qint64 id : carIds)
        ids << QString::number(id);
    return ids.join(u',');
}

// Date texts in the English month names that To_Date(... 'MON' ...) reads, whatever the desktop's locale.
QString dayMonthYearTime(const QDateTime& value)
{
    // The 24-hour HH pattern lines up with HH24 in the To_Date masks of the statements.
    return QLocale::c().toString(value, QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
}

QString dayMonthYear(const QDate& value)
{
    return QLocale::c().toString(value, QStringLiteral("dd-MMM-yyyy"));
}

QString isoDateTime(const QDateTime& value)
{
    // The pattern holds only numeric fields, so the locale does not matter here. This text goes to
    // the auction procedure's date parameters, not into SQL.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The names that some log lines carry lose both kinds of quote first (as the lists have always done).
QString withoutQuotes(QString text)
{
    text.remove(u'"');
    text.remove(u'\'');
    return text;
}

QString amountText(double value)
{
    // Gives the shortest text that reads back as the same double, so logged amounts carry no
    // padding zeros.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

VehicleLifecycle::VehicleLifecycle(TdmMainBASE& session) : m_session(session) {}

void VehicleLifecycle::run(const QString& sql)
{
    // Every SQL statement of this class goes through this single call to the session.
    m_session.execute(sql);
}

void VehicleLifecycle::log(qint64 carId, const QString& text)
{
    // Logs through the session's own tracking-log call with an empty second argument, unlike the
    // steps that insert into Tracking_Log themselves.
    m_session.trackingLog(carId, {}, text);
}

qint64 VehicleLifecycle::newCarId()
{
    // Takes the next value of seq_cars as text. Each call uses up a sequence number, whether or
    // not a vehicle is later saved with it.
    const QString id = m_session.rowAsText(QStringLiteral("select seq_cars.nextval nextid from dual"));
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // Empty or non-numeric text from the query becomes HbError instead of a zero ID.
    if (!ok)
        throw HbError(QStringLiteral("No vehicle number from the sequence seq_cars"));
    return value;
}

void VehicleLifecycle::commit()
{
    run(QStringLiteral("commit"));
}

// ---------------------------------------------------------------------------------------------- Auction

void VehicleLifecycle::setQuickSalePrice(qint64 carId, const QString& typed)
{
    // Blank or whitespace-only input leaves the stored price untouched and sends nothing.
    if (typed.trimmed().isEmpty())
        return;
    // The typed text is parsed by sqlNumber. A zero result writes null rather than 0, and any
    // other value is written in sqlNumberText's form, never as typed.
    if (sqlNumber(typed) != 0)
        run(QStringLiteral("update cars set quicksale_price=%1 where carid=%2").arg(sqlNumberText(typed)).arg(carId));
    else
        run(QStringLiteral("update cars set quicksale_price=null where carid=%1").arg(carId));
}

VehicleLifecycle::ProcResult VehicleLifecycle::startAuction(qint64 carId, const QDateTime& open, const QDateTime& close,
                                                            const QString& reserve, const QString& bidIncrement,
                                                            const QString& comment)
{
    // All values travel as procedure parameters, so nothing here is formatted into SQL. RMSG and
    // RRETVAL are read back after exec.
    StoredProc proc(m_session.socket(), QStringLiteral("CARROWEN.USP_CW_START_AUCTION"));
    proc.param(QStringLiteral("ACARID")).setInteger(carId);
    proc.param(QStringLiteral("ALOTOPENDATETIME_YYYYMMDD_HH")).setString(isoDateTime(open));
    proc.param(QStringLiteral("ALOTCLOSEDATETIME_YYYYMMDD_HH")).setString(isoDateTime(close));
    // The status is always "Live", the same text as kLotStatusLive.
    proc.param(QStringLiteral("ALOTSTATUS")).setString(QStringLiteral("Live"));
    proc.param(QStringLiteral("ALOTRESERVEPRICE")).setString(reserve);
    proc.param(QStringLiteral("ALOTBIDINCREMENT")).setString(bidIncrement);
    proc.param(QStringLiteral("AUSERID")).setInteger(cwUser().cwUserId());
    proc.param(QStringLiteral("AUSERNAME")).setString(cwUser().userName());
    proc.param(QStringLiteral("ALOGMSG")).setString(comment);
    proc.param(QStringLiteral("RMSG"), ParamDirection::Out);
    proc.param(QStringLiteral("RRETVAL"), ParamDirection::Out);
    proc.exec();
    const ParamItem& retVal = proc.paramByName(QStringLiteral("RRETVAL"));
    // A null return value counts as 0, which is not negative and so not a refusal under the
    // ProcResult rule. The message is returned as is.
    return {retVal.isNull() ? 0 : int(retVal.asInteger()), proc.paramByName(QStringLiteral("RMSG")).asString()};
}

void VehicleLifecycle::resetAuction(qint64 carId, const QString& comment)
{
    StoredProc proc(m_session.socket(), QStringLiteral("CARROWEN.USP_CW_RESET_CAR"));
    proc.param(QStringLiteral("ACARID")).setInteger(carId);
    proc.param(QStringLiteral("AUSERID")).setInteger(cwUser().cwUserId());
    proc.param(QStringLiteral("SUSERNAME")).setString(cwUser().userName());
    // Nothing is read back from this procedure, unlike startAuction.
    proc.param(QStringLiteral("SMSG")).setString(QStringLiteral("Reset: ") + comment);
    proc.exec();
}

void VehicleLifecycle::moveAuctionClose(const QList<qint64>& carIds, const QDateTime& close)
{
    if (carIds.isEmpty())
        return;
    // A single statement moves the close of every listed vehicle, and To_Date reads the C-locale
    // text built by dayMonthYearTime.
    run(QStringLiteral("Update Cars set LotCloseDateTime=To_Date('%1','DD-MON-YYYY HH24:MI:SS') where carId in (%2)")
            .arg(dayMonthYearTime(close), idList(carIds)));
}

void VehicleLifecycle::rerunAuction(const QList<qint64>& carIds, const QDateTime& close, PhysicalAuction physical,
                                    const QDate& physicalDate)
{
    if (carIds.isEmpty())
        return;
    QString physicalPart;
    // Keep assigns the column to itself, so the %1 slot always holds a valid assignment and the
    // column list stays well formed. SetDate uses only the date part.
    switch (physical) {
    case PhysicalAuction::SetDate:
        physicalPart =
            QStringLiteral("next_physical_auction_date=to_date('%1','DD-MON-YYYY')").arg(dayMonthYear(physicalDate));
        break;
    case PhysicalAuction::Keep:
        physicalPart = QStringLiteral("next_physical_auction_date = next_physical_auction_date");
        break;
    case PhysicalAuction::Clear:
        physicalPart = QStringLiteral("next_physical_auction_date = null");
        break;
    }
    // Puts each vehicle back on a live auction, active and open. It clears the close, approval and
    // sale fields and the sale user, and resets bidaggressive to 0.
    run(QStringLiteral("  update cars set     active=1,closed=0,closed_date=null,closed_desc=null,lotstatus='Live',  "
                       "   date_saleapproved=null,sale_date=null,sale_price=null,sale_user=null,     bidaggressive=0, "
                       "    %1, lotclosedatetime=to_date('%2','DD-MON-YYYY HH24:MI:SS')   where carId in (%3) ")
            .arg(physicalPart, dayMonthYearTime(close), idList(carIds)));
}

void VehicleLifecycle::closeWithoutSale(qint64 carId, const QString& organization, double salePrice, qint64 saleUser,
                                        const QString& reason)
{
    // Copies the row's own USERID column into SALE_USER, sets CLOSED to kClosedNoSale and zeroes
    // every invoice fee. The saleUser argument is used only for the Users_Log line below.
    run(QStringLiteral("Update Cars Set   LOTSTATUS           = 'Closed',   ACTIVE              = 0,   SALE_PRICE "
                       "         = 0,   SALE_DATE           = Null,   DATE_SALEAPPROVED   = current_date,   SALE_USER "
                       "          = USERID,   CLOSED              = 99,   QUICKSALE_DATE      = null,   "
                       "BUYERINVOICE_FEE    = 0,   AUCTIONINVOICE_FEE  = 0,   SELLERINVOICE_FEE   = 0,   "
                       "NETWORKINVOICE_FEE  = 0 Where CarID=") +
        QString::number(carId));
    const TcwUser& user = cwUser();
    const QString cleanReason = withoutQuotes(reason);
    // One insert template serves both vehicle log lines. The user name is quoted but, unlike the
    // organization and reason, keeps its quote characters.
    const QString carLog = QStringLiteral("Insert Into Tracking_Log   (CARID,USERID,ADDED_DATE,USERNAME,CMTS) Values   "
                                          "(%1,%2,current_date,%3,%4)");
    // The last arg call fills %3 and %4 in one pass, so a percent sign inside the quoted texts is
    // not taken for a placeholder.
    run(carLog.arg(carId).arg(user.id()).arg(sqlQuote(user.userName()),
                                             sqlQuote(QStringLiteral("No Sale For: ") + withoutQuotes(organization) +
                                                      QStringLiteral(" Amount ") + amountText(salePrice))));
    run(carLog.arg(carId).arg(user.id()).arg(sqlQuote(user.userName()),
                                             sqlQuote(QStringLiteral("No Sale Notes: ") + cleanReason)));
    // The reason is also logged against the buyer's user record, tagged with the vehicle number.
    run(QStringLiteral("Insert Into Users_Log   (USERID,USERNAMEID,ADDED_DATE,USERNAME,CMTS) Values   "
                       "(%1,%2,current_date,%3,%4)")
            .arg(saleUser)
            .arg(user.id())
            .arg(sqlQuote(user.userName()),
                 sqlQuote(QStringLiteral("No Sale Notes for #%1: ").arg(carId) + cleanReason)));
}

void VehicleLifecycle::setCallFlag(qint64 carId, int flag)
{
    // The flag goes in as given and is committed at once, unlike most steps here.
    run(QStringLiteral("Update Cars Set Status_UnAwarded=%1 where CarId=%2").arg(flag).arg(carId));
    commit();
}

void VehicleLifecycle::logNegotiation(qint64 carId, Negotiation kind, const QString& answer)
{
    // Each kind only picks the log prefix; nothing is written to the vehicle row.
    switch (kind) {
    case Negotiation::CalledBuyer:
        return log(carId, QStringLiteral("Negotiation, Called Buyer: ") + answer);
    case Negotiation::CalledSeller:
        return log(carId, QStringLiteral("Negotiation, Called Seller: ") + answer);
    case Negotiation::RedFlag:
        return log(carId, QStringLiteral("Negotiation, Red Flag: ") + answer);
    }
}

void VehicleLifecycle::awardCar(qint64 carId)
{
    // The procedure gets the user's full name, not the login name used in the SQL log lines.
    StoredProc proc(m_session.socket(), QStringLiteral("USP_HB_AWARD_CAR"));
    proc.param(QStringLiteral("ACARID")).setInteger(carId);
    proc.param(QStringLiteral("AUSERNAME")).setString(cwUser().fullName());
    proc.exec();
}

// ------------------------------------------------------------------------------------- Sale and payment

void VehicleLifecycle::invoiceBuyers(const QList<qint64>& carIds)
{
    if (carIds.isEmpty())
        return;
    // The invoice date is truncated to the day, and the description is a fixed text.
    run(QStringLiteral("Update Cars Set   BuyerInvoice_Date=Trunc(current_date),   BuyerInvoice_Desc='Haulbook' Where "
                       "CarID in (") +
        idList(carIds) + QStringLiteral(")"));
}

void VehicleLifecycle::setRefusedToPay(qint64 carId, bool refused)
{
    // A refusal maps to kUnpaidNeedsReselling (2), otherwise kUnpaidNormal (0), and the log text
    // follows the same choice.
    const int status = refused ? vehicle::kUnpaidNeedsReselling : vehicle::kUnpaidNormal;
    run(QStringLiteral("Update cars Set Status_UnPaid=%1 where CarId=%2").arg(status).arg(carId));
    run(QStringLiteral("Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values "
                       "(%1,%2,current_date,%3,%4)")
            .arg(carId)
            .arg(cwUser().id())
            .arg(sqlQuote(cwUser().userName()),
                 sqlQuote(refused ? QStringLiteral("Original Buyer Refuses to Pay on time.  Needs Reselling")
                                  : QStringLiteral("Status Reset to Normal.  Does NOT Need Reselling"))));
}

void VehicleLifecycle::resell(qint64 carId, qint64 firstBuyer, const QString& firstOrganization, qint64 firstPrice)
{
    // Clearing the invoice date and setting Status_UNPAID back to 0 undoes what invoiceBuyers and
    // setRefusedToPay set, so the vehicle can be invoiced again.
    run(QStringLiteral("Update cars Set BUYERINVOICE_DATE=Null, Status_UNPAID=0 Where CarID=") +
        QString::number(carId));
    // The organization is stripped once and used in both log lines.
    const QString organization = withoutQuotes(firstOrganization);
    run(QStringLiteral("Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values (%1,   %2,    "
                       "current_date, %3, %4)")
            .arg(carId)
            .arg(cwUser().id())
            .arg(sqlQuote(cwUser().userName()),
                 sqlQuote(QStringLiteral("Resold Vehicle.  Originally: ") + organization + QStringLiteral(" for ") +
                          QString::number(firstPrice))));
    // The first buyer's own user log records the resale as well, with the vehicle number.
    run(QStringLiteral("Insert Into Users_Log (USERID,USERNAMEID,ADDED_DATE,USERNAME,CMTS) Values (%1,   %2,    "
                       "current_date, %3, %4)")
            .arg(firstBuyer)
            .arg(cwUser().id())
            .arg(sqlQuote(cwUser().userName()), sqlQuote(QStringLiteral("Resold Vehicle.  #") + QString::number(carId) +
                                                         QStringLiteral("Originally: ") + organization +
                                                         QStringLiteral(" for ") + QString::number(firstPrice))));
}

void VehicleLifecycle::releaseCar(qint64 carId)
{
    StoredProc proc(m_session.socket(), QStringLiteral("USP_HB_RELEASE_CAR"));
    proc.param(QStringLiteral("ACARID")).setInteger(carId);
    // Passes the full name here too, as awardCar does.
    proc.param(QStringLiteral("AUSERNAME")).setString(cwUser().fullName());
    proc.exec();
}

// -------------------------------------------------------------------------------------------- Transport

void VehicleLifecycle::listWithLoadBoard(qint64 carId)
{
    // TRANSPORTERID 0 is kTransporterLoadBoard, which transportDecision reads as LoadBoard.
    run(QStringLiteral("update cars set TRANSPORTERID=0 where carid=%1").arg(carId));
    logLoadBoardListing(carId);
}

void VehicleLifecycle::withdrawFromLoadBoard(qint64 carId)
{
    // Null returns the vehicle to TransportDecision::None.
    run(QStringLiteral("update cars set TRANSPORTERID=null where carid=%1").arg(carId));
    log(carId, QStringLiteral("Deleted From Central Dispatch (CD)..."));
}

void VehicleLifecycle::logLoadBoardListing(qint64 carId)
{
    log(carId, QStringLiteral("Listed with Central Dispatch (CD)..."));
}

void VehicleLifecycle::assignToBuyer(qint64 carId)
{
    // TRANSPORTERID takes the row's own SALE_USER, the value transportDecision reads as
    // BuyerMoves.
    run(QStringLiteral("Update Cars Set  TRANSPORTASSIGNED_DATE=Trunc(current_date),  TRANSPORTASSIGNED_DESC='Buyer',  "
                       "TRANSPORTERID=SALE_USER Where CarID=%1")
            .arg(carId));
    log(carId, QStringLiteral("Marked for Customer Pickup!"));
}

void VehicleLifecycle::assignToDriver(qint64 carId, const QString& driver)
{
    // The driver text is quoted into TRANSPORTASSIGNED_DESC and logged unquoted; -1 is
    // kTransporterDriver.
    run(QStringLiteral("Update Cars Set  TRANSPORTASSIGNED_DATE=Trunc(current_date),  TRANSPORTASSIGNED_DESC=") +
        sqlQuote(driver) + QStringLiteral(", ") + QStringLiteral(" TRANSPORTERID=-1") +
        QStringLiteral("Where CarID=%1").arg(carId));
    log(carId, QStringLiteral("Marked for Driver Pickup: ") + driver);
}

void VehicleLifecycle::cancelTransportAssignment(qint64 carId)
{
    // Besides the transport fields, this reopens the vehicle (CLOSED 0) and clears its received
    // and delivered dates.
    run(QStringLiteral("Update Cars Set  CLOSED=0,  Closed_date=Null,  TRANSPORTASSIGNED_DATE=Null,  "
                       "TRANSPORTASSIGNED_DESC=Null,  TRANSPORTERID=Null,  VEHICLERECEIVED_DATE=Null,  "
                       "VEHICLEDELIVERED_DATE=Null Where CarID=%1")
            .arg(carId));
    log(carId, QStringLiteral("Cancelled the pickup assignment"));
}

// --------------------------------------------------------------------------------- Titles and completion

void VehicleLifecycle::setTitleHold(qint64 carId, bool hold, const QString& reason)
{
    // Writes 99 or 0 according to the title-hold codes. The reason goes into the log, and the step
    // is committed at once.
    run(QStringLiteral("Update Cars Set Status_AwaitingTitle=%1 Where CarID=%2")
            .arg(hold ? vehicle::kTitleOnHold : vehicle::kTitleNotOnHold)
            .arg(carId));
    log(carId, (hold ? QStringLiteral("Title Held: ") : QStringLiteral("Title UnHeld: ")) + reason);
    commit();
}

void VehicleLifecycle::markTitlesSent(const QList<qint64>& carIds, const QString& tracking, const QDate& sent)
{
    // The date is formatted MM/dd/yyyy to match the TO_DATE mask. It holds only digits, so the
    // locale has no effect.
    const QString date = sent.toString(QStringLiteral("MM/dd/yyyy"));
    // Sends one statement per vehicle; an empty list simply sends nothing.
    for (qint64 carId : carIds)
        run(QStringLiteral("Update Cars Set TitleSent_Date=TO_DATE('%1', 'MM/DD/YYYY'), TitleTrackNum=%2 Where "
                           "CarID=%3")
                .arg(date, sqlQuote(tracking), QString::number(carId)));
}

void VehicleLifecycle::markShipmentSent(const QList<qint64>& carIds, const QString& tracking, qint64 saleUser,
                                        qint64 titleAddressId)
{
    if (carIds.isEmpty())
        return;
    // Only rows whose sale user and title address both match are touched, so listed vehicles of
    // another buyer or address keep their title fields.
    run(QStringLiteral("update cars set   titletracknum = %1,   titlesent_date = current_date where carid in (%2) and "
                       "sale_user=%3 and title_address_id=%4 ")
            .arg(sqlQuote(tracking), idList(carIds), QString::number(saleUser), QString::number(titleAddressId)));
}

void VehicleLifecycle::markShipmentVehicleSent(const QList<qint64>& carIds, qint64 carId, const QString& tracking)
{
    if (carIds.isEmpty())
        return;
    // The row must both be in the list and equal carId, so a carId outside carIds updates nothing.
    run(QStringLiteral("update cars set   titletracknum = %1,   titlesent_date = current_date where carid in (%2) and "
                       "carid=%3 ")
            .arg(sqlQuote(tracking), idList(carIds), QString::number(carId)));
}

void VehicleLifecycle::cancelShippingLabel(const QString& tracking)
{
    // Matches by tracking text, not by ID. Every vehicle carrying that text is reopened and loses
    // its sent date and tracking number, and then the step commits.
    run(QStringLiteral("update cars set closed = 0, closed_date = null, titletracknum = null, titlesent_date = null "
                       "where titletracknum = %1")
            .arg(sqlQuote(tracking)));
    commit();
}

void VehicleLifecycle::markCompleted(qint64 carId)
{
    // 3 is kClosedCompleted.
    run(QStringLiteral("Update Cars Set Closed=3 Where CarID=") + QString::number(carId));
}

void VehicleLifecycle::reopen(qint64 carId)
{
    // 0 is kClosedOpen. Only CLOSED changes; the sale and transport fields stay as they are.
    run(QStringLiteral("Update Cars Set Closed=0 Where CarID=") + QString::number(carId));
}

// ------------------------------------------------------------------------------------------------ Flags

void VehicleLifecycle::startArbitration(qint64 carId, std::optional<int> priority,
                                        const std::optional<QString>& comments)
{
    // Priority and description are used only when both are given. With either one missing,
    // priority 1 and a null description are written.
    const QString extra =
        priority && comments
            ? QStringLiteral(",arb_priority=%1, arb_desc=%2").arg(QString::number(*priority), sqlQuote(*comments))
            : QStringLiteral(",arb_priority=%1, arb_desc=null").arg(1);
    run(QStringLiteral("Update Cars Set arb_start_date=%1, arb_end_date=%2 %3 Where CarID=%4")
            .arg(QStringLiteral("Trunc(current_date)"), QStringLiteral("null"), extra, QString::number(carId)));
    // The log row's user name is the literal 'SYSTEM', and the acting user's name goes into the
    // comment instead.
    run(QStringLiteral("insert into tracking_log (carid, userid, added_date, username, cmts) values (%1, %2, "
                       "current_date, 'SYSTEM', %3)")
            .arg(carId)
            .arg(cwUser().id())
            .arg(sqlQuote(QStringLiteral("Arbitration started by ") + cwUser().userName())));
}

void VehicleLifecycle::closeArbitration(qint64 carId)
{
    // arb_start_date is assigned to itself so the start is kept, and the %3 slot is filled with an
    // empty text.
    run(QStringLiteral("Update Cars Set arb_start_date=%1, arb_end_date=%2 %3 Where CarID=%4")
            .arg(QStringLiteral("arb_start_date"), QStringLiteral("trunc(current_date)"), QString(),
                 QString::number(carId)));
    run(QStringLiteral("insert into tracking_log (carid, userid, added_date, username, cmts) values (%1, %2, "
                       "current_date, 'SYSTEM', %3)")
            .arg(carId)
            .arg(cwUser().id())
            .arg(sqlQuote(QStringLiteral("Arbitration  ended  by ") + cwUser().userName())));
}

void VehicleLifecycle::setNeedsAttention(qint64 carId, bool on, const QString& reason)
{
    // The flag is 1 or 0, and the log prefix says whether it was set or cleared.
    run(QStringLiteral("Update Cars Set NEEDS_ATTENTION=%1 where carid=%2").arg(on ? 1 : 0).arg(carId));
    run(QStringLiteral("insert into tracking_log   (CarID,ADDED_DATE,USERNAME,UserID,CMTS) values   "
                       "(%1,current_date,%2,%3,%4) ")
            .arg(QString::number(carId), sqlQuote(cwUser().userName()), QString::number(cwUser().id()),
                 sqlQuote((on ? QStringLiteral("ATTN: ") : QStringLiteral("ATTN CLEARED: ")) + reason)));
}

} // namespace hb
