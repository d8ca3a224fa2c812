// One upper-case mapping for text the client compares itself and text the database compares with upper().
#pragma once

#include <QString>

namespace hb {

// Upper case as the database's upper() makes it: every character on its own (the simple Unicode mapping),
// so the length never changes and "ß" stays "ß". QString::toUpper uses the full mapping ("ß" -> "SS"),
// which makes a typed filter text differ from what upper() gives for the same stored text.
QString upperText(const QString& text);

} // namespace hb
