#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

#include "domain/date_rec.h"
#include "domain/date_rule.h"
#include "foundation/captions.h"
#include "foundation/persist.h"

class TGlobalIO;

// What a date pattern stands for; the rule editor is opened in one of these modes.
enum TPatternSource {
    psEvent,
    psAbsence,
    psRoleMemberAbsence,
    psPreassignment,
    psRolePattern,
};

// A named set of date rules yielding a sorted list of occurrences: an event, an absence, a
// preassignment or a role pattern.
class TDatePattern : public TrvoCollectionItem {
    TRVO_CLASS(TDatePattern)

public:
    explicit TDatePattern(TrvoCollection* collection = nullptr);
    ~TDatePattern() override;

    // Set while a file older than 2.6 loads: the rule that takes the pattern's own legacy tags;
    // it stays set afterwards only when that rule holds a recurrence.
    TDateSpec* DefaultDateSpec = nullptr;
    std::unique_ptr<TDateRangeList> XIncludeDates;
    std::unique_ptr<TDateRangeList> XExcludeDates;
    // Filled by the expansion: the occurrences of the inclusive and of the excluded rules.
    TDateArray IncludeDates;
    TDateArray ExcludeDates;
    TDateSpecList DateSpecs;
    bool IsRolePattern = false;
    bool IsReferenced = false;
    bool WhiteText = true;
    double ZEnforcedBreakHrs = 0;

    int Colour() const { return FColour; }
    void SetColour(int value) { FColour = value; }

    const TDateArray& GetDates();
    const TDateArray& Dates() { return GetDates(); }
    // Drops the cache of the pattern and of each of its rules.
    void SetDates(std::nullptr_t) { ClearDates(); }
    void ClearDates();
    int DateCount();

    bool Includes(double aDateTime);
    bool Overlaps(const TDateRec& aDateRec);
    // Reads the exclusion list as the last expansion left it.
    bool IsExcluded(const TDateRec& aDateRec) const;
    bool IsAbsent(const TDateRec& aDateRec);
    TDateSpec* DefaultPattern() const;
    void RemoveMatchEvent(TDatePattern* aEvent);
    QString Description(bool included, bool excluded) const;
    QString Absences(double aDateFrom, double aDateTo) const;

    void AssignFrom(TrvoCollectionItem* source) override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    // Rules that copy an event the roster does not have are dropped.
    void RemoveUnresolvedMatchEvents();

    // Set while a personal profile is written: only the patterns it accepts (that person's own
    // absences and preassignments) write their content.
    static std::function<bool(const TDatePattern&)> ProfileSaveFilter;

private:
    bool LegacyFile() const;
    void ConvertLegacyRanges();

    int FColour;
    TDateArray fDates;
    // Guards against a rule that matches its own event, directly or through others.
    bool fExpanding = false;
};

// The rule editor's caption over the inclusive rules, over the exceptions, and its title. The
// caption for inclusive rules of a role pattern is empty: a role pattern has exceptions only.
struct TPatternEditorCaptions {
    QString Included;
    QString Excluded;
    QString Title;
};
// For an absence pattern the owner's kind (person, household or group) picks the wording.
TPatternEditorCaptions PatternEditorCaptions(TPatternSource source,
                                             TPersonType ownerType = ptPerson);

class TDatePatternList : public TrvoCollectionOf<TDatePattern> {
public:
    explicit TDatePatternList(TrvoBase* owner = nullptr, const QString& xmlTag = QString())
        : TrvoCollectionOf<TDatePattern>(owner, xmlTag) {}

    // Drops the date cache of every pattern.
    void ClearDates();

    void Load(TGlobalIO& io) override;
};
