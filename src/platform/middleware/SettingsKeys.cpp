/*
 * Normalises and checks settings key paths so that client and server accept the same set.
 * normaliseSettingsKey gives every path one form, isSettingsKeyUnder compares against a root in
 * that form, and isValidSettingsKey combines the root, length and per-segment checks.
 */
#include "SettingsKeys.h"

#include <QStringList>

namespace hb {

// Example: " a/b/ " becomes a\b. The path is trimmed first, then slashes become backslashes, then
// every trailing separator is chopped.
QString normaliseSettingsKey(const QString& path)
{
    QString key = path.trimmed();
    key.replace(u'/', u'\\');
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

bool isSettingsKeyUnder(const QString& key, const QString& root)
{
    const QString k = normaliseSettingsKey(key);
    const QString r = normaliseSettingsKey(root);
    // An empty root matches nothing.
    if (r.isEmpty())
        return false;
    if (k.compare(r, Qt::CaseInsensitive) == 0)
        return true;
    // The character after the root must be a separator, so a root of a\b accepts a\b\c but not
    // a\bc.
    return k.size() > r.size() && k.at(r.size()) == u'\\' && k.left(r.size()).compare(r, Qt::CaseInsensitive) == 0;
}

bool isValidSettingsKey(const QString& path)
{
    const QString key = normaliseSettingsKey(path);
    // Length is measured after normalising, so surrounding blanks and trailing separators do not
    // count.
    if (key.isEmpty() || key.size() > kSettingsKeyMaxLength || !isSettingsKeyUnder(key, kSettingsKeyRoot))
        return false;
    for (const QString& segment : key.split(u'\\')) {
        // Segments are trimmed only for the empty and dot checks, so a segment of blanks alone is
        // refused; the character scan below runs on the untrimmed segment.
        const QString s = segment.trimmed();
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            return false;
        for (const QChar c : segment) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u":*?\"<>|").contains(c))
                return false;
        }
    }
    return true;
}

} // namespace hb
