/*
 * Turns one translated client request into libpq calls and wire messages. Queries are streamed in
 * single-row mode and re-encoded in batches. Plain statements, atomic blocks and procedure calls
 * run through execBound, which also turns any COPY into an error. Column descriptions and value
 * conversions are static helpers shared by the streaming path and the procedure path. Every answer
 * goes through the sink, and any failure ends in one wire::Error.
 */
#include "StatementRunner.h"

#include "PgUtil.h"
#include "platform/middleware/DateTimeUtil.h"
#include "platform/middleware/ResultSet.h"

#include <libpq-fe.h>

namespace hb::server {

namespace {

// Type OIDs of pg_type that the client sees as something other than text.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

using BindValues = std::vector<std::optional<QByteArray>>;

// Values for $1..$n in the order of the translation's bind names. A name the client sent no
// value for binds NULL, as the client's middleware always did.
BindValues collectBinds(const QStringList& names, const ParamList& binds)
{
    // Binds follow the order of names, not of the client's list. For example, names [A, B] with
    // only B sent give [NULL, text of B] for $1 and $2.
    BindValues out;
    for (const QString& name : names) {
        const ParamItem* item = binds.findParam(name);
        out.push_back(item ? StatementRunner::bindText(*item) : std::nullopt);
    }
    return out;
}

// Holds raw pointers into the QByteArrays of a BindValues, so that vector must outlive this object
// and the libpq call that uses it. A NULL bind becomes a null pointer, which libpq takes as SQL
// NULL.
struct BindArrays
{
    explicit BindArrays(const BindValues& values)
    {
        for (const auto& v : values)
            pointers.push_back(v ? v->constData() : nullptr);
    }
    int count() const { return int(pointers.size()); }
    // With no binds, libpq gets a null array and a count of zero.
    const char* const* data() const { return pointers.empty() ? nullptr : pointers.data(); }
    std::vector<const char*> pointers;
};


wire::Error requestError(quint32 requestId, qint32 code, const QString& message)
{
    wire::Error e;
    e.requestId = requestId;
    e.code = code;
    e.message = message;
    return e;
}

bool isCopyState(ExecStatusType status)
{
    return status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH;
}

// A COPY that got past every check leaves libpq waiting for (or offering) copy data, and PQgetResult would
// hand back the same state for ever. End it: refuse to send data, read and drop what the server sends.
void abandonCopy(PGconn* conn, ExecStatusType status)
{
    if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH)
        PQputCopyEnd(conn, "COPY is not accepted by the data server");
    if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        char* buffer = nullptr;
        // Blocking mode: the loop ends when the copy is done (-1) or fails (-2), and each buffer
        // handed out is freed here.
        while (PQgetCopyData(conn, &buffer, 0) > 0) {
            PQfreemem(buffer);
            buffer = nullptr;
        }
    }
}

const QString kCopyRefused = QStringLiteral("COPY is not accepted by the data server");

// Runs one statement with text-format parameters and no declared types, so the server infers each
// type. A COPY is abandoned and drained, and it comes back as a synthetic fatal result, so pgOk
// fails for the caller.
PgResult execBound(PGconn* conn, const QString& sql, const BindValues& values)
{
    const QByteArray text = sql.toUtf8();
    const BindArrays arrays(values);
    PgResult r(PQexecParams(conn, text.constData(), arrays.count(), nullptr, arrays.data(), nullptr, nullptr, 0));
    if (r && isCopyState(PQresultStatus(r.get()))) {
        abandonCopy(conn, PQresultStatus(r.get()));
        // libpq accepts no new command until PQgetResult returns null, so every leftover result is
        // cleared first.
        while (PGresult* rest = PQgetResult(conn))
            PQclear(rest);
        return PgResult(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
    }
    return r;
}

qint64 affectedRows(const PGresult* r)
{
    // PQcmdTuples gives the count from the command tag, for example "UPDATE 3" → 3. It is empty
    // for commands without a count, and then a tuple result falls back to its row count, and
    // anything else to zero.
    const char* tuples = PQcmdTuples(const_cast<PGresult*>(r));
    if (tuples && *tuples)
        return QByteArray(tuples).toLongLong();
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        return PQntuples(r);
    return 0;
}

} // namespace

