/*
 * Countdown dialogs: text in a read-only box, a label built from a format whose %1 is the seconds
 * left, and a QTimer calling tick() while DialogService::exec runs the dialog. showMessage sets
 * everything up and starts the timer before exec. TfrmServerMaintenance closes the session's
 * socket first. Its done() turns an accepted close into a reconnect attempt for as long as the
 * session still reports reconnecting.
 */
#include "FrmCountdown.h"

#include "DMainBASE.h"
#include "platform/middleware/HbError.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

CountdownDialog::CountdownDialog(const QString& caption, const QString& countdownFormat, QWidget* parent)
    : QDialog(parent), m_format(countdownFormat), m_text(new QPlainTextEdit(this)), m_countdown(new QLabel(this))
{
    setWindowTitle(caption);
    m_text->setReadOnly(true);
    m_text->setObjectName(QStringLiteral("memMessage"));
    m_countdown->setObjectName(QStringLiteral("lblCountdown"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_countdown);
    m_buttons = new QHBoxLayout();
    m_buttons->addStretch();
    layout->addLayout(m_buttons);
    m_timer.setInterval(1000);
    // tick() is virtual, so a subclass override such as TfrmServerMaintenance::tick is the one
    // that runs.
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

QString CountdownDialog::countdownText() const
{
    return m_countdown->text();
}

QString CountdownDialog::messageText() const
{
    return m_text->toPlainText();
}

void CountdownDialog::paintCountdown()
{
    m_countdown->setText(m_format.arg(m_remaining));
}

int CountdownDialog::showMessage(const QString& text, int seconds)
{
    m_text->setPlainText(text);
    m_seconds = seconds;
    m_remaining = seconds;
    paintCountdown();
    m_timer.start();
    return DialogService::exec(this);
}

void CountdownDialog::tick()
{
    // With seconds=3 the label reads 3 at once, then 3, 2, 1 on the ticks while m_remaining falls
    // to 0, and the fourth tick accepts; seconds<=0 accepts on the first tick.
    if (m_remaining <= 0) {
        done(Accepted);
        return;
    }
    paintCountdown();
    --m_remaining;
}

void CountdownDialog::done(int result)
{
    // The timer is stopped here, so no later tick reaches done(); overrides that keep the dialog
    // open skip this call and so keep the timer running.
    m_timer.stop();
    QDialog::done(result);
}

TfrmTimerDialog::TfrmTimerDialog(QWidget* parent)
    : CountdownDialog(tr("Incoming Message "), tr("Close in %1 seconds"), parent)
{
    setObjectName(QStringLiteral("frmTimerDialog"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    m_buttons->addWidget(cancel);
    // kAbort lets the caller tell Cancel apart from Accepted, which is the result when the
    // countdown runs out.
    connect(cancel, &QPushButton::clicked, this, [this] { done(kAbort); });
}

TfrmServerMaintenance::TfrmServerMaintenance(TdmMainBASE* session, QWidget* parent)
    : CountdownDialog(tr("Server Maintenance"), tr("Will retry in %1 seconds"), parent), m_session(session)
{
    setObjectName(QStringLiteral("frmServerMaintenance"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* retryButton = new QPushButton(tr("Retry"), this);
    retryButton->setObjectName(QStringLiteral("btnRetry"));
    m_buttons->addWidget(cancel);
    m_buttons->addWidget(retryButton);
    connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(retryButton, &QPushButton::clicked, this, [this] { done(Accepted); });
}

int TfrmServerMaintenance::showMessage(const QString& text, int seconds)
{
    // Marking the session reconnecting is what makes done() retry instead of closing.
    m_session->setReconnecting(true);
    m_session->setHeartbeatPending(false);
    if (m_session->socket()->isActive())
        m_session->socket()->close();
    m_session->heartbeatTimer().stop();
    m_session->setMaintenanceShown(true);
    const int result = CountdownDialog::showMessage(text, seconds);
    // Cleared after exec returns, whatever the result.
    m_session->setMaintenanceShown(false);
    return result;
}

void TfrmServerMaintenance::tick()
{
    // Once the session stops reconnecting, the countdown is cut to zero so this tick accepts at
    // once.
    if (!m_session->reconnecting())
        m_remaining = 0;
    if (m_remaining <= 0) {
        done(Accepted);
        return;
    }
    paintCountdown();
    --m_remaining;
}

bool TfrmServerMaintenance::retry()
{
    bool opened = true;
    try {
        // A connection still logging in is left to finish.
        if (!m_session->socket()->isActive())
            m_session->socket()->open();
    } catch (const HbError& e) {
        UCL::debugLog(QStringLiteral("Maintenance retry failed:"), e.message());
        opened = false;
    }
    // An open() that returns while the login is still running counts as a failure too; each
    // failure restarts the full countdown from m_seconds instead of closing.
    if (!opened || m_session->reconnecting()) {
        ++m_failed;
        m_remaining = m_seconds;
        paintCountdown();
        m_timer.start();
        return false;
    }
    return true;
}

void TfrmServerMaintenance::done(int result)
{
    // Rejected always closes; any other result closes only once the session has stopped
    // reconnecting, and only then is the heartbeat restarted, provided the socket is logged in.
    if (result == Rejected || !m_session->reconnecting()) {
        if (result != Rejected && m_session->socket()->isLoggedIn())
            m_session->heartbeatTimer().start();
        CountdownDialog::done(result);
        return;
    }
    // Retry, or the countdown ran out while the server is still away: try again and stay open.
    retry();
}

} // namespace hb
