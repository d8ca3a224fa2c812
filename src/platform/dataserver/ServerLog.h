// The server's log: one line per event on standard error, safe from any thread.
#pragma once

#include <QString>

namespace hb::server {

void logLine(const QString& line);

} // namespace hb::server
