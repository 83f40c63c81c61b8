/*
 * Drives the main window through its menu actions on a copy of the sample roster, then checks the
 * files written and the roster's state. The fixture opens the copy, gives each scheduled role a
 * few turns and shares a scripted interaction object. That object hands out save names in the
 * order a test lists them and records the messages shown. Tests swap in the export-dialog and
 * open-file hooks to answer prompts without a user. TearDown restores the dialog hook and the
 * global settings, so no test leaks its changes into the next.
 */
#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_exchange.h"
#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "foundation/settings.h"
#include "tests/gui/schedule_editing_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets a fresh window on its own copy of the sample, with the same few turns already
// placed.
class ScheduleExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A snapshot of the process-wide settings, written back in TearDown.
        saved = GlobalSettings();
        // The copy in the temporary folder lets saves and edits leave the sample in the source
        // tree untouched; if the copy fails, SetUp stops and the test body does not run.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KESTROVA_SOURCE_DIR "/examples/Sample.ros"),
                                sample));
        TCommandLine line;
        line.OpenFile = sample;
        window = std::make_unique<TMainWindow>(line);
        // Set after the window is built and before the file is loaded.
        GlobalSettings().BackupReminder = false;
        window->LoadInitialFile();
        // The sample comes unscheduled: a few turns in each role, by its own members.
        for (TRole* role : window->Roster().Roles->Items()) {
            // Unscheduled roles and roles with no members are skipped, since there is no one to
            // place in them.
            if (role->UnScheduled() || role->RoleMembers->Count() == 0)
                continue;
            TPerson* member = role->RoleMembers->At(0)->Person();
            // The min caps the loop at the slot count: a role with 2 time slots gets 2 turns, one
            // with 10 gets 3.
            for (int i = 0; i < std::min(3, role->TimeSlots->Count()); ++i)
                role->TimeSlots->At(i)->AddOccupant(member);
        }
        // The turns were added straight into the roster, so the display is refreshed for the grid
        // to show them.
        window->UpdateDisplay(false, QStringLiteral("test"));
    }
    void TearDown() override {
        // The window goes first, before the hook and the settings it may still use are put back.
        window.reset();
        // Puts back the default runner that shows the dialog modally and reports whether it was
        // accepted, since a test below replaces it.
        RunExportScheduleDialog = [](TExportScheduleDialog& d) {
            return d.exec() == QDialog::Accepted;
        };
        GlobalSettings() = saved;
    }

    // Finds a menu action by object name and fires it as a click would; a failed ASSERT only
    // leaves this helper, so the calling test goes on.
    void Trigger(const char* name) {
        QAction* action = window->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }

    QString Read(const QString& path) { return QString::fromUtf8(ReadAll(path)); }

    TGlobalSettings saved;
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Initialised from dir, which works only because dir is declared above it and so is
    // constructed first.
    QString sample = dir.filePath("Sample.ros");
    std::unique_ptr<TMainWindow> window;
};

// The text export is the grid the window shows, cell for cell.
TEST_F(ScheduleExchangeTest, ExportRosterWritesTheGridAsShownAsTextOrHtml) {
    ui.saveNames = {dir.filePath("grid.txt"), dir.filePath("grid.htm")};
    // Each trigger takes the next save name, so the first export goes to grid.txt and the second
    // to grid.htm; the extension picks the format.
    Trigger("mnuExportRoster");
    Trigger("mnuExportRoster");
    const TScheduleModel* model = window->View()->ScheduleGrid()->Model();
    ASSERT_GT(model->rowCount(), 0);
    const QStringList lines = Read(dir.filePath("grid.txt")).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), model->rowCount() + 2);
    // A line break inside a cell is written as a semicolon, keeping each grid row on one text
    // line.
    const auto shown = [](const QVariant& v) { return v.toString().replace(u'\n', u';'); };
    for (int row = 0; row < model->rowCount(); ++row) {
        // The row's vertical header leads the line, followed by every column, all joined by tabs.
        QStringList cells{shown(model->headerData(row, Qt::Vertical, Qt::DisplayRole))};
        for (int column = 0; column < model->columnCount(); ++column)
            cells << shown(model->index(row, column).data(Qt::DisplayRole));
        EXPECT_EQ(lines[row + 1], cells.join(u'\t')) << row;
    }
    const QString html = Read(dir.filePath("grid.htm"));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    // One table row per grid row plus one header row.
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), model->rowCount() + 1);
}

