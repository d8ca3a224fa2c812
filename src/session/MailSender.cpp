/*
 * Builds one e-mail in memory and sends it over SMTP with libcurl. parseMailAddresses splits and
 * checks address lists. buildMimeMessage writes the headers and either a single quoted-printable
 * text body or a multipart/mixed body with base64 attachments; it never writes Bcc addresses.
 * sendMail collects every envelope recipient, builds the text and hands it to libcurl through a
 * read callback over a memory buffer. It runs the transfer on a worker thread while a local event
 * loop waits. Every failure, from an invalid address to an unreadable attachment or a transport
 * error, surfaces as HbError.
 */
#include "MailSender.h"

#include "platform/desktop/IniFile.h"
#include "platform/middleware/HbError.h"
#include "shell/UCL.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace hb {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MailSender", text);
}

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

bool isAscii(const QString& text)
{
    // Only printable ASCII and tab pass; CR, LF and DEL (0x7f) count as non-ASCII, so header text
    // containing them takes the encoded-word path.
    for (const QChar c : text)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != u'\t'))
            return false;
    return true;
}

// RFC 2047 encoded word(s) for non-ASCII header text; plain text otherwise.
QByteArray headerText(const QString& text)
{
    if (isAscii(text))
        return text.toUtf8();
    // Encoded words stay below 76 characters: split the UTF-8 on character boundaries.
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += kCrlf + ' ';
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch = text.at(i);
        // A surrogate pair is taken as one character, so no encoded word ends in half of it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch += text.at(++i);
        // At most 39 UTF-8 bytes per word: base64 turns them into 52 characters, and with the 12
        // of =?UTF-8?B? and ?= a word is 64 long.
        if ((chunk + ch).toUtf8().size() > 39)
            flush();
        chunk += ch;
    }
    flush();
    return out;
}

QByteArray displayName(const QString& name)
{
    if (!isAscii(name))
        return headerText(name);
    // Names made only of these characters and spaces go out bare; any other name, e.g. Sales,
    // North, is written as a quoted string with backslash and quote escaped.
    static const QRegularExpression atom(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~ -]*$"));
    if (atom.match(name).hasMatch())
        return name.toUtf8();
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + quoted.toUtf8() + '"';
}

QByteArray addressHeader(const QList<MailAddress>& list)
{
    QByteArray out;
    for (const MailAddress& a : list) {
        if (!out.isEmpty())
            out += ",\r\n ";
        out += a.name.isEmpty() ? a.address.toUtf8() : displayName(a.name) + " <" + a.address.toUtf8() + '>';
    }
    return out;
}

QByteArray crlfText(const QString& text)
{
    QString t = text;
    // Every CRLF and lone CR becomes LF first, so the final LF-to-CRLF step never doubles a CR: a,
    // CRLF, b, CR, c gives a, b and c joined by plain CRLFs.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.toUtf8().replace('\n', kCrlf);
}

// Quoted-printable (RFC 2045) of UTF-8 text with CRLF line ends; lines at most 76 characters.
QByteArray quotedPrintable(const QByteArray& crlfUtf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Splitting at LF and dropping the CR leaves bare line contents; a trailing CRLF gives an
    // empty last element, so the loop below puts that line end back.
    const QList<QByteArray> lines = crlfUtf8.split('\n');
    for (qsizetype li = 0; li < lines.size(); ++li) {
        QByteArray line = lines.at(li);
        if (line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line.at(i));
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // Printable ASCII except = stays as is, so = becomes =3D; a space or tab stays literal
            // only when it is not last on the line, since trailing blanks may be stripped in
            // transit.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray{"="} + hex[c >> 4] + hex[c & 15];
            // A soft break keeps each line at 75 characters plus the =: a line of 80 letters
            // becomes 75 letters, =CRLF, then 5 letters. An escape is never split, because the
            // whole piece moves to the next line.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += int(piece.size());
        }
        if (li + 1 < lines.size())
            out += kCrlf;
    }
    return out;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + kCrlf;
    return out;
}

QByteArray fileNameParams(const QString& fileName)
{
    // Only ASCII names free of quote and backslash can stand inside the quotes unchanged.
    if (isAscii(fileName) && !fileName.contains(u'"') && !fileName.contains(u'\\'))
        return "; filename=\"" + fileName.toUtf8() + '"';
    // RFC 2231 form for names that cannot stand in a quoted string.
    return "; filename*=UTF-8''" + fileName.toUtf8().toPercentEncoding();
}

