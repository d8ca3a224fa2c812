/*
 * Builds the server's settings by merging three layers. The defaults come from the struct's
 * initializers. An INI file, named on the command line or found in the data directory, replaces
 * them. Command-line values, collected first into a map, override both. Range and consistency
 * checks run only after the merge, so a bad value fails whichever layer it came from. Small
 * helpers rewrite libpq connection strings so that the client connection can be derived from the
 * owner's one, and the derived socket and address getters fill settings left empty.
 */
#include "ServerConfig.h"

#include "platform/middleware/TextHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <libpq-fe.h>

namespace hb::server {

namespace {

QString quoteConninfoValue(const QString& value)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again. For example, O'Neil becomes 'O\'Neil' and a\b becomes 'a\\b'.
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

bool parsePort(const QString& text, quint16* port)
{
    bool ok = false;
    // Text that is not a number, or is negative, fails the toUInt conversion; 65536 and above are
    // rejected by the range check.
    const uint value = text.toUInt(&ok);
    // 0 asks the system for a free port; the start-up log line names it.
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

bool parsePositive(const QString& text, int* out)
{
    bool ok = false;
    // "0", "-3" and "abc" are all rejected, and the target is left untouched on failure.
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        return false;
    *out = value;
    return true;
}

} // namespace

QString withConninfoValue(const QString& conninfo, const QString& key, const QString& value)
{
    char* err = nullptr;
    // PQconninfoParse accepts both the URL form and the keyword=value form, and returns one entry
    // for each keyword libpq knows.
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!options) {
        if (err)
            PQfreemem(err);
        // A string libpq cannot parse comes back unchanged, without the requested key.
        return conninfo;
    }
    QStringList parts;
    bool replaced = false;
    // Keywords with no value (val null) are dropped, so the result holds only what was set, plus
    // the key being replaced.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QString keyword = QString::fromUtf8(o->keyword);
        if (keyword == key) {
            parts << keyword + QLatin1Char('=') + quoteConninfoValue(value);
            replaced = true;
        } else if (o->val) {
            parts << keyword + QLatin1Char('=') + quoteConninfoValue(QString::fromUtf8(o->val));
        }
    }
    PQconninfoFree(options);
    // The key is appended only when it was not among libpq's own keywords, such as a misspelled
    // name.
    if (!replaced)
        parts << key + QLatin1Char('=') + quoteConninfoValue(value);
    return parts.join(QLatin1Char(' '));
}

