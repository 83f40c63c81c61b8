/*
 * Tests how report definitions are written as tagged lines, read back through a TReportParmsList
 * and copied, how their event list is edited, and how report kinds, date formats, selection
 * strings and the reminder definition are looked up or made. Saving goes through a TGlobalIO
 * opened for writing, whose collected Lines() are compared as text. Loading feeds lines to a fresh
 * IO, reads the opening tag and then hands the IO to the list. The fixture tests add a TRoster
 * with a known schedule period and an old-file loading state that the loader consults.
 */
#include "document/report_parms.h"

#include <QDate>
#include <QTime>
#include <functional>
#include <gtest/gtest.h>

#include "document/roster.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Lines as one text, so that a failure shows them readably.
std::string Text(const QStringList& lines) {
    return lines.join('\n').toStdString();
}

// A collection writes its own Reports element around each item, so its item lines come back one
// tab deeper than from the single-definition overload below, as the "\t\t" lines checked later
// show.
QStringList SavedLines(TrvoCollection& reports) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    reports.Save(io);
    return io.Lines();
}

// Writes only the ReportParms element itself, at top level, which is the shape kEverythingLines
// and kNewDefinitionLines have.
QStringList SavedLines(TReportParms& definition) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    definition.Save(io);
    return io.Lines();
}

// Load expects the collection's opening tag to be consumed already, so the first tag is read and
// must match the list's tag. ASSERT_ in a void helper only returns from the helper, so a failed
// load here does not stop the calling test.
void LoadLines(TReportParmsList& reports, const QStringList& lines) {
    TGlobalIO io;
    io.InitialiseFromLines(lines);
    ASSERT_TRUE(io.ReadTagField(QString()));
    ASSERT_EQ(io.XMLTag, reports.XMLTag());
    reports.Load(io);
    ASSERT_TRUE(io.Success()) << io.ErrorText().toStdString();
}

// One definition's lines inside a Reports element, indented as the collection writes them.
QStringList InReports(const QStringList& itemLines) {
    // Supplies the enclosing element that LoadLines checks against the list's tag; a bare
    // ReportParms block would fail that check.
    QStringList lines = {"<Reports>"};
    for (const QString& line : itemLines)
        lines << '\t' + line;
    lines << "</Reports>";
    return lines;
}

// With the default midnight time a date saves without a time part: Serial(2027, 4, 30) is written
// "2027-04-30", while Serial(2027, 3, 1, 10, 30) is written "2027-03-01 10:30:00".
double Serial(int y, int m, int d, int h = 0, int n = 0) {
    return EncodeSerial(QDate(y, m, d), QTime(h, n));
}

// Every field away from its default, so that every conditional line is written.
void FillEverything(TReportParms& r) {
    r.IDX = 5;
    // The angle brackets are escaped on save, giving "Choir .LT.A.GT.", and must come back
    // unescaped.
    r.SetName("Choir <A>");
    r.Enabled = false;
    r.ReportType = rtDistributionSummary;
    r.PaperType = 8;
    r.Orientation = 1;
    // muInches is written as 0, while a fresh definition writes 1.
    r.MarginUnits = muInches;
    // Margins are stored times 1000 as integers: 1.27 becomes 1270 and 2 becomes 2000.
    r.PageMarginTop = 1.27;
    r.PageMarginBottom = 0.5;
    r.PageMarginLeft = 2.01;
    r.PageMarginRight = 2;
    r.PageColumns = 2;
    r.PageRows = 10;
    r.NameFormat = nfLastnamePrefname;
    r.DateFormat = 25;
    r.MergeRecipient = 4;
    r.VerticalAxisRoles = true;
    r.HideNonScheduledEvents = true;
    r.HideNonRecipients = true;
    r.BookletStyle = true;
    r.HideEventName = true;
    r.ShowAttendanceCols = true;
    r.DefaultDates = false;
    // The font factor is stored times 100, so 0.85 becomes 85.
    r.FontExpansion = 0.85;
    r.DateFrom = Serial(2027, 3, 1, 10, 30);
    r.DateTo = Serial(2027, 4, 30);
    // -1 is kMasterCopyID, as SelectionText shows further down, so this list holds the master copy
    // and person 12.
    r.Persons = ";-1;12;";
    r.Events = ";17;7;";
    // "%3" is the RoleGroupEntry form for role group 3, kept apart from plain role 5.
    r.Roles = ";5;%3;";
    r.CopyEmailToGroup = true;
    r.CombineEventsForEachDay = true;
    r.HideBirthdates = true;
    r.ShowContactList = true;
    r.Filter = "Age > 18";
    r.ReportMeasure = rmCost;
    r.EmailSubject = "Rota <May>";
    r.SMSText = "See you";
    r.MaxTableCols = 12;
    // Each body line gets its own Bodyline tag, the empty one included, so blank lines survive a
    // round trip.
    r.EmailBody = QStringList({"Dear [Fullname],", "", "<b>Thanks</b>"});
    r.Template = QStringList({"[Fullname]", "[Address]"});
    r.Fields = ";Fullname;Custom_Shoe size;";
    r.SetLoginUserID(12);
}

