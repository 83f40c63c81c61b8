/*
 * Tests how TRoster saves and loads its line-based document file. The fixture gives each test a
 * cleared roster, its own temporary directory and scripted user interaction that records shown
 * messages. Tests save with SaveInternal and read FileObject.Lines(), which holds the exact lines
 * written, then Load the file into the same or a fresh roster and compare fields. Changed() after
 * a load shows whether a load and save reproduce the file. Other tests cover version checks,
 * enciphering with a password, import mode, reading past bad or unknown lines, and keeping
 * passwords out of every log.
 */
#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// The scripted interaction records each message shown and hands out queued answers and passwords.
// The roster is declared last, so it is built after, and destroyed before, the config, interaction
// and directory members.
class RosterFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs if the temporary directory could
        // not be made, so no test writes into a path that does not exist.
        ASSERT_TRUE(dir.isValid());
        // The organisation title is a global setting. Clearing it here and again in TearDown keeps
        // a title set by one test from reaching the next.
        GlobalSettings().OrgTitle.clear();
        roster.Clear();
    }
    void TearDown() override { GlobalSettings().OrgTitle.clear(); }

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }

    // Takes element lines already indented with tabs and wraps them in the root element. It writes
    // them with CRLF line ends and a final CRLF, the shape of a saved file, and returns the file's
    // path.
    QString WriteRoster(const QString& name, const QStringList& inner) {
        const QStringList lines = QStringList{"<Kestrova>"} + inner + QStringList{"</Kestrova>"};
        WriteAll(Path(name), (lines.join("\r\n") + "\r\n").toUtf8());
        return Path(name);
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    TRoster roster;
};

} // namespace

// A cleared roster must save exactly the untitled template lines, both with an empty organisation
// title and with a set one. The file must also really appear on disk.
TEST_F(RosterFileTest, ClearedDocumentWritesTheNewDocumentTemplate) {
    for (const QString& title : {QString(), QStringLiteral("St Mary's")}) {
        GlobalSettings().OrgTitle = title;
        roster.Clear();
        ASSERT_TRUE(roster.SaveInternal(Path("new.ros"), foWrite));
        // The title is streamed into the failure message so a mismatch names which of the two
        // passes failed.
        EXPECT_EQ(roster.FileObject.Lines(), TGlobalIO::UntitledTemplate()) << title.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Path("new.ros")));
    }
}

// Loading the untitled name builds a new document instead of reading a file. Its title comes from
// the global settings, and nothing is shown to the user.
TEST_F(RosterFileTest, NewDocumentIsUnchangedUntilEdited) {
    GlobalSettings().OrgTitle = QStringLiteral("Club");
    ASSERT_TRUE(roster.Load(kUntitled, false));
    EXPECT_EQ(roster.Filename(), kUntitled);
    EXPECT_EQ(roster.OrgTitle, QStringLiteral("Club"));
    EXPECT_EQ(roster.MainWindowTitle, QStringLiteral("Kestrova - UNTITLED"));
    EXPECT_FALSE(roster.Loading);
    // Changed is worked out from the content rather than kept as a one-way flag. Setting
    // LookBackDays to 3 reports a change, and setting it back to 0 reports none again.
    EXPECT_FALSE(roster.Changed());

    roster.BuildOptions.LookBackDays = 3;
    EXPECT_TRUE(roster.Changed());
    roster.BuildOptions.LookBackDays = 0;
    EXPECT_FALSE(roster.Changed());
    // Adding a named pattern counts as a change as well.
    roster.Patterns->Add()->SetName(QStringLiteral("Mass"));
    EXPECT_TRUE(roster.Changed());
    EXPECT_TRUE(ui.shown.empty());
}

