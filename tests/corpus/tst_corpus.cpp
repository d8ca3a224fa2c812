// Every statement the client sends, through the dialect layer and the server's statement runner, on the
// shared test cluster as the client role. Each runs inside a transaction that is rolled back, so the data
// stays as it was. Then a few results whose Oracle answer is known.
#include "../database/TestCluster.h"
#include "platform/dataserver/DbPool.h"
#include "platform/dataserver/StatementRunner.h"
#include "platform/dataserver/dialect/Rewriter.h"
#include "platform/middleware/ResultSet.h"

#include <libpq-fe.h>

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// One entry of tests/corpus/statements.txt.
struct CorpusEntry
{
    // The number from the entry header, not the entry's position in statements.txt. It appears in
    // the data row names and in error messages.
    int line = 0;                                            // where the client's text is documented
    QString kind;                                            // query, change or call
    QString procedure;                                       // call: the procedure name as the client writes it
    // An empty optional is NULL. The text "?" marks an out parameter only for calls; for queries
    // and changes bindList passes it as ordinary text.
    QList<std::pair<QString, std::optional<QString>>> binds; // :name=value; NULL for a null value; ? = out
    QString sql;
};

// File format: '#' lines are comments; "@@ <line> <query|change|call> [procedure]" starts an entry; the
// lines right after it that start with ':' are binds (":Name=value", ":Name=NULL", ":Name=?" for an out
// parameter); every other line up to the next "@@" is the statement text (a line ending in "\\r" ends in CR LF).
QList<CorpusEntry> readCorpus(const QString& path, QString* error)
{
    QFile file(path);
    // Every failure sets *error and returns an empty list, so callers check the error text.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    QList<CorpusEntry> entries;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression header(QStringLiteral("^@@ (\\d+) (query|change|call)(?: (\\S+))?\\s*$"));
    // True right after a header, and it stays true until the first line that is neither a bind nor
    // a comment.
    bool inBinds = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("@@"))) {
            const QRegularExpressionMatch m = header.match(line);
            if (!m.hasMatch()) {
                *error = QStringLiteral("line %1: bad entry header: %2").arg(i + 1).arg(line);
                return {};
            }
            CorpusEntry e;
            e.line = m.captured(1).toInt();
            e.kind = m.captured(2);
            e.procedure = m.captured(3);
            entries.append(e);
            inBinds = true;
            continue;
        }
        // '#' lines are skipped only before the first entry or among the binds. Once the statement
        // text has started they become part of the SQL.
        if (line.startsWith(QLatin1Char('#')) && (entries.isEmpty() || inBinds))
            continue;
        // Blank lines may come before the first entry; any other text there is an error.
        if (entries.isEmpty()) {
            if (!line.trimmed().isEmpty()) {
                *error = QStringLiteral("line %1: text before the first entry").arg(i + 1);
                return {};
            }
            continue;
        }
        CorpusEntry& e = entries.last();
        if (inBinds && line.startsWith(QLatin1Char(':'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // eq < 2 rejects a line with no '=' (eq is -1) and one with an empty name, ":=x" (eq
            // is 1). For ":CarId=5", eq is 6, the name is "CarId" and the value is "5".
            if (eq < 2) {
                *error = QStringLiteral("line %1: bad bind: %2").arg(i + 1).arg(line);
                return {};
            }
            const QString name = line.mid(1, eq - 1).trimmed();
            // The value is not trimmed: ":Name= x" binds " x", and ":Name=" binds empty text.
            const QString value = line.mid(eq + 1);
            if (value == QLatin1String("NULL"))
                e.binds.append({name, std::nullopt});
            else
                e.binds.append({name, value});
            continue;
        }
        // The first non-bind line ends the bind section, so a later line that starts with ':' is
        // statement text.
        inBinds = false;
        // A line ending in a literal backslash and r in the file, such as "select 1\r", becomes
        // "select 1" followed by CR LF.
        if (line.endsWith(QLatin1String("\\r")))
            e.sql.append(line.chopped(2)).append(QLatin1String("\r\n"));
        else
            e.sql.append(line).append(QLatin1Char('\n'));
    }
    for (CorpusEntry& e : entries) {
        // Trimming drops the trailing newline and blank lines around the text. A call may have no
        // text because it is run by procedure name.
        e.sql = e.sql.trimmed();
        if (e.sql.isEmpty() && e.kind != QLatin1String("call")) {
            *error = QStringLiteral("entry of line %1 has no statement").arg(e.line);
            return {};
        }
    }
    return entries;
}

