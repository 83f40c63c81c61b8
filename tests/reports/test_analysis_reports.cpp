/*
 * Tests the analysis reports against the hand count in the fixture's comment: role and event
 * distributions, the distribution summary, attendance, absences and association satisfaction.
 * Analysis stores a definition over 1-4 June for both events and all persons with a chosen
 * measure. Run builds it, and Grid reads the run's report table row by row so a whole table can be
 * compared as one string list. Several tests rerun the same definition after changing its measure,
 * axis or roles; each Run replaces the previous run and selection.
 */
#include "domain/association.h"
#include "domain/date_rule.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/date_format.h"
#include "tests/reports/schedule_fixture.h"

namespace {

// Three people, two roles, Mass on 1-4 June and one two-hour Vigil, counted by hand:
//   Ann: Reader at Mass 1 and 2, Usher at Mass 3 and at the Vigil of 1 June (2 hours)
//   Bob: Usher at Mass 1;  Cat: Reader at Mass 4, and at Mass 5 (outside the period)
// Ann is a member of both roles, Bob of the Usher only, Cat of the Reader only.
class AnalysisReportTest : public ScheduleReportFixture {
protected:
    void SetUp() override {
        ScheduleReportFixture::SetUp();
        for (TPerson* p : {ann, cat})
            reader->AddMember(p, nullptr);
        for (TPerson* p : {ann, bob})
            usher->AddMember(p, nullptr);
        Serve(ann, reader, 1);
        Serve(ann, reader, 2);
        Serve(ann, usher, 3);
        Slot(usher, At(2024, 6, 1, 18), vigil, 2)->AddOccupant(ann);
        Serve(bob, usher, 1);
        Serve(cat, reader, 4);
        // Cat's Mass on 5 June lies past DateTo, so it must stay out of every count below.
        Serve(cat, reader, 5);
    }

    // Definition stops on 3 June and takes only the Mass, so the period is widened to 4 June and
    // the Vigil is added to take in Ann's Vigil turn. The title comes from ReportTypeTitle so the
    // heading checks can match it.
    TReportParms* Analysis(TReportType kind, TReportMeasure measure = rmCount) {
        TReportParms* d = Definition(kind, ReportTypeTitle(kind));
        d->DateTo = Day(2024, 6, 4);
        d->Events = Ids({mass->IDX, vigil->IDX});
        d->Persons = kSelectAll;
        d->ReportMeasure = measure;
        return d;
    }

    // The table as rows of cells joined by "|", headings included.
    QStringList Grid() const {
        // Cell takes the column first and then the row.
        const TStringGrid& t = run->Report().Table;
        QStringList rows;
        for (int r = 0; r < t.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t.ColCount(); ++c)
                cells << t.Cell(c, r);
            rows << cells.join('|');
        }
        return rows;
    }
};

TEST_F(AnalysisReportTest, RoleDistributionPutsTheBusiestFirstAndMarksNonMembers) {
    TReportParms* d = Analysis(rtRoleDistribution);
    ASSERT_TRUE(Run(*d));
    // Ann is a Reader at Mass 1 and 2 and an Usher at Mass 3 and the Vigil, giving 2 and 2. "N/A"
    // marks a role the person is not a member of.
    EXPECT_EQ(Grid(), (QStringList{"|Reader|Usher|Total", "Ann Smith|2|2|4", "Bob Smith|N/A|1|1",
                                   "Cat Jones|1|N/A|1"}));
    EXPECT_TRUE(Text(preview.PDFFile())
                    .simplified()
                    .contains("Role Distribution: Counts from 1 Jun 2024 to 4 Jun 2024"))
        << Text(preview.PDFFile()).toStdString();

    // In hours, Ann's Reader column is 2 one-hour Masses, 2.00. Her Usher column is one Mass plus
    // the two-hour Vigil, 3.00, so her total is 5.00.
    d->ReportMeasure = rmHours;
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(Grid().value(1), "Ann Smith|2.00|3.00|5.00");

    // At a rate of 10 an hour, Ann's 2 and 3 hours cost $20.00 and $30.00. With roles down the
    // side, zero cells show "-" instead of "N/A".
    GlobalSettings().DefaultHourlyRate = 10;
    d->ReportMeasure = rmCost;
    d->VerticalAxisRoles = true;
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(Grid(), (QStringList{"|Ann Smith|Bob Smith|Cat Jones", "Reader|$20.00|-|$10.00",
                                   "Usher|$30.00|$10.00|-", "Total|$50.00|$10.00|$10.00"}))
        << "transposed, every cell shows the measure and nothing is 0";

    // Three a week over the 30 days of June, scaled to the 3 of the 29 days the report spans.
    TRoleMember* fixed = reader->FindMember(ann, nullptr);
    // Only Ann's Reader membership gets a fixed target, so her Usher cell shows "-" and her total
    // equals the Reader cell.
    fixed->SetUseFixedUsage(true);
    fixed->UsageTarget->FixedUsage = 3;
    fixed->UsageTarget->UsagePeriod = {1, ptWeek};
    d->ReportMeasure = rmTarget;
    d->VerticalAxisRoles = false;
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(Grid().value(1), "Ann Smith|1.33|-|1.33");
}

