#include "engine/auto_fill.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/random.h"
#include "engine/time_slot.h"
#include "foundation/debug_log.h"
#include "foundation/timing.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

bool OnActiveDate(const TDateArray& dates, double date) {
    auto it =
        std::lower_bound(dates.begin(), dates.end(), date, [](const TDateRec& rec, double value) {
            return SameDayCompare(4, rec.Date, value);
        });
    return it != dates.end() && SameDayCompare(1, it->Date, date);
}

QString BoolChar(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

int Percent(double value, double limit) {
    if (limit <= 0)
        return -1;
    return static_cast<int>(std::clamp(value * 100 / limit, 0.0, 100.0));
}

} // namespace

QString FillEndMessage(TFillEnd end) {
    switch (end) {
    case feNoChangeLimit:
        return QStringLiteral("\"Iterations since last change\" limit reached");
    case feIterationLimit:
        return QStringLiteral("\"Iterations\" limit reached");
    case feTimeLimit:
        return QStringLiteral("\"Time\" limit reached");
    case feUsageTarget:
        return QStringLiteral("Usage target achieved.");
    case feConstraintTarget:
        return QStringLiteral("Constraint satisfaction target achieved.");
    default:
        return QString();
    }
}

TAutoFill::TAutoFill(TRoster& roster) : fRoster(roster) {}

double TAutoFill::ChooseUsageScoreMax() {
    const TBuildOptions& bo = fRoster.BuildOptions;
    if (!bo.RandomiseUsageFactor)
        return 5;
    const bool usage = bo.GetPref(otUsage);
    const bool associations = bo.GetPref(otAssociations);
    if (usage && !associations)
        return 10;
    if (!usage && associations)
        return 1;
    if (usage && associations)
        return std::uniform_real_distribution<double>(1, 10)(EngineRandom());
    return 5;
}

TFillStatistics TAutoFill::Measure() {
    TFillStatistics s;
    s.UsageError = fRoster.UsageError();
    s.AssocScore = fRoster.GetConstraintScore();
    s.VacantSlots = fRoster.VacantSlots();
    s.Participants = fRoster.Participants();
    s.Costs = fRoster.CountCosts();
    s.Variation = fRoster.Variation();
    return s;
}

QString TAutoFill::ProgressText(double elapsedSeconds) const {
    return QStringLiteral("Iteration %1; Time (seconds) %2; Iterations since last change %3; "
                          "Vacancies %4; Association Score %5; Avg Usage Error %6%; "
                          "Total Participants %7; Unique scores %8")
        .arg(fRoster.Iterations)
        .arg(static_cast<qint64>(elapsedSeconds))
        .arg(fNoChange)
        .arg(fRoster.LastVacantSlots)
        .arg(static_cast<qint64>(fRoster.LastAssocScore))
        .arg(QString::asprintf("%.3f", fRoster.LastUsage * 100))
        .arg(fRoster.LastParticipants)
        .arg(fDistinct.size());
}

void TAutoFill::FillSlot(TTimeSlot* slot, int& k) {
    ++fResult.SlotFills;
    while (slot->ActualOccupants() < slot->MinTargetRequired()) {
        const int before = slot->ActualOccupants();
        const int candidates = slot->PossibleMembers.Count();
        if (!slot->SelectMember(k))
            break;
        // "Try again" must make progress: a placement or a candidate fewer.
        if (slot->ActualOccupants() == before && slot->PossibleMembers.Count() >= candidates)
            break;
    }
    slot->EndSelection();
    ++k;
}

bool TAutoFill::RoleStep(TRole* role, int& k) {
    TTimeSlotList& list = *role->TimeSlots;
    const TDateArray& dates = fRoster.GetDates();

    int h = 0;
    TTimeSlot* slot = nullptr;
    list.EnumReset(h, enALL);
    while (list.EnumerateAvailable(h, slot)) {
        slot->Allocated = false;
        TDatePattern* event = slot->GetMyEvent();
        if (slot->GetLocked() || fRoster.GetLocked(slot->SlotDate()) ||
            (event && !event->FCanEdit)) {
            slot->Allocated = true;
            ++k;
            continue;
        }
        if (slot->MorePossibleMembersThan(slot->MinTargetRequired()))
            continue;
        if (role->DebugFlag)
            DebugLog(QStringLiteral("    **Timeslot=") + DateText(slot->SlotDate()) + u'[' +
                     slot->EventName + u']');
        FillSlot(slot, k);
    }

    for (TRoleMember* rm : role->RoleMembers->Items())
        rm->LastSelDate = 0;

    list.EnumReset(h, enALL);
    while (list.Enumerate(h, slot)) {
        if (!slot->Allocated && OnActiveDate(dates, slot->SlotDate())) {
            if (role->DebugFlag)
                DebugLog(QStringLiteral("      Timeslot=") + slot->Name() + u'[' + slot->EventName +
                         u']');
            FillSlot(slot, k);
        } else {
            slot->SetOccupantsLastSelDate();
        }
    }
    for (TTimeSlot* s : list.Items())
        s->AutoNumberOccupants();
    return true;
}

