/*
 * Turns the grid's user actions (drags and drops, menu picks, deletions, lock toggles, attendance
 * and comment edits) into changes of the roster's cells, each one checked first and reported as a
 * TEditResult with a status line. A drag's source lives in the editor's selection fields, which
 * Select sets and each drop or delete clears; DragOver and Drop both test the target through
 * Verdict before anything changes. Moves, swaps and comment replacements are built from AddToCell
 * and RemoveFromCell under manual edit mode, with a TScheduleCheckpoint to take them back when
 * placement fails. Results that report a change pass through Finish so the roster's constraint
 * score is invalidated, and the public edits open a TStepScope on Recorder, which is null while
 * the roster is read-only.
 */
#include "app/gui/schedule_editing.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "app/gui/schedule_history.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/selection.h"
#include "engine/time_slot.h"
#include "foundation/utils.h"

namespace {

// Suffixes appended to menu entries; WithoutSuffix strips them again so the chosen text can be
// matched back to a grid-formatted person name or a role's combined name.
const QString kTargetSuffix = QStringLiteral(" (would exceed target)");
const QString kAutoTargetSuffix = QStringLiteral(" (would exceed automatic target)");

// Removals ignore locks and every change renumbers the slot while the user edits by hand.
class TManualEditScope {
public:
    // Saves the mode in force and sets the requested one; the destructor puts the saved value
    // back, so scopes nest and an early return or exception still restores the mode.
    explicit TManualEditScope(bool on = true) : fWas(ManualEditMode()) { SetManualEditMode(on); }
    ~TManualEditScope() { SetManualEditMode(fWas); }

private:
    bool fWas;
};

class TExplainScope {
public:
    // Turns explain mode on for the scope's lifetime and restores the earlier value on exit, in
    // the same way as TManualEditScope.
    TExplainScope() : fWas(ExplainMode()) { SetExplainMode(true); }
    ~TExplainScope() { SetExplainMode(fWas); }

private:
    bool fWas;
};

// The occupant being moved does not stand in its own way while its new place is tested.
class TRecheckScope {
public:
    // The recheck pair is set only when both pointers are given, and fSet remembers that, so the
    // destructor clears only what this scope set and a null pair leaves any existing setting
    // alone.
    TRecheckScope(TTimeSlot* slot, TOccupant* occupant) {
        if (slot && occupant)
            SetRecheck(slot, occupant);
        fSet = slot && occupant;
    }
    ~TRecheckScope() {
        if (fSet)
            SetRecheck(nullptr, nullptr);
    }

private:
    bool fSet = false;
};

// Menu entries, status lines and name lookups all use this format, so a chosen entry only matches
// a person when it is formatted the same way.
TNameFormat GridNames() {
    return GlobalSettings().GridNameFormat;
}

QString NameOf(const TPerson* person) {
    return person->FormattedName(GridNames());
}

// Every turn of every person: a placement that reaches other cells changes this by more than
// the cell's own occupant count does.
size_t Occupancies(const TRoster& roster) {
    // Sums the lengths of every person's XTimeslots; AddToCell compares this rise with the rise in
    // the cell's own occupant count.
    size_t count = 0;
    for (const TPerson* person : roster.Personnel->Items())
        count += person->XTimeslots.size();
    return count;
}

// Empty when one more use of the slot stays within the member's usage; otherwise the fixed-usage
// flag picks which of the two suffixes is returned.
QString UsageSuffix(TRoleMember* rm, TTimeSlot* slot) {
    if (!rm->UsageExceededx(slot, 1))
        return QString();
    return rm->UseFixedUsage() ? kTargetSuffix : kAutoTargetSuffix;
}

// Each known suffix is checked once, in the listed order, and removed when the entry ends with it;
// an entry without a suffix comes back unchanged.
QString WithoutSuffix(QString entry) {
    for (const QString& suffix : {kTargetSuffix, kAutoTargetSuffix}) {
        if (entry.endsWith(suffix))
            entry.chop(suffix.size());
    }
    return entry;
}

// Changed and BeyondCell accumulate by OR, and a non-empty status replaces the earlier one, so the
// last step with something to say wins. Failed is not carried over; callers check it on each step
// themselves.
void Merge(TEditResult& into, const TEditResult& step) {
    into.Changed = into.Changed || step.Changed;
    into.BeyondCell = into.BeyondCell || step.BeyondCell;
    if (!step.Status.isEmpty())
        into.Status = step.Status;
}

// Duplicates are dropped before a case-insensitive sort; an empty list becomes the single
// kNoneAvailable entry, which both Place methods refuse.
QStringList SortedOrNone(QStringList entries) {
    entries.removeDuplicates();
    entries.sort(Qt::CaseInsensitive);
    if (entries.isEmpty())
        entries << kNoneAvailable;
    return entries;
}

// Pointer comparison by linear search; it confirms that a remembered pointer still belongs to its
// list before it is used.
template <class TList, class TItem> bool Holds(const TList& list, const TItem* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool SameOccupant(const TOccupant& a, const TOccupant& b) {
    // Compares every mark as well as the person, so a cell whose occupants are the same people
    // with a changed lock, activity, number, reason or order counts as changed and is rebuilt by
    // Restore.
    return a.Person == b.Person && a.RoleMember == b.RoleMember && a.Reminded == b.Reminded &&
           a.Locked == b.Locked && a.WasLocked == b.WasLocked && a.Activity == b.Activity &&
           a.PreAssigned == b.PreAssigned && a.Number == b.Number && a.Reason == b.Reason;
}

// Every cell's occupants with their marks, and every person's turns in order, so that an edit
// that fails half way is taken back whole: the people it took out come back as they were
// (partners who went along included) and those it put in go again.
class TScheduleCheckpoint {
public:
    // Each occupant of each non-empty cell in a scheduled role is copied into an owned TOccupant
    // through AssignFrom, keyed by slot; unscheduled roles are neither saved nor restored. Each
    // person's turn list is copied by value.
    explicit TScheduleCheckpoint(TRoster& roster) : fRoster(roster) {
        for (TRole* role : roster.Roles->Items()) {
            if (role->UnScheduled())
                continue;
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                if (slot->Occupants.empty())
                    continue;
                auto& saved = fCells[slot];
                for (const auto& oc : slot->Occupants) {
                    saved.push_back(std::make_unique<TOccupant>());
                    saved.back()->AssignFrom(oc.get());
                }
            }
        }
        for (TPerson* person : roster.Personnel->Items()) {
            if (!person->XTimeslots.empty())
                fTurns.emplace_back(person, person->XTimeslots.Slots());
        }
    }

    // Only cells that differ from the saved copy are rebuilt. Saved occupants whose person is no
    // longer in Personnel are skipped rather than reinstated, and a cell with no saved entry, such
    // as one created after the checkpoint, is simply emptied.
    void Restore() {
        // Forced removals need no manual mode, and without it nobody is renumbered on the way.
        TManualEditScope plain(false);
        const auto& items = fRoster.Personnel->Items();
        const std::unordered_set<const TPerson*> people(items.begin(), items.end());
        for (TRole* role : fRoster.Roles->Items()) {
            if (role->UnScheduled())
                continue;
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                const auto found = fCells.find(slot);
                const TSaved* saved = found == fCells.end() ? nullptr : &found->second;
                if (Unchanged(*slot, saved))
                    continue;
                // Removing by index from the back keeps the lower indices valid while the cell
                // empties.
                for (int i = static_cast<int>(slot->Occupants.size()) - 1; i >= 0; --i)
                    slot->RemoveOccupant(i, true, true);
                if (saved == nullptr)
                    continue;
                for (const auto& oc : *saved) {
                    if (people.count(oc->Person))
                        slot->ReinstateOccupant(*oc);
                }
            }
        }
        // In their old order too: searches of a person's turns take the first that fits.
        for (const auto& [person, turns] : fTurns) {
            // Only the order is put back. A person gone from Personnel, a list already equal, or a
            // list whose members differ from the saved ones is left as it is; e.g. saved {A,B} and
            // now {B,A} becomes {A,B}, but now {A,C} stays.
            const std::vector<TTimeSlot*>& now = person->XTimeslots.Slots();
            if (!people.count(person) || now == turns ||
                !std::is_permutation(now.begin(), now.end(), turns.begin(), turns.end()))
                continue;
            person->XTimeslots.clear();
            for (TTimeSlot* slot : turns)
                person->XTimeslots.push_back(slot);
        }
    }

private:
    using TSaved = std::vector<std::unique_ptr<TOccupant>>;

