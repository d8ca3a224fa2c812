// The waiting dialog: shown while the server is paused or the connection is lost. Its only way out for
// the user is "E&xit Application" (result Abort); the session closes it as successful.
#pragma once

#include <QDialog>

class QLabel;

namespace hb {

class TfrmWaiting : public QDialog
{
    Q_OBJECT
public:
    enum class Mode
    {
        ServerPaused,
        Reconnecting
    };
    // The dialog's result when the user chose to leave.
    static constexpr int kAbort = 3;

    explicit TfrmWaiting(QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    // Switching to Reconnecting emits reconnectModeEntered (the session starts its reconnect timer).
    void setMode(Mode mode);

signals:
    void reconnectModeEntered();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Mode m_mode = Mode::ServerPaused;
    QLabel* m_text;
};

} // namespace hb