QByteArray rfc2822Date(const QDateTime& date)
{
    // An invalid date means now; offsetFromUtc is in seconds, so an offset of -19800 gives -330
    // minutes and the zone -0530.
    const QDateTime local = date.isValid() ? date : QDateTime::currentDateTime();
    const int offset = local.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             // A QLatin1Char: a bare char16_t would be taken as a number ("43" for '+').
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (QLocale::c().toString(local, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toUtf8();
}

std::once_flag g_curlInit;

struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    // Copies at most size*count bytes from where the last call stopped; once offset reaches the
    // end it returns 0, which libcurl takes as the end of the upload.
    const size_t left = size_t(up->data.size() - up->offset);
    const size_t n = qMin(left, size * count);
    memcpy(buffer, up->data.constData() + up->offset, n);
    up->offset += qsizetype(n);
    return n;
}

struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

MailSettings MailSettings::fromIni(const QString& iniPath)
{
    MailSettings s;
    desktop::IniFile ini(iniPath);
    const QString section = QStringLiteral("Mail");
    s.host = ini.value(section, QStringLiteral("Host"), s.host).trimmed();
    s.port = ini.intValue(section, QStringLiteral("Port"), s.port);
    const QString tls = ini.value(section, QStringLiteral("StartTls")).trimmed().toLower();
    // StartTls is on only for 1, true or yes in any letter case; anything else, including no key,
    // leaves it off.
    s.startTls = tls == QLatin1String("1") || tls == QLatin1String("true") || tls == QLatin1String("yes");
    s.user = ini.value(section, QStringLiteral("User")).trimmed();
    s.timeoutMs = ini.intValue(section, QStringLiteral("TimeoutMs"), s.timeoutMs);
    const QString passwordFile = ini.value(section, QStringLiteral("PasswordFile")).trimmed();
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        // Only the first line of the file is used, trimmed; an unreadable file is logged and the
        // password stays empty.
        if (f.open(QIODevice::ReadOnly))
            s.password = QString::fromUtf8(f.readLine()).trimmed();
        else
            UCL::debugLog(QStringLiteral("Mail password file cannot be read:"), passwordFile);
    }
    return s;
}

QList<MailAddress> parseMailAddresses(const QString& list)
{
    // An address needs exactly one @ with text on both sides, and no whitespace, brackets,
    // parentheses, comma, semicolon, colon or quote.
    static const QRegularExpression bare(QStringLiteral("^[^\\s<>()\\[\\],;:\"@]+@[^\\s<>()\\[\\],;:\"@]+$"));
    static const QRegularExpression named(QStringLiteral("^(.*)<([^<>]*)>$"));
    QList<MailAddress> out;
    QString item;
    bool inQuotes = false;
    auto take = [&] {
        const QString t = item.trimmed();
        item.clear();
        if (t.isEmpty())
            return;
        MailAddress a;
        const auto m = named.match(t);
        if (m.hasMatch()) {
            a.name = m.captured(1).trimmed();
            if (a.name.size() >= 2 && a.name.startsWith(u'"') && a.name.endsWith(u'"'))
                a.name = a.name.mid(1, a.name.size() - 2);
            a.address = m.captured(2).trimmed();
        } else {
            a.address = t;
        }
        // The first bad item aborts the whole list, with its trimmed text in the message.
        if (!bare.match(a.address).hasMatch() || a.name.contains(u'\r') || a.name.contains(u'\n'))
            throw HbError(tr("Invalid e-mail address: %1").arg(t));
        out.append(a);
    };
    for (const QChar c : list) {
        if (c == u'"')
            inQuotes = !inQuotes;
        if (!inQuotes && (c == u',' || c == u';'))
            take();
        else
            item += c;
    }
    take();
    return out;
}

QStringList splitAttachmentList(const QString& list)
{
    QStringList files;
    for (const QString& f : list.split(u','))
        if (!f.trimmed().isEmpty())
            files << f.trimmed();
    return files;
}

QStringList mailRecipients(const MailMessage& message)
{
    QStringList out;
    // To, then Cc, then Bcc; an address already seen in any letter case is skipped, so its first
    // spelling is kept. Any invalid list throws.
    for (const QString* list : {&message.to, &message.cc, &message.bcc})
        for (const MailAddress& a : parseMailAddresses(*list))
            if (!out.contains(a.address, Qt::CaseInsensitive))
                out << a.address;
    return out;
}

