/*
 * Tests the occupant-list cell a report builds for one role, or role group, at one time slot. The
 * cell text holds one line per occupant or vacancy, separated by kSep, and lists the occupants in
 * XOccupants. Each test sets up a Service event at 10:00, a Reader role, three people and one
 * reader slot. It then adds a cell through Cell, builds the report for a recipient and checks the
 * transcript, the grey level inside the cell and whether a bold font reached the PDF. The checks
 * cover how the recipient, or the recipient's household, is highlighted, hidden or wrapped, and
 * how vacancies, locks, numbers, role abbreviations and a missing slot are shown.
 */
#include <cmath>

#include "engine/time_slot.h"
#include "tests/engine/engine_fixture.h"
#include "tests/reports/report_fixture.h"

namespace {

// Line separator inside a cell's Text; the expectations split the text on it.
const QChar kSep = QChar(0x0001);

class OccupantCellTest : public ReportFixtureOf<EngineFixture> {
protected:
    void SetUp() override {
        ReportFixtureOf<EngineFixture>::SetUp();
        service = DailyEvent(QStringLiteral("Service"), 10, 1.5);
        reader = Role(QStringLiteral("Reader"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Brown"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Jones"), QStringLiteral("Cat"));
        // 2 June 2024 plus 10/24 of a day is 10:00 that morning.
        slot = Slot(reader, Day(2024, 6, 2) + 10 / 24.0, service, 0);
    }

    // The occupant cell of the reader role, 80 mm wide at the top left of the page.
    TReportItem* Cell(const TRoleOrGroup& who, TPerson* filter = nullptr, bool lockChar = false,
                      int width = 8000) {
        // AddOccupantList copies the item added last, so a blank text item with a fixed width is
        // added first to set the cell's width. It is deleted again once the cell exists.
        TReportItem* pattern = report->AddText(QString());
        pattern->Horiz.AutoSize = false;
        pattern->Horiz.Size = width;
        // lockChar asks for locked occupants to be marked; the vacancy test shows the mark as a
        // leading "%".
        TReportItem* cell =
            report->AddOccupantList(who, slot->AsDateRec(), nfPrefnameLastname, lockChar, filter);
        report->Delete(pattern->Index());
        return cell;
    }

    TRoleOrGroup Reader() const {
        TRoleOrGroup r;
        r.Role = reader;
        return r;
    }

    // Grey level inside the cell (10 mm from the corner of the page, a little way in).
    int CellGrey() const { return qGray(PageImage(1).pixel(85, 13)); }

    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    TTimeSlot* slot = nullptr;
};

// One way of showing the recipient: whether other occupants are hidden, the exact transcript text,
// the grey level expected inside the cell, and whether a bold font is used.
struct TRecipientCase {
    bool hideOthers;
    QString shown;
    int grey;
    bool bold;
};

// Gives each parameter a readable name in gtest output instead of a byte dump.
void PrintTo(const TRecipientCase& c, std::ostream* os) {
    *os << (c.hideOthers ? "others hidden" : "others shown");
}

class RecipientCellTest : public OccupantCellTest,
                          public ::testing::WithParamInterface<TRecipientCase> {};

TEST_P(RecipientCellTest, RecipientStandsOut) {
    const TRecipientCase& c = GetParam();
    // The occupants are added out of name order, but the shown text lists them in name order, Ann
    // first.
    for (TPerson* p : {cat, ann, bob})
        slot->AddOccupant(p);
    report->HideNonRecipients = c.hideOthers;
    Cell(Reader(), ann);
    const QString transcript = Build(ann);
    // The transcript ends each cell with a tab.
    EXPECT_EQ(transcript, c.shown + u'\t');
    EXPECT_EQ(CellGrey(), c.grey);
    EXPECT_EQ(poppler::Fonts(Pdf()).contains("Bold"), c.bold);
    EXPECT_TRUE(poppler::Text(Pdf(), 1).contains("Ann Smith"));
}

// With the others shown, the cell is shaded grey (192) and Ann is bold. With the others hidden,
// only Ann remains, and the cell stays white (255) with no bold font.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientCellTest,
    ::testing::Values(
        TRecipientCase{false, "Ann Smith" + QString(kSep) + "Bob Brown" + kSep + "Cat Jones", 192,
                       true},
        TRecipientCase{true, "Ann Smith", 255, false}));

