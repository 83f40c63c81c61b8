#pragma once

#include <QString>
#include <optional>

// The paper list of reports and the preview, in the order the report dialog shows it and the
// report definitions store it.
enum TPaperType : int {
    pLetter, pLetterSmall, pTabloid, pLedger, pLegal, pStatement, pExecutive, pA3, pA4,
    pA4Small, pA5, pB4, pB5, pFolio, pQuarto, p10x14, p11x17, pNote, pEnv9, pEnv10, pEnv11,
    pEnv12, pEnv14, pCSheet, pDSheet, pESheet, pEnvDL, pEnvC5, pEnvC3, pEnvC4, pEnvC6, pEnvC65,
    pEnvB4, pEnvB5, pEnvB6, pEnvItaly, pEnvMonarch, pEnvPersonal, pFanfoldUSStd,
    pFanfoldGermanStd, pFanfoldGermanLegal, pB4ISO, pJapanesePostcard, p9x11, p10x11, p15x11,
    pEnvInvite, pLetterExtra, pLegalExtra, pTabloidExtra, pA4Extra, pLetterTransverse,
    pA4Transverse, pLetterExtraTransverse, pAPlus, pBPlus, pLetterPlus, pA4Plus, pA5Transverse,
    pB5Transverse, pA3Extra, pA5Extra, pB5Extra, pA2, pA3Transverse, pA3ExtraTransverse, pCustom
};
inline constexpr int kPaperTypeCount = pCustom + 1;

// Sizes are in tenths of a millimetre, portrait as the table gives them; the code is the
// Windows paper code older files and printers know (255 for custom).
struct TPaperInfo {
    const char* Name;
    int Width;
    int Height;
    int Code;
};

const TPaperInfo& PaperInfo(TPaperType type);
QString PaperName(TPaperType type);
// By the name of the list ("A4", "Env Monarch"), compared without case.
std::optional<TPaperType> PaperTypeFromName(const QString& name);
// The first entry whose size matches exactly (either way round is not tried: the caller swaps
// for landscape); pCustom when none does.
TPaperType PaperTypeFromSize(int widthTenthsMm, int heightTenthsMm);
// Clamps a stored value into the list; anything outside is custom.
TPaperType PaperTypeFromOrdinal(qint64 ordinal);

// Units of the preview's coordinates.
enum TUnits : int { mmPixel, mmLoMetric, mmHiMetric, mmLoEnglish, mmHiEnglish, mmTWIPS };
inline constexpr int kUnitsCount = mmTWIPS + 1;

// Hundredths of a millimetre per unit (a pixel is a 96-dpi screen pixel).
double HiMetricPerUnit(TUnits units);
double UnitsToMm(double value, TUnits units);
int MmToUnits(double mm, TUnits units);