// Sets most top-level fields away from their defaults, saves and checks the whole line list. This
// fixes both the order of the elements and the text form of each value.
TEST_F(RosterFileTest, FullLayoutInOrderAndReadBack) {
    roster.OrgTitle = QStringLiteral("Club");
    roster.SetStartDate(Day(2024, 6, 10));
    roster.SetEndDate(Day(2024, 6, 30));
    roster.SecurityEnabled = true;
    roster.AutoImport = true;
    roster.FirstLineLabels = true;
    roster.AutoCreateHousehold = true;
    roster.ImportDeleteOldRecords = false;
    roster.PPMCanViewSettings = {pmBiographical, pmNotes};
    roster.PPMCanEditSettings = {};
    roster.ExportPeopleFile = QStringLiteral("/data/out.csv");
    roster.ExportHouseholds = true;
    roster.FilePerRole = true;
    roster.ExportFirstLineLabels = false;
    roster.ExportColumns = QStringLiteral("1,2");
    roster.ReminderDays = 3;
    roster.AutoReminders = true;
    roster.SendICSReminders = true;
    roster.EnforcedBreakHrs = 1.5;
    roster.ImportPeopleFile = QStringLiteral("/data/in.csv");
    roster.ImportColumns = QStringLiteral("3,4");
    roster.LastBackupPath = QStringLiteral("/backup");
    roster.AllowFileSharing = true;
    roster.UserDefinedFields = QStringLiteral("Shoe size");
    roster.BuildOptions.LookBackDays = 7;
    // Locking half a day past midnight stores noon. Unlocking another day writes nothing, so
    // exactly one LockedDate line is expected.
    roster.SetLocked(Day(2024, 6, 12) + 0.5, true);
    roster.SetLocked(Day(2024, 6, 13), false);
    // Of "b" and the later "B", only "b" is kept, and the history comes out as A then b.
    roster.AddFilterHistory(QStringLiteral("b"));
    roster.AddFilterHistory(QStringLiteral("A"));
    roster.AddFilterHistory(QStringLiteral("B"));

    ASSERT_TRUE(roster.SaveInternal(Path("full.ros"), foWrite));
    // Booleans are written as T or F. A set is written as numbers each followed by a semicolon,
    // and an empty set as an empty element. An empty list is an opening and a closing tag with
    // nothing between them. BuildOptions shows its defaults apart from the LookBackDays of 7.
    const QStringList expected = {
        "<Kestrova>",
        "\t<Version>4.009</Version>",
        "\t<OrgTitle>Club</OrgTitle>",
        "\t<StartDate>2024-06-10</StartDate>",
        "\t<EndDate>2024-06-30</EndDate>",
        "\t<SecurityEnabled>T</SecurityEnabled>",
        "\t<AutoImport>T</AutoImport>",
        "\t<FirstLineLabels>T</FirstLineLabels>",
        "\t<AutoCreateHousehold>T</AutoCreateHousehold>",
        "\t<ImportDeleteOldRecords>F</ImportDeleteOldRecords>",
        "\t<PPMCanViewSettings>0;8;</PPMCanViewSettings>",
        "\t<PPMCanEditSettings></PPMCanEditSettings>",
        "\t<ExportFile>/data/out.csv</ExportFile>",
        "\t<ExportHouseholds>T</ExportHouseholds>",
        "\t<ExportFilePerRole>T</ExportFilePerRole>",
        "\t<ExportFirstLineLabels>F</ExportFirstLineLabels>",
        "\t<ExportColumns>1,2</ExportColumns>",
        "\t<ReminderDays>3</ReminderDays>",
        "\t<AutoReminders>T</AutoReminders>",
        "\t<SendICSReminders>T</SendICSReminders>",
        "\t<EnforcedBreakHrs>1.5</EnforcedBreakHrs>",
        "\t<ImportPeopleFile>/data/in.csv</ImportPeopleFile>",
        "\t<ImportColumns>3,4</ImportColumns>",
        "\t<LastBackupPath>/backup</LastBackupPath>",
        "\t<AllowFileSharing>T</AllowFileSharing>",
        "\t<UserDefinedFields>Shoe size</UserDefinedFields>",
        "\t<BuildOptions>",
        "\t\t<OptimisePrefs>0;T;1;T;2;T;3;F;4;F;</OptimisePrefs>",
        "\t\t<StopOnIteration>T</StopOnIteration>",
        "\t\t<StopOnTime>T</StopOnTime>",
        "\t\t<StopOnNoChange>T</StopOnNoChange>",
        "\t\t<StopOnUsage>F</StopOnUsage>",
        "\t\t<StopOnConstraints>F</StopOnConstraints>",
        "\t\t<IterationLimit>20</IterationLimit>",
        "\t\t<TimeLimit>300</TimeLimit>",
        "\t\t<NoChangeLimit>50</NoChangeLimit>",
        "\t\t<ConstraintsLimit>0</ConstraintsLimit>",
        "\t\t<RandomiseUsageFactor>T</RandomiseUsageFactor>",
        "\t\t<LookBackDays>7</LookBackDays>",
        "\t\t<UsageScoreMax>5</UsageScoreMax>",
        "\t\t<PreferencePower>1</PreferencePower>",
        "\t\t<PMChoices>0;T;1;T;2;T;3;T;4;T;5;F;6;F;7;F;8;F;9;F;</PMChoices>",
        "\t</BuildOptions>",
        "\t<LockedDate>2024-06-12 12:00:00</LockedDate>",
        "\t<Filter>A</Filter>",
        "\t<Filter>b</Filter>",
        "\t<Patterns>",
        "\t</Patterns>",
        "\t<Absences>",
        "\t</Absences>",
        "\t<Preassignments>",
        "\t</Preassignments>",
        "\t<Personnel>",
        "\t\t<PersonConstraints>",
        "\t\t</PersonConstraints>",
        "\t</Personnel>",
        "\t<Roles>",
        "\t\t<RoleConstraints>",
        "\t\t</RoleConstraints>",
        "\t</Roles>",
        "\t<Reports>",
        "\t</Reports>",
        "</Kestrova>",
    };
    EXPECT_EQ(roster.FileObject.Lines(), expected);

    // A fresh roster reads the file back, so nothing can come from the first roster's memory.
    TRoster copy;
    ASSERT_TRUE(copy.Load(Path("full.ros"), false));
    // The first load of a file saved from a new document gives it its reminder definition;
    // from then on a load and save is stable.
    ASSERT_NE(copy.ReminderParms, nullptr);
    EXPECT_EQ(copy.ReminderParms->Name(), QStringLiteral("Reminders"));
    // After this first load the roster has a reminder definition that the file lacks, so Changed
    // is true. Once saved and reloaded, the lines match and no change is reported.
    EXPECT_TRUE(copy.Changed());
    ASSERT_TRUE(copy.SaveInternal(Path("full.ros"), foWrite));
    const QStringList saved = copy.FileObject.Lines();
    ASSERT_TRUE(copy.Load(Path("full.ros"), false));
    EXPECT_FALSE(copy.Changed());
    ASSERT_TRUE(copy.SaveInternal(Path("again.ros"), foWrite));
    // A second save of the reloaded document gives the same lines as the first, so load and save
    // are stable from then on.
    EXPECT_EQ(copy.FileObject.Lines(), saved);
    EXPECT_EQ(copy.OrgTitle, roster.OrgTitle);
    EXPECT_EQ(copy.StartDate(), roster.StartDate());
    EXPECT_EQ(copy.EndDate(), roster.EndDate());
    EXPECT_TRUE(copy.SecurityEnabled);
    EXPECT_EQ(copy.PPMCanViewSettings, roster.PPMCanViewSettings);
    EXPECT_TRUE(copy.PPMCanEditSettings.empty());
    EXPECT_EQ(copy.ExportPeopleFile, roster.ExportPeopleFile);
    EXPECT_TRUE(copy.FilePerRole);
    EXPECT_FALSE(copy.ExportFirstLineLabels);
    EXPECT_EQ(copy.EnforcedBreakHrs, 1.5);
    EXPECT_EQ(copy.ImportColumns, roster.ImportColumns);
    EXPECT_TRUE(copy.AllowFileSharing);
    // The filter history reads back in the order it was written.
    EXPECT_EQ(copy.FilterHistory, (QStringList{"A", "b"}));
    // The lock is matched at the time that was locked, noon of that day. The day unlocked before
    // saving reads back unlocked.
    EXPECT_TRUE(copy.GetLocked(Day(2024, 6, 12) + 0.5));
    EXPECT_FALSE(copy.GetLocked(Day(2024, 6, 13)));
    EXPECT_EQ(copy.BuildOptions, roster.BuildOptions);
}

