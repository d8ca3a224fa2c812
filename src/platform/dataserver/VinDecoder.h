// Decoding of a 17-character vehicle identification number: check digit, model year, maker code.
#pragma once

#include <QString>

namespace hb::server {

struct VinInfo
{
    enum Code { Ok = 0, BadLength = 1, BadCharacters = 2, BadCheckDigit = 3, UnknownMaker = 4 };

    int code = Ok;
    QString message;
    QString vin;      // upper-cased, trimmed
    QString wmi;      // world manufacturer identifier (first three characters)
    QString makerKey; // key for the maker table: the WMI, or WMI + positions 12-14 for small makers
    int modelYear = 0;
    QChar checkDigit;         // as written in the VIN
    QChar expectedCheckDigit; // as computed
};

// Everything that can be read from the VIN alone. referenceYear bounds the model-year cycle
// (a year more than one ahead of it is taken from the previous 30-year cycle).
VinInfo analyseVin(const QString& vin, int referenceYear);

// The check digit of a VIN of 17 valid characters ('0'-'9' or 'X'); a null QChar otherwise.
QChar vinCheckDigit(const QString& vin);

} // namespace hb::server
