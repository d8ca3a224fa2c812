// A libpq connection owned by value, with small helpers that throw hb::HbError on failure.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

typedef struct pg_conn PGconn;

namespace hb::db {

// One open connection; closed when the object goes away.
class PgConnection
{
public:
    // Connects with a libpq conninfo string ("host=... dbname=... user=...") or a postgresql:// URL.
    explicit PgConnection(const QString& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* get() const { return m_conn; }

    // Runs one or more statements (simple protocol); throws with the server's message on error.
    void exec(const QString& sql) const;
    // Runs one statement with text parameters ($1, $2 ...); a null QString binds SQL NULL.
    QList<QStringList> query(const QString& sql, const QStringList& params = {}) const;
    // First column of the first row, or a null QString when there is no row or the value is NULL.
    QString scalar(const QString& sql, const QStringList& params = {}) const;

private:
    PGconn* m_conn = nullptr;
};

// Same helpers for a connection owned elsewhere (e.g. the server's pool).
void execSql(PGconn* conn, const QString& sql);
QList<QStringList> querySql(PGconn* conn, const QString& sql, const QStringList& params = {});
QString scalarSql(PGconn* conn, const QString& sql, const QStringList& params = {});

// Quotes an identifier for PostgreSQL ("a""b").
QString quoteIdent(const QString& name);
// Quotes a text literal for PostgreSQL ('it''s'); standard-conforming strings are assumed.
QString quoteLiteral(const QString& value);

} // namespace hb::db