// The tag order here is the order Save writes; moving a field in Save breaks this comparison even
// if every value is still correct. Tags such as Enabled, ShowAttendanceCols, CopyEmailToGroup,
// Filter, LoginUser and the body and template lines appear only because their fields are away from
// default.
const QStringList kEverythingLines = {
    "<ReportParms ID=\"5\">",
    "\t<Enabled>F</Enabled>",
    "\t<Name>Choir .LT.A.GT.</Name>",
    "\t<ReportType>15</ReportType>",
    "\t<PaperType>8</PaperType>",
    "\t<Orientation>1</Orientation>",
    "\t<MarginUnits>0</MarginUnits>",
    "\t<MarginTop>1270</MarginTop>",
    "\t<MarginBottom>500</MarginBottom>",
    "\t<MarginLeft>2010</MarginLeft>",
    "\t<MarginRight>2000</MarginRight>",
    "\t<PageColumns>2</PageColumns>",
    "\t<PageRows>10</PageRows>",
    "\t<NameFormat>2</NameFormat>",
    "\t<DateFormat>25</DateFormat>",
    "\t<MergeRecipient>4</MergeRecipient>",
    "\t<VerticalAxisRoles>T</VerticalAxisRoles>",
    "\t<HideNonScheduledEvents>T</HideNonScheduledEvents>",
    "\t<HideNonRecipients>T</HideNonRecipients>",
    "\t<BookletStyle>T</BookletStyle>",
    "\t<HideEventName>T</HideEventName>",
    "\t<ShowAttendanceCols>T</ShowAttendanceCols>",
    "\t<DefaultDates>F</DefaultDates>",
    "\t<FontExpansion>85</FontExpansion>",
    "\t<DateFrom>2027-03-01 10:30:00</DateFrom>",
    "\t<DateTo>2027-04-30</DateTo>",
    "\t<Persons>;-1;12;</Persons>",
    "\t<Events>;17;7;</Events>",
    "\t<Roles>;5;%3;</Roles>",
    "\t<CopyEmailToGroup>T</CopyEmailToGroup>",
    "\t<CombineEventsForEachDay>T</CombineEventsForEachDay>",
    "\t<HideBirthdates>T</HideBirthdates>",
    "\t<ShowContactList>T</ShowContactList>",
    "\t<Filter>Age .GT. 18</Filter>",
    "\t<ReportMeasure>3</ReportMeasure>",
    "\t<Subject>Rota .LT.May.GT.</Subject>",
    "\t<SMSText>See you</SMSText>",
    "\t<MaxTableCols>12</MaxTableCols>",
    "\t<Bodyline>Dear [Fullname],</Bodyline>",
    "\t<Bodyline></Bodyline>",
    "\t<Bodyline>.LT.b.GT.Thanks.LT./b.GT.</Bodyline>",
    "\t<Template>[Fullname]</Template>",
    "\t<Template>[Address]</Template>",
    "\t<Fields>;Fullname;Custom_Shoe size;</Fields>",
    "\t<LoginUser>12</LoginUser>",
    "</ReportParms>",
};

