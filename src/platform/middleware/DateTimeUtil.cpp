/*
 * Converts zone-less wall-clock date-times between QDateTime and the forms the middleware
 * exchanges. These are naive milliseconds, the day serial counted from 1899-12-30 with its eight
 * little-endian bytes, the ISO text of result cells, and the English-month display masks. Each
 * conversion reads or builds a QDateTime from its date() and time() alone, relabelling UTC or
 * local without shifting the clock. parseMask tries parseIso first, so ISO text is accepted
 * wherever a mask is parsed.
 */
#include "DateTimeUtil.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace hb::datetime {

namespace {

constexpr qint64 kMsPerDay = 86400000;
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

qint64 serialEpochJd()
{
    // Julian day of the serial epoch, computed once; serial day n is this value plus n.
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

// Reads exactly count ASCII digits starting at pos. It fails, leaving out untouched, when the text
// is too short or any character is not a digit.
bool digits(QByteArrayView t, qsizetype pos, int count, int& out)
{
    if (pos + count > t.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = t[pos + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

} // namespace

qint64 toNaiveMs(const QDateTime& dt)
{
    // Rebuilding the same date and time as UTC makes toMSecsSinceEpoch count wall-clock
    // milliseconds with no zone offset applied.
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch();
}

QDateTime fromNaiveMs(qint64 ms)
{
    const QDateTime u = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // The UTC date and time are copied into a LocalTime value, which gives back the wall clock
    // that toNaiveMs read.
    return QDateTime(u.date(), u.time(), Qt::LocalTime);
}

double toSerial(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0.0;
    const qint64 days = dt.date().toJulianDay() - serialEpochJd();
    const double frac = double(dt.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // The fraction always counts forward from midnight, so before the epoch it is subtracted:
    // 1899-12-29 06:00 has days -1 and frac 0.25, giving -1.25.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime fromSerial(double serial)
{
    // Non-finite values and magnitudes above three million days give an invalid QDateTime before
    // any Julian arithmetic runs.
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
        return {};
    const double whole = std::trunc(serial);
    qint64 ms = std::llround(std::fabs(serial - whole) * double(kMsPerDay));
    QDate date = QDate::fromJulianDay(serialEpochJd() + qint64(whole));
    // Rounding can produce a full day: a fraction of 0.9999999999 rounds to 86400000 ms, which
    // becomes midnight of the next day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

std::array<quint8, 8> serialBytes(const QDateTime& dt)
{
    const double d = toSerial(dt);
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    std::array<quint8, 8> out{};
    // The double's raw IEEE bits are stored low byte first, whatever the host byte order.
    qToLittleEndian(bits, out.data());
    return out;
}

std::optional<QDateTime> parseIso(QByteArrayView t)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (t.size() < 10 || !digits(t, 0, 4, y) || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
        !digits(t, 8, 2, d))
        return std::nullopt;
    qsizetype pos = 10;
    // The time part is optional and starts with 'T' or a space. Once it starts, hours and minutes
    // are required and seconds are optional.
    if (pos < t.size() && (t[pos] == ' ' || t[pos] == 'T')) {
        if (!digits(t, pos + 1, 2, h) || pos + 3 >= t.size() || t[pos + 3] != ':' || !digits(t, pos + 4, 2, mi))
            return std::nullopt;
        pos += 6;
        if (pos < t.size() && t[pos] == ':') {
            if (!digits(t, pos + 1, 2, s))
                return std::nullopt;
            pos += 3;
        }
        if (pos < t.size() && t[pos] == '.') {
            ++pos;
            int n = 0;
            int frac = 0;
            // Only the first three fraction digits are kept, and shorter fractions are padded:
            // '.5' gives 500 ms and '.123456' gives 123 ms.
            while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
                if (n < 3) {
                    frac = frac * 10 + (t[pos] - '0');
                    ++n;
                }
                ++pos;
            }
            while (n < 3) {
                frac *= 10;
                ++n;
            }
            ms = frac;
        }
    }
    // A zone suffix (+01, -05:30, Z) is ignored: values are wall-clock times.
    if (pos < t.size()) {
        const char c = t[pos];
        if (c != '+' && c != '-' && c != 'Z')
            return std::nullopt;
        for (qsizetype i = pos + 1; i < t.size(); ++i)
            if (!((t[i] >= '0' && t[i] <= '9') || t[i] == ':'))
                return std::nullopt;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    // Range errors such as month 13 or 25:00 are caught here rather than while scanning digits.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

QByteArray formatIso(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                          t.minute(), t.second());
    // Milliseconds are appended only when non-zero, so 10:00:00.000 prints as '2026-12-13
    // 10:00:00'.
    if (t.msec() != 0)
        n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%03d", t.msec());
    return QByteArray(buf, n);
}

QString formatDateMask(const QDate& d)
{
    if (!d.isValid())
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString formatDateTimeMask(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    const QTime t = dt.time();
    return formatDateMask(dt.date()) + QStringLiteral(" %1:%2:%3")
                                           .arg(t.hour(), 2, 10, QLatin1Char('0'))
                                           .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                           .arg(t.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> parseMask(const QString& text)
{
    const QString t = text.trimmed();
    if (auto iso = parseIso(t.toLatin1()))
        return iso;
    // DD-MMM-YYYY or DD-MMM-YY, optionally followed by HH:NN[:SS]
    const QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    const QStringList dmy = parts[0].split(QLatin1Char('-'));
    if (dmy.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok3 = false;
    const int day = dmy[0].toInt(&ok1);
    int year = dmy[2].toInt(&ok3);
    int month = 0;
    // Month names compare case-insensitively against the English abbreviations, so 'DEC' and 'dec'
    // both give 12.
    for (int i = 0; i < 12; ++i)
        if (dmy[1].compare(QLatin1String(kMonths[i]), Qt::CaseInsensitive) == 0)
            month = i + 1;
    if (!ok1 || !ok3 || month == 0)
        return std::nullopt;
    // A year written with at most two digits is widened around 50: '25' becomes 2025 and '75'
    // becomes 1975.
    if (dmy[2].size() <= 2)
        year += year < 50 ? 2000 : 1900;
    QTime time(0, 0);
    if (parts.size() == 2) {
        const QStringList hms = parts[1].split(QLatin1Char(':'));
        // A time needs two or three colon-separated parts: '10:00' and '10:00:30' are accepted,
        // while '10' is rejected.
        if (hms.size() < 2 || hms.size() > 3)
            return std::nullopt;
        bool a = false, b = false, c = true;
        const int h = hms[0].toInt(&a), m = hms[1].toInt(&b), s = hms.size() == 3 ? hms[2].toInt(&c) : 0;
        time = QTime(h, m, s);
        if (!a || !b || !c || !time.isValid())
            return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

bool isZero(const QDateTime& dt)
{
    // An invalid value also counts as zero, alongside the serial epoch at exact midnight.
    return !dt.isValid() || (dt.date() == QDate(1899, 12, 30) && dt.time() == QTime(0, 0));
}

} // namespace hb::datetime
