// The common operations the session module offers to every screen.
#include "DMainBASE.h"

#include "QueryConventions.h"
#include "SettingsTransfer.h"
#include "SqlText.h"
#include "platform/desktop/IniFile.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/TextCase.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/TcwUser.h"
#include "shell/UCL.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QMenu>

namespace hb {

namespace {

// The hourglass while a query runs, restored whatever happens.
class WaitCursor
{
public:
    // Only a GUI application (a QApplication instance) has a cursor, so the hourglass is set only
    // then. m_on records whether it was set, so the destructor restores only a cursor this object
    // pushed.
    WaitCursor() : m_on(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The destructor runs on every way out of the scope, including an exception from open(), so
    // the override-cursor stack stays balanced.
    ~WaitCursor()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }
    // Copying is deleted because a copy would restore the cursor a second time and pop an override
    // that another scope set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_on;
};

// Domain names the logged-in user may see, loaded on first use.
struct DomainNames
{
    // The flag is kept apart from the hash so that a load with no rows still counts as loaded and
    // is not queried again.
    bool loaded = false;
    QHash<int, QString> names;
};

// A function-local static, built on first call and shared by every TdmMainBASE instance;
// clearDomainNames() replaces it.
DomainNames& domainNames()
{
    static DomainNames d;
    return d;
}

QString userOrLoggedIn(const QString& userName)
{
    return userName.isEmpty() ? cwUser().userName() : userName;
}

// The application object's name wins; the session context's name is used only when that one is
// empty.
QString applicationName()
{
    const QString name = cwApplication().appName();
    return name.isEmpty() ? sessionContext().appName() : name;
}

} // namespace

void TdmMainBASE::execute(const QString& sql)
{
    // The temporary dataset lives on the stack, so it is released even when execSql() raises.
    ClientDataset statement(m_socket);
    statement.setSql(sql);
    statement.execSql();
}

// Only the first row is read; every field is converted with asString(). For example, a row with
// fields Smith and 12 gives "Smith,12".
QString TdmMainBASE::rowAsText(const QString& sql)
{
    WaitCursor wait;
    ClientDataset query(m_socket);
    query.setSql(sql);
    query.open();
    if (query.isEmpty())
        return {};
    QStringList values;
    for (int i = 0; i < query.fieldCount(); ++i)
        values << query.field(i).asString();
    return values.join(u',');
}

QString TdmMainBASE::fieldValuesById(const QString& fields, const QString& table, qint64 id)
{
    // For example, fields "name, phone", table "customer" and id 42 give "select name, phone from
    // customer where id = 42". The id goes in as a number, while fields and table go in unquoted.
    return rowAsText(QStringLiteral("select %1 from %2 where id = %3").arg(fields, table).arg(id));
}

void TdmMainBASE::trackingLog(qint64 carId, const QString& userName, const QString& comment)
{
    // Each arg() call fills the lowest remaining placeholder: carId becomes %1, the user id
    // becomes %2, and the two-string arg() fills %3 and %4 with the quoted user name and comment.
    // The date comes from the server's current_date.
    execute(QStringLiteral("Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values (%1, %2, "
                           "current_date, %3, %4)")
                .arg(carId)
                .arg(cwUser().id())
                .arg(sqlQuote(userOrLoggedIn(userName)), sqlQuote(comment)));
}

void TdmMainBASE::poolItemComment(qint64 assignmentId, const QString& comment, const QString& userName,
                                  bool privateComment)
{
    // A comment of only whitespace returns without sending anything and without an error.
    if (comment.trimmed().isEmpty())
        return;
    // The private flag is stored as 1 or 0, and the date is the server's sysdate.
    execute(QStringLiteral("insert into pl_inventory_comment   (assignment_id, user_id, added_date, username, cmts, "
                           "private) values (%1, %2, sysdate, %3, %4, %5)")
                .arg(assignmentId)
                .arg(cwUser().id())
                .arg(sqlQuote(userOrLoggedIn(userName)), sqlQuote(comment))
                .arg(privateComment ? 1 : 0));
}

QString TdmMainBASE::userSetting(const QString& valueName, const QString& userName)
{
    // The check runs before any query, so a blank name never reaches the server.
    if (valueName.trimmed().isEmpty()) {
        DialogService::information(tr("You are trying to get Blank User Setting!!!"));
        return {};
    }
    // All four compared values are upper-cased, so only upper-case rows can match. "tab_name is
    // null" excludes tab-bound settings, and rownum=1 takes at most one row. A missing setting
    // comes back as "" through rowAsText.
    return rowAsText(QStringLiteral("select value from app_user_settings where app_name=%1 and user_name=%2 and "
                                    "domain_name=%3 and value_name=%4 and tab_name is null and rownum=1")
                         .arg(sqlQuote(upperText(applicationName())), sqlQuote(upperText(userOrLoggedIn(userName))),
                              sqlQuote(upperText(cwUser().loginDomain())), sqlQuote(upperText(valueName))));
}

int TdmMainBASE::fillCannedTextMenu(const QString& sql, QMenu* menu, const std::function<void(QAction*)>& onClick)
{
    // Unlike rowAsText, this query runs without the hourglass.
    ClientDataset query(m_socket);
    query.setSql(sql);
    query.open();
    int added = 0;
    // An empty result adds no actions and returns 0.
    for (query.first(); !query.eof(); query.next()) {
        QString caption = query.fieldByName(QStringLiteral("sDesc")).asString();
        const QString hint = query.fieldByName(QStringLiteral("sValue")).asString();
        // "&" in a canned text is a character, not a keyboard accelerator.
        caption.replace(u'&', QStringLiteral("&&"));
        // addAction makes the menu the action's parent, so the actions go away with the menu.
        QAction* action = menu->addAction(caption);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        action->setData(hint);
        // The menu is the connection's context, so the lambda is disconnected when the menu is
        // destroyed. When onClick is empty, the action is still added and counted but does nothing
        // when triggered.
        if (onClick)
            QObject::connect(action, &QAction::triggered, menu, [onClick, action] { onClick(action); });
        ++added;
    }
    return added;
}

QString TdmMainBASE::domainName(int domainId)
{
    DomainNames& d = domainNames();
    // The query runs once until clearDomainNames(). domainFilter() with false builds the condition
    // on DomainID that limits which domains are listed.
    if (!d.loaded) {
        ClientDataset query(m_socket);
        query.setSql(QStringLiteral("Select Name, DomainID from DOMAIN where ") +
                     domainFilter(QStringLiteral("DomainID"), false));
        query.open();
        // Rows go into a local hash that is assigned only after the loop. If open() or a field
        // read raises, loaded stays false and the next call tries again.
        QHash<int, QString> names;
        for (query.first(); !query.eof(); query.next())
            names.insert(int(query.fieldByName(QStringLiteral("DomainID")).asInteger()),
                         query.fieldByName(QStringLiteral("Name")).asString());
        // If two rows share a DomainID, insert() keeps the name read last.
        d.names = names;
        d.loaded = true;
    }
    const auto it = d.names.constFind(domainId);
    if (it != d.names.constEnd())
        return *it;
    // The INI is read on every unknown ID; "<Bad Domain>" is used when the setting is absent.
    desktop::IniFile ini(m_iniPath);
    return ini.value(QStringLiteral("Session"), QStringLiteral("UnknownDomainName"), QStringLiteral("<Bad Domain>"));
}

void TdmMainBASE::clearDomainNames()
{
    // Resetting both the flag and the hash makes the next domainName() call reload the list.
    domainNames() = DomainNames();
}

void TdmMainBASE::logScannedFile(const QString& action, qint64 carId, const QString& fileType, const QString& fileName,
                                 qint64 fileSize, const QString& directory, const QString& directoryPrefix)
{
    // Named parameters carry the values, so no quoting is needed. Every text value is upper-cased
    // before it is sent.
    try {
        ClientDataset statement(m_socket);
        statement.setSql(QStringLiteral(
            "insert into app_scanned_images (app_name,domain_name,user_name,action,car_id,file_type,file_name,  "
            "file_size,directory,directory_prefix,action_date) values (:ProgName,:Domain,:UserName,:Oper,:CarID,"
            ":FileType,:FileName,  :FileSize,:Directory,:DirPrefix,current_date)"));
        statement.setParamString(QStringLiteral("ProgName"), applicationName().toUpper());
        statement.setParamString(QStringLiteral("Domain"), cwUser().loginDomain().toUpper());
        statement.setParamString(QStringLiteral("UserName"), cwUser().userName().toUpper());
        statement.setParamString(QStringLiteral("Oper"), action.toUpper());
        statement.setParamInteger(QStringLiteral("CarID"), carId);
        statement.setParamString(QStringLiteral("FileType"), fileType.toUpper());
        statement.setParamString(QStringLiteral("FileName"), fileName.toUpper());
        statement.setParamInteger(QStringLiteral("FileSize"), fileSize);
        statement.setParamString(QStringLiteral("Directory"), directory.toUpper());
        statement.setParamString(QStringLiteral("DirPrefix"), directoryPrefix.toUpper());
        statement.execSql();
    } catch (const HbError& e) {
        // The chained arg() calls fill %1 with carId, then %2 to %4 with the type, name and
        // directory; the server's message goes in as the second argument.
        UCL::debugLog(QStringLiteral("Failed to log the file upload operation...: %1, %2, %3, %4")
                          .arg(carId)
                          .arg(fileType, fileName, directory),
                      e.message());
    }
}

ParamList TdmMainBASE::decodeVin(const QString& vin)
{
    ParamList request;
    request.addString(QStringLiteral("VIN"), vin);
    try {
        // On success the server's reply is returned unchanged. Every std::exception is caught and
        // logged instead of raised.
        return m_socket->sendAndWait(2199, request);
    } catch (const std::exception& e) {
        UCL::debugLog(QStringLiteral("VIN decode failed:"), QString::fromUtf8(e.what()));
    }
    // The failure list holds only Code and Message, none of the decoded fields.
    ParamList failed;
    failed.addInteger(QStringLiteral("Code"), -1);
    failed.addString(QStringLiteral("Message"), tr("Exception Occurred Calling the Data Server"));
    return failed;
}

TdmMainBASE::ZipPlace TdmMainBASE::decodeZip(const QString& zip)
{
    ParamList request;
    request.addString(QStringLiteral("ZIP"), zip);
    ZipPlace place;
    try {
        const ParamList reply = m_socket->sendAndWait(2198, request);
        const ParamItem* city = reply.findParam(QStringLiteral("city"));
        const ParamItem* county = reply.findParam(QStringLiteral("county"));
        const ParamItem* state = reply.findParam(QStringLiteral("state"));
        // All three items must be present. If any is missing, the place stays empty and the
        // information box follows.
        if (city && county && state) {
            place.city = city->asString();
            place.county = county->asString();
            place.state = state->asString();
        }
    } catch (const std::exception& e) {
        UCL::debugLog(QStringLiteral("ZIP decode failed:"), QString::fromUtf8(e.what()));
    }
    // isValid() looks only at city, so a reply with an empty city but a county and state is also
    // reset. This keeps every failure all-empty.
    if (!place.isValid()) {
        place = ZipPlace();
        DialogService::information(tr("Cannot decode ZIP: %1").arg(zip));
    }
    return place;
}

bool TdmMainBASE::uploadSettings(const QString& keyPath, bool recursive, QString* reason)
{
    // The lambda logs, fills *reason when a pointer was given, and returns false. Every failure
    // exit is therefore "return fail(...)", and exceptions join the same path.
    const auto fail = [&](const QString& why) {
        UCL::debugLog(QStringLiteral("Settings upload failed:"), why);
        if (reason)
            *reason = why;
        return false;
    };
    try {
        QString group, error;
        const std::unique_ptr<QSettings> settings = openSettingsKey(keyPath, &group, &error);
        if (!settings)
            return fail(error);
        // The group is entered only to check that the key has values or subkeys, and left before
        // settingsUploadList, which is given the group itself.
        settings->beginGroup(group);
        const bool missing = settings->childKeys().isEmpty() && settings->childGroups().isEmpty();
        settings->endGroup();
        if (missing)
            return fail(QStringLiteral("there is nothing to store: the key %1 is empty on this workstation (%2)")
                            .arg(normaliseSettingsKey(keyPath), QDir::toNativeSeparators(settings->fileName())));
        // Success needs a Result item that reads as true; a missing item counts as a refusal.
        const ParamList reply = m_socket->sendAndWait(2601, settingsUploadList(*settings, group, keyPath, recursive));
        const ParamItem* result = reply.findParam(QStringLiteral("Result"));
        if (!result || !result->asBoolean())
            return fail(QStringLiteral("the server did not store the key %1 (see the server's log)")
                            .arg(normaliseSettingsKey(keyPath)));
        return true;
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

bool TdmMainBASE::downloadSettings(const QString& keyPath, bool recursive, QString* reason)
{
    const auto fail = [&](const QString& why) {
        UCL::debugLog(QStringLiteral("Settings download failed:"), why);
        if (reason)
            *reason = why;
        return false;
    };
    try {
        QString group, error;
        const std::unique_ptr<QSettings> settings = openSettingsKey(keyPath, &group, &error);
        if (!settings)
            return fail(error);
        ParamList request;
        request.addString(QStringLiteral("KEY"), normaliseSettingsKey(keyPath));
        request.addBoolean(QStringLiteral("RECURSIVE"), recursive);
        const ParamList reply = m_socket->sendAndWait(2602, request);
        // An empty reply means the server stores nothing under this key; it is reported before any
        // local key is touched.
        if (reply.count() == 0)
            return fail(QStringLiteral("the server keeps nothing under the key %1 for this user; store them first")
                            .arg(normaliseSettingsKey(keyPath)));
        QStringList refused;
        // Only a download that writes no key at all fails. A partial write returns true, and the
        // refused names are not reported.
        if (applySettingsDownload(*settings, group, keyPath, recursive, reply, &refused) == 0)
            return fail(QStringLiteral("none of the keys the server sent could be written to %1 (refused: %2)")
                            .arg(QDir::toNativeSeparators(settings->fileName()), refused.join(QStringLiteral(", "))));
        return true;
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

MailSettings TdmMainBASE::mailSettings() const
{
    // This is the default for the virtual hook: the Mail section of this module's INI.
    return MailSettings::fromIni(m_iniPath);
}

void TdmMainBASE::sendEmail(const QString& to, const QString& from, const QString& body, const QString& subject,
                            const QString& attachments, const QString& cc, const QString& bcc)
{
    MailMessage message;
    message.to = to;
    message.from = from;
    message.body = body;
    message.subject = subject;
    // The comma-separated text becomes the attachment list; sendMail raises HbError when the
    // message cannot be sent.
    message.attachments = splitAttachmentList(attachments);
    message.cc = cc;
    message.bcc = bcc;
    sendMail(mailSettings(), message);
}

} // namespace hb