    static bool Unchanged(const TTimeSlot& slot, const TSaved* saved) {
        // A slot without a saved entry is unchanged only if it is still empty; otherwise
        // std::equal over both ranges requires the same count and matching occupants pairwise in
        // order.
        if (saved == nullptr)
            return slot.Occupants.empty();
        return std::equal(slot.Occupants.begin(), slot.Occupants.end(), saved->begin(),
                          saved->end(),
                          [](const auto& a, const auto& b) { return SameOccupant(*a, *b); });
    }

    TRoster& fRoster;
    // Holds only the cells that had occupants when the checkpoint was taken.
    std::unordered_map<const TTimeSlot*, TSaved> fCells;
    std::vector<std::pair<TPerson*, std::vector<TTimeSlot*>>> fTurns;
};

// People's heads in the cell against the role's maximum for it. Comments take no place; those
// about to leave (keep tells who stays) are not counted.
QString FullCellWarning(TTimeSlot* slot, TPerson* person,
                        const std::function<bool(const TOccupant&)>& keep = nullptr) {
    // Comments never fill a cell, and a missing slot or person gives no warning.
    if (slot == nullptr || person == nullptr || person->PersonType == ptComment)
        return QString();
    int heads = 0;
    // Occupants without a person, comment occupants, the person itself and those the keep test
    // drops add nothing; every other occupant adds its Bodies count.
    for (const auto& oc : slot->Occupants) {
        if (oc->Person == nullptr || oc->Person == person || oc->Person->PersonType == ptComment ||
            (keep && !keep(*oc)))
            continue;
        heads += slot->Bodies(oc->Person);
    }
    const int maximum = slot->TargetRequired();
    // The person's own Bodies count is added to the rest; e.g. maximum 3, two others of 1 each and
    // the person of 2 gives 2 + 2 = 4, over 3, so the warning is returned.
    if (heads + slot->Bodies(person) <= maximum)
        return QString();
    return QStringLiteral("Warning: ") + NameOf(person) +
           QStringLiteral(" would exceed the maximum of ") + QString::number(maximum) +
           QStringLiteral(" for this cell");
}

// Either side may be empty, so a warning is appended only when there is one and no stray separator
// appears.
QString Joined(const QString& first, const QString& second) {
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + QStringLiteral("; ") + second;
}

} // namespace

TScheduleEditor::TScheduleEditor(TRoster* roster) : fRoster(roster) {}

void TScheduleEditor::SetRoster(TRoster* roster) {
    // The selection pointers belong to the old roster, so they are dropped with it.
    fRoster = roster;
    ClearSelection();
}