// Defaults as written: ID 0, MarginUnits 1, margins of 1.0 as 1000, a font factor of 1.0 as 100,
// DefaultDates true and zero dates as "0000-00-00". The tags from Name to Roles are written
// whatever their value; the rest are left out at default.
const QStringList kNewDefinitionLines = {
    "<ReportParms ID=\"0\">",
    "\t<Name></Name>",
    "\t<ReportType>0</ReportType>",
    "\t<PaperType>0</PaperType>",
    "\t<Orientation>0</Orientation>",
    "\t<MarginUnits>1</MarginUnits>",
    "\t<MarginTop>1000</MarginTop>",
    "\t<MarginBottom>1000</MarginBottom>",
    "\t<MarginLeft>1000</MarginLeft>",
    "\t<MarginRight>1000</MarginRight>",
    "\t<PageColumns>0</PageColumns>",
    "\t<PageRows>0</PageRows>",
    "\t<NameFormat>0</NameFormat>",
    "\t<DateFormat>0</DateFormat>",
    "\t<MergeRecipient>0</MergeRecipient>",
    "\t<VerticalAxisRoles>F</VerticalAxisRoles>",
    "\t<HideNonScheduledEvents>F</HideNonScheduledEvents>",
    "\t<HideNonRecipients>F</HideNonRecipients>",
    "\t<BookletStyle>F</BookletStyle>",
    "\t<HideEventName>F</HideEventName>",
    "\t<DefaultDates>T</DefaultDates>",
    "\t<FontExpansion>100</FontExpansion>",
    "\t<DateFrom>0000-00-00</DateFrom>",
    "\t<DateTo>0000-00-00</DateTo>",
    "\t<Persons></Persons>",
    "\t<Events></Events>",
    "\t<Roles></Roles>",
    "</ReportParms>",
};

// A document with a known schedule period, optionally in the middle of loading an old file.
class ReportParmsWithRosterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The schedule runs from 1 January to 30 June 2027, the period that default-titled
        // definitions take on load in the title test below.
        fRoster = std::make_unique<TRoster>();
        fRoster->SetStartDate(Serial(2027, 1, 1));
        fRoster->SetEndDate(Serial(2027, 6, 30));
    }

    TScopedConfig fConfig;
    // Tests set Loading and OldVersion on this roster around a load to imitate reading a file of
    // an older format.
    std::unique_ptr<TRoster> fRoster;
};

} // namespace

TEST(ReportParmsStorage, WritesEveryTagInOrder) {
    TReportParms everything;
    FillEverything(everything);
    EXPECT_EQ(Text(SavedLines(everything)), Text(kEverythingLines));

    TReportParms fresh;
    // A fresh definition shows which lines are written unconditionally.
    EXPECT_EQ(Text(SavedLines(fresh)), Text(kNewDefinitionLines));
}

TEST(ReportParmsStorage, ReadsBackEveryTagToIdenticalLines) {
    // These round trips run without any loaded document, so nothing the loader looks up in a
    // roster can alter the definitions between writing and reading.
    ASSERT_EQ(CurrentRoster, nullptr);
    const std::function<void(TReportParms&)> variants[] = {
        [](TReportParms&) {},
        FillEverything,
        [](TReportParms& r) {
            r.IDX = 2;
            r.SetName("Calendar View");
            r.ReportType = rtCalendar;
            // A calendar read without a HideEventName line hides event names, so this checks that
            // an explicit false is written and honoured.
            r.HideEventName = false;
            r.MaxTableCols = 7;
            r.ReportMeasure = rmHours;
            r.Fields = ";";
            // An odd-length list is not a doubled copy, so the loader's repeat removal must leave
            // all three lines.
            r.EmailBody = QStringList({"a", "b", "a"});
        },
        [](TReportParms& r) {
            r.IDX = 3;
            r.SetName("Reminders");
            r.ReportType = rtReminder;
            // Extreme scaled values: 0.001 is stored as 1 and 12.345 as 12345, and the factor 0.29
            // as 29.
            r.PageMarginTop = 0.001;
            r.PageMarginBottom = 12.345;
            r.FontExpansion = 0.29;
            r.MaxTableCols = 1;
            // Selection keywords in place of id lists must pass through unchanged.
            r.Persons = "ONROSTER";
            r.Roles = "ALL";
            r.Events = ";";
        },
    };
    for (const auto& fill : variants) {
        TReportParmsList written;
        fill(*written.AddItem(0));
        const QStringList lines = SavedLines(written);
        SCOPED_TRACE(lines.join('\n').toStdString());
        TReportParmsList read;
        LoadLines(read, lines);
        ASSERT_EQ(read.Count(), 1);
        // Comparing the re-saved text rather than fields makes any lost, reordered or altered
        // value show as a line difference.
        EXPECT_EQ(Text(SavedLines(read)), Text(lines));
    }
}