// Every build option is set to something other than its default. Several of them, such as
// UsageLimit, RandomRoleOrder and AutoCalcLBD, have no line in the default layout above. Equality
// after the reload therefore shows they are stored once set.
TEST_F(RosterFileTest, BuildOptionsRoundTrip) {
    TBuildOptions& o = roster.BuildOptions;
    o.OptimisePrefs = {{{otCosts, true},
                        {otUsage, false},
                        {otVacancies, true},
                        {otAssociations, false},
                        {otParticipation, true}}};
    o.StopOnIteration = false;
    o.StopOnTime = false;
    o.StopOnNoChange = false;
    o.StopOnUsage = true;
    o.StopOnConstraints = true;
    o.IterationLimit = 7;
    o.TimeLimit = 45;
    o.NoChangeLimit = 9;
    o.ConstraintsLimit = 2;
    o.UsageLimit = 0.25;
    o.UsageScoreMax = 2.5;
    o.RandomiseUsageFactor = false;
    // 3000 look-back days checks that a large value survives the round through text.
    o.LookBackDays = 3000;
    o.LookBackVisible = true;
    o.PreferencePower = 0.5;
    o.RandomRoleOrder = true;
    o.RememberRandomRoleOrder = true;
    // Only entries 3 and 9 of Choices change, so the equality also checks that the other eight
    // read back as they were.
    o.Choices[3] = {cbEventPriority, false};
    o.Choices[9] = {cbLastSelDate, true};
    o.IgnoreConstraints = true;
    o.NonFixedUsageEventWeighted = true;
    o.NonFixedExcessTolerance = 0;
    o.AutoCalcLBD = true;
    o.HeuristicsEnabled = false;
    ASSERT_TRUE(roster.SaveInternal(Path("options.ros"), foWrite));

    TRoster copy;
    ASSERT_TRUE(copy.Load(Path("options.ros"), false));
    EXPECT_EQ(copy.BuildOptions, o);
}

