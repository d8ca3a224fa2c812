/*
 * Builds the text lines of a load-board update message and sends them as one e-mail through the
 * session. The line builders depend only on their arguments; listingLine takes the date from its
 * caller, and today() supplies it from a replaceable source kept in a function-local static, so a
 * test can fix the date with setDateSource. sendUpdate checks the login domain, then an empty line
 * list, then the [LoadBoard] INI settings, and only then puts the account line first and mails the
 * body. Each refusal returns its own SendResult instead of throwing.
 */
#include "views/cars/LoadBoard.h"

#include "platform/desktop/IniFile.h"
#include "session/DMainBASE.h"
#include "session/QueryConventions.h"
#include "shell/DialogService.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"

#include <exception>

namespace hb::loadboard {

namespace {

// One source shared by every caller of today() and setDateSource. It is a function-local static so
// it exists on first use, and it stays empty until a source is set.
std::function<QDate()>& dateSource()
{
    static std::function<QDate()> source;
    return source;
}

// The value is taken by copy so remove can edit it in place. Removing its commas keeps the value
// from adding a field to a comma-separated listing line.
QString withoutCommas(QString value)
{
    return value.remove(u',');
}

} // namespace

QString accountLine(const QString& accountName)
{
    return QStringLiteral("UID(") + accountName + QStringLiteral(")*");
}

QString deleteLine(const QString& carId)
{
    return QStringLiteral("DELETE(") + carId + u')';
}

QString relistLine(const QString& carId)
{
    return deleteLine(carId) + u'*';
}

QString listingLine(const Vehicle& v, const QDate& today)
{
    // A blank or all-space type becomes "Car", and any other type is trimmed. The other values are
    // used untrimmed.
    const QString type = v.type.trimmed().isEmpty() ? QStringLiteral("Car") : v.type.trimmed();
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // Eighteen values in the order the message format lists them. The transport amount fills two
    // fields, the dates are one day before and seven days after today (yyyy-MM-dd), and the last
    // field joins year, make, model and type with "|" and ends with the closing "*".
    const QStringList values{v.carId,
                             v.locationCity,
                             v.locationState,
                             v.locationZip,
                             v.transportCity,
                             v.transportState,
                             QStringLiteral(" "),
                             v.transportAmt,
                             v.transportAmt,
                             QStringLiteral("cash/certified funds"),
                             QStringLiteral("delivery"),
                             QStringLiteral("none"),
                             QStringLiteral("open"),
                             v.transportStatus,
                             today.addDays(-1).toString(dateFormat),
                             today.addDays(7).toString(dateFormat),
                             QStringLiteral(" "),
                             v.year + u'|' + v.make + u'|' + v.model + u'|' + type + u'*'};
    // Commas are removed from every value, the combined last one included, before the join. The
    // line therefore always has exactly seventeen commas, one between each pair of the eighteen
    // fields.
    QStringList cleaned;
    cleaned.reserve(values.size());
    for (const QString& value : values)
        cleaned << withoutCommas(value);
    return cleaned.join(u',');
}

void addListing(QStringList& message, const Vehicle& vehicle, const QDate& today)
{
    // Only an empty amount skips the vehicle; an amount made of spaces is still listed.
    if (vehicle.transportAmt.isEmpty())
        return;
    // The relist line goes before its listing line, the order in which the message format pairs
    // them.
    message << relistLine(vehicle.carId) << listingLine(vehicle, today);
}

QString messageBody(const QString& accountName, const QStringList& lines)
{
    // The account line is added here, so callers pass only vehicle lines. The lines are joined
    // with CR LF and get no trailing break: one line "DELETE(7)" gives the account line, CR LF,
    // "DELETE(7)".
    return (QStringList{accountLine(accountName)} + lines).join(QStringLiteral("\r\n"));
}

QDate today()
{
    const std::function<QDate()>& source = dateSource();
    // An empty source, never set or reset with an empty function, falls back to the workstation's
    // current date.
    return source ? source() : QDate::currentDate();
}

void setDateSource(std::function<QDate()> source)
{
    dateSource() = std::move(source);
}

Settings Settings::fromIni(const QString& iniPath)
{
    const desktop::IniFile ini(iniPath);
    const QString section = QStringLiteral("LoadBoard");
    Settings s;
    // Each setting is trimmed, so a value made only of spaces counts as missing later.
    s.accountName = ini.value(section, QStringLiteral("AccountName")).trimmed();
    s.updateAddress = ini.value(section, QStringLiteral("UpdateAddress")).trimmed();
    s.senderAddress = ini.value(section, QStringLiteral("SenderAddress")).trimmed();
    s.bccAddress = ini.value(section, QStringLiteral("BccAddress")).trimmed();
    s.webHost = ini.value(section, QStringLiteral("WebHost")).trimmed();
    return s;
}

QString Settings::missingForSending() const
{
    QStringList missing;
    // BccAddress and WebHost are optional and never reported. With only SenderAddress set, the
    // result is "AccountName, UpdateAddress".
    if (accountName.isEmpty())
        missing << QStringLiteral("AccountName");
    if (updateAddress.isEmpty())
        missing << QStringLiteral("UpdateAddress");
    if (senderAddress.isEmpty())
        missing << QStringLiteral("SenderAddress");
    return missing.join(QStringLiteral(", "));
}

QString listPageUrl(const QString& webHost)
{
    QString base = webHost.trimmed();
    if (base.isEmpty())
        return {};
    if (!base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("https://"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/protected/load_list.htm?Origination=Any&Destination=Any&sort1=Originationmetroarea"
                                 "&sort2=Destinationmetroarea&rr=All");
}

SendResult sendUpdate(TdmMainBASE& session, const QStringList& lines)
{
    const QString loginDomain = cwUser().loginDomain();
    // The domain check comes first, so users outside the main domain are never warned about empty
    // lines or missing settings.
    if (!isMainDomain(loginDomain)) {
        UCL::debugLog(QStringLiteral("CD Not Notified: login domain"), loginDomain);
        return SendResult::NotMainDomain;
    }
    // An empty list is refused before the INI is read; only the debug log records it and the user
    // sees nothing.
    if (lines.isEmpty()) {
        UCL::debugLog(QStringLiteral("CD Not Notified as the body of the message was EMPTY!"));
        return SendResult::Empty;
    }
    // The settings are read again from the session's INI on every send.
    const Settings settings = Settings::fromIni(session.iniPath());
    const QString missing = settings.missingForSending();
    if (!missing.isEmpty()) {
        UCL::debugLog(QStringLiteral("CD Not Notified: load-board settings missing:"), missing);
        DialogService::warning(QStringLiteral("The load board was not notified: the settings %1 of section "
                                              "[LoadBoard] of the installation INI are not set.")
                                   .arg(missing));
        return SendResult::NotConfigured;
    }
    // The full body is logged before the attempt, so the log holds it even when the mail fails.
    const QString body = messageBody(settings.accountName, lines);
    UCL::debugLog(QStringLiteral("CD Notified"), body);
    // A std::exception from the mail is logged, shown to the user and returned as Failed.
    try {
        session.sendEmail(settings.updateAddress, settings.senderAddress, body, QStringLiteral("Cars To Remove/Add"),
                          {}, {}, settings.bccAddress);
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        UCL::debugLog(QStringLiteral("CD Not Notified: the mail failed:"), reason);
        DialogService::error(QStringLiteral("The load board was not notified:\n") + reason);
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

} // namespace hb::loadboard