TScheduleHistory* TScheduleEditor::Recorder() const {
    // Null while the roster is read-only, so step scopes opened then get no recorder.
    return ReadOnly() ? nullptr : fHistory;
}

bool TScheduleEditor::ReadOnly() const {
    // Read-only when there is no roster, the roster's switch is set, the logged-in user may only
    // read, or the file is not open read-write.
    return fRoster == nullptr || fRoster->ReadOnlySwitch || LoggedInReadOnly(*fRoster) ||
           fRoster->FileStatus != fsReadWrite;
}

void TScheduleEditor::ClearSelection() {
    fDragPerson = nullptr;
    fDragRole = nullptr;
    fDragTimeSlot = nullptr;
    fDragRoleMember = nullptr;
    fEditingComment = nullptr;
}

void TScheduleEditor::Select(const TScheduleCell& cell, TPerson* person) {
    // The slot is looked up, not created, and the member is taken only when the person really
    // occupies that slot; otherwise fDragRoleMember stays null.
    ClearSelection();
    fDragRole = cell.Role;
    fDragTimeSlot = SlotOf(cell, false);
    fDragPerson = person;
    if (TOccupant* oc = DragOccupant())
        fDragRoleMember = oc->RoleMember;
}

TOccupant* TScheduleEditor::DragOccupant() const {
    // Recomputed on every call, after checking that the role is still in the roster and the slot
    // still in the role, so a selection that outlived a deleted role or slot yields null.
    if (fRoster == nullptr || fDragRole == nullptr || fDragTimeSlot == nullptr ||
        fDragPerson == nullptr || !Holds(fRoster->Roles->Items(), fDragRole) ||
        !Holds(fDragRole->TimeSlots->Items(), fDragTimeSlot))
        return nullptr;
    return fDragTimeSlot->FindOccupant(fDragPerson);
}

TTimeSlot* TScheduleEditor::SlotOf(const TScheduleCell& cell, bool create) const {
    // A role without a TimeSlots list gives null even when create is set.
    if (cell.Role == nullptr || !cell.Role->TimeSlots)
        return nullptr;
    TTimeSlot* slot = cell.Role->TimeSlots->GetSlot(cell.Date);
    if (slot == nullptr && create)
        slot = cell.Role->TimeSlots->AddTimeslot(cell.Date);
    return slot;
}

TDatePattern* TScheduleEditor::EventOf(const TScheduleCell& cell) const {
    return fRoster ? fRoster->Pattern(cell.Date.Event) : nullptr;
}

TOccupant* TScheduleEditor::OccupantNamed(TTimeSlot* slot, const QString& name) const {
    if (slot == nullptr)
        return nullptr;
    // First match in occupant order wins; an expanding group matches on any member's name but
    // returns the group's own occupant.
    for (const auto& oc : slot->Occupants) {
        if (oc->Person == nullptr)
            continue;
        if (oc->ExpandGroup()) {
            for (const TPerson* member : oc->Person->GroupMembers) {
                if (NameOf(member) == name)
                    return oc.get();
            }
        } else if (NameOf(oc->Person) == name) {
            return oc.get();
        }
    }
    return nullptr;
}

bool TScheduleEditor::MayChange(const TScheduleCell& cell) const {
    // A cell may change only when the roster is writable and the role exists, is editable and is
    // scheduled; an event, when there is one, must allow editing too.
    if (ReadOnly() || cell.Role == nullptr || !cell.Role->CanEdit() || cell.Role->UnScheduled())
        return false;
    const TDatePattern* event = EventOf(cell);
    return event == nullptr || event->FCanEdit;
}

TEditResult TScheduleEditor::Finish(TEditResult result) {
    // Every edit that reports a change comes through here, so the roster's constraint score is
    // invalidated once per result.
    if (result.Changed && fRoster)
        fRoster->InvalidateConstraintScore();
    return result;
}

TEditResult TScheduleEditor::AddToCell(TTimeSlot* slot, TPerson* person, TRoleMember* rm) {
    if (slot == nullptr || person == nullptr || ReadOnly())
        return {};
    // Runs in manual edit mode, with the selection date set to the slot's date for the add and put
    // back afterwards.
    TManualEditScope manual;
    const double previousDate = CurrentSelectionDate();
    SetCurrentSelectionDate(slot->SlotDate());
    TRole* role = slot->MyRole();
    // Without a given member, the role's member for the slot's event is looked up; it may still be
    // null.
    if (rm == nullptr && role)
        rm = role->FindMember(person, slot->GetMyEvent());
    const size_t before = Occupancies(*fRoster);
    const size_t cellBefore = slot->Occupants.size();
    TOccupant* oc = nullptr;
    // The enforced path (AddOccupantEx) is taken only with a member, a non-comment person and
    // ManualEnforcePrefs; otherwise AddOccupantRM places the person.
    const bool enforced =
        rm && person->PersonType != ptComment && GlobalSettings().ManualEnforcePrefs;
    if (enforced)
        oc = slot->AddOccupantEx(slot, nullptr, true, rm);
    else
        oc = slot->AddOccupantRM(nullptr, rm, QStringLiteral("TfmMain.AddOccupant"), person);
    SetCurrentSelectionDate(previousDate);
    TEditResult result;
    result.Changed = oc != nullptr;
    // Set when total turns rose by more than this cell's occupants did; e.g. the cell gains 1
    // while turns rise by 3, so 3 != 1 and other cells were touched.
    result.BeyondCell = Occupancies(*fRoster) - before != slot->Occupants.size() - cellBefore;
    // The add returns only a null occupant, so WhyNotPlaced reconstructs the reason afterwards.
    if (oc == nullptr) {
        result.Failed = true;
        result.Status = WhyNotPlaced(slot, person, rm, enforced);
    }
    return Finish(result);
}

