// Lock files and the instance hand-over between two real processes (the helper program shell_helper).
#include "platform/desktop/InstanceChannel.h"
#include "shell/UCL.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb;

// The tests drive shell_helper as a second, real process. Each test uses its own subfolder of
// m_dir, so their lock files never meet.
class TstInterprocess : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The helper is expected to be built next to this test executable; initTestCase fails early if
    // it is not.
    static QString helperPath() { return QCoreApplication::applicationDirPath() + "/shell_helper"; }

    // Starts the helper and waits for its first line.
    std::unique_ptr<QProcess> startHelper(const QStringList& args, QByteArray* firstLine)
    {
        // Returns null if the helper has not started within 10 seconds. Otherwise it polls in 200
        // ms steps until a whole line is available or the helper has exited. If the helper exits
        // without printing, firstLine ends up empty rather than the call hanging.
        auto p = std::make_unique<QProcess>();
        p->setProgram(helperPath());
        p->setArguments(args);
        // Forwarding stderr sends the helper's usage text to the test log and leaves stdout
        // holding only the status lines read here.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start();
        if (!p->waitForStarted(10000))
            return nullptr;
        while (!p->canReadLine() && p->state() == QProcess::Running)
            p->waitForReadyRead(200);
        *firstLine = p->readLine().trimmed();
        return p;
    }

    static void finish(QProcess* p)
    {
        // Closing the helper's stdin ends its read loop, so it releases the lock and exits 0. It
        // must happen before waiting, or the helper would hold the lock forever.
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(10000));
    }

