// A stored-procedure call with named In, Out and InOut parameters.
#pragma once

#include "ClientSocket.h"
#include "ParamList.h"
#include "WireProtocol.h"

#include <QPointer>

namespace hb {

class StoredProc
{
public:
    explicit StoredProc(ClientSocket* socket = nullptr, const QString& procName = {});

    void setSocket(ClientSocket* socket) { m_socket = socket; }
    QString procName() const { return m_procName; }
    void setProcName(const QString& name) { m_procName = name; }

    // Declares a parameter (or returns the declared one, names case-insensitive) and sets its direction.
    ParamItem& param(const QString& name, wire::ParamDirection direction = wire::ParamDirection::In);
    void clearParams() { m_params.clear(); }

    // Runs the call; Out and InOut parameters then hold the returned values. Raises HbError with the
    // server's message.
    void exec();

    // The value of a parameter after exec (raises HbError when the parameter was never declared).
    const ParamItem& paramByName(const QString& name) const;

private:
    QPointer<ClientSocket> m_socket;
    QString m_procName;
    QList<wire::ProcParam> m_params;
};

} // namespace hb
