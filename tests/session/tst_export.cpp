// The spreadsheet export and the record counter on rows read from the real server, the files read back by a
// real spreadsheet reader (python3-xlrd).
#include "../common/TestLogin.h"
#include "../database/TestCluster.h"
#include "platform/middleware/ClientDataset.h"
#include "platform/middleware/ClientSocket.h"
#include "platform/middleware/HbError.h"
#include "session/RecordCount.h"
#include "session/SpreadsheetExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

namespace {

// Reads a worksheet file with xlrd (in the code page the export writes) and prints its cells as JSON:
// {"rows": n, "cols": n, "cells": [[row, col, kind, value], ...]} (kind 1 text, 2 number), or {"error": ...}.
const char* const kReader = R"(
import json, sys
try:
    import xlrd
except ImportError:
    print(json.dumps({"missing": True})); sys.exit(3)
try:
    sheet = xlrd.open_workbook(sys.argv[1], encoding_override="cp1252").sheet_by_index(0)
except Exception as e:
    print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)})); sys.exit(1)
cells = [[r, c, sheet.cell_type(r, c), sheet.cell_value(r, c)]
         for r in range(sheet.nrows) for c in range(sheet.ncols) if sheet.cell_type(r, c) != 0]
print(json.dumps({"rows": sheet.nrows, "cols": sheet.ncols, "cells": cells}))
)";

// The result of read(): either error is set, or rows and cells describe the sheet.
struct Sheet
{
    QString error; // the reader's complaint; empty when it read the file
    int rows = 0;
    // Follows the reader's order, row by row and then column by column, with empty cells dropped.
    // Expected lists must therefore follow the same order for QCOMPARE.
    QStringList cells; // "row,col,T:text" or "row,col,N:number"
};

// Returns the first interpreter that can import xlrd, or an empty string when none can;
// initTestCase fails on the empty result.
QString pythonWithXlrd()
{
    // The distribution's interpreter has the packaged reader; a PATH python may be another one.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
        // A timeout, crash or non-zero exit means this candidate lacks the module.
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return candidate;
    }
    return {};
}

// Turns one reader cell [row, col, kind, value] into the string numberCell or textCell builds.
// Kind 2 is a number and every other kind is text; e.g. [1, 2, 2, 12.5] gives "1,2,N:12.5".
// Printing with 17 significant digits keeps doubles exact, so they compare equal to the expected
// values.
QString cellText(const QJsonArray& cell)
{
    const QString pos = QStringLiteral("%1,%2,").arg(cell[0].toInt()).arg(cell[1].toInt());
    if (cell[2].toInt() == 2)
        return pos + QStringLiteral("N:") + QString::number(cell[3].toDouble(), 'g', 17);
    return pos + QStringLiteral("T:") + cell[3].toString();
}

QString numberCell(int row, int col, double v)
{
    return QStringLiteral("%1,%2,N:").arg(row).arg(col) + QString::number(v, 'g', 17);
}

QString textCell(int row, int col, const QString& text)
{
    return QStringLiteral("%1,%2,T:").arg(row).arg(col) + text;
}

// The records of a worksheet stream: opcode and body. False when a record is cut short.
struct Record
{
    quint16 opcode;
    QByteArray body;
};

// Each record is a little-endian 2-byte opcode, a 2-byte body length and the body. For example,
// the bytes 0a 00 00 00 give opcode 0x000A with an empty body. It returns false when a header or
// body runs past the end; records before that point stay in out.
bool splitRecords(const QByteArray& data, QList<Record>& out)
{
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (pos + 4 > data.size())
            return false;
        const quint16 op = qFromLittleEndian<quint16>(data.constData() + pos);
        const quint16 len = qFromLittleEndian<quint16>(data.constData() + pos + 2);
        if (pos + 4 + len > data.size())
            return false;
        out.append({op, data.mid(pos + 4, len)});
        pos += 4 + len;
    }
    return true;
}

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These are the exact first and last records of every complete export; tests compare against them
// byte for byte.
const QByteArray kStart = QByteArray::fromHex("090808000000100000000000");
const QByteArray kEnd = QByteArray::fromHex("0a000000");

