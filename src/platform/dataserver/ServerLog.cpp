/*
 * Writes each log line with a UTC timestamp in ISO form. Embedded newlines are flattened to
 * spaces, so every event stays on one line.
 */
#include "ServerLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace hb::server {

void logLine(const QString& line)
{
    static std::mutex mutex;
    const QByteArray text = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
                             + QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n'))
                                .toUtf8();
    // Only the write and flush are locked, so formatting runs in parallel and lines from different
    // threads never interleave.
    std::lock_guard lock(mutex);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace hb::server
