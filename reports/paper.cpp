/*
 * Holds the paper list, one row per TPaperType in the enum's order, and maps between types, names,
 * sizes and stored ordinals. It also converts preview units to and from millimetres by way of
 * hundredths of a millimetre. Every lookup by type goes through PaperTypeFromOrdinal, so a value
 * outside the list reads the custom row.
 */
#include "reports/paper.h"

#include <cmath>

namespace {

// Indexed by TPaperType, so the rows must stay in the enum's order. Code is the stored paper code,
// not the row's position. The custom row's zero size is never matched by size.
const TPaperInfo kPapers[kPaperTypeCount] = {
    {"Letter", 2159, 2794, 1},
    {"Letter Small", 2159, 2794, 2},
    {"Tabloid", 2794, 4318, 3},
    {"Ledger", 4318, 2794, 4},
    {"Legal", 2159, 3556, 5},
    {"Statement", 1397, 2159, 6},
    {"Executive", 1842, 2667, 7},
    {"A3", 2970, 4200, 8},
    {"A4", 2100, 2970, 9},
    {"A4 Small", 2100, 2970, 10},
    {"A5", 1480, 2100, 11},
    {"B4", 2500, 3540, 12},
    {"B5", 1820, 2570, 13},
    {"Folio", 2159, 3302, 14},
    {"Quarto", 2150, 2750, 15},
    {"10x14", 2540, 3556, 16},
    {"11x17", 2794, 4318, 17},
    {"Note", 2159, 2794, 18},
    {"Env9", 984, 2254, 19},
    {"Env10", 1048, 2413, 20},
    {"Env11", 1143, 2635, 21},
    {"Env12", 1207, 2794, 22},
    {"Env14", 1270, 2921, 23},
    {"CSheet", 4318, 5588, 24},
    {"DSheet", 5588, 8636, 25},
    {"ESheet", 8636, 11176, 26},
    {"EnvDL", 1100, 2200, 27},
    {"EnvC5", 1620, 2290, 28},
    {"EnvC3", 3240, 4580, 29},
    {"EnvC4", 2290, 3240, 30},
    {"EnvC6", 1140, 1620, 31},
    {"EnvC65", 1140, 2290, 32},
    {"EnvB4", 2500, 3530, 33},
    {"EnvB5", 1760, 2500, 34},
    {"EnvB6", 1760, 1250, 35},
    {"Env Italy", 1100, 2300, 36},
    {"Env Monarch", 984, 1905, 37},
    {"Env Personal", 920, 1651, 38},
    {"Fanfold USStd", 3778, 2794, 39},
    {"Fanfold GermanStd", 2159, 3048, 40},
    {"Fanfold GermanLegal", 2159, 3302, 41},
    {"B4ISO", 2500, 3530, 42},
    {"Japanese Postcard", 1000, 1480, 43},
    {"9x11", 2286, 2794, 44},
    {"10x11", 2540, 2794, 45},
    {"15x11", 3810, 2794, 46},
    {"EnvInvite", 2200, 2200, 47},
    {"Letter Extra", 2355, 3048, 50},
    {"Legal Extra", 2355, 3810, 51},
    {"Tabloid Extra", 2969, 4572, 52},
    {"A4 Extra", 2354, 3223, 53},
    {"LetterTransverse", 2101, 2794, 54},
    {"A4 Transverse", 2100, 2970, 55},
    {"Letter Extra Transverse", 2355, 3048, 56},
    {"A Plus", 2270, 3560, 57},
    {"B Plus", 3050, 4870, 58},
    {"Letter Plus", 2159, 3223, 59},
    {"A4 Plus", 2100, 3300, 60},
    {"A5 Transverse", 1480, 2100, 61},
    {"B5 Transverse", 1820, 2570, 62},
    {"A3 Extra", 3220, 4450, 63},
    {"A5 Extra", 1740, 2350, 64},
    {"B5 Extra", 2010, 2760, 65},
    {"A2", 4200, 5940, 66},
    {"A3 Transverse", 2970, 4200, 67},
    {"A3 ExtraTransverse", 3220, 4450, 68},
    {"Custom", 0, 0, 255},
};

} // namespace

const TPaperInfo& PaperInfo(TPaperType type) {
    return kPapers[PaperTypeFromOrdinal(type)];
}

QString PaperName(TPaperType type) {
    return QString::fromLatin1(PaperInfo(type).Name);
}

std::optional<TPaperType> PaperTypeFromName(const QString& name) {
    // Surrounding spaces are ignored, so " A4 " finds pA4. The loop includes the custom row, so
    // "custom" returns pCustom.
    const QString wanted = name.trimmed();
    for (int i = 0; i < kPaperTypeCount; ++i)
        if (wanted.compare(QLatin1String(kPapers[i].Name), Qt::CaseInsensitive) == 0)
            return TPaperType(i);
    return std::nullopt;
}

TPaperType PaperTypeFromSize(int widthTenthsMm, int heightTenthsMm) {
    // Stops before pCustom. Rows that share a size resolve to the earliest one: 2100 x 2970 gives
    // pA4, never pA4Small or pA4Transverse.
    for (int i = 0; i < pCustom; ++i)
        if (kPapers[i].Width == widthTenthsMm && kPapers[i].Height == heightTenthsMm)
            return TPaperType(i);
    return pCustom;
}

TPaperType PaperTypeFromOrdinal(qint64 ordinal) {
    return ordinal >= 0 && ordinal < kPaperTypeCount ? TPaperType(ordinal) : pCustom;
}

double HiMetricPerUnit(TUnits units) {
    switch (units) {
    case mmPixel:
        // 2540 hundredths of a millimetre per inch over 96 pixels per inch, about 26.46.
        return 2540.0 / 96.0;
    case mmLoMetric:
        return 10.0;
    case mmHiMetric:
        return 1.0;
    case mmLoEnglish:
        return 25.4;
    case mmHiEnglish:
        return 2.54;
    case mmTWIPS:
        return 2540.0 / 1440.0;
    }
    // Reached only for a value outside the enum, which is then treated as hundredths of a
    // millimetre.
    return 1.0;
}

double UnitsToMm(double value, TUnits units) {
    // For example, 21000 hi-metric units times 1.0, divided by 100, gives 210 mm.
    return value * HiMetricPerUnit(units) / 100.0;
}

int MmToUnits(double mm, TUnits units) {
    // Rounded to the nearest unit: 210 mm in lo-english is 21000 / 25.4 = 826.77, so 827.
    return int(std::lround(mm * 100.0 / HiMetricPerUnit(units)));
}