TEST_F(RosterFileTest, PasswordMakesAnEncipheredFile) {
    roster.SavePassword = QStringLiteral("secret");
    roster.OrgTitle = QStringLiteral("Hidden");
    ASSERT_TRUE(roster.SaveInternal(Path("Club.ros"), foWrite));
    EXPECT_TRUE(QFileInfo::exists(Path("Club.kve")));
    EXPECT_FALSE(QFileInfo::exists(Path("Club.ros")));

    // The queued password answers the prompt the load raises. Afterwards the password stays on the
    // roster for the next save, and the window title names the .kve file.
    ui.passwords.push_back(QStringLiteral("secret"));
    ASSERT_TRUE(roster.Load(Path("Club.kve"), false));
    EXPECT_EQ(roster.SavePassword, QStringLiteral("secret"));
    EXPECT_EQ(roster.OrgTitle, QStringLiteral("Hidden"));
    EXPECT_EQ(roster.MainWindowTitle, QStringLiteral("Kestrova - Club.kve"));
}

// ParseVersion accepts either a comma or a point as decimal mark and skips a leading "v". "4.0.1"
// drops its second point and gives 4.01. "1.23456" is rounded to three places, 1.235. Empty or
// non-numeric text gives 0.
TEST(RosterVersion, TolerantParse) {
    const std::pair<const char*, double> cases[] = {
        {"4,009", 4.009}, {"4.009", 4.009},   {"v5.0", 5.0}, {"3.5", 3.5},
        {"4.0.1", 4.01},  {"1.23456", 1.235}, {"", 0.0},     {"abc", 0.0},
    };
    for (auto [text, expected] : cases)
        EXPECT_DOUBLE_EQ(ParseVersion(QString::fromLatin1(text)), expected) << text;
}

// The Version line comes after OrgTitle in this file, so a No answer must clear what was already
// read, not just stop reading.
TEST_F(RosterFileTest, NewerVersionAsksAndNoLeavesTheDocumentCleared) {
    const QString file =
        WriteRoster("later.ros", {"\t<OrgTitle>Later</OrgTitle>", "\t<Version>v5.0</Version>",
                                  "\t<ReminderDays>4</ReminderDays>"});
    // With one No queued, Load returns false after a single confirmation with Yes and No buttons.
    // The roster is left as a new untitled document.
    ui.answers.push_back(mrNo);
    EXPECT_FALSE(roster.Load(file, false));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("File \"later.ros\" (vv5.0) is later than version "
                                               "4.009. You may lose data if you proceed. Do you "
                                               "want to continue?"));
    EXPECT_EQ(ui.shown[0].type, mtConfirmation);
    EXPECT_EQ(ui.shown[0].buttons, mbYesNo);
    EXPECT_FALSE(roster.Loading);
    EXPECT_TRUE(roster.OrgTitle.isEmpty());
    EXPECT_EQ(roster.Filename(), kUntitled);

    // Answering Yes to the same file reads every line, including those after the version, and
    // keeps the file's version in OldVersion.
    ui.answers.push_back(mrYes);
    EXPECT_TRUE(roster.Load(file, false));
    EXPECT_EQ(roster.OrgTitle, QStringLiteral("Later"));
    EXPECT_EQ(roster.ReminderDays, 4);
    EXPECT_DOUBLE_EQ(roster.OldVersion, 5.0);
    EXPECT_EQ(roster.Filename(), file);
}

