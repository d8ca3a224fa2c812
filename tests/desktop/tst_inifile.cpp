// The installation INI class: values, raw section lines, and writing back without disturbing the rest.
#include "platform/desktop/IniFile.h"
#include "platform/desktop/SettingsStores.h"

#include <QTemporaryDir>
#include <QtTest>

using hb::desktop::IniFile;

// Each test writes its input into m_dir, a temporary folder that lives as long as the test object.
// read returns raw bytes, so saved files are compared byte for byte, line ends included.
class TstIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Truncate lets a test reuse a file name. The returned path is what the IniFile under test is
    // opened on.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // kSample has CRLF line ends, a comment line, blanks around one equals sign, a quoted value,
    // and a blank line after every section but the last. The write-back tests expect every one of
    // these bytes to survive a save.
    const QByteArray kSample = "; installation settings\r\n"
                               "[General]\r\n"
                               "FileOnServer = \\\\srv\\share\\Haulbook.exe\r\n"
                               "ConnCount=2\r\n"
                               "\r\n"
                               "[Connections]\r\n"
                               "1=Live /HOST:hb.example /PORT:9201\r\n"
                               "2=\"Test /HOST:10.0.0.5 /PORT:9202\"\r\n"
                               "\r\n"
                               "[AlternateConnections]\r\n"
                               "old=1.2.3.4\r\n"
                               "\r\n"
                               "[Tools]\r\n"
                               "Scan=C:\\Tools\\Scan\r\n";