TEST_F(AnalysisReportTest, EventDistributionAndSummaryMatchTheHandCount) {
    ASSERT_TRUE(Run(*Analysis(rtEventDistribution)));
    // Ann has 3 Masses (Reader 1 and 2, Usher 3) and the Vigil; Bob and Cat each have one Mass in
    // the period.
    EXPECT_EQ(Grid(), (QStringList{"|Mass|Vigil|Total", "Ann Smith|3|1|4", "Bob Smith|1|-|1",
                                   "Cat Jones|1|-|1"}));

    TReportParms* d = Analysis(rtDistributionSummary);
    ASSERT_TRUE(Run(*d));
    // Summed by role: the Reader has Ann's 2 Masses and Cat's 1. The Usher has Ann's and Bob's
    // Masses plus Ann's Vigil.
    EXPECT_EQ(Grid(),
              (QStringList{"|Mass|Vigil|Total", "Reader|3|-|3", "Usher|2|1|3", "Total|5|1|6"}));
    const QString text = Text(preview.PDFFile());
    EXPECT_TRUE(text.contains("Reader")) << text.toStdString();

    // Only the Reader checked: the Usher's turns count nowhere.
    d->Roles = Ids({reader->IDX});
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(Grid(), (QStringList{"|Mass|Vigil|Total", "Reader|3|-|3", "Total|3|-|3"}));
}

TEST_F(AnalysisReportTest, AttendanceCountsActivitiesWithTheHouseholdsAndATotalRow) {
    TActivity* present = roster.Activities->AddItem(0);
    present->SetName(QStringLiteral("Present"));
    TActivity* late = roster.Activities->AddItem(0);
    late->SetName(QStringLiteral("Late"));
    // A slot is found by its date within a small tolerance, because SlotDate is a double. The
    // person is expected to already occupy that slot from SetUp.
    const auto mark = [](TRole* role, double date, TPerson* who, TActivity* activity) {
        for (TTimeSlot* slot : role->TimeSlots->Items())
            if (std::abs(slot->SlotDate() - date) < 1e-6)
                slot->FindOccupant(who)->Activity = activity;
    };
    mark(reader, At(2024, 6, 1, 10), ann, present);
    mark(reader, At(2024, 6, 2, 10), ann, late);
    mark(usher, At(2024, 6, 1, 10), bob, present);
    mark(reader, At(2024, 6, 5, 10), cat, present); // outside the period
    // The household's own turn counts for each member.
    Slot(usher, At(2024, 6, 2, 10), mass)->AddOccupant(smiths)->Activity = present;
    ASSERT_TRUE(Run(*Analysis(rtActivity)));
    // Ann counts her own Present on 1 June plus the household's turn, and her Late on 2 June. Bob
    // counts his 1 June mark plus the household's turn. The Total row sums each column.
    EXPECT_EQ(Grid(), (QStringList{"|Present|Late", "Ann Smith|2|1", "Bob Smith|2|-", "Total|4|1"}))
        << "Cat has no activity in the period";
    EXPECT_TRUE(
        Text(preview.PDFFile()).simplified().contains("Attendance: 1 Jun 2024 to 4 Jun 2024"));
}

TEST_F(AnalysisReportTest, AbsencesListedAndMarkedDayByDay) {
    const auto absentOn = [](TPerson* p, double day) {
        TDateSpec* spec = p->EnsureAbsences()->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = day;
        spec->DurationHours = 24;
        p->MyAbsences->ClearDates();
    };
    absentOn(ann, Day(2024, 6, 2));
    // The Smiths' absence on 4 June is a household absence: it is Bob's only one, while Ann has
    // her own on 2 June as well.
    absentOn(smiths, Day(2024, 6, 4));
    absentOn(cat, Day(2024, 6, 20));

    TReportParms* d = Analysis(rtAbsences);
    d->Persons = Ids({ann->IDX, bob->IDX, cat->IDX});
    ASSERT_TRUE(Run(*d));
    const QStringList grid = Grid();
    // The heading row plus Ann and Bob. Cat's only absence falls after the period, so she gets no
    // row in this list.
    ASSERT_EQ(grid.size(), 3) << grid.join('\n').toStdString();
    EXPECT_EQ(grid[0], "Name|Absences|Household Absences");
    EXPECT_TRUE(grid[1].startsWith("Ann Smith|") && grid[1].contains("Jun"))
        << grid[1].toStdString();
    EXPECT_TRUE(grid[2].startsWith("Bob Smith||")) << "only the household is away";
    EXPECT_FALSE(grid.join('\n').contains("Cat")) << "Cat's absence is after the period";

    d->ReportType = rtAbsenceSummary;
    ASSERT_TRUE(Run(*d));
    const QString sep(kCaptionBreak);
    // The summary has one column per day, with a caption break between month and day. " X" marks
    // Ann on 2 June (her own absence) and 4 June (the household's), and Bob on 4 June. Cat still
    // gets a row with nothing marked.
    EXPECT_EQ(Grid(), (QStringList{"Name|Jun" + sep + "01|Jun" + sep + "02|Jun" + sep + "03|Jun" +
                                       sep + "04",
                                   "Ann Smith|| X|| X", "Bob Smith|||| X", "Cat Jones||||"}));
}

