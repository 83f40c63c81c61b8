/*
 * Checks that each hand edit of the schedule becomes exactly one named step on the undo stack, and
 * that undo and redo bring back the exact schedule picture from before and after it. SetUp links
 * the history to the roster, then links the editor to the history, then places four people in
 * reader and usher cells for the edits to act on. Each test drives the editor or the roster, then
 * reads the QUndoStack through Stack() and compares SchedulePicture strings. Other tests cover
 * edits that change nothing, a read-only roster, a comment whose identifier was reused, and steps
 * whose person was deleted.
 */
#include <QUndoStack>
#include <functional>
#include <gtest/gtest.h>

#include "app/gui/schedule_history.h"
#include "foundation/utils.h"
#include "tests/gui/schedule_editing_fixture.h"

namespace {

class ScheduleHistoryTest : public ScheduleEditingTest {
public:
    void SetUp() override {
        ScheduleEditingTest::SetUp();
        history.SetRoster(&roster);
        editor.SetHistory(&history);
        // Added with index 0. The attendance case gives Bob this activity, and its name ends that
        // step's expected undo text.
        present = roster.Activities->AddItem(0);
        present->SetName(QStringLiteral("Present"));
        // Ann at reader row 3, Bob at reader 4, Eve at usher 4, Dan at reader 5. The first test
        // expects one step after each change, so these placements must leave the stack empty.
        Place(reader, 3, ann);
        Place(reader, 4, bob);
        Place(usher, 4, eve);
        Place(reader, 5, dan);
    }

    // The stack whose count() and undoText() the tests read.
    QUndoStack& Stack() { return *history.Stack(); }
    TRoster& Roster() { return roster; }