QByteArray buildMimeMessage(const MailMessage& message, const QDateTime& date, const QByteArray& boundary)
{
    const QList<MailAddress> from = parseMailAddresses(message.from);
    if (from.size() != 1)
        throw HbError(tr("Invalid e-mail address: %1").arg(message.from));
    const QList<MailAddress> to = parseMailAddresses(message.to);
    // Bcc on the line after this one is parsed only so that a bad address throws here too; it is
    // never written to the headers.
    const QList<MailAddress> cc = parseMailAddresses(message.cc);
    (void)parseMailAddresses(message.bcc);

    // A line break in the subject would start a header line of its own.
    QString subject = message.subject;
    subject.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));

    QByteArray out;
    out += "Date: " + rfc2822Date(date) + kCrlf;
    out += "From: " + addressHeader(from) + kCrlf;
    if (!to.isEmpty())
        out += "To: " + addressHeader(to) + kCrlf;
    if (!cc.isEmpty())
        out += "Cc: " + addressHeader(cc) + kCrlf;
    out += "Subject: " + headerText(subject) + kCrlf;
    const QString domain = from.first().address.section(u'@', 1);
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + '@' + domain.toUtf8() + '>' +
           kCrlf;
    out += "MIME-Version: 1.0" + kCrlf;

    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8" + kCrlf +
                                "Content-Transfer-Encoding: quoted-printable" + kCrlf + kCrlf +
                                quotedPrintable(crlfText(message.body)) + kCrlf;
    // Without attachments, the text part's Content-Type and encoding become the top-level headers
    // and no boundary is used.
    if (message.attachments.isEmpty()) {
        out += textPart;
        return out;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + kCrlf + kCrlf;
    out += "This is a multi-part message in MIME format." + kCrlf;
    out += "--" + boundary + kCrlf + textPart;
    QMimeDatabase mimeTypes;
    for (const QString& path : message.attachments) {
        QFile f(path);
        // An unreadable attachment aborts the whole message.
        if (!f.open(QIODevice::ReadOnly))
            throw HbError(tr("Cannot read the attachment %1").arg(path));
        const QByteArray data = f.readAll();
        const QString name = QFileInfo(path).fileName();
        QString type = mimeTypes.mimeTypeForFileNameAndData(name, data).name();
        if (type.isEmpty())
            type = QStringLiteral("application/octet-stream");
        out += "--" + boundary + kCrlf;
        out += "Content-Type: " + type.toUtf8() + kCrlf;
        out += "Content-Transfer-Encoding: base64" + kCrlf;
        out += "Content-Disposition: attachment" + fileNameParams(name) + kCrlf + kCrlf;
        out += base64Lines(data);
    }
    out += "--" + boundary + "--" + kCrlf;
    return out;
}

void sendMail(const MailSettings& settings, const MailMessage& message)
{
    const QStringList recipients = mailRecipients(message);
    if (recipients.isEmpty())
        throw HbError(tr("The e-mail has no recipient"));
    const QList<MailAddress> from = parseMailAddresses(message.from);
    if (from.size() != 1)
        throw HbError(tr("Invalid e-mail address: %1").arg(message.from));
    if (settings.host.isEmpty() || settings.port <= 0 || settings.port > 65535)
        throw HbError(tr("No mail host is set up"));

    // The =_ pair cannot appear in quoted-printable output, where = is always followed by hex
    // digits or a line break, nor in base64 lines, so the boundary cannot match any part's
    // content.
    const QByteArray boundary = "=_hb_" + QUuid::createUuid().toString(QUuid::Id128).toUtf8();
    Upload upload{buildMimeMessage(message, QDateTime::currentDateTime(), boundary), 0};

    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw HbError(tr("Cannot send the e-mail: the mail library did not start"));
    curl_slist* list = nullptr;
    for (const QString& r : recipients) {
        // Each recipient is sent in angle brackets; if an append fails, the list built so far is
        // freed before throwing, because it has no owner yet.
        curl_slist* next = curl_slist_append(list, QByteArray('<' + r.toUtf8() + '>').constData());
        if (!next) {
            curl_slist_free_all(list);
            throw HbError(tr("Cannot send the e-mail: out of memory"));
        }
        list = next;
    }
    std::unique_ptr<curl_slist, SlistDeleter> rcpt(list);
    // A host with a colon that is not already bracketed is taken as an IPv6 literal: ::1 becomes
    // [::1] so that the port can follow.
    const QByteArray host = settings.host.contains(u':') && !settings.host.startsWith(u'[')
                                ? QByteArray('[' + settings.host.toUtf8() + ']')
                                : settings.host.toUtf8();
    const QByteArray url = "smtp://" + host + ':' + QByteArray::number(settings.port);
    const QByteArray mailFrom = '<' + from.first().address.toUtf8() + '>';
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // errorText, rcpt and upload are passed to libcurl by pointer and live in this stack frame
    // until after the worker has been waited for.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.timeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(settings.timeoutMs));
    // CURLUSESSL_ALL makes the transfer fail rather than go on unencrypted when STARTTLS cannot be
    // set up.
    if (settings.startTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!settings.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    // Host and recipient count only: the log never carries credentials or addresses.
    UCL::debugLog(
        QStringLiteral("Sending e-mail"),
        QStringLiteral("%1:%2, %3 recipient(s)").arg(settings.host).arg(settings.port).arg(recipients.size()));
    CURLcode rc = CURLE_OK;
    std::unique_ptr<QThread> worker(QThread::create([&] { rc = curl_easy_perform(c); }));
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        // User input is excluded, so the user cannot act on the windows during the send, while
        // paint and timer events still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        worker->start();
    }
    worker->wait();
    if (rc != CURLE_OK) {
        // libcurl's detailed message from the error buffer is preferred; the generic text for rc
        // is used only when the buffer stayed empty.
        const QString reason = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        UCL::debugLog(QStringLiteral("E-mail failed:"), reason);
        throw HbError(tr("Cannot send the e-mail: %1").arg(reason));
    }
}

} // namespace hb
