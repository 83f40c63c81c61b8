/*
 * Scores the candidates of a time slot while member selection runs, and recomputes constraint
 * scores for the filled roster. CalcUScore rates how far a member's usage falls short of its
 * target share. CalcCScore adds and subtracts weights for partners and for the person's other
 * roles at the same time or later. AssignScore joins the two, sums constraint scores over a
 * consecutive run and takes scored-out candidates off the slot's list. While SelectMember's loop
 * runs, fScoring holds the slot's compatibility column, occupant count and run length so each
 * candidate does not look them up again; CalcCScoreFinal repeats the constraint rules for
 * occupants, counting its calls in CSCounter, which TRole::ConstraintScore clears before each
 * pass.
 */
#include <QString>
#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/selection.h"
#include "engine/slot_scoring.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/timing.h"
#include "foundation/utils.h"

namespace {

// Taken off the usage score for each turn by which a member's usage count exceeds its target less
// the turns of this placement: with a target of 4, one turn and a count of 5 the allowance is 3,
// and the score drops by 2 × 50 = 100.
constexpr double kOverTargetPenalty = 50;

// The C of StrengthWeight, from the build options, or 3 without a roster.
double ConstraintScale() {
    return CurrentRoster ? CurrentRoster->BuildOptions.ConstraintScoreMax : 3;
}

// Multiplies the usage score; 5 without a roster.
double UsageScale() {
    return CurrentRoster ? CurrentRoster->BuildOptions.UsageScoreMax : 5;
}

// The binary search needs the roster's dates sorted by their same-day key; both sides are compared
// as SameDayKey values, so a date matches a record of the same day whatever its time. Without a
// roster every date counts as active.
bool IsActiveDate(double date) {
    if (CurrentRoster == nullptr)
        return true;
    const TDateArray& dates = CurrentRoster->GetDates();
    const double key = SameDayKey(date);
    auto it =
        std::lower_bound(dates.begin(), dates.end(), key, [](const TDateRec& rec, double value) {
            return SameDayKey(rec.Date) < value;
        });
    return it != dates.end() && SameDayKey(it->Date) == key;
}

// False without a roster, so nothing counts as locked.
bool DateLocked(double date) {
    return CurrentRoster && CurrentRoster->GetLocked(date);
}

// Compares whole days only: with the period ending on day 10, a turn at 10.75 truncates to 10 and
// still counts as inside. Every day counts without a roster.
bool DayInSchedulingPeriod(double date) {
    if (CurrentRoster == nullptr)
        return true;
    const double day = std::trunc(date);
    return std::trunc(CurrentRoster->StartDate()) <= day &&
           day <= std::trunc(CurrentRoster->EndDate());
}

// csNil, the neutral strength, when there is no roster or role list.
TConstraintStrength RoleCompatibility(TRole* a, TRole* b, TDatePattern* event) {
    if (CurrentRoster == nullptr || !CurrentRoster->Roles)
        return csNil;
    return CurrentRoster->Roles->Compatible(a, b, event);
}

TRoleList::TColumn CompatibilityColumn(TRole* b, TDatePattern* event) {
    if (CurrentRoster == nullptr || !CurrentRoster->Roles)
        return {};
    return CurrentRoster->Roles->ColumnFor(b, event);
}

// The slot's column as member selection found it for the scoring loop, else found now.
TRoleList::TColumn ScoringColumn(const TSlotScoring* scoring, TRole* Rs, TDatePattern* Es) {
    return scoring ? scoring->Column : CompatibilityColumn(Rs, Es);
}

// Calls f(partner, association) for each partner of P that serves somewhere, until f returns
// true.
template <typename F> void ForServingPartners(TPerson* P, F&& f) {
    for (size_t i = 0; i < P->RelatedPersons.size(); ++i) {
        TPerson* Q = P->RelatedPersons[i];
        TAssociation* A = P->Associations[i];
        // RelatedPersons and Associations are parallel arrays read at the same index; entries with
        // a null side, and partners with no turns at all, are passed over before f is called.
        if (Q != nullptr && A != nullptr && !Q->XTimeslots.empty() && f(Q, A))
            return;
    }
}

// The keys of a person's turns; debug builds make sure each key and role still is its slot's.
const std::vector<double>& CheckedKeys(const TPersonSlots& turns) {
#ifndef NDEBUG
    for (size_t i = 0; i < turns.size(); ++i) {
        Q_ASSERT(turns.Keys()[i] == turns[i]->SlotDateKey());
        Q_ASSERT(turns.Roles()[i] == turns[i]->MyRole());
    }
#endif
    return turns.Keys();
}

// A handful of roles at most per person; a flat list beats touching every role's mark.
bool MarkTested(std::vector<TRole*>& tested, TRole* role) {
    // True only the first time a role is seen, so callers count each role once.
    if (std::find(tested.begin(), tested.end(), role) != tested.end())
        return false;
    tested.push_back(role);
    return true;
}

QString MemberName(TRoleEventMember* pm) {
    return pm->RoleMember ? pm->RoleMember->Name() : QString();
}

} // namespace