bool ServerConfig::load(const QStringList& arguments, QString* error)
{
    // First pass: the command line. Values set here win over the configuration file.
    QHash<QString, QString> cli;
    // --demo is only remembered here and applied after the file is read, so the file cannot switch
    // it off again.
    bool demoFlag = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // Takes the following argument as this option's value and advances i past it. An option
        // given twice keeps its last value.
        auto takeValue = [&](const QString& name) -> bool {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            cli.insert(name, arguments.at(++i));
            return true;
        };
        if (arg == QLatin1String("admin")) {
            mode = Mode::Admin;
            // Everything after "admin" belongs to the admin command, so the scan of the server's
            // own options stops here.
            adminArguments = arguments.mid(i + 1);
            // Options of the admin client itself come before the command.
            while (!adminArguments.isEmpty() && adminArguments.first().startsWith(QLatin1String("--"))) {
                const QString opt = adminArguments.takeFirst();
                if (adminArguments.isEmpty()) {
                    *error = QStringLiteral("%1 needs a value").arg(opt);
                    return false;
                }
                cli.insert(opt, adminArguments.takeFirst());
            }
            break;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            mode = Mode::Help;
            // Help returns at once: no file is read and no check runs.
            return true;
        }
        if (arg == QLatin1String("--translate")) {
            mode = Mode::Translate;
        } else if (arg == QLatin1String("--demo")) {
            demoFlag = true;
        } else if (arg == QLatin1String("--data-dir") || arg == QLatin1String("--database")
                   || arg == QLatin1String("--client-database") || arg == QLatin1String("--listen")
                   || arg == QLatin1String("--port") || arg == QLatin1String("--config")
                   || arg == QLatin1String("--admin-socket") || arg == QLatin1String("--workers")) {
            if (!takeValue(arg))
                return false;
        } else {
            *error = QStringLiteral("Unknown argument: %1").arg(arg);
            return false;
        }
    }

    configFile = cli.value(QStringLiteral("--config"));
    // Without --config, DIR/haulbook-server.ini is used only if it exists; a missing file there is
    // no error.
    if (configFile.isEmpty() && cli.contains(QStringLiteral("--data-dir"))) {
        const QString candidate = QDir(cli.value(QStringLiteral("--data-dir"))).filePath(QStringLiteral("haulbook-server.ini"));
        if (QFileInfo::exists(candidate))
            configFile = candidate;
    }
    if (!configFile.isEmpty()) {
        if (!QFileInfo(configFile).isReadable()) {
            *error = QStringLiteral("Cannot read the configuration file %1").arg(configFile);
            return false;
        }
        QSettings ini(configFile, QSettings::IniFormat);
        auto text = [&](const char* key, QString* target) {
            if (ini.contains(QLatin1String(key)))
                *target = ini.value(QLatin1String(key)).toString();
        };
        // An absent key keeps the default and counts as success. Zero is accepted here, and
        // negative or non-numeric values fail with the key named in the error.
        auto number = [&](const char* key, int* target) -> bool {
            if (!ini.contains(QLatin1String(key)))
                return true;
            const QString v = ini.value(QLatin1String(key)).toString();
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 0) {
                *error = QStringLiteral("%1: %2 is not a valid number").arg(QLatin1String(key), v);
                return false;
            }
            *target = n;
            return true;
        };
        text("server/listen", &listenAddress);
        if (ini.contains(QStringLiteral("server/port"))
            && !parsePort(ini.value(QStringLiteral("server/port")).toString(), &port)) {
            *error = QStringLiteral("server/port is not a valid port");
            return false;
        }
        text("server/admin_socket", &adminSocket);
        text("server/public_address", &publicAddress);
        text("database/data_dir", &dataDir);
        text("database/url", &databaseUrl);
        text("database/client_url", &clientDatabaseUrl);
        text("database/client_role", &clientRole);
        if (ini.contains(QStringLiteral("database/demo")))
            demo = ini.value(QStringLiteral("database/demo")).toBool();
        text("session/current_version", &currentVersion);
        // QSettings splits an unquoted comma-separated INI value into a QStringList, so both the
        // list and the single-text forms are handled.
        if (ini.contains(QStringLiteral("session/alternate_connections"))) {
            // A list in the INI file (comma separated) stands for one name=value line per entry.
            const QVariant v = ini.value(QStringLiteral("session/alternate_connections"));
            alternateConnections = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char('\n'))
                                                                          : v.toString();
        }
        if (ini.contains(QStringLiteral("session/compression")))
            compression = ini.value(QStringLiteral("session/compression")).toBool();
        if (ini.contains(QStringLiteral("balancer/peers"))) {
            const QVariant v = ini.value(QStringLiteral("balancer/peers"));
            // A plain text is split on commas with empty pieces skipped, and every entry is
            // trimmed. For example, "a:1, b:2," gives [a:1, b:2].
            peers = v.typeId() == QMetaType::QStringList ? v.toStringList()
                                                          : v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString& p : peers)
                p = p.trimmed();
        }
        // The chain stops at the first bad key, whose lambda has already written the message into
        // error.
        if (!number("server/max_clients", &maxClients) || !number("database/workers", &workers)
            || !number("database/service_workers", &serviceWorkers) || !number("database/batch_rows", &batchRows)
            || !number("database/translation_cache", &translationCacheSize)
            || !number("database/max_statement_chars", &maxStatementChars)
            || !number("database/statement_timeout_ms", &statementTimeoutMs)
            || !number("login/failed_delay_ms", &failedLoginDelayMs)
            || !number("login/failed_delay_max_ms", &failedLoginDelayMaxMs)
            || !number("login/timeout_ms", &loginTimeoutMs) || !number("login/workers", &loginWorkers)
            || !number("login/max_pending", &loginMaxPending)
            || !number("login/max_pending_per_address", &loginMaxPendingPerAddress)
            || !number("database/watchdog_ms", &watchdogMs)
            || !number("database/reconnect_wait_ms", &reconnectWaitMs)
            || !number("session/encryption", &encryptionMode)
            || !number("balancer/load_report_seconds", &loadReportSeconds)
            || !number(hb::kXorKeySettingName, &xorKey))
            return false;
        // The number lambda has already ruled out negatives, so only the upper bound needs
        // checking for the one-byte key.
        if (xorKey > 255) {
            *error = QStringLiteral("%1 must be a number from 0 to 255").arg(QLatin1String(hb::kXorKeySettingName));
            return false;
        }
    }

    // The command line wins.
    if (cli.contains(QStringLiteral("--data-dir")))
        dataDir = cli.value(QStringLiteral("--data-dir"));
    if (cli.contains(QStringLiteral("--database")))
        databaseUrl = cli.value(QStringLiteral("--database"));
    if (cli.contains(QStringLiteral("--client-database")))
        clientDatabaseUrl = cli.value(QStringLiteral("--client-database"));
    if (cli.contains(QStringLiteral("--listen")))
        listenAddress = cli.value(QStringLiteral("--listen"));
    if (cli.contains(QStringLiteral("--admin-socket")))
        adminSocket = cli.value(QStringLiteral("--admin-socket"));
    if (cli.contains(QStringLiteral("--port")) && !parsePort(cli.value(QStringLiteral("--port")), &port)) {
        *error = QStringLiteral("--port: %1 is not a valid port").arg(cli.value(QStringLiteral("--port")));
        return false;
    }
    // Here 0 is refused directly with its own message; a 0 from the file is refused by the shared
    // check below.
    if (cli.contains(QStringLiteral("--workers")) && !parsePositive(cli.value(QStringLiteral("--workers")), &workers)) {
        *error = QStringLiteral("--workers needs a positive number");
        return false;
    }
    if (demoFlag)
        demo = true;

    // The checks from here on run on the merged values, so defaults, file and command line are all
    // held to the same rules.
    if (encryptionMode < 0 || encryptionMode > 3) {
        *error = QStringLiteral("session/encryption must be 0, 1, 2 or 3");
        return false;
    }
    if (maxStatementChars < 1) {
        *error = QStringLiteral("database/max_statement_chars must be at least 1");
        return false;
    }
    if (workers < 1 || serviceWorkers < 1 || batchRows < 1) {
        *error = QStringLiteral("database/workers, service_workers and batch_rows must be at least 1");
        return false;
    }
    if (loginWorkers < 1 || loginMaxPending < 1 || loginMaxPendingPerAddress < 1) {
        *error = QStringLiteral("login/workers, max_pending and max_pending_per_address must be at least 1");
        return false;
    }
    // "any" is let through as a word even though QHostAddress cannot parse it.
    if (QHostAddress(listenAddress).isNull() && listenAddress != QLatin1String("any")) {
        *error = QStringLiteral("--listen: %1 is not an IP address").arg(listenAddress);
        return false;
    }
    if (mode == Mode::Serve) {
        // Exactly one database source is required. With both empty the two sides are equal and the
        // check fails, and the same happens when both are set. Other modes need neither.
        if (dataDir.isEmpty() == databaseUrl.isEmpty()) {
            *error = QStringLiteral("Give either --data-dir DIR or --database URL");
            return false;
        }
    }
    return true;
}