// Three rows of every kind of cell: whole and decimal numbers, texts with characters of the file's code page
// and beyond it, a 300-character text, a date and a date with time, NULLs.
const char* const kFixtureSql =
    "select cast(7 as decimal(10)) as ID, 'Alpha' as NAME, cast(12.5 as decimal(12,2)) as PRICE,"
    " to_date('13-12-2026', 'DD-MM-YYYY') as ADDED, cast(null as varchar(10)) as NOTE from dual"
    " union all select cast(8 as decimal(10)), 'Café Ünïcödé € Жук', cast(-3.25 as decimal(12,2)),"
    " to_date('02-01-2027 10:30:05', 'DD-MM-YYYY HH24:MI:SS'), rpad('x', 300, 'y') from dual"
    " union all select cast(1234567890123 as decimal(15)), null, cast(0 as decimal(12,2)), null, 'last' from dual";

} // namespace

// All tests share one server, started once, and one logged-in socket; each test opens its own
// dataset with query().
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void fixtureReadBack_data();
    void fixtureReadBack();
    void exactRecords_data();
    void exactRecords();
    void vehicleRowsMatchTheList();
    void progressTextAndCursor();
    void cancelLeavesNoEndRecord_data();
    void cancelLeavesNoEndRecord();
    void rowLimitOfTheFile_data();
    void rowLimitOfTheFile();
    void unwritableFile();
    void recordCounterCountsVisibleRows();

private:
    std::unique_ptr<hb::ClientDataset> query(const QString& sql);
    Sheet read(const QString& path);
    QTemporaryDir m_dir;
    hbtest::ServerProcess m_server;
    hb::ClientSocket m_socket;
    QString m_python;
};

// Checks the needed tools before starting anything, then starts the server on the test cluster
// with two database workers. It waits up to 30 s for loginAttempt, whose first argument must be
// true.
void TestExport::initTestCase()
{
    m_python = pythonWithXlrd();
    QVERIFY2(!m_python.isEmpty(), "python3 with the xlrd module is needed (package python3-xlrd)");
    QVERIFY(QFileInfo::exists(hbtest::serverBinary()));
    QVERIFY2(hbtest::startOnTestCluster(m_server, m_dir.path(), "[database]\nworkers=2\n"), qPrintable(m_server.log()));
    m_socket.setAddress(QStringLiteral("127.0.0.1"));
    m_socket.setPort(m_server.port());
    m_socket.setAppName(QStringLiteral("haulbook"));
    m_socket.setAppVersion(QStringLiteral("9.60.0.1"));
    m_socket.setUserName(QStringLiteral("MAIN\\admin"));
    m_socket.setPassword(QStringLiteral("demo-admin"));
    QSignalSpy login(&m_socket, &hb::ClientSocket::loginAttempt);
    m_socket.open();
    QVERIFY(login.wait(30000));
    QVERIFY(login.first().first().toBool());
}

void TestExport::cleanupTestCase()
{
    m_socket.close();
    m_server.stop();
}

// Returns null after a warning when the server rejects the query, so a failing query shows up in a
// test as QVERIFY(ds) plus the server's message.
std::unique_ptr<hb::ClientDataset> TestExport::query(const QString& sql)
{
    auto ds = std::make_unique<hb::ClientDataset>(&m_socket);
    ds->setSql(sql);
    try {
        ds->open();
    } catch (const hb::HbError& e) {
        qWarning("query failed: %s", qPrintable(e.message()));
        return nullptr;
    }
    return ds;
}

