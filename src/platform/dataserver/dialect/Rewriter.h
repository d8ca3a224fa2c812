// The server's SQL dialect layer: the client's Oracle-style SQL text in, PostgreSQL 15 text out.
//
// The rewriter works on the final text the client sends (text macros already pasted in). It never
// looks at the database: everything it cannot express by syntax alone (date arithmetic, null-safe
// concatenation, nvl on text) is left to the compat schema and the session settings described in
// docs/dialect.md. It links Qt only.
#pragma once

#include "platform/middleware/HbError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace hb::dialect {

// One PostgreSQL statement. Binds are the client's `:name` parameters in `$n` order: $1 is
// binds[0]. A name that occurs twice reuses its number; names match case-insensitively and are
// reported as first written (without the colon). Send the values untyped, empty strings as NULL.
struct Statement
{
    QString sql;
    QStringList binds;
};

// A stored procedure call. schema and name are lower-case PostgreSQL names. Each argument is
// either a bind (":name") or a SQL expression already in PostgreSQL form.
struct ProcedureCall
{
    QString schema;
    QString name;
    QStringList args;

    // "schema.name" for SQL text; a part that is not a plain lower-case name is double-quoted.
    QString qualifiedName() const;
};

// The result of translating one client text.
struct Translation
{
    enum class Kind
    {
        Query,  // returns rows (SELECT / WITH); run `statement`
        Exec,   // DML or other statement without rows; run `statement`
        Commit, // a lone COMMIT: statements auto-commit already, nothing to run
        Block,  // BEGIN ... END: run `blockStatements` in order in one transaction, all or nothing
        Call    // one procedure call; `statement` is its CALL, `calls` holds it; the returned row
                // carries the OUT/INOUT values by parameter name
    };

    Kind kind = Kind::Query;
    Statement statement;
    QList<Statement> blockStatements;
    QList<ProcedureCall> calls; // Call: the call; Block: the calls inside it, in order
};

// A text the layer cannot translate; the message is meant for the user who typed or sent it.
class DialectError : public hb::HbError
{
public:
    using hb::HbError::HbError;
};

// A text the server will not run at all: a statement kind the client never sends (SET, ALTER, COPY, DO ...),
// a server administration function, or a catalog view of other sessions. The message names what was refused.
class PolicyError : public DialectError
{
public:
    using DialectError::DialectError;
};

// Translates client SQL. Thread-safe; translations are cached by exact text in a bounded LRU
// (texts over 64 K characters are translated every time instead).
class Rewriter
{
public:
    explicit Rewriter(int cacheCapacity = 4096);
    ~Rewriter();
    Rewriter(const Rewriter&) = delete;
    Rewriter& operator=(const Rewriter&) = delete;

    // Throws DialectError for text it cannot translate and PolicyError for text the server does not run
    // (nothing is cached for either).
    Translation translate(const QString& oracleSql) const;

    // Translation without the cache (benchmarks, diagnosis).
    static Translation translateUncached(const QString& oracleSql);

    // Resolves a procedure name as the client writes it: PROC → carrowen.proc;
    // OWNER.PROC → carrowen.proc when OWNER is the owner, else owner-less PKG.PROC → pkg.proc;
    // OWNER.PKG.PROC → pkg.proc. Throws DialectError for a malformed name.
    static ProcedureCall resolveProcedure(const QString& name, const QStringList& args = {});

    // The CALL statement for a call. Arguments whose bind name is in outBinds (case-insensitive,
    // without the colon) are passed as NULL; PostgreSQL does not evaluate OUT arguments anyway, so
    // an empty set is also correct as long as the bound values fit the parameter types.
    // Throws DialectError for an argument that is neither one bind nor one expression.
    static Statement callStatement(const ProcedureCall& call, const QSet<QString>& outBinds = {});

    // A text value in DD-MON-YY form ("13-Dec-55", optionally followed by a time) gets its year
    // written out by the two-digit-year rule: 00..49 are 2000..2049, 50..99 are 1950..1999
    // (PostgreSQL alone reads 50..69 as 2050..2069). Month names are English, any case. Every other
    // text comes back unchanged. Applied to string literals of the statements the rewriter produces
    // and to text bind values before they are sent untyped.
    static QString normalizeDateText(const QString& value);

    int cachedCount() const;
    bool isCached(const QString& oracleSql) const;
    void clearCache();

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace hb::dialect