// Stored integers must turn back into the same doubles: 1270 reads as 1.27 and 85 as 0.85, within
// EXPECT_DOUBLE_EQ's tolerance, and the escaped texts read back with their brackets.
TEST(ReportParmsStorage, ScaledValuesReadBackAsTheirDecimals) {
    TReportParmsList written;
    FillEverything(*written.AddItem(0));
    TReportParmsList read;
    LoadLines(read, SavedLines(written));
    const TReportParms* r = read.At(0);
    EXPECT_DOUBLE_EQ(r->PageMarginTop, 1.27);
    EXPECT_DOUBLE_EQ(r->PageMarginLeft, 2.01);
    EXPECT_DOUBLE_EQ(r->FontExpansion, 0.85);
    EXPECT_EQ(r->Name(), QStringLiteral("Choir <A>"));
    EXPECT_EQ(r->EmailSubject, QStringLiteral("Rota <May>"));
    EXPECT_EQ(r->EmailBody, QStringList({"Dear [Fullname],", "", "<b>Thanks</b>"}));
    EXPECT_EQ(r->Filter, QStringLiteral("Age > 18"));
    EXPECT_EQ(r->LoginUserID(), 12);
    EXPECT_TRUE(r->HasLoginUser());
    EXPECT_FALSE(r->Enabled);
}

// Each case changes one field; an empty line means the output must equal a fresh definition's,
// proving the field is left out.
TEST(ReportParmsStorage, ConditionalLinesFollowTheirValues) {
    struct TCase {
        const char* name;
        std::function<void(TReportParms&)> set;
        QString line; // empty: the field writes nothing
    };
    const TCase cases[] = {
        {"one column limit", [](TReportParms& r) { r.MaxTableCols = 1; }, ""},
        {"two column limit", [](TReportParms& r) { r.MaxTableCols = 2; },
         "<MaxTableCols>2</MaxTableCols>"},
        {"no fields", [](TReportParms& r) { r.Fields = ";"; }, ""},
        {"one field", [](TReportParms& r) { r.Fields = ";Address;"; },
         "<Fields>;Address;</Fields>"},
        {"targets", [](TReportParms& r) { r.ReportMeasure = rmTarget; },
         "<ReportMeasure>2</ReportMeasure>"},
        {"owner", [](TReportParms& r) { r.SetLoginUserID(-3); }, "<LoginUser>-3</LoginUser>"},
        {"margin rounded down", [](TReportParms& r) { r.PageMarginRight = 0.9999; },
         "<MarginRight>999</MarginRight>"},
        {"font factor rounded down", [](TReportParms& r) { r.FontExpansion = 0.807; },
         "<FontExpansion>80</FontExpansion>"},
    };
    TReportParms fresh;
    const QStringList plain = SavedLines(fresh);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReportParms r;
        c.set(r);
        QStringList lines = SavedLines(r);
        if (c.line.isEmpty()) {
            // Comparing the whole list, not just a missing tag, also proves no other line changed.
            EXPECT_EQ(lines, plain);
        } else {
            // The leading tab is the one level a lone definition indents its fields.
            EXPECT_TRUE(lines.contains('\t' + c.line)) << lines.join('\n').toStdString();
        }
    }
}

