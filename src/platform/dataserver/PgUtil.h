// Small helpers around libpq: owned results, parameter arrays, the database's error text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

namespace hb::server {

struct PgResultDeleter
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// Text parameters sent untyped (OID 0), so that PostgreSQL infers each type from its use.
class PgParams
{
public:
    PgParams() = default;
    PgParams& add(const QString& value);    // an empty string is sent as NULL, as the client's database did
    PgParams& addText(const QString& value); // kept as it is, also when empty
    PgParams& addNull();
    PgParams& add(qint64 value);

    int count() const { return int(m_values.size()); }
    const char* const* values() const;

private:
    std::vector<std::optional<QByteArray>> m_values;
    mutable std::vector<const char*> m_pointers;
};

// Runs one statement with parameters; the result may carry an error (see ok()).
PgResult pgExec(PGconn* conn, const QString& sql, const PgParams& params = {});
bool pgOk(const PGresult* r);

// The database's message for a failed result: its primary text, or the connection's message.
QString pgError(PGconn* conn, const PGresult* r);

QString pgValue(const PGresult* r, int row, int column);
bool pgIsNull(const PGresult* r, int row, int column);

} // namespace hb::server
