#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/clear_cells_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/people_panel.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_grid.h"
#include "app/gui/schedule_history.h"
#include "document/roster.h"
#include "domain/role.h"
#include "domain/fabricate.h"
#include "engine/random.h"
#include "tests/gui/schedule_editing_fixture.h"

namespace {

class WindowUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GlobalSettings();
        SeedEngineRandom(5);
        window = std::make_unique<TMainWindow>(TCommandLine{});
        GlobalSettings().BackupReminder = false;
        TFabricateOptions options;
        options.People = 30;
        options.Roles = 3;
        options.Weeks = 6;
        options.EventsPerWeek = 1;
        FabricateRoster(Roster(), options);
        // The cells of the period exist before the first fill, as in a file that was filled.
        Roster().Roles->CheckAllTimeslots();
        window->UpdateDisplay(false, QStringLiteral("test"));
        window->SetAllMenus();
    }
    void TearDown() override {
        window.reset();
        GlobalSettings() = saved;
    }

    TRoster& Roster() { return window->Roster(); }
    QString Picture() { return SchedulePicture(Roster()); }
    bool Enabled(const char* action) { return window->Action(QLatin1String(action))->isEnabled(); }
    void Trigger(const char* action) { window->Action(QLatin1String(action))->trigger(); }

    // Removes the first occupant of the schedule by the Delete key's way.
    void HandEdit() {
        TScheduleEditor* editor = window->View()->ScheduleGrid()->Editor();
        for (TRole* role : Roster().Roles->Items()) {
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                if (slot->Occupants.empty() || slot->Occupants.front()->PreAssigned)
                    continue;
                editor->Select({role, slot->AsDateRec()}, slot->Occupants.front()->Person);
                ASSERT_TRUE(editor->DeleteSelected({}).Changed);
                return;
            }
        }
        FAIL() << "nothing to remove";
    }

    TGlobalSettings saved;
    TScopedConfig config;
    TScriptedInteraction ui;
    std::unique_ptr<TMainWindow> window;
};

// Two Quick Fills give the engine's Undo two states to step back to: the schedule after the
// first fill and the one before both. A hand edit comes after them; then each kind of Undo in
// turn, and the other one must go on from whatever is on screen.
TEST_F(WindowUndoTest, TheEnginesUndoAndTheEditMenusNeverDisagree) {
    const QString empty = Picture();
    EXPECT_FALSE(Enabled("mnuUndoAutoFill"));
    EXPECT_FALSE(Enabled("actEditUndo"));
    window->AutoFill(true);
    const QString first = Picture();
    window->AutoFill(true);
    const QString second = Picture();
    HandEdit();
    const QString edited = Picture();
    ASSERT_NE(first, empty);
    ASSERT_NE(edited, second);
    EXPECT_TRUE(window->Action("actEditUndo")->text().startsWith("&Undo Remove "));

    // The hand edit undone by the Edit menu, then the engine steps back through the fills.
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), second);
    ASSERT_TRUE(Enabled("mnuUndoAutoFill"));
    Trigger("mnuUndoAutoFill");
    EXPECT_EQ(Picture(), first);
    EXPECT_EQ(window->Action("actEditUndo")->text(), "&Undo Auto Fill step back");
    Trigger("mnuUndoAutoFill");
    EXPECT_EQ(Picture(), empty);
    EXPECT_FALSE(Enabled("mnuUndoAutoFill"));

    // The Edit menu takes the engine's steps back again, and the second fill with them: the
    // engine then steps back from the first fill, which is on screen.
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), first);
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), second);
    EXPECT_EQ(window->Action("actEditUndo")->text(), "&Undo Quick Fill");
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), first);
    Trigger("mnuUndoAutoFill");
    EXPECT_EQ(Picture(), empty);
    EXPECT_FALSE(Enabled("mnuUndoAutoFill"));
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), first);
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), empty);
    EXPECT_FALSE(Enabled("mnuUndoAutoFill")) << "no fill is left on screen to step back from";
    EXPECT_FALSE(Enabled("actEditUndo"));
    Trigger("actEditRedo");
    EXPECT_EQ(Picture(), first);
    EXPECT_TRUE(Enabled("mnuUndoAutoFill"));
}