    TScheduleHistory history;
    TActivity* present = nullptr;
};

// One row of the table below: a label for SCOPED_TRACE, the undo text the step must carry, and the
// edit to apply.
struct TKind {
    const char* name;
    // The step's name as Undo shows it.
    QString text;
    std::function<void(ScheduleHistoryTest&)> change;
};

// Every kind of change by hand is one step named for what it did; Undo puts back exactly the
// schedule before it (usage counts included), Redo exactly the one after, as often as asked.
TEST_F(ScheduleHistoryTest, EachKindOfChangeIsOneStepThatUndoesAndRedoesExactly) {
    using T = ScheduleHistoryTest;
    const std::vector<TKind> kinds = {
        {"drop from the members", "Add Cole, Cat",
         [](T& t) {
             // Dragging Cat from the reader's member list onto the empty row 6 cell places her, so
             // the step is named "Add".
             t.editor.Drop({dsRoleMembers, t.cat, t.Member(t.reader, t.cat)}, t.Cell(t.reader, 6),
                           {});
         }},
        {"move", "Move Smith, Ann",
         [](T& t) {
             t.editor.Select(t.Cell(t.reader, 3), t.ann);
             // With no modifier the drop moves Ann from row 3 to row 7. Control makes it a copy,
             // and Shift swaps her with Dan at row 5, as the next two cases show.
             t.editor.Drop({dsGrid, t.ann, nullptr}, t.Cell(t.reader, 7), {});
         }},
        {"copy", "Copy Smith, Ann",
         [](T& t) {
             t.editor.Select(t.Cell(t.reader, 3), t.ann);
             t.editor.Drop({dsGrid, t.ann, nullptr}, t.Cell(t.reader, 7), Qt::ControlModifier);
         }},
        {"swap", "Swap Smith, Ann and Dunn, Dan",
         [](T& t) {
             t.editor.Select(t.Cell(t.reader, 3), t.ann);
             t.editor.Drop({dsGrid, t.ann, nullptr}, t.Cell(t.reader, 5), Qt::ShiftModifier);
         }},
        {"Delete", "Remove Brown, Bob",
         [](T& t) {
             t.editor.Select(t.Cell(t.reader, 4), t.bob);
             // Removes only the selected occupant, Bob at reader row 4.
             t.editor.DeleteSelected({});
         }},
        {"cell lock", QStringLiteral("Lock Cell"), [](T& t) { t.editor.ToggleSlotLock(t.SlotAt(t.reader, 4)); }},
        {"row lock", "Lock Row " + DateDisplay(Day(2024, 6, 4) + 10 / 24.0),
         [](T& t) { t.editor.ToggleDateLock(t.Cell(t.reader, 4).Date.Date); }},
        {"column lock", "Lock Column Usher", [](T& t) { t.editor.ToggleRoleLock(t.usher); }},
        {"occupant lock", "Lock Evans, Eve",
         [](T& t) { t.editor.ToggleOccupantLock(t.SlotAt(t.usher, 4)->FindOccupant(t.eve)); }},
        {"all column locks", "Toggle Column locks",
         [](T& t) { t.editor.ToggleRoleLocks({t.reader, t.usher}); }},
        {"attendance", "Attendance Brown, Bob: Present",
         [](T& t) { t.editor.SetActivity(t.SlotAt(t.reader, 4)->FindOccupant(t.bob), t.present); }},
        {"new comment", "Comment Choir away",
         [](T& t) {
             t.editor.ApplyComment(t.Cell(t.reader, 8), nullptr, QStringLiteral("Choir away"));
         }},
        {"candidate", "Add Cole, Cat",
         [](T& t) { t.editor.PlaceCandidate(t.Cell(t.reader, 9), QStringLiteral("Cole, Cat")); }},
        {"clearing", "Clear Cells",
         [](T& t) {
             // Clearing goes to the roster directly rather than through the editor, so the case
             // opens its own step scope, and the step takes its name from Text.
             TStepScope step(&t.history);
             step.Text = QStringLiteral("Clear Cells");
             t.Roster().ClearCells(false, Day(2024, 6, 4));
         }},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString before = SchedulePicture(roster);
        kind.change(*this);
        const QString after = SchedulePicture(roster);
        // Stops this kind if its edit left the picture unchanged, since the undo and redo checks
        // would then prove nothing.
        ASSERT_NE(after, before) << "the change changed nothing";
        // Holds only because the end of the previous pass emptied the stack with history.Clear().
        ASSERT_EQ(Stack().count(), 1);
        EXPECT_EQ(Stack().undoText(), kind.text);
        // Two rounds show that undo and redo can be repeated and still land on the same two
        // pictures.
        for (int round = 0; round < 2; ++round) {
            Stack().undo();
            EXPECT_EQ(SchedulePicture(roster), before);
            Stack().redo();
            EXPECT_EQ(SchedulePicture(roster), after);
        }
        // Undo first so the roster is back at "before", then drop every step, so the next kind
        // starts from the same schedule with a count of zero.
        Stack().undo();
        history.Clear();
        ASSERT_EQ(SchedulePicture(roster), before);
    }
}

TEST_F(ScheduleHistoryTest, AChangeThatChangesNothingLeavesNoStep) {
    // Marks Ann absent on row 7, so the move there is refused and reports Changed false.
    Absent(ann, 7);
    editor.Select(Cell(reader, 3), ann);
    EXPECT_FALSE(editor.Drop({dsGrid, ann, nullptr}, Cell(reader, 7), {}).Changed);
    editor.Select(Cell(reader, 3), ann);
    // Dropping Ann on her own cell is a no-op too, and neither refused drop may leave a step.
    EXPECT_FALSE(editor.Drop({dsGrid, ann, nullptr}, Cell(reader, 3), {}).Changed);
    EXPECT_EQ(Stack().count(), 0);
    // Several edits inside one step are one step.
    {
        // Both toggles happen while this scope is alive and close into one step when the block
        // ends, named from Text.
        TStepScope outer(&history);
        outer.Text = QStringLiteral("Both");
        editor.ToggleSlotLock(SlotAt(reader, 3));
        editor.ToggleRoleLock(usher);
    }
    EXPECT_EQ(Stack().count(), 1);
    EXPECT_EQ(Stack().undoText(), QStringLiteral("Both"));
}

TEST_F(ScheduleHistoryTest, AReadOnlyRosterKeepsNoSteps) {
    // With the switch on, the lock toggle below records nothing on the stack.
    roster.ReadOnlySwitch = true;
    editor.ToggleSlotLock(SlotAt(reader, 3));
    EXPECT_EQ(Stack().count(), 0);
}

// A comment that left its last cell was deleted; its identifier may have gone to a new person
// since. Undo brings the comment back under a free identifier and leaves that person alone,
// and later steps still find the comment.
TEST_F(ScheduleHistoryTest, ACommentComesBackWithoutTakingAnotherPersonsIdentifier) {
    editor.ApplyComment(Cell(reader, 8), nullptr, QStringLiteral("Choir away"));
    TPerson* comment = CommentIn(reader, 8);
    ASSERT_NE(comment, nullptr);
    // Kept so the test can see the same identifier handed to the next new person.
    const int id = comment->IDX;
    editor.Select(Cell(reader, 8), comment);
    editor.DeleteSelected({});
    // Deleting the comment from its only cell removes it from Personnel entirely, which frees its
    // identifier.
    ASSERT_EQ(roster.Personnel->FindIndex(id), nullptr);
    TPerson* newcomer = Person(QStringLiteral("Gray"), QStringLiteral("Gus"));
    ASSERT_EQ(newcomer->IDX, id) << "the fixture needs the identifier to be taken again";

    // Undoing the delete must restore the comment as a separate person under a different
    // identifier. Gus keeps his type and name, as the checks below show.
    Stack().undo();
    TPerson* back = CommentIn(reader, 8);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FamilyName(), QStringLiteral("Choir away"));
    EXPECT_NE(back, newcomer);
    EXPECT_EQ(newcomer->PersonType, ptPerson);
    EXPECT_EQ(newcomer->FamilyName(), QStringLiteral("Gray"));
    // Recorded so the next undo can be shown to remove this new identifier, not Gus's.
    const int backId = back->IDX;