// A present value becomes a string parameter; a NULL is added by name only.
hb::ParamList bindList(const CorpusEntry& e)
{
    hb::ParamList binds;
    for (const auto& [name, value] : e.binds) {
        if (value)
            binds.addString(name, *value);
        else
            binds.add(name);
    }
    return binds;
}

// Empty for any message that is not an Error, which exec and the call branch rely on.
QString errorText(const hb::wire::Message& m)
{
    if (const auto* err = std::get_if<hb::wire::Error>(&m))
        return QStringLiteral("%1 (code %2, state %3)").arg(err->message).arg(err->code).arg(err->sqlState);
    return {};
}

// The answer to one query: column names and rows, or the error.
struct QueryResult
{
    QString error;
    QStringList columns;
    hb::RowStore rows;

    // Column names are compared upper-case because query() stores them upper-cased. A missing
    // column or row returns a marker text instead of nullopt, so a NULL check fails rather than
    // passing. For example, cell(0, "now") finds "NOW".
    std::optional<QString> cell(int row, const QString& column) const
    {
        const int c = int(columns.indexOf(column.toUpper()));
        if (c < 0 || row >= rows.rowCount())
            return QStringLiteral("<missing %1 / row %2>").arg(column).arg(row);
        const hb::CellRef ref = rows.cell(row, c);
        if (ref.null)
            return std::nullopt;
        return QString::fromUtf8(ref.bytes.toByteArray());
    }
};

} // namespace

// Every test function, and each data row, runs on the one connection m_conn inside the transaction
// that init opens and cleanup rolls back.
class TestCorpus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyStatementRuns_data();
    void everyStatementRuns();
    void oracleResults_data();
    void oracleResults();
    void changesAreRolledBack();

private:
    QueryResult query(const QString& sql, const hb::ParamList& binds = {});
    QString exec(const QString& sql, const hb::ParamList& binds = {});
    QString runBlock(const hb::dialect::Translation& t, const hb::ParamList& binds);
    qint64 count(const QString& sql);

    PGconn* m_conn = nullptr;
    hb::dialect::Rewriter m_rewriter;
    std::unique_ptr<hb::server::StatementRunner> m_runner;
    // Read once in initTestCase and indexed by the data rows of everyStatementRuns.
    QList<CorpusEntry> m_corpus;
};

void TestCorpus::initTestCase()
{
    QString error;
    m_corpus =
        readCorpus(qEnvironmentVariable("HB_SOURCE_DIR") + QStringLiteral("/tests/corpus/statements.txt"), &error);
    // HB_SOURCE_DIR must point at the source tree; an unreadable or malformed corpus ends the
    // whole test case here.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!m_corpus.isEmpty());
    // The client role with the session settings of the server's worker pool.
    m_conn = hb::server::openConnection(hb::testcluster::directClientConninfo(), {QStringLiteral("SET datestyle = 'ISO'")},
                                        &error);
    QVERIFY2(m_conn, qPrintable(error));
    m_runner = std::make_unique<hb::server::StatementRunner>(m_rewriter, 500);
}

void TestCorpus::cleanupTestCase()
{
    if (m_conn)
        PQfinish(m_conn);
}

void TestCorpus::init()
{
    // A failed BEGIN fails the test before anything runs outside a transaction.
    PGresult* r = PQexec(m_conn, "BEGIN");
    QCOMPARE(PQresultStatus(r), PGRES_COMMAND_OK);
    PQclear(r);
}

void TestCorpus::cleanup()
{
    // The result is not checked. After a failed statement the transaction is aborted, and ROLLBACK
    // still ends it.
    PGresult* r = PQexec(m_conn, "ROLLBACK");
    PQclear(r);
}

QueryResult TestCorpus::query(const QString& sql, const hb::ParamList& binds)
{
    QueryResult result;
    // A result header upper-cases the names and resets the row store to that many columns, row
    // batches append to it, and an Error records its text. The result is read as soon as openQuery
    // returns.
    m_runner->openQuery(m_conn, hb::wire::OpenQuery{1, sql, binds}, [&](hb::wire::Message&& m) {
        if (const auto* h = std::get_if<hb::wire::ResultHeader>(&m)) {
            for (const hb::wire::ColumnInfo& c : h->columns)
                result.columns.append(c.name.toUpper());
            result.rows.reset(int(h->columns.size()));
        } else if (const auto* rows = std::get_if<hb::wire::ResultRows>(&m)) {
            if (rows->rowCount > 0)
                result.rows.appendBatch(rows->data, rows->rowCount);
        } else if (std::holds_alternative<hb::wire::Error>(m)) {
            result.error = errorText(m);
        }
    });
    return result;
}

