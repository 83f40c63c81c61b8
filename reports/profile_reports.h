#pragma once

#include <QString>
#include <vector>

#include "reports/report.h"

class TPerson;
class TReportParms;
class TReportSelection;
class TScheduleReportRun;

// One recipient's profile: the person and the grid their copy shows.
struct TProfileTable {
    TPerson* Person = nullptr;
    TStringGrid Table;
};

// The profiles of the checked recipients in the order their copies print; the printed report
// and its Word document both take them from here, so neither can hold fewer people.
std::vector<TProfileTable> PersonalProfileTables(const TReportParms& definition,
                                                 TReportSelection& selection,
                                                 const QString& reportTitle);

// One copy per recipient of the chosen properties of the person and their household (or of a
// household and each of its members), a column each.
void PrintPersonalProfiles(TScheduleReportRun& run);
