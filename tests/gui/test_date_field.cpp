/*
 * Checks how typed dates are read: the ParseTypedDate and ParseTypedDateTime functions under
 * several default locales, the TDateField widget that commits, refuses or steps typed text and
 * keeps its calendar popup in step, and TPeriodDialog storing a typed period in a roster. Each
 * test first installs a default QLocale through LocaleScope, because the parsers depend on it.
 * Under that locale, en_GB reads day first and en_US reads month first.
 */
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/gui/date_field.h"
#include "app/gui/period_dialog.h"
#include "document/roster.h"
#include "tests/support/test_support.h"

namespace {

// Sets the process-wide default QLocale for its own lifetime and puts the previous one back on
// destruction, so a locale chosen for one case never leaks into the next.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : fWas(QLocale()) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
    }
    ~LocaleScope() { QLocale::setDefault(fWas); }

private:
    QLocale fWas;
};

// One parse case: the default locale to install, the raw text, and the QDate expected back.
struct TTyped {
    const char* locale;
    const char* text;
    QDate date;  // invalid: refused
};

// What a person types in their own locale's short format, or as yyyy-mm-dd, is taken.
TEST(TypedDates, TheLocalesShortFormAndIsoAreTaken) {
    // The cases cover unpadded fields, two-digit years (26 reads as 2026), spaces around ISO text,
    // impossible days such as the 31st of February, words, and empty text. Under en_US, day-first
    // text is refused because 14 is not a month.
    const TTyped cases[] = {
        {"en_GB", "14/03/2026", QDate(2026, 3, 14)},
        {"en_GB", "4/3/2026", QDate(2026, 3, 4)},
        {"en_GB", "14/03/26", QDate(2026, 3, 14)},
        {"en_GB", " 2026-03-14 ", QDate(2026, 3, 14)},
        {"en_GB", "2026-3-4", QDate(2026, 3, 4)},
        {"en_GB", "31/02/2026", QDate()},
        {"en_GB", "2026-02-30", QDate()},
        {"en_GB", "tomorrow", QDate()},
        {"en_GB", "", QDate()},
        {"en_US", "3/14/2026", QDate(2026, 3, 14)},
        {"en_US", "3/14/26", QDate(2026, 3, 14)},
        {"en_US", "14/3/2026", QDate()},
        {"en_US", "2026-03-14", QDate(2026, 3, 14)},
        {"de_DE", "14.03.2026", QDate(2026, 3, 14)},
        {"de_DE", "14.3.26", QDate(2026, 3, 14)},
    };
    for (const TTyped& c : cases) {
        // Declared inside the loop so each case gets its own locale, which is restored at the end
        // of the iteration before the next one is set.
        LocaleScope locale(c.locale);
        EXPECT_EQ(ParseTypedDate(QString::fromUtf8(c.text)), c.date) << c.locale << " " << c.text;
    }
    LocaleScope locale("en_GB");
    // Time is optional. Date-only ISO text reads as midnight, and an hour of 25 makes the whole
    // value invalid rather than rolling over.
    EXPECT_EQ(ParseTypedDateTime(QStringLiteral("14/03/2026 09:30")),
              QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    EXPECT_EQ(ParseTypedDateTime(QStringLiteral("2026-03-14 18:05")),
              QDateTime(QDate(2026, 3, 14), QTime(18, 5)));
    EXPECT_EQ(ParseTypedDateTime(QStringLiteral("2026-03-14")),
              QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    EXPECT_FALSE(ParseTypedDateTime(QStringLiteral("2026-03-14 25:00")).isValid());
}

TEST(TypedDates, TheFieldTakesTypedDatesKeepsItsCalendarAndRefusesTheRest) {
    LocaleScope locale("en_GB");
    TDateField field(QDate(2026, 1, 1));
    QSignalSpy changed(&field, &TDateField::dateChanged);
    EXPECT_EQ(field.LineEdit()->text(), QStringLiteral("01/01/2026"));

    field.LineEdit()->clear();
    QTest::keyClicks(field.LineEdit(), QStringLiteral("2026-03-14"));
    // date() already reflects typed text before the field is committed. Return then commits, emits
    // dateChanged once and rewrites the box in the locale's own short form.
    EXPECT_EQ(field.date(), QDate(2026, 3, 14)) << "read before the field is left";
    QTest::keyClick(field.LineEdit(), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(field.LineEdit()->text(), QStringLiteral("14/03/2026"));

    field.LineEdit()->setText(QStringLiteral("14/3/27"));
    EXPECT_TRUE(field.Commit());
    EXPECT_EQ(field.date(), QDate(2027, 3, 14));

    field.LineEdit()->setText(QStringLiteral("the 14th"));
    // A refused commit keeps the last good date, puts its text back into the box, and records a
    // LastRefusal message quoting the text and naming the locale pattern and ISO.
    EXPECT_FALSE(field.Commit());
    EXPECT_EQ(field.date(), QDate(2027, 3, 14));
    EXPECT_EQ(field.LineEdit()->text(), QStringLiteral("14/03/2027"));
    EXPECT_EQ(field.LastRefusal(),
              QStringLiteral("\"the 14th\" is not a date: type it as dd/mm/yyyy or yyyy-mm-dd"));

    // Key_Up steps the date by one day, here from the 14th to the 15th.
    QTest::keyClick(field.LineEdit(), Qt::Key_Up);
    EXPECT_EQ(field.date(), QDate(2027, 3, 15));

    // The calendar hangs off the button's menu. Emitting clicked on it sets both the date and the
    // box text, as a pick would.
    ASSERT_NE(field.CalendarButton()->menu(), nullptr);
    emit field.Calendar()->clicked(QDate(2027, 5, 1));
    EXPECT_EQ(field.date(), QDate(2027, 5, 1));
    EXPECT_EQ(field.LineEdit()->text(), QStringLiteral("01/05/2027"));

    // A field that may be empty takes an empty box as no date; one that may not keeps its date.
    field.LineEdit()->clear();
    // An empty box is refused while SetAllowEmpty is off, and the previous date is kept. Once
    // empty is allowed, the same commit succeeds and date() becomes invalid.
    EXPECT_FALSE(field.Commit());
    EXPECT_EQ(field.date(), QDate(2027, 5, 1));
    field.SetAllowEmpty(true);
    field.LineEdit()->clear();
    EXPECT_TRUE(field.Commit());
    EXPECT_FALSE(field.date().isValid());

    // With SetWithTime, the text carries hh:mm after the date, and dateTime() reads typed text
    // without a commit.
    TDateField timed;
    timed.SetWithTime(true);
    timed.setDateTime(QDateTime(QDate(2026, 6, 1), QTime(8, 15)));
    EXPECT_EQ(timed.LineEdit()->text(), QStringLiteral("01/06/2026 08:15"));
    timed.LineEdit()->setText(QStringLiteral("2026-06-02 19:45"));
    EXPECT_EQ(timed.dateTime(), QDateTime(QDate(2026, 6, 2), QTime(19, 45)));
}

// A period typed into the dialog, in either form, is the period stored.
TEST(TypedDates, APeriodTypedIntoTheDialogIsTaken) {
    // Under en_US, 4/1/2026 must become the 1st of April rather than the 4th of January. This
    // shows the dialog parses in the month-first locale, while the end date is typed as ISO.
    LocaleScope locale("en_US");
    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    roster.SetStartDate(Day(2026, 1, 1));
    roster.SetEndDate(Day(2026, 3, 31));
    TPeriodDialog dialog(roster);
    auto* start = dialog.findChild<TDateField*>(QStringLiteral("edtStartDate"));
    auto* end = dialog.findChild<TDateField*>(QStringLiteral("edtEndDate"));
    ASSERT_TRUE(start && end);
    start->LineEdit()->setText(QStringLiteral("4/1/2026"));
    end->LineEdit()->setText(QStringLiteral("2026-06-30"));
    // accept() runs the dialog's storing. Roster dates are Day serials, compared as doubles.
    dialog.accept();
    ASSERT_TRUE(dialog.Changed());
    EXPECT_DOUBLE_EQ(roster.StartDate(), Day(2026, 4, 1));
    EXPECT_DOUBLE_EQ(roster.EndDate(), Day(2026, 6, 30));
}

} // namespace