// Maps a strength to a weight scaled by C: csAlways gets 5C/3, any other strength (its enum value
// − 3)·C/3, so value 3 weighs nothing, lower values count against and higher ones for. With C = 3,
// a strength other than csAlways whose value is 4 gives 1, value 1 gives −2, and csAlways gives 5.
double StrengthWeight(TConstraintStrength s, double C) {
    if (s == csAlways)
        return 5 * C / 3;
    return (static_cast<int>(s) - 3) * C / 3;
}

// Gives kExcludedScore when the member cannot take k more turns, kSpareScore for a spare without
// fixed usage, and otherwise the shortfall of its usage against its target share. The last check
// excludes anyone whose places would not fit into those still open, whatever the branch gave. In
// ExplainMode the usage reason is appended to the member's ReasonNotAvailable.
double TTimeSlot::CalcUScore(TRoleEventMember* pm, double /*SlotsAllocated*/) {
    TLoggedTiming timing(tcCalcUScore);
    TRoleEvent* R = pm->MyRoleEvent;
    TRoleMember* rm = pm->RoleMember;
    if (R == nullptr || rm == nullptr)
        return kExcludedScore;
    // The turns one selection takes: the run length when runs are counted in times, else a single
    // turn.
    const int k = R->ConsecutiveUnits == cuTimes ? R->Consecutive : 1;
    double U;
    if (rm->UsageExceededx(this, k)) {
        U = kExcludedScore;
        if (ExplainMode() && rm->Person())
            rm->ReasonNotAvailable +=
                rm->Person()->ViewName() + QStringLiteral(" would exceed usage limit");
        // Most candidates late in a pass are here, slot after slot: remembered, they are
        // scored out again without reading their member, its usage or their person.
        if (const quint64 epoch = TUsage::GrowthEpoch(); epoch && rm->CountLimitReached(k)) {
            // Only a partner of strength csAlways can make the candidate serve (MandatoryFor).
            TPerson* P = rm->Person();
            // SelectMember's quick path skips the candidate only while TUsage::GrowthEpoch still
            // equals this value, so a different epoch brings back full scoring.
            // BarredWithoutPartners is true when the person has no association, or none whose
            // CompatibleStrength is csAlways.
            pm->BarredEpoch = epoch;
            pm->BarredWithoutPartners =
                !(P && P->GetHasAssociation() &&
                  std::any_of(P->Associations.begin(), P->Associations.end(),
                              [](const TAssociation* A) {
                                  return A && A->CompatibleStrength == csAlways;
                              }));
        }
    } else if (rm->UseFixedUsage() || !rm->Spare) {
        // Slots allocated so far in the record plus this one, at least 1. With TargetPC 0.25, a
        // usage count of 0, 8 members and UsageScale 5 the score is 0.25·8·5 = 10; with a usage
        // count of 1 after three allocated slots, a = 4 and the score is 0.
        const double a = std::max(R->SlotsAllocated() + 1, 1.0);
        U = (pm->TargetPC - pm->Usage.AllCount() / a) * R->Members.Count() * UsageScale();
        if (!rm->UseFixedUsage()) {
            const double t = rm->UsageTarget->Usage.AllCount();
            // Only members on a variable target are penalised for running past it; fixed-usage
            // members keep the plain shortfall.
            const double allowed = rm->UsageTarget->Target - k;
            if (t > allowed)
                U -= (t - allowed) * kOverTargetPenalty;
        }
    } else {
        U = kSpareScore;
    }
    // During SelectMember's loop the occupant count is the one taken once for the slot; otherwise
    // it is read now.
    const int occupants = fScoring ? fScoring->Occupants : ActualOccupants();
    // With 3 places required, 2 occupants and a Bodies count of 2 the candidate is excluded, since
    // 2 > 3 − 2.
    if (Bodies(rm->Person()) > R->NumRequired - occupants)
        U = kExcludedScore;
    return U;
}

