/*
 * Modal waiting dialog for a paused server or a lost connection. setMode swaps the title and text,
 * and close requests from the window and the Escape key are refused, so the dialog ends only
 * through the Exit button's kAbort or a done() call from its owner.
 */
#include "FrmWaiting.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

TfrmWaiting::TfrmWaiting(QWidget* parent) : QDialog(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("frmWaiting"));
    setWindowTitle(tr("Waiting"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    auto* exitButton = new QPushButton(tr("E&xit Application"), this);
    exitButton->setObjectName(QStringLiteral("btnExit"));
    layout->addWidget(exitButton, 0, Qt::AlignHCenter);
    connect(exitButton, &QPushButton::clicked, this, [this] { done(kAbort); });
    // Starts in ServerPaused, which emits nothing; only Reconnecting emits the signal.
    setMode(Mode::ServerPaused);
}

void TfrmWaiting::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Mode::ServerPaused) {
        setWindowTitle(tr("Server paused"));
        m_text->setText(tr("Server was paused. \n\rWait until it resumed or exit the application."));
    } else {
        setWindowTitle(tr("Reconnecting"));
        m_text->setText(tr("Connection to Server was lost. \r\nWait until it restored or exit the application."));
        // Emitted on every call with Reconnecting, also when the dialog is already in that mode.
        emit reconnectModeEntered();
    }
}

void TfrmWaiting::closeEvent(QCloseEvent* event)
{
    // The window's own close command is refused; only the button and the session end the dialog.
    event->ignore();
}

void TfrmWaiting::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape would otherwise reach QDialog::keyPressEvent and reject the dialog.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hb
