/*
 * Builds the roster's panels (schedule grid, events list, people list and roles with their
 * members) on a fabricated and auto-filled roster and checks that each model shows exactly what
 * the roster data says. Tests compare model data, headers and check states with the same domain
 * calls the panels are expected to use, and follow selections and the signals they send through
 * TRosterView. The fixture seeds both the fabrication and the fill, so every test sees the same
 * roster, and restores the global settings the tests change. Further tests cover a missing or
 * empty roster, a large roster, and splitting occupant text into marked lines.
 */
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <set>

#include "app/gui/events_panel.h"
#include "app/gui/people_panel.h"
#include "app/gui/roles_panel.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/date_format.h"
#include "tests/support/test_support.h"

namespace {

// A fabricated roster after one Quick Fill, and the settings restored afterwards.
class PanelsTest : public ::testing::Test {
protected:
    // Every test starts from 24 people, 6 roles and 6 weeks, filled once.
    void SetUp() override { Fill(24, 6, 6); }
    // Tests change display settings through GlobalSettings(); putting the copy back keeps them
    // from reaching later tests.
    void TearDown() override { GlobalSettings() = fSettings; }

    // The fabrication seed and the engine seed are both fixed, so the fill places the same people
    // on every run and checks that count occupants stay stable.
    void Fill(int people, int roles, int weeks) {
        TFabricateOptions options;
        options.People = people;
        options.Roles = roles;
        options.Weeks = weeks;
        options.Seed = 11;
        FabricateRoster(roster, options);
        SeedEngineRandom(5);
        TAutoFill(roster).Run(true);
    }

    // Counts pixels of a strong red in a cell as the delegate draws it.
    int RedPixels(TScheduleGrid& grid, const QModelIndex& index) {
        QStyleOptionViewItem option;
        option.initFrom(grid.viewport());
        option.font = grid.font();
        // The rectangle uses the grid's own column width and row height, so text wraps and fits as
        // it would in the real cell.
        option.rect = QRect(0, 0, grid.columnWidth(index.column()), grid.rowHeight(index.row()));
        option.widget = &grid;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        // A white background counts no pixels as red, so every red pixel counted comes from the
        // delegate.
        image.fill(Qt::white);
        QPainter painter(&image);
        grid.itemDelegate()->paint(&painter, option, index);
        painter.end();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as strong red when red is above 200 and green and blue are each
                // below 80; anti-aliased edges of other colours stay outside these limits.
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    ++red;
            }
        return red;
    }

    // Initialised when the fixture is built, before config is constructed, so it holds the
    // settings as they were before the test.
    TGlobalSettings fSettings = GlobalSettings();
    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
};

// Rows are the last DateCountVisible() dates in the roster's date array, and columns are the roles
// that can be displayed and are scheduled, in roster order.
TEST_F(PanelsTest, GridRowsAndColumnsFollowTheVisibleDatesAndDisplayedRoles) {
    TScheduleGrid grid;
    grid.SetRoster(&roster);
    TScheduleModel* model = grid.Model();

    const TDateArray& dates = roster.GetDates();
    const int visible = roster.DateCountVisible();
    ASSERT_GT(visible, 0);
    ASSERT_EQ(model->rowCount(), visible);
    for (int row = 0; row < visible; ++row) {
        // Visible dates are the tail of the array: with 10 dates and 6 visible, row 0 is date 4
        // and row 5 is date 9.
        const TDateRec& expected = dates[dates.size() - visible + row];
        EXPECT_DOUBLE_EQ(model->DateAt(row).Date, expected.Date);
        EXPECT_EQ(model->DateAt(row).Event, expected.Event);
    }
    std::vector<TRole*> displayed;
    // Same filter as the grid: roles that cannot be displayed or are unscheduled get no column.
    for (TRole* role : roster.Roles->Items())
        if (role->CanDisplay() && !role->UnScheduled())
            displayed.push_back(role);
    ASSERT_EQ(model->columnCount(), static_cast<int>(displayed.size()));
    for (int column = 0; column < model->columnCount(); ++column) {
        EXPECT_EQ(model->RoleAt(column), displayed[column]);
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, TScheduleModel::RawTextRole),
                  displayed[column]->GridLabel());
    }
    // A width the user chose survives a refresh.
    grid.setColumnWidth(0, 333);
    grid.Refresh();
    EXPECT_EQ(grid.columnWidth(0), 333);
}