TEST_F(OccupantCellTest, HouseholdOfTheRecipientIsMarked) {
    // The recipient is the household, not Ann, yet the cell that holds Ann is still shaded and
    // bold.
    TPerson* smiths = Household(QStringLiteral("Smiths"), {ann});
    slot->AddOccupant(bob);
    slot->AddOccupant(ann);
    TReportItem* cell = Cell(Reader());
    // Bob was added first, but XOccupants is in name order.
    ASSERT_EQ(cell->XOccupants, (std::vector<TPerson*>{ann, bob}));
    Build(smiths);
    EXPECT_EQ(CellGrey(), 192);
    EXPECT_TRUE(poppler::Fonts(Pdf()).contains("Bold"));
}

// The column fits the name in the plain font; the recipient's own line is bold and wider, and
// must still be shown whole inside the cell.
TEST_F(OccupantCellTest, RecipientsBoldNameInANarrowCellIsWrappedNotCut) {
    slot->AddOccupant(ann);
    const QFont plain = TReportFont().ToQFont();
    // The cell is the plain name's width plus 2 × 100 and 10 more. The plain name fits, but the
    // wider bold name does not.
    const int width =
        int(std::ceil(QFontMetricsF(plain).horizontalAdvance(QStringLiteral("Ann Smith")))) +
        2 * 100 + 10;
    TReportItem* cell = Cell(Reader(), nullptr, false, width);
    Build(ann);
    ASSERT_TRUE(poppler::Fonts(Pdf()).contains("Bold"));
    const QRectF first = poppler::WordBox(Pdf(), 1, "Ann");
    const QRectF last = poppler::WordBox(Pdf(), 1, "Smith");
    ASSERT_FALSE(last.isNull()) << poppler::Text(Pdf(), 1).toStdString();
    // CellRect is in hundredths of a millimetre, and 72/2540 converts it to points. The 0.2 pt
    // allows for rounding.
    EXPECT_LE(last.right(), cell->CellRect.Right * 72 / 2540.0 + 0.2);
    EXPECT_GT(last.top(), first.top()) << "the surname goes onto the next line";
}

TEST_F(OccupantCellTest, NobodyOfTheRecipientsLeavesTheCellPlain) {
    slot->AddOccupant(bob);
    Cell(Reader());
    Build(cat);
    EXPECT_EQ(CellGrey(), 255);
    EXPECT_FALSE(poppler::Fonts(Pdf()).contains("Bold"));
}

TEST_F(OccupantCellTest, VacanciesLocksAndNumbers) {
    GlobalSettings().ShowVacantSlots = true;
    // Requiring exactly five readers while three serve leaves two vacancies, which show as
    // "<Vacant>" because ShowVacantSlots is on.
    reader->DefaultValidEvent->MinRequired = 5;
    reader->DefaultValidEvent->MaxRequired = 5;
    slot->AddOccupant(cat)->Number = 2;
    slot->AddOccupant(ann)->Locked = true;
    slot->AddOccupant(bob);
    TReportItem* cell = Cell(Reader(), nullptr, true);
    EXPECT_EQ(cell->Text.split(kSep),
              (QStringList{"%Ann Smith", "Bob Brown", "Cat Jones - 2", "<Vacant>", "<Vacant>"}));
    EXPECT_EQ(cell->XOccupants, (std::vector<TPerson*>{ann, bob, cat}));
    // The width is the pattern's 8000 set in Cell, not a default.
    EXPECT_EQ(cell->Horiz.Size, 8000) << "the cell is a copy of the last one added";
}

TEST_F(OccupantCellTest, RoleGroupCellNamesTheRoles) {
    TRole* singer = Role(QStringLiteral("Singer"));
    singer->Abbreviation = QStringLiteral("SG");
    reader->Abbreviation = QStringLiteral("RD");
    TTimeSlot* sung = Slot(singer, slot->SlotDate(), service, 0);
    slot->AddOccupant(bob);
    sung->AddOccupant(ann);
    TRoleGroup* group = roster.RoleGroups->AddItem(0);
    group->SetName(QStringLiteral("Music"));
    group->Add(reader);
    group->Add(singer);
    TRoleOrGroup who;
    who.RoleGroup = group;
    // A group cell gathers the occupants of every role in the group, in name order, and adds each
    // role's abbreviation.
    EXPECT_EQ(Cell(who)->Text, "Ann Smith - SG" + QString(kSep) + "Bob Brown - RD");
}

TEST_F(OccupantCellTest, NoSlotGivesAGreyEmptyCell) {
    TRole* other = Role(QStringLiteral("Usher"));
    TRoleOrGroup who;
    who.Role = other;
    // The Usher has no slot at this time, so the cell text is "<CH>", the built transcript is a
    // bare tab, and the cell is filled light grey (0xE8 = 232).
    EXPECT_EQ(Cell(who)->Text, QStringLiteral("<CH>"));
    EXPECT_EQ(Build(), QStringLiteral("\t"));
    EXPECT_EQ(CellGrey(), 0xE8);
}

} // namespace
