// Entry point of the back-office client.
#include "shell/SessionContext.h"
#include "shell/TcwApplication.h"
#include "shell/UCL.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Haulbook"));
    QApplication::setOrganizationName(QStringLiteral("Carrowen"));

    // Temporary folder for this run; locks and the folder go away when main() returns.
    hb::UCL::Lifetime ucl;
    hb::SessionContext& session = hb::sessionContext();
    session.setAppName(QStringLiteral("Haulbook"));
    session.setLongTitle(QStringLiteral("Carrowen Tracker"));
    session.setVersion(QStringLiteral("9.60.00"));
    session.setHost(hb::UCL::cmdLineValue(QStringLiteral("HOST"), QStringLiteral("localhost")));
    session.setPort(hb::UCL::cmdLineValue(QStringLiteral("PORT"), QStringLiteral("9201")).toInt());
    session.setLoginRequired(true);
    hb::cwApplication().setAppName(session.appName());

    QMainWindow window;
    window.setWindowTitle(session.mainWindowCaption());
    auto* label = new QLabel(QObject::tr("Carrowen Tracker"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 700);
    window.show();

    // Developer aid: HB_SCREENSHOT=file.png grabs the active window after a delay and quits.
    const QString shot = qEnvironmentVariable("HB_SCREENSHOT");
    if (!shot.isEmpty()) {
        const int delay = qEnvironmentVariableIntValue("HB_SCREENSHOT_DELAY_MS");
        QTimer::singleShot(delay > 0 ? delay : 1500, &app, [shot] {
            QWidget* w = QApplication::activeWindow();
            if (!w && !QApplication::topLevelWidgets().isEmpty())
                w = QApplication::topLevelWidgets().constFirst();
            if (w)
                w->grab().save(shot);
            QApplication::exit(w ? 0 : 1);
        });
    }
    return app.exec();
}