// Each cell's raw text must equal the role's OccupantsAsText for that date, and the displayed text
// must be its readable form.
TEST_F(PanelsTest, CellsShowTheCoreOccupantText) {
    GlobalSettings().GridNameFormat = nfPrefname;
    TScheduleGrid grid;
    grid.SetRoster(&roster);
    TScheduleModel* model = grid.Model();
    int occupied = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            // The name format passed here must be the one set in the settings, or the two texts
            // would differ for every cell that holds a person.
            const QString expected = model->RoleAt(column)->OccupantsAsText(
                model->DateAt(row), nfPrefname, true, nullptr, false);
            const QModelIndex index = model->index(row, column);
            ASSERT_EQ(index.data(TScheduleModel::RawTextRole).toString(), expected)
                << row << "," << column;
            EXPECT_EQ(index.data(Qt::DisplayRole).toString(), ReadableOccupantText(expected));
            occupied += !expected.isEmpty();
        }
    }
    // More filled cells than rows shows that the fill placed people in most dates, so the equality
    // checks above were not made mostly on empty cells.
    EXPECT_GT(occupied, model->rowCount());
}

// A cell emptied below its minimum shows one "<Vacant>" line for each place required and is
// painted in red; an occupied cell is painted without red.
TEST_F(PanelsTest, VacantPlacesShowVacantInRed) {
    GlobalSettings().ShowVacantSlots = true;
    TScheduleGrid grid;
    grid.SetRoster(&roster);
    TScheduleModel* model = grid.Model();
    // Empty one filled cell that needs at least one person.
    QModelIndex emptied;
    QModelIndex occupiedCell;
    // The outer loop ends once a cell has been emptied; the inner break leaves the current row.
    for (int row = 0; row < model->rowCount() && !emptied.isValid(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            TTimeSlot* slot = model->SlotAt(row, column);
            // Only cells that hold someone and need at least one person qualify; the first one
            // found is kept occupied for comparison.
            if (slot == nullptr || slot->Occupants.empty() || slot->MinTargetRequired() < 1)
                continue;
            if (!occupiedCell.isValid()) {
                occupiedCell = model->index(row, column);
                continue;
            }
            // Always removes index 0 until the slot is empty, so removal never skips an occupant
            // as the list shrinks.
            while (!slot->Occupants.empty())
                slot->RemoveOccupant(0, true, true);
            emptied = model->index(row, column);
            break;
        }
    }
    ASSERT_TRUE(emptied.isValid());
    // The model is built from the roster, so the refresh is needed before the emptied cell shows
    // its vacancies.
    grid.Refresh();

    TTimeSlot* slot = model->SlotAt(emptied.row(), emptied.column());
    const QStringList lines = emptied.data(Qt::DisplayRole).toString().split(u'\n');
    // A slot needing 2 people shows two "<Vacant>" lines.
    EXPECT_EQ(lines.size(), slot->MinTargetRequired());
    for (const QString& line : lines)
        EXPECT_EQ(line, QStringLiteral("<Vacant>"));
    EXPECT_GT(RedPixels(grid, emptied), 0);
    // The occupied cell is checked for no red only when it has no vacant line of its own, since a
    // partly filled cell may still show vacancies in red.
    if (!occupiedCell.data(Qt::DisplayRole).toString().contains(QStringLiteral("<Vacant>"))) {
        EXPECT_EQ(RedPixels(grid, occupiedCell), 0);
    }
}

