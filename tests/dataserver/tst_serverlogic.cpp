// Server logic that needs no database: VIN decoding, configuration, broadcast text, settings keys.
#include "platform/dataserver/DataServer.h"
#include "platform/dataserver/ServerConfig.h"
#include "platform/dataserver/SessionServices.h"
#include "platform/dataserver/VinDecoder.h"
#include "platform/middleware/SettingsKeys.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace hb::server;

// Qt Test treats each private slot as a test function. Each slot ending in _data fills a table,
// and the slot of the same name without the suffix then runs once per row, reading the columns
// back with QFETCH in the order they were added.
class TestServerLogic : public QObject
{
    Q_OBJECT
private slots:
    void vin_data();
    void vin();
    void commaText_data();
    void commaText();
    void keyUnder_data();
    void keyUnder();
    void keyValid_data();
    void keyValid();
    void configCommandLine_data();
    void configCommandLine();
    void configFileAndOverride();
    void clientUrlReplacesUser();
};

// The columns are the raw input, the expected VinInfo code as int, the model year and the maker
// key. Rows that fail on length or characters expect year 0 and an empty key, so decoding stops
// before those fields are read. Rows with a bad check digit still expect both, so the check digit
// is judged apart from year and maker.
void TestServerLogic::vin_data()
{
    QTest::addColumn<QString>("vin");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("makerKey");

    // Published examples with a valid check digit.
    QTest::newRow("valid, digit check") << "1HGCM82633A004352" << int(VinInfo::Ok) << 2003 << "1HG";
    QTest::newRow("valid, X check") << "1M8GDM9AXKP042788" << int(VinInfo::Ok) << 1989 << "1M8";
    QTest::newRow("lower case and blanks") << "  1hgcm82633a004352 " << int(VinInfo::Ok) << 2003 << "1HG";
    QTest::newRow("check digit wrong") << "1HGCM82633A004353" << int(VinInfo::BadCheckDigit) << 2003 << "1HG";
    // Position 7 a letter: the cycle from 2010.
    QTest::newRow("letter at 7, 2018") << "2T1BURHE0JC000000" << int(VinInfo::BadCheckDigit) << 2018 << "2T1";
    // Position 7 is the digit 1, so the 6 at position 10 stays in the earlier cycle and reads as
    // 2006.
    QTest::newRow("digit at 7, 2006") << "1G1ZT51806F000000" << int(VinInfo::Ok) << 2006 << "1G1";
    // A year beyond next year falls back one cycle.
    QTest::newRow("future cycle") << "1HGCM8A633A004352" << int(VinInfo::BadCheckDigit) << 2003 << "1HG";
    // Small makers: WMI ending in 9 plus positions 12-14.
    QTest::newRow("small maker") << "1F9AB12345A123456" << int(VinInfo::BadCheckDigit) << 2005 << "1F9123";
    QTest::newRow("too short") << "1HGCM826" << int(VinInfo::BadLength) << 0 << "";
    QTest::newRow("too long") << "1HGCM82633A0043521" << int(VinInfo::BadLength) << 0 << "";
    QTest::newRow("letter O") << "1HGCM82633A00435O" << int(VinInfo::BadCharacters) << 0 << "";
    QTest::newRow("punctuation") << "1HGCM82633A-04352" << int(VinInfo::BadCharacters) << 0 << "";
}

void TestServerLogic::vin()
{
    QFETCH(QString, vin);
    QFETCH(int, code);
    QFETCH(int, year);
    QFETCH(QString, makerKey);
    // 2026 is the reference year against which a future model year is judged; the future-cycle row
    // depends on it. Every row, including failures, must carry a non-empty message.
    const VinInfo info = analyseVin(vin, 2026);
    QCOMPARE(info.code, code);
    QCOMPARE(info.modelYear, year);
    QCOMPARE(info.makerKey, makerKey);
    QVERIFY(!info.message.isEmpty());
}

// An item is quoted when it holds a blank, a comma or a double quote, or is empty, and quotes
// inside it are doubled. Plain numbers stay bare. Example: say "hi" becomes "say ""hi""", followed
// by ,0,0.
void TestServerLogic::commaText_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringList{"Hello", "0", "0"} << "Hello,0,0";
    QTest::newRow("blanks quoted") << QStringList{"Server going down", "30", "2"} << "\"Server going down\",30,2";
    QTest::newRow("comma quoted") << QStringList{"a,b", "5", "1"} << "\"a,b\",5,1";
    QTest::newRow("quote doubled") << QStringList{"say \"hi\"", "0", "0"} << "\"say \"\"hi\"\"\",0,0";
    // An empty item is written as a pair of quotes, not as nothing between two commas.
    QTest::newRow("empty kept") << QStringList{"", "0", "0"} << "\"\",0,0";
}

