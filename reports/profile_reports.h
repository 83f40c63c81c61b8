#pragma once

class TScheduleReportRun;

// One copy per recipient of the chosen properties of the person and their household (or of a
// household and each of its members), a column each.
void PrintPersonalProfiles(TScheduleReportRun& run);