// Row captions are built with the vertical grid date format and the lock state; the raw caption of
// a locked date starts with '%' and the displayed caption has it removed.
TEST_F(PanelsTest, DateCaptionsFollowTheGridDateFormatAndLocks) {
    TScheduleGrid grid;
    grid.SetRoster(&roster);
    TScheduleModel* model = grid.Model();
    ASSERT_GT(model->rowCount(), 1);
    const TDateRec locked = model->DateAt(1);
    // Locks the second date only, so the first row serves as the unlocked case.
    roster.SetLocked(locked.Date, true);
    grid.Refresh();

    for (int row : {0, 1}) {
        const TDateRec& rec = model->DateAt(row);
        // Built with the same call the model is expected to use, so the two captions differ only
        // if the model passes different arguments.
        const QString caption = DateCaption(GlobalSettings().GridDateFormatV, rec.Date,
                                            roster.GetLocked(rec.Date), rec.Event, rec.Comment);
        EXPECT_EQ(model->headerData(row, Qt::Vertical, TScheduleModel::RawTextRole), caption);
        EXPECT_EQ(model->headerData(row, Qt::Vertical, Qt::DisplayRole), ReadableCaption(caption));
    }
    EXPECT_TRUE(model->headerData(1, Qt::Vertical, TScheduleModel::LockedRole).toBool());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, TScheduleModel::LockedRole).toBool());
    EXPECT_TRUE(model->headerData(1, Qt::Vertical, TScheduleModel::RawTextRole)
                    .toString()
                    .startsWith(u'%'));
    EXPECT_FALSE(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toString().startsWith(u'%'));
}

// A hidden event has no rows in the grid and no line in the events list.
TEST_F(PanelsTest, EventHiddenFromTheUserHasNoRowsAndIsNotListed) {
    TDatePattern* hidden = nullptr;
    // Keeps the last enabled event, not a role pattern, that has dates, so removing it is sure to
    // remove rows.
    for (TDatePattern* event : roster.Patterns->Items())
        if (!event->IsRolePattern && event->Enabled && event->DateCount() > 0)
            hidden = event;
    ASSERT_NE(hidden, nullptr);
    TRosterView view;
    view.SetRoster(&roster);
    TScheduleModel* model = view.ScheduleGrid()->Model();
    const int before = model->rowCount();

    hidden->FCanView = false;
    // The date arrays are cleared before the refresh, and the fewer rows checked below show that
    // the hidden event's dates were dropped.
    roster.ClearDateArrays();
    view.Refresh();
    ASSERT_GT(model->rowCount(), 0);
    EXPECT_LT(model->rowCount(), before);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_NE(model->DateAt(row).Event, hidden->Name());
    TEventsModel* events = view.EventsPanel()->Model();
    for (int row = 0; row < events->rowCount(); ++row)
        EXPECT_NE(events->EventAt(row), hidden);
}

// A role the user may not view gets no grid column and no row in the roles list, which is one row
// shorter than the roster's roles.
TEST_F(PanelsTest, RoleHiddenFromTheUserHasNoColumnAndIsNotListed) {
    TRole* hidden = roster.Roles->At(0);
    hidden->FCanView = false;
    TRosterView view;
    view.SetRoster(&roster);
    TScheduleModel* grid = view.ScheduleGrid()->Model();
    ASSERT_GT(grid->columnCount(), 0);
    for (int column = 0; column < grid->columnCount(); ++column)
        EXPECT_NE(grid->RoleAt(column), hidden);
    TRolesModel* roles = view.RolesPanel()->RolesModel();
    // RowOf returns -1 for a role the model does not list.
    EXPECT_EQ(roles->RowOf(hidden), -1);
    EXPECT_EQ(roles->rowCount(), roster.Roles->Count() - 1);
}