TEST_F(ScheduleExchangeTest, ExportDataTakesTheDialogsChoiceAndImportReadsAFileBack) {
    TRole* chosen = nullptr;
    // Stands in for the user: checks the dialog's defaults, picks "selected roles", ticks the
    // first role and accepts.
    RunExportScheduleDialog = [&chosen](TExportScheduleDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Export Schedule"));
        // The role list and the From date stay disabled until a narrower choice than the default
        // is made.
        EXPECT_FALSE(d.fRoles->isEnabled());
        EXPECT_FALSE(d.fFrom->isEnabled());
        d.fSelectedRoles->setChecked(true);
        EXPECT_TRUE(d.fRoles->isEnabled());
        d.fRoles->item(0)->setCheckState(Qt::Checked);
        // Each list item carries its role pointer as a void* in UserRole, so the test can learn
        // which role it ticked.
        chosen = static_cast<TRole*>(d.fRoles->item(0)->data(Qt::UserRole).value<void*>());
        return true;
    };
    ui.saveNames = {dir.filePath("one.kvd")};
    Trigger("mnuExportData");
    ASSERT_NE(chosen, nullptr);
    const QStringList lines =
        Read(dir.filePath("one.kvd")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << "the sample's first role has turns";
    for (const QString& line : lines)
        EXPECT_EQ(line.section(u'\t', 0, 0), chosen->Name()) << line.toStdString();

    // A line for a role the roster lacks brings the role, and the grid shows it.
    TPerson* person = nullptr;
    // Takes the first entry of type ptPerson, so the line below names a real person.
    for (TPerson* p : window->Roster().Personnel->Items())
        if (p->PersonType == ptPerson && person == nullptr)
            person = p;
    ASSERT_NE(person, nullptr);
    const QString first = lines.first();
    // Keeps fields 1 and 2 of a real exported line and names a role the roster lacks, so the
    // import must create "Cantor".
    const QString line = QStringLiteral("Cantor\t") + first.section(u'\t', 1, 2) + u'\t' +
                         person->Name() + u'\t' + QString::number(person->IDX) +
                         QStringLiteral("\tL\r\n");
    WriteAll(dir.filePath("cantor.kvd"), line.toUtf8());
    // Answers the open-file prompt without a dialog, and checks the caption it was asked with.
    window->AskOpenFileName = [this](const QString& caption, const QString&, const QString&) {
        EXPECT_TRUE(caption.startsWith(QStringLiteral("Import ")) &&
                    caption.endsWith(QStringLiteral(" Schedule file")))
            << caption.toStdString();
        return dir.filePath("cantor.kvd");
    };
    Trigger("mnuImportSchedule");
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Import Done."));
    bool shown = false;
    for (TRole* role : window->View()->ScheduleGrid()->Model()->DisplayedRoles())
        shown = shown || role->Name() == QStringLiteral("Cantor");
    EXPECT_TRUE(shown) << "the new role is not in the grid";

    // Another roster's file changes nothing and says why.
    WriteAll(dir.filePath("other.kvd"),
             (QStringLiteral("Organist\t") + first.section(u'\t', 1, 3) +
              QStringLiteral("\t987654\t\r\n"))
                 .toUtf8());
    window->AskOpenFileName = [this](const QString&, const QString&, const QString&) {
        return dir.filePath("other.kvd");
    };
    const int roles = window->Roster().Roles->Count();
    Trigger("mnuImportSchedule");
    // An unchanged role count shows that "Organist" was not created.
    EXPECT_EQ(window->Roster().Roles->Count(), roles);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("not a schedule file for this roster")))
        << ui.shown.back().text.toStdString();
}

// An import is one step of the window's Undo: it takes the schedule back as it was, and Redo
// brings the import again.
TEST_F(ScheduleExchangeTest, ImportIsOneUndoStep) {
    // The roster's own data export supplies a line whose date fields the import will accept.
    const QStringList lines = QString::fromUtf8(ScheduleDataText(window->Roster()))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QString first = lines.first();
    TPerson* other = nullptr;
    for (TPerson* p : window->Roster().Personnel->Items())
        if (other == nullptr && p->PersonType == ptPerson && p->Name() != first.section(u'\t', 3, 3))
            other = p;
    ASSERT_NE(other, nullptr);
    WriteAll(dir.filePath("more.kvd"), (first.section(u'\t', 0, 2) + u'\t' + other->Name() +
                                        u'\t' + QString::number(other->IDX) +
                                        QStringLiteral("\tL\r\n"))
                                           .toUtf8());
    window->AskOpenFileName = [this](const QString&, const QString&, const QString&) {
        return dir.filePath("more.kvd");
    };
    // A text picture of the whole schedule, compared before, after, on Undo and on Redo.
    const QString before = SchedulePicture(window->Roster());
    Trigger("mnuImportSchedule");
    ASSERT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Import Done."));
    const QString after = SchedulePicture(window->Roster());
    ASSERT_NE(after, before);
    QAction* undo = window->Action(QStringLiteral("actEditUndo"));
    ASSERT_TRUE(undo->isEnabled());
    // The Undo action's text names the import, so the user sees what Undo will take back.
    EXPECT_TRUE(undo->text().contains(QStringLiteral("Import Schedule"))) << undo->text().toStdString();
    undo->trigger();
    EXPECT_EQ(SchedulePicture(window->Roster()), before);
    window->Action(QStringLiteral("actEditRedo"))->trigger();
    EXPECT_EQ(SchedulePicture(window->Roster()), after);
}

