#pragma once

#include <QString>
#include <vector>

#include "foundation/persist.h"

class TGlobalIO;

// One dated occurrence: an event date, an absence, a preassignment, a time slot.
struct TDateRec {
    double Date = 0;
    double DurationHours = 0;
    bool Locked = false;
    QString Event;
    QString Comment;
    int ColWidth = 0;

    double EndDate() const { return Date + DurationHours / 24.0; }
};

using TDateArray = std::vector<TDateRec>;

// The calendar day and the time of day of a day serial, rounded to the millisecond first so
// that 10:00 never turns into 09:59:59.999.
double DatePartOf(double value);
double TimeOfDayOf(double value);

// Each record ends strictly after the other starts, compared at 1/100000 of a day, so records
// that merely touch do not overlap.
bool DateRecsOverlap(const TDateRec& a, const TDateRec& b);

// A start/end range with a comment. Only files written before version 2.6 hold these; date
// patterns turn them into ad-hoc rules right after loading.
class TDateRange : public TrvoCollectionItem {
    TRVO_CLASS(TDateRange)

public:
    explicit TDateRange(TrvoCollection* collection = nullptr);
    TDateRange(TrvoCollection* collection, double aStartDate, double aEndDate);

    double StartDate() const { return fStartDate; }
    // A start of 0 or an unchanged start is ignored; a start after the end drags the end along.
    void SetStartDate(double value);
    double EndDate() const { return fEndDate; }
    void SetEndDate(double value);
    const QString& Comment() const { return fComment; }
    void SetComment(const QString& value);

    bool AllDayEvent() const;
    // Only true does anything: the range then spans whole days.
    void SetAllDayEvent(bool value);
    bool SingleDay() const;
    bool SameDay(double value) const;
    bool Includes(double value) const;
    double DurationHours() const;
    TDateRec AsDateRec() const;
    bool IncludesEx(const TDateRec& dateRec) const;

    void AssignFrom(TrvoCollectionItem* source) override;
    QString ViewName() const override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;

private:
    void RebuildName();

    double fStartDate = 0;
    double fEndDate = 0;
    QString fComment;
};

class TDateRangeList : public TrvoCollectionOf<TDateRange> {
public:
    explicit TDateRangeList(TrvoBase* owner = nullptr, const QString& xmlTag = QString())
        : TrvoCollectionOf<TDateRange>(owner, xmlTag) {}

    TDateRange* FindDateTime(double value);
    bool Includes(double value);
    bool IncludesEx(const TDateRec& dateRec);
    QString GetComment(double value);
};
