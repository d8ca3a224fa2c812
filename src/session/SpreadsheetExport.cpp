/*
 * Writes a dataset's rows as a binary worksheet: a start record, an optional name row, one number
 * or text cell record per non-empty value, and an end record. exportToSpreadsheet reads each row's
 * raw cell bytes and makes a number cell from integer or float text that parses. It converts
 * strings and dates to Windows-1252 text itself and otherwise falls back on the dataset's display
 * text. Every record goes through SheetWriter's single buffer into an unbuffered file. A progress
 * callback runs before each row and may process events, so the export watches the dataset's reset,
 * insert and remove signals and stops if any of them fired.
 */
#include "SpreadsheetExport.h"

#include "platform/middleware/ClientDataset.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QPointer>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace hb {

namespace {

using wire::FieldType;

// Start and end of the worksheet stream.
constexpr unsigned char kStartRecord[] = {0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned char kEndRecord[] = {0x0A, 0x00, 0x00, 0x00};

// Indexed by month minus one; formatDateCell has already passed the month through QDate::isValid,
// so the index is 0..11.
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Unicode code points 0x80..0x9F of Windows-1252 (0 = not used by the code page).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char cp1252Byte(char32_t cp)
{
    // ASCII and 0xA0..0xFF are the same code points in Windows-1252 and pass through unchanged.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return char(cp);
    // Other code points are looked up in the table; zero entries are skipped, and anything without
    // an entry becomes '?'.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp)
            return char(0x80 + i);
    return '?';
}

// UTF-8 text -> at most kSpreadsheetMaxText Windows-1252 characters in out; returns the count. A malformed
// sequence counts as one '?'.
int toCp1252(const char* s, qsizetype n, char* out)
{
    int count = 0;
    qsizetype i = 0;
    // Stops after kSpreadsheetMaxText output characters even in the middle of the input, which is
    // how text cells are cut; out must hold that many bytes.
    while (i < n && count < kSpreadsheetMaxText) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out[count++] = char(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // The lead byte gives the number of continuation bytes and the first bits of the code
        // point: "é" is C3 A9, which gives (0x03 << 6) | 0x29 = 0xE9, written as byte 0xE9.
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            out[count++] = '?';
            ++i;
            continue;
        }
        qsizetype j = 1;
        // The loop also stops at the end of the input, so a sequence cut off there is caught by
        // the check below.
        for (; j <= extra && i + j < n; ++j) {
            const auto c = static_cast<unsigned char>(s[i + j]);
            if ((c & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only the bytes read so far are skipped: for C3 41, the C3 becomes '?' and 41 is then
        // read as 'A'.
        if (j <= extra) { // cut short
            out[count++] = '?';
            i += j;
            continue;
        }
        out[count++] = cp1252Byte(cp);
        i += extra + 1;
    }
    return count;
}

bool twoDigits(const char* p, int& v)
{
    // p must have two readable bytes; formatDateCell checks the total length before calling this.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    v = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// The display text of a date-time cell ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS") by the middleware's masks
// ("DD-MMM-YYYY", "DD-MMM-YYYY HH:NN:SS"), written into out; 0 when the text has another form.
int formatDateCell(QByteArrayView t, char* out)
{
    if (t.size() != 10 && t.size() != 19)
        return 0;
    const char* p = t.data();
    int c = 0, y = 0, mo = 0, d = 0;
    // The year is read as two two-digit halves and joined below, so all four characters must be
    // digits.
    if (!twoDigits(p, c) || !twoDigits(p + 2, y) || p[4] != '-' || !twoDigits(p + 5, mo) || p[7] != '-' ||
        !twoDigits(p + 8, d))
        return 0;
    y += c * 100;
    if (!QDate::isValid(y, mo, d))
        return 0;
    int h = 0, mi = 0, s = 0;
    // The 19-character form accepts a space or 'T' before the time; the time fields are
    // range-checked here because QDate checked only the date.
    if (t.size() == 19 &&
        ((p[10] != ' ' && p[10] != 'T') || !twoDigits(p + 11, h) || p[13] != ':' || !twoDigits(p + 14, mi) ||
         p[16] != ':' || !twoDigits(p + 17, s) || h > 23 || mi > 59 || s > 59))
        return 0;
    // The output is 11 bytes, "DD-MMM-YYYY", or 20 with " HH:MM:SS"; the year and time are copied
    // unchanged from the input text.
    char* o = out;
    *o++ = char('0' + d / 10);
    *o++ = char('0' + d % 10);
    *o++ = '-';
    std::memcpy(o, kMonths[mo - 1], 3);
    o += 3;
    *o++ = '-';
    std::memcpy(o, p, 4);
    o += 4;
    // A time of exactly 00:00:00 is left out, so a midnight value shows only its date.
    if (h != 0 || mi != 0 || s != 0) {
        *o++ = ' ';
        std::memcpy(o, p + 11, 8);
        o += 8;
    }
    return int(o - out);
}

bool parseNumber(QByteArrayView t, double& v)
{
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') // from_chars takes no plus sign
        ++b;
    const auto r = std::from_chars(b, e, v);
    // The whole text must be consumed, so "12abc" or a comma decimal such as "1,5" fails and falls
    // back to display text; from_chars ignores locale and accepts "inf" and "nan", which isfinite
    // then rejects.
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// The records go through one buffer to the file.
class SheetWriter
{
public:
    // The 256 KiB buffer is allocated once; records are packed into it and written in large
    // blocks, because the file is opened unbuffered.
    explicit SheetWriter(QFile& file) : m_file(file), m_buf(std::make_unique<char[]>(kSize)) {}

    bool failed() const { return m_failed; }

    // reserve only flushes and never grows the buffer, so n must not exceed kSize.
    void raw(const void* data, int n)
    {
        reserve(n);
        std::memcpy(m_buf.get() + m_used, data, size_t(n));
        m_used += n;
    }

    // Text already in the file's code page and cut to length.
    void text(int row, int column, const char* s, int n)
    {
        // The 12-byte header holds record id, length, row, column, a zero word and the text
        // length; the length field counts the 8 bytes after it plus the text.
        reserve(12 + n);
        char* o = m_buf.get() + m_used;
        put16(o, 0x0204);
        put16(o + 2, quint16(n + 8));
        put16(o + 4, quint16(row));
        put16(o + 6, quint16(column));
        put16(o + 8, 0);
        put16(o + 10, quint16(n));
        std::memcpy(o + 12, s, size_t(n));
        m_used += 12 + n;
    }

    void number(int row, int column, double v)
    {
        // 18 bytes: id and length, then row, column and a zero word, then the 8-byte little-endian
        // double; the length field's 14 counts everything after it.
        reserve(18);
        char* o = m_buf.get() + m_used;
        put16(o, 0x0203);
        put16(o + 2, 14);
        put16(o + 4, quint16(row));
        put16(o + 6, quint16(column));
        put16(o + 8, 0);
        qToLittleEndian(v, o + 10);
        m_used += 18;
    }

    bool flush()
    {
        // After a failed write, later blocks are dropped: m_used is still reset so the buffer
        // keeps being reused, and failed() stays true.
        if (m_used > 0 && !m_failed && m_file.write(m_buf.get(), m_used) != m_used)
            m_failed = true;
        m_used = 0;
        return !m_failed;
    }

private:
    static constexpr qint64 kSize = 256 * 1024;
    static void put16(char* o, quint16 v) { qToLittleEndian(v, o); }
    void reserve(int n)
    {
        if (m_used + n > kSize)
            flush();
    }

    QFile& m_file;
    std::unique_ptr<char[]> m_buf;
    qint64 m_used = 0;
    bool m_failed = false;
};

void appendNumber(QString& text, int v)
{
    // Twelve characters hold any int, including "-2147483648" with its 11.
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    text += QLatin1String(digits, r.ptr - digits);
}

// "Saving row %d of %d (%d%%)" into a string that keeps its buffer from row to row.
void progressText(QString& text, int row, int count)
{
    // Rounded to nearest, so row 2 of 3 gives 67; with zero rows it is 100.
    const int percent = count > 0 ? qRound(double(row) * 100.0 / double(count)) : 100;
    // truncate(0) keeps the allocated capacity, so rebuilding the text for each row does not
    // reallocate.
    text.truncate(0);
    text += QLatin1String("Saving row ");
    appendNumber(text, row);
    text += QLatin1String(" of ");
    appendNumber(text, count);
    text += QLatin1String(" (");
    appendNumber(text, percent);
    text += QLatin1String("%)");
}

} // namespace

bool exportToSpreadsheet(ClientDataset& dataset, const QString& fileName, const ExportProgress& progress,
                         bool withoutHeader, QString* errorText)
{
    auto fail = [errorText](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (!dataset.isActive())
        return fail(QCoreApplication::translate("hb::SpreadsheetExport", "The list is not open."));
    const int rowCount = dataset.recordCount();
    const int fields = dataset.fieldCount();
    const int firstRow = withoutHeader ? 0 : 1;
    const int firstField = withoutHeader ? 1 : 0;
    // Checked before the file is touched, in qint64 to avoid overflow; with a name row, 65536
    // dataset rows need 65537 sheet rows and are refused, and the message reports 65535.
    if (qint64(firstRow) + rowCount > kSpreadsheetMaxRows)
        return fail(QCoreApplication::translate("hb::SpreadsheetExport",
                                                "The list has %1 rows; a spreadsheet file holds at most %2.")
                        .arg(rowCount)
                        .arg(kSpreadsheetMaxRows - firstRow));

    // The old file is removed first, so it is gone even if the new one cannot be created.
    QFile::remove(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(QCoreApplication::translate("hb::SpreadsheetExport", "Cannot create the file %1: %2")
                        .arg(fileName, file.errorString()));

    // The dataset must keep its rows while the callback lets events run.
    QPointer<ClientDataset> alive(&dataset);
    // Any reset, insert or remove sets changed; guard is the connections' context, so all of them
    // are dropped when it is destroyed at return.
    bool changed = false;
    QObject guard;
    auto onChange = [&changed] { changed = true; };
    QObject::connect(&dataset, &ClientDataset::rowsReset, &guard, onChange);
    QObject::connect(&dataset, &ClientDataset::rowInserted, &guard, onChange);
    QObject::connect(&dataset, &ClientDataset::rowRemoved, &guard, onChange);

    SheetWriter out(file);
    out.raw(kStartRecord, sizeof kStartRecord);

    // Room for the longest cell text and for the 20-byte date form.
    char text[kSpreadsheetMaxText + 32];
    const QList<wire::ColumnInfo> columns = dataset.columns();
    if (!withoutHeader) {
        for (int f = 0; f < fields; ++f) {
            const QByteArray name = columns[f].name.toUtf8();
            out.text(0, f, text, toCp1252(name.constData(), name.size(), text));
        }
    }

    // The field types are copied once, so the per-cell switch does not read the column list.
    std::vector<FieldType> types(static_cast<size_t>(fields));
    for (int f = 0; f < fields; ++f)
        types[size_t(f)] = columns[f].type;
    std::vector<CellRef> cells;
    QString progressLine;
    for (int r = 0; r < rowCount; ++r) {
        if (progress) {
            progressText(progressLine, r + 1, rowCount);
            const bool goOn = progress(progressLine, r + 1, rowCount);
            // Checked after the callback, because events it runs may delete the dataset or change
            // its rows; buffered records are still written, so the file holds the rows done so
            // far.
            if (!alive || changed) {
                out.flush();
                return fail(QCoreApplication::translate(
                    "hb::SpreadsheetExport", "The list changed while it was saved; the file is incomplete."));
            }
            // A cancel also writes out the buffered rows, but not the end record.
            if (!goOn) {
                out.flush();
                return fail(QCoreApplication::translate("hb::SpreadsheetExport", "Saving was cancelled."));
            }
        }
        dataset.rowCells(r, cells);
        const int row = firstRow + r;
        // With withoutHeader the loop starts at field 1 and col is f - 1, so field 1 lands in
        // column 0.
        for (int f = firstField; f < fields; ++f) {
            const CellRef& c = cells[size_t(f)];
            // NULL and empty values produce no record, so the sheet cell stays blank.
            if (c.null || c.bytes.isEmpty())
                continue;
            const int col = f - firstField;
            switch (types[size_t(f)]) {
            case FieldType::Integer:
            case FieldType::Float: {
                double v = 0;
                // Number text that does not parse breaks out to the display-text fallback below,
                // so the value still appears as text.
                if (parseNumber(c.bytes, v)) {
                    out.number(row, col, v);
                    continue;
                }
                break;
            }
            case FieldType::String:
            case FieldType::Binary:
                // String and binary bytes are converted straight from UTF-8, without the dataset's
                // display text.
                out.text(row, col, text, toCp1252(c.bytes.data(), c.bytes.size(), text));
                continue;
            case FieldType::DateTime:
                if (const int n = formatDateCell(c.bytes, text)) {
                    out.text(row, col, text, n);
                    continue;
                }
                break;
            default:
                break;
            }
            // Anything else by the dataset's own display text (booleans, unusual date or number texts).
            const QByteArray shown = dataset.displayText(r, f).toUtf8();
            if (!shown.isEmpty())
                out.text(row, col, text, toCp1252(shown.constData(), shown.size(), text));
        }
        // After a write error the remaining rows are skipped; the end record is still appended,
        // and the final flush reports the failure.
        if (out.failed())
            break;
    }
    out.raw(kEndRecord, sizeof kEndRecord);
    // out.flush reports a failure from any earlier block as well; file.flush covers the device
    // itself.
    if (!out.flush() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        return fail(
            QCoreApplication::translate("hb::SpreadsheetExport", "Cannot write the file %1: %2").arg(fileName, why));
    }
    file.close();
    return true;
}

ExportProgressDialog::ExportProgressDialog(QWidget* parent) : QProgressDialog(parent)
{
    setObjectName(QStringLiteral("dlgExportProgress"));
    setWindowTitle(QCoreApplication::applicationName());
    setWindowModality(Qt::WindowModal);
    // A zero minimum duration removes QProgressDialog's delay before it shows itself. With
    // autoReset and autoClose off, reaching 100 neither resets nor hides the window, so the caller
    // must close it.
    setMinimumDuration(0);
    setAutoReset(false);
    setAutoClose(false);
    setRange(0, 100);
    setValue(0);
}

ExportProgress ExportProgressDialog::callback()
{
    // The lambda captures this, so the dialog must outlive every call of the returned callback.
    return [this](const QString& text, int row, int rowCount) { return step(text, row, rowCount); };
}

bool ExportProgressDialog::step(const QString& text, int row, int rowCount)
{
    // qint64 keeps row * 100 from overflowing; integer division truncates, so row 2 of 3 gives 66.
    const int percent = rowCount > 0 ? int(qint64(row) * 100 / rowCount) : 100;
    // The window is redrawn and events run when the percentage moves, not for every row.
    if (percent != m_lastPercent || row == 1 || row == rowCount) {
        // Row 1 and the last row always update, so a second export through the same dialog shows
        // its window and final text even though m_lastPercent kept the old value.
        m_lastPercent = percent;
        setLabelText(text);
        setValue(percent);
        if (!isVisible())
            show();
        // processEvents lets a Cancel click arrive; the dataset may also change here, which
        // exportToSpreadsheet checks after this returns.
        QCoreApplication::processEvents();
    }
    // wasCanceled stays true once Cancel is pressed, so every later call returns false.
    return !wasCanceled();
}

} // namespace hb
