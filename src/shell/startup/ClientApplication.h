// The client's application object: the one top-level handler of exceptions that escape an event.
// Such an exception is reported to the server (when a session is attached) and then shown.
#pragma once

#include "session/DMainBASE.h"

#include <QApplication>
#include <QPointer>
#include <exception>

namespace hb {

class ClientApplication : public QApplication
{
    Q_OBJECT
public:
    ClientApplication(int& argc, char** argv);

    // The session the reports go to (nullptr: shown only).
    void setSession(TdmMainBASE* session) { m_session = session; }
    TdmMainBASE* session() const { return m_session; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Reports the message to the server and shows it.
    void handleException(const QString& message);
    // The user-facing text of a caught exception.
    static QString exceptionMessage(const std::exception_ptr& error);

private:
    QPointer<TdmMainBASE> m_session;
};

} // namespace hb
