// The utility unit: command line, quoting, files, INI lines, paths and the temporary folder, helpers.
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/HbError.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"

#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

using namespace hb;

// m_home takes the place of the configuration and temporary folders by way of the environment
// variables set in initTestCase. m_dir receives the files that the tests write with writeFile.
class TstUcl : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home; // configuration and temporary folders of this test run
    QTemporaryDir m_dir;

    // Creates any missing parent folders and truncates an existing file. This lets data rows reuse
    // one name such as "crc.bin", each row replacing the last one's content. Returns the full
    // path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private slots:
    // The variables must be set before any UCL call reads them. Then profile.ini lands under
    // m_home/config, and the temporary folder checked in temporaryFolderLifecycle lands under
    // m_home/tmp.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        QDir().mkpath(m_home.filePath("tmp"));
        qputenv("TMPDIR", QFile::encodeName(m_home.filePath("tmp")));
    }

    // A parameter counts only if it starts with '/' or '-' and the text after the sign begins with
    // the key. The one character after the key is dropped as the separator and the rest is the
    // value, colons included. So "/HOSTS:hb1" with key HOST drops the 'S' and yields ":hb1". The
    // first matching parameter wins, "/HOST" gives an empty value, a lone sign never matches, and
    // "dflt" comes back when nothing matches.
    void cmdLineValue_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slash and colon") << QStringList{"/HOST:hb1"} << "HOST" << true << "hb1";
        QTest::newRow("dash and equals") << QStringList{"-HOST=hb1"} << "HOST" << true << "hb1";
        QTest::newRow("no sign, no match") << QStringList{"HOST:hb1"} << "HOST" << true << "dflt";
        QTest::newRow("missing") << QStringList{"/PORT:9201"} << "HOST" << true << "dflt";
        QTest::newRow("prefix match") << QStringList{"/HOSTS:hb1"} << "HOST" << true << ":hb1";
        QTest::newRow("first wins") << QStringList{"/HOST:a", "/HOST:b"} << "HOST" << true << "a";
        QTest::newRow("later match") << QStringList{"/PORT:1", "-HOST:h"} << "HOST" << true << "h";
        QTest::newRow("any case") << QStringList{"/host:a"} << "HOST" << true << "a";
        QTest::newRow("case matters") << QStringList{"/host:a", "/HOST:b"} << "HOST" << false << "b";
        QTest::newRow("case matters, none") << QStringList{"/host:a"} << "HOST" << false << "dflt";
        QTest::newRow("value keeps colons")
            << QStringList{"/FILE:C:\\x\\Live_12.1hb"} << "File" << true << "C:\\x\\Live_12.1hb";
        QTest::newRow("no separator, empty value") << QStringList{"/HOST"} << "HOST" << true << "";
        QTest::newRow("only the sign") << QStringList{"/", "-"} << "HOST" << true << "dflt";
    }
    void cmdLineValue()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, key);
        QFETCH(bool, caseInsensitive);
        QFETCH(QString, expected);
        QCOMPARE(UCL::cmdLineValue(params, key, QStringLiteral("dflt"), caseInsensitive), expected);
    }

    // Unquoting happens only when the text both starts and ends with the quote and is at least two
    // characters long, so a lone "'" stays as it is. The outer pair is stripped and doubled quotes
    // of that kind only are halved, so "''" inside a "'" text is unchanged.
    void unquoted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("expected");
        QTest::newRow("doubled apostrophe") << "'O''Brien'"
                                            << "'"
                                            << "O'Brien";
        QTest::newRow("not wrapped") << "O'Brien"
                                     << "'"
                                     << "O'Brien";
        QTest::newRow("only starts") << "'abc"
                                     << "'"
                                     << "'abc";
        QTest::newRow("only ends") << "abc'"
                                   << "'"
                                   << "abc'";
        QTest::newRow("empty quoted") << "''"
                                      << "'"
                                      << "";
        QTest::newRow("lone quote") << "'"
                                    << "'"
                                    << "'";
        QTest::newRow("empty") << ""
                               << "'"
                               << "";
        QTest::newRow("double quotes") << "\"say \"\"hi\"\"\""
                                       << "\""
                                       << "say \"hi\"";
        QTest::newRow("other quote untouched") << "'a\"\"b'"
                                               << "'"
                                               << "a\"\"b";
    }
    void unquoted()
    {
        QFETCH(QString, text);
        QFETCH(QString, quote);
        QFETCH(QString, expected);
        QCOMPARE(UCL::unquoted(text, quote), expected);
    }

    // quoted wraps the text in apostrophes and doubles each inner one. For "''", the two inner
    // quotes become four and the wrapping adds two, giving six. unquoted must undo this exactly.
    void quotedRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "abc"
                               << "'abc'";
        QTest::newRow("apostrophes") << "O'Brien's"
                                     << "'O''Brien''s'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("only quotes") << "''"
                                     << "''''''";
    }
    void quotedRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(UCL::quoted(text), expected);
        QCOMPARE(UCL::unquoted(UCL::quoted(text)), text);
    }

    // Only exactly four dot-separated parts of plain digits are accepted. An empty part, a minus
    // sign or a letter in any part rejects the text.
    void isIpAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("four numbers") << "10.0.0.15" << true;
        QTest::newRow("three numbers") << "10.0.15" << false;
        QTest::newRow("five numbers") << "1.2.3.4.5" << false;
        QTest::newRow("one part not a number") << "10.0.x.15" << false;
        QTest::newRow("empty part") << "10..0.15" << false;
        QTest::newRow("signed part") << "10.-1.0.15" << false;
        QTest::newRow("host name") << "hb.example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isIpAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(UCL::isIpAddress(text), expected);
    }

    // The expected value for the large row is computed with zlib's crc32 starting from 0, so
    // fileCrc32 must give the same CRC-32 as zlib. The large buffer is 200001 bytes filled with
    // i*31 % 251.
    void crc32_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("empty file") << QByteArray() << 0u;
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414FA339u;
        // Longer than one read buffer: the running value must carry over between reads.
        QByteArray big(200001, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 % 251);
        QTest::newRow("several reads") << big
                                       << quint32(::crc32(0, reinterpret_cast<const Bytef*>(big.constData()),
                                                          uInt(big.size())));
    }
    // An empty file still has a checksum: it yields a value of 0, not nullopt.
    void crc32()
    {
        QFETCH(QByteArray, content);
        QFETCH(quint32, expected);
        const auto crc = UCL::fileCrc32(writeFile("crc.bin", content));
        QVERIFY(crc.has_value());
        QCOMPARE(*crc, expected);
    }

    // nullopt, not 0, marks an unreadable file, which keeps it apart from the empty-file row.
    void crc32OfMissingFile() { QVERIFY(!UCL::fileCrc32(m_dir.filePath("missing.bin")).has_value()); }

    // Only a file that starts with the four-byte local file header "PK\x03\x04" counts as a zip.
    // The end-of-archive record, three bytes, plain text and an empty file all fail.
    void isZip_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow("local file header") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) << true;
        QTest::newRow("exactly the signature") << QByteArray("PK\x03\x04", 4) << true;
        QTest::newRow("end record only") << QByteArray("PK\x05\x06\0\0\0\0", 8) << false;
        QTest::newRow("too short") << QByteArray("PK\x03", 3) << false;
        QTest::newRow("text") << QByteArray("hello world") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void isZip()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, expected);
        QCOMPARE(UCL::isZip(writeFile("zip.bin", content)), expected);
    }

    // A missing file is reported as not a zip rather than as an error.
    void isZipOfMissingFile() { QVERIFY(!UCL::isZip(m_dir.filePath("missing.zip"))); }

    // Each row must be refused: the root in any spelling, a drive or drive root, a short name such
    // as "abc", an empty path, and "/tmp/..", which resolves to the root.
    void deleteTreeRefusesRoots_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("root") << "/";
        QTest::newRow("root twice") << "//";
        QTest::newRow("drive root") << "C:\\";
        QTest::newRow("drive") << "C:";
        QTest::newRow("short") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("root by another way") << "/tmp/..";
    }
    void deleteTreeRefusesRoots()
    {
        QFETCH(QString, folder);
        // Without sub-folders, so that a failing refusal could not do much harm.
        QVERIFY(!UCL::deleteTree(folder, false));
    }

    // Without recursion, deleteTree removes every plain entry, the hidden file and the link
    // included, and leaves sub-folders with their contents. With recursion it empties everything
    // but keeps the folder itself.
    void deleteTree()
    {
        QTemporaryDir outside;
        const QString keep = outside.filePath("keep.txt");
        QFile(keep).open(QIODevice::WriteOnly);
        const QString root = m_dir.filePath("tree");
        writeFile("tree/a.txt", "a");
        writeFile("tree/.hidden", "h");
        writeFile("tree/sub/b.txt", "b");
        writeFile("tree/sub/deeper/c.txt", "c");
        // A link inside the tree points at a folder outside it. keep.txt must survive, which shows
        // the link is deleted as an entry and not followed.
        QVERIFY(QFile::link(outside.path(), root + "/link"));

        QVERIFY(UCL::deleteTree(root, false));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"sub"});
        QVERIFY(QFile::exists(root + "/sub/deeper/c.txt"));

        QVERIFY(UCL::deleteTree(root, true));
        QVERIFY(QDir(root).exists());
        QVERIFY(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY2(QFile::exists(keep), "a link must be removed, not followed");
    }

    // copyTree merges into an existing target. Files of the same name are overwritten ("old a"
    // becomes "new a"), extra target files stay, and sub-folders are created.
    void copyTree()
    {
        writeFile("src/a.txt", "new a");
        writeFile("src/sub/b.txt", "b");
        const QString target = m_dir.filePath("dst");
        writeFile("dst/a.txt", "old a");
        writeFile("dst/other.txt", "other");
        QVERIFY(UCL::copyTree(m_dir.filePath("src"), target));
        QFile a(target + "/a.txt");
        QVERIFY(a.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("new a"));
        QVERIFY(QFile::exists(target + "/sub/b.txt"));
        QVERIFY(QFile::exists(target + "/other.txt"));
        // Into itself: refused instead of copying without end.
        QVERIFY(!UCL::copyTree(m_dir.filePath("src"), m_dir.filePath("src/sub/again")));
        QVERIFY(!QFile::exists(m_dir.filePath("src/sub/again")));
    }

    // Every row uses an even number of seconds, because the packed form stores seconds halved and
    // an odd second could not come back unchanged.
    void dosDateTimeRoundTrip_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::newRow("summer afternoon") << QDateTime(QDate(2023, 7, 14), QTime(13, 45, 22));
        QTest::newRow("winter midnight") << QDateTime(QDate(2021, 1, 31), QTime(0, 0, 0));
        QTest::newRow("end of a year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58));
    }
    void dosDateTimeRoundTrip()
    {
        QFETCH(QDateTime, when);
        const QString path = writeFile("dated.txt", "x");
        // The high 16 bits pack the date as (year-1980)<<9 | month<<5 | day, and the low 16 bits
        // pack the time as hour<<11 | minute<<5 | second/2. For 2023-07-14 13:45:22 this gives a
        // date of 22016+224+14 = 22254 and a time of 26624+1440+11 = 28075.
        const qint32 dos =
            qint32(quint32((when.date().year() - 1980) << 9 | when.date().month() << 5 | when.date().day()) << 16 |
                   quint32(when.time().hour() << 11 | when.time().minute() << 5 | when.time().second() / 2));
        // 0 means success. The packed value is read back unchanged, and it maps to the file's
        // modification time as a local date and time.
        QCOMPARE(UCL::setFileDosDateTime(path, dos), 0);
        QCOMPARE(UCL::fileDosDateTime(path), dos);
        QCOMPARE(QFileInfo(path).lastModified(), when);
    }

    // A missing file reads as -1, and setting its time returns non-zero. An impossible packed
    // date, month 13 in the last check, is also rejected with non-zero.
    void dosDateTimeFailures()
    {
        QCOMPARE(UCL::fileDosDateTime(m_dir.filePath("missing.txt")), -1);
        QVERIFY(UCL::setFileDosDateTime(m_dir.filePath("missing.txt"), 20513 << 16) != 0);
        const QString path = writeFile("bad.txt", "x");
        QVERIFY(UCL::setFileDosDateTime(path, qint32(quint32(43 << 9 | 13 << 5 | 1) << 16)) != 0); // month 13
    }

    // A header is a line that is a bracketed name after trimming, compared without case, so "
    // [tools]  " fits "TOOLS" but "[ Spaced ]" does not fit "Spaced". Lines come back raw, with
    // comments, blanks and indentation, up to the next header or the end of the file. "[not a
    // header" has no closing bracket and so does not end the section, and "'[b]'" inside a value
    // is not a header. CRLF endings are stripped.
    void iniSectionLines_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("raw lines up to the next header")
            << "Dashboards" << QStringList{"; weekly", "Sales=select * from x where a = '[b]'", "", "  Indented = 1"};
        QTest::newRow("header without case, trimmed") << "TOOLS" << QStringList{"Scan=/opt/scan", "[not a header"};
        QTest::newRow("spaces inside brackets do not match") << "Spaced" << QStringList{};
        QTest::newRow("last section") << "Last" << QStringList{"x=1"};
        QTest::newRow("missing section") << "Nope" << QStringList{};
    }
    void iniSectionLines()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, expected);
        const QString path = writeFile("sections.ini", "top=1\r\n"
                                                       "[Dashboards]\r\n"
                                                       "; weekly\r\n"
                                                       "Sales=select * from x where a = '[b]'\r\n"
                                                       "\r\n"
                                                       "  Indented = 1\r\n"
                                                       "  [tools]  \r\n"
                                                       "Scan=/opt/scan\r\n"
                                                       "[not a header\r\n"
                                                       "[ Spaced ]\r\n"
                                                       "y=2\r\n"
                                                       "[Last]\r\n"
                                                       "x=1\r\n");
        QCOMPARE(UCL::iniSectionLines(path, section), expected);
    }

    // A missing file gives an empty list, the same as a missing section.
    void iniSectionLinesOfMissingFile() { QVERIFY(UCL::iniSectionLines(m_dir.filePath("none.ini"), "A").isEmpty()); }

    // posEx returns the 1-based position of the first match at or after the 1-based offset, or 0.
    // In "xxabxab", offset 4 skips the match at 3 and finds 6, and offset 7 leaves only "b",
    // giving 0; an empty needle also gives 0. initials upper-cases the first letter of each word
    // and ignores repeated spaces. strToFloatDef trims blanks, rejects a comma or trailing junk,
    // and falls back on empty text. maxValue of an empty list is 0.
    void stringHelpers()
    {
        QCOMPARE(UCL::posEx("ab", "xxabxab", 1), 3);
        QCOMPARE(UCL::posEx("ab", "xxabxab", 4), 6);
        QCOMPARE(UCL::posEx("ab", "xxabxab", 7), 0);
        QCOMPARE(UCL::posEx("", "abc", 1), 0);
        QCOMPARE(UCL::initials("john  ronald reuel tolkien"), QStringLiteral("JRRT"));
        QCOMPARE(UCL::initials(""), QString());
        QCOMPARE(UCL::boolToStr(true), QStringLiteral("True"));
        QCOMPARE(UCL::boolToStr(false), QStringLiteral("False"));
        QCOMPARE(UCL::strToFloatDef(" 12.5 ", -1), 12.5);
        QCOMPARE(UCL::strToFloatDef("12,5x", -1), -1.0);
        QCOMPARE(UCL::strToFloatDef("", 3), 3.0);
        const double values[] = {-5.0, 7.25, 3.0};
        QCOMPARE(UCL::maxValue(values), 7.25);
        QCOMPARE(UCL::maxValue({}), 0.0);
    }

    // The item runs from just after the last comma or line break before the caret up to the caret,
    // with one blank after the separator dropped, so a second blank stays. A caret past the end
    // counts as the end of the text.
    void memoCurrentItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after comma and blank") << "Red, Gre" << 8 << "Gre";
        QTest::newRow("only one blank skipped") << "Red,  Gre" << 9 << " Gre";
        QTest::newRow("after line break") << "Red\r\nBlu" << 8 << "Blu";
        QTest::newRow("caret inside") << "Red, Green" << 7 << "Gr";
        QTest::newRow("first item") << "Red" << 2 << "Re";
        QTest::newRow("right after separator") << "Red," << 4 << "";
        QTest::newRow("caret past the end") << "Red, Blue" << 99 << "Blue";
    }
    void memoCurrentItem()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, expected);
        QCOMPARE(UCL::memoCurrentItem(text, caret), expected);
    }

    // The parts are joined with one space. lastLogLine is still updated while debug logging is
    // off. Logging is switched back on because later tests read lastLogLine.
    void debugLogKeepsTheLastLine()
    {
        UCL::debugLog("Connecting", "hb1:9201");
        QCOMPARE(UCL::lastLogLine(), QStringLiteral("Connecting hb1:9201"));
        UCL::setDebugLogging(false);
        UCL::debugLog("Quiet");
        QCOMPARE(UCL::lastLogLine(), QStringLiteral("Quiet"));
        UCL::setDebugLogging(true);
    }

    // Lookups ignore the case of the key. "Domain" and "Domains" stay separate keys, and each
    // section (application:port:host) keeps its own values. The file is profile.ini in a folder
    // under the redirected configuration home. Values longer than 255 characters come back cut to
    // 255.
    void profileStrings()
    {
        const QString section = QStringLiteral("haulbook:9201:hb1.example");
        QCOMPARE(UCL::profileString(section, "Domain", "none"), QStringLiteral("none"));
        QVERIFY(UCL::writeProfileString(section, "Domain", "MAIN"));
        QVERIFY(UCL::writeProfileString(section, "Domains", "MAIN,EAST"));
        QVERIFY(UCL::writeProfileString("haulbook:9201:10.0.0.1", "Domain", "OTHER"));
        QCOMPARE(UCL::profileString(section, "domain"), QStringLiteral("MAIN"));
        QCOMPARE(UCL::profileString(section, "Domains"), QStringLiteral("MAIN,EAST"));
        QVERIFY(QFile::exists(m_home.filePath("config/Carrowen/profile.ini")));
        const QString longValue(300, u'x');
        QVERIFY(UCL::writeProfileString(section, "UserName", longValue));
        QCOMPARE(UCL::profileString(section, "UserName").size(), 255);
    }

    // The ini file is removed first so that the built-in constants apply: start 5381, multiplier
    // 33, so "a" gives 5381*33+97 = 177670. A [RequestCheck] section replaces start, multiplier
    // and modulus, so "ab" gives ((1*2+97)*2+98) % 1000 = 296. The file is removed again so no
    // later test picks up these values.
    void requestHashReadsItsConstants()
    {
        const QString ini = hb::desktop::installationIniPath();
        QFile::remove(ini);
        QCOMPARE(UCL::requestHash("a"), 5381 * 33 + 97);
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[RequestCheck]\nHashStart=1\nHashMultiplier=2\nHashModulus=1000\n");
        f.close();
        QCOMPARE(UCL::requestHash("ab"), ((1 * 2 + 97) * 2 + 98) % 1000);
        QFile::remove(ini);
    }

    // startUp creates a per-run folder under sysTempPath whose name contains the executable name
    // and ends in nine digits and a separator, and it logs "Temp_Dir <folder>". shutDown deletes
    // that folder with everything in it, releases all held locks, and leaves tempDir empty.
    void temporaryFolderLifecycle()
    {
        UCL::startUp();
        const QString dir = UCL::tempDir();
        QVERIFY(dir.endsWith(QDir::separator()));
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(dir.startsWith(UCL::sysTempPath()));
        QVERIFY(dir.contains(hb::desktop::executableFileName()));
        QCOMPARE(UCL::lastLogLine(), QStringLiteral("Temp_Dir ") + dir);
        QVERIFY(QRegularExpression(QStringLiteral("[0-9]{9}[\\\\/]$")).match(dir).hasMatch());
        // $TEMP_DIR$ already ends in a separator, so the backslash after the macro is absorbed:
        // "$TEMP_DIR$\\report.pdf" becomes the folder followed by "report.pdf".
        QCOMPARE(UCL::expandPathMacros("$TEMP_DIR$\\report.pdf"), dir + "report.pdf");
        QCOMPARE(UCL::expandPathMacros("$SYS_TEMP_PATH$"), UCL::sysTempPath());
        QCOMPARE(UCL::expandPathMacros("x/$AppName$"), "x/" + hb::desktop::executableFileName());
        QCOMPARE(UCL::registryRoot(), "Software\\Carrowen\\" + hb::desktop::executableFileName() + "\\");
        QFile scratch(dir + "scratch.txt");
        QVERIFY(scratch.open(QIODevice::WriteOnly));
        scratch.close();
        QDir().mkpath(dir + "sub/deeper");
        // A lock held inside the temporary folder must be released by shutDown too, which the
        // heldLocks check after shutDown confirms.
        QVERIFY(UCL::lockAcquire(dir + "sub/file"));
        UCL::shutDown();
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(UCL::heldLocks().isEmpty());
        QVERIFY(UCL::tempDir().isEmpty());
    }

    // The script writes its working directory into the output file, which shows that shellStart
    // runs the program in the program's own folder. The output path contains a space, so it is
    // passed double-quoted as the one argument string. The empty script checks that no dialogue
    // appeared.
    void shellStartRunsInTheFilesFolder()
    {
        const QString script = writeFile("tools/where.sh", "#!/bin/sh\npwd > \"$1\"\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        const QString out = m_dir.filePath("where out.txt");
        ScriptedDialogs dialogs;
        QVERIFY(UCL::shellStart(script, UCL::quoted(out, "\""), true, 10000));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(f.readAll()).trimmed(), QFileInfo(script).canonicalPath());
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }

    // When the wait runs out before the program ends, shellStart returns false without any
    // dialogue. Without waiting, it returns true as soon as the program has started.
    void shellStartWaitRunsOut()
    {
        ScriptedDialogs dialogs;
        // Still running when the wait ends: false, and no complaint.
        QVERIFY(!UCL::shellStart("/bin/sleep", "2", true, 50));
        QVERIFY(UCL::shellStart("/bin/sleep", "2", false));
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }

    // A program that cannot be started produces a warning naming its path, and shellStart returns
    // false.
    void shellStartFailureIsReported()
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(DialogKind::Warning, "Unable to start program /no/such/program");
        QVERIFY(!UCL::shellStart("/no/such/program", "", true, 1000));
        QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
    }

    // The dataset has no server to open against.
    void datasetHelpers()
    {
        ClientDataset ds;
        ds.setSql("select 1 from dual");
        // The open fails (no server): the error reaches the caller and the hourglass is gone again.
        QVERIFY_THROWS_EXCEPTION(HbError, UCL::reopenDataset(&ds));
        QVERIFY(!QApplication::overrideCursor());
        // Datasets that are not being edited are left alone by cancel and post; null entries are skipped.
        ClientDataset* list[] = {&ds, nullptr};
        UCL::cancelDatasets(list);
        UCL::postDatasets(list);
        UCL::closeDatasets(list);
        QVERIFY(!ds.isActive());
    }

    // Visible children are packed from the left in order of x, each placed one pixel after the
    // previous right edge, and their y stays the same. A hidden widget is left where it is. The
    // panel's width is set from the last right edge.
    void tidyPanel()
    {
        QWidget panel;
        panel.resize(500, 30);
        auto* label = new QLabel("Domain", &panel);
        label->setGeometry(100, 2, 50, 20);
        auto* bevel1 = new QFrame(&panel);
        bevel1->setFrameShape(QFrame::VLine);
        bevel1->setGeometry(200, 0, 2, 30);
        auto* bevel2 = new QFrame(&panel);
        bevel2->setFrameShape(QFrame::VLine);
        bevel2->setGeometry(210, 0, 2, 30);
        auto* gone = new QPushButton("hidden", &panel);
        gone->setGeometry(220, 0, 40, 30);
        gone->hide();
        auto* button = new QPushButton("Go", &panel);
        button->setGeometry(300, 5, 30, 20);
        auto* first = new QLabel("A", &panel);
        first->setGeometry(10, 3, 20, 20);

        // Traced: first moves from 10 to 4, and 4+20+1 = 25 places the label. 25+50+1 = 76 places
        // bevel1 and 76+2+1 = 79 places the button. bevel2 directly follows bevel1 with nothing
        // visible between them and is hidden without taking space. The width becomes the button's
        // right edge 109, plus 1, plus the 10 passed here, which is 120.
        UCL::tidyPanel(&panel, true, 10);
        QCOMPARE(first->pos(), QPoint(4, 3));
        QCOMPARE(label->pos(), QPoint(25, 2));
        QCOMPARE(bevel1->pos(), QPoint(76, 0));
        QVERIFY(bevel2->isHidden());
        QCOMPARE(button->pos(), QPoint(79, 5));
        QCOMPARE(gone->pos(), QPoint(220, 0));
        QCOMPARE(panel.width(), 79 + 30 + 1 + 10);
    }
};

// Widgets such as QLabel and the override cursor need a widget application.
QTEST_MAIN(TstUcl)
#include "tst_ucl.moc"
