// E-mail through SMTP: the message is built here as MIME text (quoted-printable body, base64
// attachments) and handed to libcurl, which talks to the mail host.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace hb {

// Where mail goes. Read from the installation INI, section "Mail" (see docs/session.md).
struct MailSettings
{
    QString host = QStringLiteral("localhost");
    int port = 25;
    bool startTls = false; // STARTTLS required before anything is sent
    QString user;          // empty: no authentication
    QString password;      // in memory only; read from the file named by PasswordFile
    int timeoutMs = 60000;

    static MailSettings fromIni(const QString& iniPath);
};

struct MailMessage
{
    QString from;
    QString to; // addresses separated by "," or ";"; "Name <addr>" allowed
    QString cc;
    QString bcc; // recipients only, never a header
    QString subject;
    QString body;
    QStringList attachments; // file paths
};

struct MailAddress
{
    QString name;    // display name, may be empty
    QString address; // local@domain
};

// Splits an address list; raises HbError "Invalid e-mail address: %1" for an item that is not an address
// (also for line breaks, which could otherwise add header lines).
QList<MailAddress> parseMailAddresses(const QString& list);

// The attachment list of the session's operation: comma-separated file names, blanks around them ignored.
QStringList splitAttachmentList(const QString& list);

// The whole message as sent (CRLF line ends). Raises HbError when an attachment cannot be read or an
// address is invalid. date and boundary are parameters so that tests can build the same text twice.
QByteArray buildMimeMessage(const MailMessage& message, const QDateTime& date, const QByteArray& boundary);

// Every envelope recipient (to, cc, bcc), each address once.
QStringList mailRecipients(const MailMessage& message);

// Connects, sends the one message and disconnects. Waits in a local event loop (user input excluded)
// while libcurl works on its own thread. Raises HbError with the reason on any failure.
void sendMail(const MailSettings& settings, const MailMessage& message);

} // namespace hb