// Lists only events that are not role patterns, each with its name, its rule text and a check box
// that follows Enabled; one event is turned off so that both check states appear.
TEST_F(PanelsTest, EventsListShowsRulesAndEnabledState) {
    TDatePattern* off = nullptr;
    for (TDatePattern* event : roster.Patterns->Items())
        if (!event->IsRolePattern)
            off = event;
    ASSERT_NE(off, nullptr);
    off->Enabled = false;
    TEventsPanel panel;
    panel.SetRoster(&roster);
    TEventsModel* model = panel.Model();
    int listed = 0;
    for (TDatePattern* event : roster.Patterns->Items())
        listed += !event->IsRolePattern;
    ASSERT_EQ(model->rowCount(), listed);
    for (int row = 0; row < model->rowCount(); ++row) {
        TDatePattern* event = model->EventAt(row);
        EXPECT_EQ(model->index(row, TEventsModel::colName).data().toString(), event->Name());
        EXPECT_EQ(model->index(row, TEventsModel::colRule).data().toString(),
                  event->Description(true, true));
        EXPECT_EQ(model->index(row, TEventsModel::colName).data(Qt::CheckStateRole).toInt(),
                  event->Enabled ? Qt::Checked : Qt::Unchecked);
    }
}

// Each kind of person has its own tab; the tab index equals the TPersonType value, and choosing a
// tab also stores that kind in the settings.
TEST_F(PanelsTest, PeopleTabsListEachKind) {
    // The fabricated roster may have no comments, so one is added to make the comment tab
    // non-empty.
    TPerson* comment = roster.Personnel->Add();
    comment->PersonType = ptComment;
    comment->SetNames(QStringLiteral("Bring the keys"), QString(), QString());
    TPeoplePanel panel;
    panel.SetRoster(&roster);
    for (TPersonType kind : {ptPerson, ptHousehold, ptGroup, ptComment}) {
        panel.KindTabs()->setCurrentIndex(kind);
        EXPECT_EQ(panel.Kind(), kind);
        EXPECT_EQ(GlobalSettings().PeopleShowFilter, kind);
        std::set<TPerson*> expected;
        for (TPerson* person : roster.Personnel->Items())
            if (person->PersonType == kind)
                expected.insert(person);
        std::set<TPerson*> listed;
        for (int row = 0; row < panel.Model()->rowCount(); ++row)
            listed.insert(panel.Model()->PersonAt(row));
        EXPECT_FALSE(expected.empty()) << kind;
        // Set equality catches both people missing from the tab and people of another kind listed
        // on it.
        EXPECT_EQ(listed, expected) << kind;
    }
}

// The panel opens on the kind stored in the settings and lists individuals with three columns: the
// name in the list's name format, period usage and total usage.
TEST_F(PanelsTest, PeopleStartOnTheStoredKindWithTheirNameFormatAndUsage) {
    GlobalSettings().PeopleShowFilter = ptHousehold;
    GlobalSettings().RMListNameFormat = nfPrefnameLastname;
    TPeoplePanel panel;
    panel.SetRoster(&roster);
    EXPECT_EQ(panel.KindTabs()->currentIndex(), int(ptHousehold));
    EXPECT_EQ(panel.Kind(), ptHousehold);

    panel.SetKind(ptPerson);
    TPeopleModel* model = panel.Model();
    ASSERT_EQ(model->columnCount(), 3);
    bool served = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        TPerson* person = model->PersonAt(row);
        EXPECT_EQ(model->index(row, TPeopleModel::colName).data().toString(),
                  person->FormattedName(nfPrefnameLastname));
        EXPECT_EQ(model->index(row, TPeopleModel::colUsage).data().toInt(),
                  person->Usage->PeriodCount());
        EXPECT_EQ(model->index(row, TPeopleModel::colTotal).data().toInt(),
                  person->Usage->AllCount());
        // Some person must have served, or the usage columns would be checked only on zeros.
        served = served || person->Usage->PeriodCount() > 0;
    }
    EXPECT_TRUE(served);

    // Turning usage off leaves only the name column after a refresh.
    GlobalSettings().ShowUsage_Personnel = false;
    panel.Refresh();
    EXPECT_EQ(model->columnCount(), 1);
}