private slots:
    // Pointing XDG_CONFIG_HOME into m_dir makes QSettings create its files under the test folder,
    // where the following test can look for them by path.
    void initTestCase()
    {
        // Before any QSettings: the configuration folder is fixed on first use.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
    }

    // The platform store and the program store are separate files: the platform file lies directly
    // in the config folder, and the program file lies in a subfolder named after the executable. A
    // key written to one is not visible in the other, and the profile path lies in the same
    // subfolder. A fresh platformSettings() call reads back the stored value.
    void settingsStoresAreSeparate()
    {
        using namespace hb::desktop;
        {
            auto platform = platformSettings();
            platform->setValue("CurrentLocation", "Dock 2");
            auto program = programSettings();
            program->setValue("GridSettings/Locate/gridMain", "layout");
            // The platform key must not show through in the program's root.
            QVERIFY(!program->contains("CurrentLocation"));
            QVERIFY(!platform->contains("GridSettings/Locate/gridMain"));
        }
        QVERIFY(QFile::exists(m_dir.filePath("config/Carrowen.conf")));
        QVERIFY(QFile::exists(m_dir.filePath("config/Carrowen/") + executableFileName() + ".conf"));
        QCOMPARE(userProfilePath(), m_dir.filePath("config/Carrowen/profile.ini"));
        QCOMPARE(platformSettings()->value("CurrentLocation", "Default").toString(), QStringLiteral("Dock 2"));
    }

    // Section and key names are matched without case, and values are trimmed and lose surrounding
    // double quotes. A missing section or key falls back to the default, and so does a comment
    // line used as a key.
    void readsValuesLikeTheProfileCalls_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed value") << "General"
                                       << "FileOnServer"
                                       << "\\\\srv\\share\\Haulbook.exe";
        QTest::newRow("section and key without case") << "GENERAL"
                                                      << "conncount"
                                                      << "2";
        QTest::newRow("quotes dropped") << "Connections"
                                        << "2"
                                        << "Test /HOST:10.0.0.5 /PORT:9202";
        QTest::newRow("missing key") << "General"
                                     << "Nope"
                                     << "dflt";
        QTest::newRow("missing section") << "Nope"
                                         << "1"
                                         << "dflt";
        QTest::newRow("comment is no key") << "General"
                                           << "; installation settings"
                                           << "dflt";
    }
    void readsValuesLikeTheProfileCalls()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const IniFile ini(write("read.ini", kSample));
        QCOMPARE(ini.value(section, key, QStringLiteral("dflt")), expected);
    }

    // A value that is not a number falls back to the given default, here 0. Key lookup ignores
    // case, so n finds N=7.
    void intValueFallsBack()
    {
        const IniFile ini(write("int.ini", "[General]\nConnCount=abc\nN=7\n"));
        QCOMPARE(ini.intValue("General", "ConnCount", 0), 0);
        QCOMPARE(ini.intValue("General", "n", 0), 7);
    }

    // With duplicates the first occurrence wins: k in [A] reads 1. [a] counts as the same section,
    // so sections() lists only A.
    void firstSectionAndKeyWin()
    {
        const IniFile ini(write("dup.ini", "[A]\nk=1\nk=2\n[a]\nk=3\n"));
        QCOMPARE(ini.value("A", "K"), QStringLiteral("1"));
        QCOMPARE(ini.sections(), QStringList{"A"});
    }

    // Setting ConnCount through the lower-case name general changes that line in place. NewKey is
    // placed right after the last key of General, before its blank line, with the file's CRLF line
    // end; every other byte stays as it was.
    void setValueKeepsEverythingElse()
    {
        const QString path = write("keep.ini", kSample);
        IniFile ini(path);
        ini.setValue("general", "ConnCount", "3");
        ini.setValue("General", "NewKey", "x");
        QVERIFY(ini.save());
        QByteArray expected = kSample;
        expected.replace("ConnCount=2\r\n", "ConnCount=3\r\nNewKey=x\r\n");
        QCOMPARE(read(path), expected);
    }

    // A section that does not exist yet is appended after one blank line, with LF ends here
    // because the file uses LF. Reopening the saved file finds the value under names in another
    // case.
    void newSectionIsAppended()
    {
        const QString path = write("append.ini", "[A]\nk=1\n");
        IniFile ini(path);
        ini.setValue("FTP", "ClientPath", "/opt/hb");
        QVERIFY(ini.save());
        QCOMPARE(read(path), QByteArray("[A]\nk=1\n\n[FTP]\nClientPath=/opt/hb\n"));
        QCOMPARE(IniFile(path).value("ftp", "clientpath"), QStringLiteral("/opt/hb"));
    }

    // sectionLines returns the raw lines between the header and the next section, including the
    // trailing blank line. setSectionLines replaces the content lines but keeps that blank line.
    // An unknown section is appended after a blank line, and both edits use CRLF.
    void sectionLinesAreRawAndReplaceable()
    {
        const QString path = write("alt.ini", kSample);
        IniFile ini(path);
        QCOMPARE(ini.sectionLines("alternateconnections"), (QStringList{"old=1.2.3.4", ""}));
        ini.setSectionLines("AlternateConnections", {"east=10.1.1.1:9201", "west=10.2.2.2:9201"});
        ini.setSectionLines("Brand", {"; new", "x=y"});
        QVERIFY(ini.save());
        QByteArray expected = kSample;
        expected.replace("old=1.2.3.4\r\n", "east=10.1.1.1:9201\r\nwest=10.2.2.2:9201\r\n");
        expected += "\r\n[Brand]\r\n; new\r\nx=y\r\n";
        QCOMPARE(read(path), expected);
    }

    // Removing key k and section [B], both named in another letter case, leaves [A] with only j=2.
    void removeKeyAndSection()
    {
        const QString path = write("remove.ini", "[A]\nk=1\nj=2\n[B]\nx=1\n");
        IniFile ini(path);
        ini.removeKey("a", "K");
        ini.removeSection("b");
        QVERIFY(ini.save());
        QCOMPARE(read(path), QByteArray("[A]\nj=2\n"));
    }

    // The lone byte 0xF6 is not valid UTF-8, so the file is read as Latin-1, giving ö. save writes
    // it back as the same single byte rather than converting the file to UTF-8.
    void latin1FileStaysLatin1()
    {
        const QByteArray bytes = "[Names]\nCity=K\xf6ln\n"; // not valid UTF-8
        const QString path = write("latin1.ini", bytes);
        IniFile ini(path);
        QCOMPARE(ini.value("Names", "City"), QString::fromUtf8("K\xc3\xb6ln"));
        ini.setValue("Names", "Other", "x");
        QVERIFY(ini.save());
        QCOMPARE(read(path), QByteArray("[Names]\nCity=K\xf6ln\nOther=x\n"));
    }

    // An IniFile built without a path still accepts values. saveAs into a folder that does not
    // exist must return false.
    void saveFailsOnUnwritablePath()
    {
        IniFile ini;
        ini.setValue("A", "k", "v");
        QVERIFY(!ini.saveAs(m_dir.filePath("no/such/folder/x.ini")));
    }

    // The installation INI sits beside the executable: its extension is replaced by .ini, or .ini
    // is appended when there is none. When a file of that name already exists in another letter
    // case, the existing file's path is returned.
    void installationIniBesideTheExecutable()
    {
        QTemporaryDir dir;
        QCOMPARE(hb::desktop::installationIniPathFor(dir.filePath("Haulbook.exe")), dir.filePath("Haulbook.ini"));
        QCOMPARE(hb::desktop::installationIniPathFor(dir.filePath("haulbook")), dir.filePath("haulbook.ini"));
        QFile f(dir.filePath("haulbook.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The same file in another letter case is the installation INI.
        QCOMPARE(hb::desktop::installationIniPathFor(dir.filePath("haulbook")), dir.filePath("haulbook.INI"));
    }
};

QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