void TestServerLogic::commaText()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(DataServer::commaText(items), text);
}

// Matching ignores letter case and a trailing backslash on the root, and it needs a separator
// boundary, so the root followed by X is a sibling, not a child. The root counts as under itself,
// a parent does not, and an empty root matches nothing.
void TestServerLogic::keyUnder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("under");
    const QString root = QStringLiteral("Software\\Carrowen\\haulbook\\ReportColumns");
    QTest::newRow("root itself") << root << root << true;
    QTest::newRow("sub-key") << root + "\\Grid1" << root << true;
    QTest::newRow("other case") << root.toUpper() + "\\GRID1" << root << true;
    QTest::newRow("trailing separator on root") << root + "\\Grid1" << root + "\\" << true;
    QTest::newRow("sibling with same prefix") << root + "X" << root << false;
    QTest::newRow("parent") << QStringLiteral("Software\\Carrowen") << root << false;
    QTest::newRow("empty root") << root << QString() << false;
}

void TestServerLogic::keyUnder()
{
    QFETCH(QString, key);
    QFETCH(QString, root);
    QFETCH(bool, under);
    QCOMPARE(hb::isSettingsKeyUnder(key, root), under);
}

// One rule for the upload (server) and the download (client): keys below Software\Carrowen made of plain names.
void TestServerLogic::keyValid_data()
{
    // Forward slashes and a trailing separator are accepted, and the root is compared without
    // case. A key is refused when it is outside the root (including a sibling that only starts
    // like the root) or is absolute or drive-based. Dot segments, empty or blank segments, colons,
    // wildcards and control characters are also refused, as is the last key: an 18-character root
    // plus 120 letters makes 138 characters.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("program key") << QStringLiteral("Software\\Carrowen\\haulbook\\ReportColumns") << true;
    QTest::newRow("the root") << QStringLiteral("Software\\Carrowen") << true;
    QTest::newRow("slashes and trailing separator") << QStringLiteral("Software/Carrowen/haulbook/") << true;
    QTest::newRow("other case") << QStringLiteral("SOFTWARE\\carrowen\\Grid") << true;
    QTest::newRow("system folder") << QStringLiteral("C:\\Windows\\System32") << false;
    QTest::newRow("drive-relative") << QStringLiteral("C:x") << false;
    QTest::newRow("dot segment") << QStringLiteral("a\\.\\b") << false;
    QTest::newRow("empty segment") << QStringLiteral("a\\\\b") << false;
    QTest::newRow("dot segment below root") << QStringLiteral("Software\\Carrowen\\.\\b") << false;
    QTest::newRow("empty segment below root") << QStringLiteral("Software\\Carrowen\\a\\\\b") << false;
    QTest::newRow("climbing out") << QStringLiteral("Software\\Carrowen\\..\\..\\Evil") << false;
    QTest::newRow("absolute") << QStringLiteral("\\Software\\Carrowen\\x") << false;
    QTest::newRow("drive in a segment") << QStringLiteral("Software\\Carrowen\\C:\\x") << false;
    QTest::newRow("colon in a name") << QStringLiteral("Software\\Carrowen\\a:b") << false;
    QTest::newRow("wildcard") << QStringLiteral("Software\\Carrowen\\*") << false;
    QTest::newRow("control character") << QStringLiteral("Software\\Carrowen\\a\nb") << false;
    QTest::newRow("blank segment") << QStringLiteral("Software\\Carrowen\\ \\b") << false;
    QTest::newRow("sibling of the root") << QStringLiteral("Software\\CarrowenX\\a") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("too long") << QStringLiteral("Software\\Carrowen\\") + QString(120, u'a') << false;
}

void TestServerLogic::keyValid()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QCOMPARE(hb::isValidSettingsKey(key), valid);
}

