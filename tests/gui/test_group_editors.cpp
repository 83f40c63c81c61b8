/*
 * Drives the group, activity, clear-cells, fill-order and fabricate dialogs through their object
 * names and public methods on a fabricated roster, with every message box routed to a scripted
 * interaction that records the texts and returns queued answers. Most cases edit through a dialog,
 * then save the roster to a temporary file and load it back into the same document to show the
 * change was stored. The clear-cells cases are parameterised: an auto-fill puts occupants into
 * slots, one occupant on each side of a date is locked, and the counts left before and after that
 * date are compared.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/gui/activities_dialog.h"
#include "app/gui/clear_cells_dialog.h"
#include "app/gui/date_field.h"
#include "app/gui/fabricate_dialog.h"
#include "app/gui/fill_order_dialog.h"
#include "app/gui/group_dialogs.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/auto_fill.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Error shown by the group and activity editors when the name is empty or holds only blanks.
const QString kNameFirst = QStringLiteral("You need to provide a name first!");

class GroupEditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Routes every message box to ui for the length of the test; TearDown removes it so no
        // later test reaches this fixture's object.
        SetUserInteraction(&ui);
        TFabricateOptions options;
        options.People = 30;
        options.Roles = 4;
        options.Weeks = 4;
        options.EventsPerWeek = 2;
        FabricateRoster(roster, options);
        roster.Roles->CheckAllTimeslots();
    }
    void TearDown() override { SetUserInteraction(nullptr); }

    // Object names are given as Latin-1 literals; a missing widget is a non-fatal failure that
    // names it.
    template <class T> T* Find(QWidget& dialog, const char* name) {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    TRole* Role(int i) { return roster.Roles->At(i); }
    TDatePattern* Event(int i) { return roster.Patterns->At(i); }

    // Saves the roster and loads it again into the same document.
    void SaveAndReload() {
        // One fixed file in the fixture's temporary directory is overwritten on each call; the
        // reload replaces the document's content, so the cases reread groups and roles by index
        // afterwards.
        const QString path = dir.filePath(QStringLiteral("groups.ros"));
        ASSERT_TRUE(roster.SaveInternal(path, foWrite));
        ASSERT_TRUE(roster.Load(path, false));
    }

    void QuickFill() {
        // Runs the auto-fill engine so that slots gain occupants to clear, mark or count.
        TAutoFill fill(roster);
        fill.Run(true);
    }

    std::vector<TOccupant*> Occupants() {
        // Collects occupants in role, slot and occupant order; the order is stable, so a vector
        // taken once can be compared by index later.
        std::vector<TOccupant*> all;
        for (TRole* role : roster.Roles->Items())
            for (TTimeSlot* slot : role->TimeSlots->Items())
                for (const auto& occupant : slot->Occupants)
                    all.push_back(occupant.get());
        return all;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    QTemporaryDir dir;
};

// --- group editors

TEST_F(GroupEditorsTest, BothEditorsRefuseAGroupWithoutAName) {
    // Both kinds share one dialog class, and a blank name must be refused before anything is added
    // to either list.
    for (TGroupKind kind : {gkRoleGroups, gkEventGroups}) {
        ui.shown.clear();
        TfmGroups dialog(roster, kind);
        Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("   "));
        EXPECT_FALSE(dialog.AddGroup());
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, kNameFirst);
        EXPECT_EQ(roster.RoleGroups->Count() + roster.EventGroups->Count(), 0);
        // A refused add does not mark the dialog as modified.
        EXPECT_FALSE(dialog.Modified());
    }
}

TEST_F(GroupEditorsTest, RoleGroupKeepsOrderFlagsAndColourThroughRenameAndReload) {
    {
        TfmGroups dialog(roster, gkRoleGroups);
        // The surrounding blanks are trimmed from the stored name.
        Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("  Readers "));
        dialog.Choose(Role(2)->Name());
        dialog.Choose(Role(0)->Name());
        // Choosing a role a second time adds nothing, which leaves Role 2, Role 0.
        dialog.Choose(Role(2)->Name()); // chosen once only
        ASSERT_TRUE(dialog.AddGroup());
        EXPECT_EQ(roster.RoleGroups->At(0)->Name(), QStringLiteral("Readers"));

        Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("Lectors"));
        // Adding Role 1 gives Role 2, Role 0, Role 1; moving index 2 up one then puts Role 1
        // before Role 0.
        dialog.Choose(Role(1)->Name());
        dialog.MoveChosen(2, -1); // Role 1 before Role 0
        Find<QCheckBox>(dialog, "chkLinkMembers")->setChecked(true);
        Find<QCheckBox>(dialog, "chkWhiteText")->setChecked(false);
        dialog.SetColour(0x00FF8040);
        // SaveGroup writes the name, order, flags and colour to the group just added, which is
        // still the selected one.
        ASSERT_TRUE(dialog.SaveGroup());
        EXPECT_TRUE(dialog.Modified());

        Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("Choir"));
        while (!dialog.ChosenNames().isEmpty())
            dialog.Unchoose(0);
        // A second, empty group named Choir is added; it is the one given to person 0.
        ASSERT_TRUE(dialog.AddGroup());
        roster.Personnel->At(0)->PARoleGroup = roster.RoleGroups->At(1);
    }
    ASSERT_EQ(roster.RoleGroups->Count(), 2);
    // Role 3 was never chosen, so it belongs to no group.
    const std::vector<TRole*> expected = {Role(2), Role(1), Role(0)};
    EXPECT_EQ(roster.RoleGroups->At(0)->Roles(), expected);
    EXPECT_EQ(Role(3)->RoleGroups.size(), 0u);

    SaveAndReload();
    ASSERT_EQ(roster.RoleGroups->Count(), 2);
    ASSERT_NE(roster.Personnel->At(0)->PARoleGroup, nullptr);
    EXPECT_EQ(roster.Personnel->At(0)->PARoleGroup->Name(), QStringLiteral("Choir"));
    TRoleGroup* group = roster.RoleGroups->At(0);
    EXPECT_EQ(group->Name(), QStringLiteral("Lectors"));
    const std::vector<TRole*> reloaded = {Role(2), Role(1), Role(0)};
    EXPECT_EQ(group->Roles(), reloaded);
    EXPECT_TRUE(group->LinkMembers);
    EXPECT_FALSE(group->WhiteText);
    EXPECT_EQ(group->Colour, 0x00FF8040);
    // Membership is kept on the role side too: Role 0 belongs only to the group that holds it.
    EXPECT_EQ(Role(0)->RoleGroups, std::vector<TRoleGroup*>{group});

    // The editor shows what was stored.
    TfmGroups again(roster, gkRoleGroups);
    EXPECT_EQ(again.ChosenNames(),
              (QStringList{Role(2)->Name(), Role(1)->Name(), Role(0)->Name()}));
    EXPECT_TRUE(Find<QCheckBox>(again, "chkLinkMembers")->isChecked());
    EXPECT_EQ(again.Colour(), 0x00FF8040);
}

TEST_F(GroupEditorsTest, EventGroupRenamedAndReorderedSurvivesReload) {
    ASSERT_GE(roster.Patterns->Count(), 2);
    {
        TfmGroups dialog(roster, gkEventGroups);
        Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("Weekend"));
        dialog.Choose(Event(0)->Name());
        dialog.Choose(Event(1)->Name());
        ASSERT_TRUE(dialog.AddGroup());
        dialog.MoveChosen(0, -1); // at the top: nothing moves
        dialog.MoveChosen(1, 1);  // at the bottom: nothing moves
        EXPECT_EQ(dialog.ChosenNames(), (QStringList{Event(0)->Name(), Event(1)->Name()}));
        // Moving index 1 up swaps the two events, and the rename is saved together with the new
        // order.
        dialog.MoveChosen(1, -1);
        Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("Masses"));
        ASSERT_TRUE(dialog.SaveGroup());
    }
    SaveAndReload();
    ASSERT_EQ(roster.EventGroups->Count(), 1);
    TEventGroup* group = roster.EventGroups->At(0);
    EXPECT_EQ(group->Name(), QStringLiteral("Masses"));
    const std::vector<TDatePattern*> expected = {Event(1), Event(0)};
    EXPECT_EQ(group->Events(), expected);
}

TEST_F(GroupEditorsTest, SavingWithAnEmptyNameKeepsTheGroup) {
    TfmGroups dialog(roster, gkRoleGroups);
    Find<QLineEdit>(dialog, "edtName")->setText(QStringLiteral("Ushers"));
    dialog.Choose(Role(0)->Name());
    ASSERT_TRUE(dialog.AddGroup());
    Find<QLineEdit>(dialog, "edtName")->setText(QString());
    dialog.Unchoose(0);
    // Saving with no name is refused, so the unchoose never reaches the group, which keeps its
    // name and its one role.
    EXPECT_FALSE(dialog.SaveGroup());
    EXPECT_EQ(ui.ShownTexts(), QStringList{kNameFirst});
    EXPECT_EQ(roster.RoleGroups->At(0)->Name(), QStringLiteral("Ushers"));
    EXPECT_EQ(roster.RoleGroups->At(0)->Count(), 1);
}

TEST_F(GroupEditorsTest, DeletingGroupsLeavesNoReferencesBehind) {
    // The groups are referenced from a person and from a restriction, so deleting them must clear
    // those links.
    TRoleGroup* roleGroup = roster.RoleGroups->Add();
    roleGroup->SetName(QStringLiteral("Music"));
    roleGroup->Add(Role(0));
    TEventGroup* eventGroup = roster.EventGroups->Add();
    eventGroup->SetName(QStringLiteral("Sundays"));
    eventGroup->Add(Event(0));
    TPerson* person = roster.Personnel->At(0);
    person->PARoleGroup = roleGroup;
    auto rule = std::make_unique<TRestriction>();
    // The restriction names the group by text; the assertion below shows that the name resolves to
    // the group object.
    rule->RoleOrRoleGroup = std::make_unique<TRoleOrGroup>(QStringLiteral("Music"));
    rule->EventGroup = eventGroup;
    ASSERT_EQ(rule->RoleOrRoleGroup->RoleGroup, roleGroup);
    TRestriction* restriction = rule.get();
    roster.Restrictions.push_back(std::move(rule));

    TfmGroups roles(roster, gkRoleGroups);
    roles.SelectGroup(0);
    ASSERT_TRUE(roles.DeleteGroup());
    TfmGroups events(roster, gkEventGroups);
    events.SelectGroup(0);
    ASSERT_TRUE(events.DeleteGroup());

    EXPECT_EQ(roster.RoleGroups->Count(), 0);
    EXPECT_EQ(roster.EventGroups->Count(), 0);
    EXPECT_TRUE(Role(0)->RoleGroups.empty());
    EXPECT_EQ(person->PARoleGroup, nullptr);
    EXPECT_FALSE(restriction->RoleOrRoleGroup->IsAssigned());
    EXPECT_EQ(restriction->EventGroup, nullptr);
    // With no group left, a further delete reports failure.
    EXPECT_FALSE(roles.DeleteGroup()) << "nothing left to delete";
}

// --- activities

TEST_F(GroupEditorsTest, ActivitiesAddRenameAndRefuseEmptyNames) {
    TfmActivities dialog(roster);
    auto* name = Find<QLineEdit>(dialog, "edtName");
    // A blank name is refused with the same message as in the group editors.
    name->setText(QStringLiteral(" "));
    EXPECT_FALSE(dialog.AddActivity());
    EXPECT_EQ(ui.ShownTexts(), QStringList{kNameFirst});

    name->setText(QStringLiteral("Present"));
    ASSERT_TRUE(dialog.AddActivity());
    name->setText(QStringLiteral("Absent"));
    ASSERT_TRUE(dialog.AddActivity());
    // Selecting an activity copies its name into the field; Rename then changes only that
    // activity.
    dialog.SelectActivity(0);
    EXPECT_EQ(name->text(), QStringLiteral("Present"));
    name->setText(QStringLiteral("Came"));
    ASSERT_TRUE(dialog.RenameActivity());
    EXPECT_TRUE(dialog.Modified());

    // The reload shows the rename, and that activities keep the order they were added in.
    SaveAndReload();
    ASSERT_EQ(roster.Activities->Count(), 2);
    EXPECT_EQ(roster.Activities->At(0)->Name(), QStringLiteral("Came"));
    EXPECT_EQ(roster.Activities->At(1)->Name(), QStringLiteral("Absent"));
}

TEST_F(GroupEditorsTest, DeletingAnActivityDetachesOnlyItsOccupants) {
    TfmActivities dialog(roster);
    for (const char* name : {"Present", "Late"}) {
        Find<QLineEdit>(dialog, "edtName")->setText(QString::fromLatin1(name));
        ASSERT_TRUE(dialog.AddActivity());
    }
    TActivity* present = roster.Activities->At(0);
    TActivity* late = roster.Activities->At(1);
    QuickFill();
    std::vector<TOccupant*> occupants = Occupants();
    ASSERT_GE(occupants.size(), 4u);
    // Even positions get Present and odd positions get Late.
    for (size_t i = 0; i < occupants.size(); ++i)
        occupants[i]->Activity = i % 2 ? late : present;

    dialog.SelectActivity(0);
    // Deleting Present clears only the occupants that pointed to it; odd positions keep Late.
    ASSERT_TRUE(dialog.DeleteActivity());

    ASSERT_EQ(roster.Activities->Count(), 1);
    EXPECT_EQ(roster.Activities->At(0), late);
    for (size_t i = 0; i < occupants.size(); ++i)
        EXPECT_EQ(occupants[i]->Activity, i % 2 ? late : nullptr) << i;
    EXPECT_EQ(Find<QListWidget>(dialog, "lstActivities")->count(), 1);
    // The marks that are left come back from the file with their status.
    SaveAndReload();
    int marked = 0;
    for (TOccupant* occupant : Occupants())
        if (occupant->Activity) {
            EXPECT_EQ(occupant->Activity->Name(), QStringLiteral("Late"));
            ++marked;
        }
    // Half of the occupants, rounded down, were marked Late, and that many come back marked after
    // the reload.
    EXPECT_EQ(marked, int(occupants.size() / 2));
}

// --- "Select cells to clear"

struct TClearCase {
    // Case label used in failure messages.
    const char* what;
    // The radio choice the dialog applies.
    TClearChoice choice;
    // What is left before and after the date: -1 everything, 0 nothing, 1 the locked occupant.
    int before, after;
};

// Parameterised by TClearCase and reusing the group fixture's fabricated roster and helpers.
class ClearCellsTest : public GroupEditorsTest, public ::testing::WithParamInterface<TClearCase> {
protected:
    // Occupants in slots before and after the date.
    std::pair<int, int> Counts(double date) {
        // A slot dated exactly on the date counts as after.
        std::pair<int, int> counts;
        for (TOccupant* occupant : Occupants())
            (occupant->MyTimeSlot->SlotDate() < date ? counts.first : counts.second)++;
        return counts;
    }
    // Locks the first occupant on the chosen side of the date.
    void LockOne(double date, bool before) {
        // Stops at the first match; FAIL ends this helper when that side has no occupant.
        for (TOccupant* occupant : Occupants())
            if ((occupant->MyTimeSlot->SlotDate() < date) == before) {
                occupant->Locked = true;
                return;
            }
        FAIL() << "no occupant to lock";
    }
};

TEST_P(ClearCellsTest, ClearsWhatTheChoiceNames) {
    const TClearCase& c = GetParam();
    QuickFill();
    const double date = roster.StartDate() + 14;
    LockOne(date, true);
    LockOne(date, false);
    const auto [before, after] = Counts(date);
    // More than one occupant on each side, so keeping only the locked one can be told apart from
    // keeping everything.
    ASSERT_GT(before, 1);
    ASSERT_GT(after, 1);

    TfmClearCells dialog(roster);
    dialog.SetChoice(c.choice);
    dialog.SetDate(date);
    dialog.Accept();

    // -1 in a case means the original count is kept; 0 or 1 is the exact count left.
    const auto expect = [](int rule, int original) { return rule < 0 ? original : rule; };
    const auto [beforeLeft, afterLeft] = Counts(date);
    EXPECT_EQ(beforeLeft, expect(c.before, before)) << c.what;
    EXPECT_EQ(afterLeft, expect(c.after, after)) << c.what;
    SaveAndReload();
    // The counts left must survive a save and reload.
    EXPECT_EQ(Counts(date), std::make_pair(beforeLeft, afterLeft)) << c.what;
}

// All cells clears even locked occupants; unlocked cells leaves the one locked occupant on each
// side; before and after clear one side completely and leave the other as it was.
INSTANTIATE_TEST_SUITE_P(Choices, ClearCellsTest,
                         ::testing::Values(TClearCase{"all cells", ccAllCells, 0, 0},
                                           TClearCase{"unlocked cells", ccUnlockedCells, 1, 1},
                                           TClearCase{"cells before", ccCellsBefore, 0, -1},
                                           TClearCase{"cells after", ccCellsAfter, -1, 0}));

TEST_F(GroupEditorsTest, ClearDialogPresetsTheHorizonStartAndEnablesTheDateForTwoChoices) {
    roster.BuildOptions.LookBackDays = 10;
    TfmClearCells dialog(roster);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select cells to clear"));
    EXPECT_EQ(dialog.Choice(), ccUnlockedCells);
    // The preset date is the roster start minus the look-back days, here StartDate - 10.
    EXPECT_EQ(dialog.Date(), roster.StartDate() - 10);
    auto* date = Find<TDateField>(dialog, "edtDate");
    const struct {
        const char* button;
        bool enabled;
    } cases[] = {{"rbAllCells", false},
                 {"rbCellsBefore", true},
                 {"rbUnlockedCells", false},
                 {"rbCellsAfter", true}};
    // Only the before and after choices use the date, so only they enable its field.
    for (const auto& c : cases) {
        Find<QRadioButton>(dialog, c.button)->setChecked(true);
        EXPECT_EQ(date->isEnabled(), c.enabled) << c.button;
    }
}

// --- "AutoFill Role Order"

TEST_F(GroupEditorsTest, FillOrderMovesRolesAndStoresPositionsAndFlags) {
    // Unscheduled is shown so that the case proves it is left out of the list.
    roster.Roles->ShowUnscheduled(true);
    TRole* unscheduled = roster.Roles->UnscheduledRole();
    ASSERT_NE(unscheduled, nullptr);
    std::vector<TRole*> r;
    for (TRole* role : roster.Roles->Items())
        if (role != unscheduled)
            r.push_back(role);
    ASSERT_EQ(r.size(), 4u);
    // Orders 3, 0, 2, 1 list the roles as r1, r3, r2, r0.
    r[0]->AutofillOrder = 3;
    r[1]->AutofillOrder = 0;
    r[2]->AutofillOrder = 2;
    r[3]->AutofillOrder = 1;
    unscheduled->AutofillOrder = 2;
    roster.BuildOptions.RandomRoleOrder = true;

    TfmFillOrder dialog(roster);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AutoFill Role Order"));
    const std::vector<TRole*> shown = {r[1], r[3], r[2], r[0]};
    ASSERT_EQ(dialog.ListedRoles(), shown) << "fill order, without Unscheduled";
    EXPECT_TRUE(Find<QCheckBox>(dialog, "chkRandomRoleOrder")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "chkRememberRandomOrder")->isChecked());

    // Moving the top row up and the bottom row down changes nothing.
    dialog.SelectRow(0);
    dialog.MoveSelected(-1);
    dialog.SelectRow(3);
    dialog.MoveSelected(1);
    EXPECT_EQ(dialog.ListedRoles(), shown) << "nothing moves past either end";
    dialog.MoveSelected(-1); // Role 0 above Role 2
    dialog.SelectRow(0);
    dialog.MoveSelected(1); // Role 1 below Role 3
    // Row 3 (r0) up gives r1, r3, r0, r2; row 0 (r1) down then gives r3, r1, r0, r2.
    const std::vector<TRole*> moved = {r[3], r[1], r[0], r[2]};
    ASSERT_EQ(dialog.ListedRoles(), moved);

    Find<QCheckBox>(dialog, "chkRandomRoleOrder")->setChecked(false);
    Find<QCheckBox>(dialog, "chkRememberRandomOrder")->setChecked(true);
    // Accept renumbers the listed roles by position, 0 to 3, and stores both check boxes.
    EXPECT_TRUE(dialog.Accept());
    EXPECT_EQ(r[3]->AutofillOrder, 0);
    EXPECT_EQ(r[1]->AutofillOrder, 1);
    EXPECT_EQ(r[0]->AutofillOrder, 2);
    EXPECT_EQ(r[2]->AutofillOrder, 3);
    EXPECT_EQ(unscheduled->AutofillOrder, 2) << "not listed, not renumbered";
    EXPECT_FALSE(roster.BuildOptions.RandomRoleOrder);
    EXPECT_TRUE(roster.BuildOptions.RememberRandomRoleOrder);
    // A second Accept with nothing changed returns false.
    EXPECT_FALSE(TfmFillOrder(roster).Accept()) << "OK on what is stored changes nothing";
}

// --- "Fabricate test data"

TEST_F(GroupEditorsTest, FabricateAsksBeforeReplacingContent) {
    // The fixture roster has content, so fabricating over it needs a confirmation.
    const QString firstPerson = roster.Personnel->At(0)->Name();
    TfmFabricate dialog(roster);
    TFabricateOptions options;
    options.People = 12;
    options.Roles = 2;
    options.Weeks = 2;
    options.EventsPerWeek = 1;
    options.Seed = 7;
    dialog.SetOptions(options);

    ui.answers = {mrNo};
    EXPECT_FALSE(dialog.Accept());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, mtConfirmation);
    EXPECT_EQ(roster.Roles->Count(), 4) << "declined: the roster is untouched";
    EXPECT_EQ(roster.Personnel->At(0)->Name(), firstPerson);

    ui.answers = {mrYes};
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(roster.Roles->Count(), 2);
    EXPECT_GT(roster.Personnel->Count(), 0);
    // After Yes three messages exist: the declined question, the accepted question and the result,
    // which names the role count.
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_TRUE(ui.shown[2].text.contains(QStringLiteral("2 roles")))
        << ui.shown[2].text.toStdString();
}

TEST_F(GroupEditorsTest, FabricateFillsAnEmptyRosterWithoutAsking) {
    // Loading the untitled name leaves a roster with no content.
    roster.Load(kUntitled, false);
    ASSERT_FALSE(RosterHasContent(roster));
    TfmFabricate dialog(roster);
    // Starts from the dialog's own defaults and changes only people and roles.
    TFabricateOptions options = dialog.Options();
    options.People = 25;
    options.Roles = 3;
    dialog.SetOptions(options);
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(roster.Roles->Count(), 3);
    // At least 25 personnel entries are expected, not exactly 25.
    EXPECT_GE(roster.Personnel->Count(), 25);
    EXPECT_GT(roster.Patterns->Count(), 0);
    ASSERT_EQ(ui.shown.size(), 1u) << "only the result, no question";
    EXPECT_EQ(ui.shown[0].type, mtInformation);
    EXPECT_TRUE(RosterHasContent(roster));
}

} // namespace