wire::Error StatementRunner::databaseError(quint32 requestId, PGconn* conn, const PGresult* r)
{
    wire::Error e;
    e.requestId = requestId;
    e.code = kErrorDatabase;
    e.message = pgError(conn, r);
    if (e.message.isEmpty())
        e.message = QStringLiteral("The database refused the statement");
    if (r) {
        if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE))
            e.sqlState = QString::fromLatin1(state);
    }
    return e;
}

// A batch holds at least one row, and a non-positive statement limit means the default of 512 K
// characters.
StatementRunner::StatementRunner(const dialect::Rewriter& rewriter, int batchRows, qsizetype batchBytes,
                                 qsizetype maxStatementChars)
    : m_rewriter(rewriter), m_batchRows(std::max(1, batchRows)), m_batchBytes(batchBytes),
      m_maxStatementChars(maxStatementChars > 0 ? maxStatementChars : kDefaultMaxStatementChars)
{
}

std::optional<dialect::Translation> StatementRunner::translate(quint32 requestId, const QString& sql,
                                                               const Emit& sink) const
{
    // Size is counted in QString (UTF-16) units, before any translation work is done.
    if (sql.size() > m_maxStatementChars) {
        sink(requestError(requestId, kErrorRefused,
                          QStringLiteral("The statement is too long for the data server (%1 characters, at most %2).")
                              .arg(sql.size())
                              .arg(m_maxStatementChars)));
        return std::nullopt;
    }
    // A policy refusal becomes kErrorRefused; any other translation failure becomes kErrorDialect.
    // Either way the error has already gone to the sink when std::nullopt is returned.
    try {
        return m_rewriter.translate(sql);
    } catch (const dialect::PolicyError& e) {
        sink(requestError(requestId, kErrorRefused, e.message()));
    } catch (const HbError& e) {
        sink(requestError(requestId, kErrorDialect, e.message()));
    }
    return std::nullopt;
}

wire::ColumnInfo StatementRunner::describeColumn(const PGresult* result, int column)
{
    wire::ColumnInfo info;
    info.name = QString::fromUtf8(PQfname(result, column));
    // Unquoted identifiers come back lower-case; the client expects them as the old database wrote
    // them: upper-case. A label with any capital letter was quoted on purpose and stays.
    if (info.name == info.name.toLower())
        info.name = info.name.toUpper();
    const Oid type = PQftype(result, column);
    const int mod = PQfmod(result, column);
    switch (type) {
    case kBool:
        info.type = wire::FieldType::Boolean;
        break;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        info.type = wire::FieldType::Integer;
        break;
    case kFloat4:
    case kFloat8:
        info.type = wire::FieldType::Float;
        break;
    case kNumeric:
        // A numeric typmod is ((precision << 16) | scale) + 4. For NUMERIC(10,2), mod − 4 =
        // 655362, which gives scale 2, size 10 and Float. NUMERIC(8,0) gives scale 0 and Integer.
        if (mod >= 4) {
            info.scale = qint16((mod - 4) & 0xffff);
            info.size = (mod - 4) >> 16;
            info.type = info.scale == 0 ? wire::FieldType::Integer : wire::FieldType::Float;
        } else {
            info.type = wire::FieldType::Float; // unconstrained NUMBER: any scale
        }
        break;
    case kDate:
    case kTimestamp:
    case kTimestamptz:
        info.type = wire::FieldType::DateTime;
        break;
    case kBytea:
        info.type = wire::FieldType::Binary;
        break;
    case kVarchar:
    case kBpchar:
        info.type = wire::FieldType::String;
        // The varchar/bpchar typmod is the length plus 4, so VARCHAR(30) has mod 34 and size 30.
        // An unconstrained column (mod −1) keeps its default size.
        if (mod >= 4)
            info.size = mod - 4;
        break;
    default:
        info.type = wire::FieldType::String;
        break;
    }
    return info;
}

