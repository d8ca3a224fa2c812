/*
 * Upper-cases text one code point at a time with QChar::toUpper, treating a surrogate pair as one
 * code point so characters outside the Basic Multilingual Plane are mapped too.
 */
#include "TextCase.h"

namespace hb {

QString upperText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, text.at(i + 1)));
            out += QString::fromUcs4(&upper, 1);
            ++i;
        } else {
            out += QChar(char16_t(QChar::toUpper(char32_t(c.unicode()))));
        }
    }
    return out;
}

} // namespace hb
