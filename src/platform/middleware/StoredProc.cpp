/*
 * Holds the declared parameters of one procedure call, sends them through the socket in exec and
 * copies the returned values into the Out and InOut ones. Names are matched case-insensitively
 * throughout, both when a parameter is declared again and when results are read back. paramByName
 * gives returned values only after exec has run.
 */
#include "StoredProc.h"

#include "ClientSocket.h"
#include "HbError.h"

namespace hb {

StoredProc::StoredProc(ClientSocket* socket, const QString& procName) : m_socket(socket), m_procName(procName) {}

// A repeat declaration keeps the existing value and only changes the direction.
ParamItem& StoredProc::param(const QString& name, wire::ParamDirection direction)
{
    for (wire::ProcParam& p : m_params) {
        if (p.item.name().compare(name, Qt::CaseInsensitive) == 0) {
            p.direction = direction;
            return p.item;
        }
    }
    wire::ProcParam p;
    p.item.setName(name);
    p.direction = direction;
    m_params.append(p);
    // The reference points into m_params and lasts only until the list next changes, for instance
    // by another param call that appends, or by clearParams.
    return m_params.last().item;
}

void StoredProc::exec()
{
    // m_socket is a QPointer, so a socket destroyed since setSocket reads as null here.
    if (!m_socket)
        throw HbError(QStringLiteral("The procedure call has no connection to the server"));
    if (m_procName.trimmed().isEmpty())
        throw HbError(QStringLiteral("No procedure name given"));
    const ParamList out = m_socket->callProc(m_procName, m_params);
    for (wire::ProcParam& p : m_params) {
        if (p.direction == wire::ParamDirection::In)
            continue;
        // The returned item's name is replaced by the declared spelling so later lookups match the
        // caller's name; an output the server did not return becomes Null.
        if (const ParamItem* v = out.findParam(p.item.name())) {
            const QString name = p.item.name();
            p.item = *v;
            p.item.setName(name);
        } else {
            p.item.setNull();
        }
    }
}

const ParamItem& StoredProc::paramByName(const QString& name) const
{
    for (const wire::ProcParam& p : m_params)
        if (p.item.name().compare(name, Qt::CaseInsensitive) == 0)
            return p.item;
    throw HbError(QStringLiteral("Parameter '%1' not found").arg(name));
}

} // namespace hb