std::optional<QByteArray> StatementRunner::bindText(const ParamItem& item)
{
    // Every value is sent as text for the server to cast; a null result means SQL NULL.
    switch (item.type()) {
    case ParamType::Null:
        return std::nullopt;
    case ParamType::String: {
        const QString s = item.asString();
        // The old database did not tell an empty string from NULL; neither do we.
        if (s.isEmpty())
            return std::nullopt;
        // Sent untyped, a date text with a two-digit year would be read by PostgreSQL's own rule.
        return dialect::Rewriter::normalizeDateText(s).toUtf8();
    }
    case ParamType::Integer:
        return QByteArray::number(item.asInteger());
    case ParamType::Boolean:
        // PostgreSQL accepts "1" and "0" as boolean input, and the same text also binds to integer
        // columns.
        return item.asBoolean() ? QByteArray("1") : QByteArray("0");
    case ParamType::Float:
        // Shortest round-trip form, so 0.1 is sent as "0.1" rather than with 17 digits.
        return QString::number(item.asFloat(), 'g', QLocale::FloatingPointShortest).toLatin1();
    case ParamType::DateTime: {
        const QDateTime dt = item.asDateTime();
        // A zero date-time from the client stands for "no date" and binds NULL.
        if (datetime::isZero(dt))
            return std::nullopt;
        return datetime::formatIso(dt);
    }
    case ParamType::Binary:
        // The bytea hex input format: bytes 01 FF → "\x01ff".
        return QByteArray("\\x") + item.asBytes().toHex();
    }
    return std::nullopt;
}

ParamItem StatementRunner::valueItem(const QString& name, const PGresult* result, int row, int column)
{
    ParamItem item;
    item.setName(name);
    // A NULL column gives an item that carries only its name.
    if (PQgetisnull(result, row, column))
        return item;
    // The length comes from PQgetlength, so embedded bytes are kept and no terminator is relied
    // on.
    const QByteArray text(PQgetvalue(result, row, column), PQgetlength(result, row, column));
    const wire::ColumnInfo info = describeColumn(result, column);
    switch (info.type) {
    case wire::FieldType::Integer:
        item.setInteger(text.toLongLong());
        break;
    case wire::FieldType::Float: {
        // An unconstrained NUMBER that holds a whole number goes back as an integer.
        bool ok = false;
        // toLongLong succeeds only for plain whole-number text, for example "42" but not "42.50"
        // or "1e3". Only a negative scale (no declared scale) lets it return an integer; a
        // declared scale keeps the value a float.
        const qint64 whole = text.toLongLong(&ok);
        if (ok && info.scale < 0)
            item.setInteger(whole);
        else
            item.setFloat(text.toDouble());
        break;
    }
    case wire::FieldType::Boolean:
        // PostgreSQL's text output for boolean is "t" or "f"; "1" is also taken as true.
        item.setBoolean(text == "t" || text == "1");
        break;
    case wire::FieldType::DateTime:
        // A date-time text that parseIso rejects (for example "infinity") is passed on as a string
        // rather than dropped.
        if (const auto dt = datetime::parseIso(text))
            item.setDateTime(*dt);
        else
            item.setString(QString::fromUtf8(text));
        break;
    case wire::FieldType::Binary: {
        size_t length = 0;
        // The text form of bytea is escaped; the unescaped buffer is copied into the item and then
        // freed with PQfreemem.
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.constData()), &length);
        item.setBytes(QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length)));
        PQfreemem(raw);
        break;
    }
    case wire::FieldType::String:
        item.setString(QString::fromUtf8(text));
        break;
    }
    return item;
}