// Runs the reader script with the file as its argument and turns its JSON into a Sheet.
Sheet TestExport::read(const QString& path)
{
    QProcess p;
    p.start(m_python, {QStringLiteral("-c"), QString::fromLatin1(kReader), path});
    Sheet sheet;
    if (!p.waitForFinished(120000)) {
        sheet.error = QStringLiteral("the reader did not finish");
        return sheet;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // An empty object covers a crash or non-JSON output. When the script gives no "error" text, as
    // in the "missing" case, the error becomes "no answer: " plus the reader's stderr.
    if (o.isEmpty() || o.contains(QStringLiteral("error")) || o.contains(QStringLiteral("missing"))) {
        sheet.error = o.value(QStringLiteral("error"))
                          .toString(QStringLiteral("no answer: ") + QString::fromUtf8(p.readAllStandardError()));
        return sheet;
    }
    sheet.rows = o.value(QStringLiteral("rows")).toInt();
    for (const QJsonValue& c : o.value(QStringLiteral("cells")).toArray())
        sheet.cells.append(cellText(c.toArray()));
    return sheet;
}

void TestExport::fixtureReadBack_data()
{
    QTest::addColumn<bool>("withoutHeader");
    QTest::addColumn<QStringList>("cells");
    // "x" plus 246 copies of 'y' makes the 247 characters expected back.
    const QString cut = QStringLiteral("x") + QString(246, u'y'); // 300 characters cut to 247
    const QString foreign = QStringLiteral("Café Ünïcödé € ???"); // beyond the code page: '?'
    // Names sit in row 0 and data starts at row 1. NULLs give no cell, because the reader skips
    // empty cells. Decimals come back as numbers and dates as text such as "13-Dec-2026".
    QTest::newRow("name row") << false
                              << QStringList{textCell(0, 0, "ID"),
                                             textCell(0, 1, "NAME"),
                                             textCell(0, 2, "PRICE"),
                                             textCell(0, 3, "ADDED"),
                                             textCell(0, 4, "NOTE"),
                                             numberCell(1, 0, 7),
                                             textCell(1, 1, "Alpha"),
                                             numberCell(1, 2, 12.5),
                                             textCell(1, 3, "13-Dec-2026"),
                                             numberCell(2, 0, 8),
                                             textCell(2, 1, foreign),
                                             numberCell(2, 2, -3.25),
                                             textCell(2, 3, "02-Jan-2027 10:30:05"),
                                             textCell(2, 4, cut),
                                             numberCell(3, 0, 1234567890123.0),
                                             numberCell(3, 2, 0),
                                             textCell(3, 4, "last")};
    // No name row, the first field left out, data from row 0.
    QTest::newRow("without header")
        << true << QStringList{textCell(0, 0, "Alpha"), numberCell(0, 1, 12.5),  textCell(0, 2, "13-Dec-2026"),
                               textCell(1, 0, foreign), numberCell(1, 1, -3.25), textCell(1, 2, "02-Jan-2027 10:30:05"),
                               textCell(1, 3, cut),     numberCell(2, 1, 0),     textCell(2, 3, "last")};
}

// Exports without a progress callback, compares every non-empty cell as read by xlrd, and checks
// that the file ends with the end record.
void TestExport::fixtureReadBack()
{
    QFETCH(bool, withoutHeader);
    QFETCH(QStringList, cells);
    auto ds = query(QString::fromUtf8(kFixtureSql));
    QVERIFY(ds);
    const QString path = m_dir.filePath(QStringLiteral("fixture.xls"));
    QString error;
    QVERIFY2(hb::exportToSpreadsheet(*ds, path, {}, withoutHeader, &error), qPrintable(error));
    const Sheet sheet = read(path);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.cells, cells);
    QVERIFY(fileBytes(path).endsWith(kEnd));
}

