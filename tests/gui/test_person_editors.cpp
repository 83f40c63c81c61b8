/*
 * Tests drive the person-related dialogs through their widgets and then check what those dialogs
 * wrote into a fabricated roster. Each test sets widget state, then calls Accept, triggers a
 * button through its click slot, or calls a roster-level helper such as DeletePeople. A scripted
 * interaction object records every message shown (text and type, in order) and supplies the queued
 * answers to questions, so tests can check both the prompts and the domain objects. Parameterised
 * tables list refusal cases whose inputs are chosen so that a given check is the first to fail and
 * its single message is the one shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>

#include "app/gui/association_dialog.h"
#include "app/gui/clear_absences_dialog.h"
#include "app/gui/date_field.h"
#include "app/gui/date_rule_dialog.h"
#include "app/gui/person_dialog.h"
#include "app/gui/usage_target_dialog.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Shared fixture. Each test gets a fresh roster plus the recorder `ui`, whose `shown` list and
// `answers` queue persist for the whole test.
class PersonEditorsTest : public ::testing::Test {
protected:
    // Fabricates 12 people, 3 roles and 4 weeks with one event per week. Tests therefore rely on
    // Role(0) to Role(2) existing, and on the dialog's role list having rows 0 to 2 in the same
    // order.
    void SetUp() override {
        TFabricateOptions options;
        options.People = 12;
        options.Roles = 3;
        options.Weeks = 4;
        options.EventsPerWeek = 1;
        FabricateRoster(roster, options);
    }

    // Adds an entry straight into Personnel, bypassing any dialog checks. For individuals the sort
    // key takes the form "Family, Preferred Initials", and the duplicate-name cases below rely on
    // that.
    TPerson* Add(const QString& sortKey, TPersonType kind = ptPerson) {
        return roster.Personnel->AddPerson(sortKey, kind);
    }
    // Creates the placeholder entry that an add-mode dialog starts from. The add-chain test
    // expects the next chained entry to carry this same family name.
    TPerson* Untitled(TPersonType kind) { return Add(QStringLiteral("<UNTITLED>"), kind); }
    TRole* Role(int index) { return roster.Roles->At(index); }
    int PeopleCount() const { return roster.Personnel->Count(); }
    // Returns an empty string when nothing has been shown, so a comparison fails cleanly instead
    // of reading past an empty vector.
    QString LastShown() const { return ui.shown.empty() ? QString() : ui.shown.back().text; }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
};

// --- person editor refusals

struct TRefusalCase {
    // Labels the case in failure output. The three name fields are typed into the dialog exactly
    // as written, blanks included.
    const char* what;
    TPersonType kind;
    const char* family;
    const char* preferred;
    const char* initials;
    // The single message expected, and its dialog type.
    const char* message;
    TMsgDlgType type;
};

class PersonRefusals : public PersonEditorsTest,
                       public ::testing::WithParamInterface<TRefusalCase> {};

// Three existing entries give the duplicate cases something to collide with. After a refused
// Accept, these checks prove nothing was written: exactly one message was shown, the dialog still
// holds the same entry, no entry was added, the typed town was not stored, and the dialog does not
// report a change.
TEST_P(PersonRefusals, NothingIsStored) {
    const TRefusalCase& c = GetParam();
    Add(QStringLiteral("Okafor, Grace B"));
    Add(QStringLiteral("Okafor"), ptHousehold);
    Add(QStringLiteral("Choir"), ptGroup);
    TPerson* entry = Untitled(c.kind);
    // Counted after the placeholder is added, so any entry the dialog creates on its own would
    // show up as a difference.
    const int count = PeopleCount();

    TPersonDialog dialog(roster, *entry, true);
    dialog.fFamilyName->setText(QString::fromUtf8(c.family));
    dialog.fPreferredName->setText(QString::fromUtf8(c.preferred));
    dialog.fInitials->setText(QString::fromUtf8(c.initials));
    // A town is typed so that a partial store before the refusal would leave a visible trace on
    // the entry.
    dialog.fTown->setText(QStringLiteral("Perth"));
    EXPECT_FALSE(dialog.Accept()) << c.what;

    ASSERT_EQ(ui.shown.size(), 1u) << c.what;
    EXPECT_EQ(ui.shown[0].text, QString::fromUtf8(c.message)) << c.what;
    EXPECT_EQ(ui.shown[0].type, c.type) << c.what;
    EXPECT_EQ(dialog.Person(), entry) << c.what;
    EXPECT_EQ(PeopleCount(), count) << c.what;
    EXPECT_TRUE(entry->Town.isEmpty()) << c.what;
    EXPECT_FALSE(dialog.Changed()) << c.what;
}

// Missing names give warnings and duplicates give errors. A name of blanks only counts as missing,
// and duplicate checks ignore case and surrounding blanks. For example, " okafor ", "grace ", "b"
// collides with "Okafor, Grace B". "OKAFOR" as a household collides only with the household of
// that name, and "Choir " collides with the group despite its trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Table, PersonRefusals,
    ::testing::Values(
        TRefusalCase{"no last name", ptPerson, "  ", "Ann", "", "\"Last name\" is required!",
                     mtWarning},
        TRefusalCase{"no household name", ptHousehold, "", "", "",
                     "\"Household name\" is required!", mtWarning},
        TRefusalCase{"no group name", ptGroup, "", "", "", "\"Group name\" is required!",
                     mtWarning},
        TRefusalCase{"empty comment", ptComment, "", "", "", "\"Comment\" is required!", mtWarning},
        TRefusalCase{"no preferred name", ptPerson, "Okafor", " ", "",
                     "\"Preferred Name\" is required!", mtWarning},
        TRefusalCase{"same person, other case and blanks", ptPerson, " okafor ", "grace ", "b",
                     "A person already exists with this name!", mtError},
        TRefusalCase{"same household", ptHousehold, "OKAFOR", "", "",
                     "A Household already exists with this name!", mtError},
        TRefusalCase{"same group", ptGroup, "Choir ", "", "",
                     "A group already exists with this name!", mtError}));

// --- person editor: saving, the add chain, memberships, targets

TEST_F(PersonEditorsTest, AddModeChainsToANewUntitledEntryCarryingFamilyAndHousehold) {
    // In add mode, Accept stores the entry, then starts a new placeholder of the same type. The
    // family name and household are carried into the new entry, and the preferred name is cleared.
    TPerson* household = Add(QStringLiteral("Nguyen"), ptHousehold);
    TPerson* first = Untitled(ptPerson);
    const int count = PeopleCount();

    TPersonDialog dialog(roster, *first, true);
    // Input is normalised on store: " Nguyen " becomes "Nguyen", "MARY-ANNE" becomes "Mary-Anne"
    // and "k" becomes "K", as the checks below show.
    dialog.fFamilyName->setText(QStringLiteral(" Nguyen "));
    dialog.fPreferredName->setText(QStringLiteral("MARY-ANNE"));
    dialog.fInitials->setText(QStringLiteral("k"));
    // The household is chosen by the display name in the combo.
    dialog.fHousehold->setCurrentText(QStringLiteral("Nguyen"));
    ASSERT_TRUE(dialog.Accept());

    EXPECT_EQ(first->FamilyName(), QStringLiteral("Nguyen"));
    EXPECT_EQ(first->PreferredName(), QStringLiteral("Mary-Anne"));
    EXPECT_EQ(first->Initials(), QStringLiteral("K"));
    EXPECT_EQ(first->Household(), household);
    // FirstStored keeps pointing at the first saved entry, even though Person() has moved on to
    // the chained one.
    EXPECT_EQ(dialog.FirstStored(), first);

    TPerson* next = dialog.Person();
    ASSERT_NE(next, first);
    EXPECT_EQ(PeopleCount(), count + 1);
    EXPECT_EQ(next->PersonType, ptPerson);
    EXPECT_NE(roster.Personnel->IndexOf(next), -1);
    EXPECT_EQ(next->FamilyName(), QStringLiteral("<UNTITLED>"));
    EXPECT_EQ(dialog.fFamilyName->text(), QStringLiteral("Nguyen"));
    EXPECT_TRUE(dialog.fPreferredName->text().isEmpty());
    EXPECT_EQ(dialog.fHousehold->currentText(), QStringLiteral("Nguyen"));

    // Cancelling the next entry leaves no nameless entry behind.
    dialog.reject();
    // Rejecting removes the pending placeholder, so the count returns to its value before the
    // dialog opened. Person() reverts to the last stored entry, and the household lists only the
    // first entry as a member.
    EXPECT_EQ(PeopleCount(), count);
    EXPECT_NE(roster.Personnel->IndexOf(first), -1);
    EXPECT_EQ(dialog.Person(), first);
    EXPECT_EQ(household->GroupMembers, std::vector<TPerson*>{first});
}

// For a household, the chained entry does not carry the name over: the family field starts empty.
TEST_F(PersonEditorsTest, AddModeForAHouseholdStartsTheNextOneBlank) {
    TPerson* first = Untitled(ptHousehold);
    TPersonDialog dialog(roster, *first, true);
    dialog.fFamilyName->setText(QStringLiteral("Abara"));
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(first->FamilyName(), QStringLiteral("Abara"));
    ASSERT_NE(dialog.Person(), first);
    EXPECT_EQ(dialog.Person()->PersonType, ptHousehold);
    EXPECT_TRUE(dialog.fFamilyName->text().isEmpty());
}

// Ticking a role row creates the membership at once, not at Accept. The new membership is enabled,
// not spare, has a disabled usage target and no event. Unticking asks first: answering No puts the
// tick back and keeps the membership, while Yes removes it from both the role and the person.
TEST_F(PersonEditorsTest, TickingARoleMakesAMemberAndUntickingAsksFirst) {
    TPerson* person = Add(QStringLiteral("Lund, Erik"));
    TRole* role = Role(1);
    TPersonDialog dialog(roster, *person);

    dialog.fRoles->item(1)->setCheckState(Qt::Checked);
    TRoleMember* rm = role->FindMember2(person);
    ASSERT_NE(rm, nullptr);
    EXPECT_TRUE(rm->Enabled);
    EXPECT_FALSE(rm->Spare);
    EXPECT_FALSE(rm->UsageTarget->Enabled);
    EXPECT_EQ(rm->Event(), nullptr);
    EXPECT_EQ(person->RoleMembership, std::vector<TRoleMember*>{rm});
    EXPECT_TRUE(dialog.Changed());

    // One queued answer is consumed by the one confirmation question the untick raises.
    ui.answers = {mrNo};
    dialog.fRoles->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(LastShown(), QStringLiteral("Remove selected role membership? (cannot undo)"));
    EXPECT_NE(role->FindMember2(person), nullptr);
    EXPECT_EQ(dialog.fRoles->item(1)->checkState(), Qt::Checked);

    ui.answers = {mrYes};
    dialog.fRoles->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(role->FindMember2(person), nullptr);
    EXPECT_TRUE(person->RoleMembership.empty());
}

// A refused confirmation leaves the single existing membership. Once confirmed, there is one
// membership per role. The existing Role(0) membership is the same object and keeps its Spare
// flag, and every role row ends up ticked.
TEST_F(PersonEditorsTest, AddToAllRolesAsksAndFillsTheGaps) {
    TPerson* person = Add(QStringLiteral("Lund, Erik"));
    TRoleMember* existing = Role(0)->AddMember(person, nullptr);
    existing->Spare = true;
    TPersonDialog dialog(roster, *person);

    ui.answers = {mrNo};
    EXPECT_FALSE(dialog.AddToAllRoles());
    EXPECT_EQ(LastShown(), QStringLiteral("This action will add this individual as a member of "
                                          "ALL roles.\r\rDo you wish to proceed?"));
    EXPECT_EQ(person->RoleMembership.size(), 1u);

    ui.answers = {mrYes};
    EXPECT_TRUE(dialog.AddToAllRoles());
    EXPECT_EQ(static_cast<int>(person->RoleMembership.size()), roster.Roles->Count());
    EXPECT_EQ(Role(0)->FindMember2(person), existing);
    EXPECT_TRUE(existing->Spare);
    for (int row = 0; row < dialog.fRoles->count(); ++row)
        EXPECT_EQ(dialog.fRoles->item(row)->checkState(), Qt::Checked) << row;
}

// Builds the text form of an "at most N this period" target with a fixed first period start. Tests
// compare targets by this text rather than field by field.
QString TargetText(int times, TPeriodType period, bool forMembers) {
    TUsageTarget target;
    target.FixedUsage = times;
    target.UsageType = utMaxThisPeriod;
    target.UsagePeriod.PeriodType = period;
    target.FirstPeriodStart = EncodeSerial(QDate(2027, 1, 3));
    target.AppliesToMembers = forMembers;
    return target.AsString();
}

// Collects the text of each of a person's targets, in stored order.
QStringList Targets(const TPerson& person) {
    QStringList texts;
    for (const auto& target : person.UsageTargets)
        texts << target->AsString();
    return texts;
}

// A household target with AppliesToMembers set also appears on the household's members. The
// member's copy is the household's text minus the members-only suffix. The dialog edits a scratch
// list and only applies it on Accept. Adding the same target twice keeps one copy. Removing the
// member-wide target from the household also drops the member's copy, and adding it back restores
// that copy.
TEST_F(PersonEditorsTest, UsageTargetsAreReplacedThroughTheCore) {
    TPerson* household = Add(QStringLiteral("Moreau"), ptHousehold);
    TPerson* member = Add(QStringLiteral("Moreau, Luc"));
    member->SetHousehold(household);
    const QString monthly = TargetText(2, ptMonth, false);
    const QString weekly = TargetText(1, ptWeek, true);
    household->AddUsageTarget(monthly);
    household->AddUsageTarget(weekly);
    // chopped removes the suffix's length from the end of the household's text, giving the text
    // expected on the member.
    const QString weeklyOwn = weekly.chopped(kMembersOnlySuffix.size());
    ASSERT_EQ(Targets(*member), QStringList{weeklyOwn});

    const QString yearly = TargetText(3, ptYear, false);
    {
        TPersonDialog dialog(roster, *household);
        EXPECT_EQ(dialog.ScratchTargets(), (QStringList{monthly, weekly}));
        dialog.RemoveScratchTarget(1);
        dialog.AddScratchTarget(yearly);
        dialog.AddScratchTarget(yearly);
        // Nothing reaches the person before OK.
        EXPECT_EQ(Targets(*household), (QStringList{monthly, weekly}));
        ASSERT_TRUE(dialog.Accept());
    }
    EXPECT_EQ(Targets(*household), (QStringList{monthly, yearly}));
    EXPECT_TRUE(Targets(*member).isEmpty());

    TPersonDialog dialog(roster, *household);
    dialog.AddScratchTarget(weekly);
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(Targets(*household), (QStringList{monthly, yearly, weekly}));
    EXPECT_EQ(Targets(*member), QStringList{weeklyOwn});
}

// The copy combo starts at a placeholder and lists the roster's absence patterns by name. Copying
// replaces the person's rules with copies of the pattern's rules: one rule before, two after,
// while the source keeps its two. The combo then returns to the placeholder. Deleting row 0 leaves
// only the 20 April rule.
TEST_F(PersonEditorsTest, AbsencePageListsCopiesAndDeletesRules) {
    TPerson* person = Add(QStringLiteral("Kim, Ji"));
    TDateSpec* own = person->EnsureAbsences()->DateSpecs.AddItem(0);
    own->SetStartDate(EncodeSerial(QDate(2027, 1, 5)));
    TDatePattern* holidays = roster.Absences->AddItem(0);
    holidays->SetName(QStringLiteral("School holidays"));
    for (int day : {10, 20})
        holidays->DateSpecs.AddItem(0)->SetStartDate(EncodeSerial(QDate(2027, 4, day)));

    TPersonDialog dialog(roster, *person);
    EXPECT_EQ(dialog.fCopyAbsencesFrom->currentText(), QStringLiteral("<Copy From...>"));
    EXPECT_NE(dialog.fCopyAbsencesFrom->findText(QStringLiteral("School holidays")), -1);
    ASSERT_EQ(dialog.fAbsences->count(), 1);
    EXPECT_EQ(dialog.fAbsences->item(0)->text(), own->Description(true));

    dialog.CopyAbsencesFrom(QStringLiteral("School holidays"));
    ASSERT_EQ(person->MyAbsences->DateSpecs.Count(), 2);
    EXPECT_EQ(holidays->DateSpecs.Count(), 2);
    ASSERT_EQ(dialog.fAbsences->count(), 2);
    EXPECT_EQ(dialog.fAbsences->item(1)->text(), holidays->DateSpecs.At(1)->Description(true));
    EXPECT_EQ(dialog.fCopyAbsencesFrom->currentText(), QStringLiteral("<Copy From...>"));

    dialog.fAbsences->setCurrentRow(0);
    // Invoking the button's click slot runs the dialog's connected handler, just as a user click
    // would.
    QMetaObject::invokeMethod(dialog.findChild<QPushButton*>("deleteAbsence"), "click");
    ASSERT_EQ(person->MyAbsences->DateSpecs.Count(), 1);
    EXPECT_EQ(person->MyAbsences->DateSpecs.At(0)->StartDate(), EncodeSerial(QDate(2027, 4, 20)));
}

// Away "on the 27th" from the person editor's Add: the whole day, evening services included.
TEST_F(PersonEditorsTest, ANewSingleDateAbsenceCoversTheWholeDay) {
    // floor drops the time-of-day fraction of the current serial, so `day` is midnight twenty days
    // ahead.
    TPerson* person = Add(QStringLiteral("Kim, Ji"));
    const double day = std::floor(NowSerial()) + 20;
    TPersonDialog dialog(roster, *person);
    bool driven = false;
    // The click opens the rule dialog modally and blocks. This zero-delay timer fires inside that
    // modal's event loop, fills in a single date and accepts it. If a different modal is open
    // instead, that modal is closed so the click returns, and `driven` stays false so the
    // assertion fails rather than the test hanging.
    QTimer::singleShot(0, [&] {
        auto* rule = qobject_cast<TDateRuleDialog*>(QApplication::activeModalWidget());
        if (rule == nullptr) {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        rule->SetPage(TDateRuleDialog::pgDate);
        rule->findChild<QRadioButton*>(QStringLiteral("singleDate"))->setChecked(true);
        rule->findChild<TDateField*>(QStringLiteral("date"))->setDate(
            SerialToDateTime(day).date());
        driven = true;
        // Accepting closes the modal, which lets the click call return to the test.
        static_cast<QDialog*>(rule)->accept();
    });
    QMetaObject::invokeMethod(dialog.findChild<QPushButton*>(QStringLiteral("addAbsence")),
                              "click");
    ASSERT_TRUE(driven);
    ASSERT_NE(person->MyAbsences, nullptr);
    ASSERT_EQ(person->MyAbsences->DateSpecs.Count(), 1);
    TDateSpec* rule = person->MyAbsences->DateSpecs.At(0);
    TDateRec evening;
    // 19/24 of a day past midnight is 19:00. A one-hour event at that time must fall inside a rule
    // that starts at midnight and lasts 24 hours.
    evening.Date = day + 19.0 / 24;
    evening.DurationHours = 1;
    EXPECT_TRUE(rule->Overlaps(evening)) << rule->Description(true).toStdString();
    EXPECT_DOUBLE_EQ(rule->StartingAt, day);
    EXPECT_DOUBLE_EQ(rule->DurationHours, 24);
}

// Ticking rows by exact name and accepting stores the members in the order a, b and adds the group
// to each member's Groups.
TEST_F(PersonEditorsTest, GroupMembersByHandOrByFilter) {
    TPerson* group = Add(QStringLiteral("Cleaners"), ptGroup);
    TPerson* a = Add(QStringLiteral("Kim, Ji"));
    TPerson* b = Add(QStringLiteral("Kim, Min"));
    {
        TPersonDialog dialog(roster, *group);
        for (TPerson* m : {a, b})
            dialog.fMembers->findItems(m->Name(), Qt::MatchExactly)
                .front()
                ->setCheckState(Qt::Checked);
        ASSERT_TRUE(dialog.Accept());
    }
    EXPECT_EQ(group->GroupMembers, (std::vector<TPerson*>{a, b}));
    EXPECT_EQ(a->Groups, std::vector<TPerson*>{group});

    // Any non-empty filter disables the hand-picked member list, and clearing the filter enables
    // it again. Accepting after clearing stores an empty filter, leaves the group with no members
    // and removes the back-link from a.
    group->GroupMembersFilter = QStringLiteral("x");
    TPersonDialog dialog(roster, *group);
    EXPECT_FALSE(dialog.fMembers->isEnabled());
    dialog.fGroupFilter->clear();
    EXPECT_TRUE(dialog.fMembers->isEnabled());
    ASSERT_TRUE(dialog.Accept());
    EXPECT_TRUE(group->GroupMembersFilter.isEmpty());
    EXPECT_TRUE(group->GroupMembers.empty());
    EXPECT_TRUE(a->Groups.empty());
}

TEST_F(PersonEditorsTest, EditedPersonSurvivesSaveAndReload) {
    TPerson* household = Add(QStringLiteral("Haddad"), ptHousehold);
    TPerson* person = Add(QStringLiteral("Haddad, Rami"));
    {
        TPersonDialog dialog(roster, *person);
        dialog.fTitle->setCurrentText(QStringLiteral("Mr"));
        dialog.fHousehold->setCurrentText(QStringLiteral("Haddad"));
        dialog.fHouseholdStatus->setCurrentIndex(fsFather);
        dialog.fDOB->setText(QStringLiteral(" 1980-02-03 "));
        dialog.fEmail->setText(QStringLiteral(" rami@example.org "));
        dialog.fWorkPhone->setText(QStringLiteral("9300 1111"));
        dialog.fPersonalMobile->setText(QStringLiteral("0400 222 333"));
        dialog.fWorkSilent->setChecked(true);
        dialog.fSilent->setChecked(true);
        dialog.fNotes->setPlainText(QStringLiteral("keys\n\nladder"));
        dialog.fBreakValue->setValue(2);
        dialog.fBreakUnit->setCurrentIndex(2);
        dialog.fRoles->item(2)->setCheckState(Qt::Checked);
        ASSERT_TRUE(dialog.Accept());
    }
    // The temporary directory and its file are removed when `dir` goes out of scope at the end of
    // the test.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("people.ros"));
    ASSERT_TRUE(roster.SaveInternal(file, foWrite));

    TRoster copy;
    ASSERT_TRUE(copy.Load(file, false));
    // The search uses family and preferred names, with empty initials.
    TPerson* loaded = copy.Personnel->FindPerson("Haddad", "Rami", "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Title, QStringLiteral("Mr"));
    ASSERT_NE(loaded->Household(), nullptr);
    // The reloaded roster holds different objects, so the household link is compared by IDX.
    EXPECT_EQ(loaded->Household()->IDX, household->IDX);
    EXPECT_EQ(loaded->HouseholdStatus, fsFather);
    EXPECT_EQ(loaded->DOB, QStringLiteral("1980-02-03"));
    EXPECT_EQ(loaded->Email, QStringLiteral("rami@example.org"));
    EXPECT_EQ(loaded->Phone.Fixed, QStringLiteral("9300 1111"));
    EXPECT_EQ(loaded->Phone.Mobile, QStringLiteral("0400 222 333"));
    EXPECT_TRUE(loaded->Phone.Silent);
    EXPECT_TRUE(loaded->Silent);
    EXPECT_EQ(loaded->Notes, (QStringList{"keys", "", "ladder"}));
    EXPECT_DOUBLE_EQ(loaded->EnforcedBreakHrs(), 48.0);
    // Role row 2 was ticked, so the reloaded person holds the third role.
    EXPECT_TRUE(loaded->HasRole(copy.Roles->At(2)));
}

// A start date typed the way the locale writes dates is the start date stored, not lost.
TEST_F(PersonEditorsTest, AStartDateTypedInTheLocalesFormIsKept) {
    // Captures the current default locale so it can be restored after the en_GB cases.
    const QLocale was;
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    TPerson* person = Add(QStringLiteral("Haddad, Rami"));
    // In en_GB both "31/12/2026" and the ISO form "2027-01-05" must parse to the paired value.
    // Empty text must store 0.
    for (const auto& [typed, day] : {std::pair{"31/12/2026", Day(2026, 12, 31)},
                                     std::pair{"2027-01-05", Day(2027, 1, 5)},
                                     std::pair{"", 0.0}}) {
        TPersonDialog dialog(roster, *person);
        dialog.fStartDate->LineEdit()->setText(QString::fromLatin1(typed));
        ASSERT_TRUE(dialog.Accept());
        EXPECT_DOUBLE_EQ(person->StartDate, day) << typed;
    }
    QLocale::setDefault(was);
}

// The household's 24 hours shows on the member as 1 with unit index 2, matching the 2 → 48 hours
// case above. Accepting without touching the break leaves the person's own break at 0 rather than
// copying the inherited value.
TEST_F(PersonEditorsTest, AnInheritedBreakIsNotStoredAsTheEntrysOwn) {
    TPerson* household = Add(QStringLiteral("Haddad"), ptHousehold);
    household->SetEnforcedBreakHrs(24);
    TPerson* person = Add(QStringLiteral("Haddad, Rami"));
    person->SetHousehold(household);
    TPersonDialog dialog(roster, *person);
    EXPECT_EQ(dialog.fBreakValue->value(), 1);
    EXPECT_EQ(dialog.fBreakUnit->currentIndex(), 2);
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(person->EnforcedBreakHrs(), 0.0);
}

// DeletePeople asks first, and No keeps everything. After Yes the household is gone, its member's
// household link is cleared, the one association naming it is removed and its role membership
// disappears.
TEST_F(PersonEditorsTest, DeletingAHouseholdTakesItsLinksAlong) {
    TPerson* household = Add(QStringLiteral("Berg"), ptHousehold);
    TPerson* member = Add(QStringLiteral("Berg, Ola"));
    member->SetHousehold(household);
    TPerson* friendOf = Add(QStringLiteral("Dahl, Siv"));
    TAssociation* a = roster.Personnel->Constraints->AddItem(0);
    a->Person = household;
    a->Person2 = friendOf;
    a->CompatibleStrength = csMild;
    Role(0)->AddMember(household, nullptr);
    const int associations = roster.Personnel->Constraints->Count();
    const int count = PeopleCount();

    ui.answers = {mrNo};
    EXPECT_FALSE(DeletePeople(nullptr, roster, {household}));
    EXPECT_EQ(PeopleCount(), count);

    ui.answers = {mrYes};
    EXPECT_TRUE(DeletePeople(nullptr, roster, {household}));
    EXPECT_EQ(PeopleCount(), count - 1);
    EXPECT_EQ(member->Household(), nullptr);
    EXPECT_EQ(roster.Personnel->Constraints->Count(), associations - 1);
    EXPECT_EQ(Role(0)->FindMember2(household), nullptr);
}

// With security on and a non-administrator logged in, creating, editing and deleting are each
// refused with one message, in that order, and no entry is added.
TEST_F(PersonEditorsTest, OnlyTheAdministratorChangesPeopleWhenSecurityIsOn) {
    TPerson* household = Add(QStringLiteral("Berg"), ptHousehold);
    TCredentials user;
    user.SysAdmin = false;
    roster.SecurityEnabled = true;
    CurrentLogin().Credentials = &user;
    // Should a guard let a dialog open, it is closed rather than left waiting.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);
    const int count = PeopleCount();

    EXPECT_EQ(NewPerson(nullptr, roster, ptGroup), nullptr);
    EXPECT_FALSE(EditPerson(nullptr, roster, *household));
    EXPECT_FALSE(DeletePeople(nullptr, roster, {household}));
    // `user` is a local that dies with the test, so the login must stop pointing at it before
    // later tests run.
    CurrentLogin().Credentials = nullptr;

    EXPECT_EQ(PeopleCount(), count);
    EXPECT_EQ(ui.ShownTexts(),
              (QStringList{
                  "Only the System Administrator can create a new " + PersonTypeCaption(ptGroup),
                  "Only the System Administrator can edit a " + PersonTypeCaption(ptHousehold),
                  "Only the System Administrator can delete a " + PersonTypeCaption(ptHousehold)}));
}

// --- usage target editor

struct TTargetCase {
    // Combo indices, with -1 meaning no selection. The two flags choose the "selected" radio over
    // the "all" radio for roles and events.
    const char* what;
    int units;
    int periodType;
    bool selectedRoles;
    bool selectedEvents;
    const char* message; // empty: accepted
};

class UsageTargetRefusals : public PersonEditorsTest,
                            public ::testing::WithParamInterface<TTargetCase> {};

// One event group exists, but both group combos are cleared to -1. Choosing a "selected" radio
// therefore always lacks its group.
TEST_P(UsageTargetRefusals, FirstFailureWins) {
    const TTargetCase& c = GetParam();
    roster.EventGroups->AddItem(0)->SetName(QStringLiteral("Sundays"));
    TUsageTargetDialog dialog(roster);
    dialog.fUnits->setCurrentIndex(c.units);
    dialog.fPeriodType->setCurrentIndex(c.periodType);
    (c.selectedRoles ? dialog.fSelectedRoles : dialog.fAllRoles)->setChecked(true);
    dialog.fRoleGroup->setCurrentIndex(-1);
    (c.selectedEvents ? dialog.fSelectedEvents : dialog.fAllEvents)->setChecked(true);
    dialog.fEventGroup->setCurrentIndex(-1);

    const bool accepted = dialog.Accept();
    // An empty message marks a case that must be accepted without any message.
    if (*c.message == '\0') {
        EXPECT_TRUE(accepted) << c.what;
        EXPECT_TRUE(ui.shown.empty()) << c.what;
        return;
    }
    EXPECT_FALSE(accepted) << c.what;
    ASSERT_EQ(ui.shown.size(), 1u) << c.what;
    EXPECT_EQ(ui.shown[0].text, QString::fromUtf8(c.message)) << c.what;
    EXPECT_EQ(ui.shown[0].type, mtError) << c.what;
}

// Checks run in the order units, period type, role group, event group. Each case satisfies the
// earlier checks so the next message surfaces, and "complete" uses both "all" radios so no group
// is needed.
INSTANTIATE_TEST_SUITE_P(Table, UsageTargetRefusals,
                         ::testing::Values(TTargetCase{"everything missing", -1, -1, true, true,
                                                       "You need to select units for \"How Many\""},
                                           TTargetCase{
                                               "no period type", 0, -1, true, true,
                                               "You need to select a period type for the Timespan"},
                                           TTargetCase{"roles without group", 1, 3, true, true,
                                                       "You need to select a role-group"},
                                           TTargetCase{"events without group", 2, 0, false, true,
                                                       "You need to select an event-group"},
                                           TTargetCase{"complete", 0, 0, false, false, ""}));

// Loading a target and storing it into a fresh one must reproduce the same text. With "any period"
// the first-period-start field is disabled. Switching to "this period" enables it, and Store then
// writes the chosen date. The usage-type combo index equals the enum value.
TEST_F(PersonEditorsTest, UsageTargetEditorRoundTripsATarget) {
    TEventGroup* sundays = roster.EventGroups->AddItem(0);
    sundays->SetName(QStringLiteral("Sundays"));
    TUsageTarget target;
    target.FixedUsage = 3;
    target.UsageUnits = uuHours;
    target.UsageType = utMaxAnyPeriod;
    target.UsagePeriod = {2, ptWeek};
    target.SetEventGroup(sundays);
    target.AppliesToMembers = true;

    TUsageTargetDialog dialog(roster);
    dialog.Load(target);
    EXPECT_TRUE(dialog.fSelectedEvents->isChecked());
    EXPECT_FALSE(dialog.fFirstPeriodStart->isEnabled());
    ASSERT_TRUE(dialog.Validate());
    TUsageTarget stored;
    dialog.Store(stored);
    EXPECT_EQ(stored.AsString(), target.AsString());

    dialog.fUsageType->setCurrentIndex(utMaxThisPeriod);
    EXPECT_TRUE(dialog.fFirstPeriodStart->isEnabled());
    dialog.fFirstPeriodStart->setDate(QDate(2027, 1, 10));
    dialog.Store(stored);
    EXPECT_EQ(stored.UsageType, utMaxThisPeriod);
    EXPECT_EQ(stored.FirstPeriodStart, EncodeSerial(QDate(2027, 1, 10)));
}

// --- association editor

class AssociationEditorTest : public PersonEditorsTest {
protected:
    // p belongs only to Role(0) and q only to Role(1), which the membership cases below rely on.
    // The first pattern that is not a role pattern serves as the event, and the fabricated weekly
    // events ensure one exists.
    void SetUp() override {
        PersonEditorsTest::SetUp();
        p = Add(QStringLiteral("Ito, Ken"));
        q = Add(QStringLiteral("Sato, Yui"));
        Role(0)->AddMember(p, nullptr);
        Role(1)->AddMember(q, nullptr);
        for (TDatePattern* pattern : roster.Patterns->Items())
            if (!pattern->IsRolePattern && !event)
                event = pattern;
        ASSERT_NE(event, nullptr);
    }

    TPerson* p = nullptr;
    TPerson* q = nullptr;
    TDatePattern* event = nullptr;
};

struct TAssocCase {
    const char* what;
    // Text typed into the other-person combo. "Q" is replaced by q's name, and any other text is
    // used as it stands.
    const char* other; // "Q" for the second person
    // Combo index for the preference, with -1 meaning none.
    int strength;
    int role;           // -1: "All Roles"; -2: "Selected Roles" without a choice
    bool selectedEvent; // without a choice
    const char* message;
};

class AssociationChecks : public AssociationEditorTest,
                          public ::testing::WithParamInterface<TAssocCase> {};

// The placeholders <P>, <Q> and <R> in the expected message become the two people's view names and
// the chosen role's name. A refusal must not add an association.
TEST_P(AssociationChecks, FirstFailureWins) {
    const TAssocCase& c = GetParam();
    const int before = roster.Personnel->Constraints->Count();
    TAssociationDialog dialog(roster, *p, nullptr);
    const QString other = QString::fromUtf8(c.other);
    dialog.fOtherPerson->setCurrentText(other == "Q" ? q->Name() : other);
    dialog.fStrength->setCurrentIndex(c.strength);
    (c.role == -1 ? dialog.fAllRoles : dialog.fSelectedRoles)->setChecked(true);
    dialog.fRole->setCurrentIndex(c.role >= 0 ? dialog.fRole->findText(Role(c.role)->Name()) : -1);
    (c.selectedEvent ? dialog.fSelectedEvent : dialog.fAllEvents)->setChecked(true);
    dialog.fEvent->setCurrentIndex(-1);

    EXPECT_FALSE(dialog.Accept()) << c.what;
    QString expected = QString::fromUtf8(c.message);
    expected.replace(QStringLiteral("<P>"), p->ViewName()).replace("<Q>", q->ViewName());
    expected.replace(QStringLiteral("<R>"), c.role >= 0 ? Role(c.role)->Name() : QString());
    ASSERT_EQ(ui.shown.size(), 1u) << c.what;
    EXPECT_EQ(ui.shown[0].text, expected) << c.what;
    EXPECT_EQ(ui.shown[0].type, mtError) << c.what;
    EXPECT_EQ(roster.Personnel->Constraints->Count(), before) << c.what;
}

// The person check comes first and also rejects an unknown name and "<Group Association>" for an
// individual. Preference, role and event follow. Last comes membership: Role(0) lacks q, so q is
// named, and Role(1) lacks p, so p is named.
INSTANTIATE_TEST_SUITE_P(
    Table, AssociationChecks,
    ::testing::Values(
        TAssocCase{"nobody named", "", -1, -2, true,
                   "You need to select a person to associate with"},
        TAssocCase{"not a person", "Nobody, At All", -1, -2, true,
                   "You need to select a person to associate with"},
        TAssocCase{"group association for an individual", "<Group Association>", 4, -1, false,
                   "You need to select a person to associate with"},
        TAssocCase{"no preference", "Q", -1, -2, true, "You need to select a preference"},
        TAssocCase{"no role", "Q", csMild, -2, true, "You need to select a role or role-group"},
        TAssocCase{"no event", "Q", csMild, -1, true, "You need to select an event"},
        TAssocCase{"other not a member", "Q", csMild, 0, false,
                   "<Q> is not a member of role/rolegroup <R>"},
        TAssocCase{"first not a member", "Q", csMild, 1, false,
                   "<P> is not a member of role/rolegroup <R>"}));

// The existing association lists q first. Saving it from p's editor rewrites it with p as Person
// and q as Person2, and the one-way label names the edited person.
TEST_F(AssociationEditorTest, SavingWritesEveryFieldWithTheEditedPersonFirst) {
    // q joins Role(0) so the membership check passes for both people.
    Role(0)->AddMember(q, nullptr);
    TAssociation* existing = roster.Personnel->Constraints->AddItem(0);
    existing->Person = q;
    existing->Person2 = p;
    existing->CompatibleStrength = csMild;
    ASSERT_TRUE(p->GetHasAssociation());
    // p's derived flag is computed before the edit, so the false value after saving shows the save
    // reset it.
    ASSERT_TRUE(p->FHCCalculated);

    TAssociationDialog dialog(roster, *p, existing);
    EXPECT_EQ(dialog.fOtherPerson->currentText(), q->Name());
    EXPECT_EQ(dialog.fUniDirectional->text(), "Preference applies ONLY to " + p->ViewName());
    dialog.fStrength->setCurrentIndex(csNever);
    dialog.fSelectedRoles->setChecked(true);
    dialog.fRole->setCurrentText(Role(0)->Name());
    dialog.fSelectedEvent->setChecked(true);
    dialog.fEvent->setCurrentText(event->Name());
    dialog.fUniDirectional->setChecked(true);
    ASSERT_TRUE(dialog.Accept());

    EXPECT_EQ(dialog.Association(), existing);
    EXPECT_EQ(existing->Person, p);
    EXPECT_EQ(existing->Person2, q);
    EXPECT_EQ(existing->CompatibleStrength, csNever);
    EXPECT_EQ(existing->Event, event);
    EXPECT_EQ(existing->RRG->Role, Role(0));
    EXPECT_TRUE(existing->UniDirectional);
    EXPECT_FALSE(existing->SameRole);
    // The relations are derived again: one-way, so only the first person sees the second.
    EXPECT_FALSE(p->FHCCalculated);
    EXPECT_TRUE(p->GetHasAssociation());
    EXPECT_FALSE(q->GetHasAssociation());
}

// A household's group association has no second person. It is stored as GrpAssoc, and its strength
// becomes the household's KeepTogether.
TEST_F(AssociationEditorTest, AHouseholdsGroupAssociationSetsItsKeepTogether) {
    TPerson* household = Add(QStringLiteral("Ito"), ptHousehold);
    TAssociationDialog dialog(roster, *household, nullptr);
    dialog.fOtherPerson->setCurrentText(QStringLiteral("<Group Association>"));
    dialog.fStrength->setCurrentIndex(csAlways);
    ASSERT_TRUE(dialog.Accept());
    EXPECT_EQ(household->GrpAssoc, dialog.Association());
    EXPECT_EQ(dialog.Association()->Person2, nullptr);
    EXPECT_EQ(household->KeepTogether(), csAlways);

    // A second one edits the first rather than adding another.
    const int count = roster.Personnel->Constraints->Count();
    // Opened with no existing association, yet the count stays the same and only the strength
    // changes.
    TAssociationDialog again(roster, *household, nullptr);
    again.fOtherPerson->setCurrentText(QStringLiteral("<Group Association>"));
    again.fStrength->setCurrentIndex(csMild);
    ASSERT_TRUE(again.Accept());
    EXPECT_EQ(roster.Personnel->Constraints->Count(), count);
    EXPECT_EQ(household->KeepTogether(), csMild);
}

// --- Clear Absences, Clear Usage Targets

TDateSpec* AdHocAbsence(TPerson& person, double from, double to) {
    // Creates the person's absence container if needed, then adds an ad hoc rule from `from` to
    // `to`.
    TDateSpec* spec = person.EnsureAbsences()->DateSpecs.AddItem(0);
    spec->Interval = riAdhoc;
    spec->SetStartDate(from);
    spec->SetEndDate(to);
    return spec;
}

// By default the before-date choice is on, set to the roster start minus LookBackDays: 14 days
// earlier. Switching to before-period disables the date and shows the start. Switching back
// restores the date typed earlier (start + 3), and ChosenDate follows whichever choice is on.
TEST_F(PersonEditorsTest, ClearAbsencesDateFollowsTheChoice) {
    roster.BuildOptions.LookBackDays = 14;
    TClearAbsencesDialog dialog(roster);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Clear Absences"));
    EXPECT_EQ(dialog.fBeforePeriod->text(), QStringLiteral("Clear before current period"));
    EXPECT_EQ(dialog.fBeforeDate->text(), QStringLiteral("Clear absences before date:"));
    EXPECT_TRUE(dialog.fBeforeDate->isChecked());
    EXPECT_TRUE(dialog.fDate->isEnabled());
    const QDate start = SerialToDateTime(roster.StartDate()).date();
    EXPECT_EQ(dialog.fDate->date(), start.addDays(-14));

    dialog.fDate->setDate(start.addDays(3));
    dialog.fBeforePeriod->setChecked(true);
    EXPECT_FALSE(dialog.fDate->isEnabled());
    EXPECT_EQ(dialog.fDate->date(), start);
    EXPECT_EQ(dialog.ChosenDate(), EncodeSerial(start));

    dialog.fBeforeDate->setChecked(true);
    EXPECT_TRUE(dialog.fDate->isEnabled());
    EXPECT_EQ(dialog.fDate->date(), start.addDays(3));
    EXPECT_EQ(dialog.ChosenDate(), EncodeSerial(start.addDays(3)));
}

// The cut is 1 February 2027. Only rules ending before it go: the one ending cut − 8 goes, while
// the ones ending cut + 1 and cut + 6 stay. b's only rule goes and b's absence container becomes
// null. The roster pattern loses its cut − 3 rule but keeps the cut + 2 one. A second clear finds
// nothing and returns false.
TEST_F(PersonEditorsTest, ClearAbsencesRemovesOnlyRulesEndingBeforeTheDate) {
    const double cut = EncodeSerial(QDate(2027, 2, 1));
    TPerson* a = Add(QStringLiteral("Kim, Ji"));
    TDateSpec* old = AdHocAbsence(*a, cut - 10, cut - 8);
    TDateSpec* overlapping = AdHocAbsence(*a, cut - 1, cut + 1);
    TDateSpec* later = AdHocAbsence(*a, cut + 5, cut + 6);
    TPerson* b = Add(QStringLiteral("Kim, Min"));
    AdHocAbsence(*b, cut - 30, cut - 29);
    // A role member's absences are not a person's but still the roster's.
    TDatePattern* memberAbsence = roster.Absences->AddItem(0);
    TDateSpec* memberOld = memberAbsence->DateSpecs.AddItem(0);
    memberOld->SetStartDate(cut - 3);
    memberOld->SetEndDate(cut - 3);
    memberAbsence->DateSpecs.AddItem(0)->SetStartDate(cut + 2);

    TClearAbsencesDialog dialog(roster);
    dialog.fDate->setDate(QDate(2027, 2, 1));
    EXPECT_TRUE(dialog.Accept());
    EXPECT_TRUE(dialog.Cleared());

    ASSERT_NE(a->MyAbsences, nullptr);
    const auto& rules = a->MyAbsences->DateSpecs;
    EXPECT_EQ(rules.IndexOf(old), -1);
    EXPECT_NE(rules.IndexOf(overlapping), -1);
    EXPECT_NE(rules.IndexOf(later), -1);
    EXPECT_EQ(b->MyAbsences, nullptr);
    EXPECT_EQ(memberAbsence->DateSpecs.Count(), 1);
    EXPECT_FALSE(ClearAbsencesBefore(roster, cut));
}

// Targets on individuals and groups alike are emptied. The call returns true when something was
// removed and false on the second, empty run.
TEST_F(PersonEditorsTest, ClearUsageTargetsEmptiesEveryPerson) {
    TPerson* a = Add(QStringLiteral("Kim, Ji"));
    TPerson* group = Add(QStringLiteral("Cleaners"), ptGroup);
    a->AddUsageTarget(TargetText(1, ptWeek, false));
    group->AddUsageTarget(TargetText(2, ptMonth, false));
    EXPECT_TRUE(ClearUsageTargets(roster));
    for (TPerson* person : roster.Personnel->Items())
        EXPECT_TRUE(person->UsageTargets.empty()) << person->Name().toStdString();
    EXPECT_FALSE(ClearUsageTargets(roster));
}

} // namespace
