/*
 * Turns the shared enumerations into the captions users see and reads some captions back, using
 * one string table per enumeration indexed by the enumerator value. Pick and Find read the same
 * tables in opposite directions, so each table's order must match its enumeration's order. The
 * FromText functions map a failed lookup to a fixed default. ReportMeasureValueText formats
 * numbers for analysis tables and SecureMailErrorCaption turns error codes of the secure mail
 * component into texts.
 */
#include "foundation/captions.h"

#include <QLocale>
#include <cmath>

#include "foundation/utils.h"

namespace {

// Checks the bounds before indexing, so a value cast from an out-of-range int, such as
// TPersonType(7) against five entries, gives an empty text instead of reading past the table.
template <size_t N> QString Pick(const char* const (&table)[N], int value) {
    if (value < 0 || size_t(value) >= N)
        return QString();
    return QLatin1String(table[value]);
}

// Each table below is indexed by its enumeration's values, so a value added to an enumeration
// needs its caption at the same position here.
const char* const kReminderMethods[] = {"Email", "SMS", "both Email and SMS",
                                        "No Reminders, thanks"};
const char* const kConsecutiveUnits[] = {"times", "days", "weeks", "months"};
// Indexed by TConstraintStrength like kRoleCompatibilities, with csNever at 0 and csNil in the
// middle at 3.
const char* const kConstraintStrengths[] = {
    "Always keep apart",      "Strongly prefer apart",    "Mildly prefer apart", "No preference",
    "Mildly prefer together", "Strongly prefer together", "Always keep together"};
const char* const kRoleCompatibilities[] = {
    "Never on both",  "Strongly unrelated",   "Mildly unrelated", "Can serve both",
    "Prefer on both", "Strongly prefer both", "Always on both"};
// Six entries for TEventPriority; "Never" is found at index 0, which EventPriorityFromText accepts
// as epNever rather than falling back to the default.
const char* const kEventPriorities[] = {"Never",         "Very Low priority",
                                        "Low priority",  "Medium priority",
                                        "High priority", "Very High priority"};
const char* const kPersonTypes[] = {"Person", "Household", "Group", "Comment", "Nil"};
const char* const kProfileProperties[] = {"Biographical Details",
                                          "Absences",
                                          "Usage Targets",
                                          "Pre-assigned timeslots",
                                          "Enforced Break",
                                          "Can-serve roles",
                                          "Event preferences",
                                          "Keep-together/apart preferences",
                                          "Notes",
                                          "Scheduled timeslots",
                                          "Household details"};
const char* const kOptimiseTypes[] = {"Reduce Vacant Slots", "Optimise for Association Preferences",
                                      "Optimise for Usage Targets", "Increase Participation",
                                      "Reduce Costs"};
const char* const kReportMeasures[] = {"Counts", "Hours", "Targets", "Costs"};

// The comparison is exact and case-sensitive and returns the first matching index or -1, so a
// caption with extra blanks or a different case is not found.
template <size_t N> int Find(const char* const (&table)[N], const QString& text) {
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(table[i]))
            return int(i);
    return -1;
}

} // namespace

QString ReminderMethodCaption(TReminderMethod value) {
    return Pick(kReminderMethods, value);
}

TReminderMethod ReminderMethodFromText(const QString& text) {
    const int i = Find(kReminderMethods, text);
    // Only indices below rmNoReminders count as matches, so the fourth caption and every unknown
    // text both end up as rmNoReminders.
    return i >= 0 && i < rmNoReminders ? TReminderMethod(i) : rmNoReminders;
}

QString ConsecutiveUnitsCaption(TConsecutiveUnits value) {
    return Pick(kConsecutiveUnits, value);
}

QString ConstraintStrengthCaption(TConstraintStrength value) {
    return Pick(kConstraintStrengths, value);
}

QString RoleCompatibilityCaption(TConstraintStrength value) {
    return Pick(kRoleCompatibilities, value);
}

QString EventPriorityCaption(TEventPriority value) {
    return Pick(kEventPriorities, value);
}

TEventPriority EventPriorityFromText(const QString& text) {
    // section(';', 0, 0) keeps the text before the first semicolon, or the whole text when there
    // is none; "High priority;12" gives "High priority", found at index 4.
    const int i = Find(kEventPriorities, text.section(u';', 0, 0).trimmed());
    return i >= 0 ? TEventPriority(i) : epMedium;
}

QString PersonTypeCaption(TPersonType value) {
    return Pick(kPersonTypes, value);
}

QString ProfilePropertyCaption(TProfileManagerProperty value) {
    return Pick(kProfileProperties, value);
}

QString OptimiseTypeCaption(TOptimiseType value) {
    return Pick(kOptimiseTypes, value);
}

QString ReportMeasureCaption(TReportMeasure value) {
    return Pick(kReportMeasures, value);
}

TReportMeasure ReportMeasureFromText(const QString& text) {
    const int i = Find(kReportMeasures, text);
    return i >= 0 ? TReportMeasure(i) : rmCount;
}

QString ReportMeasureValueText(TReportMeasure measure, double value,
                               const QString& currencyPrefix) {
    // Tested before the measure is looked at, so a zero of any measure, cost included, shows as a
    // dash.
    if (value == 0)
        return QStringLiteral("-");
    switch (measure) {
    case rmCount:
        return RealFixed(value, 0);
    case rmCost: {
        // The amount is formatted from the absolute value so that the sign can go before the
        // prefix: -12.5 with prefix "$" gives "-$12.50" in a locale that uses a decimal point, not
        // "$-12.50".
        const QString amount = QLocale().toString(std::fabs(value), 'f', 2);
        return value < 0 ? u'-' + currencyPrefix + amount : currencyPrefix + amount;
    }
    default:
        // Hours, targets and any other measure value get two decimals through RealFixed.
        return RealFixed(value, 2);
    }
}

// Codes not listed, negative ones included, fall to the default with the number appended, so 7
// gives "Unknown SSL Error 7".
QString SecureMailErrorCaption(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("No Error");
    case 8:
        return QStringLiteral("SSL operation failed due socket error");
    case 21:
        return QStringLiteral("Certificate store not found");
    case 22:
        return QStringLiteral("Certificate not found in the store");
    case 23:
        return QStringLiteral("Adding certificate to the store failed");
    case 24:
        return QStringLiteral("Other certificate error");
    case 25:
        return QStringLiteral("PFX Password is incorrect");
    case 31:
        return QStringLiteral("Specific SSL error code from Windows API");
    default:
        return QStringLiteral("Unknown SSL Error ") + QString::number(code);
    }
}
