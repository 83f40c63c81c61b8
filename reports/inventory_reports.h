#pragma once

class TScheduleReportRun;

// One section per checked role: its events, compatible roles and notes, then its members with
// their phone, events, break, usage target and actual usage.
void RoleInventory(TScheduleReportRun& run);
// A grid of the chosen people properties for the checked people who fill a checked role.
void PersonnelInventory(TScheduleReportRun& run);