// The engine's Undo right after the hand edit discards it with the second fill; the Edit menu
// brings both back, and Redo goes forward again through the same states.
TEST_F(WindowUndoTest, TheEnginesUndoAfterAHandEditIsItselfUndone) {
    window->AutoFill(true);
    const QString first = Picture();
    window->AutoFill(true);
    const QString second = Picture();
    HandEdit();
    const QString edited = Picture();

    Trigger("mnuUndoAutoFill");
    EXPECT_EQ(Picture(), first);
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), edited);
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), second);
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), first);
    Trigger("actEditRedo");
    EXPECT_EQ(Picture(), second);
    Trigger("actEditRedo");
    EXPECT_EQ(Picture(), edited);
    Trigger("actEditRedo");
    EXPECT_EQ(Picture(), first);
    EXPECT_FALSE(Enabled("actEditRedo"));
}

TEST_F(WindowUndoTest, SavingKeepsTheHistoryAndLoadingClearsIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Fill.ros");
    ui.saveNames = {file};
    window->AutoFill(true);
    ASSERT_TRUE(window->FileSaveAs());
    EXPECT_TRUE(Enabled("actEditUndo"));
    HandEdit();
    EXPECT_TRUE(window->FileSave());
    EXPECT_TRUE(Enabled("actEditUndo"));
    EXPECT_EQ(window->History()->Stack()->count(), 2);
    ASSERT_TRUE(window->LoadFile(file));
    EXPECT_FALSE(Enabled("actEditUndo"));
    EXPECT_EQ(window->History()->Stack()->count(), 0);
}

// Cancelling at "Save changes?" leaves the file open, and its history with it.
TEST_F(WindowUndoTest, CancellingTheSaveQuestionKeepsTheHistory) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Fill.ros");
    ui.saveNames = {file};
    window->AutoFill(true);
    ASSERT_TRUE(window->FileSaveAs());
    HandEdit();
    ASSERT_TRUE(Roster().Changed());
    ui.answers = {mrCancel};
    EXPECT_FALSE(window->LoadFile(file));
    EXPECT_EQ(window->History()->Stack()->count(), 2);
    EXPECT_TRUE(Enabled("actEditUndo"));
    ui.answers = {mrNo};
    EXPECT_TRUE(window->LoadFile(file));
    EXPECT_EQ(window->History()->Stack()->count(), 0);
}

// Deleting a person frees an identifier the next new person takes; the steps, which name people
// by identifier, must not put that one where the deleted one was. Edits of the people, roles
// and events start a new history; edits the steps do not depend on keep it.
TEST_F(WindowUndoTest, EditingThePeopleStartsANewHistory) {
    window->AutoFill(true);
    HandEdit();
    ASSERT_EQ(window->History()->Stack()->count(), 2);
    bool targets = false;
    for (TPerson* person : Roster().Personnel->Items())
        targets = targets || !person->UsageTargets.empty();
    ASSERT_TRUE(targets) << "the fixture has usage targets to clear";
    Trigger("actClearUsageTargets");
    EXPECT_EQ(window->History()->Stack()->count(), 2);

    TPerson* last = nullptr;
    for (TPerson* person : Roster().Personnel->Items())
        if (person->PersonType == ptPerson && (!last || person->IDX > last->IDX))
            last = person;
    ASSERT_NE(last, nullptr);
    const int id = last->IDX;
    ASSERT_TRUE(window->View()->PeoplePanel()->SelectPerson(last));
    ui.answers = {mrYes, mrYes, mrYes};
    Trigger("actDeletePerson");
    ASSERT_EQ(Roster().Personnel->FindIndex(id), nullptr) << "the fixture deletes the person";
    EXPECT_EQ(window->History()->Stack()->count(), 0);
    EXPECT_FALSE(Enabled("actEditUndo"));
}

// Clear... is a change of the schedule like any other: one step, and the steps before it stay.
TEST_F(WindowUndoTest, ClearIsOneStepAndKeepsTheStepsBefore) {
    window->AutoFill(true);
    const QString filled = Picture();
    HandEdit();
    const QString edited = Picture();
    bool pressed = false;
    auto* timer = new QTimer(window.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &pressed] {
        auto* dialog = qobject_cast<TfmClearCells*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        dialog->SetChoice(ccAllCells);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        pressed = true;
    });
    timer->start();
    Trigger("puRosterClearAll");
    ASSERT_TRUE(pressed);
    EXPECT_NE(Picture(), edited);
    EXPECT_EQ(window->History()->Stack()->count(), 3);
    EXPECT_EQ(window->Action("actEditUndo")->text(), "&Undo Clear Cells");
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), edited);
    Trigger("actEditUndo");
    EXPECT_EQ(Picture(), filled);
}

TEST_F(WindowUndoTest, UndoAndRedoKeys) {
    const QAction* undo = window->Action("actEditUndo");
    const QAction* redo = window->Action("actEditRedo");
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
}

} // namespace