TEST_F(AnalysisReportTest, AssociationSatisfactionCountsDaysTogetherAndApart) {
    // The related-person cache is cleared after each new constraint so that the run sees it.
    const auto associate = [&](TPerson* a, TPerson* b, TConstraintStrength strength) {
        TAssociation* x = roster.Personnel->Constraints->AddItem(0);
        x->Person = a;
        x->Person2 = b;
        x->CompatibleStrength = strength;
        roster.Personnel->ClearRelatedPersons();
        return x;
    };
    associate(ann, cat, csAlways);
    associate(bob, cat, csNever);
    associate(ann, bob, csNil); // no preference: not a subject
    Serve(cat, usher, 1);
    TDateSpec* away = ann->EnsureAbsences()->DateSpecs.AddItem(0);
    away->Interval = riAdhoc;
    away->StartingAt = Day(2024, 6, 2);
    away->DurationHours = 24;
    ann->MyAbsences->ClearDates();
    // By day (1-4 June): Ann+Cat together, -, Ann alone, Cat alone; Bob+Cat together on the
    // 1st, Cat alone on the 4th; the Smiths together on the 1st, Ann away on the 2nd, Ann alone
    // on the 3rd, nobody on the 4th.
    ASSERT_TRUE(Run(*Analysis(rtSatisfiedPrefs)));
    const QStringList grid = Grid();
    ASSERT_EQ(grid.size(), 4) << grid.join('\n').toStdString();
    EXPECT_EQ(grid[0], "Constraint|Name1|Name2|Role|Event|SameRole|One way|Together|Apart|"
                       "% Together|Violation");
    // A csNever constraint is labelled "Always keep apart". Bob and Cat are together on the 1st
    // and Cat is alone on the 4th, which gives 1 together and 1 apart: 50%, a Major violation.
    EXPECT_EQ(grid[1], "Always keep apart|Bob Smith|Cat Jones|<All Roles>|<All Events>|||1|1|50%|"
                       "Major");
    EXPECT_EQ(grid[2], "No preference Ann Smith,Bob Smith|||||||1|1|50%|");
    // Ann and Cat are together on the 1st and apart on the 3rd and 4th, so 1 of 3 is 33%.
    EXPECT_EQ(grid[3], "Always keep together|Ann Smith|Cat Jones|<All Roles>|<All Events>|||1|2|"
                       "33%|Major");
}

// A table too wide for one-line headings puts its column headings on two lines; the heading
// column keeps its texts whole.
TEST_F(AnalysisReportTest, TwoLineHeadingsLeaveTheHeadingColumnWhole) {
    // A single keep-apart constraint is enough to produce the wide satisfaction table.
    TAssociation* x = roster.Personnel->Constraints->AddItem(0);
    x->Person = bob;
    x->Person2 = cat;
    x->CompatibleStrength = csNever;
    roster.Personnel->ClearRelatedPersons();
    ASSERT_TRUE(Run(*Analysis(rtSatisfiedPrefs)));
    const TReport& header = *run->Report().PageHeader;
    QStringList headings;
    for (int i = 0; i < header.Count(); ++i)
        headings << header.At(i)->Text;
    // A caption break splits "% Together" onto two heading lines.
    ASSERT_TRUE(headings.contains("%" + QString(kCaptionBreak) + "Together"))
        << "the table needs two-line headings: " << headings.join('|').toStdString();
    EXPECT_TRUE(headings.contains("Constraint")) << "the corner heading stays whole";
    // The constraint cell may open its transcript row or follow a tab, depending on what comes
    // before it.
    EXPECT_TRUE(preview.Transcript.contains("\tAlways keep apart\t") ||
                preview.Transcript.startsWith("Always keep apart\t"))
        << preview.Transcript.left(200).toStdString();
}

TEST_F(AnalysisReportTest, HostileNamesStayInOneCell) {
    // The names carry quotes, a slash, a dot-dot and a newline.
    TPerson* odd = Person(QStringLiteral("Zed \"/..\""), QStringLiteral("Al\nBe"));
    reader->AddMember(odd, nullptr);
    Serve(odd, reader, 3);
    ASSERT_TRUE(Run(*Analysis(rtRoleDistribution)));
    const QStringList grid = Grid();
    ASSERT_EQ(grid.size(), 5);
    // The newline in the first name becomes a caption break inside the one cell. The fourth person
    // makes the grid a heading and 4 rows.
    EXPECT_EQ(grid[2], "Al" + QString(kCaptionBreak) + "Be Zed \"/..\"|1|N/A|1");
    EXPECT_TRUE(Text(preview.PDFFile()).contains("Zed \"/..\""));
}

} // namespace
