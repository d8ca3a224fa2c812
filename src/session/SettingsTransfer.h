// Local settings keys and their copy on the server (coded lists 2601/2602).
//
// Keys are named by registry-style paths, "Software\Carrowen\<exe file name>\ReportColumns": below the
// program's own root they live in desktop::programSettings(), elsewhere below "Software\Carrowen\" in
// desktop::platformSettings(). Each key travels as one list item: name = the key path, value = the key's
// "name=value" lines.
#pragma once

#include "platform/middleware/ParamList.h"
#include "platform/middleware/SettingsKeys.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace hb {

// Key paths are checked with the functions of platform/middleware/SettingsKeys.h, as the server checks them.

// The settings store that holds a key path and the group inside it ("A/B"); nullptr (and the reason in
// *error) for paths that isValidSettingsKey refuses.
std::unique_ptr<QSettings> openSettingsKey(const QString& keyPath, QString* group, QString* error = nullptr);

// The upload list of one key (and, recursive, of every key below it, parents first).
ParamList settingsUploadList(QSettings& settings, const QString& group, const QString& keyPath, bool recursive);

// Writes the keys of a download reply below group. Items whose key is not at or below keyPath (only the
// key itself when not recursive), keys isValidSettingsKey refuses and value names with "\" or "/" are refused: logged
// and listed in *refused. Returns the number of keys written.
int applySettingsDownload(QSettings& settings, const QString& group, const QString& keyPath, bool recursive,
                          const ParamList& reply, QStringList* refused = nullptr);

} // namespace hb