// True when the candidate has to serve here: either a partner whose association at this event and
// role is csAlways already serves at this slot's date key, or the person already serves another
// role at that key whose column entry is csAlways. AssignScore keeps a scored-out candidate only
// when this holds.
bool TTimeSlot::MandatoryFor(TRoleEventMember* pm) {
    TRoleMember* rm = pm->RoleMember;
    TPerson* P = rm ? rm->Person() : nullptr;
    if (P == nullptr)
        return false;
    TRole* Rs = MyRole();
    TDatePattern* Es = GetMyEvent();
    const double dateKey = fSlotDateKey;
    bool partnerMust = false;
    if (P->GetHasAssociation()) {
        // Stops at the first partner that decides the answer; ForServingPartners has already
        // skipped partners with no turns.
        ForServingPartners(P, [&](TPerson* Q, TAssociation* A) {
            partnerMust = A->Compatible(Es, Rs) == csAlways &&
                          TPersonSlots::AnyKeyIn(CheckedKeys(Q->XTimeslots), dateKey);
            return partnerMust;
        });
    }
    if (partnerMust)
        return true;
    const TRoleList::TColumn compatibility = ScoringColumn(fScoring, Rs, Es);
    // Without a role that must serve with this one, the candidate's turns cannot matter.
    if (!(fScoring ? fScoring->MayAlways : compatibility.MayAlways()))
        return false;
    const TPersonSlots& turns = P->XTimeslots;
    const std::vector<double>& keys = CheckedKeys(turns);
    // One scan tells whether any turn shares the key before the per-turn loop reads roles.
    if (!TPersonSlots::AnyKeyIn(keys, dateKey))
        return false;
    for (size_t i = 0; i < keys.size(); ++i) {
        TRole* role = turns.Roles()[i];
        // Turns in this slot's own role are not another role serving with it.
        if (keys[i] == dateKey && role != Rs && compatibility(role) == csAlways)
            return true;
    }
    return false;
}