// Undo of an import also takes away the roles and role memberships it made, and Redo makes
// them again with the turns in them.
TEST_F(ScheduleExchangeTest, UndoOfAnImportTakesAwayTheRolesAndMembershipsItMade) {
    TRoster& roster = window->Roster();
    const QStringList lines = QString::fromUtf8(ScheduleDataText(roster))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QString first = lines.first();
    TRole* role = roster.Roles->FindName(first.section(u'\t', 0, 0));
    // Field 1 of the line names the event pattern that the membership checks below use.
    TDatePattern* event = roster.Pattern(first.section(u'\t', 1, 1));
    ASSERT_TRUE(role && event);
    TPerson* stranger = nullptr;
    TPerson* ringer = nullptr;
    for (TPerson* p : roster.Personnel->Items()) {
        if (p->PersonType != ptPerson)
            continue;
        // The first person who is not a member of the role for this event becomes the stranger;
        // the else-if keeps that person from also being the ringer.
        if (stranger == nullptr && role->FindMember(p, event) == nullptr)
            stranger = p;
        else if (ringer == nullptr)
            ringer = p;
    }
    ASSERT_TRUE(stranger && ringer);
    const auto line = [&](const QString& roleName, TPerson* p) {
        return roleName + u'\t' + first.section(u'\t', 1, 2) + u'\t' + p->Name() + u'\t' +
               QString::number(p->IDX) + QStringLiteral("\t\r\n");
    };
    // One line for a new role and one putting a non-member into an existing role, so the import
    // has to create both a role and a membership.
    WriteAll(dir.filePath("new.kvd"),
             (line(QStringLiteral("Bell Ringer"), ringer) + line(role->Name(), stranger)).toUtf8());
    window->AskOpenFileName = [this](const QString&, const QString&, const QString&) {
        return dir.filePath("new.kvd");
    };
    const int roles = roster.Roles->Count();
    const int members = role->RoleMembers->Count();
    const QString before = SchedulePicture(roster);
    Trigger("mnuImportSchedule");
    ASSERT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Import Done."));
    ASSERT_NE(roster.Roles->FindName(QStringLiteral("Bell Ringer")), nullptr);
    ASSERT_NE(role->FindMember(stranger, event), nullptr);
    const QString after = SchedulePicture(roster);

    QAction* undo = window->Action(QStringLiteral("actEditUndo"));
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->text().contains(QStringLiteral("Import Schedule"))) << undo->text().toStdString();
    undo->trigger();
    EXPECT_EQ(roster.Roles->FindName(QStringLiteral("Bell Ringer")), nullptr);
    EXPECT_EQ(roster.Roles->Count(), roles);
    EXPECT_EQ(role->FindMember(stranger, event), nullptr);
    EXPECT_EQ(role->RoleMembers->Count(), members);
    EXPECT_EQ(SchedulePicture(roster), before);
    // Every role the grid still shows must be in the roster, so the grid holds no pointer to the
    // removed role.
    for (TRole* shown : window->View()->ScheduleGrid()->Model()->DisplayedRoles())
        EXPECT_NE(roster.Roles->IndexOf(shown), -1) << "the grid shows a removed role";

    window->Action(QStringLiteral("actEditRedo"))->trigger();
    // Looked up again by name after Redo instead of reusing an earlier pointer.
    TRole* again = roster.Roles->FindName(QStringLiteral("Bell Ringer"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->FindMember(ringer, event), nullptr);
    EXPECT_NE(role->FindMember(stranger, event), nullptr);
    EXPECT_EQ(SchedulePicture(roster), after);
    bool shown = false;
    for (TRole* r : window->View()->ScheduleGrid()->Model()->DisplayedRoles())
        shown = shown || r == again;
    EXPECT_TRUE(shown) << "the grid shows the role made again";
}

TEST_F(ScheduleExchangeTest, CalendarAndCsvExportsAndAFolderAsTarget) {
    // The third save name is the folder itself, used by the roster export at the end.
    ui.saveNames = {dir.filePath("s.ics"), dir.filePath("s.csv"), dir.path()};
    Trigger("mnuExportCalendar");
    Trigger("mnuExportCsv");
    const QString ics = Read(dir.filePath("s.ics"));
    const QStringList rows = Read(dir.filePath("s.csv")).split(QStringLiteral("\r\n"),
                                                               Qt::SkipEmptyParts);
    ASSERT_GT(rows.size(), 1);
    // One calendar event per CSV data row; the CSV's first row is a header.
    EXPECT_EQ(ics.count(QStringLiteral("BEGIN:VEVENT")), rows.size() - 1);
    // Takes the folder as its save name, so the export is refused with a message instead of
    // writing a file.
    Trigger("mnuExportRoster");
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("is a folder")))
        << ui.shown.back().text.toStdString();
}

} // namespace
