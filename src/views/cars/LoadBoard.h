// The update message for the outside transport load board, and where it goes.
//
// A message is an ordered list of text lines, sent as the body of one e-mail:
//     UID(<account>)*                       the account line, always first (added when sending)
//     DELETE(<CarID>)                       withdraw a vehicle (picked up, assigned, delivered)
//     DELETE(<CarID>)*                      withdraw and list again; the listing line follows:
//     <CarID>,<city>,<state>,<zip>,<dest city>,<dest state>, ,<amt>,<amt>,cash/certified funds,delivery,
//         none,open,<status>,<yesterday>,<today+7>, ,<year>|<make>|<model>|<type or Car>*
// Every value of a listing line has its commas removed, so a value can never add a field.
//
// The account name, the addresses and the web host are settings of the installation INI, section
// [LoadBoard]; nothing is built in.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace hb {
class TdmMainBASE;
}

namespace hb::loadboard {

// The values of one vehicle that a listing line carries, as the list shows them.
struct Vehicle
{
    QString carId;
    QString locationCity, locationState, locationZip;
    QString transportCity, transportState;
    QString transportAmt; // empty: the vehicle has no asking price and is not listed
    QString transportStatus;
    QString year, make, model, type;
};

QString accountLine(const QString& accountName); // "UID(name)*"
QString deleteLine(const QString& carId);        // "DELETE(id)"
QString relistLine(const QString& carId);        // "DELETE(id)*"

// The listing line of a vehicle; today gives yesterday and the day a week ahead ("YYYY-MM-DD").
QString listingLine(const Vehicle& vehicle, const QDate& today);

// Appends "DELETE(id)*" and the listing line; nothing when the vehicle has no transport amount.
void addListing(QStringList& message, const Vehicle& vehicle, const QDate& today);

// The message as sent: the account line first, then the lines, joined by line breaks (CR LF).
QString messageBody(const QString& accountName, const QStringList& lines);

// The workstation's date for the listing lines; tests may replace it (an empty function restores it).
QDate today();
void setDateSource(std::function<QDate()> source);

// The [LoadBoard] section of the installation INI.
struct Settings
{
    QString accountName;   // AccountName: the business's account at the load board
    QString updateAddress; // UpdateAddress: where update messages go
    QString senderAddress; // SenderAddress: the business's transport address
    QString bccAddress;    // BccAddress: staff copy (may be empty)
    QString webHost;       // WebHost: the load board's web site, "https://host" (a bare host gets https://)

    static Settings fromIni(const QString& iniPath);
    // What is missing for sending an update, as the setting names ("AccountName, UpdateAddress"); empty
    // when complete.
    QString missingForSending() const;
};

// The load board's list page on the web host; empty when no host is set.
QString listPageUrl(const QString& webHost);

enum class SendResult
{
    Sent,
    NotMainDomain, // only users of the main login domain tell the load board
    Empty,         // nothing to tell: only the debug log says so
    NotConfigured, // a [LoadBoard] setting is missing: the user was warned, nothing sent
    Failed         // the mail could not be sent: the user was shown why
};

// Sends the lines (account line first) by e-mail through the session, subject "Cars To Remove/Add", with
// the settings of the session's installation INI. Never raises: every failure is shown and returned.
SendResult sendUpdate(TdmMainBASE& session, const QStringList& lines);

} // namespace hb::loadboard
