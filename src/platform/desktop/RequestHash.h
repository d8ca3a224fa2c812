// The additive hash that checks requests between the client and the data server.
//
// h = start; for every byte b of the UTF-8 text: h = (h * multiplier + b) mod modulus.
// The constants are settings; client and server must use the same values. The defaults below are
// what both sides use unless the deployment sets others (client: installation INI, section
// RequestCheck, keys HashStart, HashMultiplier, HashModulus).
#pragma once

#include <QByteArrayView>
#include <QString>

namespace hb::desktop {

struct RequestHashConstants
{
    quint32 start = 5381;
    quint32 multiplier = 33;
    quint32 modulus = 2147483647; // 2^31 - 1: the result always fits a signed 32-bit number
};

qint32 requestHash(QByteArrayView bytes, const RequestHashConstants& c = {});
inline qint32 requestHash(const QString& text, const RequestHashConstants& c = {})
{
    return requestHash(QByteArrayView(text.toUtf8()), c);
}

} // namespace hb::desktop