QString TScheduleEditor::WhyNotPlaced(TTimeSlot* slot, TPerson* person, TRoleMember* rm,
                                      bool enforced) const {
    const QString name = NameOf(person);
    // Reasons are tested in order: already present, disabled member, then the plain message for
    // the unenforced path; only the enforced path reruns a rule test.
    if (slot->FindOccupant(person))
        return QStringLiteral("Already an occupant of this timeslot");
    if (rm && !rm->Enabled)
        return name + QStringLiteral(" is a disabled member of \"") +
               (slot->MyRole() ? slot->MyRole()->Name() : QString()) + u'"';
    if (!enforced)
        return name + QStringLiteral(" could not be placed here");
    // The engine takes its own attempt back, so the role test shows which rule stood in the
    // way; when it passes, it was a partner who could not come along.
    TExplainScope explain;
    if (!slot->CanAddToRelatedRoles(person, csAlways))
        return QStringLiteral("\"Mandatory Compatible Roles\" rule violation: ") + name +
               QStringLiteral(" cannot also take the roles that must go along");
    return QStringLiteral("\"Always Keep Together\" rule violation: a partner of ") + name +
           QStringLiteral(" cannot be placed alongside");
}

TEditResult TScheduleEditor::RemoveFromCell(TTimeSlot* slot, TPerson* person,
                                            Qt::KeyboardModifiers keys) {
    if (slot == nullptr || person == nullptr || ReadOnly())
        return {};
    // Nothing happens, and no change is reported, when the person does not occupy the slot.
    TOccupant* oc = slot->FindOccupant(person);
    if (oc == nullptr)
        return {};
    TManualEditScope manual;
    TEditResult result;
    slot->RemoveOccupant(oc);
    // Judged by whether the person is gone afterwards rather than by anything the removal call
    // returns.
    result.Changed = slot->FindOccupant(person) == nullptr;
    if (person->PersonType == ptComment) {
        // A comment with no turns left is deleted from the roster; the selection and the editing
        // pointer are cleared first so they do not point at it. Callers must not use person after
        // this.
        if (result.Changed && person->XTimeslots.empty()) {
            if (fDragPerson == person)
                ClearSelection();
            if (fEditingComment == person)
                fEditingComment = nullptr;
            fRoster->DeletePerson(person);
        }
        return Finish(result);
    }
    // Under ManualEnforcePrefs, related persons and roles bound by the always-rule leave too
    // unless Alt is held, and BeyondCell is set.
    if (GlobalSettings().ManualEnforcePrefs && !(keys & Qt::AltModifier)) {
        slot->RemoveRelatedPersons(person, csAlways);
        slot->RemoveRelatedRoles(person, csAlways);
        result.BeyondCell = true;
    }
    return Finish(result);
}

TRoleMember* TScheduleEditor::MemberFor(TRole* role, TPerson* person, TDatePattern* event,
                                        TRoleMember* dragged) const {
    // The dragged member is trusted only while it is still one of the person's memberships.
    if (dragged && Holds(person->RoleMembership, dragged) && dragged->MyRole() == role)
        return dragged;
    if (TRoleMember* rm = role->FindMember(person, event))
        return rm;
    // A member for another event is refused by the member test below.
    return role->FindMember2(person);
}

TDropVerdict TScheduleEditor::DragOver(const TDragItem& item, const TScheduleCell& target,
                                       Qt::KeyboardModifiers keys) {
    TExplainScope explain;
    // For a grid drag the dragged occupant is set as the recheck pair for its own slot while
    // Verdict runs; other sources set none.
    TRecheckScope recheck(item.Source == dsGrid ? fDragTimeSlot : nullptr,
                          item.Source == dsGrid ? DragOccupant() : nullptr);
    return Verdict(item, target, keys);
}

