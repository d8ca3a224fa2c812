// The two countdown dialogs of the session: the incoming message that closes itself, and the server
// maintenance dialog that retries the connection when its countdown runs out.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPlainTextEdit;

namespace hb {

class TdmMainBASE;

// Text in a read-only box, a countdown line and one-second ticks.
class CountdownDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kAbort = 3;

    CountdownDialog(const QString& caption, const QString& countdownFormat, QWidget* parent);

    // The tick interval (one second; tests shorten it).
    void setTickInterval(int ms) { m_timer.setInterval(ms); }
    int remaining() const { return m_remaining; }
    QString countdownText() const;
    QString messageText() const;

    // Puts the text in, shows the countdown at once and starts the ticks; runs the dialog through the
    // dialogue service and returns its result.
    int showMessage(const QString& text, int seconds);

protected:
    virtual void tick();
    void paintCountdown();
    void done(int result) override;

    QTimer m_timer;
    int m_remaining = 0;
    int m_seconds = 0;

private:
    QString m_format;
    QPlainTextEdit* m_text;
    QLabel* m_countdown;

protected:
    class QHBoxLayout* m_buttons;
};

class TfrmTimerDialog : public CountdownDialog
{
    Q_OBJECT
public:
    explicit TfrmTimerDialog(QWidget* parent = nullptr);
};

class TfrmServerMaintenance : public CountdownDialog
{
    Q_OBJECT
public:
    TfrmServerMaintenance(TdmMainBASE* session, QWidget* parent = nullptr);
    // Failed connection attempts so far.
    int failedAttempts() const { return m_failed; }

    int showMessage(const QString& text, int seconds);

protected:
    void tick() override;
    void done(int result) override;

private:
    bool retry();
    TdmMainBASE* m_session;
    int m_failed = 0;
};

} // namespace hb
