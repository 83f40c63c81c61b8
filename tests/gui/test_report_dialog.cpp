/*
 * Tests for the report parameters dialog, its helper dialogs, the progress window, the quick
 * report and e-mailing from a report preview. ReportDialogTest builds a small roster in SetUp and
 * installs a preview hook, so RunReport ends in the hook: it counts previews and keeps the page
 * count and transcript instead of showing a window. Tests build a TfmReport on that roster, find
 * widgets by object name, drive them, and read the captured results. ReportWindowAndCliTest makes
 * each sample report in the main window and with the command-line binary, then compares the PDF
 * texts, transcripts and Word scripts. ReportEmailTest adds a mail account with automatic sending
 * off, then reads the messages left in the outbox.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <cmath>
#include <gtest/gtest.h>

#include "app/gui/main_window.h"
#include "app/gui/print_preview_window.h"
#include "app/gui/report_dialog.h"
#include "app/gui/report_email.h"
#include "app/gui/report_helpers.h"
#include "app/gui/compose_dialog.h"
#include "document/personal_profile.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "domain/role_member.h"
#include "foundation/utils.h"
#include "engine/time_slot.h"
#include "domain/date_rule.h"
#include "domain/date_pattern.h"
#include "document/security.h"
#include "domain/people_filter.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "reports/report.h"
#include "tests/engine/engine_fixture.h"
#include "tests/reports/poppler.h"
#include "tests/support/test_support.h"

namespace {

// The roster of June 2024 with a reader and an usher, Ann and Bob Smith (a household) and Cat
// Jones in Ashford; Ann reads at Mass on 2 June. Previewed reports are counted, not shown.
class ReportDialogTest : public EngineFixture {
protected:
    // The base fixture runs first so the roster exists. Ann's reader turn at 10:00 on 2 June is
    // the only occupied turn, which is why "Is Scheduled" later selects Ann alone.
    void SetUp() override {
        EngineFixture::SetUp();
        mass = DailyEvent(QStringLiteral("Mass"), 10, 1);
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Jones"), QStringLiteral("Cat"));
        cat->Town = QStringLiteral("Ashford");
        Household(QStringLiteral("Smiths"), {ann, bob});
        Slot(reader, At(2024, 6, 2, 10), mass)->AddOccupant(ann);
        // The hook stands in for the on-screen preview and keeps only the latest report's page
        // count and transcript, so assertions can read them after RunReport returns. Several tests
        // replace it with their own hook.
        SetReportPreviewHook([this](TReport& report) {
            ++previews;
            pages = report.PrintPreview().TotalPages();
            transcript = report.PrintPreview().Transcript;
        });
    }

    void TearDown() override {
        // The hook captures this fixture and is process-wide, so it is cleared before the fixture
        // goes away. ForgetLogin drops the login that the owner test sets with CurrentLogin().
        SetReportPreviewHook({});
        ForgetLogin();
        EngineFixture::TearDown();
    }

    // Looks up a child by object name anywhere below w. A miss is recorded as a non-fatal failure
    // that names the widget, and nullptr is returned, so the test goes on.
    template <class T> T* Find(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Item texts in list order; with checkedOnly set, only checked items, so Texts(list, true) is
    // the list's current selection.
    static QStringList Texts(QListWidget* list, bool checkedOnly = false) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
                texts << list->item(i)->text();
        return texts;
    }

    TScopedConfig config;
    // Message boxes raised by the code under test are recorded in ui.shown and answered from
    // ui.answers, as the tests below read and set them.
    TScriptedInteraction ui;
    TDatePattern* mass = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    // Counts every call of the preview hook; pages and transcript hold the values from the latest
    // call.
    int previews = 0;
    int pages = 0;
    QString transcript;
};

// The schedules family offers six kinds in a fixed order. With no remembered definition, the
// dialog opens on the master schedule under its kind title.
TEST_F(ReportDialogTest, SchedulesFamilyOffersItsKindsAndEachKindItsControls) {
    TfmReport dialog(roster, rfSchedules);
    auto* kinds = Find<QComboBox>(dialog, "cbKind");
    QStringList offered;
    for (int i = 0; i < kinds->count(); ++i)
        offered << kinds->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Individual Schedule", "Master Schedule", "Master Schedule II",
                                    "Calendar View", "Event per page", "Role per page"}));
    EXPECT_EQ(dialog.Kind(), rtMaster) << "nothing remembered yet";
    EXPECT_EQ(dialog.Title(), "Master Schedule");
    EXPECT_EQ(dialog.windowTitle(), "Report Parameters");
    auto* people = Find<QListWidget>(dialog, "lstPeople");
    auto* maxCols = Find<QLineEdit>(dialog, "edtMaxCols");

    // One expected state per kind: the option labels offered, whether the first people row is the
    // master copy, the people group's title, and whether the max-columns box is shown and enabled.
    struct TCase {
        TReportType kind;
        QStringList options;
        bool masterCopy;
        QString peopleTitle;
        bool maxColsShown;
        bool maxColsEnabled;
    } cases[] = {
        {rtCalendar,
         {"CreatePDF (Allows Save As PDF file)", "Hide all names other than recipient"},
         true,
         "Select People",
         true,
         false},
        {rtMasterII,
         {"CreatePDF (Allows Save As PDF file)", "Print Dates on Vertical axis",
          "Show Contact List", "Combine Events on the same day"},
         false,
         "Select People",
         true,
         true},
        {rtIndividual,
         {"CreatePDF (Allows Save As PDF file)", "Hide dates where recipient not scheduled",
          "Print Roles on Vertical axis", "Hide all names other than recipient",
          "Show Contact List"},
         false,
         "Select Merge Recipient/s",
         false,
         true},
        {rtEvent,
         {"CreatePDF (Allows Save As PDF file)", "Show attendance columns"},
         false,
         "Select People",
         false,
         true},
    };
    // Every case switches the same dialog from the previous kind, so each case also checks that
    // the options and controls are rebuilt, not only set up once.
    for (const TCase& c : cases) {
        SCOPED_TRACE(ReportTypeTitle(c.kind).toStdString());
        dialog.SetKind(c.kind);
        EXPECT_EQ(dialog.Title(), ReportTypeTitle(c.kind)) << "a kind's title follows the kind";
        EXPECT_EQ(dialog.OfferedOptions(), c.options);
        // Creating a PDF stays ticked whatever kind is chosen.
        EXPECT_TRUE(dialog.OptionChecked(roCreatePDF));
        // Of the four kinds checked here, only the calendar lists "<Master copy>" as its first
        // people row.
        EXPECT_EQ(people->item(0)->text() == "<Master copy>", c.masterCopy);
        EXPECT_EQ(Find<QGroupBox>(dialog, "grpPeople")->title(), c.peopleTitle);
        EXPECT_EQ(!maxCols->isHidden(), c.maxColsShown);
        EXPECT_EQ(maxCols->isEnabled(), c.maxColsEnabled);
    }
    // After the loop, both roles are ticked and the people list holds only Ann, who fills the
    // single occupied turn.
    EXPECT_EQ(Texts(Find<QListWidget>(dialog, "lstRoles"), true), (QStringList{"Reader", "Usher"}))
        << "the individual schedule takes every role";
    EXPECT_EQ(Texts(people, true), QStringList{"Ann Smith"}) << "Is Scheduled";
    EXPECT_TRUE(Find<QPushButton>(dialog, "btnPeopleScheduled")->isChecked());

    // Role per page takes no people selection, so only the events group stays usable.
    dialog.SetKind(rtRolePerPage);
    EXPECT_FALSE(Find<QGroupBox>(dialog, "grpPeople")->isEnabled());
    EXPECT_TRUE(Find<QGroupBox>(dialog, "grpEvents")->isEnabled());
}

// The other families each open on their own first kind and list their own number of kinds: 2, 2, 3
// and 8.
TEST_F(ReportDialogTest, EachFamilyStartsWithItsOwnKind) {
    struct TCase {
        TReportFamily family;
        TReportType kind;
        int kinds;
    } cases[] = {
        {rfAddressBook, rtAddressbookFamily, 2},
        {rfLabels, rtMailingLabels, 2},
        {rfInventory, rtRoleInventory, 3},
        {rfAnalysis, rtRoleMembers, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ReportTypeTitle(c.kind).toStdString());
        TfmReport dialog(roster, c.family);
        EXPECT_EQ(dialog.Kind(), c.kind);
        EXPECT_EQ(Find<QComboBox>(dialog, "cbKind")->count(), c.kinds);
    }

    // A label definition keeps its stored template when shown; choosing the kind resets it.
    TReportParms* labels = roster.Reports->AddItem(0);
    labels->SetName(QStringLiteral("Envelopes"));
    labels->ReportType = rtMailingLabels;
    labels->Template = QStringList{"[Surname]"};
    TGlobalIO::SaveStrSetting("LastLabels", "Envelopes");
    TfmReport dialog(roster, rfLabels);
    EXPECT_EQ(dialog.Title(), "Envelopes");
    EXPECT_EQ(dialog.TemplateLines(), QStringList{"[Surname]"});
    EXPECT_FALSE(Find<QPushButton>(dialog, "btnTemplate")->isHidden());
    // Choosing a kind replaces the stored "[Surname]" template with that kind's default of two
    // lines.
    dialog.SetKind(rtReminderLabels);
    EXPECT_EQ(dialog.TemplateLines(), (QStringList{"[Fullname]", "[Schedule]"}));
    // A label run is built and goes through the preview hook once.
    EXPECT_TRUE(dialog.RunReport());
    EXPECT_EQ(previews, 1) << "labels are built and previewed";
}

// The "<Master copy>" row cannot share the selection with people, and the people toggles follow
// whatever is ticked.
TEST_F(ReportDialogTest, CheckListsFollowTheRules) {
    TfmReport dialog(roster, rfSchedules);
    auto* people = Find<QListWidget>(dialog, "lstPeople");
    ASSERT_EQ(people->item(0)->text(), "<Master copy>");
    // "All" ticks every person, listed by surname and then first name: Jones comes before the two
    // Smiths.
    Find<QPushButton>(dialog, "btnPeopleAll")->click();
    EXPECT_EQ(Texts(people, true), (QStringList{"Cat Jones", "Ann Smith", "Bob Smith"}));
    // Ticking the master copy unticks every person and releases the "All" toggle.
    people->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(Texts(people, true), QStringList{"<Master copy>"}) << "the master copy stands alone";
    EXPECT_FALSE(Find<QPushButton>(dialog, "btnPeopleAll")->isChecked());

    auto* events = Find<QListWidget>(dialog, "lstEvents");
    // "Is Scheduled" is worked out from the ticked events: with Mass ticked, only Ann qualifies.
    Find<QPushButton>(dialog, "btnPeopleScheduled")->click();
    EXPECT_EQ(Texts(people, true), QStringList{"Ann Smith"});
    // Unticking the only event leaves nobody scheduled, and the events toggle switches to "None".
    events->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(Texts(people, true).isEmpty()) << "Is Scheduled follows the events";
    EXPECT_TRUE(Find<QPushButton>(dialog, "btnEventsNone")->isChecked());
}

// Closing the dialog saves the definition under its trimmed title, and remembers it in
// "LastRosterReport" so the next dialog reopens it.
TEST_F(ReportDialogTest, SavedDefinitionIsRestoredForItsFamilyAndOwner) {
    {
        TfmReport dialog(roster, rfSchedules);
        dialog.SetKind(rtCalendar);
        dialog.SetTitle(QStringLiteral("  June Calendar "));
        Find<QLineEdit>(dialog, "edtMarginTop")->setText(QStringLiteral("1.27"));
        Find<QLineEdit>(dialog, "edtFontFactor")->setText(QStringLiteral("0.85"));
        dialog.CloseDialog();
    }
    // The lower-case title still finds "June Calendar", so this lookup ignores case.
    TReportParms* saved = FindDefinition(roster, QStringLiteral("june calendar"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Name(), "June Calendar");
    EXPECT_EQ(saved->ReportType, rtCalendar);
    // Besides the edited margin and font factor, the calendar definition is stored with
    // HideEventName set, default dates, and the kSelectOnRoster people selection.
    EXPECT_TRUE(saved->HideEventName);
    EXPECT_DOUBLE_EQ(saved->PageMarginTop, 1.27);
    EXPECT_DOUBLE_EQ(saved->FontExpansion, 0.85);
    EXPECT_TRUE(saved->DefaultDates);
    EXPECT_EQ(saved->Persons, kSelectOnRoster);
    EXPECT_EQ(TGlobalIO::GetStrSetting("LastRosterReport", QString()), "June Calendar");
    {
        TfmReport again(roster, rfSchedules);
        EXPECT_EQ(again.Title(), "June Calendar");
        EXPECT_EQ(again.Kind(), rtCalendar);
        // The margin comes back in centimetres with three decimals: 1.27 shows as "1.270".
        EXPECT_EQ(Find<QLineEdit>(again, "edtMarginTop")->text(), "1.270");
    }
    // Once the definition belongs to Ann and Bob is logged in, it is neither loaded nor listed,
    // and Bob's session offers the option to share a report with all users.
    saved->SetLoginUserID(ann->IDX);
    TCredentials bobs(bob);
    CurrentLogin() = {bob, &bobs};
    TfmReport other(roster, rfSchedules);
    EXPECT_EQ(other.Title(), "Master Schedule") << "another user's definition counts as absent";
    auto* titles = Find<QComboBox>(other, "cbTitle");
    EXPECT_EQ(titles->findText("June Calendar"), -1) << "and is not listed";
    EXPECT_TRUE(other.OfferedOptions().contains("All users can see this report"));
}

// A margin box accepts its text when editing finishes. A text of the wrong shape, such as ".", is
// replaced by the last accepted value.
TEST_F(ReportDialogTest, MarginBoxesKeepTheirShapeAndConvertUnits) {
    TfmReport dialog(roster, rfSchedules);
    auto* top = Find<QLineEdit>(dialog, "edtMarginTop");
    top->setText(QStringLiteral("1.27"));
    emit top->editingFinished();
    top->setText(QStringLiteral("."));
    emit top->editingFinished();
    EXPECT_EQ(top->text(), "1.27") << "a text of the wrong shape is put back";
    // The enum value doubles as the combo index. Converting gives 1.27 cm / 2.54 = 0.5 in, shown
    // with four decimals; converting back gives "1.270".
    Find<QComboBox>(dialog, "cbMarginUnits")->setCurrentIndex(muInches);
    EXPECT_EQ(top->text(), "0.5000");
    Find<QComboBox>(dialog, "cbMarginUnits")->setCurrentIndex(muCentimeters);
    EXPECT_EQ(top->text(), "1.270");
}

// A successful run previews once; the transcript of a new individual schedule lists first names
// between tabs.
TEST_F(ReportDialogTest, OkPreviewsTheReportAndCancelShowsNothing) {
    TfmReport dialog(roster, rfSchedules);
    dialog.SetKind(rtIndividual);
    EXPECT_TRUE(dialog.RunReport());
    EXPECT_EQ(previews, 1);
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(transcript.contains("\tAnn\t")) << "a new definition names first names";

    // OnRunStarted reaches the progress window, and its OnCheck presses Cancel at the first check.
    // The run then returns false and nothing is previewed.
    dialog.OnRunStarted = [](TfmReportProgress& progress) {
        progress.OnCheck = [](TfmReportProgress& p) { p.CancelButton()->click(); };
    };
    EXPECT_FALSE(dialog.RunReport());
    EXPECT_EQ(previews, 1) << "a cancelled run shows nothing";

    // OnRunStarted is cleared so that the empty title alone decides this result: the run returns
    // false before anything is built.
    dialog.SetTitle(QString());
    dialog.OnRunStarted = nullptr;
    EXPECT_FALSE(dialog.RunReport()) << "an empty title does nothing";
    EXPECT_EQ(previews, 1);
}

TEST_F(ReportDialogTest, ProgressWindowShowsTheRunAndFailedCopiesAreNamed) {
    // A second turn for Bob means the individual run writes two per-person copies, one for Ann and
    // one for Bob.
    Slot(reader, At(2024, 6, 3, 10), mass)->AddOccupant(bob);
    TfmReport dialog(roster, rfSchedules);
    dialog.SetKind(rtIndividual);
    QStringList seen;
    QString folder;
    // Runs of earlier tests in this process may have left their (empty) folders.
    const QDir temp(ConfigFiles().TempDir());
    // The report-* folders that already exist are noted, so that the one new folder can be singled
    // out as this run's.
    const QStringList earlier = temp.entryList({"report-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    dialog.OnRunStarted = [&](TfmReportProgress& progress) {
        // Each check records the progress window's title and whether it is visible. Only the first
        // check sabotages the output folder; after that, folder is set and the lambda returns
        // early.
        progress.OnCheck = [&](TfmReportProgress& p) {
            seen << p.windowTitle() + (p.isVisible() ? " shown" : " hidden");
            if (!folder.isEmpty())
                return;
            // Where the copies go stops being a folder: every write fails from here on.
            QStringList runs = temp.entryList({"report-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString& old : earlier)
                runs.removeAll(old);
            // An ASSERT here leaves only the lambda, not the test; the later checks on seen,
            // previews and the error then fail in its place.
            ASSERT_EQ(runs.size(), 1);
            folder = temp.filePath(runs.first());
            // The real folder is moved aside and a plain file takes its path, so every later write
            // of a copy into that folder fails.
            ASSERT_TRUE(QDir().rename(folder, folder + ".moved"));
            WriteAll(folder, "not a folder");
        };
    };
    // The run still succeeds although the copies failed. The file and the moved folder are removed
    // afterwards.
    ASSERT_TRUE(dialog.RunReport());
    QFile::remove(folder);
    QDir(folder + ".moved").removeRecursively();
    ASSERT_FALSE(seen.isEmpty());
    // The first check already sees the progress window shown under its "Building Report..." title.
    EXPECT_EQ(seen.first(), "Building Report... shown");
    EXPECT_EQ(previews, 1) << "the report is still previewed";
    ASSERT_FALSE(ui.shown.empty());
    // The last message box is the error, and it names the full path of each copy that could not be
    // written.
    const auto& error = ui.shown.back();
    EXPECT_EQ(error.type, mtError);
    for (const char* file : {"Ann Smith.pdf", "Bob Smith.pdf"})
        EXPECT_TRUE(error.text.contains(QDir(folder).filePath(file))) << error.text.toStdString();
}

// With no parent window, the quick report stores a definition named after the roster's period and
// previews it once.
TEST_F(ReportDialogTest, QuickReportIsTheMasterCopyOfThePeriod) {
    ASSERT_TRUE(RunQuickReport(nullptr, roster));
    EXPECT_EQ(previews, 1);
    TReportParms* quick =
        FindDefinition(roster, QuickReportTitle(roster.StartDate(), roster.EndDate()));
    ASSERT_NE(quick, nullptr);
    // The quick definition is a master schedule whose people selection is the master copy alone,
    // with orientation 1 and font factor 0.8.
    EXPECT_EQ(quick->ReportType, rtMaster);
    EXPECT_EQ(quick->Persons, SelectionText(QList<int>{kMasterCopyID}));
    EXPECT_EQ(quick->Orientation, 1);
    EXPECT_DOUBLE_EQ(quick->FontExpansion, 0.8);
    EXPECT_TRUE(transcript.contains("Ann Smith"));
}

TEST_F(ReportDialogTest, AdvancedFilterBuildsConditionsAndNarrowsThePeople) {
    // The filter dialog is built from an empty expression, so it starts with no conditions.
    TfmAdvancedFilter filter{QString()};
    EXPECT_EQ(filter.windowTitle(), "Advanced Filter");
    auto* field = Find<QComboBox>(filter, "cbField");
    auto* op = Find<QComboBox>(filter, "cbOperator");
    auto* value = Find<QComboBox>(filter, "cbValue");
    // Choosing the Sex field fills the value combo with the fixed choices, the unspecified one
    // last.
    field->setCurrentText("Sex");
    QStringList proposals;
    for (int i = 0; i < value->count(); ++i)
        proposals << value->itemText(i);
    EXPECT_EQ(proposals, (QStringList{"Male", "Female", "<Not Specified>"}));
    field->setCurrentText("Town");
    op->setCurrentText("Contains");
    value->setCurrentText("Ash");
    // The first condition is added explicitly; the OR radio then joins it to the next one.
    Find<QPushButton>(filter, "btnAdd")->click();
    Find<QRadioButton>(filter, "rbOr")->setChecked(true);
    field->setCurrentText("Age");
    op->setCurrentText(">");
    value->setCurrentText("17");
    // The Age condition is left in the combos without being added. Accepting asks
    // kConditionNotAddedQuestion, and the scripted Yes adds it. Each value is written in double
    // quotes.
    ui.answers = {mrYes};
    filter.accept();
    EXPECT_EQ(filter.result(), QDialog::Accepted);
    EXPECT_EQ(ui.shown.back().text, kConditionNotAddedQuestion);
    EXPECT_EQ(filter.Expression(), "Town Contains \"Ash\" OR Age > \"17\"");

    // Adding a value that holds a double quote leaves the expression unchanged.
    value->setCurrentText("say \"hi\"");
    Find<QPushButton>(filter, "btnAdd")->click();
    EXPECT_EQ(filter.Expression(), "Town Contains \"Ash\" OR Age > \"17\"")
        << "a value with a double quote cannot be written into the filter";

    TfmReport dialog(roster, rfSchedules);
    dialog.SetKind(rtIndividual);
    // RunFilterDialog stands in for running the modal dialog: it adds the Town condition and
    // returns true, as if OK were pressed.
    dialog.RunFilterDialog = [](TfmAdvancedFilter& d) {
        d.findChild<QComboBox*>("cbField")->setCurrentText("Town");
        d.findChild<QComboBox*>("cbOperator")->setCurrentText("=");
        d.findChild<QComboBox*>("cbValue")->setCurrentText("Ashford");
        d.AddCondition();
        return true;
    };
    Find<QPushButton>(dialog, "btnFilter")->click();
    EXPECT_EQ(dialog.FilterText(), "Town = \"Ashford\"");
    // The filter narrows the people list itself, not only the ticks: only Cat lives in Ashford.
    EXPECT_EQ(Texts(Find<QListWidget>(dialog, "lstPeople")), QStringList{"Cat Jones"});
    // SaveDefinition stores the filter under the default title "Individual Schedule".
    ASSERT_NE(dialog.SaveDefinition(), nullptr);
    EXPECT_EQ(FindDefinition(roster, "Individual Schedule")->Filter, "Town = \"Ashford\"");
}

TEST_F(ReportDialogTest, TemplateAndPropertyEditors) {
    // The editor shows the lines given to it; FieldCodes begins with "PreferredName" and ends with
    // the "Custom_" prefix.
    TfmReportTemplate editor({"Dear [Fullname],", "see you"});
    EXPECT_EQ(editor.windowTitle(), "Label Template");
    EXPECT_EQ(TfmReportTemplate::FieldCodes().front(), "PreferredName");
    EXPECT_EQ(TfmReportTemplate::FieldCodes().back(), "Custom_");
    QTextCursor cursor = editor.Editor()->textCursor();
    // "Dear " takes positions 0 to 4 and "[Fullname]" starts at 5, so position 8 falls inside the
    // code.
    cursor.setPosition(8); // inside "[Fullname]"
    editor.Editor()->setTextCursor(cursor);
    // SelectCodeAtCaret widens the selection to the whole bracketed code. InsertField then
    // replaces that selection with "[Town]", and the second line is left untouched.
    editor.SelectCodeAtCaret();
    EXPECT_EQ(editor.Editor()->textCursor().selectedText(), "[Fullname]");
    editor.InsertField("Town");
    EXPECT_EQ(editor.Lines(), (QStringList{"Dear [Town],", "see you"}));

    // Fields are a string of names, each followed by ';', with a leading ';'. Each custom property
    // in the second string is offered as "Custom_" plus its name, after the built-in fields.
    TfmSelectPeopleProperties chooser(";Address;Fullname;", "Shirt size;");
    EXPECT_EQ(chooser.windowTitle(), "Select Properties");
    EXPECT_EQ(Texts(chooser.Chosen()), (QStringList{"Fullname", "Address"}))
        << "chosen fields come in the available list's order";
    EXPECT_EQ(Texts(chooser.Available()).last(), "Custom_Shirt size");
    // Row 1 is Address; moving it up makes it first. Then the first available field,
    // PreferredName, is moved to the end of the chosen list, which gives
    // ";Address;Fullname;PreferredName;".
    chooser.Chosen()->setCurrentRow(1);
    chooser.MoveUp();
    chooser.Available()->item(0)->setSelected(true);
    chooser.MoveRight();
    EXPECT_EQ(chooser.Fields(), ";Address;Fullname;PreferredName;");

    TfmReport dialog(roster, rfSchedules);
    // RunTemplateDialog returning false acts as Cancel: the edited text is thrown away and the
    // definition's template stays empty.
    dialog.RunTemplateDialog = [](TfmReportTemplate& d) {
        d.Editor()->setPlainText("changed");
        return false;
    };
    dialog.EditTemplate();
    EXPECT_TRUE(dialog.TemplateLines().isEmpty()) << "Cancel keeps the template";
}

// The window and kestrova-cli make the same pages from the sample roster's definitions.
class ReportWindowAndCliTest : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    // Holds the copied sample roster and every output file; the folder goes away with the fixture.
    QTemporaryDir dir;
};

// Runs the command-line binary whose path is built in as KESTROVA_CLI and waits up to 120000 ms,
// two minutes. It returns the exit code of a normal exit, or -1 after a crash; stderr is passed
// back when err is given.
int RunCli(const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start(QStringLiteral(KESTROVA_CLI), args);
    p.waitForFinished(120000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST_F(ReportWindowAndCliTest, EverySampleReportMatchesTheCommandLine) {
    const QString file = dir.filePath("Sample.ros");
    // The test works on a copy of the sample file, made writable for its owner so that the fill
    // command can save its schedule back into it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros", file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QString err;
    // The copy's schedule is filled by the command line with a given seed before the window opens
    // it, so both sides report on the same filled file.
    ASSERT_EQ(RunCli({"fill", file, "--quick", "--seed", "1"}, &err), 0) << err.toStdString();

    TCommandLine line;
    line.OpenFile = file;
    TMainWindow window(line);
    GlobalSettings().BackupReminder = false;
    window.LoadInitialFile();
    // The reports menu and its actions must exist in the loaded window; only the dialog is driven
    // below, not these actions.
    QMenu* reports = window.menuBar()->findChild<QMenu*>("mnuReports");
    ASSERT_NE(reports, nullptr);
    ASSERT_NE(window.Action("actReportSchedules"), nullptr);
    ASSERT_NE(window.Action("actQuickReport"), nullptr);
    ASSERT_NE(window.Action("actReportAddressBook"), nullptr);
    ASSERT_NE(window.Action("actReportLabels"), nullptr);

    int pages = 0;
    QString transcript, saved, printed, wordFolder;
    QUrl opened;
    // As the user would: the preview window saves the report as PDF and prints it to a PDF
    // printer, and publishes it with Word where the kind has a Word body.
    SetReportPreviewHook([&](TReport& report) {
        pages = report.PrintPreview().TotalPages();
        transcript = report.PrintPreview().Transcript;
        // For kinds with a Word body, a preview publishes to Word first. The Word check and the
        // folder are stubbed, and the URL it would open is captured instead of being opened.
        if (!wordFolder.isEmpty()) {
            TfmPrintPreview word(report.PrintPreview());
            word.HasWordHandler = [] { return true; };
            word.WordFolder = wordFolder;
            word.OpenUrl = [&opened](const QUrl& url) {
                opened = url;
                return true;
            };
            word.show();
            QAction* publish = word.findChild<QAction*>(QStringLiteral("tbWord"));
            // The Word button must be visible once the preview is shown; if it is missing, the
            // failure is recorded and publishing is skipped.
            EXPECT_TRUE(publish && publish->isVisible());
            if (publish)
                publish->trigger();
        }
        TfmPrintPreview preview(report.PrintPreview());
        preview.AskSaveFileName = [&](const QString&, const QString&, const QStringList&,
                                      int& filter) {
            filter = 0;
            return saved;
        };
        EXPECT_TRUE(preview.SaveReport());
        // The print dialog is replaced: the printer writes a PDF to the "printed" path and reports
        // OK.
        preview.RunPrintDialog = [&](QPrintDialog& dialog) {
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(printed);
            return true;
        };
        preview.PrintReport();
    });
    // The pages' texts without the time they were printed at: one pdftotext run for the whole
    // document, whose pages end in form feeds, instead of one run per page.
    const auto pageTexts = [](const QString& pdf) {
        // One pdftotext run for the whole document: splitting on form feeds gives one text per
        // page. The empty piece after the last form feed is dropped, each "Printed:" stamp is
        // removed, and whitespace is collapsed.
        QStringList texts;
        static const QRegularExpression printedAt(QStringLiteral("Printed: [^\n]*"));
        QStringList pages = poppler::Run("pdftotext", {"-layout", pdf, "-"}).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        for (QString& page : pages)
            texts << page.remove(printedAt).simplified();
        return texts;
    };
    // 21 family and kind pairs; for each, the sample file must hold a definition titled with the
    // kind's title.
    const std::pair<TReportFamily, TReportType> kinds[] = {
        {rfSchedules, rtIndividual},          {rfSchedules, rtMaster},
        {rfSchedules, rtMasterII},            {rfSchedules, rtCalendar},
        {rfSchedules, rtEvent},               {rfSchedules, rtRolePerPage},
        {rfAddressBook, rtAddressbookFamily}, {rfAddressBook, rtAddressBookSimple},
        {rfLabels, rtMailingLabels},          {rfLabels, rtReminderLabels},
        {rfInventory, rtRoleMembers},         {rfPersonalProfile, rtPersonalProfile},
        {rfInventory, rtRoleInventory},       {rfInventory, rtPersonnelInventory},
        {rfAnalysis, rtRoleDistribution},     {rfAnalysis, rtEventDistribution},
        {rfAnalysis, rtDistributionSummary},  {rfAnalysis, rtActivity},
        {rfAnalysis, rtSatisfiedPrefs},       {rfAnalysis, rtAbsences},
        {rfAnalysis, rtAbsenceSummary},
    };
    ASSERT_NE(window.Action("actReportInventory"), nullptr);
    ASSERT_NE(window.Action("actReportAnalysis"), nullptr);
    // These four kinds publish nothing to Word, so for them no script is asked of the command line
    // and no Word folder is set up.
    const auto hasWordBody = [](TReportType kind) {
        return kind != rtRolePerPage && kind != rtAddressbookFamily &&
               kind != rtEventDistribution && kind != rtActivity;
    };
    for (const auto& [family, kind] : kinds) {
        const QString title = ReportTypeTitle(kind);
        SCOPED_TRACE(title.toStdString());
        // Per kind: pages is reset so a stale count cannot pass, and every output file carries the
        // kind's title in its name.
        pages = 0;
        saved = dir.filePath(title + " saved.pdf");
        printed = dir.filePath(title + " printed.pdf");
        const QString pdf = dir.filePath(title + ".pdf");
        const QString text = dir.filePath(title + ".txt");
        const QString vbs = dir.filePath(title + ".vbs");
        const bool word = hasWordBody(kind);
        // The command line only reads the file: its run (one for every output compared) goes
        // on while the window makes the same report. One run at a time: all started at once,
        // they slowed each other down far more than they gained.
        QStringList args{"report", file, "--name", title, "--pdf", pdf, "--transcript", text};
        if (word)
            args << "--vbs" << vbs;
        QProcess cliRun;
        // The command-line run starts asynchronously and goes on while the window builds the same
        // report.
        cliRun.start(QStringLiteral(KESTROVA_CLI), args);
        // Setting wordFolder before RunReport is what makes the preview hook publish to Word for
        // this kind.
        wordFolder = word ? dir.filePath(title + " word") : QString();
        if (word) {
            ASSERT_TRUE(QDir().mkpath(wordFolder));
        }
        // Cleared so that a URL left from the previous kind cannot satisfy the checks below.
        opened.clear();
        {
            TfmReport dialog(window.Roster(), family);
            auto* titles = dialog.findChild<QComboBox*>("cbTitle");
            const int index = titles->findText(title);
            ASSERT_GE(index, 0);
            titles->setCurrentIndex(index);
            // setCurrentIndex emits no activated signal, so it is emitted here as a user's pick
            // would emit it, and the dialog loads the definition.
            emit titles->activated(index);
            EXPECT_EQ(dialog.Kind(), kind);
            ASSERT_TRUE(dialog.RunReport());
        }
        ASSERT_GT(pages, 0);
        // The window's event loops may have seen it finish already.
        ASSERT_TRUE(cliRun.state() == QProcess::NotRunning || cliRun.waitForFinished(120000));
        ASSERT_EQ(cliRun.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(cliRun.exitCode(), 0) << cliRun.readAllStandardError().toStdString();
        // The window's transcript must equal the command line's, character for character.
        EXPECT_EQ(QString::fromUtf8(ReadAll(text)), transcript);
        // pdftotext ends each page with a form feed: as many texts as the PDF has pages.
        const QStringList cli = pageTexts(pdf);
        // The command line's PDF has as many pages as the window's preview counted, and has some
        // text in it.
        EXPECT_EQ(cli.size(), pages);
        EXPECT_FALSE(cli.join(QString()).isEmpty());
        // The window's saved PDF reads the same as the command line's page by page; the printed
        // PDF only has its page count checked.
        EXPECT_EQ(pageTexts(saved), cli);
        EXPECT_EQ(poppler::Pages(printed), pages);
        if (word) {
            // The window's Word script is the command line's, statement for statement.
            ASSERT_TRUE(opened.isLocalFile());
            const QString docx = opened.toLocalFile();
            EXPECT_TRUE(docx.startsWith(wordFolder));
            // The published file must begin with "PK", the start of a ZIP archive, which a .docx
            // file is.
            EXPECT_TRUE(ReadAll(docx).startsWith("PK"));
            // chopped(5) drops ".docx"; the window's script sits beside the document under the
            // same base name.
            const QString windowVbs = docx.chopped(5) + ".vbs";
            // Statement for statement: an empty cell is white or hatched alike from both.
            const auto statements = [](const QString& path) {
                // Scripts are read as Latin-1 and split on CRLF, and lines with a "Printed: "
                // stamp are dropped because the time differs between runs.
                QStringList lines = QString::fromLatin1(ReadAll(path)).split("\r\n");
                lines.removeIf([](const QString& l) { return l.contains("Printed: "); });
                return lines;
            };
            const QStringList fromCli = statements(vbs);
            EXPECT_GT(fromCli.size(), 60);
            const QStringList fromWindow = statements(windowVbs);
            // Counts the statements the two scripts share from the start; on a mismatch the
            // message shows the next three from each side.
            qsizetype same = 0;
            while (same < fromWindow.size() && same < fromCli.size() &&
                   fromWindow[same] == fromCli[same])
                ++same;
            EXPECT_TRUE(same == fromCli.size() && same == fromWindow.size())
                << "from statement " << same << ": "
                << fromWindow.mid(same, 3).join(" | ").toStdString() << " instead of "
                << fromCli.mid(same, 3).join(" | ").toStdString();
        }
    }
    // The hook captures this test's locals, so it is cleared before they go out of scope.
    SetReportPreviewHook({});
}


// E-mail from the report window: each scheduled person receives the copy made for them, never
// the master or another person's; a bulk e-mail definition goes straight to the composer.
class ReportEmailTest : public ReportDialogTest {
protected:
    void SetUp() override {
        // The mail account writes into a temporary folder with automatic sending off, so the
        // messages that are made stay in the outbox for the tests to read. The previous account is
        // kept and restored in TearDown.
        ReportDialogTest::SetUp();
        ASSERT_TRUE(mailDir.isValid());
        oldMail = GlobalSettings().MailAccount;
        TMailAccount& mail = GlobalSettings().MailAccount;
        mail.EmailFolder = mailDir.path();
        mail.Protocol = 1;
        mail.AutoSend = false;
        mail.Name = QStringLiteral("Parish Office");
        mail.Address = QStringLiteral("office@example.org");
        ann->Email = QStringLiteral("ann@example.org");
        bob->Email = QStringLiteral("bob@example.org");
        // A name that could break a header, a path or a message file.
        bob->SetNames(QStringLiteral("Smith/..\"\nBcc: eve@example.org"), QStringLiteral("Bob \"B\""),
                      QString());
        // A second turn makes Bob scheduled too, so there are two recipients with their own
        // copies.
        Slot(reader, At(2024, 6, 3, 10), mass)->AddOccupant(bob);
    }
    void TearDown() override {
        // The compose hook is process-wide and may capture a finished test's locals, so it is
        // cleared first.
        ComposeShownHook() = nullptr;
        GlobalSettings().MailAccount = oldMail;
        ReportDialogTest::TearDown();
    }

    // A role inventory of every role, e-mailed from its preview: compose does its part in the
    // compose window. A later preview (a hardcopy printed from there) goes to later.
    void EmailRoleInventory(const std::function<void(TfmCompose&)>& compose,
                            const std::function<void(TReport&)>& later = {}) {
        // Only the first preview, the inventory itself, offers e-mail and opens the composer
        // through tbEmail. Any later preview, such as a hardcopy printed from the composer, goes
        // to later. The dialog ticks every role before the run.
        previews = 0;
        SetReportPreviewHook([this, compose, later](TReport& report) {
            if (++previews > 1) {
                if (later)
                    later(report);
                return;
            }
            TfmPrintPreview preview(report.PrintPreview());
            OfferReportEmail(preview, report.PrintPreview());
            QAction* email = preview.findChild<QAction*>(QStringLiteral("tbEmail"));
            ASSERT_NE(email, nullptr);
            ComposeShownHook() = compose;
            email->trigger();
        });
        TfmReport dialog(roster, rfInventory);
        dialog.SetKind(rtRoleInventory);
        Find<QPushButton>(dialog, "btnRolesAll")->click();
        ASSERT_TRUE(dialog.RunReport());
    }

    QTemporaryDir mailDir;
    TMailAccount oldMail;
};

TEST_F(ReportEmailTest, PreviewEmailsEachRecipientItsOwnScheduleCopy) {
    // Filled by the compose hook before GenerateEmail; the queued messages are checked against
    // these bytes.
    QMap<int, QByteArray> sentCopy; // person → the bytes of the copy the run wrote for them
    QString reportPdf;
    bool offered = false;
    SetReportPreviewHook([&](TReport& report) {
        TfmPrintPreview preview(report.PrintPreview());
        OfferReportEmail(preview, report.PrintPreview());
        QAction* email = preview.findChild<QAction*>(QStringLiteral("tbEmail"));
        ASSERT_NE(email, nullptr);
        preview.show();
        offered = email->isVisible();
        reportPdf = report.PrintPreview().PDFFile();
        // In the composer, the report is attached by default and the subject template names the
        // report and the recipient. Every row needs its own copy, never the whole report's PDF.
        ComposeShownHook() = [&](TfmCompose& compose) {
            EXPECT_TRUE(compose.findChild<QCheckBox*>(QStringLiteral("chkAttachReport"))->isChecked());
            EXPECT_TRUE(compose.findChild<QLineEdit*>(QStringLiteral("edtSubject"))
                            ->text()
                            .contains(QStringLiteral("\"[ReportTitle]\" for [Fullname]")));
            for (const TBulkRow& row : compose.Rows()) {
                EXPECT_TRUE(row.OwnCopyRequired);
                EXPECT_NE(row.Attach, reportPdf);
                sentCopy[row.Person->IDX] = ReadAll(row.Attach);
            }
            ASSERT_TRUE(compose.GenerateEmail());
        };
        email->trigger();
    });
    // Outside a report run the viewer has nothing to mail.
    {
        // An empty preview document belongs to no report run, so the e-mail button stays hidden.
        TPrintPreview document;
        TfmPrintPreview viewer(document);
        OfferReportEmail(viewer, document);
        viewer.show();
        EXPECT_FALSE(viewer.findChild<QAction*>(QStringLiteral("tbEmail"))->isVisible());
    }

    TfmReport dialog(roster, rfSchedules);
    dialog.SetKind(rtIndividual);
    ASSERT_TRUE(dialog.RunReport());
    EXPECT_TRUE(offered);
    ASSERT_EQ(sentCopy.size(), 2) << "Ann and Bob are scheduled";

    // Cat has no address, so only Ann's and Bob's messages are queued, each with one recipient.
    const QStringList queued = QueueFiles(kOutbox);
    ASSERT_EQ(queued.size(), 2);
    for (const QString& file : queued) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(file));
        ASSERT_EQ(m.Recipients.size(), 1);
        const TRecipient to = m.RecipientAt(0);
        TPerson* p = roster.Personnel->FindIndex(to.ID);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(to.Address, p->Email);
        // The subject is merged: neither the placeholder nor the newline from Bob's name survives.
        EXPECT_FALSE(m.Subject.contains(QStringLiteral("[Fullname]")));
        EXPECT_FALSE(m.Subject.contains(u'\n'));
        ASSERT_EQ(m.FileAttachments.size(), 1);
        EXPECT_EQ(ReadAll(m.FileAttachments[0]), sentCopy.value(to.ID)) << to.Name.toStdString();
        // The copy is the one made for this recipient: named after them, headed by them.
        const QString name = QFileInfo(m.FileAttachments[0]).fileName();
        // A copy's file name begins with the recipient's name; Bob's double quotes become single
        // quotes and his surname's slash is not carried over.
        EXPECT_TRUE(name.startsWith(p == ann ? QStringLiteral("Ann Smith") : QStringLiteral("Bob 'B'")))
            << name.toStdString();
        EXPECT_TRUE(poppler::Text(m.FileAttachments[0], 1).contains(p == ann ? "Ann" : "Bob"));
    }
    // The two copies must differ, so neither recipient was sent the other's schedule.
    EXPECT_NE(sentCopy.value(ann->IDX), sentCopy.value(bob->IDX));
}

TEST_F(ReportEmailTest, BulkEmailDefinitionQueuesOneMergedMessagePerRecipient) {
    const QString flyer = mailDir.filePath(QStringLiteral("flyer.txt"));
    WriteAll(flyer, "flyer");
    // A bulk e-mail has no report to attach, so the attach option is hidden; the hook sets a
    // merged subject and adds one file.
    ComposeShownHook() = [&](TfmCompose& compose) {
        EXPECT_TRUE(compose.findChild<QCheckBox*>(QStringLiteral("chkAttachReport"))->isHidden());
        compose.findChild<QLineEdit*>(QStringLiteral("edtSubject"))
            ->setText(QStringLiteral("News for [Firstname]"));
        compose.AddAttachment(flyer);
        ASSERT_TRUE(compose.GenerateEmail());
    };
    TfmReport dialog(roster, rfBulkEmail);
    dialog.SetKind(rtBulkEmail);
    dialog.SetTitle(QStringLiteral("Parish news"));
    // The run succeeds without any preview: it goes straight to the composer.
    EXPECT_TRUE(dialog.RunReport());
    EXPECT_EQ(previews, 0) << "bulk e-mail prints nothing";

    const QStringList queued = QueueFiles(kOutbox);
    ASSERT_EQ(queued.size(), 2);
    QStringList subjects;
    for (const QString& file : queued) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(file));
        subjects << m.Subject;
        ASSERT_EQ(m.FileAttachments.size(), 1);
        EXPECT_EQ(ReadAll(m.FileAttachments[0]), QByteArray("flyer"));
    }
    subjects.sort();
    // One message per addressed person, each with the flyer; Bob's first name is merged into the
    // subject with its quotes kept.
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("News for Ann"), QStringLiteral("News for Bob \"B\"")}))
        << subjects.join(u'|').toStdString();
    // The texts are kept with the definition for the next run, also once the window is closed.
    dialog.CloseDialog();
    TReportParms* d = FindDefinition(roster, QStringLiteral("Parish news"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->EmailSubject, QStringLiteral("News for [Firstname]"));
}

// A role inventory e-mailed from its preview: each role's contact receives the page of that role,
// one message per role, Ann (contact of two roles) two of them; a role without a contact gets no
// tick and is named when the messages are made.
TEST_F(ReportEmailTest, RoleInventoryEmailsEachContactTheirOwnRolesPage) {
    // The choir's name holds a dot, quotes and a slash, so it tests file naming. Servers has no
    // contact person, and Ann is the contact of two roles.
    TRole* choir = Role(QStringLiteral("Choir. \"A\"/B"));
    TRole* servers = Role(QStringLiteral("Servers"));
    reader->ContactPerson = ann;
    usher->ContactPerson = bob;
    choir->ContactPerson = ann;
    // The page shows a role's notes, not its name: they tell the pages apart.
    const QMap<const TRole*, QString> marker{{reader, QStringLiteral("ReaderNotes")},
                                             {usher, QStringLiteral("UsherNotes")},
                                             {choir, QStringLiteral("ChoirNotes")}};
    for (TRole* role : {reader, usher, choir})
        role->Notes = QStringList{marker.value(role)};
    QMap<const TRole*, QByteArray> pageOf; // role → the bytes of the copy the run wrote for it
    ASSERT_NO_FATAL_FAILURE(EmailRoleInventory([&](TfmCompose& compose) {
        auto* grid = compose.findChild<QTableWidget*>(QStringLiteral("grdRecipients"));
        ASSERT_NE(grid, nullptr);
        // Four rows, one per role, each wanting its own copy. Column 0 is the e-mail tick: it is
        // set and user-checkable only for roles with a contact, and column 2 of the contactless
        // row reads "<Not Specified>".
        ASSERT_EQ(compose.NumPeople(), 4);
        for (int r = 0; r < compose.NumPeople(); ++r) {
            const TBulkRow& row = compose.Rows()[size_t(r)];
            ASSERT_NE(row.Role, nullptr);
            EXPECT_TRUE(row.OwnCopyRequired);
            const bool mailable = row.Role != servers;
            if (mailable)
                pageOf[row.Role] = ReadAll(row.Attach);
            EXPECT_EQ(grid->item(r, 0)->checkState() == Qt::Checked, mailable);
            EXPECT_EQ(bool(grid->item(r, 0)->flags() & Qt::ItemIsUserCheckable), mailable);
            EXPECT_EQ(grid->item(r, 2)->text().startsWith(QStringLiteral("<Not Specified>")),
                      !mailable);
        }
        EXPECT_TRUE(compose.GenerateEmail());
    }));
    ASSERT_EQ(pageOf.size(), 3);

    bool named = false;
    for (const auto& box : ui.shown)
        named = named || box.text.contains(QStringLiteral("<Not Specified> (Servers)"));
    EXPECT_TRUE(named) << "the role without a contact is named";

    QMap<int, QStringList> rolesReceived; // person → the roles whose page they were sent
    const QStringList queued = QueueFiles(kOutbox);
    // Three messages: one per role with a contact, none for Servers.
    ASSERT_EQ(queued.size(), 3);
    for (const QString& file : queued) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(file));
        ASSERT_EQ(m.Recipients.size(), 1);
        ASSERT_EQ(m.FileAttachments.size(), 1);
        const QString page = poppler::Text(m.FileAttachments[0], 1);
        const TRole* role = nullptr;
        // Each page is matched to the one role whose notes it shows; if a page showed two roles,
        // role would end up null and the test would stop.
        for (const TRole* r : {reader, usher, choir})
            if (page.contains(marker.value(r)))
                role = role ? nullptr : r; // a page of two roles is nobody's own
        ASSERT_NE(role, nullptr) << page.toStdString();
        EXPECT_EQ(ReadAll(m.FileAttachments[0]), pageOf.value(role)) << role->Name().toStdString();
        EXPECT_EQ(m.RecipientAt(0).ID, role->ContactPerson->IDX) << role->Name().toStdString();
        EXPECT_TRUE(page.contains(role->ContactPerson == ann ? "Ann Smith" : "Bob"))
            << page.toStdString();
        rolesReceived[m.RecipientAt(0).ID] << role->Name();
        // The copy arrives under the whole name it was written with, dots and all.
        if (role == choir) {
            EXPECT_TRUE(
                QFileInfo(m.FileAttachments[0]).fileName().startsWith(QStringLiteral("Choir. ")))
                << m.FileAttachments[0].toStdString();
        }
    }
    // Ann receives the reader and choir pages; Bob receives only the usher page.
    QStringList annRoles = rolesReceived.value(ann->IDX);
    annRoles.sort();
    EXPECT_EQ(annRoles, (QStringList{choir->Name(), reader->Name()}));
    EXPECT_EQ(rolesReceived.value(bob->IDX), QStringList{usher->Name()});
}

// "Hardcopy" of a role inventory prints the pages of the roles whose rows are ticked, the role
// without a contact included, and no others.
TEST_F(ReportEmailTest, RoleInventoryHardcopyPrintsTheRolesTicked) {
    // Three roles, so three rows; Servers has no contact.
    TRole* servers = Role(QStringLiteral("Servers"));
    reader->ContactPerson = ann;
    usher->ContactPerson = bob;
    const QMap<const TRole*, QString> marker{{reader, QStringLiteral("ReaderNotes")},
                                             {usher, QStringLiteral("UsherNotes")},
                                             {servers, QStringLiteral("ServersNotes")}};
    for (TRole* role : {reader, usher, servers})
        role->Notes = QStringList{marker.value(role)};
    QString printed;
    ASSERT_NO_FATAL_FAILURE(EmailRoleInventory(
        [&](TfmCompose& compose) {
            auto* grid = compose.findChild<QTableWidget*>(QStringLiteral("grdRecipients"));
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(compose.NumPeople(), 3);
            for (int r = 0; r < compose.NumPeople(); ++r) {
                const TBulkRow& row = compose.Rows()[size_t(r)];
                // Column 1 is the paper tick. By default it is set only for the contactless role,
                // and every row can be ticked.
                QTableWidgetItem* paper = grid->item(r, 1);
                // Nobody to mail the contactless role's page to: it is offered on paper.
                EXPECT_EQ(paper->checkState() == Qt::Checked, row.Role == servers);
                EXPECT_TRUE(paper->flags() & Qt::ItemIsUserCheckable);
                // Reader is unticked, and usher and servers are ticked, so the hardcopy must hold
                // exactly those two pages.
                paper->setCheckState(row.Role == reader ? Qt::Unchecked : Qt::Checked);
            }
            EXPECT_TRUE(compose.GenerateHardcopy());
        },
        [&](TReport& report) {
            // The hardcopy is printed into a second preview, whose PDF text is kept here.
            printed = poppler::Run("pdftotext", {report.PrintPreview().PDFFile(), "-"});
        }));
    ASSERT_EQ(previews, 2) << "the hardcopy is printed into the preview";
    EXPECT_TRUE(printed.contains(marker.value(usher))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(marker.value(servers))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(marker.value(reader))) << printed.toStdString();
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty()) << "a hardcopy queues nothing";
}

// A turn the roster preassigns that the file does not hold yet: the window places it when it
// opens the file, and the command line's export and reminders must see it as well.
TEST_F(ReportWindowAndCliTest, PreassignedTurnsReachTheCommandLinesExportAndReminders) {
    // A probe load of the sample file finds the first empty Reader turn in the scheduling period
    // and the first member who is a person, has an address, and is available for that turn.
    const QString sample = QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros";
    TRoster probe;
    ASSERT_TRUE(probe.Load(sample, false));
    probe.Roles->CheckAllTimeslots();
    TRole* reader = probe.Roles->FindName(QStringLiteral("Reader"));
    ASSERT_NE(reader, nullptr);
    // An empty turn in the period and a member with an address who could take it.
    double date = 0;
    QString name;
    int memberIndex = -1;
    for (TTimeSlot* slot : reader->TimeSlots->Items()) {
        if (memberIndex >= 0 || !probe.InSchedulingPeriod(slot->SlotDate()) ||
            !slot->Occupants.empty())
            continue;
        for (int i = 0; i < reader->RoleMembers->Count() && memberIndex < 0; ++i) {
            TRoleMember* rm = reader->RoleMembers->At(i);
            TPerson* p = rm->Person();
            if (p && p->PersonType == ptPerson && !p->Email.isEmpty() && rm->AvailableRM(slot)) {
                memberIndex = i;
                // The turn's date serial is floored to its day; later comparisons and the
                // command-line dates use whole days.
                date = std::floor(slot->SlotDate());
                name = p->Name();
            }
        }
    }
    ASSERT_GE(memberIndex, 0);

    // The same file with that member preassigned on that day, saved as it stands.
    TRoster roster;
    ASSERT_TRUE(roster.Load(sample, false));
    // The roster is loaded again and the member is picked by the same position. The assert
    // confirms that the position still refers to the person the probe found.
    TPerson* person = roster.Personnel->FindName(name);
    ASSERT_NE(person, nullptr);
    TRoleMember* member = roster.Roles->FindName(QStringLiteral("Reader"))->RoleMembers->At(memberIndex);
    ASSERT_EQ(member->Person(), person);
    // An ad hoc preassignment covering the 24 hours of that day is attached to the member. The
    // file is saved with that turn not yet placed.
    member->Preassignment = roster.Preassignments->AddItem(0);
    member->Preassignment->IsReferenced = true;
    TDateSpec* day = member->Preassignment->DateSpecs.AddItem(0);
    day->Interval = riAdhoc;
    day->StartingAt = date;
    day->DurationHours = 24;
    const QString file = dir.filePath("Pre.ros");
    ASSERT_TRUE(roster.SaveInternal(file, foWrite));
    // What opening it in the window does to it.
    TRoster opened;
    ASSERT_TRUE(opened.Load(file, false));
    opened.Roles->CheckAllTimeslots();
    bool placed = false;
    for (TTimeSlot* slot : opened.Roles->FindName(QStringLiteral("Reader"))->TimeSlots->Items())
        placed = placed || (std::floor(slot->SlotDate()) == date &&
                            slot->IsOccupant(opened.Personnel->FindName(name)));
    ASSERT_TRUE(placed) << "the window places the preassigned turn";

    // Like RunCli, but returns stdout in out, so CSV and JSON printed to "-" can be read.
    const auto run = [](const QStringList& args, QString& out) {
        QProcess p;
        p.start(QStringLiteral(KESTROVA_CLI), args);
        p.waitForFinished(120000);
        out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString csv, due;
    ASSERT_EQ(run({"export", file, "--csv", "-"}, csv), 0);
    EXPECT_TRUE(csv.contains(person->ViewName())) << csv.toStdString();
    // The reminder run pretends that today is the day before the turn, with a three-day window, so
    // the preassigned turn is due.
    const QString before = SerialToDateTime(date - 1).date().toString(Qt::ISODate);
    ASSERT_EQ(run({"remind", file, "--dry-run", "--json", "--days", "3", "--today", before}, due), 0);
    EXPECT_TRUE(due.contains(person->ViewName())) << due.toStdString();

    // The person's profile carries the turn among their own.
    const QString kvp = dir.filePath("Pre.kvp");
    QString ignored;
    // The profile written for that person must include the preassigned turn among the Reader turns
    // in the profile's own roster.
    ASSERT_EQ(run({"profile", "write", file, "--person", QString::number(person->IDX), kvp},
                  ignored),
              0);
    TOwnProfile profile;
    QString error;
    ASSERT_TRUE(profile.Load(kvp, error)) << error.toStdString();
    TRole* profileReader = profile.Roster().Roles->FindName(QStringLiteral("Reader"));
    ASSERT_NE(profileReader, nullptr);
    bool inProfile = false;
    for (TTimeSlot* slot : profileReader->TimeSlots->Items())
        inProfile = inProfile || (std::floor(slot->SlotDate()) == date &&
                                  slot->IsOccupant(profile.Person()));
    EXPECT_TRUE(inProfile) << "the preassigned turn is missing from the profile";
}

} // namespace
