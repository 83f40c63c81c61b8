/*
 * Drives the main window's edit commands against a copy of the sample roster. It checks menu order
 * and debug-only actions, which actions the selections and read-only mode enable, cancelled and
 * accepted new-item dialogs, and a roster built by hand that must survive saving and reloading.
 * Commands that open modal dialogs block in exec(), so each test arms OnNextDialog before
 * triggering the action. OnNextDialog's timer finds the dialog once it is shown, runs the test's
 * handler, then rejects whatever is still open so control returns to the test.
 */
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/event_dialog.h"
#include "app/gui/events_panel.h"
#include "app/gui/main_window.h"
#include "app/gui/people_panel.h"
#include "app/gui/person_dialog.h"
#include "app/gui/role_dialog.h"
#include "app/gui/roles_panel.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_editing.h"
#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Runs `handle` on the next modal dialog as soon as it is shown, then rejects it if it is still
// open, so that a command's exec() returns.
void OnNextDialog(std::function<void(QDialog*)> handle) {
    // Polls every 10 ms rather than firing once, because the dialog only becomes the active modal
    // widget after exec() has started. Ticks before that simply return.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the handler runs, so each dialog is handled exactly once. deleteLater,
        // not delete, is used because the timer is still inside its own timeout emission.
        timer->stop();
        timer->deleteLater();
        handle(dialog);
        // A handler that pressed OK has already closed its dialog. Anything still visible is
        // rejected so the command's exec() returns.
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

// OK as the user presses it, so that the dialog's own checks and storing run.
void PressOk(QDialog* dialog) {
    // Clicks the real button instead of calling accept(), so validation and storing wired to the
    // button run. If no button box exists, the assertion records a fatal failure and returns from
    // this function only.
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
}

// Menu bar titles in order, mnemonic ampersands included.
QStringList MenuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    return titles;
}

} // namespace

class EditCommandsTest : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Initialised after dir by declaration order, so the path lands inside the temporary
    // directory.
    QString sample = dir.filePath("Sample.ros");

    void SetUp() override {
        // Each test works on a fresh copy, so loading, editing or saving never changes the example
        // file in the source tree.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros", sample));
        GlobalSettings().BackupReminder = false;
    }

    // The sample path is appended after any switches such as /DEBUG or /READONLY. LoadInitialFile
    // is called here, so every window returned already holds the roster.
    std::unique_ptr<TMainWindow> Start(QStringList args) {
        auto w = std::make_unique<TMainWindow>(TCommandLine::Parse(args << sample));
        w->LoadInitialFile();
        return w;
    }

    static bool Enabled(const TMainWindow& w, const char* action) {
        return w.Action(QLatin1String(action))->isEnabled();
    }
};

TEST_F(EditCommandsTest, MenusComeInTheOrderAFileIsSetUp) {
    auto w = Start({});
    EXPECT_EQ(MenuTitles(w->menuBar()),
              QStringList({"&File", "&Edit", "&Events", "&People", "&Roles", "&Schedule", "&View",
                           "&Reports", "&Help"}));
    // The test-data generator is for /DEBUG runs only.
    EXPECT_FALSE(w->Action("actFabricate")->isVisible());
    EXPECT_TRUE(Start({"/DEBUG"})->Action("actFabricate")->isVisible());
}

TEST_F(EditCommandsTest, CommandsFollowTheSelectionsAndReadOnlyMode) {
    auto w = Start({});
    TRosterView* view = w->View();
    view->EventsPanel()->View()->clearSelection();
    // Enablement is recomputed after the event selection is cleared. Edit Event then follows the
    // current event index, while Add Members is read only after a second recompute, once a role
    // and a person are both selected.
    w->SetAllMenus();
    EXPECT_TRUE(Enabled(*w, "actNewEvent"));
    EXPECT_FALSE(Enabled(*w, "actEditEvent"));
    view->EventsPanel()->View()->setCurrentIndex(view->EventsPanel()->Model()->index(0, 0));
    EXPECT_TRUE(Enabled(*w, "actEditEvent"));
    ASSERT_TRUE(view->RolesPanel()->SelectRole(w->Roster().Roles->At(1)));
    ASSERT_TRUE(view->PeoplePanel()->SelectPerson(w->Roster().Personnel->At(0)));
    w->SetAllMenus();
    EXPECT_TRUE(Enabled(*w, "actAddMembers"));

    // A second window on the same copy, started with /READONLY. Every creating and bulk-changing
    // command listed must be disabled.
    auto readOnly = Start({"/READONLY"});
    for (const char* a : {"actNewEvent", "actNewPerson", "actNewRole", "puRosterClearAll",
                          "actFillOrder", "actRoleGroups", "actRestrictions", "actClearAbsences"})
        EXPECT_FALSE(Enabled(*readOnly, a)) << a;
}

TEST_F(EditCommandsTest, CancelledNewEventAndRoleLeaveTheRosterAsItWas) {
    auto w = Start({});
    TRoster& roster = w->Roster();
    const int events = roster.Patterns->Count();
    const int roles = roster.Roles->Count();
    bool sawEvent = false, sawRole = false;
    // Each handler only records which dialog appeared, and OnNextDialog then rejects it, which is
    // the cancel path under test. The second handler is armed only after the first command has
    // returned.
    OnNextDialog([&](QDialog* d) { sawEvent = qobject_cast<TEventDialog*>(d) != nullptr; });
    w->Action("actNewEvent")->trigger();
    OnNextDialog([&](QDialog* d) { sawRole = d != nullptr; });
    w->Action("actNewRole")->trigger();
    EXPECT_TRUE(sawEvent);
    EXPECT_TRUE(sawRole);
    // Unchanged counts and Changed() show that a cancelled dialog neither adds a half-made item
    // nor marks the roster as modified.
    EXPECT_EQ(roster.Patterns->Count(), events);
    EXPECT_EQ(roster.Roles->Count(), roles);
    EXPECT_FALSE(roster.Changed());
}

