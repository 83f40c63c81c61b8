#pragma once

#include <QString>

class TScheduleReportRun;

// A value from the roster made fit for one line of a cell: control characters (a name holding
// a line-break or page-break character, say) would be taken for layout commands and print as
// blanks instead.
QString PrintableLine(QString line);

// Mailing labels, reminder labels and printed messages: the definition's template filled in
// for each recipient, one label after another down the page columns of each sheet.
void PrintLabels(TScheduleReportRun& run);
