/*
 * Checks reading and writing people as delimited text: splitting cells, finding the delimiter,
 * proposing column maps, opening import files, reading absence dates and rule wordings, importing
 * into a roster and exporting from it. PeopleImportTest gives each test a roster with its lists
 * and a fixed period, writes CSV text to a temporary directory and imports it with the column map
 * TImportFile proposes from the header; PeopleExportTest adds a household, two people, an event
 * pattern and two roles. Messages and confirmations go through the scripted ui, whose shown list
 * records texts and buttons and whose answers list supplies replies. The last tests export and
 * import back, expecting the same cells and absence rules.
 */
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/people_exchange.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

TEST(DelimitedCells, SplitsAsTheImportReadsThem) {
    struct TCase {
        QString line;
        QChar delimiter;
        QStringList cells;
    };
    // Each case shows one splitting rule: a quoted cell keeps its delimiter and spaces before a
    // cell are dropped, text after a closing quote is ignored, a trailing delimiter adds an empty
    // cell, an unclosed quote runs to the end of the line, and a doubled quote inside quotes
    // stands for one quote.
    const TCase cases[] = {
        {"1,Smith,John", u',', {"1", "Smith", "John"}},
        {"\"Smith, Jr\",  John", u',', {"Smith, Jr", "John"}},
        {"\"Smith\"tail,John", u',', {"Smith", "John"}},
        {"1,,3,", u',', {"1", "", "3", ""}},
        {"a\t\"b\tc\"\t", u'\t', {"a", "b\tc", ""}},
        {"\"open,end", u',', {"open,end"}},
        {"\"O\"\"Brien, \"\"Pat\"\"\",\"\",x", u',', {"O\"Brien, \"Pat\"", "", "x"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitDelimitedLine(c.line, c.delimiter), c.cells) << c.line.toStdString();
}

TEST(DelimitedCells, DelimiterIsTheOneOutsideQuotes) {
    // Only delimiters outside quotes count: the tab file's quoted address holds commas and the
    // comma file's quoted note holds tabs. When a line is one quoted cell, the delimiter inside it
    // is the one returned.
    const struct {
        const char* text;
        QChar delimiter;
    } cases[] = {
        {"\"Name\"\t\"Address\"\n\"Smith\"\t\"1 Church St, Wye, Ashford, Kent\"\n", u'\t'},
        {"Name,Notes\nSmith,\"tab\there, and\tthere\"\n", u','},
        {"\"a\tb\"", u'\t'},
        {"\"a,b\"", u','},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectDelimiter(QString::fromUtf8(c.text)), c.delimiter) << c.text;
}

TEST(DelimitedCells, ColumnMapsRoundTrip) {
    // Titles match standard columns regardless of case ("familyname" is FamilyName) and user
    // fields likewise ("Shoe size" is Shoe Size). The map holds, in standard-column order, the
    // file column feeding each one or -1, then the user fields after the kPeopleColumnCount
    // standard ones; ID comes from column 1 and FamilyName from 0, so the text begins 1;0;-1;.
    const QString map = ProposeImportColumns({"familyname", "ID", "Shoe size"}, {"Shoe Size"});
    const std::vector<int> columns = ParseImportColumns(map);
    ASSERT_EQ(int(columns.size()), kPeopleColumnCount + 1);
    EXPECT_EQ(columns[icID], 1);
    EXPECT_EQ(columns[icFamilyName], 0);
    EXPECT_EQ(columns[icPreferredName], -1);
    EXPECT_EQ(columns[kPeopleColumnCount], 2);
    EXPECT_TRUE(map.startsWith("1;0;-1;"));
}

class ImportFileTest : public ::testing::Test {
protected:
    // Writes the bytes exactly as given, so a test can put a byte order mark or any encoding in
    // the file.
    QString Write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        WriteAll(path, content);
        return path;
    }
    TScopedConfig config;
    TRoster roster;
    QTemporaryDir dir;
};

TEST_F(ImportFileTest, FirstLineGivesTitlesUnlessItStartsWithANumber) {
    // The file starts with a UTF-8 byte order mark, which must not reach the first title; the
    // third title keeps its commas because the tab is the delimiter, and the map then reads ID
    // from column 0 and FamilyName from column 1.
    TImportFile labelled(
        Write("a.csv", "\xEF\xBB\xBF\"ID\"\t\"FamilyName\"\tnotes, more, commas\n1\tSmith\tx\n"));
    EXPECT_TRUE(labelled.Exists());
    EXPECT_EQ(labelled.Delimiter(), u'\t');
    EXPECT_TRUE(labelled.FirstLineLabels);
    EXPECT_EQ(labelled.Columns, QStringList({"ID", "FamilyName", "notes, more, commas"}));
    EXPECT_TRUE(labelled.ImportColumns.startsWith("0;1;-1;-1;"));
    EXPECT_EQ(labelled.Basename(), "a");

    // A first line starting with a number is data, not titles: the columns get generated names
    // Column1 to Column3 and both lines count as content.
    TImportFile bare(Write("b.txt", "12,Smith,John\n13,Jones,Mary\n"));
    EXPECT_EQ(bare.Delimiter(), u',');
    EXPECT_FALSE(bare.FirstLineLabels);
    EXPECT_EQ(bare.Columns, QStringList({"Column1", "Column2", "Column3"}));
    EXPECT_EQ(bare.Content.size(), 2);

    // Constructing from a missing path is allowed; Exists reports that the file is absent.
    EXPECT_FALSE(TImportFile(dir.filePath("missing.csv")).Exists());
}

TEST(AbsenceDates, VotesDecideTheOrderOfNumericDates) {
    TAbsenceDateReader dayFirst;
    // A date such as 25/04/2027 can only be day first, so the vote goes that way and the ambiguous
    // 03/04/2027 then reads as 3 April; below, 4/25/27 and 12/31/27 can only be month first.
    dayFirst.Vote("03/04/2027;25/04/2027 to 28/04/2027");
    EXPECT_TRUE(dayFirst.DayFirst());
    EXPECT_EQ(dayFirst.ReadDate("03/04/2027"), Day(2027, 4, 3));

    TAbsenceDateReader monthFirst;
    monthFirst.Vote("4/3/27;4/25/27;12/31/27");
    EXPECT_FALSE(monthFirst.DayFirst());
    EXPECT_EQ(monthFirst.ReadDate("4/3/27"), Day(2027, 4, 3));

    std::vector<TAbsenceEntry> entries;
    // Entries are split on ';'; an ISO date, a written-month range joined by "to" and a date with
    // a time and "for 2 hours" are all read, with trailing words kept as the comment.
    EXPECT_TRUE(monthFirst.ReadEntries("2027-01-10  Holiday; 3 Jan 2027 to 5 Jan 2027 Away;"
                                       "4/3/27 10:00:00 for 2 hours;",
                                       entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Start, Day(2027, 1, 10));
    EXPECT_EQ(entries[0].Comment, "Holiday");
    EXPECT_EQ(entries[1].End, Day(2027, 1, 5));
    EXPECT_EQ(entries[1].Comment, "Away");
    EXPECT_DOUBLE_EQ(entries[2].Start, At(2027, 4, 3, 10));
    EXPECT_EQ(entries[2].Hours, 2);

    entries.clear();
    // An unreadable entry makes the result false, yet the readable first entry is still left in
    // the vector.
    EXPECT_FALSE(monthFirst.ReadEntries("2027-01-10;31/31/27;next week", entries));
    EXPECT_EQ(entries.size(), 1u);
}

// Older exports wrote the rule lists' own descriptions, with local dates and " for 1 day" left
// out; those read back too. Words that name no rule do not.
TEST(AbsenceDates, RuleWordsReadBackAsRules) {
    struct TCase {
        const char* text;
        TInterval interval;
        const char* days;
        const char* weeks;
        int x;
        double start;
        double hours;
        bool excluded;
    };
    // Rule wordings read back: a mixed-case day mask such as "monthu" becomes MonThu, "of every
    // 2nd month" becomes a weekday-of-month rule for weeks 12345 every 2 months, "2nd and Last"
    // becomes week mask 2L, "90 mins" becomes 1.5 hours, and where no duration is written Hours
    // stays unset, taken as 24 here.
    const TCase cases[] = {
        {"Every week on Sun ", riWeekly, "Sun", "", 1, 0, 24, false},
        {"NOT Every Weekday at 6:30 PM", riEveryWeekDay, "", "", 1, 0, 24, true},
        {"Every 2 weeks on monthu from 06/01/2027 for 2 hours", riWeekly, "MonThu", "", 2,
         Day(2027, 1, 6), 2, false},
        {"Every week on Sun of every 2nd month from 01/02/2027 for 1 day", riWeekdayOfMonth, "Sun",
         "12345", 2, Day(2027, 2, 1), 24, false},
        {"Every 3 days, starting 06/01/2027 for 90 mins", riDaily, "", "", 3, Day(2027, 1, 6), 1.5,
         false},
        {"2nd and Last Tue of every 3 months from 2027-01-06 for 4 hours", riWeekdayOfMonth, "Tue",
         "2L", 3, Day(2027, 1, 6), 4, false},
    };
    // Constructed day first, so 06/01/2027 reads as 6 January 2027.
    const TAbsenceDateReader dayFirst(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TAbsenceEntry> entries;
        ASSERT_TRUE(dayFirst.ReadEntries(c.text, entries));
        ASSERT_EQ(entries.size(), 1u);
        const TAbsenceEntry& e = entries[0];
        EXPECT_EQ(e.Interval, c.interval);
        EXPECT_EQ(e.DayOfWeekMask, c.days);
        EXPECT_EQ(e.WeekOfMonthMask, c.weeks);
        EXPECT_EQ(e.EveryX, c.x);
        EXPECT_EQ(e.Start, c.start);
        EXPECT_EQ(e.Hours.value_or(24), c.hours);
        EXPECT_EQ(e.Excluded, c.excluded);
    }

    // A description with exceptions: the rules after " and NOT " are exceptions.
    std::vector<TAbsenceEntry> entries;
    // The exception after " and NOT " and the following ';' entry are both marked excluded; Dec
    // 25th gives Month 12.
    ASSERT_TRUE(dayFirst.ReadEntries("Day 5 of every month and NOT 05/02/2027;Dec 25th", entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].Excluded);
    EXPECT_EQ(entries[0].DayOfMonth, 5);
    EXPECT_TRUE(entries[1].Excluded);
    EXPECT_EQ(entries[1].Start, Day(2027, 2, 5));
    EXPECT_TRUE(entries[2].Excluded);
    EXPECT_EQ(entries[2].Month, 12);

    // Each of these must fail and add nothing: an unknown or full day name, day 32, an interval of
    // 0, an event rule without an event name, hour 25, an unreadable start date, an unknown month
    // and a count beyond int.
    for (const char* bad :
         {"Every week on Xyz", "Every week on Sunday", "Day 32 of every month", "Every 0 days",
          "all occurrences of Event:", "Every day at 25:00", "Every 2 weeks on Sun from someday",
          "Smarch 3rd", "Every 99999999999 days"}) {
        entries.clear();
        EXPECT_FALSE(dayFirst.ReadEntries(bad, entries)) << bad;
        EXPECT_TRUE(entries.empty()) << bad;
    }
}

class PeopleImportTest : public ::testing::Test {
protected:
    // Also called again between cases of one test, so it resets a roster already in use: after
    // Clear, each list the tests touch is created if absent and the period is set to 3 January to
    // 28 March 2027.
    void SetUp() override {
        roster.Clear();
        if (!roster.Personnel)
            roster.Personnel = std::make_unique<TPersonList>(&roster);
        if (!roster.Roles)
            roster.Roles = std::make_unique<TRoleList>(&roster);
        if (!roster.RoleGroups)
            roster.RoleGroups = std::make_unique<TrvoCollectionOf<TRoleGroup>>(&roster);
        if (!roster.EventGroups)
            roster.EventGroups = std::make_unique<TrvoCollectionOf<TEventGroup>>(&roster);
        roster.SetStartDate(Day(2027, 1, 3));
        roster.SetEndDate(Day(2027, 3, 28));
    }

    TPersonList& People() { return *roster.Personnel; }

    // AddItem(0) leaves the ID to the list; tests read the one given from IDX.
    TPerson* Add(const QString& family, const QString& first, TPersonType type = ptPerson) {
        TPerson* p = People().AddItem(0);
        p->PersonType = type;
        p->SetNames(family, first, QString());
        return p;
    }

    QString Write(const QString& name, const QString& content) {
        const QString path = dir.filePath(name);
        WriteAll(path, content.toUtf8());
        return path;
    }

    // Imports a file whose first line holds the standard titles it uses.
    bool Import(const QString& content, bool households = false, bool deleteOld = false) {
        const QString path = Write("people.csv", content);
        return People().ImportDelimited(path, households, deleteOld, true,
                                        TImportFile(path).ImportColumns);
    }

    // Names come in the list's own order; the expectations show it as sorted by name.
    QStringList Names() const {
        QStringList names;
        for (TPerson* p : roster.Personnel->Items())
            names << p->Name();
        return names;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    QTemporaryDir dir;
};

TEST_F(PeopleImportTest, BadRowsAreReportedAndTheGoodOnesImported) {
    EXPECT_TRUE(Import("ID,FamilyName,PreferredName,HouseholdID,Absences,EnforcedBreak\n"
                       "0,Smith,John,-1,,\n"
                       "x1,Jones,Mary,-1,,\n"
                       "0,Brown,Anne\n"
                       "0,,Nobody,-1,,\n"
                       "\n"
                       "0,Green,Tom,-1,2027-02-30,\n"
                       "0,White,Kate,-1,,3 fortnights\n"
                       "0,Black,Joe,-1,2027-02-01 to 2027-02-03,2 days\n"));
    EXPECT_EQ(Names(), QStringList({"Black, Joe", "Smith, John"}));
    ASSERT_EQ(ui.shown.size(), 1u);
    const QString text = ui.shown[0].text;
    EXPECT_TRUE(text.contains("people.csv")) << text.toStdString();
    for (const char* line :
         {"Line 3: ID \"x1\" is not a number", "Line 4: it has 3 columns",
          "Line 5: it has no family name", "Line 7: Absences", "Line 8: EnforcedBreak"})
        EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
    EXPECT_TRUE(text.contains("skipped"));

    TPerson* joe = People().FindPerson("Black", "Joe", "");
    ASSERT_NE(joe, nullptr);
    // A break of "2 days" is stored as 48 hours, and the absence cell becomes one rule starting 1
    // February.
    EXPECT_EQ(joe->EnforcedBreakHrs(), 48);
    ASSERT_NE(joe->MyAbsences, nullptr);
    ASSERT_EQ(joe->MyAbsences->DateSpecs.Count(), 1);
    TDateSpec* rule = joe->MyAbsences->DateSpecs.At(0);
    EXPECT_EQ(rule->StartingAt, Day(2027, 2, 1));
    // The range's end is checked against the end of 3 February, so the last named day counts in
    // full.
    EXPECT_TRUE(SameDayCompare(1, rule->EndDate(), At(2027, 2, 3, 23, 59, 59)));
}

// Spreadsheets write a cell holding line breaks as one quoted cell over several lines.
// The absences' date patterns are numbered in the order the import takes the rows (by name),
// whatever order the people were made in, so the same import gives the same file every time.
TEST_F(PeopleImportTest, AbsencePatternsAreNumberedInImportOrder) {
    // People are made Fay first and Amy last, so their IDs run against name order; each row's
    // absence date uses the person's ID as its day. Walking the names alphabetically, each absence
    // pattern's ID must be larger than the last.
    const QStringList first = {"Fay", "Eve", "Dan", "Cat", "Bob", "Amy"};
    QString file = "ID,FamilyName,PreferredName,Absences\n";
    for (const QString& name : first) {
        TPerson* p = Add("Doe", name);
        file += QString("%1,Doe,%2,2027-02-0%3\n").arg(p->IDX).arg(name).arg(p->IDX);
    }
    ASSERT_TRUE(Import(file));
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
    int previous = 0;
    for (const QString name : {"Amy", "Bob", "Cat", "Dan", "Eve", "Fay"}) {
        TPerson* p = People().FindPerson("Doe", name, "");
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->MyAbsences, nullptr) << name.toStdString();
        EXPECT_GT(p->MyAbsences->IDX, previous) << name.toStdString();
        previous = p->MyAbsences->IDX;
    }
}

TEST_F(PeopleImportTest, QuotedCellOverSeveralLinesIsOneRowAndAStrayQuoteSwallowsNothing) {
    EXPECT_TRUE(Import("FamilyName,PreferredName,AddressLine1,Town\r\n"
                       "Smith,John,\"12 High St\r\nFlat 2\",Wye\r\n"
                       "Jones,Mary,\"a \"\"b\"\"\rc\",Ashford\n"
                       "\"Brown,Anne,x,Hythe\n"
                       "Green,Tom,1 Lane,Hythe\n"
                       "White,\"Kate\n"));
    EXPECT_EQ(Names(), QStringList({"Green, Tom", "Jones, Mary", "Smith, John"}));
    const TPerson* john = People().FindPerson("Smith", "John", "");
    EXPECT_EQ(john->Address, QStringList{"12 High St Flat 2"});
    EXPECT_EQ(john->Town, "Wye");
    EXPECT_EQ(People().FindPerson("Jones", "Mary", "")->Address, QStringList{"a \"b\" c"});
    ASSERT_EQ(ui.shown.size(), 1u);
    const QString text = ui.shown[0].text;
    for (const char* line : {"Line 6: it has 1 columns", "Line 8: it has 2 columns"})
        EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
}

TEST_F(PeopleImportTest, DeleteOldWithABadRowChangesNothing) {
    // With deleteOld set, one bad row makes the whole import refuse: no deletions, no updates
    // (Smith stays in Wye), and the message says nothing was imported.
    Add("Old", "Timer");
    Add("Smith", "John")->Town = "Wye";
    EXPECT_FALSE(Import("FamilyName,PreferredName,Town,PersonType\n"
                        "Smith,John,Ashford,0\n"
                        "Jones,Mary,Ashford,zero\n",
                        false, true));
    EXPECT_EQ(Names(), QStringList({"Old, Timer", "Smith, John"}));
    EXPECT_EQ(People().FindPerson("Smith", "John", "")->Town, "Wye");
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains("Line 3: PersonType \"zero\" is not a number"));
    EXPECT_TRUE(ui.shown[0].text.contains("Nothing was imported"));
}

TEST_F(PeopleImportTest, DeleteOldRemovesPeopleAndHouseholdsMissingFromTheFile) {
    Add("Old", "Timer");
    Add("Gone", "", ptHousehold);
    Add("Youth Group", "", ptGroup);
    Add("Smith", "John")->Town = "Wye";
    TPerson* comment = People().AddItem(0);
    comment->SetComment("--- helpers ---");
    // The file names only Smith and a new person. Old Timer and the household Gone are candidates
    // for deletion; the group and the comment entry are expected to survive.
    const QString file = "FamilyName,PreferredName,Town\nSmith,John,Ashford\nNew,Nina,Leeds\n";
    const QStringList before = Names();

    // Asked first, with the numbers; No leaves everyone as they were, the file's changes too.
    for (TModalResult answer : {mrNo, mrCancel}) {
        ui.shown.clear();
        ui.answers = {answer};
        EXPECT_FALSE(Import(file, false, true));
        ASSERT_EQ(ui.shown.size(), 1u);
        // The loop shows Cancel behaving exactly like No.
        EXPECT_EQ(ui.shown[0].buttons, mbYesNo);
        EXPECT_TRUE(ui.shown[0].text.contains("will delete 1 person and 1 household"))
            << ui.shown[0].text.toStdString();
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(People().FindPerson("Smith", "John", "")->Town, "Wye");
    }

    ui.shown.clear();
    ui.answers = {mrYes};
    EXPECT_TRUE(Import(file, false, true));
    // On Yes the question is the only message; no report follows it.
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(Names(), QStringList({"--- helpers ---", "New, Nina", "Smith, John", "Youth Group"}));
    EXPECT_EQ(People().FindPerson("Smith", "John", "")->Town, "Ashford");
}

TEST_F(PeopleImportTest, DeleteOldConfirmedBeforehandReportsWhatWent) {
    Add("Old", "Timer");
    Add("Older", "Timer");
    Add("Smith", "John");
    const QString path = Write("people.csv", "FamilyName,PreferredName\nSmith,John\n");
    EXPECT_TRUE(
        People().ImportDelimited(path, false, true, true, TImportFile(path).ImportColumns, true));
    EXPECT_EQ(Names(), QStringList{"Smith, John"});
    EXPECT_EQ(ui.ShownTexts(),
              QStringList{"Deleted 2 people and 0 households that the import file does not name."});
}

// An empty or header-only file, even with the deletions agreed beforehand (the command line's
// --delete-old), deletes nobody.
TEST_F(PeopleImportTest, DeleteOldWithAFileNamingNobodyDeletesNobody) {
    Add("Old", "Timer");
    Add("Gone", "", ptHousehold);
    Add("Smith", "John");
    const QStringList before = Names();
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"header only", "FamilyName,PreferredName\n"},
        {"header and blank lines", "FamilyName,PreferredName\n\n  \n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        ui.shown.clear();
        const QString path = Write("people.csv", c.text);
        EXPECT_FALSE(People().ImportDelimited(path, false, true, true,
                                              TImportFile(path).ImportColumns, true))
            << c.what;
        EXPECT_EQ(Names(), before) << c.what;
        ASSERT_EQ(ui.shown.size(), 1u) << c.what;
        EXPECT_TRUE(ui.shown[0].text.contains("names nobody")) << ui.shown[0].text.toStdString();
    }
}