QString TestCorpus::exec(const QString& sql, const hb::ParamList& binds)
{
    QString error;
    bool done = false;
    // Success needs an ExecuteDone. Any other message sets error to its errorText, which is empty
    // for non-errors, so "no answer" covers the case where no ExecuteDone came at all.
    m_runner->execute(m_conn, hb::wire::Execute{1, sql, binds}, [&](hb::wire::Message&& m) {
        if (std::holds_alternative<hb::wire::ExecuteDone>(m))
            done = true;
        else
            error = errorText(m);
    });
    if (error.isEmpty() && !done)
        error = QStringLiteral("no answer");
    return error;
}

// The runner commits a block itself; here its statements run inside the test's transaction instead.
QString TestCorpus::runBlock(const hb::dialect::Translation& t, const hb::ParamList& binds)
{
    for (const hb::dialect::Statement& s : t.blockStatements) {
        std::vector<std::optional<QByteArray>> values;
        // Bind values are looked up by name for each statement; a name missing from binds is sent
        // as NULL (a null pointer in the value array).
        for (const QString& name : s.binds) {
            const hb::ParamItem* item = binds.findParam(name);
            values.push_back(item ? hb::server::StatementRunner::bindText(*item) : std::nullopt);
        }
        std::vector<const char*> pointers;
        for (const auto& v : values)
            pointers.push_back(v ? v->constData() : nullptr);
        const QByteArray text = s.sql.toUtf8();
        // No parameter types are given, so the server infers them; every value goes as text.
        PGresult* r = PQexecParams(m_conn, text.constData(), int(pointers.size()), nullptr,
                                   pointers.empty() ? nullptr : pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        const QString message = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        // The first failing statement stops the block, and the aborted transaction is ended by
        // cleanup.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            return QStringLiteral("%1 in: %2").arg(message, s.sql);
    }
    return {};
}

// Returns -1 on an error or when the result does not have exactly one row, so comparisons with 0
// or 1 fail visibly. It reads the first column whatever its name, and a null cell reads as 0.
qint64 TestCorpus::count(const QString& sql)
{
    const QueryResult r = query(sql);
    if (!r.error.isEmpty() || r.rows.rowCount() != 1)
        return -1;
    return r.cell(0, r.columns.value(0)).value_or(QString()).toLongLong();
}

void TestCorpus::everyStatementRuns_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_corpus.size(); ++i) {
        const CorpusEntry& e = m_corpus.at(i);
        QTest::addRow("%03d line %d %s", i + 1, e.line, qPrintable(e.kind)) << i;
    }
}

void TestCorpus::everyStatementRuns()
{
    QFETCH(int, index);
    const CorpusEntry& e = m_corpus.at(index);
    const hb::ParamList binds = bindList(e);

    if (e.kind == QLatin1String("call")) {
        hb::wire::CallProc call;
        call.requestId = 1;
        call.procName = e.procedure;
        // Each bind becomes a procedure parameter. "?" makes it an out parameter, NULL leaves it
        // without a value, and any other text sets a string.
        for (const auto& [name, value] : e.binds) {
            hb::wire::ProcParam p;
            p.item.setName(name);
            if (value == QStringLiteral("?")) {
                p.direction = hb::wire::ParamDirection::Out;
            } else if (value) {
                p.item.setString(*value);
            }
            call.params.append(p);
        }
        QString error;
        bool done = false;
        m_runner->callProc(m_conn, call, [&](hb::wire::Message&& m) {
            if (std::holds_alternative<hb::wire::ProcResult>(m))
                done = true;
            else
                error = errorText(m);
        });
        // A call passes only when a ProcResult arrived and no error text was recorded.
        QVERIFY2(error.isEmpty() && done, qPrintable(QStringLiteral("%1: %2").arg(e.procedure, error)));
        return;
    }

    hb::dialect::Translation t;
    try {
        // translate throws HbError for text the rewriter cannot handle. QFAIL then returns from
        // the test function, so t is never used unset.
        t = m_rewriter.translate(e.sql);
    } catch (const hb::HbError& err) {
        QFAIL(qPrintable(QStringLiteral("not translated: %1\n%2").arg(err.message(), e.sql)));
    }
    if (e.kind == QLatin1String("query")) {
        // A query entry has to translate to a Query and return at least one column; it may return
        // no rows.
        QCOMPARE(t.kind, hb::dialect::Translation::Kind::Query);
        const QueryResult r = query(e.sql, binds);
        QVERIFY2(r.error.isEmpty(), qPrintable(QStringLiteral("%1\n%2\n=> %3").arg(r.error, e.sql, t.statement.sql)));
        QVERIFY(!r.columns.isEmpty());
        return;
    }
    // A change entry must not translate to a query. Blocks go through runBlock so they stay inside
    // the test's transaction; other changes go through the runner's execute.
    QVERIFY2(t.kind != hb::dialect::Translation::Kind::Query, qPrintable(e.sql));
    const QString error = t.kind == hb::dialect::Translation::Kind::Block ? runBlock(t, binds) : exec(e.sql, binds);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("%1\n%2\n=> %3").arg(error, e.sql, t.statement.sql)));
}

