#pragma once

class TScheduleReportRun;

// Mailing labels, reminder labels and printed messages: the definition's template filled in
// for each recipient, one label after another down the page columns of each sheet.
void PrintLabels(TScheduleReportRun& run);