// Sends the query asynchronously and streams it as one header, then row batches, then a ResultEnd.
// On any failure, one error is sent instead and false is returned, and all remaining results are
// still read off the connection. The Running hook brackets the whole read loop, so a cancel from
// another thread can reach a query that is still fetching rows.
bool StatementRunner::streamQuery(PGconn* conn, quint32 requestId, const QString& sql, const QStringList& bindNames,
                                  const ParamList& binds, const Emit& sink, const Running& running) const
{
    const BindValues values = collectBinds(bindNames, binds);
    const QByteArray text = sql.toUtf8();
    const BindArrays arrays(values);
    if (!PQsendQueryParams(conn, text.constData(), arrays.count(), nullptr, arrays.data(), nullptr, nullptr, 0)) {
        sink(databaseError(requestId, conn, nullptr));
        return false;
    }
    // Rows arrive one by one and leave in batches, so a large result is never held whole.
    PQsetSingleRowMode(conn);
    if (running)
        running(conn);

    std::optional<RowBatchEncoder> encoder;
    QList<bool> binaryColumns;
    bool headerSent = false;
    bool failed = false;
    qint64 rows = 0;
    // The header and the encoder are built from the first tuple result. binaryColumns records
    // which columns are bytea, so their cells are sent unescaped.
    auto sendHeader = [&](const PGresult* r) {
        wire::ResultHeader header;
        header.requestId = requestId;
        const int columns = PQnfields(r);
        for (int c = 0; c < columns; ++c) {
            header.columns << describeColumn(r, c);
            binaryColumns << (PQftype(r, c) == kBytea);
        }
        sink(std::move(header));
        encoder.emplace(columns, m_batchBytes);
        headerSent = true;
    };
    // The loop runs until libpq returns null, even after a failure; otherwise the connection would
    // be left busy for its next command.
    while (PGresult* raw = PQgetResult(conn)) {
        PgResult r(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (isCopyState(status)) {
            abandonCopy(conn, status);
            if (!failed)
                sink(requestError(requestId, kErrorRefused, kCopyRefused));
            failed = true;
            continue;
        }
        if (failed)
            continue; // drain what libpq still holds
        // In single-row mode each row arrives as PGRES_SINGLE_TUPLE, and a final PGRES_TUPLES_OK
        // with zero rows ends the set. For an empty result that final one is what sends the
        // header.
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            if (!headerSent)
                sendHeader(raw);
            const int columns = PQnfields(raw);
            for (int row = 0; row < PQntuples(raw); ++row) {
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(raw, row, c)) {
                        encoder->addNull();
                    } else if (binaryColumns.value(c)) {
                        size_t length = 0;
                        unsigned char* bytes = PQunescapeBytea(
                            reinterpret_cast<const unsigned char*>(PQgetvalue(raw, row, c)), &length);
                        encoder->addCell(reinterpret_cast<const char*>(bytes), qsizetype(length));
                        PQfreemem(bytes);
                    } else {
                        encoder->addCell(PQgetvalue(raw, row, c), PQgetlength(raw, row, c));
                    }
                }
                encoder->endRow();
                ++rows;
                // A batch leaves when it is full by bytes or reaches m_batchRows rows. For
                // example, with batchRows 100 and small rows, 250 rows leave as 100, 100 and then
                // 50 after the loop.
                if (encoder->batchFull() || int(encoder->rowsInBatch()) >= m_batchRows)
                    sink(encoder->takeBatch(requestId));
            }
        } else if (status == PGRES_COMMAND_OK) {
            // A statement without rows sent as a query: an empty result.
            if (!headerSent) {
                wire::ResultHeader header;
                header.requestId = requestId;
                sink(std::move(header));
                encoder.emplace(0, m_batchBytes);
                headerSent = true;
            }
            // For a command, the row count reported in ResultEnd is the number of rows it
            // affected, not the number it returned.
            rows = affectedRows(raw);
        } else {
            // Only the first failure is reported; the failed flag makes the rest of the loop skip
            // later results.
            failed = true;
            sink(databaseError(requestId, conn, raw));
        }
    }
    // The hook is cleared before any return, so no cancel targets the connection once the
    // statement is over.
    if (running)
        running(nullptr);
    if (failed)
        return false;
    if (encoder && encoder->rowsInBatch() > 0)
        sink(encoder->takeBatch(requestId));
    wire::ResultEnd end;
    end.requestId = requestId;
    end.rowCount = rows;
    sink(std::move(end));
    return true;
}

