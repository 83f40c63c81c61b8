/*
 * Tests the caption functions, which turn each enumeration value into its display text and give an
 * empty string for values outside their range. It also tests the FromText readers, which turn
 * captions back into values and fall back to a fixed default for text they do not know. The last
 * two tests cover ReportMeasureValueText, which formats numbers under the C and German locales,
 * and SecureMailErrorCaption, which turns numeric error codes into text. The tests share no state
 * apart from the default QLocale, which one test changes and then puts back.
 */
#include <QLocale>
#include <gtest/gtest.h>

#include "foundation/captions.h"

// Spot-checks the first and last value of each enumeration. ConstraintStrengthCaption and
// RoleCompatibilityCaption take the same TConstraintStrength, yet they give different wording for
// csNever, csNil and csAlways.
TEST(Captions, EachEnumerationEndsToEnd) {
    EXPECT_EQ(ReminderMethodCaption(rmEmail), QStringLiteral("Email"));
    EXPECT_EQ(ReminderMethodCaption(rmNoReminders), QStringLiteral("No Reminders, thanks"));
    EXPECT_EQ(ConsecutiveUnitsCaption(cuTimes), QStringLiteral("times"));
    EXPECT_EQ(ConsecutiveUnitsCaption(cuMonths), QStringLiteral("months"));
    EXPECT_EQ(ConstraintStrengthCaption(csNever), QStringLiteral("Always keep apart"));
    EXPECT_EQ(ConstraintStrengthCaption(csNil), QStringLiteral("No preference"));
    EXPECT_EQ(ConstraintStrengthCaption(csAlways), QStringLiteral("Always keep together"));
    EXPECT_EQ(RoleCompatibilityCaption(csNever), QStringLiteral("Never on both"));
    EXPECT_EQ(RoleCompatibilityCaption(csNil), QStringLiteral("Can serve both"));
    EXPECT_EQ(RoleCompatibilityCaption(csAlways), QStringLiteral("Always on both"));
    EXPECT_EQ(EventPriorityCaption(epNever), QStringLiteral("Never"));
    EXPECT_EQ(EventPriorityCaption(epVeryHigh), QStringLiteral("Very High priority"));
    EXPECT_EQ(PersonTypeCaption(ptHousehold), QStringLiteral("Household"));
    EXPECT_EQ(PersonTypeCaption(ptNil), QStringLiteral("Nil"));
    EXPECT_EQ(ProfilePropertyCaption(pmBiographical), QStringLiteral("Biographical Details"));
    EXPECT_EQ(ProfilePropertyCaption(pmAssociations),
              QStringLiteral("Keep-together/apart preferences"));
    EXPECT_EQ(ProfilePropertyCaption(pmHouseholdSettings), QStringLiteral("Household details"));
    EXPECT_EQ(OptimiseTypeCaption(otVacancies), QStringLiteral("Reduce Vacant Slots"));
    EXPECT_EQ(OptimiseTypeCaption(otUsage), QStringLiteral("Optimise for Usage Targets"));
    EXPECT_EQ(OptimiseTypeCaption(otCosts), QStringLiteral("Reduce Costs"));
    EXPECT_EQ(ReportMeasureCaption(rmCount), QStringLiteral("Counts"));
    EXPECT_EQ(ReportMeasureCaption(rmCost), QStringLiteral("Costs"));
}

// Each integer is cast to the enum just past its last value, or to -1 below the first. Every
// caption function must answer with an empty string instead of text for an unlisted value.
TEST(Captions, ValuesOutsideTheTableHaveNone) {
    EXPECT_TRUE(ReminderMethodCaption(TReminderMethod(4)).isEmpty());
    EXPECT_TRUE(ConstraintStrengthCaption(TConstraintStrength(-1)).isEmpty());
    EXPECT_TRUE(RoleCompatibilityCaption(TConstraintStrength(7)).isEmpty());
    EXPECT_TRUE(EventPriorityCaption(TEventPriority(6)).isEmpty());
    EXPECT_TRUE(ProfilePropertyCaption(TProfileManagerProperty(11)).isEmpty());
    EXPECT_TRUE(OptimiseTypeCaption(TOptimiseType(5)).isEmpty());
    EXPECT_TRUE(ReportMeasureCaption(TReportMeasure(4)).isEmpty());
}

