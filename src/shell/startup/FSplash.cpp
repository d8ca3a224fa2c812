/*
 * Builds a frameless, always-on-top dialog that shows the program icon, name, tag line, version,
 * and the host and port read from the session context. A single-shot timer closes it kCloseDelayMs
 * after startCloseTimer() is called. A mouse click anywhere on it, or Escape, closes it sooner.
 */
#include "FSplash.h"

#include "DesktopIntegration.h"
#include "shell/SessionContext.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace hb {

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    const SessionContext& ctx = sessionContext();
    setWindowTitle(ctx.appName());
    setAccessibleName(ctx.appName());
    // The object-name selector limits the dark background and border to the dialog itself, and the
    // second rule turns every label's text white.
    setStyleSheet(QStringLiteral("#frmSplash { background: #1f4e79; border: 1px solid #0d2a44; }"
                                 "#frmSplash QLabel { color: white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* icon = new QLabel(this);
    icon->setPixmap(startup::tinyIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* name = new QLabel(ctx.appName(), this);
    name->setObjectName(QStringLiteral("lblAppName"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto* tagLine = new QLabel(tr("Vehicle remarketing back office"), this);
    tagLine->setObjectName(QStringLiteral("lblTagLine"));
    tagLine->setAlignment(Qt::AlignCenter);
    layout->addWidget(tagLine);

    auto* version = new QLabel(tr("Version: ") + ctx.version(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);

    auto* server = new QLabel(QStringLiteral("Host: %1   -   Port: %2").arg(ctx.host()).arg(ctx.port()), this);
    server->setObjectName(QStringLiteral("lblServer"));
    server->setAlignment(Qt::AlignCenter);
    layout->addWidget(server);

    setMinimumWidth(420);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseDelayMs);
    connect(&m_closeTimer, &QTimer::timeout, this, &QDialog::close);
    // The size has to be final before centre() runs, because centre() places the window by its
    // current frame geometry.
    adjustSize();
    centre();
}

void TfrmSplash::startCloseTimer()
{
    m_closeTimer.start();
}

void TfrmSplash::centre()
{
    // A window that is not yet shown may have no screen, so the primary screen is used instead;
    // with neither, the window is left where it is.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = frameGeometry();
    // Centring on availableGeometry() keeps the window clear of taskbars and docks.
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
}

void TfrmSplash::mousePressEvent(QMouseEvent* event)
{
    // A click on any part of the window closes it, whatever the button.
    Q_UNUSED(event);
    close();
}

void TfrmSplash::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Escape is handled above; every other key keeps QDialog's default handling.
    QDialog::keyPressEvent(event);
}

} // namespace hb
