// SQL text helpers of the middleware: finding ":name" parameters, substituting text macros,
// quoting literal values.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace hb::sql {

// One ":name" occurrence outside string literals, quoted identifiers and comments.
// "::" casts and ":=" assignments are not parameters.
struct ParamRef
{
    QString name;     // without the colon, as written
    qsizetype start;  // index of the colon
    qsizetype length; // colon + name
};

QList<ParamRef> findParams(const QString& sql);
// Distinct names in order of first appearance (compared case-insensitively).
QStringList paramNames(const QString& sql);

// Replaces every ":name" whose upper-cased name is a key of macros by its text.
QString substituteMacros(const QString& sql, const QHash<QString, QString>& upperNameToText);

// 'text' with apostrophes doubled.
QString quoted(const QString& text);

} // namespace hb::sql