private slots:
    // The failure message is the helper path that was looked for.
    void initTestCase() { QVERIFY2(QFileInfo(helperPath()).isExecutable(), qPrintable(helperPath())); }

    // A lock is a file named <target>.LCK next to the target. While another process holds it,
    // lockIsLocked is true, and a non-waiting lockAcquire fails without removing that file.
    void lockHeldByAnotherProcess()
    {
        const QString file = m_dir.filePath("shared/Haulbook.exe");
        QByteArray line;
        auto holder = startHelper({"hold", file}, &line);
        QVERIFY(holder);
        QCOMPARE(line, QByteArray("LOCKED"));
        QVERIFY(QFile::exists(file + ".LCK"));
        QVERIFY(UCL::lockIsLocked(file));
        QVERIFY(!UCL::lockAcquire(file, false));
        QVERIFY(QFile::exists(file + ".LCK")); // testing did not break the holder's lock

        finish(holder.get());
        QCOMPARE(holder->exitCode(), 0);
        // Once the holder has released and exited, this process can take the lock, and releasing
        // it deletes the .LCK file.
        QVERIFY(!UCL::lockIsLocked(file));
        QVERIFY(UCL::lockAcquire(file, false));
        UCL::lockRelease(file);
        QVERIFY(!QFile::exists(file + ".LCK"));
    }

    // A killed holder cannot remove its .LCK file, yet the lock must not stay blocked forever.
    void lockOfAKilledProcessIsTakenOver()
    {
        const QString file = m_dir.filePath("crash/data.bin");
        QByteArray line;
        auto holder = startHelper({"hold", file}, &line);
        QVERIFY(holder);
        QCOMPARE(line, QByteArray("LOCKED"));
        holder->kill();
        QVERIFY(holder->waitForFinished(10000));
        QVERIFY(QFile::exists(file + ".LCK")); // left behind by the crash
        // lockIsLocked finds no live holder behind the leftover file and deletes it while
        // reporting unlocked, which the next check confirms.
        QVERIFY(!UCL::lockIsLocked(file));
        QVERIFY(!QFile::exists(file + ".LCK")); // removed by the first test
        QVERIFY(UCL::lockAcquire(file, false));
        UCL::lockRelease(file);
    }

    // In hold mode the helper gives up at once with "BUSY" and exit code 1. In wait mode it blocks
    // without printing until this process releases the lock, then prints "LOCKED".
    void otherProcessWaitsForOurLock()
    {
        const QString file = m_dir.filePath("wait/data.bin");
        QVERIFY(UCL::lockAcquire(file, false));
        QByteArray line;
        auto busy = startHelper({"hold", file}, &line);
        QVERIFY(busy);
        QCOMPARE(line, QByteArray("BUSY"));
        QVERIFY(busy->waitForFinished(10000));
        QCOMPARE(busy->exitCode(), 1);

        QProcess waiter;
        waiter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        waiter.start(helperPath(), {"wait", file});
        QVERIFY(waiter.waitForStarted(10000));
        // 300 ms of silence shows the waiter is still blocked and has not returned early.
        QVERIFY(!waiter.waitForReadyRead(300)); // still waiting while we hold it
        UCL::lockRelease(file);
        QTRY_VERIFY_WITH_TIMEOUT(waiter.canReadLine(), 10000);
        QCOMPARE(waiter.readLine().trimmed(), QByteArray("LOCKED"));
        QVERIFY(UCL::lockIsLocked(file));
        finish(&waiter);
    }

    // heldLocks lists the files this process holds. A second acquire of a file it already holds
    // returns false at once, even with waiting on, instead of waiting for itself. Releasing a file
    // that is not held logs the PANIC line.
    void lockBookkeeping()
    {
        const QString file = m_dir.filePath("fresh/folder/file.dat");
        QVERIFY(UCL::lockAcquire(file, true)); // creates the missing folders
        QCOMPARE(UCL::heldLocks(), QStringList{file});
        QVERIFY(!UCL::lockAcquire(file, true)); // never waits for itself
        UCL::lockRelease(file);
        QVERIFY(UCL::heldLocks().isEmpty());
        UCL::lockRelease(file);
        QCOMPARE(UCL::lastLogLine(), QStringLiteral("PANIC Release Lock called on file \"%1\" not in LIST!").arg(file));
    }

    // The handler's return value becomes the number the sender prints: 2 here because the path
    // contains '_', otherwise 1. The class name is matched without regard to case ("TFRMMAIN"),
    // but the caption prefix is case-sensitive. The sender prints 0 when no instance is found.
    void documentHandedToTheRunningInstance()
    {
        // The process id in the prefix keeps this test's instance name apart from other test runs
        // on the same machine.
        const QString prefix = QStringLiteral("HbTest%1").arg(QCoreApplication::applicationPid());
        QStringList received;
        desktop::InstanceListener listener;
        listener.setHandler([&](const QString& text) {
            received.append(text);
            return text.contains('_') ? 2 : 1;
        });
        QVERIFY(listener.listen(UCL::instanceAddress("TfrmMain", prefix)));
        // A second instance cannot take the name while the first answers on it.
        desktop::InstanceListener second;
        QVERIFY(!second.listen(UCL::instanceAddress("TfrmMain", prefix)));

        QProcess sender;
        sender.start(helperPath(), {"send", "TFRMMAIN", prefix, "/docs/Need Transport_1234.1hb"});
        QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 10000);
        QCOMPARE(sender.readAll().trimmed(), QByteArray("2"));
        QCOMPARE(received, QStringList{"/docs/Need Transport_1234.1hb"});

        // The caption prefix compares with case: nobody answers.
        sender.start(helperPath(), {"send", "TfrmMain", prefix.toLower(), "Locate"});
        QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 10000);
        QCOMPARE(sender.readAll().trimmed(), QByteArray("0"));
        QCOMPARE(received.size(), 1);
    }

    // While the helper listens, both lookup and hand-over work, and the reply 7 comes from the
    // helper's fixed handler. After the helper is killed, the name is neither found nor blocked,
    // so a new listener can take it.
    void nameOfACrashedInstanceIsTakenOver()
    {
        const QString prefix = QStringLiteral("HbCrash%1").arg(QCoreApplication::applicationPid());
        QByteArray line;
        auto other = startHelper({"listen", "TfrmMain", prefix}, &line);
        QVERIFY(other);
        QCOMPARE(line, QByteArray("LISTENING"));
        QVERIFY(!UCL::findInstance("tfrmmain", prefix).isEmpty());
        QCOMPARE(UCL::sendInstanceText(UCL::findInstance("TfrmMain", prefix), "Locate"), 7);
        desktop::InstanceListener mine;
        QVERIFY(!mine.listen(UCL::instanceAddress("TfrmMain", prefix)));
        other->kill();
        QVERIFY(other->waitForFinished(10000));
        QVERIFY(UCL::findInstance("TfrmMain", prefix).isEmpty());
        QVERIFY(mine.listen(UCL::instanceAddress("TfrmMain", prefix)));
    }

    // An empty instance name, as returned when nothing is found, makes sendInstanceText return 0.
    void noInstanceRunning()
    {
        QVERIFY(UCL::findInstance("TfrmMain", "NobodyListens").isEmpty());
        QCOMPARE(UCL::sendInstanceText(QString(), "x"), 0);
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstInterprocess)
#include "tst_interprocess.moc"