// A version written with a decimal comma still counts as current. No message appears, and the
// import settings are read as written.
TEST_F(RosterFileTest, VersionDecidesAboutAutomaticImport) {
    const QStringList importLines = {
        "\t<AutoImport>T</AutoImport>", "\t<ImportDeleteOldRecords>T</ImportDeleteOldRecords>",
        "\t<ImportPeopleFile>/p.csv</ImportPeopleFile>", "\t<ImportColumns>1,2</ImportColumns>"};
    ASSERT_TRUE(roster.Load(
        WriteRoster("current.ros", QStringList{"\t<Version>4,009</Version>"} + importLines),
        false));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(roster.AutoImport);
    EXPECT_TRUE(roster.ImportDeleteOldRecords);
    EXPECT_EQ(roster.ImportPeopleFile, QStringLiteral("/p.csv"));

    // A file below the current version has its automatic import switched off and its import file
    // and columns emptied, with no message.
    ASSERT_TRUE(roster.Load(
        WriteRoster("old.ros", QStringList{"\t<Version>3.5</Version>"} + importLines), false));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(roster.AutoImport);
    EXPECT_FALSE(roster.ImportDeleteOldRecords);
    EXPECT_TRUE(roster.ImportPeopleFile.isEmpty());
    EXPECT_TRUE(roster.ImportColumns.isEmpty());
}

// A missing file gives one error message that names the path. The document is cleared to untitled,
// including the title set beforehand.
TEST_F(RosterFileTest, UnreadableFileLeavesTheDocumentCleared) {
    roster.OrgTitle = QStringLiteral("Before");
    const QString missing = Path("missing.ros");
    EXPECT_FALSE(roster.Load(missing, false));
    EXPECT_EQ(ui.ShownTexts(),
              QStringList{QStringLiteral("Unable to read from file %1 [1]").arg(missing)});
    EXPECT_EQ(ui.shown[0].type, mtError);
    EXPECT_EQ(roster.Filename(), kUntitled);
    EXPECT_TRUE(roster.OrgTitle.isEmpty());
    EXPECT_FALSE(roster.Loading);
}

// An unknown element is passed over, and lines inside a Person do not set the roster's own
// StartDate or OrgTitle. The older names MinBreak, ReminderSubject and ReminderMsg go into their
// current fields, with .LT. and .GT. turned into < and >. The EndDate after all of them is still
// read.
TEST_F(RosterFileTest, UnknownLinesAndElementsArePassedOver) {
    const QString file = WriteRoster(
        "mixed.ros", {"\t<Version>4.009</Version>", "\t<StartDate>2024-06-10</StartDate>",
                      "\t<Mystery>42</Mystery>", "\t<Personnel>", "\t\t<Person ID=\"1\">",
                      "\t\t\t<StartDate>2030-01-01</StartDate>", "\t\t\t<OrgTitle>Inner</OrgTitle>",
                      "\t\t</Person>", "\t</Personnel>", "\t<MinBreak>12</MinBreak>",
                      "\t<ReminderSubject>Your turn</ReminderSubject>",
                      "\t<ReminderMsg>Dear .LT.NAME.GT.,</ReminderMsg>",
                      "\t<ReminderMsg>see you</ReminderMsg>", "\t<EndDate>2024-06-30</EndDate>"});
    ASSERT_TRUE(roster.Load(file, false));
    EXPECT_EQ(roster.StartDate(), Day(2024, 6, 10));
    EXPECT_EQ(roster.EndDate(), Day(2024, 6, 30));
    EXPECT_TRUE(roster.OrgTitle.isEmpty());
    EXPECT_EQ(roster.EnforcedBreakHrs, 12.0);
    EXPECT_EQ(roster.OldReminderSubject, QStringLiteral("Your turn"));
    EXPECT_EQ(roster.OldReminderMsg, (QStringList{"Dear <NAME>,", "see you"}));
}

