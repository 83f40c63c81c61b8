#pragma once

class TScheduleReportRun;

// For each checked event and role: the members who may serve, with their phone, mobile and
// email, on pages of their own.
void PrintRoleMembers(TScheduleReportRun& run);