// Serve mode needs exactly one database source, either --database or --data-dir, never both and
// never neither. --port must fit in 16 bits, so 70000 fails. A port option with no value, a listen
// address that is not an address, and an unknown option all fail. Failed rows carry mode 0, which
// is never compared.
void TestServerLogic::configCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("mode");
    QTest::newRow("database") << QStringList{"--database", "dbname=carrowen", "--port", "9300"} << true
                              << int(ServerConfig::Mode::Serve);
    QTest::newRow("data dir and demo") << QStringList{"--data-dir", "/tmp/x", "--demo"} << true
                                       << int(ServerConfig::Mode::Serve);
    QTest::newRow("neither database") << QStringList{"--port", "9300"} << false << 0;
    QTest::newRow("both databases") << QStringList{"--data-dir", "/tmp/x", "--database", "dbname=x"} << false << 0;
    QTest::newRow("bad port") << QStringList{"--database", "dbname=x", "--port", "70000"} << false << 0;
    QTest::newRow("port without value") << QStringList{"--database", "dbname=x", "--port"} << false << 0;
    QTest::newRow("bad listen address") << QStringList{"--database", "dbname=x", "--listen", "nowhere"} << false << 0;
    QTest::newRow("unknown option") << QStringList{"--database", "dbname=x", "--fast"} << false << 0;
    // --translate selects Translate mode without any database option. A leading admin word selects
    // Admin mode, which accepts a socket option and further words after it.
    QTest::newRow("translate needs no database") << QStringList{"--translate"} << true
                                                 << int(ServerConfig::Mode::Translate);
    QTest::newRow("admin") << QStringList{"admin", "--admin-socket", "/tmp/s", "broadcast", "5", "0", "hi"} << true
                           << int(ServerConfig::Mode::Admin);
}

// The mode is only compared when load succeeds; on failure, load must have filled the error text.
void TestServerLogic::configCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(int, mode);
    ServerConfig config;
    QString error;
    QCOMPARE(config.load(args, &error), ok);
    if (ok)
        QCOMPARE(int(config.mode), mode);
    else
        QVERIFY(!error.isEmpty());
}

// The file sets port 9400, but --port 9500 on the command line wins. Values found only in the file
// (listen address, encryption, version, peers, workers) come through. The peers line is split at
// commas, and the blank after the comma is trimmed.
void TestServerLogic::configFileAndOverride()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("server.ini");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[server]\nport=9400\nlisten=0.0.0.0\n[session]\nencryption=3\ncurrent_version=9.61.0.0\n"
                "[balancer]\npeers=10.0.0.1:9201, 10.0.0.2:9201\n[database]\nworkers=3\n");
    }
    ServerConfig config;
    QString error;
    QVERIFY2(config.load({"--config", file, "--database", "dbname=carrowen", "--port", "9500"}, &error),
             qPrintable(error));
    QCOMPARE(config.port, quint16(9500)); // the command line wins
    QCOMPARE(config.listenAddress, QStringLiteral("0.0.0.0"));
    QCOMPARE(config.encryptionMode, 3);
    QCOMPARE(config.currentVersion, QStringLiteral("9.61.0.0"));
    QCOMPARE(config.peers, (QStringList{"10.0.0.1:9201", "10.0.0.2:9201"}));
    QCOMPARE(config.workers, 3);

    {
        // Truncate drops the earlier text, so the file now holds only encryption=5. load refuses
        // that value with an error naming encryption.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[session]\nencryption=5\n");
    }
    ServerConfig bad;
    QVERIFY(!bad.load({"--config", file, "--database", "dbname=carrowen"}, &error));
    QVERIFY(error.contains("encryption"));
    // A config path that does not exist also makes load fail; the error string is reused and only
    // the return value is checked.
    QVERIFY(!bad.load({"--config", dir.filePath("missing.ini"), "--database", "dbname=carrowen"}, &error));
}

// A URL-form database address is turned into keyword form with quoted values. Host and port are
// kept, and the user is replaced by hb_client. Once clientDatabaseUrl is set, effectiveClientUrl
// returns it unchanged.
void TestServerLogic::clientUrlReplacesUser()
{
    ServerConfig config;
    config.databaseUrl = QStringLiteral("postgresql://carrowen@db.example:5433/carrowen");
    const QString client = config.effectiveClientUrl();
    QVERIFY2(client.contains("user='hb_client'"), qPrintable(client));
    QVERIFY2(client.contains("host='db.example'") && client.contains("port='5433'"), qPrintable(client));
    QVERIFY(!client.contains("user='carrowen'"));
    config.clientDatabaseUrl = QStringLiteral("dbname=other");
    QCOMPARE(config.effectiveClientUrl(), QStringLiteral("dbname=other"));
}

QTEST_GUILESS_MAIN(TestServerLogic)
#include "tst_serverlogic.moc"