// Queries, single statements and calls are streamed as result sets. Commits and blocks run through
// execute, and their affected-row count is wrapped into an empty result set, so the client always
// gets a header and an end for an OpenQuery.
void StatementRunner::openQuery(PGconn* conn, const wire::OpenQuery& request, const Emit& sink,
                                const Running& running) const
{
    if (!conn) {
        sink(requestError(request.requestId, kErrorConnection, QStringLiteral("The database is not reachable")));
        return;
    }
    const std::optional<dialect::Translation> translated = translate(request.requestId, request.sql, sink);
    if (!translated)
        return;
    const dialect::Translation& t = *translated;
    switch (t.kind) {
    case dialect::Translation::Kind::Query:
    case dialect::Translation::Kind::Exec:
    case dialect::Translation::Kind::Call:
        streamQuery(conn, request.requestId, t.statement.sql, t.statement.binds, request.binds, sink, running);
        return;
    case dialect::Translation::Kind::Commit:
    case dialect::Translation::Kind::Block: {
        // No rows: run it as a statement and answer with an empty result.
        bool ok = true;
        qint64 affected = 0;
        // The ExecuteDone is absorbed and becomes the ResultEnd count; any other message is an
        // error, which is forwarded as it is.
        execute(conn, wire::Execute{request.requestId, request.sql, request.binds}, [&](wire::Message&& m) {
            if (auto* done = std::get_if<wire::ExecuteDone>(&m)) {
                affected = done->rowsAffected;
            } else {
                ok = false;
                sink(std::move(m));
            }
        }, running);
        if (!ok)
            return;
        wire::ResultHeader header;
        header.requestId = request.requestId;
        sink(std::move(header));
        sink(wire::ResultEnd{request.requestId, affected});
        return;
    }
    }
}

// A lone commit is answered before the connection is checked, so it succeeds even with no
// connection. A plain statement runs as one bound call. A block runs in a transaction, or in a
// savepoint when the connection is already inside one, and it is rolled back on its first failure.
void StatementRunner::execute(PGconn* conn, const wire::Execute& request, const Emit& sink,
                              const Running& running) const
{
    const std::optional<dialect::Translation> translated = translate(request.requestId, request.sql, sink);
    if (!translated)
        return;
    const dialect::Translation& t = *translated;
    if (t.kind == dialect::Translation::Kind::Commit) {
        // Every statement commits on its own; a lone commit has nothing left to do.
        sink(wire::ExecuteDone{request.requestId, 0});
        return;
    }
    if (!conn) {
        sink(requestError(request.requestId, kErrorConnection, QStringLiteral("The database is not reachable")));
        return;
    }
    if (t.kind != dialect::Translation::Kind::Block) {
        const BindValues values = collectBinds(t.statement.binds, request.binds);
        if (running)
            running(conn);
        PgResult r = execBound(conn, t.statement.sql, values);
        if (running)
            running(nullptr);
        if (!pgOk(r.get())) {
            sink(databaseError(request.requestId, conn, r.get()));
            return;
        }
        sink(wire::ExecuteDone{request.requestId, affectedRows(r.get())});
        return;
    }

    // A block runs whole or not at all.
    std::vector<BindValues> allValues;
    for (const dialect::Statement& s : t.blockStatements)
        allValues.push_back(collectBinds(s.binds, request.binds));
    // Inside the caller's request transaction the block is a savepoint of it; on its own, a transaction.
    const bool nested = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    PgResult begin = pgExec(conn, nested ? QStringLiteral("SAVEPOINT hb_block") : QStringLiteral("BEGIN"));
    if (!pgOk(begin.get())) {
        sink(databaseError(request.requestId, conn, begin.get()));
        return;
    }
    if (running)
        running(conn);
    qint64 affected = 0;
    for (int i = 0; i < t.blockStatements.size(); ++i) {
        PgResult r = execBound(conn, t.blockStatements.at(i).sql, allValues.at(size_t(i)));
        if (!pgOk(r.get())) {
            // The error is built before the rollback runs, because databaseError reads the
            // connection's error text, which the rollback would replace.
            wire::Error error = databaseError(request.requestId, conn, r.get());
            if (running)
                running(nullptr);
            // The outcome of the rollback is not checked; the statement's own error is the one
            // reported.
            PgResult rollback =
                pgExec(conn, nested ? QStringLiteral("ROLLBACK TO SAVEPOINT hb_block") : QStringLiteral("ROLLBACK"));
            sink(std::move(error));
            return;
        }
        affected += affectedRows(r.get());
    }
    if (running)
        running(nullptr);
    PgResult commit = pgExec(conn, nested ? QStringLiteral("RELEASE SAVEPOINT hb_block") : QStringLiteral("COMMIT"));
    if (!pgOk(commit.get())) {
        sink(databaseError(request.requestId, conn, commit.get()));
        return;
    }
    sink(wire::ExecuteDone{request.requestId, affected});
}

