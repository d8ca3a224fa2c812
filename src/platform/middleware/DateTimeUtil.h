// Date-time conversions shared by both ends of the wire.
//
// Date-times are zone-less wall-clock values everywhere in the middleware: a QDateTime is read through its
// date() and time() and never converted between zones. On the wire a date-time is a signed 64-bit count of
// milliseconds since 1970-01-01 00:00:00 of that wall clock ("naive milliseconds"). Result cells carry the
// database's ISO text instead ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.ffffff]").
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

namespace hb::datetime {

// Naive milliseconds <-> QDateTime (as Qt::LocalTime, same date and time of day).
qint64 toNaiveMs(const QDateTime& dt);
QDateTime fromNaiveMs(qint64 ms);

// "Days since 1899-12-30" serial form: whole days plus the fraction of the day; for dates before the epoch
// the fraction still counts forward from midnight (-1.25 = 1899-12-29 06:00), as the classic serial does.
double toSerial(const QDateTime& dt);
QDateTime fromSerial(double serial);

// The 8 bytes of the serial form as a little-endian IEEE double (the DES key seed of the 4001 agreement).
std::array<quint8, 8> serialBytes(const QDateTime& dt);

// ISO text of result cells -> QDateTime; std::nullopt when the text is not a date.
std::optional<QDateTime> parseIso(QByteArrayView text);
// QDateTime -> the ISO text we put in result cells ("YYYY-MM-DD HH:MM:SS", ".zzz" only when non-zero).
QByteArray formatIso(const QDateTime& dt);

// Display masks of the middleware with English month names, independent of the locale:
// "DD-MMM-YYYY" (13-Dec-2026) and "DD-MMM-YYYY HH:NN:SS" (13-Dec-2026 10:00:00).
QString formatDateMask(const QDate& d);
QString formatDateTimeMask(const QDateTime& dt);
// Date or date-time text by the masks (also accepts upper-case months and ISO text).
std::optional<QDateTime> parseMask(const QString& text);

// True for the "zero" date-time: invalid, or 1899-12-30 00:00:00.000.
bool isZero(const QDateTime& dt);

} // namespace hb::datetime
