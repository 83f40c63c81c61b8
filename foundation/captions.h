#pragma once

#include <QString>

// Enumerations shared by several layers, with the texts users see for them. The caption
// functions give an empty text for a value outside the enumeration.

enum TReminderMethod : int { rmEmail, rmSMS, rmEmailandSMS, rmNoReminders };

enum TConsecutiveUnits : int { cuTimes, cuDays, cuWeeks, cuMonths };

// Used both for associations between people and for role compatibility.
enum TConstraintStrength : int {
    csNever,
    csStrongAnti,
    csMildAnti,
    csNil,
    csMild,
    csStrong,
    csAlways
};

enum TEventPriority : int { epNever, epVeryLow, epLow, epMedium, epHigh, epVeryHigh };

enum TPersonType : int { ptPerson, ptHousehold, ptGroup, ptComment, ptNil };

enum TProfileManagerProperty : int {
    pmBiographical,
    pmAbsences,
    pmUsageTargets,
    pmPreassignments,
    pmEnforcedBreak,
    pmRoles,
    pmEvents,
    pmAssociations,
    pmNotes,
    pmSchedule,
    pmHouseholdSettings
};

enum TOptimiseType : int { otVacancies, otAssociations, otUsage, otParticipation, otCosts };

enum TReportMeasure : int { rmCount, rmHours, rmTarget, rmCost };

QString ReminderMethodCaption(TReminderMethod value);
// The first three captions read back; any other text means no reminders.
TReminderMethod ReminderMethodFromText(const QString& text);

QString ConsecutiveUnitsCaption(TConsecutiveUnits value);

// "Always keep apart" .. "Always keep together".
QString ConstraintStrengthCaption(TConstraintStrength value);
// "Never on both" .. "Always on both".
QString RoleCompatibilityCaption(TConstraintStrength value);

QString EventPriorityCaption(TEventPriority value);
// Reads an event entry text such as "High priority;12": the part before the first ";",
// trimmed; an unknown text is medium priority.
TEventPriority EventPriorityFromText(const QString& text);

QString PersonTypeCaption(TPersonType value);
QString ProfilePropertyCaption(TProfileManagerProperty value);
QString OptimiseTypeCaption(TOptimiseType value);

QString ReportMeasureCaption(TReportMeasure value);
// Any text other than the four captions gives rmCount.
TReportMeasure ReportMeasureFromText(const QString& text);
// A measured value in an analysis table: "-" for 0, counts without decimals, costs as money
// (currencyPrefix before the amount), the rest with two decimals.
QString ReportMeasureValueText(TReportMeasure measure, double value, const QString& currencyPrefix);

// Error texts of the secure mail component.
QString SecureMailErrorCaption(int code);
