// Turns SIGINT and SIGTERM into a Qt signal on the event loop (self-pipe), so that shutdown
// runs as ordinary code: sessions closed, pools stopped, the embedded cluster stopped.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace hb::server {

class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    bool isValid() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace hb::server