// HorizontalDates is accepted as the earlier name of VerticalAxisRoles, and the unknown
// SomethingNew tag is skipped, since LoadLines still requires the load to succeed.
TEST(ReportParmsStorage, ReadsOlderTagsAndIgnoresUnknownOnes) {
    TReportParmsList reports;
    LoadLines(reports, InReports({"<ReportParms ID=\"4\">", "\t<Name>Old</Name>",
                                  "\t<HorizontalDates>T</HorizontalDates>",
                                  "\t<SomethingNew>1</SomethingNew>", "</ReportParms>"}));
    ASSERT_EQ(reports.Count(), 1);
    const TReportParms* r = reports.At(0);
    EXPECT_TRUE(r->VerticalAxisRoles);
    EXPECT_TRUE(r->VerticalAxisDates());
    EXPECT_EQ(r->IDX, 4);
    // Read under the current name from then on.
    EXPECT_TRUE(SavedLines(reports).contains("\t\t<VerticalAxisRoles>T</VerticalAxisRoles>"));
}

// Items 1 and 2 have type 20 and item 3 type 3; with no HideEventName line only item 1 hides,
// while item 2's explicit false is kept.
TEST(ReportParmsStorage, CalendarKindHidesEventNamesUnlessTheFileSaysOtherwise) {
    TReportParmsList reports;
    LoadLines(
        reports,
        InReports({"<ReportParms ID=\"1\">", "\t<ReportType>20</ReportType>", "</ReportParms>",
                   "<ReportParms ID=\"2\">", "\t<ReportType>20</ReportType>",
                   "\t<HideEventName>F</HideEventName>", "</ReportParms>", "<ReportParms ID=\"3\">",
                   "\t<ReportType>3</ReportType>", "</ReportParms>"}));
    EXPECT_TRUE(reports.FindIndex(1)->HideEventName);
    EXPECT_FALSE(reports.FindIndex(2)->HideEventName);
    EXPECT_FALSE(reports.FindIndex(3)->HideEventName);
}