void TestExport::exactRecords_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("withoutHeader");
    // These bytes are compared exactly, so any change in the record layout shows up here.
    QTest::addColumn<QByteArray>("records"); // between the start and the end record
    const QString one = QStringLiteral("select cast(7 as decimal(10)) as N, 'ab' as T from dual");
    const QString none = one + QStringLiteral(" where 1 = 0");
    const QByteArray names = QByteArray::fromHex("0402 0900 0000 0000 0000 0100 4e")    // row 0, col 0: "N"
                             + QByteArray::fromHex("0402 0900 0000 0100 0000 0100 54"); // row 0, col 1: "T"
    QTest::newRow("row with names")
        << one << false
        << names + QByteArray::fromHex("0302 0e00 0100 0000 0000 0000 0000 0000 1c40") // row 1, col 0: 7.0
               + QByteArray::fromHex("0402 0a00 0100 0100 0000 0200 6162");            // row 1, col 1: "ab"
    QTest::newRow("row without names") << one << true << QByteArray::fromHex("0402 0a00 0000 0000 0000 0200 6162");
    // An empty result still gets its name row; without names the file holds only the start and end
    // records.
    QTest::newRow("empty with names") << none << false << names;
    QTest::newRow("empty without names") << none << true << QByteArray();
}

void TestExport::exactRecords()
{
    QFETCH(QString, sql);
    QFETCH(bool, withoutHeader);
    QFETCH(QByteArray, records);
    auto ds = query(sql);
    QVERIFY(ds);
    const QString path = m_dir.filePath(QStringLiteral("exact.xls"));
    QVERIFY(hb::exportToSpreadsheet(*ds, path, {}, withoutHeader));
    // Comparing hex with spaces makes a failure point at the differing byte. The file must also
    // open in xlrd.
    QCOMPARE(fileBytes(path).toHex(' '), QByteArray(kStart + records + kEnd).toHex(' '));
    const Sheet sheet = read(path);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
}

void TestExport::vehicleRowsMatchTheList()
{
    // Every kind of column of a vehicle list, filtered in the client: the file holds exactly the visible rows'
    // non-empty display texts, numbers as numbers.
    auto ds = query(QStringLiteral("select * from vw_hb_car_base order by carid"));
    QVERIFY(ds);
    QVERIFY(ds->recordCount() > 100);
    // Keeps the rows whose CARID is a multiple of 3. fieldByName is called through const_cast on
    // the const dataset the filter receives.
    ds->setFilter([](const hb::ClientDataset& d) {
        return const_cast<hb::ClientDataset&>(d).fieldByName(QStringLiteral("CARID")).asInteger() % 3 == 0;
    });
    ds->setFiltered(true);
    const QString path = m_dir.filePath(QStringLiteral("vehicles.xls"));
    QVERIFY(hb::exportToSpreadsheet(*ds, path));
    const Sheet sheet = read(path);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // The row count is the visible records plus the name row, so rows that are filtered out must
    // not be written.
    QCOMPARE(sheet.rows, ds->recordCount() + 1);

    QStringList expected;
    // Builds the expected list in the reader's row-major order: the names first, then each visible
    // row's cells.
    for (int f = 0; f < ds->fieldCount(); ++f)
        expected.append(textCell(0, f, ds->columns()[f].name));
    int dates = 0;
    for (int r = 0; r < ds->recordCount(); ++r) {
        ds->setRecNo(r);
        for (int f = 0; f < ds->fieldCount(); ++f) {
            const QString shown = ds->displayText(r, f);
            // Empty display texts have no cell, matching the reader, which skips empty cells.
            if (shown.isEmpty())
                continue;
            const auto type = ds->columns()[f].type;
            // Integer and Float columns must be written as the field's numeric value. Everything
            // else is written as the display text, cut to kSpreadsheetMaxText characters.
            if (type == hb::wire::FieldType::Integer || type == hb::wire::FieldType::Float) {
                expected.append(numberCell(r + 1, f, ds->field(f).asFloat()));
            } else {
                expected.append(textCell(r + 1, f, shown.left(hb::kSpreadsheetMaxText)));
                dates += type == hb::wire::FieldType::DateTime;
            }
        }
    }
    // Ensures the list had date columns, so the date text check actually ran.
    QVERIFY(dates > 0);
    QCOMPARE(sheet.cells.size(), expected.size());
    // Comparing one cell at a time makes a failure name the first cell that differs.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(sheet.cells[i], expected[i]);
}

