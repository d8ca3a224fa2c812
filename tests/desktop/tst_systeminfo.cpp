// Workstation facts and the small platform pieces: DOS date-time, adapter addresses, request hash, lock file.
#include "platform/desktop/FileLock.h"
#include "platform/desktop/RequestHash.h"
#include "platform/desktop/SystemInfo.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb::desktop;

class TstSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    // Example: 2020-01-01 gives (40 << 9) | (1 << 5) | 1 = 20480 + 32 + 1 = 20513 in the high 16
    // bits, with time zero. In the later rows the year offset 43 means 2023, and 13:45:22 stores
    // 22 / 2 = 11 in the seconds field.
    void dosDateTime_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<qint32>("dos");
        // date = (year-1980) << 9 | month << 5 | day; time = hour << 11 | minute << 5 | second / 2
        QTest::newRow("epoch") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)) << qint32((0 << 9 | 1 << 5 | 1) << 16);
        QTest::newRow("2020-01-01") << QDateTime(QDate(2020, 1, 1), QTime(0, 0)) << qint32(20513 << 16);
        QTest::newRow("time bits") << QDateTime(QDate(2023, 7, 14), QTime(13, 45, 22))
                                   << qint32(quint32(43 << 9 | 7 << 5 | 14) << 16 | (13 << 11 | 45 << 5 | 11));
        // 23 seconds also store 11, so the odd second is lost and the round trip comes back as 22.
        QTest::newRow("odd second rounds down")
            << QDateTime(QDate(2023, 7, 14), QTime(13, 45, 23))
            << qint32(quint32(43 << 9 | 7 << 5 | 14) << 16 | (13 << 11 | 45 << 5 | 11));
        // Dates before 1980 cannot be stored and yield -1, for which dosDateTime skips the round
        // trip.
        QTest::newRow("before 1980") << QDateTime(QDate(1979, 12, 31), QTime(23, 59)) << -1;
    }
    void dosDateTime()
    {
        QFETCH(QDateTime, local);
        QFETCH(qint32, dos);
        QCOMPARE(toDosDateTime(local), dos);
        // Converting back must give the same date and time with the seconds rounded down to an
        // even number.
        if (dos != -1)
            QCOMPARE(fromDosDateTime(dos), QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(),
                                                                         local.time().second() / 2 * 2)));
    }

    // fromDosDateTime must return an invalid QDateTime for each of: -1, month 13, 30 February, and
    // hour 25.
    void invalidDosValues()
    {
        QVERIFY(!fromDosDateTime(-1).isValid());
        QVERIFY(!fromDosDateTime(qint32(quint32(43 << 9 | 13 << 5 | 1) << 16)).isValid()); // month 13
        QVERIFY(!fromDosDateTime(qint32(quint32(43 << 9 | 2 << 5 | 30) << 16)).isValid()); // 30 February
        QVERIFY(!fromDosDateTime(qint32(quint32(43 << 9 | 1 << 5 | 1) << 16 | (25 << 11))).isValid());
    }

    // The test is skipped where no adapter has a hardware address. Each entry must be twelve
    // upper-case hex digits, and adapterAddresses joins the same list with CRLF.
    void adapterAddressesText()
    {
        const QStringList list = adapterAddressList();
        if (list.isEmpty())
            QSKIP("no network adapter with a hardware address here");
        static const QRegularExpression form(QStringLiteral("^[0-9A-F]{12}$"));
        for (const QString& a : list)
            QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QCOMPARE(adapterAddresses().split(QStringLiteral("\r\n")), list);
    }

    // Each byte b turns h into (h * multiplier + b) % modulus, starting from start. Worked for xyz
    // with 7, 31 and 101: 337 % 101 = 34, then 1175 % 101 = 64, then 2106 % 101 = 86. Bytes count
    // unsigned, so 0xFF adds 255.
    void requestHash_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("multiplier");
        QTest::addColumn<quint32>("modulus");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("empty is the start") << QByteArray() << 5381u << 33u << 2147483647u << 5381;
        QTest::newRow("one byte") << QByteArray("a") << 5381u << 33u << 2147483647u << (5381 * 33 + 97);
        QTest::newRow("two bytes") << QByteArray("ab") << 5381u << 33u << 2147483647u << ((5381 * 33 + 97) * 33 + 98);
        // Long input wraps around the modulus many times; small constants computed by hand.
        QTest::newRow("small modulus") << QByteArray("xyz") << 7u << 31u << 101u
                                       << qint32((((7 * 31 + 120) % 101 * 31 + 121) % 101 * 31 + 122) % 101);
        QTest::newRow("high bytes unsigned") << QByteArray("\xff") << 0u << 1u << 1000u << 255;
    }
    void requestHash()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, start);
        QFETCH(quint32, multiplier);
        QFETCH(quint32, modulus);
        QFETCH(qint32, expected);
        QCOMPARE(hb::desktop::requestHash(QByteArrayView(text), RequestHashConstants{start, multiplier, modulus}),
                 expected);
    }

    // With the default constants, 100000 bytes of 0xFE must still give a non-negative qint32.
    void requestHashStaysInRangeOnLongText()
    {
        const QByteArray text(100000, '\xfe');
        const qint32 h = hb::desktop::requestHash(QByteArrayView(text));
        QVERIFY(h >= 0);
    }

    // tryAcquire creates the lock file and returns a handle that tests true. While it is held,
    // isHeld reports it and a second tryAcquire in the same process fails without removing the
    // file. Resetting the handle deletes the file and frees the lock.
    void lockFileInOneProcess()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.LCK");
        QVERIFY(!FileLock::isHeld(path));
        auto lock = FileLock::tryAcquire(path);
        QVERIFY(lock);
        QVERIFY(QFile::exists(path));
        // Another open file of the same process does not get it either.
        QVERIFY(FileLock::isHeld(path));
        QVERIFY(!FileLock::tryAcquire(path));
        QVERIFY(QFile::exists(path));
        lock.reset();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!FileLock::isHeld(path));
    }

    // A lock file that exists but is not held is reported as free, and isHeld deletes it.
    void staleLockFileIsRemovedByTheTest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stale.LCK");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12345\n");
        f.close();
        QVERIFY(!FileLock::isHeld(path));
        QVERIFY(!QFile::exists(path));
    }

    // A missing folder makes tryAcquire fail and fill the error text.
    void lockInMissingFolderFails()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!FileLock::tryAcquire(dir.filePath("missing/x.LCK"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstSystemInfo)
#include "tst_systeminfo.moc"