// The ReminderDays that does not convert stops reading, yet Load returns true. OrgTitle, read
// before it, is kept, and AutoReminders, after it, keeps its default.
TEST_F(RosterFileTest, ErrorInsideTheStreamKeepsWhatWasRead) {
    const QString file =
        WriteRoster("broken.ros",
                    {"\t<Version>4.009</Version>", "\t<OrgTitle>Kept</OrgTitle>",
                     "\t<ReminderDays>many</ReminderDays>", "\t<AutoReminders>T</AutoReminders>"});
    EXPECT_TRUE(roster.Load(file, false));
    EXPECT_EQ(roster.OrgTitle, QStringLiteral("Kept"));
    EXPECT_FALSE(roster.AutoReminders);
    EXPECT_FALSE(roster.Loading);
}

// In import mode the file's later version raises no question. The roster's own title and file name
// stay, its patterns are not taken, and its absences are.
TEST_F(RosterFileTest, ImportReadsOnlyPeopleAbsencesAndPreassignments) {
    roster.OrgTitle = QStringLiteral("Mine");
    const QString file = WriteRoster(
        "other.ros", {"\t<Version>9.0</Version>", "\t<OrgTitle>Theirs</OrgTitle>", "\t<Patterns>",
                      "\t\t<DatePattern ID=\"1\">", "\t\t\t<Name>Mass</Name>", "\t\t</DatePattern>",
                      "\t</Patterns>", "\t<Absences>", "\t\t<DatePattern ID=\"5\">",
                      "\t\t\t<Name>Away</Name>", "\t\t</DatePattern>", "\t</Absences>"});
    ASSERT_TRUE(roster.Load(file, true));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(roster.OrgTitle, QStringLiteral("Mine"));
    EXPECT_EQ(roster.Filename(), kUntitled);
    EXPECT_EQ(roster.Patterns->Count(), 0);
    ASSERT_EQ(roster.Absences->Count(), 1);
    EXPECT_EQ(roster.Absences->At(0)->Name(), QStringLiteral("Away"));
}

// The global filter is kept outside the document, so a second, fresh roster sees what the first
// one set.
TEST_F(RosterFileTest, GlobalFilterIsStoredAsASetting) {
    roster.SetGlobalFilter(QStringLiteral("Age > 18"));
    TRoster second;
    EXPECT_EQ(second.GetGlobalFilter(), QStringLiteral("Age > 18"));
}

// The helper adds a pattern with the given reference state and, if asked, one date rule starting
// on a fixed day.
TEST_F(RosterFileTest, OnlyReferencedAbsencesWithRulesAreWritten) {
    auto add = [](TDatePatternList& list, const QString& name, bool referenced, bool withRule) {
        TDatePattern* pattern = list.AddItem(0);
        pattern->SetName(name);
        pattern->IsReferenced = referenced;
        if (withRule)
            pattern->DateSpecs.AddItem(0)->StartingAt = EncodeSerial(QDate(2024, 6, 12));
    };
    add(*roster.Absences, QStringLiteral("Holiday"), true, true);
    add(*roster.Absences, QStringLiteral("Orphan"), false, true);
    add(*roster.Absences, QStringLiteral("Empty"), true, false);
    add(*roster.Preassignments, QStringLiteral("Fixed"), true, true);
    add(*roster.Preassignments, QStringLiteral("Loose"), false, true);
    // Of the absences, only the referenced one with a rule is saved; the unreferenced one and the
    // one without rules are left out. Among preassignments, the unreferenced one is dropped.
    ASSERT_TRUE(roster.SaveInternal(Path("absences.ros"), foWrite));

    TRoster copy;
    ASSERT_TRUE(copy.Load(Path("absences.ros"), false));
    ASSERT_EQ(copy.Absences->Count(), 1);
    EXPECT_EQ(copy.Absences->At(0)->Name(), QStringLiteral("Holiday"));
    EXPECT_EQ(copy.Absences->At(0)->DateSpecs.Count(), 1);
    ASSERT_EQ(copy.Preassignments->Count(), 1);
    EXPECT_EQ(copy.Preassignments->At(0)->Name(), QStringLiteral("Fixed"));
}