// For single-letter and three-letter index tabs, each tab after the first lists only names
// starting with a letter in its key, and the tab counts add up to the whole list shown on tab 0.
TEST_F(PanelsTest, IndexTabsFileEveryoneUnderOneTab) {
    struct TCase {
        TTabDisplayAs format;
        int keyLength;
    };
    for (const TCase& c : {TCase{tdSingleLetter, 1}, TCase{tdThreeLetter, 3}}) {
        GlobalSettings().PeopleTabFormat = c.format;
        TPeoplePanel panel;
        panel.SetRoster(&roster);
        QTabBar* tabs = panel.IndexTabs();
        const int everyone = panel.Model()->rowCount();
        // More than two tabs means names were actually spread over several keys.
        ASSERT_GT(tabs->count(), 2) << c.format;
        int filed = 0;
        for (int tab = 1; tab < tabs->count(); ++tab) {
            const QString key = tabs->tabText(tab);
            tabs->setCurrentIndex(tab);
            ASSERT_GT(panel.Model()->rowCount(), 0) << key.toStdString();
            for (int row = 0; row < panel.Model()->rowCount(); ++row) {
                const QChar initial = panel.Model()->PersonAt(row)->Name().at(0).toUpper();
                EXPECT_TRUE(key.contains(initial)) << key.toStdString();
            }
            // The "#" tab, which collects names starting with characters outside the keys, is
            // exempt from the key length check.
            if (key != QStringLiteral("#")) {
                EXPECT_LE(key.size(), c.keyLength);
            }
            filed += panel.Model()->rowCount();
        }
        EXPECT_EQ(filed, everyone);
        // Back on tab 0 the full list returns, so choosing a tab only filtered the list.
        tabs->setCurrentIndex(0);
        EXPECT_EQ(panel.Model()->rowCount(), everyone);
    }
}

// The search box narrows the list as it is typed in: by any part of the name, in any case and
// without accents, within the kind shown and across the index tabs; emptied, all are back.
TEST_F(PanelsTest, TheSearchBoxNarrowsThePeopleByName) {
    // Single-letter tabs make tab 1 a lettered key, which the search must leave when it starts.
    GlobalSettings().PeopleTabFormat = tdSingleLetter;
    // A name with accents on both parts, and a household with the plain spelling, so that the
    // accent-free match and the kind filter can be told apart.
    TPerson* zoe = roster.Personnel->AddPerson(QStringLiteral("Ödegård, Zoë"), ptPerson);
    TPerson* household = roster.Personnel->AddPerson(QStringLiteral("Odegard"), ptHousehold);
    TPeoplePanel panel;
    panel.SetRoster(&roster);
    const int everyone = panel.Model()->rowCount();
    panel.IndexTabs()->setCurrentIndex(1);
    ASSERT_NE(panel.IndexTabs()->tabText(1), QStringLiteral("#")) << "Ödegård is filed under #";

    // Typed key by key, so the list narrows while the text changes and not only on return.
    QTest::keyClicks(panel.SearchBox(), QStringLiteral("ODEG"));
    EXPECT_EQ(panel.IndexTabs()->currentIndex(), 0) << "the search looks under every tab";
    ASSERT_EQ(panel.Model()->rowCount(), 1);
    EXPECT_EQ(panel.Model()->PersonAt(0), zoe) << "individuals only: the household is not listed";
    EXPECT_EQ(panel.SelectedPerson(), zoe);
    // The search matches the name as written first name first, so "zoe od" still finds the single
    // person.
    panel.SearchBox()->setText(QStringLiteral("zoe od"));
    EXPECT_EQ(panel.Model()->rowCount(), 1) << "the name as written, first name first";
    panel.SearchBox()->setText(QStringLiteral("no such name"));
    EXPECT_EQ(panel.Model()->rowCount(), 0);
    // With no match there is nothing to select, and the selection is cleared.
    EXPECT_EQ(panel.SelectedPerson(), nullptr);

    panel.SetKind(ptHousehold);
    panel.SearchBox()->setText(QStringLiteral("odeg"));
    ASSERT_EQ(panel.Model()->rowCount(), 1);
    EXPECT_EQ(panel.Model()->PersonAt(0), household);

    panel.SetKind(ptPerson);
    // Escape empties the box and brings back the whole list, which stays whole after a refresh.
    QTest::keyClick(panel.SearchBox(), Qt::Key_Escape);
    EXPECT_TRUE(panel.SearchBox()->text().isEmpty());
    EXPECT_EQ(panel.Model()->rowCount(), everyone);
    panel.Refresh();
    EXPECT_EQ(panel.Model()->rowCount(), everyone);
}