// The IDs a new household or person would once take (largest in the file + 1, largest in the
// roster + 1) are held by people who must come through untouched.
TEST_F(PeopleImportTest, NewIdsAreFreeInTheRosterAndInTheFile) {
    struct TCase {
        const char* what;
        std::vector<std::pair<int, const char*>> roster;
        const char* file;
        bool households;
        QStringList imported;
    };
    // In the first case the roster holds IDs 5 and 6 and the file's largest ID is 4, so the new
    // households must not take 5. In the second the roster's largest is 5, so Zoe, new with ID 0,
    // must not take 6, which Tim's row names.
    const TCase cases[] = {
        {"households after the file's largest ID",
         {{5, "Ann"}, {6, "Bob"}},
         "ID,FamilyName,PreferredName,AddressLine1\n"
         "4,Smith,John,1 Church Street\n"
         "3,Smith,Jane,9 Mill Lane\n",
         true,
         {"Smith, Jane", "Smith, John"}},
        {"a person found by name takes no ID a later row names",
         {{5, "Ann"}},
         "ID,FamilyName,PreferredName\n"
         "0,Adams,Zoe\n"
         "6,Young,Tim\n",
         false,
         {"Adams, Zoe", "Young, Tim"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Rerun so each case starts from the same roster.
        SetUp();
        struct TKept {
            TPerson* person;
            int id;
            QString name;
            QStringList address;
        };
        std::vector<TKept> kept;
        for (const auto& [id, first] : c.roster) {
            TPerson* p = People().AddItem(id);
            p->SetNames("Keep", first, "");
            p->Address << QString("%1 Old Road").arg(id);
            kept.push_back({p, id, p->Name(), p->Address});
        }
        EXPECT_TRUE(Import(c.file, c.households));
        EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
        // Kept people keep their ID, name, type and address and gain no household.
        for (const TKept& k : kept) {
            EXPECT_EQ(People().FindIndex(k.id), k.person);
            EXPECT_EQ(k.person->Name(), k.name);
            EXPECT_EQ(k.person->PersonType, ptPerson);
            EXPECT_EQ(k.person->Address, k.address);
            EXPECT_EQ(k.person->Household(), nullptr);
        }
        for (const QString& name : c.imported) {
            TPerson* p = People().FindName(name);
            ASSERT_NE(p, nullptr) << name.toStdString();
            if (c.households) {
                ASSERT_NE(p->Household(), nullptr);
                EXPECT_EQ(p->Household()->PersonType, ptHousehold);
            }
        }
        // Every ID must be positive and none may repeat: the set holds as many IDs as the list has
        // entries.
        QSet<int> ids;
        for (TPerson* p : People().Items()) {
            EXPECT_GE(p->IDX, 1) << p->Name().toStdString();
            ids.insert(p->IDX);
        }
        EXPECT_EQ(ids.size(), People().Count());
    }
}

TEST_F(PeopleImportTest, IdsWithoutRoomAboveThemAreRefusedWithTheirLine) {
    // A roster may already hold the largest ID (another program wrote it): that person is still
    // found by it, and new entries take free IDs below.
    TPerson* big = People().AddItem(std::numeric_limits<int>::max());
    big->SetNames("Big", "Ben", "");
    // Row 2 finds Big Ben by the largest int and reports nothing; his own address stays empty
    // while a household Big is made for him. Row 3 is refused as too large, row 5 for its NewID,
    // and row 6 because its ID exceeds int and so is not a number; Olga gets a household named
    // Other.
    EXPECT_TRUE(Import("ID,FamilyName,PreferredName,AddressLine1,NewID\n"
                       "2147483647,Big,Ben,1 Tower Road,\n"
                       "2147483646,Max,Int,2 High Street,\n"
                       "0,Other,Olga,3 Low Street,\n"
                       "5,Five,Fay,4 Mill Lane,2147483640\n"
                       "2147483648,Past,Pat,5 Far Away,\n",
                       true));
    ASSERT_EQ(ui.shown.size(), 1u);
    const QString text = ui.shown[0].text;
    for (const char* line : {"Line 3: ID 2147483646 is too large", "Line 5: NewID 2147483640",
                             "Line 6: ID \"2147483648\" is not a number"})
        EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
    EXPECT_FALSE(text.contains("Line 2")) << text.toStdString();

    EXPECT_EQ(Names(), QStringList({"Big", "Big, Ben", "Other", "Other, Olga"}));
    EXPECT_EQ(People().FindIndex(std::numeric_limits<int>::max()), big);
    EXPECT_EQ(big->Address, QStringList());
    ASSERT_NE(big->Household(), nullptr);
    QSet<int> ids;
    for (TPerson* p : People().Items()) {
        EXPECT_GE(p->IDX, 1) << p->Name().toStdString();
        ids.insert(p->IDX);
    }
    EXPECT_EQ(ids.size(), People().Count());
}

TEST_F(PeopleImportTest, TwoFirstNamesMakeTwoPeopleInOneHousehold) {
    // With households on, "AND" in any case and "&" split the first-name cell into two people in
    // one household, which takes the address, postcode and home phone; each person keeps the work
    // phone as their own. The second Smith row has another address and so another household.
    EXPECT_TRUE(Import("FamilyName,PreferredName,AddressLine1,Postcode,HomePhone,WorkPhone\n"
                       "Smith,John AND mary,1 Church Street,TN23 1AA,01233 100,01233 999\n"
                       "Smith,Kate & Bob,9 Mill Lane,TN25 2BB,01233 200,\n",
                       true));
    TPerson* john = People().FindPerson("Smith", "John", "");
    TPerson* mary = People().FindPerson("Smith", "Mary", "");
    ASSERT_NE(john, nullptr);
    ASSERT_NE(mary, nullptr);
    TPerson* household = john->Household();
    ASSERT_NE(household, nullptr);
    EXPECT_EQ(mary->Household(), household);
    EXPECT_EQ(household->PersonType, ptHousehold);
    EXPECT_EQ(household->Address, QStringList{"1 Church Street"});
    EXPECT_EQ(household->Phone.Fixed, "01233 100");
    EXPECT_TRUE(john->Address.isEmpty());
    EXPECT_TRUE(john->Postcode.isEmpty());
    EXPECT_TRUE(john->Phone2.Fixed.isEmpty());
    EXPECT_EQ(john->Phone.Fixed, "01233 999");
    // Same family name, another address: another household.
    TPerson* kate = People().FindPerson("Smith", "Kate", "");
    ASSERT_NE(kate, nullptr);
    ASSERT_NE(kate->Household(), nullptr);
    EXPECT_NE(kate->Household(), household);
    EXPECT_EQ(kate->Household(), People().FindPerson("Smith", "Bob", "")->Household());
}

TEST_F(PeopleImportTest, IdsFindOrCreateAndZeroMatchesByName) {
    TPerson* john = Add("Smith", "John");
    const int johnID = john->IDX;
    // ID 0 matches John by name and updates his town only. ID 40 is new and created with that ID;
    // the next row finds 40 again and its NewID renumbers Mary to 41.
    EXPECT_TRUE(Import("ID,FamilyName,PreferredName,Town,NewID\n"
                       "0,Smith,John,Wye,\n"
                       "40,Jones,Mary,Ashford,\n"
                       "40,Jones,Mary,Charing,41\n"));
    EXPECT_EQ(john->IDX, johnID);
    EXPECT_EQ(john->Town, "Wye");
    EXPECT_EQ(People().Count(), 2);
    TPerson* mary = People().FindPerson("Jones", "Mary", "");
    ASSERT_NE(mary, nullptr);
    EXPECT_EQ(mary->IDX, 41);
    EXPECT_EQ(mary->Town, "Charing");
}

TEST_F(PeopleImportTest, RolesAndEventsCells) {
    TDatePattern* evening = roster.Patterns->AddItem(0);
    evening->SetName("Evening Service");
    TRole* reader = roster.Roles->AddItem(0);
    reader->SetName("Reader");
    // Roles are '|'-separated; a leading '-' disables the membership, [name] ties it to that
    // event, and an unknown role (Usher) is created. Events pair a name with an optional priority
    // number: 5 gives very high, and Vigil, unknown, is created at medium.
    EXPECT_TRUE(Import("FamilyName,PreferredName,Roles,Events\n"
                       "Smith,John,Reader|-Usher[Evening Service],Evening Service|5|Vigil\n"));
    TPerson* john = People().FindPerson("Smith", "John", "");
    ASSERT_NE(john, nullptr);

    ASSERT_EQ(reader->RoleMembers->Count(), 1);
    TRoleMember* asReader = reader->RoleMembers->At(0);
    EXPECT_EQ(asReader->Person(), john);
    EXPECT_EQ(asReader->Event(), nullptr);
    EXPECT_TRUE(asReader->Enabled);
    // A new membership gets a start date.
    EXPECT_GT(asReader->StartDate, 0);

    TRole* usher = roster.Roles->FindName("Usher");
    ASSERT_NE(usher, nullptr);
    ASSERT_EQ(usher->RoleMembers->Count(), 1);
    EXPECT_EQ(usher->RoleMembers->At(0)->Event(), evening);
    EXPECT_FALSE(usher->RoleMembers->At(0)->Enabled);
    // MemberString gives back the cell's words, each followed by '|'.
    EXPECT_EQ(reader->MemberString(john) + usher->MemberString(john),
              "Reader|-Usher[Evening Service]|");

    TDatePattern* vigil = roster.Pattern("Vigil");
    ASSERT_NE(vigil, nullptr);
    EXPECT_EQ(john->EventPriorityFor(evening), epVeryHigh);
    EXPECT_EQ(john->EventPriorityFor(vigil), epMedium);

    // An existing membership is updated, not doubled, and an empty events cell keeps the list.
    EXPECT_TRUE(Import("FamilyName,PreferredName,Roles,Events\nSmith,John,-Reader,\n"));
    EXPECT_EQ(reader->RoleMembers->Count(), 1);
    EXPECT_FALSE(reader->RoleMembers->At(0)->Enabled);
    EXPECT_EQ(john->Events.size(), 2u);
}

TEST_F(PeopleImportTest, MissingFileIsAnError) {
    EXPECT_FALSE(People().ImportDelimited(dir.filePath("none.csv"), false, false, true, "0;1;"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "Unable to open import file \"" + dir.filePath("none.csv") + "\"");
}

class PeopleExportTest : public PeopleImportTest {
protected:
    // A household with address, town, email and phones; John as its father member with his own
    // phones and a Parish value; and Mary living alone, disabled, with two address lines and a
    // second phone. John reads for all events and serves Usher/Door only for the evening service,
    // disabled; Mary attends that service at high priority.
    void SetUp() override {
        PeopleImportTest::SetUp();
        roster.UserDefinedFields = "Parish;";
        household = Add("Smith", "", ptHousehold);
        household->Address << "1 Church Street";
        household->Town = "Wye";
        household->Email = "smiths@example.org";
        household->Phone = {"01233 100", "01233 101", "07700 100", false};
        john = Add("Smith", "John");
        john->SetHousehold(household);
        john->HouseholdStatus = fsFather;
        john->Phone = {"01233 999", "", "07700 999", false};
        john->SetUserField("Parish", "St Mary");
        single = Add("Jones", "Mary");
        single->Address << "2 Mill Lane"
                        << "Flat 3";
        single->Email = "mary@example.org";
        single->Phone2 = {"01233 300", "", "07700 300", false};
        single->Enabled = false;
        evening = roster.Patterns->AddItem(0);
        evening->SetName("Evening Service");
        reader = roster.Roles->AddItem(0);
        reader->SetName("Reader");
        reader->AddMember(john, nullptr);
        usher = roster.Roles->AddItem(0);
        usher->SetName("Usher/Door");
        usher->AddMember(john, evening)->Enabled = false;
        single->AddEvent(evening, epHigh);
    }

    // Every column index 0 to 28, each followed by ';'.
    static QString AllColumns() {
        QString columns;
        for (int i = 0; i <= 28; ++i)
            columns += QString::number(i) + u';';
        return columns;
    }

    TPerson* household = nullptr;
    TPerson* john = nullptr;
    TPerson* single = nullptr;
    TDatePattern* evening = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
};

TEST_F(PeopleExportTest, ExportCellsFollowTheChosenColumns) {
    // Text cells are quoted. John's row takes the household's email, phone and mobile in columns
    // 15, 16 and 20, with his own numbers in 17 and 21, and his Parish value in 28, after the
    // standard columns.
    EXPECT_EQ(john->AsExportText("\t", "2;1;22;14;15;16;17;20;21;28;"),
              "\"John\"\t\"Smith\"\t\"Reader|-Usher/Door[Evening Service]\"\t\"\"\t"
              "\"smiths@example.org\"\t\"01233 100\"\t\"01233 999\"\t\"07700 100\"\t"
              "\"07700 999\"\t\"St Mary\"");
    // Numbers are unquoted; a household shows -1 for its own household ID.
    EXPECT_EQ(household->AsExportText(",", "0;5;7;14;15;16;17;18;19;"),
              QString::number(household->IDX) + ",-1,1,\"smiths@example.org\",\"\","
                                                "\"01233 100\",\"\",\"01233 101\",\"\"");
    // Mary's two address lines fill columns 9 and 10, her second phone set fills 16 and 20, her
    // event cell is written "Evening Service|4" for high priority, and column 26 is written
    // unquoted as <Not Specified>.
    EXPECT_EQ(single->AsExportText(",", "9;10;15;16;17;20;21;23;27;26;"),
              "\"2 Mill Lane\",\"Flat 3\",\"mary@example.org\",\"01233 300\",\"\","
              "\"07700 300\",\"\",\"Evening Service|4\",\"F\",<Not Specified>");
    // The user field title comes last in the header.
    EXPECT_EQ(People().DelimitedFieldNames(",").split(',').last(), "\"Parish\"");
}

TEST_F(PeopleExportTest, DelimitedLineTakesTheHouseholdAddress) {
    // The full delimited line puts the household's address, town, email and phones in John's row,
    // and his roles cell ends with '|'.
    EXPECT_EQ(john->AsDelimitedText(","),
              QString::number(john->IDX) + ",\"Smith\",\"John\",\"\",\"\"," +
                  QString::number(household->IDX) +
                  ",2,0,\"\",\"1 Church Street\",\"\",\"Wye\",\"\",\"\",\"\","
                  "\"smiths@example.org\",\"01233 100\",\"01233 999\",\"01233 101\",\"\","
                  "\"07700 100\",\"07700 999\",\"Reader|-Usher/Door[Evening Service]|\",\"\"");
    // With only one household, the household listing equals its single line.
    EXPECT_EQ(People().AsCDFText(",", ptHousehold, nullptr), household->AsDelimitedText(","));
}

TEST_F(PeopleExportTest, ExportWritesOneFileAndOnePerRole) {
    roster.ExportPeopleFile = dir.filePath("out/people.csv");
    QDir().mkpath(dir.filePath("out"));
    roster.ExportColumns = "1;2;22;";
    roster.ExportColumnTitles = "\"FamilyName\"\t\"PreferredName\"\t\"Roles\"";
    roster.ExportHouseholds = true;
    roster.FilePerRole = true;
    // The export keeps the given file name and extension, and with FilePerRole also writes, beside
    // it, one file per role listing its members; '/' in Usher/Door becomes a space in the file
    // name. With households exported, the household's own row appears between Jones and Smith,
    // John.
    ASSERT_TRUE(People().ExportDelimited("\t"));
    EXPECT_FALSE(QFile::exists(dir.filePath("out/people.txt")));
    EXPECT_EQ(SplitLines(QString::fromUtf8(ReadAll(dir.filePath("out/people.csv")))),
              QStringList({roster.ExportColumnTitles, "\"Jones\"\t\"Mary\"\t\"\"",
                           "\"Smith\"\t\"\"\t\"\"",
                           "\"Smith\"\t\"John\"\t\"Reader|-Usher/Door[Evening Service]\""}));
    EXPECT_EQ(SplitLines(QString::fromUtf8(ReadAll(dir.filePath("out/people Usher Door.csv")))),
              QStringList({roster.ExportColumnTitles,
                           "\"Smith\"\t\"John\"\t\"Reader|-Usher/Door[Evening Service]\""}));

    roster.ExportPeopleFile = dir.filePath("missing/people.csv");
    EXPECT_FALSE(People().ExportDelimited("\t"));
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, "The file cannot be opened. It may already be open");
}

TEST_F(PeopleExportTest, ExportedFileImportsIntoAnEmptyRoster) {
    // Adds what the export must carry back: a three-day absence, a town with quotes and a comma, a
    // usage target and a 48-hour break.
    TDatePattern* absences = roster.Absences->AddItem(0);
    TDateSpec* away = absences->DateSpecs.AddItem(0);
    away->Interval = riAdhoc;
    away->StartingAt = Day(2027, 2, 14);
    away->DurationHours = 24 * 3;
    single->MyAbsences = absences;
    single->Town = "Wye \"Upper\", Kent";
    TUsageTarget target;
    target.FixedUsage = 2;
    target.UsagePeriod = {1, ptMonth};
    target.UsageType = utMaxAnyPeriod;
    ASSERT_TRUE(john->AddUsageTarget(target.AsString()));
    john->SetEnforcedBreakHrs(48);

    roster.ExportPeopleFile = dir.filePath("people.csv");
    roster.ExportHouseholds = true;
    roster.ExportColumns = AllColumns();
    // Standard titles up to but not including NewID, then the user field, each quoted.
    QStringList titles = PeopleColumnTitles().mid(0, icNewID);
    titles << "Parish";
    for (QString& t : titles)
        t = Quoted(t);
    roster.ExportColumnTitles = titles.join('\t');
    ASSERT_TRUE(People().ExportDelimited("\t"));
    const QStringList before = {john->AsExportText("\t", AllColumns()),
                                single->AsExportText("\t", AllColumns()),
                                household->AsExportText("\t", AllColumns())};

    // Memberships are removed before the people, roles, absences and patterns are cleared, so the
    // import has to rebuild all of them from the file.
    for (TRole* role : {reader, usher})
        for (TPerson* p : {john, single, household})
            role->RemovePerson(p);
    People().Clear();
    roster.Roles->Clear();
    roster.Absences->Clear();
    roster.Patterns->Clear();
    const QString file = dir.filePath("people.csv");
    // deleteOld is on but the roster is empty, so nothing is asked; the re-export of each entry
    // must then match the export made before clearing.
    ASSERT_TRUE(People().ImportDelimited(file, false, true, true, TImportFile(file).ImportColumns));
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join(u'\n').toStdString();
    ASSERT_EQ(People().Count(), 3);
    TPerson* john2 = People().FindPerson("Smith", "John", "");
    TPerson* mary2 = People().FindPerson("Jones", "Mary", "");
    TPerson* household2 = People().FindPerson("Smith", "", "");
    ASSERT_TRUE(john2 && mary2 && household2);
    EXPECT_EQ(john2->Household(), household2);
    EXPECT_EQ(QStringList({john2->AsExportText("\t", AllColumns()),
                           mary2->AsExportText("\t", AllColumns()),
                           household2->AsExportText("\t", AllColumns())}),
              before);
}

// Every kind of absence rule the editors make, in the words of the export.
struct TAbsenceRuleCase {
    // make fills a fresh spec; text is the exported wording of it.
    std::function<void(TDateSpec&)> make;
    const char* text;
    // The comment read back, where the cell cannot carry it as it was.
    const char* comment = nullptr;
};

// recurring sets interval, every-X, duration and a start of 6 January 2027. The wordings show the
// rules: a 24-hour one-off is its date alone, 0.75 hours is 45 mins and 48 hours 2 days, in these
// cases the start date is written only where every-X is above 1, a start time of 20/24 of a day is
// 20:00, and in a comment a newline becomes a space and ')' becomes ']'.
std::vector<TAbsenceRuleCase> AbsenceRuleCases(TDatePattern* evening) {
    auto recurring = [](TInterval interval, int x, double hours) {
        return [=](TDateSpec& s) {
            s.Interval = interval;
            s.Every_X_Intervals = x;
            s.DurationHours = hours;
            s.StartingAt = Day(2027, 1, 6);
        };
    };
    return {
        {[](TDateSpec& s) {
             s.StartingAt = Day(2027, 2, 27);
             s.DurationHours = 24;
         },
         "2027-02-27"},
        {[](TDateSpec& s) {
             s.StartingAt = At(2027, 2, 27, 18);
             s.DurationHours = 3;
             s.Comment = "Choir; then \"dinner\" (late)\nor not";
         },
         "2027-02-27 18:00 for 3 hours (Choir; then \"dinner\" (late) or not)",
         "Choir; then \"dinner\" (late) or not"},
        {[](TDateSpec& s) {
             s.StartingAt = At(2027, 3, 1, 7, 15);
             s.DurationHours = 0.75;
             s.Comment = "odd ) bracket";
         },
         "2027-03-01 07:15 for 45 mins (odd ] bracket)", "odd ] bracket"},
        {[](TDateSpec& s) {
             s.StartingAt = Day(2027, 2, 14);
             s.SetEndDate(Day(2027, 2, 16));
             s.Comment = "Half term";
         },
         "2027-02-14 to 2027-02-16 (Half term)"},
        {[](TDateSpec& s) {
             s.StartingAt = At(2027, 3, 1, 9, 30);
             s.SetEndDate(At(2027, 3, 2, 17));
         },
         "2027-03-01 09:30 to 2027-03-02 17:00"},
        {[](TDateSpec& s) {
             s.StartingAt = Day(2027, 3, 7);
             s.DurationHours = 24;
             s.Excluded = true;
         },
         "NOT 2027-03-07"},
        {recurring(riDaily, 1, 1), "Every day for 1 hour"},
        {[&](TDateSpec& s) {
             // Captured by reference to reuse the recurring helper before adding fields.
             recurring(riDaily, 3, 2)(s);
             s.EventStartTime = 20.0 / 24;
         },
         "Every 3 days from 2027-01-06 at 20:00 for 2 hours"},
        {recurring(riEveryWeekDay, 1, 8), "Every Weekday for 8 hours"},
        {[&](TDateSpec& s) {
             recurring(riWeekly, 1, 24)(s);
             s.DayOfWeekMask = "Sun";
         },
         "Every week on Sun for 1 day"},
        {[&](TDateSpec& s) {
             recurring(riWeekly, 2, 1.5)(s);
             s.DayOfWeekMask = "MonThu";
             s.EventStartTime = 18.5 / 24;
             s.Comment = "Band";
         },
         "Every 2 weeks on MonThu from 2027-01-06 at 18:30 for 90 mins (Band)"},
        {[&](TDateSpec& s) {
             recurring(riWeekly, 1, 24)(s);
             s.DayOfWeekMask = "Wed";
             s.Excluded = true;
         },
         "NOT Every week on Wed for 1 day"},
        {[&](TDateSpec& s) {
             recurring(riDayOfMonth, 1, 24)(s);
             s.DayOfMonth = 15;
         },
         "Day 15 of every month for 1 day"},
        {[&](TDateSpec& s) {
             recurring(riDayOfMonth, 2, 48)(s);
             s.DayOfMonth = 31;
         },
         "Day 31 of every 2 months from 2027-01-06 for 2 days"},
        {[&](TDateSpec& s) {
             recurring(riWeekdayOfMonth, 1, 24)(s);
             s.WeekOfMonthMask = "13L";
             s.DayOfWeekMask = "Sun";
         },
         "1st, 3rd and Last Sun of every month for 1 day"},
        {[&](TDateSpec& s) {
             recurring(riWeekdayOfMonth, 1, 24)(s);
             s.WeekOfMonthMask = "12345";
             s.DayOfWeekMask = "Fri";
         },
         "1st, 2nd, 3rd, 4th and 5th Fri of every month for 1 day"},
        {[&](TDateSpec& s) {
             recurring(riWeekdayOfMonth, 2, 24)(s);
             s.WeekOfMonthMask = "1234L";
             s.DayOfWeekMask = "Sat";
         },
         "1st, 2nd, 3rd, 4th and Last Sat of every 2 months from 2027-01-06 for 1 day"},
        {[&](TDateSpec& s) {
             recurring(riYearly, 1, 24)(s);
             s.Month = 3;
             s.DayOfMonth = 22;
         },
         "Mar 22th for 1 day"},
        {[evening](TDateSpec& s) {
             s.Interval = riMatchEvent;
             s.SetMatchEventID(evening->IDX);
         },
         "all occurrences of Event: Evening Service"},
    };
}

TEST_F(PeopleExportTest, ExportedAbsencesOfEveryKindImportBack) {
    const std::vector<TAbsenceRuleCase> cases = AbsenceRuleCases(evening);
    // Every kind of rule goes into Mary's absence pattern in case order; each must be written as
    // its text.
    TDatePattern* absences = single->EnsureAbsences();
    QStringList texts;
    for (const TAbsenceRuleCase& c : cases) {
        c.make(*absences->DateSpecs.AddItem(0));
        texts << QString::fromUtf8(c.text);
    }
    for (int i = 0; i < absences->DateSpecs.Count(); ++i)
        EXPECT_EQ(AbsenceRuleText(*absences->DateSpecs.At(i)), texts[i]);
    // Export column numbers of ID, both names and Absences, so the exported line holds those four
    // cells.
    const QString columns = QString("%1;%2;%3;%4;")
                                .arg(int(icID))
                                .arg(int(icFamilyName))
                                .arg(int(icPreferredName))
                                .arg(int(icAbsences));
    // All rules share one cell, joined by ';', with quotes inside it doubled.
    EXPECT_EQ(single->AsExportText("\t", columns), QString::number(single->IDX) +
                                                       "\t\"Jones\"\t\"Mary\"\t\"" +
                                                       texts.join(';').replace("\"", "\"\"") + '"');

    // The rules as they were, and what each makes of the roster's period.
    struct TRule {
        TInterval interval;
        bool excluded;
        QString description;
        QString comment;
        double startTime;
        double hours;
        TDateArray dates;
    };
    // Snapshots each rule with the dates it gives over the roster's period, to compare after the
    // import.
    auto rules = [](TDatePattern* pattern) {
        std::vector<TRule> out;
        for (TDateSpec* s : pattern->DateSpecs.Items())
            out.push_back({s->Interval, s->Excluded, s->Description(false), s->Comment,
                           s->EventStartTime, s->DurationHours, s->GetDates()});
        return out;
    };
    const std::vector<TRule> before = rules(absences);

    const QString file =
        Write("people.txt", "\"ID\"\t\"FamilyName\"\t\"PreferredName\"\t\"Absences\"\r\n" +
                                single->AsExportText("\t", columns) + "\r\n");
    // The pattern is detached and destroyed, so the import must make a new one from the cell.
    single->MyAbsences = nullptr;
    roster.Absences->DestroyItem(absences);
    ASSERT_TRUE(
        People().ImportDelimited(file, false, false, true, TImportFile(file).ImportColumns));
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join(u'\n').toStdString();
    ASSERT_NE(single->MyAbsences, nullptr);
    const std::vector<TRule> after = rules(single->MyAbsences);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(texts[int(i)].toStdString());
        EXPECT_EQ(after[i].interval, before[i].interval);
        EXPECT_EQ(after[i].excluded, before[i].excluded);
        EXPECT_EQ(after[i].description, before[i].description);
        // Comments that the cell could not carry unchanged are compared with their read-back form.
        EXPECT_EQ(after[i].comment,
                  cases[i].comment ? QString::fromUtf8(cases[i].comment) : before[i].comment);
        EXPECT_NEAR(after[i].startTime, before[i].startTime, 1e-9);
        // Hours and dates are compared within small tolerances, since they are floating-point.
        EXPECT_NEAR(after[i].hours, before[i].hours, 1e-3);
        ASSERT_EQ(after[i].dates.size(), before[i].dates.size());
        for (std::size_t d = 0; d < before[i].dates.size(); ++d) {
            EXPECT_NEAR(after[i].dates[d].Date, before[i].dates[d].Date, 1e-6);
            EXPECT_NEAR(after[i].dates[d].DurationHours, before[i].dates[d].DurationHours, 1e-3);
        }
    }
}

} // namespace
