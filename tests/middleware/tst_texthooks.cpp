// Known answers of the ciphers, key derivations and hooks, and their behaviour on bad input.
#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/HbError.h"
#include "platform/middleware/TextHooks.h"

#include <QtTest>

using namespace hb;

class TstTextHooks : public QObject
{
    Q_OBJECT
private slots:
    // Encrypting the block and then decrypting the result with the same key checks both directions
    // of the cipher against one published pair.
    void aesFips197()
    {
        // FIPS-197 appendix C.3 (AES-256)
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray cipher = QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
        QCOMPARE(hooks::aes256Ecb(plain, key, true), cipher);
        QCOMPARE(hooks::aes256Ecb(cipher, key, false), plain);
    }

    void desKnownAnswer()
    {
        // The classic worked example of the DES standard's tutorials.
        const QByteArray key = QByteArray::fromHex("133457799bbcdff1");
        const QByteArray plain = QByteArray::fromHex("0123456789abcdef");
        const QByteArray cipher = QByteArray::fromHex("85e813540f0ab405");
        QCOMPARE(hooks::desEcb(plain, key, true), cipher);
        QCOMPARE(hooks::desEcb(cipher, key, false), plain);
    }

    void serialDates_data()
    {
        QTest::addColumn<QDateTime>("dt");
        QTest::addColumn<double>("serial");
        // A serial counts days from 1899-12-30, with the time of day as the fraction, so noon of
        // the following day is 1 + 0.5 = 1.5.
        QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("day one noon") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
        // Before the epoch the fraction adds to the size of the whole-day part: 29 Dec at 06:00 is
        // day -1 plus a quarter day, written -1.25 rather than -0.75, and fromSerial must read it
        // back the same way.
        QTest::newRow("before epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
        // There are 36526 whole days from the epoch to 2000-01-01, and 18:00 is 18/24 = 0.75 of a
        // day.
        QTest::newRow("2000") << QDateTime(QDate(2000, 1, 1), QTime(18, 0)) << 36526.75;
    }
    void serialDates()
    {
        QFETCH(QDateTime, dt);
        QFETCH(double, serial);
        QCOMPARE(datetime::toSerial(dt), serial);
        QCOMPARE(datetime::fromSerial(serial), dt);
    }

    void desKeyDerivation_data()
    {
        QTest::addColumn<QDateTime>("connectTime");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("key");
        // serial 1.0 = 00 00 00 00 00 00 f0 3f; "HB" / "1.2." / "D\U" XORed in by hand.
        QTest::newRow("by hand") << QDateTime(QDate(1899, 12, 31), QTime(0, 0)) << "hb"
                                 << "1.2.345"
                                 << "d\\u" << QByteArray::fromHex("3d30672e0000f03f");
        // longer names: only the first 8 characters count
        QTest::newRow("long names") << QDateTime(QDate(2026, 12, 13), QTime(10, 30, 15, 250)) << "haulbook"
                                    << "9.60.0.123"
                                    << "main\\jsmith" << QByteArray::fromHex("080658331e91d446");
    }
    void desKeyDerivation()
    {
        QFETCH(QDateTime, connectTime);
        QFETCH(QString, app);
        QFETCH(QString, version);
        QFETCH(QString, user);
        QFETCH(QByteArray, key);
        // Comparing hex strings makes a failure print readable bytes. In the "by hand" row the
        // first byte is 0x00 ^ '1' (0x31) ^ 'H' (0x48) ^ 'D' (0x44) = 0x3d. The last four bytes
        // keep the serial's 00 00 f0 3f because no name is long enough to reach them.
        QCOMPARE(hooks::deriveDesKey(connectTime, app, version, user).toHex(), key.toHex());
    }

    void aesKeyDerivation()
    {
        const QDateTime t(QDate(2026, 12, 13), QTime(10, 30, 15, 250));
        // The expected 32 bytes start with the time as nine digits: milliseconds in three ("250"),
        // then seconds, minutes and hours in two each ("15", "30", "10"). After that come the
        // upper-cased app, the version up to its last dot and the user, cut where 32 bytes are
        // full.
        QCOMPARE(hooks::deriveAesKey(t, "haulbook", "9.60.0.123", "main\\jsmith"),
                 QByteArray("250153010HAULBOOK9.60.0.MAIN\\JSM"));
        // A shorter result is expected to be padded with NULs: 9 + 2 + 4 + 3 = 18 bytes here, plus
        // 14 zero bytes.
        QByteArray shortKey("005040302HB1.2.D\\U");
        shortKey.append(32 - shortKey.size(), '\0');
        QCOMPARE(hooks::deriveAesKey(QDateTime(QDate(2001, 1, 1), QTime(2, 3, 4, 5)), "hb", "1.2.345", "d\\u"),
                 shortKey);
    }

    void xorAndPrefix()
    {
        TextHooks client(TextHooks::Role::Client);
        // Giving the length explicitly keeps the bytes after the embedded NUL, which a plain
        // C-string constructor would drop.
        const QByteArray plain("Hello \x00\xff world", 15);
        const QByteArray wire = client.outgoing(plain);
        // "__ENCRYPTED" is 11 bytes, hence mid(11) for the body.
        QVERIFY(wire.startsWith("__ENCRYPTED"));
        QCOMPARE(wire.mid(11), hooks::xorBytes(plain, kDefaultXorKey));
        TextHooks server(TextHooks::Role::Server);
        // A server holding the same default key reverses the XOR and gets back every byte, NUL and
        // 0xff included.
        QCOMPARE(server.incoming(wire), plain);
        server.setXorKey(0x11); // keys must agree
        QVERIFY(server.incoming(wire) != plain);
    }

    // Server -> client in every mode, with and without compression.
    void serverToClient_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("compress");
        // Five modes, each with and without compression, give ten rows.
        for (int mode = 0; mode <= 4; ++mode)
            for (bool c : {false, true})
                QTest::addRow("mode %d%s", mode, c ? " compressed" : "") << mode << c;
    }
    void serverToClient()
    {
        QFETCH(int, mode);
        QFETCH(bool, compress);
        const QDateTime ct(QDate(2026, 12, 13), QTime(8, 1, 2, 3));
        // Both ends get the same connect time and names, so the keys each one derives agree.
        TextHooks server(TextHooks::Role::Server), client(TextHooks::Role::Client);
        server.configure(mode, ct, "haulbook", "9.60.0.123", "MAIN\\bob");
        client.configure(mode, ct, "haulbook", "9.60.0.123", "MAIN\\bob");
        server.setCompression(compress);
        // The payloads are an empty one, a single byte and 1004 bytes, so the length handling is
        // tested from nothing up to many cipher blocks.
        for (const QByteArray& plain : QList<QByteArray>{QByteArray(), "x", QByteArray(1000, 'a') + "tail"}) {
            const QByteArray wire = server.outgoing(plain);
            QVERIFY(wire.startsWith("__ENCRYPTED"));
            // In mode 0 the compression marker follows the prefix directly, in clear.
            if (mode == 0 && compress)
                QVERIFY(wire.mid(11).startsWith("__COMPRESSED"));
            QCOMPARE(client.incoming(wire), plain);
        }
    }