QString ServerConfig::effectiveClientUrl() const
{
    if (!clientDatabaseUrl.isEmpty())
        return clientDatabaseUrl;
    // Derives the client connection from the owner's connection with only the user changed. For
    // example, host=db user=owner becomes host='db' user='hb_client'.
    return withConninfoValue(databaseUrl, QStringLiteral("user"), clientRole);
}

QString ServerConfig::effectiveAdminSocket() const
{
    if (!adminSocket.isEmpty())
        return adminSocket;
    // With no explicit path, the socket lives in the data directory. Otherwise it goes to the
    // system temp directory with the port in its name, such as haulbook-server-9201.sock, so
    // servers on different ports do not collide.
    if (!dataDir.isEmpty())
        return QDir(dataDir).absoluteFilePath(QStringLiteral("admin.sock"));
    return QDir::temp().absoluteFilePath(QStringLiteral("haulbook-server-%1.sock").arg(port));
}

QString ServerConfig::effectivePublicAddress() const
{
    if (!publicAddress.isEmpty())
        return publicAddress;
    return QStringLiteral("%1:%2").arg(listenAddress).arg(port);
}

QString ServerConfig::usage()
{
    // This text is returned as it stands; it is not derived from the parsing above, so the two
    // must be kept in step by hand.
    return QStringLiteral(
        "Usage:\n"
        "  haulbook-server --data-dir DIR [--demo] [options]   run with an embedded database in DIR\n"
        "  haulbook-server --database URL [options]            run on an existing PostgreSQL\n"
        "  haulbook-server --translate                         translate one statement read from standard input\n"
        "  haulbook-server admin [--admin-socket PATH | --data-dir DIR | --port N | --config FILE] COMMAND\n"
        "\n"
        "Options:\n"
        "  --listen ADDR            address to listen on (default 127.0.0.1; \"any\" for all)\n"
        "  --port N                 port (default 9201)\n"
        "  --config FILE            configuration file (INI); DIR/haulbook-server.ini is read when present\n"
        "  --client-database URL    connection used for client statements (default: --database as hb_client)\n"
        "  --workers N              pooled database connections for client statements (default 8)\n"
        "  --admin-socket PATH      unix socket of the admin commands\n"
        "\n"
        "Admin commands:\n"
        "  status                                  sessions, load and pause state\n"
        "  broadcast SECONDS KIND MESSAGE...       send a broadcast to every logged-in client\n"
        "  pause | resume                          pause or resume every client\n"
        "  redirect [COUNT]                        move COUNT (default all) clients to the least-loaded peer\n");
}

} // namespace hb::server