TDropVerdict TScheduleEditor::Verdict(const TDragItem& item, const TScheduleCell& target,
                                      Qt::KeyboardModifiers keys) {
    TRole* role = target.Role;
    TPerson* person = item.Person;
    // Missing pieces, a person no longer in Personnel, or a grid drag whose person or occupant no
    // longer matches the selection give an empty verdict with no status.
    if (fRoster == nullptr || role == nullptr || person == nullptr ||
        !Holds(fRoster->Personnel->Items(), person))
        return {};
    if (item.Source == dsGrid && (person != fDragPerson || DragOccupant() == nullptr))
        return {};
    // From here each refusal returns its own status, in a fixed order: rights first, then date and
    // event rules, then pre-assignment.
    if (ReadOnly())
        return {false, QStringLiteral("The roster is read-only")};
    if (!role->FCanEdit)
        return {false, QStringLiteral("You are not authorize to change this role")};
    TDatePattern* event = EventOf(target);
    if ((event && !event->FCanEdit) || role->UnScheduled())
        return {false, QStringLiteral("Cannot assign to \"Unscheduled\" role")};
    // Alt skips the look-back, event and date checks, the person's availability and the
    // related-person and related-role tests, but not rights, pre-assignment or an existing
    // occupancy.
    const bool alt = keys & Qt::AltModifier;
    const double date = target.Date.Date;
    if (!alt && DatePartOf(date) < fRoster->StartDate())
        return {false, QStringLiteral("Cannot assign in look-back period")};
    if (!alt && !role->AvailableForEvent(event))
        return {false, QStringLiteral("Role not valid for this Event")};
    if (!alt && !role->Available(date))
        return {false, QStringLiteral("The role is not valid on ") + DateDisplay(date)};
    if (item.Source == dsGrid && DragOccupant()->PreAssigned)
        return {false, QStringLiteral("You cannot move a pre-assigned person")};
    // The target slot is created here if missing, even while only hovering.
    TTimeSlot* slot = SlotOf(target, true);
    if (slot == nullptr)
        return {false, QStringLiteral("Unexpected timeslot error")};
    if (slot->IsOccupant(person))
        return {false, QStringLiteral("Already an occupant of this timeslot")};
    // A comment is accepted as soon as it is not already in the cell; no availability, rule or
    // full-cell test applies to it.
    if (person->PersonType == ptComment)
        return {true, QString()};

    QString status;
    if (!alt) {
        if (!person->Available(slot->AsDateRec(), event, status))
            return {false, status};
        if (!slot->CanAddRelatedPersons(person, csAlways))
            return {false, QStringLiteral("\"Always Keep Together\" rule violation: ") + status};
        if (!slot->CanAddToRelatedRoles(person, csAlways))
            return {false,
                    QStringLiteral("\"Mandatory Compatible Roles\" rule violation ") + status};
    }
    const QString name = NameOf(person);
    // Occupants that the drop clears (Shift+Ctrl) or swaps out (Shift) make no place full.
    const bool shift = keys & Qt::ShiftModifier;
    const bool ctrl = keys & Qt::ControlModifier;
    // With Shift alone on a grid drag into a one-occupant cell, that occupant will be swapped out
    // and is not counted; with Shift+Ctrl only locked or pre-assigned occupants are counted.
    const TOccupant* swapped =
        item.Source == dsGrid && shift && !ctrl && slot->Occupants.size() == 1
            ? slot->Occupants.front().get()
            : nullptr;
    const QString full = FullCellWarning(slot, person, [&](const TOccupant& oc) {
        return shift && ctrl ? oc.Locked || oc.PreAssigned : &oc != swapped;
    });
    // With a member, Alt skips its event and slot availability (the reason comes from
    // ReasonNotAvailable), and exceeding usage only adds a warning to the accepted verdict.
    if (TRoleMember* rm = MemberFor(role, person, event, item.Member)) {
        if (!alt && (!rm->AvailableForEventRM(event) || !rm->AvailableRM(slot))) {
            const QString reason = rm->ReasonNotAvailable;
            return {false, reason.isEmpty()
                               ? QStringLiteral("not a valid Role Member for this event")
                               : reason};
        }
        if (rm->UsageExceededx(slot, 1))
            return {true, Joined(rm->UseFixedUsage()
                                     ? QStringLiteral("Warning: ") + name +
                                           QStringLiteral(" would exceed target")
                                     : QStringLiteral("Warning: ") + name +
                                           QStringLiteral("   would exceed personal target"),
                                 full)};
        return {true, full};
    }
    // Without any member, a drag from the people list is accepted with a note, Alt accepts
    // anything, and every other drag is refused.
    if (item.Source == dsPeople)
        return {true, Joined(QStringLiteral("Note: ") + name +
                                 QStringLiteral(" not a member of this role"),
                             full)};
    if (alt)
        return {true, full};
    return {false, QStringLiteral("not a valid Role Member for this event")};
}

TEditResult TScheduleEditor::Drop(const TDragItem& item, const TScheduleCell& target,
                                  Qt::KeyboardModifiers keys) {
    // The hover test is rerun, so nothing is placed that the hover would have refused; a refusal
    // changes nothing and returns its status.
    const TDropVerdict verdict = DragOver(item, target, keys);
    if (!verdict.Accepted)
        return {false, false, verdict.Status};
    TTimeSlot* slot = SlotOf(target, true);
    // Dropping an occupant back onto its own cell changes nothing; removing it first would
    // lose its flags, and a comment its very existence.
    if (item.Source == dsGrid && slot == fDragTimeSlot) {
        ClearSelection();
        return {false, false, verdict.Status};
    }
    const bool shift = keys & Qt::ShiftModifier;
    const bool ctrl = keys & Qt::ControlModifier;
    // Everything below is recorded as one history step, captioned Add from outside the grid, Copy
    // for Ctrl alone, otherwise Move.
    TStepScope step(Recorder());
    TTimeSlot* source = item.Source == dsGrid ? fDragTimeSlot : nullptr;
    // Mirrors the choice MoveFromGrid makes; here it only recaptions the step when the swapped
    // person really ended up in the source cell.
    TPerson* swap = source && shift && !ctrl && slot->Occupants.size() == 1 &&
                            slot->Occupants.front()->Person != item.Person
                        ? slot->Occupants.front()->Person
                        : nullptr;
    const QString name = NameOf(item.Person);
    step.Text = source == nullptr      ? QStringLiteral("Add ") + name
                : ctrl && !shift       ? QStringLiteral("Copy ") + name
                                       : QStringLiteral("Move ") + name;
    TManualEditScope manual;
    // A drop is made whole or not at all: when the person cannot be placed, whatever was
    // cleared or taken out on the way comes back.
    TScheduleCheckpoint checkpoint(*fRoster);
    TEditResult result;
    result.Status = verdict.Status;
    if (shift && ctrl) {
        // Shift+Ctrl clears the target before placing; Changed records whether the clear actually
        // removed anyone.
        const size_t before = slot->Occupants.size();
        slot->ClearOccupants();
        result.Changed = slot->Occupants.size() != before;
    }
    const TEditResult placed = item.Source == dsGrid ? MoveFromGrid(item.Person, slot, keys)
                                                     : AddToCell(slot, item.Person);
    ClearSelection();
    // On failure the checkpoint brings back those cleared or moved out, and only the refusal's
    // status is returned; the verdict's warnings are dropped.
    if (placed.Failed) {
        checkpoint.Restore();
        TEditResult refused;
        refused.Failed = true;
        refused.Status = placed.Status;
        return refused;
    }
    Merge(result, placed);
    if (swap && source->IsOccupant(swap))
        step.Text = QStringLiteral("Swap ") + name + QStringLiteral(" and ") + NameOf(swap);
    return Finish(result);
}