void TestExport::progressTextAndCursor()
{
    auto ds = query(QString::fromUtf8(kFixtureSql));
    QVERIFY(ds);
    // Moves the cursor to the third row before the export, to check that the export puts it back.
    ds->setRecNo(2);
    QStringList texts;
    QList<int> rows;
    const bool ok = hb::exportToSpreadsheet(*ds, m_dir.filePath(QStringLiteral("progress.xls")),
                                            [&](const QString& text, int row, int count) {
                                                texts.append(text);
                                                // Packs both numbers into one value: row 1 of 3
                                                // becomes 13.
                                                rows.append(row * 10 + count);
                                                return true;
                                            });
    QVERIFY(ok);
    // The percentage is rounded: 1 of 3 gives 33% and 2 of 3 gives 67%. Rows count from 1 in the
    // callback.
    QCOMPARE(texts, (QStringList{"Saving row 1 of 3 (33%)", "Saving row 2 of 3 (67%)", "Saving row 3 of 3 (100%)"}));
    QCOMPARE(rows, (QList<int>{13, 23, 33}));
    // The dataset's current row is where it was.
    QCOMPARE(ds->recNo(), 2);
    // NOTE is 'last' only in the third fixture row, so the cursor is back on the row set before
    // the export.
    QCOMPARE(ds->fieldByName(QStringLiteral("NOTE")).asString(), QStringLiteral("last"));
}

void TestExport::cancelLeavesNoEndRecord_data()
{
    QTest::addColumn<bool>("progressWindow");
    QTest::newRow("callback says stop") << false;
    QTest::newRow("cancel button") << true;
}

// Stops the export at data row 2 in one of two ways: the callback returns false there, or the
// cancel button of the progress window is clicked and window.step's answer is passed on. Either
// way the export must return false with an error, and must leave a file without its end record.
void TestExport::cancelLeavesNoEndRecord()
{
    QFETCH(bool, progressWindow);
    auto ds = query(QString::fromUtf8(kFixtureSql));
    QVERIFY(ds);
    const QString path = m_dir.filePath(QStringLiteral("cancelled.xls"));
    hb::ExportProgressDialog window;
    hb::ExportProgress stopAtRowTwo = [&](const QString& text, int row, int count) {
        if (!progressWindow)
            return row < 2;
        if (row == 2) {
            auto* cancel = window.findChild<QPushButton*>();
            if (!cancel || !cancel->isVisible())
                return true; // the test fails below: the file would be complete
            cancel->click();
        }
        return window.step(text, row, count);
    };
    QString error;
    QVERIFY(!hb::exportToSpreadsheet(*ds, path, stopAtRowTwo, false, &error));
    QVERIFY(!error.isEmpty());

    // Start, the name row and the first data row are there, complete; no end record.
    const QByteArray bytes = fileBytes(path);
    QList<Record> records;
    QVERIFY(splitRecords(bytes, records));
    QVERIFY(bytes.startsWith(kStart));
    QVERIFY(!bytes.endsWith(kEnd));
    // 0x0204 is the text-cell opcode, the same one exactRecords' text cells carry.
    QCOMPARE(records.last().opcode, quint16(0x0204)); // the row-1 date text; row 2 never started
    int dataCells = 0;
    for (const Record& r : records) {
        QVERIFY(r.opcode != 0x000A);
        // The first two body bytes are the row number; a value above 0 is a data row and must be
        // row 1. Row 1 has ID, NAME, PRICE and ADDED, while NOTE is NULL, which gives 4 cells.
        if ((r.opcode == 0x0203 || r.opcode == 0x0204) && qFromLittleEndian<quint16>(r.body.constData()) > 0) {
            QCOMPARE(qFromLittleEndian<quint16>(r.body.constData()), quint16(1));
            ++dataCells;
        }
    }
    QCOMPARE(dataCells, 4);
    // A spreadsheet reader refuses the file.
    QVERIFY(!read(path).error.isEmpty());
}

void TestExport::rowLimitOfTheFile_data()
{
    QTest::addColumn<bool>("withoutHeader");
    QTest::addColumn<bool>("fits");
    QTest::newRow("name row leaves no room") << false << false;
    QTest::newRow("without names it fits") << true << true;
}

