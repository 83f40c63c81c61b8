#pragma once

#include <QString>
#include <array>
#include <cstddef>

#include "domain/date_rec.h"
#include "foundation/persist.h"

class TDatePattern;
class TGlobalIO;

// Stored in files as the ordinal, so the order is fixed.
enum TInterval : int {
    riDaily = 0,
    riEveryWeekDay = 1,
    riWeekly = 2,
    riDayOfMonth = 3,
    riWeekdayOfMonth = 4,
    riYearly = 5,
    riAdhoc = 6,
    riMatchEvent = 7,
};

// One date rule of a date pattern: a recurrence, a single ad-hoc date or range, or all
// occurrences of another event. With Excluded set the rule removes dates instead.
class TDateSpec : public TrvoCollectionItem {
    TRVO_CLASS(TDateSpec)

public:
    explicit TDateSpec(TrvoCollection* collection = nullptr);

    int MatchEventID() const { return FMatchEventID; }
    void SetMatchEventID(int value);
    // The event with MatchEventID among the roster's events, or nullptr. Looked up afresh on
    // every call, so a deleted event is never reached through a stale pointer.
    TDatePattern* MatchEvent() const;

    bool Excluded = false;
    TInterval Interval = riAdhoc;
    double DurationHours = 1;
    double EventStartTime = 0;
    double OldStartTime = 0;
    int Every_X_Intervals = 1;
    QString DayOfWeekMask;
    int DayOfMonth = 1;
    int Month = 1;
    QString WeekOfMonthMask = QStringLiteral("1");
    bool OverrideDefault = false;
    double StartingAt = 0;
    QString Comment;
    bool OldUsePattern = false;

    double StartDate() const { return StartingAt; }
    void SetStartDate(double value) { StartingAt = value; }

    // A recurrence, as opposed to an ad-hoc date or a copy of another event.
    bool UsePattern() const { return Interval != riAdhoc && Interval != riMatchEvent; }
    // An end exactly at midnight reads as 23:59:59 of the day before.
    double EndDate() const;
    void SetEndDate(double value);
    bool AllDayEvent() const;
    void SetAllDayEvent(bool value);
    double EventEndTime() const { return EventStartTime + DurationHours / 24.0; }
    int DurationDays() const;
    TDateRec AsDateRec() const;

    // The occurrences within the roster's planning horizon, expanded on first use and cached.
    const TDateArray& GetDates();
    const TDateArray& Dates() { return GetDates(); }
    void SetDates(std::nullptr_t) { ClearDates(); }
    void ClearDates() {
        fDates.clear();
        fEmptyResult.Valid = false;
    }
    int DateCount();

    bool Includes(double aDateTime);
    bool Overlaps(const TDateRec& aDateRec);
    // One step of the weekday-of-month expansion; w counts the matching weekdays of the month.
    bool IsXthWeekDay(double d, int& w) const;

    QString Cycle() const;
    QString Description(bool includeComment) const;
    QString DurationDescription() const;

    // The expansion itself, for an explicit horizon: its first day and the period's last day.
    void Expand(double horizonStart, double periodEnd, TDateArray& out);

    void AssignFrom(TrvoCollectionItem* source) override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;

private:
    // The inputs of the last recurring expansion that found nothing.
    struct TEmptyResult {
        bool Valid = false;
        double HorizonStart = 0;
        double PeriodEnd = 0;
        TInterval Interval = riAdhoc;
        double StartingAt = 0;
        double DurationHours = 0;
        double EventStartTime = 0;
        int Every_X_Intervals = 0;
        int DayOfMonth = 0;
        int Month = 0;
        QString DayOfWeekMask;
        QString WeekOfMonthMask;

        bool Matches(const TDateSpec& spec, double horizonStart, double periodEnd) const;
    };

    int FMatchEventID = -1;
    TDateArray fDates;
    TEmptyResult fEmptyResult;
};

// "1" -> "1st", "2" -> "2nd", "3" -> "3rd", "L" -> "Last", anything else with "th".
QString OrdinalText(const QString& text);

// The three-letter English name of a day serial's weekday.
QString DayNameOf(double date);

// The masks as the rule editor builds them from its ticked boxes: days in the order Mon to
// Sun, weeks in the order 1 to 5 and then L (last).
QString DayOfWeekMaskFrom(const std::array<bool, 7>& monToSun);
QString WeekOfMonthMaskFrom(const std::array<bool, 6>& weeks);

// Units in which the editors take durations and enforced breaks.
enum TDurationUnit { duMinutes, duHours, duDays, duMonths };
double HoursFrom(double amount, TDurationUnit unit);

class TDateSpecList : public TrvoCollectionOf<TDateSpec> {
public:
    explicit TDateSpecList(TrvoBase* owner = nullptr, const QString& xmlTag = QString())
        : TrvoCollectionOf<TDateSpec>(owner, xmlTag) {}
};