TEditResult TScheduleEditor::MoveFromGrid(TPerson* person, TTimeSlot* target,
                                          Qt::KeyboardModifiers keys) {
    // Ctrl alone copies, so the source keeps its occupant; otherwise the person leaves the source.
    TTimeSlot* source = fDragTimeSlot;
    const bool shift = keys & Qt::ShiftModifier;
    const bool ctrl = keys & Qt::ControlModifier;
    TPerson* swap = nullptr;
    if (shift && !ctrl && target->Occupants.size() == 1 &&
        target->Occupants.front()->Person != person)
        swap = target->Occupants.front()->Person;
    const bool copy = ctrl && !shift;
    TEditResult result;
    if (person->PersonType == ptComment) {
        // A comment goes in before it leaves, so that leaving its last cell does not delete it.
        const TEditResult placed = AddToCell(target, person);
        if (placed.Failed)
            return placed;
        Merge(result, placed);
        if (!copy)
            Merge(result, RemoveFromCell(source, person, keys));
    } else {
        // A non-comment leaves the source before being placed; a failed placement returns at once
        // with "Not moved: " and relies on Drop's checkpoint to put the source back.
        if (!copy)
            Merge(result, RemoveFromCell(source, person, keys));
        const TEditResult placed = AddToCell(target, person);
        if (placed.Failed) {
            TEditResult failed = placed;
            failed.Status = QStringLiteral("Not moved: ") + placed.Status;
            return failed;
        }
        Merge(result, placed);
    }
    // The swap is tried only after a successful placement, into the source cell the mover just
    // left.
    if (swap)
        Merge(result, SwapInto(source, swap, target, keys));
    return result;
}

TEditResult TScheduleEditor::SwapInto(TTimeSlot* source, TPerson* swap, TTimeSlot* target,
                                      Qt::KeyboardModifiers keys) {
    TEditResult result;
    TExplainScope explain;
    QString reason;
    // Availability in the source cell is tested in explain mode first; a refusal sets only the
    // status, so the completed move stands without a swap.
    if (!swap->Available(source->AsDateRec(), source->GetMyEvent(), reason)) {
        result.Status = reason;
        return result;
    }
    // The move stands either way; the swap is made whole or not at all.
    TScheduleCheckpoint checkpoint(*fRoster);
    TEditResult placed;
    // A comment goes into the source before leaving the target, for the same reason as in
    // MoveFromGrid; others leave the target first.
    if (swap->PersonType == ptComment) {
        placed = AddToCell(source, swap);
        if (!placed.Failed)
            Merge(placed, RemoveFromCell(target, swap, keys));
    } else {
        Merge(result, RemoveFromCell(target, swap, keys));
        placed = AddToCell(source, swap);
    }
    // The checkpoint taken here undoes only the swap; the result carries "Not swapped: " and is
    // not marked Failed, so Drop keeps the move.
    if (placed.Failed) {
        checkpoint.Restore();
        result = TEditResult();
        result.Status = QStringLiteral("Not swapped: ") + placed.Status;
        return result;
    }
    Merge(result, placed);
    return result;
}

TEditResult TScheduleEditor::DeleteSelected(Qt::KeyboardModifiers keys, TGridFormat format) {
    // Works on the current selection only; a stale selection gives no occupant and nothing is
    // removed.
    TOccupant* oc = DragOccupant();
    if (oc == nullptr || ReadOnly())
        return {};
    TTimeSlot* slot = fDragTimeSlot;
    if (!GuardEditEvent(*fRoster, slot->GetMyEvent()) || !GuardEditRole(*fRoster, fDragRole))
        return {};
    // A pre-assigned occupant is removed only in the names grid format with Alt held; that Alt
    // also reaches RemoveFromCell, so partners then stay.
    if (oc->PreAssigned && !(format == gfNames && (keys & Qt::AltModifier)))
        return {};
    TStepScope step(Recorder());
    step.Text = QStringLiteral("Remove ") + NameOf(oc->Person);
    const TEditResult result = RemoveFromCell(slot, oc->Person, keys);
    ClearSelection();
    return result;
}

TEditResult TScheduleEditor::ToggleSlotLock(TTimeSlot* slot) {
    // Each toggle records one step captioned by the state before it; cell and occupant toggles
    // report no change beyond the cell, while row, column and person toggles report BeyondCell.
    if (slot == nullptr || ReadOnly() || !slot->CanEdit())
        return {};
    TStepScope step(Recorder());
    step.Text = slot->GetLocked() ? QStringLiteral("Unlock Cell") : QStringLiteral("Lock Cell");
    slot->SetLocked(!slot->GetLocked());
    return Finish({true, false, QString()});
}

TEditResult TScheduleEditor::ToggleDateLock(double date) {
    if (ReadOnly())
        return {};
    TStepScope step(Recorder());
    step.Text = (fRoster->GetLocked(date) ? QStringLiteral("Unlock Row ")
                                          : QStringLiteral("Lock Row ")) +
                DateDisplay(date);
    fRoster->SetLocked(date, !fRoster->GetLocked(date));
    return Finish({true, true, QString()});
}