// Choosing a row sends one change signal; a refresh keeps the same person without a signal, and
// switching to another kind clears the selection with a second signal.
TEST_F(PanelsTest, SelectedPersonFollowsTheListAndSignalsChanges) {
    TRosterView view;
    view.SetRoster(&roster);
    QSignalSpy spy(&view, &TRosterView::SelectedPersonChanged);
    QTreeView* list = view.PeoplePanel()->View();
    TPeopleModel* model = view.PeoplePanel()->Model();
    ASSERT_GT(model->rowCount(), 2);

    list->setCurrentIndex(model->index(2, 0));
    EXPECT_EQ(view.SelectedPerson(), model->PersonAt(2));
    EXPECT_EQ(spy.count(), 1);
    view.Refresh();
    EXPECT_EQ(view.SelectedPerson(), model->PersonAt(2));
    // The count stays at 1 because a refresh that keeps the same person must not report a change.
    EXPECT_EQ(spy.count(), 1);

    view.PeoplePanel()->SetKind(ptGroup);
    EXPECT_EQ(view.SelectedPerson(), nullptr);
    EXPECT_EQ(spy.count(), 2);
}

// The members list follows the selected role, each new selection sends a signal, and clicking a
// role's column header in the grid selects that role.
TEST_F(PanelsTest, MembersFollowTheSelectedRole) {
    TRosterView view;
    view.SetRoster(&roster);
    TRolesPanel* panel = view.RolesPanel();
    TMembersModel* members = panel->MembersModel();
    QSignalSpy spy(panel, &TRolesPanel::SelectedRoleChanged);

    // Starting at row 1 makes every step, including row 0, a change of role, so three selections
    // give three signals.
    for (int row : {1, 0, 2}) {
        TRole* role = panel->RolesModel()->RoleAt(row);
        ASSERT_NE(role, nullptr);
        panel->RolesView()->setCurrentIndex(panel->RolesModel()->index(row, 0));
        EXPECT_EQ(panel->SelectedRole(), role);
        std::set<TRoleMember*> expected;
        for (TRoleMember* member : role->RoleMembers->Items())
            expected.insert(member);
        std::set<TRoleMember*> listed;
        for (int i = 0; i < members->rowCount(); ++i)
            listed.insert(members->MemberAt(i));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(listed, expected);
    }
    EXPECT_EQ(spy.count(), 3);

    // A click on a role's column in the grid makes it the current role.
    TScheduleGrid* grid = view.ScheduleGrid();
    const int column = grid->Model()->columnCount() - 1;
    // Emitting sectionClicked directly tests the grid-to-panel wiring without needing a visible
    // header.
    emit grid->horizontalHeader()->sectionClicked(column);
    EXPECT_EQ(panel->SelectedRole(), grid->Model()->RoleAt(column));
}