void TestCorpus::oracleResults_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("bindNames");
    QTest::addColumn<QStringList>("bindValues");
    // The remaining columns drive oracleResults: each row's query, its binds as parallel name and
    // value lists, and the expectations.
    QTest::addColumn<int>("rowCount");    // -1: any
    QTest::addColumn<QString>("column");  // column checked in every row
    QTest::addColumn<QString>("pattern"); // regular expression its text must match; "NULL" = a null cell

    // The client's current_date is a date with the time of day; truncating it must drop the time.
    QTest::newRow("current_date has a time of day")
        << "select current_date as now from dual" << QStringList() << QStringList() << 1 << "NOW"
        << "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$";
    QTest::newRow("sysdate has a time of day")
        << "select sysdate as now, trunc(sysdate) as today from dual" << QStringList() << QStringList() << 1 << "TODAY"
        << "^\\d{4}-\\d{2}-\\d{2}( 00:00:00)?$";
    QTest::newRow("date arithmetic keeps the time of day")
        << "select current_date - 1 as d, trunc(current_date) - 1 as day from dual" << QStringList() << QStringList()
        << 1 << "D"
        << "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$";
    // Filter texts compare a truncated date with upper-case DD-MON-YYYY text.
    QTest::newRow("date text compares as a date")
        << "select count(*) as n from dual where trunc(to_date('05-Mar-2024 13:10:00','DD-MON-YYYY HH24:MI:SS')) "
           "= '05-MAR-2024'"
        << QStringList() << QStringList() << 1 << "N"
        << "^1$";
    // '' is NULL, so nvl replaces it and comparing with it matches nothing.
    QTest::newRow("nvl of empty text") << "select nvl('', 'none') as v from dual" << QStringList() << QStringList() << 1
                                       << "V"
                                       << "^none$";
    // An empty bind value behaves like empty text, that is, as NULL.
    QTest::newRow("nvl of an empty bind")
        << "select nvl(:Name, 'none') as v from dual" << QStringList{"Name"} << QStringList{""} << 1 << "V"
        << "^none$";
    QTest::newRow("empty text is null") << "select 'x' || '' as v, '' as e from dual" << QStringList() << QStringList()
                                        << 1 << "E"
                                        << "NULL";
    QTest::newRow("concatenation skips null")
        << "select 'x' || '' || null || 'y' as v from dual" << QStringList() << QStringList() << 1 << "V"
        << "^xy$";
    QTest::newRow("compare with empty text finds nothing")
        << "select count(*) as n from cars where vin = ''" << QStringList() << QStringList() << 1 << "N"
        << "^0$";
    // decode matches NULL with NULL, which = never does.
    QTest::newRow("decode null search") << "select decode(null, null, 'null', 'other') as v from dual" << QStringList()
                                        << QStringList() << 1 << "V"
                                        << "^null$";
    // Expecting two rows requires at least two vehicles without an assignment in the test data.
    QTest::newRow("decode null column") << "select decode(ly_assignment_id, null, 'none', 'linked') as v from cars "
                                           "where ly_assignment_id is null and rownum <= 2"
                                        << QStringList() << QStringList() << 2 << "V"
                                        << "^none$";
    QTest::newRow("decode null matches null") << "select decode(ly_assignment_id, pl_inventory_id, 'same', 'other') "
                                                 "as v from cars where ly_assignment_id is null and "
                                                 "pl_inventory_id is null and rownum <= 2"
                                              << QStringList() << QStringList() << 2 << "V"
                                              << "^same$";
    QTest::newRow("decode without default")
        << "select decode(2, 1, 'one') as v from dual" << QStringList() << QStringList() << 1 << "V"
        << "NULL";
    // (+) keeps the vehicles without an assignment, with nulls on the other side.
    QTest::newRow("outer join keeps unmatched rows")
        << "select CC.carid, LY.id as ly_id from cars CC, ly_assignment LY "
           "where LY.id(+)=CC.ly_assignment_id and CC.ly_assignment_id is null and rownum <= 3"
        << QStringList() << QStringList() << 3 << "LY_ID"
        << "NULL";
    QTest::newRow("outer join with a constant condition on the optional side")
        << "select U.userid, B.carid from users U, bid B where B.userid(+) = U.userid and B.carid(+) = -1 "
           "and rownum < 4"
        << QStringList() << QStringList() << 3 << "CARID"
        << "NULL";
    // rownum limits before ORDER BY, numbers the rows from 1 and is usable in the select list.
    QTest::newRow("rownum top-N") << "select carid from cars where rownum < 6" << QStringList() << QStringList() << 5
                                  << "CARID"
                                  << "^\\d+$";
    QTest::newRow("rownum = 1") << "select carid from cars where rownum = 1" << QStringList() << QStringList() << 1
                                << "CARID"
                                << "^\\d+$";
    // With zero expected rows the pattern loop never runs, so the empty pattern is never tested.
    QTest::newRow("rownum = 2 is empty") << "select carid from cars where rownum = 2" << QStringList() << QStringList()
                                         << 0 << "CARID"
                                         << "";
    // For KEY, oracleResults also checks that the values are 1, 2 and 3 in row order.
    QTest::newRow("rownum in the select list")
        << "select rownum as key, name from (select name from cartype order by name) where rownum <= 3" << QStringList()
        << QStringList() << 3 << "KEY"
        << "^[123]$";
}

