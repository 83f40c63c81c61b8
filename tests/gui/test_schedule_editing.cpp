/*
 * Checks the schedule editor and the grid that drives it. Each test shapes the fixture's roster,
 * with its reader and usher roles and people such as ann and cat, through helpers like Place, Cell
 * and Member. It then calls the editor's DragOver, Drop, AddToCell, RemoveFromCell, ApplyComment
 * and lock methods and inspects occupants, statuses and flags. A refused or undone edit must leave
 * roster.Snapshot() unchanged, and table-driven tests call SetUp and TearDown per case so each
 * case starts from the fixture's own state. ScheduleGridEditingTest adds a TScheduleGrid and sends
 * real mouse, key, drag and help events to its viewport and headers, and the last test checks
 * FitColumnWidths on plain numbers.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

#include "app/gui/comment_editor.h"
#include "app/gui/drag_data.h"
#include "app/gui/people_panel.h"
#include "app/gui/roles_panel.h"
#include "app/gui/schedule_editing.h"
#include "app/gui/schedule_grid.h"
#include "document/credentials.h"
#include "document/security.h"
#include "domain/association.h"
#include "domain/role_group.h"
#include "engine/selection.h"
#include "tests/gui/schedule_editing_fixture.h"

namespace {

TEST_F(ScheduleEditingTest, DropsFromTheMembersAndPeopleViewsPlaceThePerson) {
    // A members-list item carries the role member, so the placed occupant records that member and
    // the slot is added to Cat's XTimeslots.
    TEditResult result =
        editor.Drop({dsRoleMembers, cat, Member(reader, cat)}, Cell(reader, 3), Qt::NoModifier);
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(Occupants(reader, 3), People{cat});
    EXPECT_EQ(cat->XTimeslots, std::vector<TTimeSlot*>{SlotAt(reader, 3)});
    EXPECT_EQ(SlotAt(reader, 3)->FindOccupant(cat)->RoleMember, Member(reader, cat));

    // Someone who is not a member is taken from the people list, with a note.
    const TDropVerdict verdict = editor.DragOver({dsPeople, eve, nullptr}, Cell(reader, 4), {});
    // Eve is not a reader member, yet the drop is accepted; the status is a note, not a refusal.
    EXPECT_TRUE(verdict.Accepted);
    EXPECT_EQ(verdict.Status, QStringLiteral("Note: Evans, Eve not a member of this role"));
    EXPECT_TRUE(editor.Drop({dsPeople, eve, nullptr}, Cell(reader, 4), {}).Changed);
    EXPECT_EQ(Occupants(reader, 4), People{eve});
    // A people-list item has no member, so the new occupant's RoleMember stays null.
    EXPECT_EQ(SlotAt(reader, 4)->FindOccupant(eve)->RoleMember, nullptr);
}

// Real drag enter, move and drop events go to the grid's viewport, so the grid itself must decode
// the mime data, find the cell under the point and pass the work to its editor.
TEST_F(ScheduleEditingTest, ADropEventOnTheGridGoesThroughTheEditor) {
    TScheduleGrid grid;
    grid.resize(900, 700);
    grid.SetRoster(&roster);
    QSignalSpy status(&grid, &TScheduleGrid::StatusMessage);
    QSignalSpy changed(&grid, &TScheduleGrid::ScheduleChanged);
    const TScheduleModel* model = grid.Model();
    // The model's rows are dates; the row is matched by SameDayKey because the model's date and
    // the fixture's cell date are compared by day, not by exact value.
    int row = -1;
    for (int i = 0; i < model->DateCount(); ++i)
        if (SameDayKey(model->DateAt(i).Date) == SameDayKey(Cell(reader, 5).Date.Date))
            row = i;
    ASSERT_GE(row, 0);
    // The drop point is taken from column 0, so that column must be the reader role for the drop
    // to land in the reader cell.
    ASSERT_EQ(model->RoleAt(0), reader);
    // Scrolling first keeps the cell's visual rectangle, and so the drop point, inside the visible
    // viewport.
    grid.scrollTo(model->index(row, 0));
    const QPoint pos = grid.visualRect(model->index(row, 0)).center();

    // The mime data is built the same way the drag sources build it, so the grid decodes a genuine
    // item.
    std::unique_ptr<QMimeData> data(NewDragMimeData({dsPeople, dan, nullptr}));
    QDragEnterEvent enter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &drop);
    // After the drop the model's display text for the cell is expected to show Dan's surname, and
    // ScheduleChanged fires exactly once.
    EXPECT_EQ(Occupants(reader, 5), People{dan});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(grid.Model()->index(row, 0).data().toString().contains(QStringLiteral("Dunn")));

    // The same drop again is refused with the reason in the status bar.
    QDragEnterEvent reenter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &reenter);
    QDragMoveEvent again(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &again);
    // Dan already occupies the cell, so the move is refused and the grid emits the editor's reason
    // as its latest StatusMessage.
    EXPECT_FALSE(again.isAccepted());
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(),
              QStringLiteral("Already an occupant of this timeslot"));

    // Data from another process is not ours to read.
    QMimeData foreign;
    // Arbitrary bytes under kScheduleDragMime decode to an empty optional rather than to an item.
    foreign.setData(kScheduleDragMime, QByteArray("junk"));
    EXPECT_FALSE(DragItemFrom(&foreign).has_value());
}

// One refusal case. setUp changes the fixture so the drop must fail, item and target are callables
// run only after SetUp and setUp so they read the current fixture pointers, and status is the
// exact text expected or, with partial set, its fixed part.
struct TRefusal {
    const char* name;
    std::function<void()> setUp;
    std::function<TDragItem()> item;
    std::function<TScheduleCell()> target;
    QString status;
    // Only part of the status is fixed (the rest is the core's reason).
    bool partial = false;
};

TEST_F(ScheduleEditingTest, RefusedDropsLeaveTheScheduleAloneAndSayWhy) {
    // The person is given as a pointer to a fixture member and read through this when the callable
    // runs, after SetUp has rebuilt the fixture, not when the table is built.
    auto fromPeople = [this](TPerson* ScheduleEditingTest::*p) {
        return [this, p] { return TDragItem{dsPeople, this->*p, nullptr}; };
    };
    // Same deferral for the target cell: the reader cell of the given day is looked up only when
    // the case runs.
    auto readerDay = [this](int day) { return [this, day] { return Cell(reader, day); }; };
    const std::vector<TRefusal> cases = {
        {"role not editable", [this] { reader->FCanEdit = false; },
         fromPeople(&ScheduleEditingTest::cat), readerDay(3),
         QStringLiteral("You are not authorize to change this role")},
        {"event not editable", [this] { service->FCanEdit = false; },
         fromPeople(&ScheduleEditingTest::cat), readerDay(3),
         QStringLiteral("Cannot assign to \"Unscheduled\" role")},
        {"look-back", [this] { StartOn(10); }, fromPeople(&ScheduleEditingTest::cat), readerDay(5),
         QStringLiteral("Cannot assign in look-back period")},
        {"role not for the event",
         [this] {
             // Adding a valid event for the usher role other than the one the fixture's cells use
             // leads to the "Role not valid for this Event" refusal for the usher cell on day 3.
             TValidRoleEvent entry;
             entry.Event = DailyEvent(QStringLiteral("Vespers"), 18, 1);
             entry.MaxRequired = 1;
             usher->AddValidEvent(&entry);
         },
         fromPeople(&ScheduleEditingTest::eve), [this] { return Cell(usher, 3); },
         QStringLiteral("Role not valid for this Event")},
        {"pre-assigned",
         [this] {
             // Ann is pre-assigned on day 4 and selected there as the drag source, so dragging her
             // within the grid to day 6 is refused.
             Place(reader, 4, ann)->PreAssigned = true;
             editor.Select(Cell(reader, 4), ann);
         },
         [this] {
             return TDragItem{dsGrid, ann, nullptr};
         },
         readerDay(6), QStringLiteral("You cannot move a pre-assigned person")},
        {"already there", [this] { Place(reader, 6, bob); }, fromPeople(&ScheduleEditingTest::bob),
         readerDay(6), QStringLiteral("Already an occupant of this timeslot")},
        {"serving elsewhere", [this] { Place(usher, 7, bob); },
         fromPeople(&ScheduleEditingTest::bob), readerDay(7), QString(), true},
        {"partner cannot come",
         [this] {
             // Ann must always serve with Eve, and Cat is placed in the usher cell on day 8 before
             // Ann is dropped in the reader cell that day.
             Associate(ann, eve, csAlways);
             Place(usher, 8, cat);
         },
         fromPeople(&ScheduleEditingTest::ann), readerDay(8),
         QStringLiteral("\"Always Keep Together\" rule violation: ")},
        {"member not started", [this] { Member(reader, dan)->StartDate = Day(2024, 6, 20); },
         fromPeople(&ScheduleEditingTest::dan), readerDay(9),
         QStringLiteral("Not started in role \"Reader\""), true},
        {"not a member of the target role", nullptr,
         [this] {
             // Eve's member entry belongs to the usher role, so dropping it on a reader cell is
             // refused even though this case has no setUp.
             return TDragItem{dsRoleMembers, eve, Member(usher, eve)};
         },
         readerDay(9), QStringLiteral("not a valid Role Member for this event")},
    };
    // Each case resets the fixture by calling SetUp itself and closes with TearDown, so one case's
    // changes cannot leak into the next.
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.setUp)
            c.setUp();
        // The snapshot taken before DragOver and Drop is compared after them, showing a refused
        // drop changed nothing in the roster.
        const QString before = roster.Snapshot();
        const TDragItem item = c.item();
        const TScheduleCell target = c.target();
        // Both DragOver and Drop run for every case, so each refusal is checked at the hover stage
        // and again at the drop stage.
        const TDropVerdict verdict = editor.DragOver(item, target, Qt::NoModifier);
        EXPECT_FALSE(verdict.Accepted);
        // A partial status must contain the fixed text and be strictly longer, since the core's
        // own reason follows it.
        if (c.partial)
            EXPECT_TRUE(verdict.Status.contains(c.status) &&
                        verdict.Status.size() > c.status.size())
                << verdict.Status.toStdString();
        else
            EXPECT_EQ(verdict.Status, c.status);
        const TEditResult result = editor.Drop(item, target, Qt::NoModifier);
        EXPECT_FALSE(result.Changed);
        // Drop is expected to return word for word the status DragOver gave for the same item and
        // target.
        EXPECT_EQ(result.Status, verdict.Status);
        EXPECT_EQ(roster.Snapshot(), before);
        TearDown();
    }
}

TEST_F(ScheduleEditingTest, AltSkipsTheDateAndMemberTestsButNotTheOccupantOnes) {
    // Starting on day 10 puts day 5 in the look-back period, and Eve's entry is a usher
    // membership, so without Alt the drop is refused on both counts.
    StartOn(10);
    const TDragItem eveFromMembers{dsRoleMembers, eve, Member(usher, eve)};
    EXPECT_FALSE(editor.DragOver(eveFromMembers, Cell(reader, 5), {}).Accepted);
    EXPECT_TRUE(editor.DragOver(eveFromMembers, Cell(reader, 5), Qt::AltModifier).Accepted);
    // With Alt the date and member tests are skipped and Eve is placed.
    EXPECT_TRUE(editor.Drop(eveFromMembers, Cell(reader, 5), Qt::AltModifier).Changed);
    EXPECT_EQ(Occupants(reader, 5), People{eve});
    // A second drop with Alt still runs the occupant checks and is refused as a duplicate.
    EXPECT_EQ(editor.DragOver(eveFromMembers, Cell(reader, 5), Qt::AltModifier).Status,
              QStringLiteral("Already an occupant of this timeslot"));
}

TEST_F(ScheduleEditingTest, AMemberOverTargetIsTakenWithAWarning) {
    // A usage target of 0 means any placement exceeds it, and that is accepted with a warning
    // rather than refused.
    Member(reader, cat)->UsageTarget->Target = 0;
    const TDropVerdict verdict =
        editor.DragOver({dsRoleMembers, cat, Member(reader, cat)}, Cell(reader, 3), {});
    EXPECT_TRUE(verdict.Accepted);
    EXPECT_EQ(verdict.Status, QStringLiteral("Warning: Cole, Cat   would exceed personal target"));
}

TEST_F(ScheduleEditingTest, MovingCopyingAndSwappingWithinTheGrid) {
    Place(reader, 10, cat);
    editor.Select(Cell(reader, 10), cat);
    // Ctrl copies: Cat stays on day 10 and also appears on day 11.
    EXPECT_TRUE(editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 11), Qt::ControlModifier).Changed);
    EXPECT_EQ(Occupants(reader, 10), People{cat}) << "Ctrl copies";
    EXPECT_EQ(Occupants(reader, 11), People{cat});
    // DragPerson reports the current selection; every drop clears it, so each later drop selects
    // again first.
    EXPECT_EQ(editor.DragPerson(), nullptr) << "a drop clears the selection";

    editor.Select(Cell(reader, 11), cat);
    EXPECT_TRUE(editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 12), Qt::NoModifier).Changed);
    EXPECT_EQ(Occupants(reader, 11), People{}) << "a plain drop moves";
    EXPECT_EQ(Occupants(reader, 12), People{cat});

    // Shift swaps with the one occupant of the target when that one can serve at the source.
    Place(reader, 13, dan);
    editor.Select(Cell(reader, 12), cat);
    // Cat is the mover and Dan the one occupant of day 13, so Shift sends Dan back to day 12 and
    // the status is empty because nothing failed.
    TEditResult result = editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 13), Qt::ShiftModifier);
    EXPECT_EQ(Occupants(reader, 12), People{dan});
    EXPECT_EQ(Occupants(reader, 13), People{cat});
    EXPECT_TRUE(result.Status.isEmpty());

    // Dan cannot serve on the 13th: Cat moves, Dan stays, and the reason is shown.
    Absent(dan, 13);
    editor.Select(Cell(reader, 13), cat);
    result = editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 12), Qt::ShiftModifier);
    // Dan stays on day 12 and Cat is placed after him in the cell's order.
    EXPECT_EQ(Occupants(reader, 12), (People{dan, cat}));
    EXPECT_EQ(Occupants(reader, 13), People{});
    EXPECT_TRUE(result.Changed);
    EXPECT_FALSE(result.Status.isEmpty()) << "Dan is away on the 13th";
}

// Ann reads on the 10th, locked, reminded and marked present, beside a comment; Eve, who must
// always serve with her, ushers. A move that cannot place Ann takes nothing away.
TEST_F(ScheduleEditingTest, AMoveIsMadeWholeOrNotAtAll) {
    // targetRole is a pointer to a fixture member, read through this only after SetUp has rebuilt
    // the roles for the case.
    struct TCase {
        const char* name;
        std::function<void()> setUp;
        TRole* ScheduleEditingTest::*targetRole;
        int targetDay;
        Qt::KeyboardModifiers keys;
        // Empty: the move is made.
        QString status;
    };
    // The same partner refusal is expected with Alt and without it, since Alt does not skip the
    // keep-together check.
    const QString partnerStuck =
        QStringLiteral("Not moved: \"Always Keep Together\" rule violation: a partner of Smith, "
                       "Ann cannot be placed alongside");
    const std::vector<TCase> cases = {
        {"disabled member, Alt", [this] { Member(reader, ann)->Enabled = false; },
         &ScheduleEditingTest::reader, 11, Qt::AltModifier,
         QStringLiteral("Not moved: Smith, Ann is a disabled member of \"Reader\"")},
        {"no place for the partner, Alt", [this] { Place(usher, 11, bob); },
         &ScheduleEditingTest::reader, 11, Qt::AltModifier, partnerStuck},
        // Eve leaves with Ann, and Ann then takes the one place Eve could have come back to.
        {"the partner's own place, plain", nullptr, &ScheduleEditingTest::usher, 10, Qt::NoModifier,
         partnerStuck},
        {"the partner comes along", nullptr, &ScheduleEditingTest::reader, 11, Qt::NoModifier,
         QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A Present activity, a lock, a reminder and a comment are set around Ann's turn so the
        // failure branch can check each is as it was.
        TActivity* present = roster.Activities->AddItem(0);
        present->SetName(QStringLiteral("Present"));
        // The comment is placed before Ann, so the cell's order is comment then Ann, which the
        // failure branch expects to find again.
        editor.ApplyComment(Cell(reader, 10), nullptr, QStringLiteral("Bring candles"));
        TPerson* candles = CommentIn(reader, 10);
        TOccupant* oc = Place(reader, 10, ann);
        oc->Locked = oc->Reminded = true;
        oc->Activity = present;
        Associate(ann, eve, csAlways);
        Place(usher, 10, eve);
        if (c.setUp)
            c.setUp();
        const QString before = roster.Snapshot();
        // Ann's turns and her reader membership's usage count are saved so a failed move can be
        // shown to have left her history untouched.
        const std::vector<TTimeSlot*> turns = ann->XTimeslots.Slots();
        const int count = Member(reader, ann)->UsageTarget->Usage.AllCount();

        editor.Select(Cell(reader, 10), ann);
        const TEditResult result =
            editor.Drop({dsGrid, ann, nullptr}, Cell(this->*c.targetRole, c.targetDay), c.keys);
        if (c.status.isEmpty()) {
            EXPECT_TRUE(result.Changed);
            // On success Eve follows Ann from usher day 10 to usher day 11, and only the comment
            // stays on reader day 10.
            EXPECT_EQ(Occupants(reader, 10), People{candles});
            EXPECT_EQ(Occupants(usher, 10), People{});
            EXPECT_EQ(Occupants(reader, 11), People{ann});
            EXPECT_EQ(Occupants(usher, 11), People{eve});
        } else {
            EXPECT_FALSE(result.Changed);
            EXPECT_EQ(result.Status, c.status);
            EXPECT_EQ(roster.Snapshot(), before);
            // After a failed move Ann is back in her cell after the comment, in her original place
            // in the order.
            EXPECT_EQ(Occupants(reader, 10), (People{candles, ann}));
            // FindOccupant gives null if Ann is missing; the Occupants check above already fails
            // then, so her flags are checked only when she is found.
            if (const TOccupant* back = SlotAt(reader, 10)->FindOccupant(ann)) {
                EXPECT_TRUE(back->Locked && back->Reminded && !back->PreAssigned);
                EXPECT_EQ(back->Activity, present);
            }
            EXPECT_EQ(Occupants(usher, 10), People{eve});
            // XTimeslots and the usage count must match the values saved before the drop, so no
            // turn is lost or counted twice.
            EXPECT_EQ(ann->XTimeslots, turns);
            EXPECT_EQ(Member(reader, ann)->UsageTarget->Usage.AllCount(), count);
        }
        TearDown();
    }
}

// The one occupant swapped out of the target goes to the source or stays where it was.
TEST_F(ScheduleEditingTest, ASwapIsMadeWholeOrNotAtAll) {
    Place(reader, 12, cat);
    // Dan is locked on day 13 and his reader membership disabled, so he cannot be swapped back to
    // day 12 while Cat's move goes ahead.
    Place(reader, 13, dan)->Locked = true;
    Member(reader, dan)->Enabled = false;
    editor.Select(Cell(reader, 12), cat);
    TEditResult result = editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 13), Qt::ShiftModifier);
    EXPECT_TRUE(result.Changed) << "the move itself stands";
    EXPECT_EQ(Occupants(reader, 12), People{});
    EXPECT_EQ(Occupants(reader, 13), (People{dan, cat}));
    // Dan keeps his lock after the failed swap, showing he was never taken out of his cell.
    EXPECT_TRUE(SlotAt(reader, 13)->FindOccupant(dan)->Locked);
    EXPECT_EQ(result.Status,
              QStringLiteral("Not swapped: Dunn, Dan is a disabled member of \"Reader\""));

    // A comment alone in its cell is swapped without being lost on the way.
    editor.ApplyComment(Cell(reader, 15), nullptr, QStringLiteral("Choir away"));
    TPerson* comment = CommentIn(reader, 15);
    Place(reader, 14, cat);
    editor.Select(Cell(reader, 14), cat);
    EXPECT_TRUE(editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 15), Qt::ShiftModifier).Changed);
    EXPECT_EQ(Occupants(reader, 14), People{comment});
    EXPECT_EQ(Occupants(reader, 15), People{cat});
    // A comment's text is its FamilyName, so the same text and pointer on day 14 show the comment
    // itself moved, not a copy.
    EXPECT_EQ(comment->FamilyName(), QStringLiteral("Choir away"));
}

TEST_F(ScheduleEditingTest, ShiftCtrlClearsTheTargetFirstButKeepsLockedOccupants) {
    // Ann and a locked Bob fill day 15; Shift+Ctrl clears Ann, keeps Bob, and moves Cat in after
    // him, leaving day 16 empty.
    Place(reader, 15, ann);
    Place(reader, 15, bob)->Locked = true;
    Place(reader, 16, cat);
    editor.Select(Cell(reader, 16), cat);
    editor.Drop({dsGrid, cat, nullptr}, Cell(reader, 15), Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Occupants(reader, 15), (People{bob, cat}));
    EXPECT_EQ(Occupants(reader, 16), People{});
}

TEST_F(ScheduleEditingTest, PlacingAndRemovingFollowTheAlwaysTogetherRule) {
    // With an always-together link, AddToCell also puts Bob in the usher cell of the same day and
    // reports BeyondCell, since a cell other than the target changed.
    Associate(ann, bob, csAlways);
    TEditResult result = editor.AddToCell(SlotAt(reader, 14), ann);
    EXPECT_EQ(Occupants(reader, 14), People{ann});
    EXPECT_EQ(Occupants(usher, 14), People{bob}) << "the partner comes along";
    EXPECT_TRUE(result.BeyondCell);

    // Alt removes only Ann, leaving her partner in the usher cell.
    editor.RemoveFromCell(SlotAt(reader, 14), ann, Qt::AltModifier);
    EXPECT_EQ(Occupants(reader, 14), People{});
    EXPECT_EQ(Occupants(usher, 14), People{bob}) << "Alt leaves the partner";

    editor.AddToCell(SlotAt(reader, 14), ann);
    // Without Alt, removing Ann also takes Bob out of the usher cell, which is reported as
    // BeyondCell.
    result = editor.RemoveFromCell(SlotAt(reader, 14), ann, Qt::NoModifier);
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(result.BeyondCell);
    EXPECT_EQ(Occupants(usher, 14), People{}) << "the partner goes too";

    // With ManualEnforcePrefs off, adding Ann places her alone and nothing beyond her cell
    // changes.
    GlobalSettings().ManualEnforcePrefs = false;
    result = editor.AddToCell(SlotAt(reader, 15), ann);
    EXPECT_FALSE(result.BeyondCell);
    EXPECT_EQ(Occupants(usher, 15), People{}) << "without the setting nobody comes along";
}

TEST_F(ScheduleEditingTest, EditsRunInManualModeAndResetTheCachedScore) {
    // A strong link between Ann and Bob, both on day 3, gives a nonzero constraint score before
    // the edit.
    Associate(ann, bob, csStrong);
    Place(reader, 3, ann);
    Place(usher, 3, bob);
    // The date is locked, yet DeleteSelected still removes Ann: a date lock does not block a
    // manual delete.
    roster.SetLocked(SlotAt(reader, 3)->SlotDate(), true);
    ASSERT_NE(roster.GetConstraintScore(), 0);
    editor.Select(Cell(reader, 3), ann);
    EXPECT_TRUE(editor.DeleteSelected(Qt::NoModifier).Changed) << "a locked date does not block";
    EXPECT_EQ(Occupants(reader, 3), People{});
    // Manual edit mode is off again once the edit returns, and the cached score reads 0 after the
    // edit.
    EXPECT_FALSE(ManualEditMode());
    EXPECT_EQ(roster.ConstraintScore(), 0);
}

TEST_F(ScheduleEditingTest, DeleteRemovesAPreassignedOccupantOnlyWithAlt) {
    Place(reader, 4, ann)->PreAssigned = true;
    editor.Select(Cell(reader, 4), ann);
    // Ann is pre-assigned, so a plain delete changes nothing and only Alt removes her.
    EXPECT_FALSE(editor.DeleteSelected(Qt::NoModifier).Changed);
    EXPECT_EQ(Occupants(reader, 4), People{ann});
    EXPECT_TRUE(editor.DeleteSelected(Qt::AltModifier).Changed);
    EXPECT_EQ(Occupants(reader, 4), People{});
}

TEST_F(ScheduleEditingTest, DeleteIsRefusedForAnEventOrRoleTheLoginMayNotEdit) {
    // Security is on and the current login points at an empty credentials object; each pair
    // forbids either the event or the role.
    roster.SecurityEnabled = true;
    TCredentials credentials;
    CurrentLogin().Credentials = &credentials;
    Place(reader, 4, ann);
    for (auto [forbid, text] :
         {std::pair{std::function<void()>([this] { service->FCanEdit = false; }),
                    QStringLiteral("You are not authorised to edit this event")},
          std::pair{std::function<void()>([this] { reader->FCanEdit = false; }),
                    QStringLiteral("You are not authorised to edit this role")}}) {
        // Both flags are set back to true before each pair so only the one forbid clears applies.
        service->FCanEdit = reader->FCanEdit = true;
        forbid();
        ui.shown.clear();
        editor.Select(Cell(reader, 4), ann);
        EXPECT_FALSE(editor.DeleteSelected(Qt::NoModifier).Changed);
        // The refusal is shown through the fixture's ui stub exactly once, with the event or role
        // wording, and Ann stays in her cell.
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown.front().text, text);
        EXPECT_EQ(Occupants(reader, 4), People{ann});
    }
    // The login is reset here because it points at credentials that live only in this test's
    // scope.
    CurrentLogin() = {};
}

TEST_F(ScheduleEditingTest, AReadOnlyRosterTakesNoEdits) {
    // With ReadOnlySwitch set, dragging, adding, locking a slot and commenting all report no
    // change and the cell stays empty.
    roster.ReadOnlySwitch = true;
    EXPECT_FALSE(editor.DragOver({dsPeople, cat, nullptr}, Cell(reader, 3), {}).Accepted);
    EXPECT_FALSE(editor.AddToCell(SlotAt(reader, 3), cat).Changed);
    EXPECT_FALSE(editor.ToggleSlotLock(SlotAt(reader, 3)).Changed);
    EXPECT_FALSE(editor.ApplyComment(Cell(reader, 3), nullptr, QStringLiteral("x")).Changed);
    EXPECT_EQ(Occupants(reader, 3), People{});
}

TEST_F(ScheduleEditingTest, CommentsAddedEditedAndReplaced) {
    for (int day : {15, 16, 17})
        editor.ApplyComment(Cell(reader, day), nullptr, QStringLiteral("  Bring candles "));
    TPerson* candles = CommentIn(reader, 15);
    ASSERT_NE(candles, nullptr);
    EXPECT_EQ(candles->FamilyName(), QStringLiteral("Bring candles"));
    EXPECT_EQ(CommentIn(reader, 16), candles);
    EXPECT_EQ(CommentIn(reader, 17), candles);
    // CommentTexts lists each comment text once, however many cells use it.
    EXPECT_EQ(editor.CommentTexts(), QStringList{QStringLiteral("Bring candles")});

    // Used in three cells and edited in one: a new comment there, the others keep the text.
    editor.ApplyComment(Cell(reader, 16), candles, QStringLiteral("Bring flowers"));
    TPerson* flowers = CommentIn(reader, 16);
    ASSERT_NE(flowers, nullptr);
    EXPECT_NE(flowers, candles);
    EXPECT_EQ(flowers->FamilyName(), QStringLiteral("Bring flowers"));
    EXPECT_EQ(CommentIn(reader, 15), candles);
    EXPECT_EQ(CommentIn(reader, 17), candles);
    EXPECT_EQ(candles->FamilyName(), QStringLiteral("Bring candles"));

    // Used once: changed in place.
    editor.ApplyComment(Cell(reader, 16), flowers, QStringLiteral("Bring lilies"));
    // Flowers was used only on day 16, so editing it changes that comment in place and keeps the
    // same pointer.
    EXPECT_EQ(CommentIn(reader, 16), flowers);
    EXPECT_EQ(flowers->FamilyName(), QStringLiteral("Bring lilies"));

    // A person's name puts the person in the comment's place; the unused comment goes.
    const int people = roster.Personnel->Count();
    editor.ApplyComment(Cell(reader, 16), flowers, QStringLiteral("Cole, Cat"));
    EXPECT_EQ(Occupants(reader, 16), People{cat});
    // The person count drops by one, showing the displaced comment was deleted, not just taken out
    // of the cell.
    EXPECT_EQ(roster.Personnel->Count(), people - 1);

    // An empty text does nothing.
    EXPECT_FALSE(editor.ApplyComment(Cell(reader, 18), nullptr, QStringLiteral("   ")).Changed);
    EXPECT_EQ(Occupants(reader, 18), People{});
}

// Naming a person who cannot be placed keeps the comment rather than losing both.
TEST_F(ScheduleEditingTest, ACommentStaysWhenThePersonNamedCannotTakeItsPlace) {
    editor.ApplyComment(Cell(reader, 15), nullptr, QStringLiteral("Choir away"));
    TPerson* comment = CommentIn(reader, 15);
    // Cat's reader membership is disabled, so replacing the comment with her fails with the
    // disabled-member reason, and the comment keeps its cell and text.
    Member(reader, cat)->Enabled = false;
    const TEditResult result =
        editor.ApplyComment(Cell(reader, 15), comment, QStringLiteral("Cole, Cat"));
    EXPECT_FALSE(result.Changed);
    EXPECT_EQ(result.Status, QStringLiteral("Cole, Cat is a disabled member of \"Reader\""));
    EXPECT_EQ(Occupants(reader, 15), People{comment});
    EXPECT_EQ(comment->FamilyName(), QStringLiteral("Choir away"));
}

TEST_F(ScheduleEditingTest, RemovingACommentFromItsLastCellDeletesIt) {
    editor.ApplyComment(Cell(reader, 15), nullptr, QStringLiteral("Choir away"));
    editor.ApplyComment(Cell(reader, 16), nullptr, QStringLiteral("Choir away"));
    TPerson* comment = CommentIn(reader, 15);
    const int people = roster.Personnel->Count();
    // The comment is in two cells; removing it from the first keeps the comment person, and
    // removing it from the second, its last cell, deletes it.
    editor.RemoveFromCell(SlotAt(reader, 15), comment, {});
    EXPECT_EQ(roster.Personnel->Count(), people);
    editor.RemoveFromCell(SlotAt(reader, 16), comment, {});
    EXPECT_EQ(roster.Personnel->Count(), people - 1);

    // Dropped back onto its own cell, even clearing first, a comment stays.
    editor.ApplyComment(Cell(reader, 17), nullptr, QStringLiteral("Bishop visits"));
    TPerson* bishop = CommentIn(reader, 17);
    editor.Select(Cell(reader, 17), bishop);
    // Shift+Ctrl would clear the target first, but the target is the comment's own cell; the drop
    // reports no change and the comment remains.
    EXPECT_FALSE(editor
                     .Drop({dsGrid, bishop, nullptr}, Cell(reader, 17),
                           Qt::ShiftModifier | Qt::ControlModifier)
                     .Changed);
    EXPECT_EQ(Occupants(reader, 17), People{bishop});

    // A comment dragged onto another cell is placed there before it leaves its own.
    editor.Select(Cell(reader, 17), bishop);
    EXPECT_TRUE(editor.Drop({dsGrid, bishop, nullptr}, Cell(reader, 18), {}).Changed);
    EXPECT_EQ(Occupants(reader, 17), People{});
    EXPECT_EQ(Occupants(reader, 18), People{bishop});
}

TEST_F(ScheduleEditingTest, LockToggles) {
    TTimeSlot* slot = SlotAt(reader, 3);
    // Each call flips the current state, so two calls leave the slot unlocked again; the date lock
    // below works the same way.
    editor.ToggleSlotLock(slot);
    EXPECT_TRUE(slot->GetLocked());
    editor.ToggleSlotLock(slot);
    EXPECT_FALSE(slot->GetLocked());

    editor.ToggleDateLock(slot->SlotDate());
    EXPECT_TRUE(roster.GetLocked(slot->SlotDate()));
    editor.ToggleDateLock(slot->SlotDate());
    EXPECT_FALSE(roster.GetLocked(slot->SlotDate()));
    // ToggleRoleLock locks reader here, which decides what the ToggleRoleLocks call further down
    // does.
    editor.ToggleRoleLock(reader);
    EXPECT_TRUE(reader->Locked());
    TOccupant* oc = Place(reader, 3, ann);
    editor.ToggleOccupantLock(oc);
    EXPECT_TRUE(oc->Locked);

    // Swapping row locks touches only dates inside the scheduling period.
    TDateArray dates(2);
    // Both dates carry a time ten hours into the day; the first falls before the end date set
    // below and the second after it.
    dates[0].Date = Day(2024, 6, 12) + 10 / 24.0;
    dates[1].Date = Day(2024, 6, 25) + 10 / 24.0;
    roster.SetEndDate(Day(2024, 6, 20));
    editor.ToggleDateLocks(dates, true);
    EXPECT_TRUE(roster.GetLocked(dates[0].Date));
    EXPECT_FALSE(roster.GetLocked(dates[1].Date)) << "after the period: untouched";
    editor.ToggleDateLocks(dates, false);
    EXPECT_FALSE(roster.GetLocked(dates[0].Date));
    EXPECT_TRUE(roster.GetLocked(dates[1].Date));

    TRole* unscheduled = Role(kUnscheduledRoleName);
    // reader is already locked, so toggling each role unlocks it, while usher and the unscheduled
    // role become locked.
    editor.ToggleRoleLocks({reader, usher, unscheduled});
    EXPECT_FALSE(reader->Locked());
    EXPECT_TRUE(usher->Locked());
    EXPECT_TRUE(unscheduled->Locked());
}

TEST_F(ScheduleEditingTest, AttendanceIsSetAndRemoved) {
    TActivity* present = roster.Activities->AddItem(0);
    present->SetName(QStringLiteral("Present"));
    TOccupant* oc = Place(reader, 3, ann);
    // SetActivity reports a change both when attendance is set and when it is cleared with null.
    EXPECT_TRUE(editor.SetActivity(oc, present).Changed);
    EXPECT_EQ(oc->Activity, present);
    EXPECT_TRUE(editor.SetActivity(oc, nullptr).Changed);
    EXPECT_EQ(oc->Activity, nullptr);
}

TEST_F(ScheduleEditingTest, CandidatesCarryTheirSuffixesAndFallBackToNoneAvailable) {
    // Ann fills the reader cell on day 3 and Bob ushers that day, so the reader candidates are Cat
    // and Dan, Dan's zero target adding a suffix to his entry.
    Place(reader, 3, ann);
    Place(usher, 3, bob);
    Member(reader, dan)->UsageTarget->Target = 0;
    EXPECT_EQ(editor.Candidates(Cell(reader, 3)),
              (QStringList{QStringLiteral("Cole, Cat"),
                           QStringLiteral("Dunn, Dan (would exceed automatic target)")}));

    // PlaceCandidate takes the text exactly as listed, suffix included, and places Dan.
    EXPECT_TRUE(editor
                    .PlaceCandidate(Cell(reader, 3),
                                    QStringLiteral("Dunn, Dan (would exceed automatic target)"))
                    .Changed);
    EXPECT_EQ(Occupants(reader, 3), (People{ann, dan}));
    // Once Cat is also placed no candidate is left, and the list holds only kNoneAvailable, which
    // PlaceCandidate treats as no change.
    editor.AddToCell(SlotAt(reader, 3), cat);
    EXPECT_EQ(editor.Candidates(Cell(reader, 3)), QStringList{kNoneAvailable});
    EXPECT_FALSE(editor.PlaceCandidate(Cell(reader, 3), kNoneAvailable).Changed);

    // By person: the roles Ann could take on the 4th.
    EXPECT_EQ(editor.PersonCandidates(ann, Cell(reader, 4).Date),
              (QStringList{reader->CombinedName(), usher->CombinedName()}));
    // PersonCandidates lists the roles by CombinedName, and placing one of those names puts Ann in
    // that role's cell for the date.
    EXPECT_TRUE(
        editor.PlacePersonCandidate(ann, Cell(reader, 4).Date, usher->CombinedName()).Changed);
    EXPECT_EQ(Occupants(usher, 4), People{ann});
}

// A reader's cell holds one person. Every way of adding a second says so, and still adds.
TEST_F(ScheduleEditingTest, AddingBeyondTheCellsMaximumWarns) {
    // A reader cell holds at most 1, so each route below that adds Cat beside Ann must give this
    // exact warning and still add her.
    const QString warning =
        QStringLiteral("Warning: Cole, Cat would exceed the maximum of 1 for this cell");
    Place(reader, 3, ann);
    TEditResult result = editor.PlaceCandidate(Cell(reader, 3), QStringLiteral("Cole, Cat"));
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.Status, warning);
    EXPECT_EQ(Occupants(reader, 3), (People{ann, cat}));
    // The cell on day 4 is empty, so Cat fits and no warning is given.
    EXPECT_TRUE(
        editor.PlaceCandidate(Cell(reader, 4), QStringLiteral("Cole, Cat")).Status.isEmpty())
        << "room for one";

    Place(reader, 5, ann);
    result = editor.PlacePersonCandidate(cat, Cell(reader, 5).Date, reader->CombinedName());
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.Status, warning);

    Place(reader, 6, ann);
    const TDragItem catFromMembers{dsRoleMembers, cat, Member(reader, cat)};
    // DragOver already shows the warning, and the Drop that follows returns the same text with the
    // change made.
    EXPECT_EQ(editor.DragOver(catFromMembers, Cell(reader, 6), {}).Status, warning);
    result = editor.Drop(catFromMembers, Cell(reader, 6), {});
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.Status, warning);

    // Nobody is over: the one occupant is swapped out, or the cell holds only a comment.
    Place(reader, 7, cat);
    Place(reader, 8, dan);
    editor.Select(Cell(reader, 7), cat);
    // With Shift, Dan leaves day 8 as Cat arrives, so the cell still holds one person and no
    // warning is given.
    EXPECT_TRUE(editor.DragOver({dsGrid, cat, nullptr}, Cell(reader, 8), Qt::ShiftModifier)
                    .Status.isEmpty());
    editor.ApplyComment(Cell(reader, 9), nullptr, QStringLiteral("Bring candles"));
    // A comment does not count toward the cell's maximum, so Cat joins it without a warning.
    EXPECT_TRUE(
        editor.PlaceCandidate(Cell(reader, 9), QStringLiteral("Cole, Cat")).Status.isEmpty());

    // A household counts its people unless the role takes it as one.
    reader->DefaultValidEvent->MaxRequired = 2;
    // Dan and Eve make a household that becomes a reader member; with the maximum raised to 2,
    // placing it beside Ann counts 1 + 2 = 3 people and warns.
    TPerson* dunns = Household(QStringLiteral("Dunn"), {dan, eve});
    reader->AddMember(dunns, nullptr);
    const QString dunnsEntry = dunns->FormattedName(GlobalSettings().GridNameFormat);
    Place(reader, 10, ann);
    result = editor.PlaceCandidate(Cell(reader, 10), dunnsEntry);
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(result.Status.contains(QStringLiteral("would exceed the maximum of 2")))
        << result.Status.toStdString();
    // With TreatGroupAsUnit the household counts as one, so 1 + 1 = 2 stays within the maximum and
    // no warning is given.
    reader->DefaultValidEvent->TreatGroupAsUnit = true;
    Place(reader, 11, ann);
    EXPECT_TRUE(editor.PlaceCandidate(Cell(reader, 11), dunnsEntry).Status.isEmpty());
}

// Adds a grid bound to the fixture's roster, with helpers to find a model index by role and day,
// scroll it into view and find a menu action by text.
class ScheduleGridEditingTest : public ScheduleEditingTest {
protected:
    // The base SetUp runs first, so the grid is bound to a fully built roster.
    void SetUp() override {
        ScheduleEditingTest::SetUp();
        grid.resize(1000, 800);
        grid.SetRoster(&roster);
    }
    // Searches every column as well as every row because the role is found through RoleAt; returns
    // an invalid index when no cell matches.
    QModelIndex Index(TRole* role, int day) {
        const TScheduleModel* model = grid.Model();
        for (int row = 0; row < model->DateCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->RoleAt(column) == role &&
                    SameDayKey(model->DateAt(row).Date) == SameDayKey(Cell(role, day).Date.Date))
                    return model->index(row, column);
        return {};
    }
    QRect Visible(const QModelIndex& index) {
        grid.scrollTo(index);
        return grid.visualRect(index);
    }
    // Returns null when no action has exactly that text, so the tests that trigger the result rely
    // on the entry being present.
    QAction* Entry(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    TScheduleGrid grid;
};

TEST_F(ScheduleGridEditingTest, PressesToggleLocksAndSelectTheOccupant) {
    Place(reader, 3, ann);
    grid.Refresh();
    QSignalSpy status(&grid, &TScheduleGrid::StatusMessage);
    // The cell is scrolled into view first so the click points below fall inside it.
    const QRect cell = Visible(Index(reader, 3));

    // A click 3 pixels inside the top-right corner toggles the slot lock rather than selecting
    // anyone.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(cell.right() - 3, cell.top() + 3));
    EXPECT_TRUE(SlotAt(reader, 3)->GetLocked()) << "the top-right corner";

    // A click 30 pixels in on the first line selects Ann without locking her and sends her status
    // text.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 30, cell.top() + 5));
    EXPECT_EQ(grid.Editor()->DragPerson(), ann);
    EXPECT_FALSE(SlotAt(reader, 3)->FindOccupant(ann)->Locked);
    EXPECT_GE(status.count(), 1) << "the occupant's reason goes to the status bar";

    // A click 4 pixels in, in the occupant's left margin, toggles that occupant's lock instead of
    // selecting.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.top() + 5));
    EXPECT_TRUE(SlotAt(reader, 3)->FindOccupant(ann)->Locked) << "the occupant's left margin";

    // Delete from the keyboard removes the selected occupant.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 30, cell.top() + 5));
    // The key goes to the grid, which deletes the occupant chosen by the click just before.
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(Occupants(reader, 3), People{});

    // The left edge of a date caption locks the date; of a role caption, the role.
    QHeaderView* dates = grid.verticalHeader();
    // Three pixels into the date header section, near its left edge, toggles that date's lock.
    const int y = dates->sectionViewportPosition(Index(reader, 3).row()) + 3;
    QTest::mouseClick(dates->viewport(), Qt::LeftButton, {}, QPoint(3, y));
    EXPECT_TRUE(roster.GetLocked(SlotAt(reader, 3)->SlotDate()));
    QHeaderView* roles = grid.horizontalHeader();
    QTest::mouseClick(roles->viewport(), Qt::LeftButton, {},
                      QPoint(roles->sectionViewportPosition(1) + 3, 5));
    EXPECT_TRUE(usher->Locked());
    // Section 1 of the role header is the usher column; 3 pixels in locks it, and 40 pixels in
    // leaves the lock as it was.
    QTest::mouseClick(roles->viewport(), Qt::LeftButton, {},
                      QPoint(roles->sectionViewportPosition(1) + 40, 5));
    EXPECT_TRUE(usher->Locked()) << "away from the edge nothing toggles";
}

TEST_F(ScheduleGridEditingTest, InTheRolesFormatAPressSelectsTheTurnUnderTheMouse) {
    // In the roles format rows are people and columns are dates, so the row is found by PersonAt
    // and the column by matching the date.
    Place(usher, 3, ann)->PreAssigned = true;
    Place(reader, 3, bob);
    GlobalSettings().GridFormat = gfRoles;
    grid.Refresh();
    int annRow = -1;
    int bobRow = -1;
    for (int row = 0; row < grid.Model()->rowCount(); ++row) {
        if (grid.Model()->PersonAt(row) == ann)
            annRow = row;
        if (grid.Model()->PersonAt(row) == bob)
            bobRow = row;
    }
    int column = -1;
    for (int i = 0; i < grid.Model()->DateCount(); ++i)
        if (SameDayKey(grid.Model()->DateAt(i).Date) == SameDayKey(Cell(reader, 3).Date.Date))
            column = i;
    ASSERT_GE(annRow, 0);
    ASSERT_GE(column, 0);

    QRect cell = Visible(grid.Model()->index(annRow, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 30, cell.top() + 5));
    // DragTimeSlot shows which turn the press picked: Ann's usher slot, the one in her row on that
    // date.
    EXPECT_EQ(grid.Editor()->DragTimeSlot(), SlotAt(usher, 3));
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(Occupants(usher, 3), People{ann}) << "Alt helps only in the names format";

    cell = Visible(grid.Model()->index(bobRow, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 30, cell.top() + 5));
    // Bob is not pre-assigned, so a plain Delete removes his reader turn from his row.
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(Occupants(reader, 3), People{});
}

TEST_F(ScheduleGridEditingTest, ContextMenuEntries) {
    TActivity* present = roster.Activities->AddItem(0);
    present->SetName(QStringLiteral("Present"));
    Place(reader, 3, ann);
    grid.Refresh();
    grid.Editor()->Select(Cell(reader, 3), ann);
    // The menu is built for the reader cell on day 3 with Ann selected, which decides the lock,
    // comment and candidate entries offered.
    std::unique_ptr<QMenu> menu(grid.CreateContextMenu(Index(reader, 3)));
    for (const char* text : {"Lock Cell", "Lock Row", "Lock Column", "Add Comment", "Clear...",
                             "Cole, Cat", "Dunn, Dan", "Brown, Bob"})
        EXPECT_NE(Entry(menu.get(), QString::fromLatin1(text)), nullptr) << text;

    // The attendance submenu is looked up by its object name, miAttendance, and triggering its
    // Present entry sets Ann's activity.
    auto* attendance = menu->findChild<QMenu*>(QStringLiteral("miAttendance"));
    ASSERT_NE(attendance, nullptr);
    EXPECT_TRUE(attendance->isEnabled());
    Entry(attendance, QStringLiteral("Present"))->trigger();
    EXPECT_EQ(SlotAt(reader, 3)->FindOccupant(ann)->Activity, present);

    // Triggering a candidate entry adds that person beside Ann, and Lock Row locks the whole date.
    Entry(menu.get(), QStringLiteral("Cole, Cat"))->trigger();
    EXPECT_EQ(Occupants(reader, 3), (People{ann, cat}));
    Entry(menu.get(), QStringLiteral("Lock Row"))->trigger();
    EXPECT_TRUE(roster.GetLocked(SlotAt(reader, 3)->SlotDate()));

    // A menu rebuilt after the date was locked offers Unlock Row, so entry texts follow the
    // current lock state.
    menu.reset(grid.CreateContextMenu(Index(reader, 3)));
    EXPECT_NE(Entry(menu.get(), QStringLiteral("Unlock Row")), nullptr);

    // Captions toggle every row or column.
    menu.reset(grid.CreateContextMenu(QModelIndex()));
    Entry(menu.get(), QStringLiteral("Toggle Column locks"))->trigger();
    EXPECT_TRUE(reader->Locked());
    EXPECT_TRUE(usher->Locked());
    // Toggling row locks flips each date, so day 3, locked above, unlocks and day 4 becomes
    // locked.
    Entry(menu.get(), QStringLiteral("Toggle Row locks"))->trigger();
    EXPECT_FALSE(roster.GetLocked(SlotAt(reader, 3)->SlotDate()));
    EXPECT_TRUE(roster.GetLocked(SlotAt(reader, 4)->SlotDate()));
}

TEST_F(ScheduleGridEditingTest, CommentFieldOverTheCell) {
    // EditComment opens a combo field over the cell; Return applies its text as a new comment and
    // closes the field.
    grid.EditComment(Index(reader, 5), nullptr);
    TCommentEditor* field = grid.ActiveCommentEditor();
    ASSERT_NE(field, nullptr);
    field->Combo()->setEditText(QStringLiteral("Harvest festival"));
    QTest::keyClick(field->Combo()->lineEdit(), Qt::Key_Return);
    ASSERT_NE(CommentIn(reader, 5), nullptr);
    EXPECT_EQ(CommentIn(reader, 5)->FamilyName(), QStringLiteral("Harvest festival"));
    EXPECT_EQ(grid.ActiveCommentEditor(), nullptr);

    // The drop-down offers the existing texts with the current one selected.
    grid.EditComment(Index(reader, 6), CommentIn(reader, 5));
    field = grid.ActiveCommentEditor();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Combo()->currentText(), QStringLiteral("Harvest festival"));
    EXPECT_EQ(field->Combo()->count(), 1);
    // Escape closes the field without applying the preselected text, so day 6 stays empty.
    QTest::keyClick(field->Combo()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(Occupants(reader, 6), People{});
}

TEST_F(ScheduleGridEditingTest, DoubleClicksOpenTheRightEditor) {
    Place(reader, 3, ann);
    Place(reader, 4, eve);
    grid.Refresh();
    // One spy per signal shows which editor each double click asks for, and with which argument.
    QSignalSpy members(&grid, &TScheduleGrid::EditMemberRequested);
    QSignalSpy people(&grid, &TScheduleGrid::EditPersonRequested);
    QSignalSpy events(&grid, &TScheduleGrid::EditEventRequested);

    // Ann is a reader member, so a double click on her name asks to edit her membership.
    QRect cell = Visible(Index(reader, 3));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       QPoint(cell.left() + 30, cell.top() + 5));
    ASSERT_EQ(members.count(), 1);
    EXPECT_EQ(members.first().at(0).value<TRoleMember*>(), Member(reader, ann));

    cell = Visible(Index(reader, 4));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       QPoint(cell.left() + 30, cell.top() + 5));
    ASSERT_EQ(people.count(), 1) << "Eve serves without membership";
    EXPECT_EQ(people.first().at(0).value<TPerson*>(), eve);

    cell = Visible(Index(reader, 5));
    // A double click on an empty cell opens a comment field instead of emitting a signal.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_NE(grid.ActiveCommentEditor(), nullptr) << "an empty cell takes a comment";

    QHeaderView* dates = grid.verticalHeader();
    const int y = dates->sectionViewportPosition(Index(reader, 5).row()) + 3;
    // A double click 40 pixels into the date caption asks to edit the event of that row.
    QTest::mouseDClick(dates->viewport(), Qt::LeftButton, {}, QPoint(40, y));
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.first().at(0).value<TDatePattern*>(), service);
}

TEST_F(ScheduleGridEditingTest, FontKeysChangeAndStoreTheGridFontSize) {
    // The size is clamped: from 39, '+' and then '=' each try to enlarge it, but it stops at 40.
    GlobalSettings().GridFontSize = 39;
    grid.Refresh();
    QSignalSpy status(&grid, &TScheduleGrid::StatusMessage);
    QTest::keyClick(&grid, '+');
    QTest::keyClick(&grid, '=');
    EXPECT_EQ(GlobalSettings().GridFontSize, 40) << "no larger than 40";
    EXPECT_EQ(grid.font().pointSize(), 40);
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("fontsize=40"));
    GlobalSettings().GridFontSize = 3;
    // From 3, three '-' presses bring it down to 2 and no lower.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&grid, '-');
    EXPECT_EQ(GlobalSettings().GridFontSize, 2);
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("fontsize=2"));
    // A freshly loaded TGlobalSettings shows the new size was stored, not just applied to the
    // grid.
    TGlobalSettings stored;
    stored.Load();
    EXPECT_EQ(stored.GridFontSize, 2);
}

TEST_F(ScheduleGridEditingTest, DragSourcesOfferOurMimeData) {
    // Both panels' models must produce mime data that DragItemFrom decodes back into the source
    // kind, person and, for members, the member.
    TPeoplePanel people;
    people.SetRoster(&roster);
    const QModelIndex first = people.Model()->index(0, 0);
    EXPECT_TRUE(people.Model()->flags(first) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> data(people.Model()->mimeData({first}));
    const std::optional<TDragItem> item = DragItemFrom(data.get());
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->Source, dsPeople);
    EXPECT_EQ(item->Person, people.Model()->PersonAt(0));

    TRolesPanel roles;
    roles.SetRoster(&roster);
    ASSERT_TRUE(roles.SelectRole(reader));
    const QModelIndex member = roles.MembersModel()->index(0, 0);
    data.reset(roles.MembersModel()->mimeData({member}));
    const std::optional<TDragItem> dragged = DragItemFrom(data.get());
    ASSERT_TRUE(dragged.has_value());
    EXPECT_EQ(dragged->Source, dsRoleMembers);
    EXPECT_EQ(dragged->Member, roles.MembersModel()->MemberAt(0));
    EXPECT_EQ(dragged->Person, dragged->Member->Person());
}

TEST_F(ScheduleEditingTest, EditsSurviveSaveAndReopen) {
    // A member drop, a comment, an Alt move and an occupant lock are made before saving, so each
    // kind of edit is checked after reloading.
    editor.Drop({dsRoleMembers, cat, Member(reader, cat)}, Cell(reader, 3), {});
    editor.ApplyComment(Cell(reader, 4), nullptr, QStringLiteral("Youth service"));
    Place(reader, 5, dan);
    editor.Select(Cell(reader, 5), dan);
    // Alt skips the member and date tests, so Dan is moved from the reader cell to the usher cell.
    editor.Drop({dsGrid, dan, nullptr}, Cell(usher, 5), Qt::AltModifier);
    editor.ToggleOccupantLock(SlotAt(reader, 3)->FindOccupant(cat));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edited.ros"));
    ASSERT_TRUE(roster.SaveInternal(path, foWrite));
    ASSERT_TRUE(roster.Load(path, false));
    // reader, usher and the editor are taken again from the reloaded roster so the checks below
    // read what Load produced.
    reader = roster.Roles->At(0);
    usher = roster.Roles->At(1);
    editor.SetRoster(&roster);
    auto names = [this](TRole* role, int day) {
        QStringList list;
        for (TPerson* p : Occupants(role, day))
            list << p->FormattedName(nfLastnamePrefname);
        return list;
    };
    EXPECT_EQ(names(reader, 3), QStringList{QStringLiteral("Cole, Cat")});
    EXPECT_TRUE(SlotAt(reader, 3)->Occupants.front()->Locked);
    EXPECT_EQ(names(reader, 4), QStringList{QStringLiteral("Youth service")});
    // The comment comes back as a person of type ptComment whose formatted name is its text.
    EXPECT_EQ(CommentIn(reader, 4)->PersonType, ptComment);
    EXPECT_EQ(names(reader, 5), QStringList{});
    EXPECT_EQ(names(usher, 5), QStringList{QStringLiteral("Dunn, Dan")});
}

// A name drawn in red says on hover what the availability test says; a vacancy and a cell the
// role does not serve say so too.
TEST_F(ScheduleGridEditingTest, HoveringOverARedNameGivesTheReason) {
    // Both display settings are on, so a broken rule shows in red and an empty cell reports its
    // vacancy.
    GlobalSettings().ShowRuleViolations = true;
    GlobalSettings().ShowVacantSlots = true;
    Absent(ann, 9);
    TOccupant* oc = Place(reader, 9, ann);
    grid.Refresh();
    const QModelIndex index = Index(reader, 9);
    // The first line of the cell's raw text must be flagged as a violation, and the occupant's
    // Reason must name Ann's absence.
    ASSERT_TRUE(OccupantLines(index.data(TScheduleModel::RawTextRole).toString()).at(0).Violation);
    ASSERT_FALSE(oc->Available());
    const QString reason = oc->Reason;
    ASSERT_TRUE(reason.startsWith(QStringLiteral("Smith, Ann is absent during ")))
        << reason.toStdString();

    grid.show();
    const QPoint pos = Visible(index).center();
    // A tooltip help event at the cell's centre must show exactly the occupant's Reason.
    QHelpEvent hover(QEvent::ToolTip, pos, grid.viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(grid.viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), reason);

    // The empty reader cell on day 10 reports its vacancy; the usher cell, once Bob fills it with
    // no rule broken, has no tooltip value.
    EXPECT_EQ(Index(reader, 10).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Vacant: 1 more person is needed"));
    Place(usher, 9, bob);
    EXPECT_FALSE(Index(usher, 9).data(Qt::ToolTipRole).isValid()) << "filled, no rule broken";
    QToolTip::hideText();
}

// Columns are as wide as their widest name or caption in the grid's font, and follow the font
// keys; "Fit columns to window" brings every column on view.
TEST_F(ScheduleGridEditingTest, ColumnsFitTheirNamesTheFontAndTheWindow) {
    // A long name placed as reader makes that column the widest; it must be at least the name's
    // width and less than four 'M' widths wider.
    TPerson* long1 = Person(QStringLiteral("Montgomery-Fitzwilliam"), QStringLiteral("Alexandra"));
    reader->AddMember(long1, nullptr);
    Place(reader, 3, long1);
    grid.Refresh();
    grid.show();
    const int readerColumn = Index(reader, 3).column();
    const int usherColumn = Index(usher, 3).column();
    const auto textWidth = [this](const QString& text) {
        return QFontMetrics(grid.font()).horizontalAdvance(text);
    };
    const QString name = long1->FormattedName(nfLastnamePrefname);
    EXPECT_GE(grid.columnWidth(readerColumn), textWidth(name));
    EXPECT_LT(grid.columnWidth(readerColumn), textWidth(name) + textWidth(QStringLiteral("MMMM")));
    EXPECT_LT(grid.columnWidth(usherColumn), grid.columnWidth(readerColumn));

    // From 12, three '-' presses narrow the column, yet never below the name's width in the grid's
    // current font, and one '+' keeps that too.
    GlobalSettings().GridFontSize = 12;
    grid.Refresh();
    const int before = grid.columnWidth(readerColumn);
    QTest::keyClick(&grid, Qt::Key_Minus);
    QTest::keyClick(&grid, Qt::Key_Minus);
    QTest::keyClick(&grid, Qt::Key_Minus);
    EXPECT_LT(grid.columnWidth(readerColumn), before);
    EXPECT_GE(grid.columnWidth(readerColumn), textWidth(name));
    QTest::keyClick(&grid, Qt::Key_Plus);
    EXPECT_GE(grid.columnWidth(readerColumn), textWidth(name));

    // The grid is made narrower than its columns: header width plus half the name plus 40, which
    // the following assertion confirms is too small.
    grid.resize(grid.verticalHeader()->width() + textWidth(name) / 2 + 40, 500);
    QCoreApplication::processEvents();
    ASSERT_GT(grid.horizontalHeader()->length(), grid.viewport()->width());
    grid.FitColumnsToWindow();
    // After FitColumnsToWindow the total column length fits the viewport, and a later Refresh must
    // not undo that.
    EXPECT_LE(grid.horizontalHeader()->length(), grid.viewport()->width());
    grid.Refresh();
    EXPECT_LE(grid.horizontalHeader()->length(), grid.viewport()->width()) << "kept on refresh";
}

// In the second case 100 is under a third of 400 and keeps its width, so the other two split the
// remaining 300 into 150 each; in the third, 300 less 50 and 50 leaves 200 for the widest.
TEST(FitColumnWidths, NarrowColumnsKeepTheirWidthAndWideOnesShareTheRest) {
    struct TCase {
        std::vector<int> natural;
        int available;
        std::vector<int> fitted;
    } cases[] = {
        {{100, 200}, 400, {100, 200}},           // fits already
        {{100, 200, 300}, 400, {100, 150, 150}}, // the two wide ones share 300
        {{50, 50, 400}, 300, {50, 50, 200}},     // only the widest is cut
        {{100, 100, 100}, 90, {30, 30, 30}},     // all cut alike
        {{100, 100, 100}, 30, {20, 20, 20}},     // never below the minimum
        {{}, 10, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FitColumnWidths(c.natural, c.available, 20), c.fitted) << c.available;
}

} // namespace
