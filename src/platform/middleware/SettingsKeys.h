// Key paths of the settings transfer (lists 2601/2602): which paths are acceptable at all, and which lie
// below another. The client and the server check keys with these same functions, so a key one side
// refuses is refused by the other too.
#pragma once

#include <QString>

namespace hb {

// Every transferable key lies at or below this root.
inline const QString kSettingsKeyRoot = QStringLiteral("Software\\Carrowen");
// Longest key path accepted (after normalising).
constexpr int kSettingsKeyMaxLength = 128;

// Blanks around the path dropped, '/' read as '\', trailing separators dropped.
QString normaliseSettingsKey(const QString& path);

// True when the normalised path is at or below kSettingsKeyRoot, is at most kSettingsKeyMaxLength
// characters long, and every segment is a plain name: not empty, not "." or "..", and without a drive
// colon, a wildcard, quotes, angle brackets, a pipe or a control character.
bool isValidSettingsKey(const QString& path);

// True when key is root itself or lies below it (case-insensitive, both normalised first).
bool isSettingsKeyUnder(const QString& key, const QString& root);

} // namespace hb
