// The operator's channel into a running server: a unix socket that only the server's own OS user
// can open, one command per connection (a JSON array of words), one text reply.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <functional>

namespace hb::server {

// Reply of one admin command: ok, and the text shown to the operator.
struct AdminReply
{
    bool ok = true;
    QString text;
};

class AdminChannel : public QObject
{
    Q_OBJECT
public:
    // The handler answers through the callback, at once or later (work on the database).
    using Reply = std::function<void(const AdminReply& reply)>;
    using Handler = std::function<void(const QStringList& command, const Reply& reply)>;

    AdminChannel(Handler handler, QObject* parent = nullptr);

    // Listens on path (an old socket file left by a crashed server is replaced).
    bool listen(const QString& path, QString* error);
    QString path() const;

    // Client side: sends one command and waits for the reply (used by "haulbook-server admin").
    static AdminReply send(const QString& path, const QStringList& command, int timeoutMs = 10000);

private:
    void onNewConnection();

    Handler m_handler;
    QLocalServer* m_server = nullptr;
};

} // namespace hb::server
