/*
 * Wraps Qt's event dispatch so that an exception escaping any event handler is logged, passed to
 * the session when one is set, and shown as an error dialog.
 */
#include "ClientApplication.h"

#include "platform/middleware/HbError.h"
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "shell/UCL.h"

namespace hb {

ClientApplication::ClientApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ClientApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The event counts as not handled (false) after an exception.
        handleException(exceptionMessage(std::current_exception()));
    }
    return false;
}

void ClientApplication::handleException(const QString& message)
{
    UCL::debugLog(QStringLiteral("Exception:"), message);
    if (m_session)
        m_session->reportException(message);
    DialogService::error(message);
}

// Rethrows to pick the text: the HbError message, the what() text, or a generic one.
QString ClientApplication::exceptionMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HbError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return tr("Unknown error");
    }
}

} // namespace hb
