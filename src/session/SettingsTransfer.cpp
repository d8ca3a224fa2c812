/*
 * Maps registry-style key paths onto one of two desktop settings stores, and converts between
 * their groups and server parameter lists. openSettingsKey picks the store and the slash-separated
 * group for a path. settingsUploadList walks that group into one list item per key, and
 * applySettingsDownload writes a reply's items back below the same group. Key paths use
 * backslashes and are compared after normaliseSettingsKey, while QSettings groups use slashes, so
 * each function converts between the two.
 */
#include "SettingsTransfer.h"

#include "platform/desktop/SettingsStores.h"
#include "shell/UCL.h"

#include <QRegularExpression>

namespace hb {

namespace {

// Every accepted key path must lie under this root; keys that are not under the program's own
// sub-root go to the platform store.
const QString& kPlatformRoot = kSettingsKeyRoot;

QString joinGroup(const QString& group, const QString& child)
{
    // An empty group is the store's top level, so no leading slash is added: ("", "Grid") gives
    // "Grid", and ("A", "Grid") gives "A/Grid".
    return group.isEmpty() ? child : group + u'/' + child;
}

QString valueText(const QVariant& v)
{
    // String lists travel as one comma-joined value, so ["a","b"] is sent as "a,b" and a download
    // writes it back as the single string "a,b".
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

void addKey(ParamList& list, QSettings& settings, const QString& group, const QString& keyPath, bool recursive)
{
    settings.beginGroup(group);
    QStringList lines;
    for (const QString& name : settings.childKeys())
        lines << name + u'=' + valueText(settings.value(name));
    // Child groups are read while the group is open, because they are relative to it; the group is
    // closed before recursing because each child is reopened from the top level by its joined
    // path.
    const QStringList children = settings.childGroups();
    settings.endGroup();
    // Each key gets an item even when it has no values, with an empty string then; the lines are
    // CRLF-separated, and applySettingsDownload splits them again.
    list.addString(keyPath, lines.join(QStringLiteral("\r\n")));
    if (recursive)
        for (const QString& child : children)
            addKey(list, settings, joinGroup(group, child), keyPath + u'\\' + child, true);
}

} // namespace

std::unique_ptr<QSettings> openSettingsKey(const QString& keyPath, QString* group, QString* error)
{
    // All checks and slicing below use the normalised path; the caller's keyPath appears only in
    // error texts.
    const QString key = normaliseSettingsKey(keyPath);
    auto fail = [&](const QString& why) -> std::unique_ptr<QSettings> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!isSettingsKeyUnder(key, kPlatformRoot))
        return fail(QStringLiteral("Settings key outside Software\\Carrowen: %1").arg(keyPath));
    if (!isValidSettingsKey(key))
        return fail(QStringLiteral("Invalid settings key: %1").arg(keyPath));
    // The program's sub-root is the platform root plus the executable's file name.
    const QString programRoot = kPlatformRoot + u'\\' + desktop::executableFileName();
    QString rest;
    std::unique_ptr<QSettings> settings;
    if (isSettingsKeyUnder(key, programRoot)) {
        // The +1 skips the backslash after the root: "<root>\<exe>\ReportColumns\Wide" gives rest
        // "ReportColumns\Wide" and group "ReportColumns/Wide".
        rest = key.mid(programRoot.size() + 1);
        settings = desktop::programSettings();
    } else {
        rest = key.mid(kPlatformRoot.size() + 1);
        settings = desktop::platformSettings();
    }
    if (group)
        *group = QString(rest).replace(u'\\', u'/');
    return settings;
}

ParamList settingsUploadList(QSettings& settings, const QString& group, const QString& keyPath, bool recursive)
{
    ParamList list;
    // The path is normalised here so that the item names match the form applySettingsDownload
    // compares against.
    addKey(list, settings, group, normaliseSettingsKey(keyPath), recursive);
    return list;
}

int applySettingsDownload(QSettings& settings, const QString& group, const QString& keyPath, bool recursive,
                          const ParamList& reply, QStringList* refused)
{
    // CRLF, LF and CR all split a value into the same lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QString root = normaliseSettingsKey(keyPath);
    int written = 0;
    auto refuse = [&](const QString& what) {
        UCL::debugLog(QStringLiteral("Settings download refused:"), what);
        if (refused)
            *refused << what;
    };
    for (const ParamItem& item : reply.items()) {
        const QString key = normaliseSettingsKey(item.name());
        // When not recursive, only an item naming the key itself (compared case-insensitively) is
        // accepted.
        const bool inside = recursive ? isSettingsKeyUnder(key, root) : key.compare(root, Qt::CaseInsensitive) == 0;
        if (!inside || !isValidSettingsKey(key)) {
            refuse(item.name());
            continue;
        }
        // For the key itself, mid starts past the end and yields an empty path, so the values go
        // into group itself; "root\A\B" gives "A/B".
        QString relative = key.mid(root.size() + 1);
        relative.replace(u'\\', u'/');
        settings.beginGroup(relative.isEmpty() ? group : joinGroup(group, relative));
        // Empty lines are skipped; a line without "=" writes its whole text as the name, with an
        // empty string value.
        for (const QString& line : item.asString().split(lineBreak, Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(u'=');
            const QString name = eq < 0 ? line : line.left(eq);
            // A slash or backslash in a name would address a subgroup in QSettings, outside the
            // checked key. Only that line is refused; the item's other lines are still written.
            if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
                refuse(item.name() + QStringLiteral(": ") + name);
                continue;
            }
            settings.setValue(name, eq < 0 ? QString() : line.mid(eq + 1));
        }
        settings.endGroup();
        // Counts items, not values, so an item whose every line was refused still counts.
        ++written;
    }
    settings.sync();
    return written;
}

} // namespace hb