// When the stored lines are exactly their first half repeated, only that half is kept: four lines
// Hello, Bye, Hello, Bye give two. An odd count, a case difference or a single line are kept
// whole, and body and template follow the same rule.
TEST(ReportParmsStorage, RepeatedBodyAndTemplateKeepOneCopy) {
    struct TCase {
        QStringList stored;
        QStringList kept;
    };
    const TCase cases[] = {
        {{"Hello", "Bye", "Hello", "Bye"}, {"Hello", "Bye"}},
        {{"Hello", "Bye", "Hello", "Bye", "Hello"}, {"Hello", "Bye", "Hello", "Bye", "Hello"}},
        {{"Hello", "Bye", "Hello", "bye"}, {"Hello", "Bye", "Hello", "bye"}},
        {{"Hello"}, {"Hello"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored.join('|').toStdString());
        QStringList lines = {"<ReportParms ID=\"1\">"};
        for (const QString& line : c.stored)
            lines << "\t<Bodyline>" + line + "</Bodyline>";
        for (const QString& line : c.stored)
            lines << "\t<Template>" + line + "</Template>";
        lines << "</ReportParms>";
        TReportParmsList reports;
        LoadLines(reports, InReports(lines));
        EXPECT_EQ(reports.At(0)->EmailBody, c.kept);
        EXPECT_EQ(reports.At(0)->Template, c.kept);
    }
}

// With no document, owner 4711 matches no person, yet it is kept and written back unchanged.
TEST(ReportParmsStorage, UnresolvedOwnerIsWrittenBackAsRead) {
    TReportParmsList reports;
    const QStringList lines =
        InReports({"<ReportParms ID=\"1\">", "\t<LoginUser>4711</LoginUser>", "</ReportParms>"});
    LoadLines(reports, lines);
    EXPECT_TRUE(reports.At(0)->HasLoginUser());
    EXPECT_TRUE(SavedLines(reports).contains("\t\t<LoginUser>4711</LoginUser>"));
}

// A non-numeric scaled field throws EConvertError out of Load instead of only marking the IO as
// failed, so LoadLines, which asserts success, is not used here.
TEST(ReportParmsStorage, BadNumberStopsTheLoad) {
    TReportParmsList reports;
    TGlobalIO io;
    io.InitialiseFromLines(
        InReports({"<ReportParms ID=\"1\">", "\t<MarginTop>wide</MarginTop>", "</ReportParms>"}));
    ASSERT_TRUE(io.ReadTagField(QString()));
    EXPECT_THROW(reports.Load(io), EConvertError);
}

// Version 3.5 is the boundary: at 3.4 or 3.499 the calendar item hides event names despite its
// explicit false, from 3.5 on the false is honoured, and item 2 is never affected.
TEST_F(ReportParmsWithRosterTest, CalendarOfAVersionBefore3_5AlwaysHidesEventNames) {
    const QStringList lines = InReports({"<ReportParms ID=\"1\">", "\t<ReportType>20</ReportType>",
                                         "\t<HideEventName>F</HideEventName>", "</ReportParms>",
                                         "<ReportParms ID=\"2\">", "\t<ReportType>3</ReportType>",
                                         "\t<HideEventName>F</HideEventName>", "</ReportParms>"});
    struct TCase {
        double version;
        bool calendarHides;
    };
    for (const TCase c :
         {TCase{3.4, true}, TCase{3.499, true}, TCase{3.5, false}, TCase{4.009, false}}) {
        SCOPED_TRACE(c.version);
        // Loading is set only around the load and cleared straight after, so the old-version rule
        // does not leak into the next case.
        fRoster->Loading = true;
        fRoster->OldVersion = c.version;
        TReportParmsList reports;
        LoadLines(reports, lines);
        fRoster->Loading = false;
        EXPECT_EQ(reports.FindIndex(1)->HideEventName, c.calendarHides);
        EXPECT_FALSE(reports.FindIndex(2)->HideEventName);
    }
}

// Every item stores a May 2026 period. Items 1 and 3 carry the title that matches their stored
// type and take the schedule's January to June 2027 period; item 2's title names another kind and
// item 4 has its own name, so both keep the stored dates. The two older titles are renamed either
// way.
TEST_F(ReportParmsWithRosterTest, OldTitlesAreRenamedAndDefaultTitlesTakeTheSchedulePeriod) {
    const QString from = DateText(Serial(2026, 5, 1));
    const QString to = DateText(Serial(2026, 5, 31));
    auto item = [&](int id, const QString& name, int type) {
        return QStringList({QStringLiteral("<ReportParms ID=\"%1\">").arg(id),
                            "\t<Name>" + name + "</Name>",
                            QStringLiteral("\t<ReportType>%1</ReportType>").arg(type),
                            "\t<DateFrom>" + from + "</DateFrom>", "\t<DateTo>" + to + "</DateTo>",
                            "</ReportParms>"});
    };
    TReportParmsList reports;
    LoadLines(
        reports,
        InReports(item(1, "Master Roster", rtMaster) + item(2, "Individual Roster", rtMaster) +
                  item(3, "Role Inventory", rtRoleInventory) + item(4, "Sunday rota", rtMaster)));
    struct TExpected {
        int id;
        QString name;
        bool rosterPeriod;
    };
    for (const TExpected& e :
         {TExpected{1, "Master Schedule", true}, TExpected{2, "Individual Schedule", false},
          TExpected{3, "Role Inventory", true}, TExpected{4, "Sunday rota", false}}) {
        SCOPED_TRACE(e.id);
        const TReportParms* r = reports.FindIndex(e.id);
        EXPECT_EQ(r->Name(), e.name);
        EXPECT_DOUBLE_EQ(r->DateFrom, e.rosterPeriod ? Serial(2027, 1, 1) : Serial(2026, 5, 1));
        EXPECT_DOUBLE_EQ(r->DateTo, e.rosterPeriod ? Serial(2027, 6, 30) : Serial(2026, 5, 31));
    }
}

// The target's own font factor, recipient hiding, booklet style, event name hiding, SMS text and
// owner survive the copy; every other field comes from the source, so the expected definition is
// FillEverything with those values set back.
TEST(ReportParmsAssign, CopiesTheReportButNotThePresentation) {
    TReportParms source;
    FillEverything(source);
    TReportParms target;
    target.SMSText = "keep me";
    target.SetLoginUserID(3);
    target.AssignFrom(&source);

    TReportParms expected;
    FillEverything(expected);
    expected.FontExpansion = 1.0;
    expected.HideNonRecipients = false;
    expected.BookletStyle = false;
    expected.HideEventName = false;
    expected.SMSText = "keep me";
    expected.SetLoginUserID(3);
    EXPECT_EQ(Text(SavedLines(target)), Text(SavedLines(expected)));
}

// Entries are removed whole between semicolons: removing 7 from ";17;7;" gives ";17;", ";77;" is
// untouched, only one of two 7 entries goes, a list without a leading separator keeps its shape,
// and an absent id changes nothing.
TEST(ReportParmsEvents, RemoveEventKeepsTheListShape) {
    struct TCase {
        QString events;
        int id;
        QString after;
    };
    const TCase cases[] = {
        {";17;7;", 7, ";17;"}, {";17;7;", 17, ";7;"}, {"7;17;", 7, "17;"},     {";17;", 1, ";17;"},
        {";7;7;", 7, ";7;"},   {";", 7, ";"},         {";-1;12;", -1, ";12;"}, {";77;", 7, ";77;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.events.toStdString() + " - " + std::to_string(c.id));
        TReportParms r;
        r.Events = c.events;
        r.RemoveEvent(c.id);
        EXPECT_EQ(r.Events, c.after);
    }
}

// Titles and kinds must match both ways for every kind; an out-of-range kind has an empty title.
// Title lookup ignores surrounding spaces but not case, and an unknown title falls back to
// rtIndividual.
TEST(ReportParmsKinds, TitlesMapBothWays) {
    EXPECT_EQ(ReportTypeTitle(rtIndividual), QStringLiteral("Individual Schedule"));
    EXPECT_EQ(ReportTypeTitle(rtActivity), QStringLiteral("Attendance"));
    EXPECT_EQ(ReportTypeTitle(rtSatisfiedPrefs), QStringLiteral("Association satisfaction"));
    EXPECT_EQ(ReportTypeTitle(rtAbsenceSummary), QStringLiteral("Absence Summary"));
    EXPECT_EQ(ReportTypeTitle(static_cast<TReportType>(24)), QString());
    for (int i = 0; i < kReportTypeCount; ++i) {
        const auto type = static_cast<TReportType>(i);
        EXPECT_EQ(ReportTypeFromTitle(ReportTypeTitle(type)), type) << i;
    }
    EXPECT_EQ(ReportTypeFromTitle("  Master Schedule II "), rtMasterII);
    EXPECT_EQ(ReportTypeFromTitle("master schedule"), rtIndividual);
    EXPECT_EQ(ReportTypeFromTitle("Sunday rota"), rtIndividual);
    EXPECT_EQ(MarginUnitsCaption(muInches), QStringLiteral("Inches"));
    EXPECT_EQ(MarginUnitsCaption(muCentimeters), QStringLiteral("Centimeters"));
}

// The separator argument joins a date part to a time part: entry 9 with '|' gives
// "mmm-dd-yyyy|h:mmam/pm". Entry 23 has no format string, and 26 and -1, outside the 26 entries,
// give empty text.
TEST(ReportParmsKinds, DateFormatEntriesBecomeFormatStrings) {
    ASSERT_EQ(ReportDateFormats().size(), 26);
    const QChar cell(1);
    EXPECT_EQ(ReportDateFormatString(2, cell),
              QStringLiteral("dd-mmm-yy") + cell + QStringLiteral("ddd h:mmam/pm"));
    EXPECT_EQ(ReportDateFormatString(9, '|'), QStringLiteral("mmm-dd-yyyy|h:mmam/pm"));
    EXPECT_EQ(ReportDateFormatString(18, cell), QStringLiteral("dd-mm"));
    EXPECT_EQ(ReportDateFormatString(23, cell), QString());
    EXPECT_EQ(ReportDateFormatString(25, cell), QStringLiteral("dd ddd"));
    EXPECT_EQ(ReportDateFormatString(26, cell), QString());
    EXPECT_EQ(ReportDateFormatString(-1, cell), QString());
}

// Selection strings are wrapped in semicolons, with ";" for an empty list, and lookup matches only
// whole entries: 5 is not found in ";15;", and role 3 is not the same entry as role group 3. The
// select-all keyword holds no ids.
TEST(ReportParmsSelections, EntriesAreFoundOnlyWhole) {
    EXPECT_EQ(SelectionText(QList<int>{kMasterCopyID, 12}), QStringLiteral(";-1;12;"));
    EXPECT_EQ(SelectionText(QList<int>{}), QStringLiteral(";"));
    const QString roles = SelectionText(QStringList{"5", RoleGroupEntry(3)});
    EXPECT_EQ(roles, QStringLiteral(";5;%3;"));
    EXPECT_TRUE(SelectionHas(roles, 5));
    EXPECT_TRUE(SelectionHas(roles, RoleGroupEntry(3)));
    EXPECT_FALSE(SelectionHas(roles, 3));
    EXPECT_FALSE(SelectionHas(roles, RoleGroupEntry(5)));
    EXPECT_FALSE(SelectionHas(";15;", 5));
    EXPECT_FALSE(SelectionHas(kSelectAll, 1));
    EXPECT_TRUE(SelectionHas(";Fullname;Address;", QStringLiteral("Address")));
}

// The definition named "reminders" is matched regardless of case and turned into the reminder
// kind, keeping its own subject and body instead of the texts passed in; the other definition
// keeps its kind.
TEST(ReportParmsReminders, ExistingDefinitionBecomesTheReminderDefinition) {
    TReportParmsList reports;
    TReportParms* other = reports.AddItem(2);
    other->SetName("Sunday rota");
    TReportParms* existing = reports.AddItem(4);
    existing->SetName("reminders");
    existing->ReportType = rtMaster;
    existing->EmailSubject = "Kept";
    existing->EmailBody = QStringList({"kept"});

    TReportParms* found = EnsureReminderDefinition(reports, "Old subject", {"old"});
    EXPECT_EQ(found, existing);
    EXPECT_EQ(reports.Count(), 2);
    EXPECT_EQ(found->ReportType, rtReminder);
    EXPECT_EQ(found->EmailSubject, QStringLiteral("Kept"));
    EXPECT_EQ(found->EmailBody, QStringList({"kept"}));
    EXPECT_EQ(other->ReportType, rtIndividual);
}

// With no reminder definition, a new one is added with the next id after the highest, 999 giving
// 1000, and takes the passed subject and body. A second call finds it and adds nothing, whatever
// texts it is given.
TEST(ReportParmsReminders, MissingDefinitionIsMadeFromTheOldReminderText) {
    TReportParmsList reports;
    reports.AddItem(3)->SetName("Sunday rota");
    reports.AddItem(999)->SetName("Hard copy");

    TReportParms* made =
        EnsureReminderDefinition(reports, "Your turn on [Date]", {"Dear [Name],", "", "See you"});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reports.Count(), 3);
    EXPECT_EQ(made->IDX, 1000);
    EXPECT_EQ(made->Name(), QStringLiteral("Reminders"));
    EXPECT_EQ(made->ReportType, rtReminder);
    EXPECT_EQ(made->EmailSubject, QStringLiteral("Your turn on [Date]"));
    EXPECT_EQ(made->EmailBody, QStringList({"Dear [Name],", "", "See you"}));
    EXPECT_EQ(EnsureReminderDefinition(reports, "", {}), made);
    EXPECT_EQ(reports.Count(), 3);
}
