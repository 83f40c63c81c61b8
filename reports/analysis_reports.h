#pragma once

class TScheduleReportRun;

// Each recipient's measure per checked role (or per checked event), busiest first.
void RoleDistribution(TScheduleReportRun& run);
void EventDistribution(TScheduleReportRun& run);
// The recipients' measures summed per checked role and event.
void DistributionSummary(TScheduleReportRun& run);
// How often each scheduled person took part in each activity.
void Attendance(TScheduleReportRun& run);
// How well each association, household and group was kept together or apart.
void AssociationSatisfaction(TScheduleReportRun& run);
// The recipients' own and household absences in the period, as text.
void Absences(TScheduleReportRun& run);
// A day-by-day grid marking each recipient's absent days.
void AbsenceSummary(TScheduleReportRun& run);