TEST(Captions, ReadingBackFallsToTheStatedDefaults) {
    // Every reminder method's caption must read back as the same value, so captions and the reader
    // cannot drift apart.
    for (TReminderMethod m : {rmEmail, rmSMS, rmEmailandSMS, rmNoReminders})
        EXPECT_EQ(ReminderMethodFromText(ReminderMethodCaption(m)), m);
    // Unknown text and an empty string both fall back to rmNoReminders.
    EXPECT_EQ(ReminderMethodFromText(QStringLiteral("Pigeon")), rmNoReminders);
    EXPECT_EQ(ReminderMethodFromText(QString()), rmNoReminders);

    // The loop uses an int because the enum has no increment operator. The result is compared with
    // p, so the captions from epNever to epVeryHigh must all read back.
    for (int p = epNever; p <= epVeryHigh; ++p)
        EXPECT_EQ(EventPriorityFromText(EventPriorityCaption(TEventPriority(p))), p);
    // Only the text before the first ';' counts, and it is trimmed first: " High priority ;12"
    // gives epHigh. Text that matches no caption, and an empty string, give epMedium.
    EXPECT_EQ(EventPriorityFromText(QStringLiteral(" High priority ;12")), epHigh);
    EXPECT_EQ(EventPriorityFromText(QStringLiteral("Never;3;x")), epNever);
    EXPECT_EQ(EventPriorityFromText(QStringLiteral("Urgent;12")), epMedium);
    EXPECT_EQ(EventPriorityFromText(QString()), epMedium);

    // "Hours" and the caption "Costs" are both accepted. Unrecognised text such as "Miles" falls
    // back to rmCount.
    EXPECT_EQ(ReportMeasureFromText(QStringLiteral("Hours")), rmHours);
    EXPECT_EQ(ReportMeasureFromText(QStringLiteral("Costs")), rmCost);
    EXPECT_EQ(ReportMeasureFromText(QStringLiteral("Miles")), rmCount);
}

TEST(Captions, ReportMeasureValues) {
    // Zero hours shows "-". Counts have no decimals, hours and targets have two (1/3 gives
    // "0.33"), and costs put the prefix after any minus sign: -3 gives "-$3.00".
    EXPECT_EQ(ReportMeasureValueText(rmHours, 0, QStringLiteral("$")), QStringLiteral("-"));
    EXPECT_EQ(ReportMeasureValueText(rmCount, 12, QStringLiteral("$")), QStringLiteral("12"));
    EXPECT_EQ(ReportMeasureValueText(rmHours, 2.5, QStringLiteral("$")), QStringLiteral("2.50"));
    EXPECT_EQ(ReportMeasureValueText(rmTarget, 1.0 / 3, QString()), QStringLiteral("0.33"));
    EXPECT_EQ(ReportMeasureValueText(rmCost, 12.5, QStringLiteral("$")), QStringLiteral("$12.50"));
    EXPECT_EQ(ReportMeasureValueText(rmCost, -3, QStringLiteral("$")), QStringLiteral("-$3.00"));
    // With German as the default locale, 1234.5 becomes "1.234,50" and the prefix is placed
    // verbatim, space included. The C locale is set again at the end because EXPECT failures do
    // not stop the test, so later tests still start from the C locale.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(ReportMeasureValueText(rmHours, 2.5, QString()), QStringLiteral("2,50"));
    EXPECT_EQ(ReportMeasureValueText(rmCost, 1234.5, QStringLiteral("EUR ")),
              QStringLiteral("EUR 1.234,50"));
    QLocale::setDefault(QLocale::c());
}

// Codes that have no entry, here 26 and -5, get "Unknown SSL Error " followed by the number
// itself.
TEST(Captions, SecureMailErrors) {
    EXPECT_EQ(SecureMailErrorCaption(0), QStringLiteral("No Error"));
    EXPECT_EQ(SecureMailErrorCaption(8), QStringLiteral("SSL operation failed due socket error"));
    EXPECT_EQ(SecureMailErrorCaption(25), QStringLiteral("PFX Password is incorrect"));
    EXPECT_EQ(SecureMailErrorCaption(31),
              QStringLiteral("Specific SSL error code from Windows API"));
    EXPECT_EQ(SecureMailErrorCaption(26), QStringLiteral("Unknown SSL Error 26"));
    EXPECT_EQ(SecureMailErrorCaption(-5), QStringLiteral("Unknown SSL Error -5"));
}