// Members list their period usage; turning off Listbox_RoleMember gives a detailed view with
// headers and target text, and with ShowAllMembers off a member bound to a disabled event is left
// out.
TEST_F(PanelsTest, MemberListShowsUsageAndOnlyActiveEventsWhenAsked) {
    TRolesPanel panel;
    panel.SetRoster(&roster);
    // A freshly loaded panel already has a selected role, which is checked not to be null.
    TRole* role = panel.SelectedRole();
    ASSERT_NE(role, nullptr);
    TMembersModel* members = panel.MembersModel();
    ASSERT_EQ(members->columnCount(), 3);
    bool served = false;
    for (int row = 0; row < members->rowCount(); ++row) {
        TRoleMember* member = members->MemberAt(row);
        const int usage = member->UsageTarget->Usage.PeriodCount();
        EXPECT_EQ(members->index(row, TMembersModel::colUsage).data().toInt(), usage);
        served = served || usage > 0;
    }
    EXPECT_TRUE(served);

    GlobalSettings().Listbox_RoleMember = false;
    panel.Refresh();
    EXPECT_TRUE(members->DetailView());
    EXPECT_FALSE(panel.MembersView()->isHeaderHidden());
    for (int row = 0; row < members->rowCount(); ++row)
        EXPECT_EQ(members->index(row, TMembersModel::colTarget).data().toString(),
                  members->MemberAt(row)->ReportUsage());

    // Bind one member to an event, switch that event off, and show active events only.
    TRoleMember* bound = role->RoleMembers->At(0);
    TDatePattern* event = nullptr;
    for (TDatePattern* e : roster.Patterns->Items())
        if (!e->IsRolePattern)
            event = e;
    bound->SetEvent(event);
    event->Enabled = false;
    GlobalSettings().ShowAllMembers = false;
    panel.Refresh();
    for (int row = 0; row < members->rowCount(); ++row)
        EXPECT_NE(members->MemberAt(row), bound);
    EXPECT_EQ(members->rowCount(), role->RoleMembers->Count() - 1);
}

// In the people layout the grid is turned over: rows are every person except comments and columns
// are the visible dates, with each cell giving that person's roles on the date.
TEST_F(PanelsTest, PeopleGridShowsEachPersonsRolesByDate) {
    GlobalSettings().GridFormat = gfRoles;
    TScheduleGrid grid;
    grid.SetRoster(&roster);
    TScheduleModel* model = grid.Model();
    ASSERT_EQ(model->columnCount(), roster.DateCountVisible());
    int rows = 0;
    for (TPerson* person : roster.Personnel->Items())
        rows += person->PersonType != ptComment;
    ASSERT_EQ(model->rowCount(), rows);
    int filled = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            // QChar(1) separates the roles in the raw text, matching the separator the occupant
            // text is split on.
            const QString expected =
                model->PersonAt(row)->GridRoles(model->DateAt(column), QString(QChar(1)), false);
            EXPECT_EQ(model->index(row, column).data(TScheduleModel::RawTextRole).toString(),
                      expected);
            filled += !expected.isEmpty();
        }
    }
    EXPECT_GT(filled, 0);
    const TDateRec& first = model->DateAt(0);
    // Column captions use the horizontal date format, where the dates layout uses the vertical one
    // for its rows.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, TScheduleModel::RawTextRole),
              DateCaption(GlobalSettings().GridDateFormatH, first.Date,
                          roster.GetLocked(first.Date), first.Event, first.Comment));
}

// Detaching the roster empties every model, clears the selection with a single signal and still
// lets the view render; an emptied roster attached again also shows no rows.
TEST_F(PanelsTest, NoRosterOrAnEmptyOneIsShownSafely) {
    TRosterView view;
    view.resize(900, 600);
    view.SetRoster(&roster);
    // Shown so that grab() renders real widgets with no roster and not only hidden ones.
    view.show();
    view.PeoplePanel()->View()->setCurrentIndex(view.PeoplePanel()->Model()->index(0, 0));
    ASSERT_NE(view.SelectedPerson(), nullptr);
    QSignalSpy spy(&view, &TRosterView::SelectedPersonChanged);

    view.SetRoster(nullptr);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(view.SelectedPerson(), nullptr);
    EXPECT_EQ(view.ScheduleGrid()->Model()->rowCount(), 0);
    EXPECT_EQ(view.ScheduleGrid()->Model()->columnCount(), 0);
    EXPECT_EQ(view.EventsPanel()->Model()->rowCount(), 0);
    EXPECT_EQ(view.PeoplePanel()->Model()->rowCount(), 0);
    EXPECT_EQ(view.RolesPanel()->RolesModel()->rowCount(), 0);
    EXPECT_EQ(view.RolesPanel()->SelectedRole(), nullptr);
    EXPECT_EQ(view.RolesPanel()->MembersModel()->rowCount(), 0);
    view.Refresh();
    EXPECT_FALSE(view.grab().isNull());

    // Clear() leaves a roster with no data, which the view must show as empty after it is attached
    // again.
    roster.Clear();
    view.SetRoster(&roster);
    EXPECT_EQ(view.ScheduleGrid()->Model()->rowCount(), 0);
    EXPECT_EQ(view.PeoplePanel()->Model()->rowCount(), 0);
    EXPECT_FALSE(view.grab().isNull());
}

