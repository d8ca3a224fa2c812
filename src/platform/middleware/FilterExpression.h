// Filter texts for the local filter of a client dataset, e.g. "(StringType=1)",
// "PRICE >= 1000 and Upper(NAME) like 'VAN%'", "SALE_DATE is null or not (CARID <> 5)".
//
// Grammar: or / and / not, parentheses, comparisons  field op value  with = <> != < > <= >= like,
// field is [not] null. Fields are names (case-insensitive) or [bracketed names], optionally wrapped in
// Upper(...) / Lower(...); values are numbers, 'quoted text' or other fields. Text compares ignore case;
// numeric columns compare as numbers, date-time columns as date-times ('13-Dec-2026' or ISO text);
// like knows % and _. A NULL field fails every comparison except "is null".
#pragma once

#include <QString>
#include <functional>

namespace hb {

class ClientDataset;

// Compiles the text; raises HbError "Invalid filter: ..." on a syntax error. Unknown field names raise
// when the filter is evaluated.
std::function<bool(const ClientDataset&)> compileFilter(const QString& text);

} // namespace hb
