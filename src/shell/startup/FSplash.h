// The splash window: program name, version and server while the session logs in; also the About box.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

namespace hb {

class TfrmSplash : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 2500;

    explicit TfrmSplash(QWidget* parent = nullptr);

    // Starts the close timer (the session does once the first login succeeded).
    void startCloseTimer();
    QTimer& closeTimer() { return m_closeTimer; }
    // Centres the window on the screen it is on.
    void centre();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTimer m_closeTimer;
};

} // namespace hb
