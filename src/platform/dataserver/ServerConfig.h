// Settings of the data server: command line first, then the configuration file, then defaults.
#pragma once

#include "platform/middleware/TextHooks.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace hb::server {

// Everything the server reads at start. Filled by ServerConfig::load(); tests fill it by hand.
struct ServerConfig
{
    enum class Mode { Serve, Translate, Admin, Help };

    Mode mode = Mode::Serve;

    // Where the database is: an embedded cluster in dataDir, or an existing server by URL.
    QString dataDir;
    bool demo = false;
    QString databaseUrl;       // owner/service connection (logins, password changes, services)
    QString clientDatabaseUrl; // connection that runs client SQL; derived from databaseUrl when empty
    QString clientRole = QStringLiteral("hb_client");

    // Network.
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = 9201;
    int maxClients = 2000;
    QString adminSocket; // unix socket of the admin commands; derived from dataDir or port when empty

    // Database work.
    int workers = 8;        // pooled connections for client SQL
    int serviceWorkers = 2; // pooled connections for logins and services
    int batchRows = 1000;   // rows per result batch sent to a client
    int translationCacheSize = 4096;
    // Client statements: a statement longer than this many characters is refused before it is translated,
    // and one that runs longer than statementTimeoutMs is cancelled by the database (0: no limit).
    int maxStatementChars = 512 * 1024;
    int statementTimeoutMs = 300000;
    int watchdogMs = 2000;       // embedded cluster: how often the server checks that PostgreSQL runs (0 = never)
    int reconnectWaitMs = 15000; // a worker whose connection died retries reconnecting this long before failing

    // Logins.
    int failedLoginDelayMs = 1000;
    int failedLoginDelayMaxMs = 10000;
    int loginTimeoutMs = 30000; // a connection that does not log in within this time is closed
    int loginWorkers = 2;       // pooled owner connections that check logins, and nothing else
    int loginMaxPending = 1024;  // login attempts waiting or being answered, all addresses together
    int loginMaxPendingPerAddress = 64; // the same for one peer address; beyond either, refused at once

    // Message protection agreed with each client after its login.
    int encryptionMode = 0; // 0 none, 1 XOR, 2 DES, 3 AES
    bool compression = true;
    QString currentVersion;
    QString alternateConnections; // name=value lines for the client's AlternateConnections section
    int xorKey = hb::kDefaultXorKey; // one-byte key of the text hooks; must equal the clients' setting

    // Load balancing: peers that share the database, as host:port, and the name this server
    // is known by among them.
    QStringList peers;
    QString publicAddress; // host:port this server advertises; listen:port when empty
    int loadReportSeconds = 10;

    QString configFile;

    // Admin mode: the command and its arguments after "admin".
    QStringList adminArguments;

    // Reads the command line (without the program name at index 0 when skipProgram is false)
    // and the configuration file it names. Returns false with a message in error on bad input.
    bool load(const QStringList& arguments, QString* error);

    // The client connection string: clientDatabaseUrl, or databaseUrl with the user replaced.
    QString effectiveClientUrl() const;
    QString effectiveAdminSocket() const;
    QString effectivePublicAddress() const;

    static QString usage();
};

// Replaces (or adds) one keyword of a libpq connection string, URL or key=value form.
QString withConninfoValue(const QString& conninfo, const QString& key, const QString& value);

} // namespace hb::server