TEditResult TScheduleEditor::ToggleRoleLock(TRole* role) {
    if (role == nullptr || role->UnScheduled() || ReadOnly())
        return {};
    TStepScope step(Recorder());
    step.Text = (role->Locked() ? QStringLiteral("Unlock Column ")
                                : QStringLiteral("Lock Column ")) +
                role->Name();
    role->SetLocked(!role->Locked());
    return Finish({true, true, QString()});
}

TEditResult TScheduleEditor::ToggleOccupantLock(TOccupant* occupant) {
    if (occupant == nullptr || occupant->MyTimeSlot == nullptr || ReadOnly() ||
        !occupant->MyTimeSlot->CanEdit())
        return {};
    TStepScope step(Recorder());
    step.Text = (occupant->Locked ? QStringLiteral("Unlock ") : QStringLiteral("Lock ")) +
                NameOf(occupant->Person);
    occupant->Locked = !occupant->Locked;
    return Finish({true, false, QString()});
}

TEditResult TScheduleEditor::TogglePersonEnabled(TPerson* person) {
    if (person == nullptr || ReadOnly())
        return {};
    TStepScope step(Recorder());
    step.Text = (person->Enabled ? QStringLiteral("Lock ") : QStringLiteral("Unlock ")) +
                NameOf(person);
    // Disabling a person is captioned Lock and enabling Unlock.
    person->Enabled = !person->Enabled;
    return Finish({true, true, QString()});
}

TEditResult TScheduleEditor::ToggleDateLocks(const TDateArray& dates, bool periodOnly) {
    if (ReadOnly())
        return {};
    TStepScope step(Recorder());
    step.Text = QStringLiteral("Toggle Row locks");
    TEditResult result{false, true, QString()};
    // Each date flips on its own, so rows with mixed locks each change state; with periodOnly,
    // dates outside the scheduling period are skipped. Changed is set only if some date flipped.
    for (const TDateRec& rec : dates) {
        if (periodOnly && !fRoster->InSchedulingPeriod(rec.Date))
            continue;
        fRoster->SetLocked(rec.Date, !fRoster->GetLocked(rec.Date));
        result.Changed = true;
    }
    return Finish(result);
}

TEditResult TScheduleEditor::ToggleRoleLocks(const std::vector<TRole*>& roles) {
    TStepScope step(Recorder());
    step.Text = QStringLiteral("Toggle Column locks");
    TEditResult result{false, true, QString()};
    // Each role goes through ToggleRoleLock, which does its own read-only and unscheduled checks
    // and its own Finish, inside the outer step opened here.
    for (TRole* role : roles)
        Merge(result, ToggleRoleLock(role));
    return result;
}

TEditResult TScheduleEditor::SetActivity(TOccupant* occupant, TActivity* activity) {
    // Setting the activity it already has records no step and reports no change; a null activity
    // removes the status.
    if (occupant == nullptr || occupant->MyTimeSlot == nullptr || ReadOnly() ||
        !occupant->MyTimeSlot->CanEdit() || occupant->Activity == activity)
        return {};
    TStepScope step(Recorder());
    step.Text = activity ? QStringLiteral("Attendance ") + NameOf(occupant->Person) +
                               QStringLiteral(": ") + activity->Name()
                         : QStringLiteral("Remove attendance status ") + NameOf(occupant->Person);
    occupant->Activity = activity;
    return Finish({true, false, QString()});
}

QStringList TScheduleEditor::Candidates(const TScheduleCell& cell) {
    QStringList entries;
    try {
        TTimeSlot* slot = SlotOf(cell, false);
        // Offers only for an existing slot in a cell that may change; members without a person,
        // those already present and those unavailable for the slot are skipped.
        if (slot && MayChange(cell) && slot->CanEdit()) {
            for (TRoleMember* rm : cell.Role->RoleMembers->Items()) {
                TPerson* person = rm->Person();
                if (person == nullptr || slot->IsOccupant(person) || !rm->AvailableRM(slot))
                    continue;
                entries << NameOf(person) + UsageSuffix(rm, slot);
            }
        }
    } catch (const std::exception&) {
        ShowMessageBox(QStringLiteral("Some strange error in popup rountine. See support"),
                       mtError);
        entries.clear();
    }
    return SortedOrNone(entries);
}

QStringList TScheduleEditor::PersonCandidates(TPerson* person, const TDateRec& date) {
    QStringList entries;
    if (person == nullptr || ReadOnly())
        return SortedOrNone(entries);
    try {
        TDatePattern* event = fRoster->Pattern(date.Event);
        // True when none of the person's turns falls on the same day and event as the given date.
        const bool emptyCell =
            std::none_of(person->XTimeslots.begin(), person->XTimeslots.end(), [&](TTimeSlot* x) {
                return x->SlotDateKey() == SameDayKey(date.Date) && x->EventName == date.Event;
            });
        for (TRoleMember* rm : person->RoleMembership) {
            TRole* role = rm->MyRole();
            if (role == nullptr || !MayChange({role, date}))
                continue;
            TTimeSlot* slot = SlotOf({role, date}, false);
            if (slot && slot->IsOccupant(person))
                continue;
            // With no turn that day only event-level availability of member and role is tested;
            // otherwise the cell must exist and the member be available for it. The usage suffix
            // needs an existing slot.
            const bool fits = emptyCell
                                  ? rm->AvailableForEventRM(event) && role->AvailableForEvent(event)
                                  : slot && rm->AvailableRM(slot);
            if (fits)
                entries << role->CombinedName() + (slot ? UsageSuffix(rm, slot) : QString());
        }
    } catch (const std::exception&) {
        ShowMessageBox(QStringLiteral("Some strange error in popup rountine. See support"),
                       mtError);
        entries.clear();
    }
    return SortedOrNone(entries);
}