    void unprefixedTextPassesUnchanged()
    {
        TextHooks client(TextHooks::Role::Client);
        client.setModeValue(3);
        client.setAesKey(QByteArray(32, 'k'));
        // Without the "__ENCRYPTED" prefix, incoming() hands the bytes back as they came, even
        // with a cipher mode and key set.
        QCOMPARE(client.incoming("plain text"), QByteArray("plain text"));
    }

    void badCipherLength_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("body");
        // The bodies carry a little-endian length of 5 or 64 followed by the cipher bytes. Seven
        // bytes are no whole DES block, 17 are no whole AES block, 64 claims more than the 16
        // bytes present, and the 2-byte body cannot even hold the length.
        QTest::newRow("des too short") << 2 << QByteArray("\x01\x00", 2);
        QTest::newRow("des partial block") << 2 << (QByteArray("\x05\x00\x00\x00", 4) + QByteArray(7, 'x'));
        QTest::newRow("aes partial block") << 3 << (QByteArray("\x05\x00\x00\x00", 4) + QByteArray(17, 'x'));
        QTest::newRow("aes length beyond blocks") << 3 << (QByteArray("\x40\x00\x00\x00", 4) + QByteArray(16, 'x'));
    }
    void badCipherLength()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, body);
        TextHooks client(TextHooks::Role::Client);
        client.configure(mode, QDateTime::currentDateTime(), "a", "1.0.0", "u");
        try {
            client.incoming("__ENCRYPTED" + body);
            QFAIL("no error");
        } catch (const HbError& e) {
            // The exact text is compared, so every malformed length must raise this same error.
            QCOMPARE(e.message(), QStringLiteral("Invalid buffer size for decryption"));
        }
    }

    void zlibRoundTripAndBomb()
    {
        const QByteArray text = QByteArray("row,").repeated(10000);
        // The text is 10000 × 4 = 40000 bytes, and inflate is given that expected size as its cap.
        QCOMPARE(hooks::inflate(hooks::deflate(text), text.size()), text);
        // A small stream that inflates beyond the cap is refused before it is produced.
        const QByteArray bomb = hooks::deflate(QByteArray(50 * 1024 * 1024, '\0'));
        // 50 MiB of zeros deflates to under 100 KiB, which is the kind of ratio that makes a bomb.
        QVERIFY(bomb.size() < 100 * 1024);
        QVERIFY_THROWS_EXCEPTION(HbError, hooks::inflate(bomb, 1024 * 1024));
        TextHooks client(TextHooks::Role::Client);
        client.setMaxPlainSize(1024 * 1024);
        // The same cap holds when the stream arrives through incoming(), with the compression
        // marker behind the prefix.
        QVERIFY_THROWS_EXCEPTION(HbError, client.incoming("__ENCRYPTED__COMPRESSED" + bomb));
    }

    void corruptZlib_data()
    {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray good = hooks::deflate("some text that compresses some text");
        QTest::newRow("garbage") << QByteArray("not a zlib stream");
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("empty") << QByteArray();
        QByteArray flipped = good;
        flipped[good.size() - 1] = char(flipped[good.size() - 1] ^ 0x55); // checksum
        QTest::newRow("bad checksum") << flipped;
    }
    void corruptZlib()
    {
        QFETCH(QByteArray, stream);
        // The 1 MiB cap is far above what any of these streams really holds, so each refusal comes
        // from the damage and not from the cap.
        QVERIFY_THROWS_EXCEPTION(HbError, hooks::inflate(stream, 1 << 20));
    }
};

// No widgets are involved, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TstTextHooks)
#include "tst_texthooks.moc"