    Stack().undo();  // the comment's first placing
    EXPECT_EQ(CommentIn(reader, 8), nullptr);
    EXPECT_EQ(roster.Personnel->FindIndex(backId), nullptr);
    EXPECT_EQ(newcomer->PersonType, ptPerson);
    // Redo replays the placing and then the delete. The cell ends empty, and Gus is still found
    // under his own identifier.
    Stack().redo();
    Stack().redo();
    EXPECT_EQ(CommentIn(reader, 8), nullptr);
    EXPECT_EQ(roster.Personnel->FindIndex(newcomer->IDX), newcomer);
}

// A step still applies after the people or roles it names have gone: what remains of it does.
TEST_F(ScheduleHistoryTest, StepsPassOverWhatNoLongerExists) {
    // Two steps, Cat's placing and then the usher lock, followed by deleting Cat outside the
    // editor.
    editor.Drop({dsRoleMembers, cat, Member(reader, cat)}, Cell(reader, 6), {});
    editor.ToggleRoleLock(usher);
    roster.DeletePerson(cat);
    // Because this first undo clears the lock, the deletion on the line above must have left no
    // step of its own.
    Stack().undo();
    EXPECT_FALSE(usher->Locked());
    // Undoing the placing leaves the cell empty with Cat already gone. Redoing it finds nobody to
    // place.
    Stack().undo();
    EXPECT_EQ(Occupants(reader, 6), People{});
    Stack().redo();
    EXPECT_EQ(Occupants(reader, 6), People{}) << "Cat is gone";
    Stack().redo();
    EXPECT_TRUE(usher->Locked());
}

} // namespace