double TAutoFill::Build() {
    const auto start = TClock::now();
    TBuildOptions& bo = fRoster.BuildOptions;
    fRoster.InvalidateConstraintScore();
    fRoster.ClearGrid(true, false);
    // The slots, the roles' times and their constraints stay as they are for the rest of the
    // pass.
    struct TPassScope {
        TRoleList& Roles;
        explicit TPassScope(TRoleList& roles) : Roles(roles) {
            TUsage::WatchGrowth(true);
            Roles.RememberCompatibility(true);
            for (TRole* role : Roles.Items())
                role->TimeSlots->FreezeSpans();
        }
        ~TPassScope() {
            TUsage::WatchGrowth(false);
            Roles.RememberCompatibility(false);
            for (TRole* role : Roles.Items())
                role->TimeSlots->ThawSpans();
        }
    } pass(*fRoster.Roles);
    fRoster.ResetPMarrays(nullptr);
    if (bo.RandomRoleOrder) {
        if (bo.RememberRandomRoleOrder)
            fRoster.Roles->MutateOrder();
        else
            fRoster.Roles->RandomizeOrder();
    }

    const int roles = fRoster.Roles->BuildCount();
    int step = 0;
    int k = 1;
    TRole* role = nullptr;
    while (fRoster.Roles->EnumerateFillOrder(role, bo.RandomRoleOrder)) {
        if (!role->FCanEdit || role->Locked())
            continue;
        ++step;
        UserInteraction().ReportProgress(QStringLiteral("Building ") + role->Name() +
                                             QStringLiteral(" schedule..."),
                                         Percent(step, roles));
        if (UserInteraction().StopRequested())
            return -1;
        if (role->DebugFlag)
            DebugLog(QStringLiteral("  Role=") + role->Name());
        RoleStep(role, k);
    }
    LogTimingValues();
    return MsSince(start);
}

