/*
 * Keeps remembered passwords in the system keychain through QtKeychain, running each asynchronous
 * job to completion inside a nested event loop that has a time limit. On the offscreen and minimal
 * platforms a do-nothing vault is used instead, and setCurrent() can replace both. current()
 * builds either default the first time it is needed and then keeps it as a function-local static.
 */
#include "PasswordVault.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace hb {

namespace {

const QString kService = QStringLiteral("Haulbook");
// A keychain that does not answer (a locked or missing secret service) must not hold up the login.
constexpr int kKeychainTimeoutMs = 5000;

// Returns true only when the job finished within the timeout without an error; on a timeout the
// loop quits without done being set. The check before exec() covers a job that emits finished
// during start(): that quit happened before the loop ran, so exec() would otherwise wait for the
// whole timeout. The timer's context is the loop, so it cannot fire after this function returns.
bool waitFor(QKeychain::Job& job)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done)
        loop.exec();
    return done && job.error() == QKeychain::NoError;
}

class KeychainVault : public PasswordVault
{
public:
    std::optional<QString> read(const QString& key) override
    {
        // Jobs are freed later: one that timed out may still be talking to the keychain.
        auto* job = new QKeychain::ReadPasswordJob(kService);
        // Auto-delete is turned off so the job still exists when textData() and error() are read;
        // deleteLater() frees it.
        job->setAutoDelete(false);
        job->setKey(key);
        std::optional<QString> password;
        // A timeout or a keychain error leaves password as nullopt.
        if (waitFor(*job))
            password = job->textData();
        job->deleteLater();
        return password;
    }
    void write(const QString& key, const QString& password) override
    {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setAutoDelete(false);
        job->setKey(key);
        job->setTextData(password);
        waitFor(*job);
        job->deleteLater();
    }
    void remove(const QString& key) override
    {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setAutoDelete(false);
        job->setKey(key);
        waitFor(*job);
        job->deleteLater();
    }
};

class NoVault : public PasswordVault
{
public:
    std::optional<QString> read(const QString&) override { return std::nullopt; }
    void write(const QString&, const QString&) override {}
    void remove(const QString&) override {}
};

// Not owned here; the object set through setCurrent() must outlive every use of current().
PasswordVault* g_vault = nullptr;

} // namespace

PasswordVault* PasswordVault::current()
{
    if (g_vault)
        return g_vault;
    const QString platform = QGuiApplication::platformName();
    // Both defaults are statics that are created on first use and live until the program exits.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        static NoVault none;
        return &none;
    }
    static KeychainVault keychain;
    return &keychain;
}

void PasswordVault::setCurrent(PasswordVault* vault)
{
    g_vault = vault;
}

} // namespace hb