// The cross join cut by rownum gives exactly kSpreadsheetMaxRows rows. With the name row, the
// sheet would need one row more than it holds.
void TestExport::rowLimitOfTheFile()
{
    QFETCH(bool, withoutHeader);
    QFETCH(bool, fits);
    // Exactly as many rows as a sheet holds; rows are 16-bit numbers in the file, so one more would wrap
    // around and overwrite the first rows.
    auto ds = query(QStringLiteral("select a.carid as A, b.carid as B from cars a, cars b where rownum <= %1")
                        .arg(hb::kSpreadsheetMaxRows));
    QVERIFY(ds);
    QCOMPARE(ds->recordCount(), hb::kSpreadsheetMaxRows);
    const QString path = m_dir.filePath(QStringLiteral("limit.xls"));
    // "kept" is written first to prove that a refused export leaves an existing file untouched.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    QString error;
    QCOMPARE(hb::exportToSpreadsheet(*ds, path, {}, withoutHeader, &error), fits);
    if (!fits) {
        // The error must name the number of data rows that would fit alongside the name row.
        QVERIFY(error.contains(QString::number(hb::kSpreadsheetMaxRows - 1)));
        QCOMPARE(fileBytes(path), QByteArray("kept"));
        return;
    }
    // One number cell per row (the first field is left out), rows 0 to 65535 in order. (xlrd reads at most
    // 16,384 rows of this kind of file, so the records are checked here.)
    QList<Record> records;
    QVERIFY(splitRecords(fileBytes(path), records));
    // Expects the start record, one cell per row and the end record.
    QCOMPARE(records.size(), hb::kSpreadsheetMaxRows + 2);
    for (int r = 0; r < hb::kSpreadsheetMaxRows; ++r) {
        const Record& cell = records[r + 1];
        if (cell.opcode != 0x0203 || qFromLittleEndian<quint16>(cell.body.constData()) != quint16(r))
            QFAIL(qPrintable(QStringLiteral("record %1 is not the number cell of row %1").arg(r)));
    }
    ds->last();
    // The double starts at body offset 6, after the row, the column and two more bytes. It must
    // equal field B of the last row, because field A is left out.
    QCOMPARE(qFromLittleEndian<double>(records[hb::kSpreadsheetMaxRows].body.constData() + 6), ds->field(1).asFloat());
    QCOMPARE(records.last().opcode, quint16(0x000A));
}

void TestExport::unwritableFile()
{
    auto ds = query(QString::fromUtf8(kFixtureSql));
    QVERIFY(ds);
    QString error;
    // The folder does not exist, so the file cannot be created; the error must name the file.
    QVERIFY(!hb::exportToSpreadsheet(*ds, m_dir.filePath(QStringLiteral("no/such/folder/x.xls")), {}, false, &error));
    QVERIFY(error.contains(QStringLiteral("x.xls")));
}

// Checks that countRecords counts only the rows that pass the filter and that it returns 0 for a
// closed dataset.
void TestExport::recordCounterCountsVisibleRows()
{
    auto ds = query(QStringLiteral("select carid, year from cars order by carid"));
    QVERIFY(ds);
    const int all = ds->recordCount();
    QVERIFY(all > 10);
    ds->setFilterText(QStringLiteral("YEAR >= 2015"));
    ds->setFiltered(true);
    int expected = 0;
    // Counts the visible rows by walking them; each true comparison adds 1.
    for (ds->first(); !ds->eof(); ds->next())
        expected += ds->fieldByName(QStringLiteral("YEAR")).asInteger() >= 2015;
    QVERIFY(expected > 0 && expected < all);
    ds->last();
    // The cursor is moved to the last row first; the test then expects countRecords to leave it at
    // row 0.
    QCOMPARE(hb::countRecords(*ds), expected);
    QCOMPARE(ds->recNo(), 0);
    ds->close();
    QCOMPARE(hb::countRecords(*ds), 0);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