TFillResult TAutoFill::Run(bool quickFill) {
    fResult = TFillResult();
    fResult.QuickFill = quickFill;
    fNoChange = 0;
    fDistinct.clear();
    TBuildOptions& bo = fRoster.BuildOptions;

    const int storedLookBack = std::clamp(bo.LookBackDays, 0, 3000);
    const double earliest = fRoster.EarliestTimeslot();
    const int history = static_cast<int>(std::trunc(fRoster.StartDate() - earliest));
    const int lookBack = std::clamp(std::min(bo.LookBackDays, history), 0, 3000);

    if (fRoster.DateCountVisible() == 0) {
        ShowMessageBox(
            QStringLiteral("There are no active (ticked) events in the current period. This "
                           "may be because:\n\n1. You have not defined any events\n\n2. You have "
                           "not defined the scheduling period\n\n3. The events that are active "
                           "do not occur within the scheduling period"),
            mtError);
        fResult.End = feNoDates;
        return fResult;
    }
    bool allLocked = true;
    for (const TDateRec& rec : fRoster.GetDates()) {
        if (fRoster.InVisibleRange(rec.Date) && !fRoster.GetLocked(rec.Date)) {
            allLocked = false;
            break;
        }
    }
    if (allLocked) {
        ShowMessageBox(
            QStringLiteral("All rows are currently locked. This may be because you have locked "
                           "them or because they occur in the past. The Auto fill function will "
                           "not change locked rows. \n\nIf this is the sample file, or "
                           "otherwise, you may need to change the scheduling period in the "
                           "Rosters panel."),
            mtInformation);
        fResult.End = feAllLocked;
        return fResult;
    }

    TBuildAnswer answer = baQuickFill;
    if (!quickFill)
        answer = AskParameters ? AskParameters(bo) : baStart;
    if (answer == baCancel) {
        fResult.End = feCancelled;
        return fResult;
    }
    fResult.QuickFill = answer == baQuickFill;
    const bool savedStopOnIteration = bo.StopOnIteration;
    const int savedIterationLimit = bo.IterationLimit;
    if (fResult.QuickFill) {
        bo.StopOnIteration = true;
        bo.IterationLimit = 1;
    }

    fRoster.SetPersonalTargets();
    DebugLog(QStringLiteral("CLR"));
    double smallest = 99999;
    const int periodDays = fRoster.SchedulePeriodDays();
    for (TDatePattern* event : fRoster.Patterns->Items()) {
        if (event->DefaultDateSpec == nullptr)
            continue;
        const auto count = event->GetDates().size();
        if (count > 0)
            smallest = std::min(smallest, double(periodDays) / double(count) * 24);
    }
    fRoster.AlwaysTogetherMinBreak = smallest == 99999 ? 0 : smallest / 2;

    fRoster.LastUsage = 1;
    fRoster.LastAssocScore = -99999;
    fRoster.LastVariation = 999999;
    fRoster.LastVacantSlots = 99999;
    fRoster.LastParticipants = 0;
    fRoster.LastCosts = 999999;
    fRoster.Iterations = 0;
    const auto start = TClock::now();
    bo.XStartTime = NowSerial();
    bo.ConstraintScoreMax = 3;

    ResetTimings();
    LogTimingHeader();

    fRoster.Roles->BackupTimeslots();
    fRoster.Personnel->ClearRelatedPersons();
    if (bo.RandomRoleOrder && bo.RememberRandomRoleOrder) {
        fRoster.Roles->AvgMemberSlotRatioOrder();
        fRoster.Roles->SaveOrder();
    }

    const double mainLimit = fResult.QuickFill    ? 1
                             : bo.StopOnIteration ? bo.IterationLimit
                             : bo.StopOnNoChange  ? bo.NoChangeLimit
                             : bo.StopOnTime      ? bo.TimeLimit
                                                  : 0;
    bool stopped = false;
    for (;;) {
        ++fRoster.Iterations;
        const double remembered = bo.UsageScoreMax;
        bo.UsageScoreMax = ChooseUsageScoreMax();
        bo.LookBackDays = lookBack;
        const double ms = Build();
        bo.LookBackDays = storedLookBack;
        if (ms < 0) {
            bo.UsageScoreMax = remembered;
            stopped = true;
            break;
        }
        ++fResult.Passes;
        fResult.ShortestPassMs = std::min(fResult.ShortestPassMs, ms);
        fDistinct.insert(fRoster.SnapshotHash());

        const TFillStatistics s = Measure();
        const bool improved = fRoster.Optimised(s.VacantSlots, s.Participants, s.UsageError,
                                                s.AssocScore, s.Costs, s.Variation);
        if (improved) {
            fRoster.Roles->BackupTimeslots();
            if (bo.RandomRoleOrder && bo.RememberRandomRoleOrder)
                fRoster.Roles->SaveOrder();
            fNoChange = 0;
            fRoster.LastVacantSlots = s.VacantSlots;
            fRoster.LastAssocScore = s.AssocScore;
            fRoster.LastUsage = s.UsageError;
            fRoster.LastParticipants = s.Participants;
            fRoster.LastCosts = s.Costs;
            fRoster.LastVariation = s.Variation;
            ++fResult.Improvements;
        } else {
            bo.UsageScoreMax = remembered;
            ++fNoChange;
        }
        if (AfterPass)
            AfterPass(fRoster.Iterations, improved);

        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        const double mainValue = (fResult.QuickFill || bo.StopOnIteration) ? fRoster.Iterations
                                 : bo.StopOnNoChange                       ? fNoChange
                                                                           : elapsed;
        UserInteraction().ReportProgress(ProgressText(elapsed), Percent(mainValue, mainLimit));
        if (fRoster.AllowFileSharing && static_cast<qint64>(elapsed) % 60 == 0)
            fRoster.PutFileShareStatus();

        if (UserInteraction().StopRequested()) {
            stopped = true;
            break;
        }
        if ((bo.StopOnIteration && fRoster.Iterations >= bo.IterationLimit) ||
            (bo.StopOnTime && elapsed >= bo.TimeLimit) ||
            (bo.StopOnNoChange && fNoChange >= bo.NoChangeLimit) ||
            (bo.StopOnUsage && fRoster.LastUsage < bo.UsageLimit) ||
            (bo.StopOnConstraints && fRoster.LastAssocScore > bo.ConstraintsLimit))
            break;
    }
    const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();

    fRoster.Roles->RestoreTimeslots();
    DebugLog(QStringLiteral("Build.SetUndo(") + BoolChar(fRoster.Roles->CanUndo()) + u')');

    if (stopped)
        fResult.End = feStopped;
    else if (bo.StopOnNoChange && fNoChange >= bo.NoChangeLimit)
        fResult.End = feNoChangeLimit;
    else if (bo.StopOnIteration && fRoster.Iterations >= bo.IterationLimit)
        fResult.End = feIterationLimit;
    else if (bo.StopOnTime && elapsed >= bo.TimeLimit)
        fResult.End = feTimeLimit;
    else if (bo.StopOnUsage && fRoster.LastUsage < bo.UsageLimit)
        fResult.End = feUsageTarget;
    else
        fResult.End = feConstraintTarget;
    if (!stopped && !fResult.QuickFill)
        fResult.Message = FillEndMessage(fResult.End);
    if (!fResult.Message.isEmpty())
        UserInteraction().ReportProgress(fResult.Message, 100);

    if (fResult.QuickFill) {
        bo.StopOnIteration = savedStopOnIteration;
        bo.IterationLimit = savedIterationLimit;
    }
    bo.XStartTime = 99999;

    fResult.Best = fResult.Improvements > 0
                       ? TFillStatistics{fRoster.LastVacantSlots, fRoster.LastAssocScore,
                                         fRoster.LastUsage,       fRoster.LastParticipants,
                                         fRoster.LastCosts,       fRoster.LastVariation}
                       : Measure();
    fResult.DistinctSchedules = static_cast<int>(fDistinct.size());
    fResult.ElapsedSeconds = elapsed;
    return fResult;
}

bool UndoAutoFill(TRoster& roster) {
    if (!roster.Roles->CanUndo())
        return false;
    roster.Roles->RestoreTimeslots();
    DebugLog(QStringLiteral("UndoBuild.SetUndo(") + BoolChar(roster.Roles->CanUndo()) + u')');
    return true;
}
