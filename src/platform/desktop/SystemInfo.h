// Facts about the workstation: account, temporary folder, network hardware, file times.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace hb::desktop {

// The operating-system account name of the user running the program (at most 255 characters).
QString osUserName();

// The system temporary folder, with a trailing separator.
QString sysTempPath();

// Hardware addresses of the network adapters (loopback and addresses that are not 6 bytes left out),
// each as 12 upper-case hexadecimal digits, sorted and without repeats.
QStringList adapterAddressList();
// The same list joined by CR LF, the form the data server expects.
QString adapterAddresses();

// DOS date-time: date in the high 16 bits (years since 1980 << 9 | month << 5 | day), time in the low
// 16 bits (hour << 11 | minute << 5 | seconds / 2), local time.
qint32 toDosDateTime(const QDateTime& local); // -1 when outside 1980..2107
QDateTime fromDosDateTime(qint32 dos);        // invalid when the value is not a real date-time

// The file's modification time as DOS date-time, -1 on failure (missing file, no time).
qint32 fileDosDateTime(const QString& path);
// Sets the file's modification time; 0 on success, else the system's error code.
int setFileDosDateTime(const QString& path, qint32 dos);

} // namespace hb::desktop