// The constraint score is a sum of StrengthWeight values. A partner serving at the same date key
// adds its weight; one with a positive strength who serves only later in the scheduling period
// adds the weight times (TargetPercent − 1). The person's other roles at the same key add their
// column weight; with none, and a column that may wish, each distinct positively linked role
// served later on an active date takes its weight off. isMandatory turns true when any csAlways
// strength is met at the same key.
double TTimeSlot::CalcCScore(TRoleEventMember* pm, bool& isMandatory) {
    TLoggedTiming timing(tcCalcCScore);
    isMandatory = false;
    TRoleMember* rm = pm->RoleMember;
    TPerson* P = rm ? rm->Person() : nullptr;
    // A candidate without a person scores 0 and is not mandatory.
    if (P == nullptr)
        return 0;
    const double C = ConstraintScale();
    TRole* Rs = MyRole();
    TDatePattern* Es = GetMyEvent();
    const double dateKey = fSlotDateKey;
    double CS = 0;

    if (P->GetHasAssociation()) {
        ForServingPartners(P, [&](TPerson* Q, TAssociation* A) {
            const TConstraintStrength s = A->Compatible(Es, Rs);
            // csNil means the association does not reach this event and role.
            if (s == csNil)
                return false;
            const std::vector<double>& keys = CheckedKeys(Q->XTimeslots);
            if (TPersonSlots::AnyKeyIn(keys, dateKey)) {
                CS += StrengthWeight(s, C);
                if (s == csAlways)
                    isMandatory = true;
                // Returning false keeps ForServingPartners going, so every partner contributes.
                return false;
            }
            if (!PositiveStrength(s))
                return false;
            for (size_t j = 0; j < keys.size(); ++j) {
                // Only the first later turn, in list order, inside the scheduling period counts.
                // With a weight of 1 and TargetPercent 0.4 the partner adds 1·(0.4 − 1) = −0.6.
                if (keys[j] > dateKey && Q->XTimeslots[j]->InSchedulingPeriod()) {
                    CS += StrengthWeight(s, C) * (rm->TargetPercent() - 1);
                    break;
                }
            }
            return false;
        });
    }

    const TPersonSlots& turns = P->XTimeslots;
    const std::vector<double>& keys = CheckedKeys(turns);
    const TRoleList::TColumn compatibility = ScoringColumn(fScoring, Rs, Es);
    bool sameOccasion = false;
    // Most candidates serve nowhere else at this time: one pass over the keys tells.
    const size_t sameTime = TPersonSlots::AnyKeyIn(keys, dateKey) ? keys.size() : 0;
    for (size_t i = 0; i < sameTime; ++i) {
        if (keys[i] != dateKey)
            continue;
        TRole* role = turns.Roles()[i];
        if (role == Rs)
            continue;
        const TConstraintStrength s = compatibility(role);
        // Each other role at this time adds its own weight, so two roles of weight 1 give 2.
        CS += StrengthWeight(s, C);
        if (s == csAlways)
            isMandatory = true;
        sameOccasion = true;
    }
    // Later turns are weighed only when the person serves no other role at this time.
    if (!sameOccasion && compatibility.MayWish()) {
        std::vector<TRole*> tested;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!(keys[i] > dateKey))
                continue;
            TRole* role = turns.Roles()[i];
            // A role may have many later turns; tested keeps it to one subtraction.
            if (role == Rs || std::find(tested.begin(), tested.end(), role) != tested.end())
                continue;
            TTimeSlot* x = turns[i];
            // Only a wish to serve together counts, and the role's other slots would give the
            // same answer: the date test, the dearer one, waits for a positive strength.
            const TConstraintStrength s = compatibility(role);
            if (!PositiveStrength(s) || !IsActiveDate(x->SlotDate()))
                continue;
            tested.push_back(role);
            // A positively linked role of weight 1 served on a later active date lowers the score
            // by 1.
            CS -= StrengthWeight(s, C);
        }
    }

    // Once the member's usage count has reached its target a positive score drops to 0; a negative
    // one stays.
    if (CS > 0 && rm->UsageTarget->Usage.AllCount() >= rm->UsageTarget->Target)
        CS = 0;
    return CS;
}

