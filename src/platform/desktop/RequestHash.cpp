/*
 * Folds each byte into the hash; a zero modulus counts as one, which makes every result zero.
 */
#include "RequestHash.h"

namespace hb::desktop {

qint32 requestHash(QByteArrayView bytes, const RequestHashConstants& c)
{
    const quint64 modulus = c.modulus ? c.modulus : 1;
    quint64 h = c.start % modulus;
    for (const char ch : bytes)
        h = (h * c.multiplier + quint8(ch)) % modulus;
    return qint32(quint32(h));
}

} // namespace hb::desktop
