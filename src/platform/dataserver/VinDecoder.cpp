#include "VinDecoder.h"

#include <string_view>

namespace hb::server {

namespace {

// Transliteration of VIN characters to numbers; -1 for characters a VIN may not hold (I, O, Q).
int vinValue(QChar c)
{
    const char ch = c.toLatin1();
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    switch (ch) {
    case 'A': case 'J': return 1;
    case 'B': case 'K': case 'S': return 2;
    case 'C': case 'L': case 'T': return 3;
    case 'D': case 'M': case 'U': return 4;
    case 'E': case 'N': case 'V': return 5;
    case 'F': case 'W': return 6;
    case 'G': case 'P': case 'X': return 7;
    case 'H': case 'Y': return 8;
    case 'R': case 'Z': return 9;
    default: return -1;
    }
}

constexpr int kWeights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};

// Year codes of position 10 in cycle order from 1980 (and again from 2010).
constexpr char kYearCodes[] = "ABCDEFGHJKLMNPRSTVWXY123456789";

} // namespace

QChar vinCheckDigit(const QString& vin)
{
    if (vin.size() != 17)
        return {};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const int v = vinValue(vin.at(i));
        if (v < 0)
            return {};
        sum += v * kWeights[i];
    }
    const int rest = sum % 11;
    return rest == 10 ? QLatin1Char('X') : QChar(QLatin1Char(char('0' + rest)));
}

VinInfo analyseVin(const QString& input, int referenceYear)
{
    VinInfo info;
    info.vin = input.trimmed().toUpper();
    if (info.vin.size() != 17) {
        info.code = VinInfo::BadLength;
        info.message = QStringLiteral("A VIN has 17 characters; this one has %1").arg(info.vin.size());
        return info;
    }
    for (QChar c : info.vin) {
        if (vinValue(c) < 0) {
            info.code = VinInfo::BadCharacters;
            info.message = QStringLiteral("The VIN holds the invalid character '%1'").arg(c);
            return info;
        }
    }
    info.wmi = info.vin.left(3);
    // Makers of fewer than 1,000 vehicles a year share a WMI ending in 9; positions 12-14 tell them apart.
    info.makerKey = info.wmi.at(2) == QLatin1Char('9') ? info.wmi + info.vin.mid(11, 3) : info.wmi;
    info.checkDigit = info.vin.at(8);
    info.expectedCheckDigit = vinCheckDigit(info.vin);

    const int cycleIndex = int(std::string_view(kYearCodes).find(info.vin.at(9).toLatin1()));
    if (cycleIndex >= 0 && cycleIndex < 30) {
        // Position 7 numeric marks the 1980-2009 cycle, a letter the cycle from 2010.
        int year = (info.vin.at(6).isDigit() ? 1980 : 2010) + cycleIndex;
        if (year > referenceYear + 1)
            year -= 30;
        info.modelYear = year;
    }
    if (info.checkDigit != info.expectedCheckDigit) {
        info.code = VinInfo::BadCheckDigit;
        info.message = QStringLiteral("The check digit is %1 but should be %2").arg(info.checkDigit, info.expectedCheckDigit);
        return info;
    }
    info.code = VinInfo::Ok;
    info.message = QStringLiteral("OK");
    return info;
}

} // namespace hb::server