// Scores one candidate for this slot and either keeps it with UScore, CScore and IsMandatory set,
// or takes it off PossibleMembers with a reason. index is the candidate's place in the list as the
// caller knows it, or negative.
void TTimeSlot::AssignScore(TRoleEventMember* pm, double SlotsAllocated, int index) {
    // Inside SelectMember's loop, with the index confirmed, the entry is only vacated and the list
    // closes up when the loop ends; otherwise the candidate is removed at once, its index searched
    // for when the given one does not match.
    auto remove = [&](const QString& reason) {
        const bool known = index >= 0 && index < PossibleMembers.Count() &&
                           PossibleMembers.Items()[std::size_t(index)] == pm;
        if (known && fScoring) {
            PossibleMembers.Vacate(index);
            PossibleMemberRemoved(pm, reason);
            return;
        }
        RemovePossibleMember(known ? index : PossibleMembers.IndexOf(pm), reason);
    };
    // Cleared first, so a candidate removed below keeps no mandatory flag from an earlier slot.
    pm->IsMandatory = false;
    TRole* role = MyRole();
    // A candidate still at the count limit it was found at needs no new usage score; without
    // partners and a role that must serve with this one, it cannot have to serve either.
    const bool barred = pm->StillBarred() && !ExplainMode();
    pm->UScore = barred ? kExcludedScore : CalcUScore(pm, SlotsAllocated);
    // A barred candidate can still have to serve only through a csAlways partner or a role that
    // must serve with this one; only then is MandatoryFor asked.
    const bool mayHaveToServe =
        !barred || !pm->BarredWithoutPartners ||
        (fScoring ? fScoring->MayAlways : CompatibilityColumn(role, GetMyEvent()).MayAlways());
    bool isMandatory = false;
    // Most candidates late in a pass have reached their limits; such a one stays only when it
    // must serve, and then its constraint score is needed after all.
    double cs = 0;
    // The constraint score is computed only for a candidate with a usage score or one that must
    // serve; the rest keep cs at 0 and are removed below.
    if (pm->UScore > kExcludedScore || (mayHaveToServe && MandatoryFor(pm)))
        cs = CalcCScore(pm, isMandatory);
    const bool trace = role && role->DebugFlag;

    // A usage exclusion removes the candidate only when nothing makes it mandatory.
    if (!isMandatory && pm->UScore <= kExcludedScore) {
        if (trace)
            DebugLog(QString(12, u' ') + MemberName(pm) + u' ' + kUsageScoredOut);
        remove(kUsageScoredOut);
        return;
    }

    TRoleEvent* R = pm->MyRoleEvent;
    // Run length of the slot, cached during SelectMember's loop.
    int n = fScoring ? fScoring->Consecutive : Consecutive();
    pm->IsMandatory = isMandatory;
    if (R && R->RoundRobin) {
        pm->CScore = 0;
    } else if (n == 1) {
        pm->CScore = cs;
    } else {
        // For a run, the scores of the next n usable slots of the role for this event are added,
        // walking the role's slots in list order; slots off the horizon, on inactive dates, before
        // this slot's key, of another event or locked are skipped and do not count towards n.
        // Three usable slots scoring 1 each give 3.
        pm->CScore = 0;
        // Once a slot of the run cannot take the candidate the score stays excluded; later
        // slots of the run must not lift it back above the exclusion value.
        bool excluded = false;
        TDatePattern* event = GetMyEvent();
        if (role && role->TimeSlots) {
            for (TTimeSlot* x : role->TimeSlots->Items()) {
                if (n <= 0)
                    break;
                if (!x->InPlanningHorizon() || !IsActiveDate(x->SlotDate()))
                    continue;
                if (x->SlotDateKey() < fSlotDateKey || x->GetMyEvent() != event || x->GetLocked() ||
                    DateLocked(x->SlotDate()))
                    continue;
                --n;
                // Every slot of the run besides this one must already list the candidate's member;
                // one that does not excludes the whole run.
                if (x == this || x->IsPossibleMember(pm->RoleMember)) {
                    bool runMandatory = false;
                    if (!excluded)
                        pm->CScore += x->CalcCScore(pm, runMandatory);
                } else {
                    pm->CScore = kExcludedScore;
                    excluded = true;
                    if (trace)
                        DebugLog(QStringLiteral("DONT_USE: not ts(") + x->Name() +
                                 QStringLiteral(" ).IsPossibleMember(pm.RoleMember(") +
                                 MemberName(pm) + QStringLiteral("))"));
                }
            }
        }
    }

    // Catches both an excluded run and a constraint sum at or below the exclusion value.
    if (pm->CScore <= kExcludedScore) {
        const QString reason = QStringLiteral("AssignScore: REMOVED due to CScore violation");
        if (trace)
            DebugLog(QString(12, u' ') + MemberName(pm) + u' ' + reason);
        remove(reason);
        return;
    }

    if (trace) {
        TPerson* person = pm->Person();
        DebugLog(QString(11, u' ') + (pm->IsMandatory ? u'T' : u'F') + u' ' + MemberName(pm) +
                 QStringLiteral("\t US=") + QString::asprintf("%2.1f", pm->UScore) +
                 QStringLiteral("\t CS=") + QString::asprintf("%2.2f", pm->CScore) +
                 QStringLiteral("\t TargPercent=") + QString::asprintf("%2.2f", pm->TargetPC) +
                 QStringLiteral("\t UsagePercent=") +
                 QString::asprintf("%2.2f", pm->UsagePercent()) +
                 QStringLiteral("\t Person.Usage.AllCount=") +
                 QString::asprintf("%2d", person ? person->Usage->AllCount() : 0) +
                 QStringLiteral("\t SlotsAllocated=") +
                 QString::asprintf("%2.2f", R ? R->SlotsAllocated() : 0.0) +
                 QStringLiteral("\t LastSelDate=") +
                 FormatDelphiDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), pm->LastSelDate()));
    }
}

