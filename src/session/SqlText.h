// Safe pieces of SQL text for the statements the screens build: quoted literals, numbers typed by a
// user, LIKE patterns and object names for text macros. Values that can be bound should be bound; these
// helpers are for the statements whose text is built from values.
#pragma once

#include <QString>

namespace hb {

// 'text' with every apostrophe doubled: the literal cannot end early, whatever the text holds.
QString sqlQuote(const QString& text);

// A whole number typed by a user (blanks around it allowed). Anything else raises HbError
// "\"abc\" is not a valid whole number." so that no typed text reaches a statement unparsed.
qint64 sqlInteger(const QString& typed);
// A number typed by a user: a decimal point, the system locale's separators or a leading sign allowed;
// raises HbError "\"abc\" is not a valid number." otherwise (also for infinities and NaN).
double sqlNumber(const QString& typed);
// The same, as the text that goes into a statement ("12", "-3.5").
QString sqlIntegerText(const QString& typed);
QString sqlNumberText(const QString& typed);

// A quoted LIKE pattern that matches the text literally, with "%" and "_" escaped by "\"; the statement
// must say ESCAPE '\'. prefix/suffix (usually "%") are added unescaped.
QString sqlLikeLiteral(const QString& text, const QString& prefix = {}, const QString& suffix = {});

// A table, view or column name for a text macro: letters, digits, "_", "$", "#", optionally one schema
// prefix ("owner.view"). Raises HbError "Invalid object name: %1" for anything else.
QString sqlObjectName(const QString& name);
bool isSqlObjectName(const QString& name);

} // namespace hb
