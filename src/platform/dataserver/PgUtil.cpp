/*
 * Thin helpers over libpq that the data server uses to run SQL. PgParams collects parameters as
 * UTF-8 texts or NULLs, and pgExec passes them untyped to PQexecParams. The PgResult it returns
 * frees itself. pgOk and pgError then tell success from failure and pick the most specific error
 * text. pgValue and pgIsNull read single fields from a result.
 */
#include "PgUtil.h"

namespace hb::server {

PgParams& PgParams::add(const QString& value)
{
    // Callers that must keep an empty text as '' rather than NULL use addText instead.
    if (value.isEmpty())
        return addNull();
    return addText(value);
}

PgParams& PgParams::addText(const QString& value)
{
    m_values.emplace_back(value.toUtf8());
    return *this;
}

PgParams& PgParams::addNull()
{
    m_values.emplace_back(std::nullopt);
    return *this;
}

PgParams& PgParams::add(qint64 value)
{
    m_values.emplace_back(QByteArray::number(value));
    return *this;
}

const char* const* PgParams::values() const
{
    // The pointer array is rebuilt on each call. Its entries point into the QByteArrays held in
    // m_values, so they stay valid only while these params live unchanged.
    m_pointers.clear();
    for (const auto& v : m_values)
        m_pointers.push_back(v ? v->constData() : nullptr);
    return m_pointers.data();
}

PgResult pgExec(PGconn* conn, const QString& sql, const PgParams& params)
{
    if (!conn)
        return PgResult(nullptr);
    const QByteArray text = sql.toUtf8();
    // With no parameters, null arrays are passed and no pointer array is built.
    if (params.count() == 0)
        return PgResult(PQexecParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    return PgResult(PQexecParams(conn, text.constData(), params.count(), nullptr, params.values(), nullptr, nullptr, 0));
}

bool pgOk(const PGresult* r)
{
    if (!r)
        return false;
    const ExecStatusType s = PQresultStatus(r);
    // Every other status counts as failure, a null result included. pgExec returns a null result
    // for a missing connection.
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
}

QString pgError(PGconn* conn, const PGresult* r)
{
    if (r) {
        // The primary field is the short message alone, without the detail and hint lines that the
        // full message carries.
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (primary && *primary)
            return QString::fromUtf8(primary);
        const char* full = PQresultErrorMessage(r);
        if (full && *full)
            return QString::fromUtf8(full).trimmed();
    }
    if (conn) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (!message.isEmpty())
            return message;
    }
    return QStringLiteral("The database is not reachable");
}

QString pgValue(const PGresult* r, int row, int column)
{
    // The length is passed explicitly, so the text is read as UTF-8 of exactly that many bytes. A
    // NULL field reads as an empty text; only pgIsNull tells the two apart.
    return QString::fromUtf8(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

bool pgIsNull(const PGresult* r, int row, int column)
{
    return PQgetisnull(r, row, column) != 0;
}

} // namespace hb::server
