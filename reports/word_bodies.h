#pragma once

#include <QString>

#include "reports/word_writer.h"

class TRoster;
class TReportParms;
class TReportSelection;
class TScheduleReportRun;

// Writes the Word document of a finished run: page setup, the body of the report's kind and
// the closing statements. False, with the reason in why and nothing decided for the caller to
// save, for a kind whose document cannot be written here.
bool WriteWordDocument(TWordWriter& w, TScheduleReportRun& run, TRoster& roster,
                       const TReportParms& definition, TReportSelection& selection, QString* why);

// The page and titles of the run's report, with the date the footer prints.
TWordPage WordPageOf(TScheduleReportRun& run, TRoster& roster);