TEditResult TScheduleEditor::PlaceCandidate(const TScheduleCell& cell, const QString& entry) {
    if (fRoster == nullptr || entry == kNoneAvailable || !MayChange(cell))
        return {};
    // The entry's suffix is stripped and the rest matched as a grid-formatted name; an unknown
    // name does nothing.
    TPerson* person = fRoster->Personnel->FindFormatted(WithoutSuffix(entry), GridNames());
    if (person == nullptr)
        return {};
    TStepScope step(Recorder());
    step.Text = QStringLiteral("Add ") + NameOf(person);
    TExplainScope explain;
    TTimeSlot* slot = SlotOf(cell, true);
    // The menu offers every member who may serve, full cell or not: the user hears of it.
    const QString full = FullCellWarning(slot, person);
    TEditResult result = AddToCell(slot, person);
    if (result.Changed)
        result.Status = Joined(result.Status, full);
    return result;
}

TEditResult TScheduleEditor::PlacePersonCandidate(TPerson* person, const TDateRec& date,
                                                  const QString& entry) {
    if (person == nullptr || entry == kNoneAvailable)
        return {};
    const QString name = WithoutSuffix(entry);
    // The first membership whose role's combined name matches and whose cell may change is used,
    // and that member is passed to AddToCell directly.
    for (TRoleMember* rm : person->RoleMembership) {
        TRole* role = rm->MyRole();
        if (role == nullptr || role->CombinedName() != name || !MayChange({role, date}))
            continue;
        TStepScope step(Recorder());
        step.Text = QStringLiteral("Add ") + NameOf(person);
        TExplainScope explain;
        TTimeSlot* slot = SlotOf({role, date}, true);
        const QString full = FullCellWarning(slot, person);
        TEditResult result = AddToCell(slot, person, rm);
        if (result.Changed)
            result.Status = Joined(result.Status, full);
        return result;
    }
    return {};
}

QStringList TScheduleEditor::CommentTexts() const {
    QStringList texts;
    if (fRoster == nullptr)
        return texts;
    // A comment's text is its person's family name; equal texts appear once, sorted without regard
    // to case.
    for (const TPerson* person : fRoster->Personnel->Items()) {
        if (person->PersonType == ptComment)
            texts << person->FamilyName();
    }
    texts.removeDuplicates();
    texts.sort(Qt::CaseInsensitive);
    return texts;
}

TPerson* TScheduleEditor::PersonNamed(const QString& name) const {
    TPerson* comment = nullptr;
    // Matches on the grid-formatted name or ViewName; a non-comment match returns at once,
    // otherwise the first matching comment is kept. Needs a roster.
    for (TPerson* person : fRoster->Personnel->Items()) {
        if (NameOf(person) != name && person->ViewName() != name)
            continue;
        if (person->PersonType != ptComment)
            return person;
        if (comment == nullptr)
            comment = person;
    }
    return comment;
}

TEditResult TScheduleEditor::PlaceNamedOrNewComment(TTimeSlot* slot, const QString& text) {
    TPerson* person = PersonNamed(text);
    const bool created = person == nullptr;
    // A new comment person is made only when nothing matches, and deleted again when placing it
    // changed nothing, so a refused comment leaves no orphan.
    if (created)
        person = fRoster->Personnel->AddPerson(text, ptComment);
    TEditResult result = AddToCell(slot, person);
    if (created && !result.Changed)
        fRoster->DeletePerson(person);
    return result;
}

TEditResult TScheduleEditor::ApplyComment(const TScheduleCell& cell, TPerson* editing,
                                          const QString& text) {
    const QString trimmed = text.trimmed();
    TTimeSlot* slot = SlotOf(cell, false);
    if (trimmed.isEmpty() || slot == nullptr || !MayChange(cell))
        return {};
    TStepScope step(Recorder());
    step.Text = QStringLiteral("Comment ") + trimmed;
    // Without an edited comment that sits in this cell, the text is placed as a named person or
    // new comment; unchanged text does nothing.
    if (editing == nullptr || editing->PersonType != ptComment || !slot->IsOccupant(editing))
        return PlaceNamedOrNewComment(slot, trimmed);
    if (editing->FamilyName() == trimmed)
        return {};
    TManualEditScope manual;
    TEditResult result;
    TPerson* named = PersonNamed(trimmed);
    if (named && named != editing) {
        // Another person, or a comment that already has this text: it takes the comment's
        // place rather than leaving two comments of one text. It goes in first: a comment
        // that left its last cell for someone who could not come would be gone for nothing.
        if (!slot->IsOccupant(named)) {
            const TEditResult placed = AddToCell(slot, named);
            if (placed.Failed)
                return placed;
            Merge(result, placed);
        }
        Merge(result, RemoveFromCell(slot, editing, Qt::NoModifier));
    } else if (editing->XTimeslots.size() < 2) {
        editing->SetComment(trimmed);
        fRoster->Personnel->MarkChanged();
        result.Changed = true;
    } else {
        // A comment shown in several cells leaves only this one, so the others keep the old text;
        // e.g. "Late" in three cells edited here to "Early" leaves two cells with "Late".
        Merge(result, RemoveFromCell(slot, editing, Qt::NoModifier));
        Merge(result, PlaceNamedOrNewComment(slot, trimmed));
    }
    return Finish(result);
}