void TestCorpus::oracleResults()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, bindNames);
    QFETCH(QStringList, bindValues);
    QFETCH(int, rowCount);
    QFETCH(QString, column);
    QFETCH(QString, pattern);

    hb::ParamList binds;
    // Names and values are paired by index, so both lists must be the same length.
    for (int i = 0; i < bindNames.size(); ++i)
        binds.addString(bindNames.at(i), bindValues.at(i));
    const QueryResult r = query(sql, binds);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // A rowCount of -1 skips the count check.
    if (rowCount >= 0)
        QCOMPARE(r.rows.rowCount(), rowCount);
    const QRegularExpression re(pattern);
    for (int row = 0; row < r.rows.rowCount(); ++row) {
        const std::optional<QString> v = r.cell(row, column);
        // The pattern "NULL" requires a null cell. Any other pattern requires non-null text that
        // matches it, and a null is shown as NULL in the failure message.
        if (pattern == QLatin1String("NULL"))
            QVERIFY2(!v, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(v.value_or(QString()))));
        else
            QVERIFY2(v && re.match(*v).hasMatch(),
                     qPrintable(QStringLiteral("row %1: %2").arg(row).arg(v.value_or(QStringLiteral("NULL")))));
    }
    if (column == QLatin1String("KEY")) {
        // rownum counts the rows as they come: 1, 2, 3.
        for (int row = 0; row < r.rows.rowCount(); ++row)
            QCOMPARE(r.cell(row, column).value_or(QString()), QString::number(row + 1));
    }
}

void TestCorpus::changesAreRolledBack()
{
    // A change of the corpus runs and is gone after the rollback that ends each test function.
    const qint64 before = count(QStringLiteral("select count(*) from tracking_log where cmts = 'corpus rollback'"));
    QCOMPARE(before, 0);
    const QString error =
        exec(QStringLiteral("Insert Into Tracking_Log (CarID,USERID,ADDED_DATE,USERNAME,CMTS) Values "
                            "((select min(carid) from cars), 1, current_date, 'CORPUS', 'corpus rollback')"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(count(QStringLiteral("select count(*) from tracking_log where cmts = 'corpus rollback'")), 1);
    // Ends the test's transaction early and opens a new one, so the count below sees the
    // rolled-back state and cleanup still has a transaction to roll back.
    PGresult* r = PQexec(m_conn, "ROLLBACK");
    PQclear(r);
    r = PQexec(m_conn, "BEGIN");
    PQclear(r);
    QCOMPARE(count(QStringLiteral("select count(*) from tracking_log where cmts = 'corpus rollback'")), 0);
}

// Runs with a QCoreApplication and no GUI; qWait in the helpers still gets an event loop.
QTEST_GUILESS_MAIN(TestCorpus)
#include "tst_corpus.moc"