TEST_F(RosterFileTest, OnlyTheVersionDifferingIsNoChange) {
    // A file that has been loaded once already holds its reminder definition.
    ASSERT_TRUE(roster.SaveInternal(Path("current.ros"), foWrite));
    ASSERT_TRUE(roster.Load(Path("current.ros"), false));
    ASSERT_TRUE(roster.SaveInternal(Path("current.ros"), foWrite));
    QStringList lines = roster.FileObject.Lines();
    // Only the Version line is changed, to an older 3.9. The load keeps 3.9 in OldVersion, but
    // that line alone does not count as a change, while a real edit afterwards does.
    const qsizetype at = lines.indexOf(QStringLiteral("\t<Version>4.009</Version>"));
    ASSERT_GE(at, 0);
    lines[at] = QStringLiteral("\t<Version>3.9</Version>");
    const QString file = Path("older.ros");
    WriteAll(file, (lines.join("\r\n") + "\r\n").toUtf8());
    ASSERT_TRUE(roster.Load(file, false));
    EXPECT_DOUBLE_EQ(roster.OldVersion, 3.9);
    EXPECT_FALSE(roster.Changed());
    roster.ReminderDays = 1;
    EXPECT_TRUE(roster.Changed());
}

// Saving under a German default locale writes decimal commas, even in the Version line.
TEST_F(RosterFileTest, DecimalCommaFileReadsBackWithoutTheVersionQuestion) {
    roster.EnforcedBreakHrs = 1.5;
    roster.BuildOptions.UsageLimit = 0.25;
    QLocale::setDefault(QLocale(QLocale::German));
    const bool saved = roster.SaveInternal(Path("comma.ros"), foWrite);
    const QStringList lines = roster.FileObject.Lines();
    // The locale is restored before any ASSERT runs. A failed assertion returns from the test and
    // would otherwise leave the German locale set for the tests after it.
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(lines.contains(QStringLiteral("\t<Version>4,009</Version>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t<EnforcedBreakHrs>1,5</EnforcedBreakHrs>")));

    // Read back in the C locale, the commas still parse. 4,009 is taken as the current version, so
    // no question is asked, and 1,5 and the usage limit come back exactly.
    TRoster copy;
    ASSERT_TRUE(copy.Load(Path("comma.ros"), false));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_DOUBLE_EQ(copy.OldVersion, 4.009);
    EXPECT_EQ(copy.EnforcedBreakHrs, 1.5);
    EXPECT_EQ(copy.BuildOptions.UsageLimit, 0.25);
}

// The debug flags are saved so they can be restored. logged gathers every place text can end up:
// the log window, the log file and the messages shown.
TEST_F(RosterFileTest, PasswordsStayOutOfTheLog) {
    const int oldFlags = DebugFlags();
    SetDebugFlags(dfLog | dfDebug);
    const auto logged = [this] {
        return ui.logWindow.join(u'\n') + u'\n' +
               QString::fromUtf8(ReadAll(ConfigFiles().LogFile())) + u'\n' +
               ui.ShownTexts().join(u'\n');
    };

    // Every line read is traced while Ctrl is held.
    ui.ctrlDown = true;
    const QString file = WriteRoster(
        "Club.ros", {"\t<Password>old-secret-1</Password>", "\t<OrgTitle>Club</OrgTitle>"});
    ASSERT_TRUE(roster.Load(file, false));
    ui.ctrlDown = false;
    ASSERT_EQ(roster.SavePassword, QStringLiteral("old-secret-1"));
    // Tracing is really on: an ordinary line that was read appears in the log.
    EXPECT_TRUE(logged().contains(QStringLiteral("Read: <OrgTitle>Club</OrgTitle>")));

    // The change test says which line differs; the password line is the first one.
    roster.SavePassword = QStringLiteral("new-secret-2");
    EXPECT_TRUE(roster.Changed());
    // The trace names the differing line by its element, yet the password value on that line must
    // not appear.
    EXPECT_TRUE(logged().contains(QStringLiteral("is not like write line '<Password>")));

    // A file cut short right after its password line.
    WriteAll(Path("Cut.ros"), "<Kestrova>\r\n\t<Password>cut-secret-3</Password>\r\n");
    // A file that ends after its password line still loads and reports the damage, naming the
    // file.
    EXPECT_TRUE(roster.Load(Path("Cut.ros"), false));
    EXPECT_TRUE(logged().contains(QStringLiteral("The file %1 is damaged").arg(Path("Cut.ros"))));

    SetDebugFlags(oldFlags);
    // None of the three password values may appear anywhere in the collected text.
    for (const char* secret : {"old-secret-1", "new-secret-2", "cut-secret-3"})
        EXPECT_FALSE(logged().contains(QLatin1String(secret))) << secret;
}