// Tells whether the candidate could take every slot of the run that starts here; true when the
// record does not enforce runs or the role, member or slot list is missing. The run ends after
// Consecutive usable slots or, when the record has an end date E for this slot, at the first slot
// failing SameDayCompare mode 4 against E. RecheckMode is on for the walk and restored after it.
bool TTimeSlot::IsConsecutiveOK(TRoleEventMember* rem) {
    TRoleEvent* R = rem->MyRoleEvent;
    if (R == nullptr || !R->EnforceConsecutive)
        return true;
    TRole* role = MyRole();
    TRoleMember* rm = rem->RoleMember;
    TPerson* person = rem->Person();
    if (role == nullptr || rm == nullptr || !role->TimeSlots)
        return true;
    int n = R->Consecutive;
    const double E = R->EndDate(FSlotDate);
    TDatePattern* event = GetMyEvent();
    const bool oldRecheck = RecheckMode();
    SetRecheckMode(true);
    bool result = true;
    for (TTimeSlot* x : role->TimeSlots->Items()) {
        if (!x->InPlanningHorizon() || !IsActiveDate(x->SlotDate()))
            continue;
        // n counts down only without an end date; with one, the date alone closes the run.
        if ((E == 0 && n <= 0) || (E > 0 && !SameDayCompare(4, x->SlotDate(), E)))
            break;
        if (x->SlotDateKey() < fSlotDateKey)
            continue;
        // Slots of other events belong to the run only for a default record.
        if (x->GetMyEvent() != event && !(R->IsDefault && x != this))
            continue;
        if (x->GetLocked() || DateLocked(x->SlotDate()))
            continue;
        if (E == 0)
            --n;
        // One slot that is full for this person, does not list it, or finds the member unavailable
        // fails the whole run.
        if (x->Bodies(person) + x->ActualOccupants() > x->TargetRequired() ||
            !x->IsPossibleMember(person) || !rm->AvailableRM(x)) {
            result = false;
            break;
        }
    }
    SetRecheckMode(oldRecheck);
    return result;
}