// Builds a named bind list from the positional parameters, has the rewriter produce the call
// statement, and runs it once. It then maps each Out and InOut parameter to a column of the first
// returned row. It takes no Running hook, so a call cannot be cancelled from another thread while
// it runs.
void StatementRunner::callProc(PGconn* conn, const wire::CallProc& request, const Emit& sink) const
{
    if (!conn) {
        sink(requestError(request.requestId, kErrorConnection, QStringLiteral("The database is not reachable")));
        return;
    }
    // Parameters bind by position; unnamed ones get a name of their own so they can be bound.
    ParamList binds;
    QStringList args;
    QSet<QString> outOnly;
    QList<int> outIndexes;
    for (int i = 0; i < request.params.size(); ++i) {
        const wire::ProcParam& p = request.params.at(i);
        // An unnamed third parameter, for example, binds as :hb_arg3, the name following its
        // position.
        const QString name = p.item.name().isEmpty() ? QStringLiteral("hb_arg%1").arg(i + 1) : p.item.name();
        ParamItem item = p.item;
        item.setName(name);
        binds.append(item);
        args << QLatin1Char(':') + name;
        // Only pure Out parameters go into outOnly (lower-cased); Out and InOut both get a reply
        // value, in the client's order.
        if (p.direction == wire::ParamDirection::Out)
            outOnly.insert(name.toLower());
        if (p.direction != wire::ParamDirection::In)
            outIndexes << i;
    }
    dialect::Statement statement;
    try {
        statement = dialect::Rewriter::callStatement(dialect::Rewriter::resolveProcedure(request.procName, args), outOnly);
    } catch (const dialect::PolicyError& e) {
        sink(requestError(request.requestId, kErrorRefused, e.message()));
        return;
    } catch (const HbError& e) {
        sink(requestError(request.requestId, kErrorDialect, e.message()));
        return;
    }
    const BindValues values = collectBinds(statement.binds, binds);
    PgResult r = execBound(conn, statement.sql, values);
    if (!pgOk(r.get())) {
        sink(databaseError(request.requestId, conn, r.get()));
        return;
    }
    wire::ProcResult result;
    result.requestId = request.requestId;
    // With no returned row, every output parameter is answered as NULL under the client's name,
    // which may be empty.
    const bool hasRow = PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) > 0;
    for (int k = 0; k < outIndexes.size(); ++k) {
        const QString name = binds.item(outIndexes.at(k)).name();
        const QString clientName = request.params.at(outIndexes.at(k)).item.name();
        if (!hasRow) {
            result.outValues.append(ParamItem(clientName, ParamType::Null, {}));
            continue;
        }
        // By name where the client used the procedure's own parameter names, else by position.
        const QByteArray quoted = QByteArray("\"") + name.toLower().toUtf8() + "\"";
        int column = PQfnumber(r.get(), quoted.constData());
        // Fallback by position: the k-th output parameter takes column k. For example, with the
        // outputs at parameters 2 and 4, they take columns 0 and 1 when no names match.
        if (column < 0 && k < PQnfields(r.get()))
            column = k;
        if (column < 0) {
            result.outValues.append(ParamItem(clientName, ParamType::Null, {}));
            continue;
        }
        result.outValues.append(valueItem(clientName, r.get(), 0, column));
    }
    sink(std::move(result));
}

} // namespace hb::server
