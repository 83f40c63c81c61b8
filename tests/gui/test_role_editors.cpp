/*
 * Tests the role editors against a fabricated roster of 30 people, 4 roles and 4 weeks. They cover
 * the compatibility dialog, the global restrictions dialog, the per-event role settings dialog,
 * the role and role-member dialogs, and the role and membership add and delete functions. Each
 * test sets widgets through the dialogs' accessors, then checks the roster and the messages
 * captured by the scripted interaction in ui.shown. Yes/no questions are answered from ui.answers.
 * Several tests write the roster to a temporary directory and load it back, then look objects up
 * again by name to prove the edits were persisted.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>

#include "app/gui/compatibility_dialog.h"
#include "app/gui/date_field.h"
#include "app/gui/event_dialog.h"
#include "app/gui/member_dialog.h"
#include "app/gui/restrictions_dialog.h"
#include "app/gui/role_dialog.h"
#include "app/gui/role_event_dialog.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets a fresh roster; ui records every message shown (text and type) and supplies
// scripted answers to questions.
class RoleEditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before fabrication and before any dialog exists, so every message a dialog
        // raises lands in ui.shown for the test to inspect.
        SetUserInteraction(&ui);
        TFabricateOptions options;
        options.People = 30;
        options.Roles = 4;
        options.Weeks = 4;
        FabricateRoster(roster, options);
        // Runs once fabrication has built roles and patterns; later tests read role time slots,
        // for example the preassigned-turn test, which searches TimeSlots for a slot inside the
        // scheduling period.
        roster.Roles->CheckAllTimeslots();
    }
    // ui is a fixture member and is destroyed after the test, so the global pointer must be
    // cleared here or it would be left pointing at a dead object.
    void TearDown() override { SetUserInteraction(nullptr); }

    // Plain indexed access with no bounds check; tests use indices up to 2, which the four
    // fabricated roles cover.
    TRole* Role(int i) { return roster.Roles->At(i); }
    TDatePattern* Event(int i) { return roster.Patterns->At(i); }

    // Returns the first person of type ptGroup; when there is none it records a non-fatal failure
    // and returns null, so callers follow with ASSERT_NE to stop the test.
    TPerson* AGroup() {
        for (TPerson* person : roster.Personnel->Items())
            if (person->PersonType == ptGroup)
                return person;
        ADD_FAILURE() << "the fabricated roster has no group";
        return nullptr;
    }

    // A role with at least two members for all events, each with its own start date.
    TRole* RoleWithMembers() {
        // Members whose Event() is null count as members for all events; the first role with at
        // least two such members is returned.
        for (TRole* role : roster.Roles->Items()) {
            int all = 0;
            for (TRoleMember* m : role->RoleMembers->Items())
                all += m->Event() == nullptr ? 1 : 0;
            if (all >= 2)
                return role;
        }
        ADD_FAILURE() << "no role with two members";
        return nullptr;
    }

    // Collects, in list order, up to count members whose Event() is null; it can return fewer, so
    // callers that index [0] and [1] rely on RoleWithMembers having found two.
    std::vector<TRoleMember*> MembersOf(TRole* role, size_t count) {
        std::vector<TRoleMember*> result;
        for (TRoleMember* m : role->RoleMembers->Items())
            if (m->Event() == nullptr && result.size() < count)
                result.push_back(m);
        return result;
    }

    // ASSERT_* inside a void helper returns only from the helper, so a failed save or load here
    // still lets the calling test continue and report further failures.
    void SaveAndReload() {
        const QString path = dir.filePath(QStringLiteral("roles.ros"));
        ASSERT_TRUE(roster.SaveInternal(path, foWrite));
        ASSERT_TRUE(roster.Load(path, false));
    }

    // Selects by exact visible text; a missing entry fails with that text printed and returns from
    // this helper only.
    static void Choose(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    QTemporaryDir dir;
};

// --- role compatibility

struct TCompatCase {
    // what labels the case in failure output; the four flags say which choices are made before
    // Accept; refusal is the exact error text expected.
    const char* what;
    bool role, strength, onlyEvent, event;
    const char* refusal;
};

class CompatibilityRefusals : public RoleEditorsTest,
                              public ::testing::WithParamInterface<TCompatCase> {};

// Each case leaves exactly one choice unmade. Accept must then fail with exactly one error
// message, naming that choice, and must add no constraint. For example, "no strength" picks a role
// and an event but leaves Strength untouched, and expects "You need to select a Compatible
// Strength".
TEST_P(CompatibilityRefusals, FirstMissingChoiceIsRefusedAsAnError) {
    const TCompatCase& c = GetParam();
    const int before = roster.Roles->CompatibleRoles->Count();
    TCompatibilityDialog dialog(roster, *Role(0), nullptr);
    if (c.role)
        dialog.OtherRole()->setCurrentIndex(0);
    if (c.strength)
        dialog.Strength()->setCurrentIndex(1);
    // Called in every case; all three cases pass true, so the event choice is always in scope and
    // only its combo index varies.
    dialog.SelectedEvent()->setChecked(c.onlyEvent);
    if (c.event)
        dialog.Event()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.Accept()) << c.what;
    ASSERT_EQ(ui.shown.size(), 1u) << c.what;
    EXPECT_EQ(ui.shown[0].text, QString::fromLatin1(c.refusal)) << c.what;
    EXPECT_EQ(ui.shown[0].type, mtError);
    // An unchanged constraint count shows that a refused Accept writes nothing to the roster.
    EXPECT_EQ(roster.Roles->CompatibleRoles->Count(), before);
}

INSTANTIATE_TEST_SUITE_P(Editor, CompatibilityRefusals,
                         ::testing::Values(TCompatCase{"nothing chosen", false, true, true, true,
                                                       "You need to select a compatible role"},
                                           TCompatCase{"no strength", true, false, true, true,
                                                       "You need to select a Compatible Strength"},
                                           TCompatCase{"event scope without event", true, true,
                                                       true, false,
                                                       "You need to select an event"}));

TEST_F(RoleEditorsTest, CompatibilityOffersOtherRolesAndFourStrengths) {
    // With the unscheduled entry shown, the test expects the other-role combo to hold Count()
    // minus two entries: the edited role and "Unscheduled" are both left out.
    roster.Roles->ShowUnscheduled(true);
    TCompatibilityDialog dialog(roster, *Role(1), nullptr);
    EXPECT_EQ(dialog.Heading()->text(),
              QStringLiteral("Role Compatibility for:  ") + Role(1)->Name());
    EXPECT_EQ(dialog.OtherRole()->findText(Role(1)->Name()), -1);
    EXPECT_EQ(dialog.OtherRole()->findText(QStringLiteral("Unscheduled")), -1);
    EXPECT_EQ(dialog.OtherRole()->count(), roster.Roles->Count() - 2);
    // Four strengths run from "No preference" at index 0 to "Always keep together" at index 3.
    ASSERT_EQ(dialog.Strength()->count(), 4);
    EXPECT_EQ(dialog.Strength()->itemText(0), QStringLiteral("No preference"));
    EXPECT_EQ(dialog.Strength()->itemText(3), QStringLiteral("Always keep together"));
}

TEST_F(RoleEditorsTest, CompatibilityMadeInEditorSurvivesSaveAndReload) {
    // Names are kept as text because objects are looked up again by name after the reload.
    const QString first = Role(0)->Name(), second = Role(2)->Name(), event = Event(1)->Name();
    TCompatibilityDialog dialog(roster, *Role(0), nullptr);
    Choose(dialog.OtherRole(), second);
    Choose(dialog.Strength(), QStringLiteral("Always keep together"));
    dialog.SelectedEvent()->setChecked(true);
    Choose(dialog.Event(), event);
    // A complete choice is accepted without any message, which ui.shown being empty confirms.
    ASSERT_TRUE(dialog.Accept());
    EXPECT_TRUE(ui.shown.empty());

    SaveAndReload();
    TRole* a = roster.Roles->FindName(first);
    TRole* b = roster.Roles->FindName(second);
    TDatePattern* e = roster.Pattern(event);
    ASSERT_TRUE(a && b && e);
    // The relation holds in both argument orders, so one constraint made from role 0's editor is
    // read as symmetric for that event.
    EXPECT_EQ(roster.Roles->Compatible(a, b, e), csAlways);
    EXPECT_EQ(roster.Roles->Compatible(b, a, e), csAlways);
    const std::vector<TRoleConstraint*> made = ConstraintsOf(roster, a);
    ASSERT_FALSE(made.empty());
    // The newest constraint of role a records a as its first role and carries the event scope
    // chosen in the dialog.
    EXPECT_EQ(made.back()->Role[0], a);
    EXPECT_EQ(made.back()->Event, e);
}

// --- global restrictions

TEST_F(RoleEditorsTest, GlobalRestrictionNeedsRelationAndGroup) {
    const size_t before = roster.Restrictions.size();
    TRestrictionsDialog dialog(roster);
    // Three cases: neither relation nor group, relation only, group only; index -1 leaves a combo
    // with no current item.
    struct {
        int relation, group;
    } cases[] = {{-1, -1}, {0, -1}, {-1, 0}};
    for (const auto& c : cases) {
        // Cleared per case so the size check counts only this Add's message.
        ui.shown.clear();
        dialog.Relation()->setCurrentIndex(c.relation);
        dialog.Group()->setCurrentIndex(c.group);
        EXPECT_FALSE(dialog.Add());
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("Restriction is incomplete!"));
        EXPECT_EQ(ui.shown[0].type, mtWarning);
    }
    EXPECT_EQ(roster.Restrictions.size(), before);
    // Refused Adds leave the dialog unchanged as well as the roster.
    EXPECT_FALSE(dialog.Changed());
}

TEST_F(RoleEditorsTest, GlobalRestrictionAddedUpdatedAndDeletedInTheGrid) {
    TPerson* group = AGroup();
    ASSERT_NE(group, nullptr);
    // A role group named like role 1 checks that choosing that name resolves to both the role and
    // the group in RoleOrRoleGroup.
    TRoleGroup* namesake = roster.RoleGroups->Add();
    namesake->SetName(Role(1)->Name());
    const QString roleName = Role(1)->Name(), eventName = Event(0)->Name();
    const size_t before = roster.Restrictions.size();

    TRestrictionsDialog dialog(roster);
    Choose(dialog.Relation(), QStringLiteral("At most"));
    // Count 2 with "At most" gives RestrictionType rtAtMost and Count 2 on the stored restriction.
    dialog.Count()->setValue(2);
    Choose(dialog.Group(), group->ViewName());
    Choose(dialog.Roles(), roleName);
    Choose(dialog.Events(), eventName);
    ASSERT_TRUE(dialog.Add());
    ASSERT_EQ(roster.Restrictions.size(), before + 1);
    const TRestriction& made = *roster.Restrictions.back();
    EXPECT_EQ(made.RestrictionType, rtAtMost);
    EXPECT_EQ(made.Count, 2);
    EXPECT_EQ(made.Group, group);
    // A role and a role group of the same name are both meant.
    EXPECT_EQ(made.RoleOrRoleGroup->Role, Role(1));
    EXPECT_EQ(made.RoleOrRoleGroup->RoleGroup, namesake);
    EXPECT_EQ(made.Event, Event(0));
    // The new restriction is the grid's last row; column 0 holds the formatted name, column 1 the
    // role text and column 2 the event text.
    const int row = dialog.Grid()->rowCount() - 1;
    EXPECT_EQ(dialog.Grid()->item(row, 0)->text(), made.FormattedName());
    EXPECT_EQ(dialog.Grid()->item(row, 1)->text(), roleName);
    EXPECT_EQ(dialog.Grid()->item(row, 2)->text(), eventName);

    // The "<All ...>" entries mean no role and no event: after Update the role-or-group is
    // unassigned and Event is null.
    Choose(dialog.Roles(), QStringLiteral("<All Roles>"));
    Choose(dialog.Events(), QStringLiteral("<All Events>"));
    ASSERT_TRUE(dialog.Update());
    EXPECT_FALSE(roster.Restrictions.back()->RoleOrRoleGroup->IsAssigned());
    EXPECT_EQ(roster.Restrictions.back()->Event, nullptr);
    EXPECT_EQ(dialog.Grid()->item(row, 1)->text(), QStringLiteral("<All Roles>"));

    // Delete removes the restriction in the current row; afterwards the grid's row count equals
    // the restriction count taken before Add.
    dialog.Grid()->setCurrentCell(row, 0);
    ASSERT_TRUE(dialog.Delete());
    EXPECT_EQ(roster.Restrictions.size(), before);
    EXPECT_EQ(dialog.Grid()->rowCount(), int(before));
}

TEST_F(RoleEditorsTest, GlobalRestrictionMadeInEditorSurvivesSaveAndReload) {
    TPerson* group = AGroup();
    ASSERT_NE(group, nullptr);
    const QString groupName = group->ViewName(), roleName = Role(2)->Name();
    {
        // The dialog lives in its own scope and is destroyed before saving, so the save sees the
        // roster as the closed dialog left it.
        TRestrictionsDialog dialog(roster);
        Choose(dialog.Relation(), QStringLiteral("Exactly"));
        dialog.Count()->setValue(1);
        Choose(dialog.Group(), groupName);
        Choose(dialog.Roles(), roleName);
        ASSERT_TRUE(dialog.Add());
    }
    // The formatted text is captured before the reload and compared as text, since object pointers
    // are not reused across the load.
    const QString text = roster.Restrictions.back()->FormattedName();
    SaveAndReload();
    ASSERT_FALSE(roster.Restrictions.empty());
    const TRestriction& loaded = *roster.Restrictions.back();
    EXPECT_EQ(loaded.FormattedName(), text);
    EXPECT_EQ(loaded.RestrictionType, rtExactly);
    ASSERT_NE(loaded.Group, nullptr);
    EXPECT_EQ(loaded.Group->ViewName(), groupName);
    ASSERT_NE(loaded.RoleOrRoleGroup->Role, nullptr);
    EXPECT_EQ(loaded.RoleOrRoleGroup->Role->Name(), roleName);
}

// --- per-event settings

TEST_F(RoleEditorsTest, AtLeastAboveAtMostRaisesAtMostAndRebuildsNumbers) {
    // The entry starts with min 1 and max 3, so the count combo offers 0 to 3, which is four
    // items.
    TValidRoleEvent entry;
    entry.Event = Event(0);
    entry.MinRequired = 1;
    entry.MaxRequired = 3;
    TRoleEventDialog dialog(roster, *Role(0), {&entry});
    EXPECT_EQ(dialog.Heading()->text(), QLatin1Char('"') + Role(0)->Name() +
                                            QStringLiteral("\" for event: ") + Event(0)->Name());
    EXPECT_EQ(dialog.Count()->count(), 4); // 0..3
    dialog.Count()->setCurrentIndex(2);

    // Min 2 is still at or below max 3, so max stays at 3.
    dialog.MinRequired()->setCurrentText(QStringLiteral("2"));
    EXPECT_EQ(dialog.MaxRequired()->currentText(), QStringLiteral("3"));
    // Min 7 exceeds max 3, so max is raised to 7 and the count list is rebuilt as 0 to 7, eight
    // items. The chosen "2" stays selected because it is still in range.
    dialog.MinRequired()->setCurrentText(QStringLiteral("7"));
    EXPECT_EQ(dialog.MaxRequired()->currentText(), QStringLiteral("7"));
    EXPECT_EQ(dialog.Count()->count(), 8);
    EXPECT_EQ(dialog.Count()->currentText(), QStringLiteral("2")); // still in range

    // Max 1 rebuilds the count list as 0 to 1; "2" is out of range, so the selection falls back to
    // "0".
    dialog.MaxRequired()->setCurrentText(QStringLiteral("1"));
    EXPECT_EQ(dialog.Count()->count(), 2);
    EXPECT_EQ(dialog.Count()->currentText(), QStringLiteral("0"));
}

TEST_F(RoleEditorsTest, RestrictionLinesFollowTheFieldsAndOkWritesEveryEntry) {
    TPerson* group = AGroup();
    ASSERT_NE(group, nullptr);
    // Only the first entry sets MaxRequired; the second keeps its default, which shows later where
    // Accept takes its values from.
    TValidRoleEvent first, second;
    first.Event = Event(0);
    first.MaxRequired = 4;
    second.Event = Event(1);
    TRoleEventDialog dialog(roster, *Role(0), {&first, &second});
    EXPECT_TRUE(dialog.Heading()->text().endsWith(Event(0)->Name() + QStringLiteral(", ") +
                                                  Event(1)->Name()));
    QListWidget* lines = dialog.RestrictionList();
    // A fresh list holds only the "<New>" placeholder row.
    ASSERT_EQ(lines->count(), 1);
    EXPECT_EQ(lines->item(0)->text(), QStringLiteral("<New>"));

    // Editing the fields while "<New>" is selected creates a restriction in Scratch(), renames
    // that row to its formatted name and appends a new "<New>" row below it.
    lines->setCurrentRow(0);
    Choose(dialog.Relation(), QStringLiteral("At least"));
    Choose(dialog.Group(), group->ViewName());
    Choose(dialog.Count(), QStringLiteral("2"));
    ASSERT_EQ(dialog.Scratch().Restrictions.size(), 1u);
    ASSERT_EQ(lines->count(), 2);
    EXPECT_EQ(lines->item(0)->text(), dialog.Scratch().Restrictions[0]->FormattedName());
    EXPECT_EQ(lines->item(1)->text(), QStringLiteral("<New>"));

    lines->setCurrentRow(1);
    // A relation plus a group is enough here; no count is chosen for this relation.
    Choose(dialog.Relation(), QStringLiteral("All or None")); // no number needed
    Choose(dialog.Group(), group->ViewName());
    ASSERT_EQ(dialog.Scratch().Restrictions.size(), 2u);
    EXPECT_EQ(dialog.Scratch().Restrictions[1]->RestrictionType, rtAllorNone);

    lines->setCurrentRow(1);
    // The button is found by object name and clicked as a user would.
    dialog.findChild<QPushButton*>(QStringLiteral("deleteRestriction"))->click();
    ASSERT_EQ(dialog.Scratch().Restrictions.size(), 1u);
    EXPECT_EQ(lines->currentRow(), 0); // the last restriction, never "<New>"

    Choose(dialog.Consecutive(), QStringLiteral("3"));
    Choose(dialog.Units(), QStringLiteral("Weeks"));
    // Accept writes the dialog's settings to every entry. The second entry never had MaxRequired
    // 4, yet ends with it, so the values shown are the first entry's. Each entry keeps its own
    // Event.
    ASSERT_TRUE(dialog.Accept());
    for (TValidRoleEvent* entry : {&first, &second}) {
        EXPECT_EQ(entry->MaxRequired, 4);
        EXPECT_EQ(entry->Consecutive, 3);
        EXPECT_EQ(entry->ConsecutiveUnits, cuWeeks);
        ASSERT_EQ(entry->Restrictions.size(), 1u);
        EXPECT_EQ(entry->Restrictions[0]->Count, 2);
    }
    EXPECT_EQ(first.Event, Event(0));
    EXPECT_EQ(second.Event, Event(1));
}

// --- role editor

TEST_F(RoleEditorsTest, NewRoleCancelledLeavesTheRosterAsItWas) {
    const int roles = roster.Roles->Count();
    const int constraints = roster.Roles->CompatibleRoles->Count();
    const int patterns = roster.Patterns->Count();
    // NewRole runs the callback on the new role's dialog; returning false acts as Cancel and
    // NewRole then returns null. The counts taken above must all come back unchanged.
    TRole* made = NewRole(nullptr, roster, [&](TRoleDialog& dialog) {
        dialog.NameEdit()->setText(QStringLiteral("Gatekeeper"));
        // The compatibility editor changes the roster at once; Cancel must take it back.
        TCompatibilityDialog compat(roster, dialog.EditedRole(), nullptr);
        compat.OtherRole()->setCurrentIndex(0);
        compat.Strength()->setCurrentIndex(2);
        EXPECT_TRUE(compat.Accept());
        // So does the role pattern editor.
        SetEventDialogRunner([&](TEventDialog&) {
            // The runner stands in for running the event dialog: it adds a date spec to the role's
            // pattern and reports the dialog as accepted.
            dialog.EditedRole().Pattern()->DateSpecs.Add();
            return true;
        });
        dialog.findChild<QPushButton*>(QStringLiteral("rolePattern"))->click();
        // Reset to empty because the lambda captures dialog by reference, and the dialog ends with
        // this callback.
        SetEventDialogRunner({});
        // The role now holds a pattern, yet roster.Patterns->Count() is expected back at its old
        // value after Cancel.
        EXPECT_NE(dialog.EditedRole().Pattern(), nullptr);
        return false;
    });
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(roster.Roles->Count(), roles);
    EXPECT_EQ(roster.Roles->CompatibleRoles->Count(), constraints);
    EXPECT_EQ(roster.Patterns->Count(), patterns);
    EXPECT_EQ(roster.Roles->FindName(QStringLiteral("Gatekeeper")), nullptr);
}

TEST_F(RoleEditorsTest, NewRoleAcceptedStoresItsFieldsAndValidEvents) {
    TRole* made = NewRole(nullptr, roster, [&](TRoleDialog& dialog) {
        // Surrounding spaces are trimmed from the stored name.
        dialog.NameEdit()->setText(QStringLiteral(" Gatekeeper "));
        dialog.Abbreviation()->setText(QStringLiteral("U"));
        // RowOf maps an event to its row in the AppliesToEvents list.
        const int row = dialog.RowOf(Event(1));
        dialog.AppliesToEvents()->item(row)->setCheckState(Qt::Checked);
        dialog.Settings(Event(1))->MaxRequired = 3;
        // Settings(nullptr) is the role's default entry and is stored as DefaultValidEvent;
        // Settings(Event(1)) is stored in ValidEvents.
        dialog.Settings(nullptr)->MaxRequired = 2;
        return dialog.Accept();
    });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), QStringLiteral("Gatekeeper"));
    EXPECT_EQ(made->Abbreviation, QStringLiteral("U"));
    ASSERT_EQ(made->ValidEvents.size(), 1u);
    EXPECT_EQ(made->FindEvent(Event(1))->MaxRequired, 3);
    EXPECT_EQ(made->DefaultValidEvent->MaxRequired, 2);
    // Only Event(1) was checked, so ValidEvents holds one entry and Event(0) is not available.
    EXPECT_FALSE(made->AvailableForEvent(Event(0)));
    // Accepting also gives the new role time slots.
    EXPECT_GT(made->TimeSlots->Count(), 0);
}

TEST_F(RoleEditorsTest, UncheckingAnEventRemovesItsEntryOnOk) {
    TRole* role = Role(0);
    TValidRoleEvent entry;
    entry.Event = Event(0);
    role->AddValidEvent(&entry);
    ASSERT_NE(role->FindEvent(Event(0)), nullptr);
    EXPECT_TRUE(EditRole(nullptr, roster, *role, [&](TRoleDialog& dialog) {
        // The entry added before opening shows as a checked row.
        EXPECT_EQ(dialog.AppliesToEvents()->item(dialog.RowOf(Event(0)))->checkState(),
                  Qt::Checked);
        dialog.AppliesToEvents()->item(dialog.RowOf(Event(0)))->setCheckState(Qt::Unchecked);
        return dialog.Accept();
    }));
    EXPECT_EQ(role->FindEvent(Event(0)), nullptr);
}

TEST_F(RoleEditorsTest, DeleteRoleRemovesTheRoleItsMembersAndCompatibilities) {
    TRole* role = RoleWithMembers();
    ASSERT_NE(role, nullptr);
    const QString name = role->Name();
    // A constraint pairing the role with another role, which deleting the role must remove.
    TRoleConstraint* c = roster.Roles->CompatibleRoles->Add();
    c->SetRoles(role, role == Role(0) ? Role(1) : Role(0));
    // Member persons are collected before deletion so their RoleMembership can be checked once the
    // members are gone.
    std::vector<TPerson*> people;
    for (TRoleMember* m : role->RoleMembers->Items())
        people.push_back(m->Person());
    const int roles = roster.Roles->Count();

    // Answering No to the confirmation leaves the role in place.
    ui.answers = {mrNo};
    EXPECT_FALSE(DeleteRole(nullptr, roster, role));
    EXPECT_EQ(roster.Roles->Count(), roles);

    ui.answers = {mrYes};
    EXPECT_TRUE(DeleteRole(nullptr, roster, role));
    EXPECT_EQ(roster.Roles->Count(), roles - 1);
    EXPECT_EQ(roster.Roles->FindName(name), nullptr);
    for (TRoleConstraint* left : roster.Roles->CompatibleRoles->Items())
        EXPECT_TRUE(left->Role[0] != role && left->Role[1] != role);
    for (TPerson* person : people)
        for (TRoleMember* m : person->RoleMembership)
            EXPECT_NE(m->MyRole(), role);
    // The deletion persists: the name is still missing after a reload.
    SaveAndReload();
    EXPECT_EQ(roster.Roles->FindName(name), nullptr);
}

TEST_F(RoleEditorsTest, EditorsRefuseWithoutTheRights) {
    // Security is enabled with a login whose credentials grant neither administration nor editing,
    // so every entry point below must refuse.
    TCredentials clerk; // neither administrator nor editor of any role
    roster.SecurityEnabled = true;
    CurrentLogin().Credentials = &clerk;
    // The destructor logs out at scope exit, even when an ASSERT ends the test early.
    struct TLogout {
        ~TLogout() { ForgetLogin(); }
    } logout;
    ApplyRights(roster);
    TRole* role = RoleWithMembers();
    ASSERT_NE(role, nullptr);
    const std::vector<TRoleMember*> members = MembersOf(role, 1);
    const int count = role->RoleMembers->Count();
    TPerson* someone = roster.Personnel->At(0);
    // A generic lambda, so one callback fits every dialog type. It fails the test if any editor
    // gets as far as running it.
    const auto never = [](auto&) {
        ADD_FAILURE() << "no editor may open";
        return true;
    };
    const QString create = QStringLiteral("You are not authorised to create new roles");
    const QString remove = QStringLiteral("You are not authorised to delete roles");
    const QString edit = QStringLiteral("You are not authorised to edit this role");
    // Role creation and deletion have their own refusal texts; the four editing actions share one.
    const std::pair<QString, std::function<bool()>> cases[] = {
        {create, [&] { return NewRole(nullptr, roster, never) != nullptr; }},
        {remove, [&] { return DeleteRole(nullptr, roster, role); }},
        {edit, [&] { return EditRole(nullptr, roster, *role, never); }},
        {edit, [&] { return EditRoleMembers(nullptr, roster, members, never); }},
        {edit, [&] { return AddRoleMembers(nullptr, roster, *role, {someone}); }},
        {edit, [&] { return DeleteRoleMembers(nullptr, roster, members); }},
    };
    for (const auto& [refusal, run] : cases) {
        ui.shown.clear();
        // Every action must return false after exactly one refusal message.
        EXPECT_FALSE(run()) << refusal.toStdString();
        ASSERT_EQ(ui.shown.size(), 1u) << refusal.toStdString();
        EXPECT_EQ(ui.shown[0].text, refusal);
    }
    // The role and its member count are unchanged after all six refusals.
    EXPECT_EQ(roster.Roles->FindName(role->Name()), role);
    EXPECT_EQ(role->RoleMembers->Count(), count);
}

// --- role members

TEST_F(RoleEditorsTest, SeveralMembersGetTheSettingsButKeepTheirStartDates) {
    TRole* role = RoleWithMembers();
    ASSERT_NE(role, nullptr);
    std::vector<TRoleMember*> members = MembersOf(role, 2);
    // Distinct start dates, the second zero; with several members the start-date field is disabled
    // and its value is not stored, so both dates must survive.
    members[0]->StartDate = Day(2027, 1, 10);
    members[1]->StartDate = 0;
    EXPECT_TRUE(EditRoleMembers(nullptr, roster, members, [&](TMemberDialog& dialog) {
        EXPECT_FALSE(dialog.StartDate()->isEnabled());
        dialog.StartDate()->setDate(QDate(2030, 5, 5));
        dialog.FixedUsage()->setChecked(true);
        dialog.UsageCount()->setText(QString()); // an emptied box reads 1
        // Period type is picked by the word PeriodTypeWord gives for ptMonth.
        Choose(dialog.PeriodType(), PeriodTypeWord(ptMonth));
        dialog.PeriodCount()->setValue(2);
        dialog.Spare()->setChecked(true);
        dialog.Trainee()->setChecked(true);
        // A break of 3 in "Days" is stored as 72 hours, that is 3 times 24.
        dialog.Break()->setValue(3);
        Choose(dialog.BreakUnit(), QStringLiteral("Days"));
        return dialog.Accept();
    }));
    for (TRoleMember* m : members) {
        EXPECT_TRUE(m->UsageTarget->Enabled);
        // The emptied usage box is stored as 1, and ticking fixed usage enables the usage target.
        EXPECT_EQ(m->UsageTarget->FixedUsage, 1);
        EXPECT_EQ(m->UsageTarget->UsagePeriod.PeriodType, ptMonth);
        EXPECT_EQ(m->UsageTarget->UsagePeriod.Count, 2);
        EXPECT_TRUE(m->Spare);
        EXPECT_TRUE(m->Trainee);
        EXPECT_DOUBLE_EQ(m->EnforcedBreakHrs, 72);
    }
    EXPECT_DOUBLE_EQ(members[0]->StartDate, Day(2027, 1, 10));
    EXPECT_DOUBLE_EQ(members[1]->StartDate, 0);
}

TEST_F(RoleEditorsTest, SingleMemberStoresStartDateAndEventRebuildsItsName) {
    TRole* role = RoleWithMembers();
    ASSERT_NE(role, nullptr);
    TRoleMember* member = MembersOf(role, 1).front();
    const QString plain = member->Name();
    TDatePattern* event = Event(1);
    EXPECT_TRUE(EditRoleMembers(nullptr, roster, {member}, [&](TMemberDialog& dialog) {
        // With one member the start date is enabled and its value is stored.
        EXPECT_TRUE(dialog.StartDate()->isEnabled());
        dialog.StartDate()->setDate(QDate(2027, 2, 1));
        Choose(dialog.Event(), event->Name());
        Choose(dialog.NextEvent(), Event(0)->Name());
        return dialog.Accept();
    }));
    // Choosing an event rebuilds the member's name as ListBoxTitle(2), which includes the event
    // name in parentheses.
    EXPECT_DOUBLE_EQ(member->StartDate, Day(2027, 2, 1));
    EXPECT_EQ(member->Event(), event);
    EXPECT_EQ(member->NextEvent, Event(0));
    EXPECT_EQ(member->Name(), member->ListBoxTitle(2));
    EXPECT_TRUE(member->Name().contains(QStringLiteral("(") + event->Name() + QStringLiteral(")")));

    EXPECT_TRUE(EditRoleMembers(nullptr, roster, {member}, [&](TMemberDialog& dialog) {
        EXPECT_EQ(dialog.Event()->currentText(), event->Name());
        // Index 0 in the Event and NextEvent combos stores no event, and an empty QDate stores a
        // start date of 0; the name returns to its plain form.
        dialog.Event()->setCurrentIndex(0);
        dialog.NextEvent()->setCurrentIndex(0);
        dialog.StartDate()->setDate(QDate());
        return dialog.Accept();
    }));
    EXPECT_EQ(member->Event(), nullptr);
    EXPECT_EQ(member->NextEvent, nullptr);
    EXPECT_DOUBLE_EQ(member->StartDate, 0);
    EXPECT_EQ(member->Name(), plain);
}

TEST_F(RoleEditorsTest, UntickingPreassignedDropsThePatternAndThePreassignedTurns) {
    TRole* role = RoleWithMembers();
    ASSERT_NE(role, nullptr);
    TRoleMember* member = MembersOf(role, 1).front();
    // The member gets a preassignment pattern marked as referenced, plus a preassigned turn in a
    // slot.
    TDatePattern* pattern = roster.Preassignments->Add();
    pattern->IsReferenced = true;
    member->Preassignment = pattern;
    TTimeSlot* slot = nullptr;
    // The slot == nullptr guard keeps the first slot inside the scheduling period.
    for (TTimeSlot* s : role->TimeSlots->Items())
        if (slot == nullptr && roster.InSchedulingPeriod(s->SlotDate()))
            slot = s;
    ASSERT_NE(slot, nullptr);
    TOccupant* turn =
        slot->AddOccupantRM(nullptr, member, QStringLiteral("test"), member->Person());
    ASSERT_NE(turn, nullptr);
    turn->PreAssigned = true;
    const int patterns = roster.Preassignments->Count();

    EXPECT_TRUE(EditRoleMembers(nullptr, roster, {member}, [](TMemberDialog& dialog) {
        EXPECT_TRUE(dialog.Preassigned()->isChecked());
        // Unticking removes the pattern from Preassignments, clears the member's Preassignment and
        // removes the preassigned turn from the slot.
        dialog.Preassigned()->setChecked(false);
        return dialog.Accept();
    }));
    EXPECT_EQ(member->Preassignment, nullptr);
    EXPECT_EQ(roster.Preassignments->Count(), patterns - 1);
    EXPECT_FALSE(slot->IsOccupant(member->Person()));
}

TEST(RoleMemberBreak, WholeNumberAndUnitRoundTrip) {
    struct {
        double hours;
        int count, unit;
    } cases[] = {{0, 0, 1}, {0.5, 30, 0}, {1.25, 75, 0}, {5, 5, 1}, {48, 2, 2}, {36, 36, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(BreakInUnits(c.hours), std::make_pair(c.count, c.unit)) << c.hours;
        // Converting back gives the same hours, so each pair round-trips.
        EXPECT_DOUBLE_EQ(BreakHours(c.count, c.unit), c.hours);
    }
}

TEST_F(RoleEditorsTest, AddingAndDeletingMembers) {
    TRole* role = Role(0);
    TPerson* outsider = nullptr;
    // The loop overwrites, so outsider is the last plain person in list order who is not already a
    // member.
    for (TPerson* person : roster.Personnel->Items())
        if (person->PersonType == ptPerson && role->FindMember2(person) == nullptr)
            outsider = person;
    ASSERT_NE(outsider, nullptr);
    TPerson* insider = role->RoleMembers->At(0)->Person();
    const int before = role->RoleMembers->Count();

    // Adding only an existing member returns false; in a mixed list only the outsider is added, so
    // the count rises by one.
    EXPECT_FALSE(AddRoleMembers(nullptr, roster, *role, {insider}));
    EXPECT_TRUE(AddRoleMembers(nullptr, roster, *role, {insider, outsider}));
    EXPECT_EQ(role->RoleMembers->Count(), before + 1);
    TRoleMember* added = role->FindMember2(outsider);
    ASSERT_NE(added, nullptr);

    // Deletion asks first; No keeps the member and Yes removes it, with the confirmation text as
    // the last message shown.
    ui.answers = {mrNo};
    EXPECT_FALSE(DeleteRoleMembers(nullptr, roster, {added}));
    EXPECT_EQ(role->RoleMembers->Count(), before + 1);
    ui.answers = {mrYes};
    EXPECT_TRUE(DeleteRoleMembers(nullptr, roster, {added}));
    EXPECT_EQ(ui.shown.back().text,
              QStringLiteral("Remove selected role membership? (cannot undo)"));
    EXPECT_EQ(role->RoleMembers->Count(), before);
    EXPECT_EQ(role->FindMember2(outsider), nullptr);
}

} // namespace