TEST_F(EditCommandsTest, DoubleClickOnAnEventOpensItsEditor) {
    auto w = Start({});
    TEventsPanel* events = w->View()->EventsPanel();
    const QModelIndex first = events->Model()->index(0, 0);
    events->View()->setCurrentIndex(first);
    QString shown;
    OnNextDialog([&](QDialog* d) {
        if (qobject_cast<TEventDialog*>(d))
            shown = events->SelectedEvent()->Name();
    });
    // The signal is emitted directly. The handler reads SelectedEvent while the editor is open,
    // and it must match row 0's event.
    emit events->View()->doubleClicked(first);
    EXPECT_EQ(shown, events->Model()->EventAt(0)->Name());
}

// A roster built from nothing through the window's commands, filled by hand and saved, reads
// back with the same events, roles, members and placements.
TEST_F(EditCommandsTest, RosterBuiltInTheWindowSurvivesSaveAndReopen) {
    auto w = Start({});
    // FileNew replaces the loaded sample, so the roster reference is taken after it, and every
    // item below is created from nothing.
    w->FileNew();
    TRoster& roster = w->Roster();
    roster.SetStartDate(EncodeSerial(QDate(2027, 1, 3)));
    roster.SetEndDate(EncodeSerial(QDate(2027, 1, 31)));

    OnNextDialog([](QDialog* d) {
        auto* event = qobject_cast<TEventDialog*>(d);
        ASSERT_NE(event, nullptr);
        event->findChild<QLineEdit*>("name")->setText("Sunday Service");
        // RuleEditor is replaced so AddRule fills the rule without opening its own dialog: weekly
        // on Sundays from the period start, at 10:00 (10/24 of a day), for one hour.
        event->RuleEditor = [](TDatePattern&, TDateSpec& spec, bool) {
            spec.Interval = riWeekly;
            spec.DayOfWeekMask = "Sun";
            spec.StartingAt = EncodeSerial(QDate(2027, 1, 3));
            spec.EventStartTime = 10.0 / 24;
            spec.DurationHours = 1;
            return true;
        };
        event->AddRule();
        PressOk(d);
    });
    w->Action("actNewEvent")->trigger();
    ASSERT_EQ(w->View()->EventsPanel()->Model()->rowCount(), 1);

    OnNextDialog([](QDialog* d) {
        auto* role = qobject_cast<TRoleDialog*>(d);
        ASSERT_NE(role, nullptr);
        role->NameEdit()->setText("Reader");
        role->AppliesToEvents()->item(1)->setCheckState(Qt::Checked);
        PressOk(d);
    });
    w->Action("actNewRole")->trigger();
    TRole* reader = roster.Roles->FindName("Reader");
    ASSERT_NE(reader, nullptr);

    OnNextDialog([](QDialog* d) {
        auto* person = qobject_cast<TPersonDialog*>(d);
        ASSERT_NE(person, nullptr);
        person->fFamilyName->setText("Smith");
        person->fPreferredName->setText("Anna");
        // Membership index 0 ties the person to Reader, the only role in this roster, which
        // FindMember then confirms.
        person->SetRoleMembership(0, true);
        PressOk(d);
    });
    w->Action("actNewPerson")->trigger();
    // Personnel are looked up by family name first, comma separated.
    TPerson* anna = roster.Personnel->FindName("Smith, Anna");
    ASSERT_NE(anna, nullptr);
    ASSERT_NE(reader->FindMember(anna, nullptr), nullptr);

    TScheduleGrid* grid = w->View()->ScheduleGrid();
    TScheduleModel* model = grid->Model();
    // Five dates: the Sundays on the 3rd, 10th, 17th, 24th and 31st within the period.
    ASSERT_EQ(model->DateCount(), 5);
    // Reader's column among the displayed roles, as an offset from the start of DisplayedRoles.
    const int column =
        int(std::find(model->DisplayedRoles().begin(), model->DisplayedRoles().end(), reader) -
            model->DisplayedRoles().begin());
    // Row 2 is the third Sunday, the 17th. That is why the single placement read back below is
    // expected at that serial plus 10/24.
    TTimeSlot* slot = grid->Editor()->SlotOf(grid->CellOf(model->index(2, column)), true);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(grid->Editor()->AddToCell(slot, anna).Changed);

    const QString path = dir.filePath("Built.ros");
    // Saved with foWrite and loaded into a separate TRoster, so every check below runs against
    // objects rebuilt from the file.
    ASSERT_TRUE(roster.SaveInternal(path, foWrite));
    TRoster reopened;
    ASSERT_TRUE(reopened.Load(path, false));
    TRole* role = reopened.Roles->FindName("Reader");
    ASSERT_NE(role, nullptr);
    TPerson* person = reopened.Personnel->FindName("Smith, Anna");
    ASSERT_NE(person, nullptr);
    EXPECT_NE(role->FindMember(person, nullptr), nullptr);
    ASSERT_NE(reopened.Patterns->FindName("Sunday Service"), nullptr);
    int placements = 0;
    // Every occupant of every Reader slot is counted. Exactly one placement shows the save neither
    // dropped nor duplicated it.
    for (TTimeSlot* s : role->TimeSlots->Items())
        for (const auto& occupant : s->Occupants) {
            EXPECT_EQ(occupant->Person, person);
            EXPECT_EQ(s->SlotDate(), EncodeSerial(QDate(2027, 1, 17)) + 10.0 / 24);
            ++placements;
        }
    EXPECT_EQ(placements, 1);
}