// Recomputes the constraint score of a placed member by CalcCScore's rules, reading each turn's
// slot instead of cached keys and columns, taking later turns from the whole scheduling period,
// and marking nothing mandatory. Each call adds one to CSCounter, so counters must be cleared
// before a pass, as TRole::ConstraintScore does.
double TTimeSlot::CalcCScoreFinal(TRoleMember* rm) {
    TPerson* P = rm ? rm->Person() : nullptr;
    if (P == nullptr)
        return 0;
    const double C = ConstraintScale();
    TRole* Rs = MyRole();
    TDatePattern* Es = GetMyEvent();
    const double dateKey = fSlotDateKey;
    double CS = 0;

    if (P->GetHasAssociation()) {
        for (size_t i = 0; i < P->RelatedPersons.size(); ++i) {
            TPerson* Q = P->RelatedPersons[i];
            TAssociation* A = P->Associations[i];
            if (Q == nullptr || A == nullptr || Q->XTimeslots.empty())
                continue;
            const TConstraintStrength s = A->Compatible(Es, Rs);
            if (s == csNil)
                continue;
            bool together = false;
            for (TTimeSlot* x : Q->XTimeslots) {
                // One partner turn at the same key is enough, and that partner counts once.
                if (x->SlotDateKey() == dateKey) {
                    CS += StrengthWeight(s, C);
                    together = true;
                    break;
                }
            }
            if (together)
                continue;
            // Otherwise the first partner turn anywhere in the scheduling period counts, earlier
            // dates included.
            for (TTimeSlot* x : Q->XTimeslots) {
                if (DayInSchedulingPeriod(x->SlotDate())) {
                    CS += StrengthWeight(s, C) * (rm->TargetPercent() - 1);
                    break;
                }
            }
        }
    }

    bool sameOccasion = false;
    for (TTimeSlot* x : P->XTimeslots) {
        if (x->SlotDateKey() != dateKey)
            continue;
        TRole* role = x->MyRole();
        if (role == Rs)
            continue;
        // Each other role at the same key adds its compatibility with this slot's role.
        CS += StrengthWeight(RoleCompatibility(role, Rs, Es), C);
        sameOccasion = true;
    }
    if (!sameOccasion) {
        std::vector<TRole*> tested;
        for (TTimeSlot* x : P->XTimeslots) {
            TRole* role = x->MyRole();
            // MarkTested comes last so a role is recorded only for a turn inside the period; its
            // strength is the same for all its turns.
            if (role == Rs || !DayInSchedulingPeriod(x->SlotDate()) || !MarkTested(tested, role))
                continue;
            const TConstraintStrength s = RoleCompatibility(role, Rs, Es);
            if (PositiveStrength(s))
                CS -= StrengthWeight(s, C);
        }
    }

    // Positive scores count only for the first Target occupancies scored in a pass: with a target
    // of 2, the third call for the member sees a counter of 3 and a positive score becomes 0.
    ++rm->CSCounter;
    if (CS > 0 && rm->CSCounter > rm->UsageTarget->Target)
        CS = 0;
    return CS;
}

// Sums the final constraint scores of the occupants that have a role member.
double TTimeSlot::GetConstraintScore() {
    double sum = 0;
    for (const auto& oc : Occupants) {
        if (oc->RoleMember)
            sum += CalcCScoreFinal(oc->RoleMember);
    }
    return sum;
}

// Sums the final constraint scores of the slots in the planning horizon between the roster's first
// and last day; 0 for a role not scheduled or without slots.
double TRole::ConstraintScore() {
    if (!ScheduleThisRole || !TimeSlots || CurrentRoster == nullptr)
        return 0;
    // Counters start at zero so each member's positive scores are limited anew in this pass.
    ClearCSCounters();
    const double from = std::trunc(CurrentRoster->StartDate());
    // Adding 0.99999 to the truncated end keeps slots with a time on the last day; the truncated
    // start lets any time on the first day count.
    const double to = std::trunc(CurrentRoster->EndDate()) + 0.99999;
    double sum = 0;
    for (TTimeSlot* slot : TimeSlots->Items()) {
        const double date = slot->SlotDate();
        if (slot->InPlanningHorizon() && date >= from && date <= to)
            sum += slot->GetConstraintScore();
    }
    return sum;
}

// Resets the counters CalcCScoreFinal compares with each member's target.
void TRole::ClearCSCounters() {
    for (TRoleMember* rm : RoleMembers->Items())
        rm->CSCounter = 0;
}
