// Entry point of the back-office client.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Haulbook"));
    QApplication::setOrganizationName(QStringLiteral("Carrowen"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Haulbook"));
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