// The period button and both period labels each emit PeriodClicked, three clicks giving three
// signals; the text set on the view is read back unchanged.
TEST_F(PanelsTest, PeriodLabelAndButtonReportClicks) {
    TRosterView view;
    QSignalSpy spy(&view, &TRosterView::PeriodClicked);
    view.SetPeriodText(QStringLiteral(" 1/1/2027 ... 31/3/2027"));
    EXPECT_EQ(view.PeriodText(), QStringLiteral(" 1/1/2027 ... 31/3/2027"));
    auto* button = view.findChild<QPushButton*>(QStringLiteral("btnPeriod"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral(">>"));
    button->click();
    for (const char* name : {"lblPeriod", "lblPeriodText"}) {
        auto* label = view.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        QTest::mouseClick(label, Qt::LeftButton);
    }
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("lblPeriod"))->text(),
              QStringLiteral("Scheduling Period"));
}

// Splits raw occupant text at QChar(1) into lines, reading the marks around each name as flags and
// a suffix; the readable form keeps the names, puts the suffix in parentheses and joins the lines
// with newlines.
TEST(OccupantLines, MarksAreTakenApartFromTheNames) {
    const QChar sep(1);
    const QString text = QStringLiteral("%") + QChar(4) + QStringLiteral("Brown, Ann") + QChar(3) +
                         QStringLiteral("2") + sep + QChar(5) + QChar(0x60) + QChar(6) +
                         QStringLiteral("Grey, Tom") + sep + QStringLiteral("<Vacant>");
    const std::vector<TOccupantLine> lines = OccupantLines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Name, QStringLiteral("Brown, Ann"));
    EXPECT_EQ(lines[0].Suffix, QStringLiteral("2"));
    EXPECT_TRUE(lines[0].Locked && lines[0].Activity);
    EXPECT_FALSE(lines[0].Reminded || lines[0].PreAssigned || lines[0].Violation);
    EXPECT_EQ(lines[1].Name, QStringLiteral("Grey, Tom"));
    EXPECT_TRUE(lines[1].Reminded && lines[1].PreAssigned && lines[1].Violation);
    EXPECT_FALSE(lines[1].Locked || lines[1].Vacant);
    EXPECT_TRUE(lines[2].Vacant);
    EXPECT_EQ(ReadableOccupantText(text), QStringLiteral("Brown, Ann (2)\nGrey, Tom\n<Vacant>"));
    // Empty text gives no lines, not one empty line.
    EXPECT_TRUE(OccupantLines(QString()).empty());
}

// With 52 weeks of 2 events the grid needs at least 104 rows and 30 columns, and the whole view
// must still render.
TEST(PanelsLarge, BigRosterShowsEveryDateAndRole) {
    // Not a fixture test, so the settings are copied and put back by hand at the end.
    const TGlobalSettings saved = GlobalSettings();
    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    TFabricateOptions options;
    options.People = 300;
    options.Roles = 30;
    options.Weeks = 52;
    options.EventsPerWeek = 2;
    FabricateRoster(roster, options);
    SeedEngineRandom(3);
    TAutoFill(roster).Run(true);

    TRosterView view;
    view.resize(1400, 900);
    view.show();
    view.SetRoster(&roster);
    const QImage shot = view.grab().toImage();
    EXPECT_GE(view.ScheduleGrid()->Model()->rowCount(), 104);
    EXPECT_EQ(view.ScheduleGrid()->Model()->columnCount(), 30);
    EXPECT_FALSE(shot.isNull());
    GlobalSettings() = saved;
}

} // namespace
