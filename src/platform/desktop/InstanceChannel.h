// Hand-over between program instances of the same user on the same workstation.
//
// The running instance listens on a local socket whose name is made of the window class, the
// caption prefix (the application name) and the user, so only that user's instance of that program
// is found. A later instance connects, sends one text and waits for the numeric reply of the
// receiver (0 when there is no answer). The socket lives in the user's private runtime folder when
// the system has one; the peer's account is checked on both ends where the system tells it.
//
// Frame: 4-byte big-endian length + UTF-8 text; the reply is a 4-byte big-endian signed number.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace hb::desktop {

// The socket name of the instance with this window class and caption prefix, for the current user.
QString instanceServerName(const QString& className, const QString& captionPrefix);

// True when an instance answers on the name within the time.
bool instanceAnswers(const QString& serverName, int timeoutMs = 1000);

// Sends the text and returns the receiver's reply; 0 when nobody answered within timeoutMs.
int sendInstanceText(const QString& serverName, const QString& text, int timeoutMs = 1000);

// The receiving end, living in the GUI thread of the running instance.
class InstanceListener : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<int(const QString& text)>;

    explicit InstanceListener(QObject* parent = nullptr);
    ~InstanceListener() override;

    // Starts listening. A name left behind by a crashed instance is taken over; a name another
    // live instance answers on is not (false).
    bool listen(const QString& serverName);
    QString serverName() const;
    // The handler's return value is the reply; an exception in it gives 0.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

signals:
    void textReceived(const QString& text);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QLocalServer* m_server;
    Handler m_handler;
};

} // namespace hb::desktop
