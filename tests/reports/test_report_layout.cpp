/*
 * Lays out small reports in memory and checks where cells land, how pages break, and what the
 * transcript, the PDF and the rendered page show. Positions are in hundredths of a millimetre;
 * with 1000 margins the printable area is 19000 wide and 27700 tall, and poppler reads text, word
 * boxes and page counts back from the PDF. Build lays the report out and returns the transcript,
 * in which each cell ends with a tab and each row with a line feed. The break cases share one
 * parameterised test. Other tests build in the fixture and call Build, or call the preview's
 * BeginDoc, Write and EndDoc themselves.
 */
#include <QFileInfo>
#include <cmath>
#include <functional>
#include <set>
#include <limits>

#include "tests/reports/report_fixture.h"

namespace {

// A cell of a fixed size on its own row.
TReportItem* Block(TReport& r, const QString& text, int height) {
    // With AutoSize off, Size becomes the cell's height; the line break then ends the row, and the
    // cell is returned so its position can be checked.
    TReportItem* item = r.AddText(text);
    item->Vert.AutoSize = false;
    item->Vert.Size = height;
    r.AddNewLine(0);
    return item;
}

class ReportLayoutTest : public ReportFixture {};

// With nothing on the row, a line break still moves down one line from the top margin at 1000, and
// the transcript records it as a line feed before B's cell.
TEST_F(ReportLayoutTest, LineBreakOnAnEmptyRowMovesDownOneLine) {
    report->AddNewLine(0);
    TReportItem* b = report->AddText(QStringLiteral("B"));
    Build();
    EXPECT_EQ(b->CellRect.Top, 1000 + LineAdvance());
    EXPECT_EQ(b->CellRect.Left, 1000);
    EXPECT_EQ(preview->Transcript, QStringLiteral("\nB\t"));
}

// a and b are each 12000 wide, 24000 together, which is more than 19000. So b wraps to the left
// margin below a's 2000 height, at 1000 + 2000 = 3000. A negative size is a share of the page
// width: 250 thousandths of 19000 is 4750.
TEST_F(ReportLayoutTest, CellsFollowInRowsAndWrapAtTheRightEdge) {
    TReportItem* a = report->AddText(QStringLiteral("Alpha"));
    a->Horiz.AutoSize = false;
    a->Horiz.Size = 12000;
    a->Vert.AutoSize = false;
    a->Vert.Size = 2000;
    TReportItem* b = report->AddText(QStringLiteral("Beta")); // copies a's settings
    TReportItem* c = report->AddText(QStringLiteral("Gamma"));
    // c keeps the inherited height and the fixed-width setting and takes a negative size.
    c->Horiz.Size = -250;
    Build();
    EXPECT_EQ(b->Horiz.Size, 12000) << "a new cell starts as a copy of the last one";
    EXPECT_EQ(b->CellRect.Left, 1000) << "19000 wide: the second 12000 cell wraps";
    EXPECT_EQ(b->CellRect.Top, 3000) << "below the tallest cell of the row";
    EXPECT_EQ(c->CellRect.Left, b->CellRect.Right);
    EXPECT_EQ(c->CellRect.Width(), 4750) << "-250 is a quarter of the 19000 page width";
}

// One break scenario: a builder, the expected page of each item named P1, P2 and so on in order,
// and the expected transcript.
struct TBreakCase {
    const char* name;
    std::function<void(TReport&)> build;
    std::vector<int> pages; // PageNo of the items named P...
    QString transcript;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const TBreakCase& c, std::ostream* os) {
    *os << c.name;
}

// The printable height is 29700 - 2000 = 27700.
const TBreakCase kBreakCases[] = {
    {"cell that does not fit goes to the next page once",
     [](TReport& r) {
         // 12000 + 12000 = 24000 leaves 3700, too little for P3's 12000, so P3 starts page 2 and
         // P4's 3000 follows it; the move adds two blank lines to the transcript.
         Block(r, "P1", 12000);
         Block(r, "P2", 12000);
         Block(r, "P3", 12000);
         Block(r, "P4", 3000);
     },
     {1, 1, 2, 2},
     "P1\t\nP2\t\n\n\nP3\t\nP4\t\n"},
    {"page break with room to spare does nothing",
     [](TReport& r) {
         // 24200 used leaves 3500, at least the 3000 the break asks for, so the break is ignored.
         Block(r, "P1", 27700 - 3500);
         r.AddNewPage(3000);
         Block(r, "P2", 100);
     },
     {1, 1},
     "P1\t\nP2\t\n"},
    {"page break with too little room breaks",
     [](TReport& r) {
         // 25200 used leaves 2500, less than 3000, so P2 starts page 2.
         Block(r, "P1", 27700 - 2500);
         r.AddNewPage(3000);
         Block(r, "P2", 100);
     },
     {1, 2},
     "P1\t\n\n\n\n\nP2\t\n"},
    {"plain page break always breaks",
     [](TReport& r) {
         // A break asking for 0 is taken even when the whole page is still free.
         r.AddText("P1");
         r.AddNewPage(0);
         r.AddText("P2");
     },
     {1, 2},
     "P1\t\n\n\n\nP2\t"},
    {"cell taller than a page is cut on a fresh page, never lost",
     [](TReport& r) {
         // P2's 40000 exceeds 27700, so it starts page 2 and is cut there; P3 follows on page 3.
         Block(r, "P1", 1000);
         Block(r, "P2", 40000);
         Block(r, "P3", 1000);
     },
     {1, 2, 3},
     "P1\t\n\n\nP2\t\n\n\nP3\t\n"},
};

class ReportBreakTest : public ReportFixture, public ::testing::WithParamInterface<TBreakCase> {};

// Pages are gathered in item order, so c.pages lines up with P1, P2 and so on. The last item's
// page must equal the page count of both the preview and the PDF.
TEST_P(ReportBreakTest, PagesAndTranscript) {
    const TBreakCase& c = GetParam();
    c.build(*report);
    const QString transcript = Build();
    std::vector<int> pages;
    for (TReportItem* item : report->Items())
        if (item->Text.startsWith(u'P'))
            pages.push_back(item->PageNo);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(transcript, c.transcript);
    EXPECT_EQ(preview->TotalPages(), c.pages.back());
    EXPECT_EQ(poppler::Pages(Pdf()), c.pages.back());
    // Each P label must appear on its own page of the PDF and on no other.
    for (int page = 1; page <= c.pages.back(); ++page) {
        const QString text = poppler::Text(Pdf(), page);
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(text.contains(QStringLiteral("P%1").arg(i + 1)), c.pages[i] == page)
                << "P" << i + 1 << " on page " << page;
    }
}

// Test names allow only letters, digits and underscores, so every other character in the case name
// becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Cases, ReportBreakTest, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param.name);
                             n.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
                             return n.toStdString();
                         });

// The header on each page pushes the body down, and the cell moved to page 2 starts exactly as far
// down as the first cell on page 1.
TEST_F(ReportLayoutTest, MovedCellStartsAtTheTopOfTheNextPageAfterTheHeader) {
    report->PageHeader->AddText(QStringLiteral("Heading"));
    report->PageHeader->AddNewLine(0);
    TReportItem* first = Block(*report, "P1", 20000);
    TReportItem* second = Block(*report, "P2", 20000);
    Build();
    EXPECT_EQ(second->PageNo, 2);
    EXPECT_EQ(second->CellRect.Top, first->CellRect.Top)
        << "both pages start below the same header";
    EXPECT_GT(first->CellRect.Top, 1000);
    EXPECT_TRUE(poppler::Text(Pdf(), 2).contains("Heading"));
    EXPECT_FALSE(preview->Transcript.contains("Heading")) << "headers stay out of the transcript";
}

// The footer sits on the bottom line with absolute positions. 26500 + 1000 = 27500 fits within
// 27700 but not above the footer's reserved height, so P2 moves to page 2.
TEST_F(ReportLayoutTest, FooterSpaceIsKeptFreeAndFootersNumberTheirPage) {
    TReportItem* foot = report->PageFooter->AddFieldText(QStringLiteral("Page: {PAGE}"));
    foot->Vert.PosRelative = false;
    foot->Vert.Position = -1; // on the bottom line
    foot->Horiz.PosRelative = false;
    Block(*report, "P1", 26500);
    TReportItem* second = Block(*report, "P2", 1000);
    Build();
    EXPECT_GT(report->FooterHeight, 0);
    EXPECT_EQ(second->PageNo, 2) << "1000 would fit above the bottom, not above the footer";
    EXPECT_TRUE(poppler::Text(Pdf(), 1).contains("Page: 1"));
    EXPECT_TRUE(poppler::Text(Pdf(), 2).contains("Page: 2"));
    EXPECT_FALSE(preview->Transcript.contains("Page:"));
}

// Markers match without regard to case, as {page} shows. {SPECIAL} gives only the text before the
// carriage return, {MT} gives nothing here, and {Date} gives today's short date in the current
// locale. Each cell ends with a tab, so three cells split into four parts, the last one empty.
TEST_F(ReportLayoutTest, TextMarkers) {
    report->SpecialText = QStringLiteral("Master Copy\rsecond line");
    report->AddFieldText(QStringLiteral("{page}/{SPECIAL}"));
    report->AddFieldText(QStringLiteral("{MT}"));
    report->AddFieldText(QStringLiteral("x{Date}x"));
    const QString transcript = Build();
    const QStringList cells = transcript.split(u'\t');
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0], QStringLiteral("1/Master Copy"));
    EXPECT_EQ(cells[1], QString());
    EXPECT_TRUE(cells[2].contains(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)))
        << cells[2].toStdString();
}

TEST_F(ReportLayoutTest, PageColumnsShareTheSheet) {
    // One page tall and two columns across a landscape A4 sheet: each column is 14850 wide, so the
    // first column's right margin is 1000 + 14850.
    MakeReport(pA4, 1, 2);
    EXPECT_EQ(preview->PaperWidth(), 29700);
    EXPECT_EQ(preview->MarginRight(), 1000 + 14850);
    TReportItem* one = report->AddText(QStringLiteral("One"));
    // A page break moves to the next column, and the third page starts a new sheet, so PageNo
    // counts columns while TotalPages counts sheets.
    report->AddNewPage(0);
    TReportItem* two = report->AddText(QStringLiteral("Two"));
    report->AddNewPage(0);
    TReportItem* three = report->AddText(QStringLiteral("Three"));
    Build();
    EXPECT_EQ(one->CellRect.Left, 1000);
    EXPECT_EQ(two->CellRect.Left, 1000 + 14850) << "the second column has the margins inside";
    EXPECT_EQ(three->CellRect.Left, 1000);
    EXPECT_EQ((std::vector<int>{one->PageNo, two->PageNo, three->PageNo}),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(preview->TotalPages(), 2);
    // 842 x 595 points is landscape A4.
    EXPECT_EQ(poppler::PageSize(Pdf()), QStringLiteral("842 x 595"));
    const QRectF a = poppler::WordBox(Pdf(), 1, "One"), b = poppler::WordBox(Pdf(), 1, "Two");
    // The two columns' left edges are 148.5 mm apart, converted here to points.
    EXPECT_NEAR(b.left() - a.left(), 148.5 / 25.4 * 72, 0.5);
}

// Five body pages are padded to eight for saddle stitching, two to a sheet, and the two pages on
// each sheet add up to nine.
TEST_F(ReportLayoutTest, BookletPagesComeInSaddleStitchOrder) {
    MakeReport(pA4, 1, 2);
    report->BookletStyle = true;
    TReportItem* foot = report->PageFooter->AddFieldText(QStringLiteral("p{PAGE}"));
    foot->Vert.PosRelative = false;
    foot->Vert.Position = -1;
    foot->Horiz.PosRelative = false;
    for (int i = 1; i <= 5; ++i) {
        if (i > 1)
            report->AddNewPage(0);
        report->AddText(QStringLiteral("Body%1").arg(i));
    }
    Build();
    ASSERT_EQ(preview->TotalPages(), 4) << "five pages padded to eight, two per sheet";
    ASSERT_EQ(poppler::Pages(Pdf()), 4);
    // sheets[s] holds the page on the left half and the page on the right half of sheet s + 1.
    const int sheets[4][2] = {{8, 1}, {2, 7}, {6, 3}, {4, 5}};
    for (int s = 0; s < 4; ++s) {
        const QRectF left = poppler::WordBox(Pdf(), s + 1, QStringLiteral("p%1").arg(sheets[s][0]));
        const QRectF right =
            poppler::WordBox(Pdf(), s + 1, QStringLiteral("p%1").arg(sheets[s][1]));
        ASSERT_FALSE(left.isNull()) << "sheet " << s + 1;
        ASSERT_FALSE(right.isNull()) << "sheet " << s + 1;
        // 421 points is the middle of the 842-point sheet.
        EXPECT_LT(left.left(), 842 / 2);
        EXPECT_GT(right.left(), 842 / 2);
        for (int page : sheets[s]) {
            // Pages 6 to 8 are padding, so only their footers are checked.
            if (page > 5)
                continue;
            EXPECT_FALSE(
                poppler::WordBox(Pdf(), s + 1, QStringLiteral("Body%1").arg(page)).isNull())
                << "Body" << page << " on sheet " << s + 1;
        }
    }
}

// The width is a third of the alphabet's width, so the letters need at least three lines and the
// words need several.
TEST_F(ReportLayoutTest, FixedWidthCellsWrapAtBlanksOrHard) {
    const QFont font = TReportFont().ToQFont();
    const QString words = QStringLiteral("one two three four five six seven");
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const int width = int(QFontMetricsF(font).horizontalAdvance(letters) / 3);
    for (const QString& text : {words, QStringLiteral("SPLIT"), letters}) {
        TReportItem* item = report->AddText(text);
        item->Horiz.AutoSize = false;
        item->Horiz.Size = width;
        report->AddNewLine(0);
    }
    Build();
    QStringList lines;
    // The PDF text is split into lines, blanks are trimmed and empty lines are dropped.
    for (QString line : poppler::Text(Pdf(), 1).split(u'\n'))
        if (!(line = line.trimmed()).isEmpty())
            lines << line;
    const qsizetype split = lines.indexOf(QStringLiteral("SPLIT"));
    // At least two lines of words come before SPLIT, and at least three lines of letters after it.
    ASSERT_GE(split, 2) << lines.join('|').toStdString();
    ASSERT_GE(lines.size() - split - 1, 3) << lines.join('|').toStdString();
    // No drawn line is wider than the cell.
    for (const QString& line : lines)
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width) << line.toStdString();
    EXPECT_EQ(lines.mid(0, split).join(u' '), words) << "breaks fall on blanks, which are dropped";
    EXPECT_EQ(lines.mid(split + 1).join(QString()), letters)
        << "without blanks the line breaks anywhere";
}

// The labels come from the enum's int values, which the lookups below expect to be 0, 1 and 2 in
// this order. Each cell is 10000 (100 mm) wide and starts at the 10 mm margin.
TEST_F(ReportLayoutTest, AlignmentInAFixedWidthCell) {
    for (TAlignment alignment : {taLeftJustify, taRightJustify, taCenter}) {
        TReportItem* item = report->AddText(QString::number(int(alignment)) + "x");
        item->Horiz.AutoSize = false;
        item->Horiz.Size = 10000;
        item->Horiz.Alignment = alignment;
        report->AddNewLine(0);
    }
    Build();
    const double left = poppler::WordBox(Pdf(), 1, "0x").left();
    const double right = poppler::WordBox(Pdf(), 1, "1x").right();
    const QRectF centre = poppler::WordBox(Pdf(), 1, "2x");
    const double mm = 72 / 25.4;
    // Inner box: 2 mm in from the left (two paddings), 1 mm in from the right.
    EXPECT_NEAR(left, (10 + 2) * mm, 0.5);
    EXPECT_NEAR(right, (10 + 100 - 1) * mm, 0.5);
    // Centre of the inner box, which runs from 12 mm to 109 mm and is 97 mm wide.
    EXPECT_NEAR((centre.left() + centre.right()) / 2, (10 + 2 + 97 / 2.0) * mm, 0.5);
}

// Each named Write starts a new sheet with page numbers from 1 and also writes that name's own
// PDF. Destroying the report removes those files, while the preview's PDF stays.
TEST_F(ReportLayoutTest, EachWriteStartsASheetAndItsOwnPdf) {
    GlobalSettings().UseAcrobatReaderAsViewer = false;
    TReportItem* foot = report->PageFooter->AddFieldText(QStringLiteral("p{PAGE}"));
    foot->Vert.PosRelative = false;
    foot->Vert.Position = -1;
    report->AddText(QStringLiteral("Copy"));
    preview->CreatePDF = true;
    preview->PDFBox().SetFileName(ConfigFiles().TempPDFFile(QStringLiteral("all")));
    report->CreatePDF = true;
    // BeginDoc before the writes and EndDoc after them enclose one document that holds both
    // copies.
    preview->BeginDoc();
    report->Write(nullptr, QStringLiteral("Ann"));
    report->Write(nullptr, QStringLiteral("Bob"));
    preview->EndDoc();
    EXPECT_EQ(preview->TotalPages(), 2);
    EXPECT_TRUE(poppler::Text(Pdf(), 2).contains("p1")) << "page numbers restart";
    const QStringList written = report->WrittenPDFs();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].endsWith("/Ann.pdf"));
    EXPECT_EQ(poppler::Pages(written[1]), 1);
    EXPECT_TRUE(poppler::Text(written[1], 1).contains("Copy"));
    // reset destroys the report, which deletes the copies it wrote.
    report.reset();
    EXPECT_FALSE(QFileInfo::exists(written[0])) << "the files written are cleaned up";
    EXPECT_FALSE(QFileInfo::exists(written[1]));
    EXPECT_TRUE(QFileInfo::exists(Pdf())) << "the preview's own PDF stays for saving";
}

// Extreme font expansion, width, padding, border and positions must not stop the layout: a later
// cell is still placed, and the sizes stay within the checked limits.
TEST_F(ReportLayoutTest, AbsurdSizesAreHeldWithinBounds) {
    report->SetFontExpansion(1e12);
    report->SetFont(QString(), 225, Qt::black, 0);
    TReportItem* wide = report->AddText(QStringLiteral("Wide"));
    wide->Horiz.AutoSize = false;
    wide->Horiz.Size = std::numeric_limits<int>::max();
    wide->CellPadding = std::numeric_limits<int>::max();
    wide->Border = {std::numeric_limits<int>::max(), 0, 0, 0};
    TReportItem* far = report->AddText(QStringLiteral("Far"));
    far->Horiz.PosRelative = false;
    far->Horiz.Position = std::numeric_limits<int>::min();
    far->Vert.PosRelative = false;
    far->Vert.Position = std::numeric_limits<int>::max();
    report->AddNewLine(std::numeric_limits<int>::max());
    report->AddText(QStringLiteral("After"));
    const QString transcript = Build();
    EXPECT_TRUE(transcript.contains("After")) << transcript.toStdString();
    EXPECT_LE(wide->CellRect.Width(), 10000000);
    EXPECT_GE(far->CellRect.Left, -20000000);
}

// The hook is called when the document would be shown, and it receives this report with the
// document already ended (state 0). Preview returns false because nothing was sent.
TEST_F(ReportLayoutTest, PreviewEndsTheDocumentAndShowsIt) {
    int shown = 0;
    SetReportPreviewHook([&](TReport& r) {
        ++shown;
        EXPECT_EQ(&r, report.get());
        EXPECT_EQ(r.PrintPreview().State(), 0) << "the document is ended before it is shown";
    });
    report->AddText(QStringLiteral("Shown"));
    preview->BeginDoc();
    report->Write(nullptr, QString());
    EXPECT_FALSE(report->Preview()) << "nothing was sent";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(preview->TotalPages(), 1);

    report->ReportType = rtBulkEmail; // goes to the mail composer, never to the viewer
    preview->BeginDoc();
    report->Write(nullptr, QString());
    // A bulk email report never calls the hook.
    report->Preview();
    EXPECT_EQ(shown, 1);
    // Clearing the hook keeps it from firing in later tests.
    SetReportPreviewHook({});
}

// The second argument is device units per hundredth of a millimetre, here at 1200 dpi. A width
// whose device size rounds to zero becomes exactly one device unit. 9 at 96 dpi is 0.34 units, so
// it becomes 2540 / 96.
TEST_F(ReportLayoutTest, ThinLinesDrawOneDeviceUnit) {
    const double pdf = 1200 / 2540.0;
    EXPECT_DOUBLE_EQ(PenWidthFor(24, pdf), 24) << "11 device units";
    EXPECT_DOUBLE_EQ(PenWidthFor(1, pdf), 1 / pdf) << "0.47 device units round to none";
    EXPECT_DOUBLE_EQ(PenWidthFor(9, 96 / 2540.0), 2540 / 96.0);
}

// At one pixel per millimetre the cell spans 10 to 110 mm across and 10 to 40 mm down, so its top
// and bottom lines fall on rows 10 and 40.
TEST_F(ReportLayoutTest, ThinBordersStayVisibleInThePreview) {
    TReportItem* cell = report->AddText(QStringLiteral("Framed"));
    cell->Horiz.AutoSize = false;
    cell->Horiz.Size = 10000;
    cell->Vert.AutoSize = false;
    cell->Vert.Size = 3000;
    cell->Border = {9, 9, 9, 9};
    Build();
    const QImage page = PageImage(1); // one pixel per millimetre: the 0.09 mm line is a tenth
    // Also looks one pixel above and below, in case the line lands on a neighbouring row.
    const auto darkNear = [&page](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (qGray(page.pixel(x, y + dy)) < 128)
                return true;
        return false;
    };
    for (int x = 20; x < 100; x += 10) {
        EXPECT_TRUE(darkNear(x, 10)) << "top line at x " << x;
        EXPECT_TRUE(darkNear(x, 40)) << "bottom line at x " << x;
        // Row 25 lies between the two lines and must be clear.
        EXPECT_FALSE(darkNear(x, 25)) << "inside at x " << x;
    }
}

} // namespace

// Names in a table column narrower than the name: what cannot share a line goes onto the next,
// a word longer than the column is broken, and nothing is drawn over the cell's border or lost.
TEST_F(ReportLayoutTest, TextInNarrowCellsStaysWithinTheBorders) {
    // width rounds a text's advance up to whole units, using the report's default font.
    const QFont font = TReportFont().ToQFont();
    const auto width = [&font](const QString& text) {
        return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    };
    // Padding of 55 and borders of 24 on every side; the 48 in the widths below is the two side
    // borders.
    const int pad = 55;
    const TBorder border{24, 24, 24, 24};
    struct TCase {
        QString text;
        int width;
    };
    const std::vector<TCase> cases = {
        // Wider than the text, narrower than the text and its padding.
        {QStringLiteral("Elizabeth Burke"), width(QStringLiteral("Elizabeth Burke")) + pad},
        // Only the first name fits beside the padding.
        {QStringLiteral("Margaret Davies"), width(QStringLiteral("Margaret")) + 4 * pad + 48},
        {QStringLiteral("Bartholomew-Fitzwilliam"), width(QStringLiteral("Bartholomew")) + 48},
    };
    // The third width leaves room for the word and the two borders but no padding, so even the
    // first part of the hyphenated name must be broken.
    std::vector<TReportItem*> cells;
    // All three cells share one row, so their words are told apart by position.
    for (const TCase& c : cases) {
        TReportItem* item = report->AddText(c.text);
        item->Horiz.AutoSize = false;
        item->Horiz.Size = c.width;
        item->Border = border;
        item->CellPadding = pad;
        cells.push_back(item);
    }
    Build();
    // Converts hundredths of a millimetre to points: 72 points per 2540.
    const double toPoints = 72 / 2540.0;
    const std::vector<poppler::Word> words = poppler::Words(Pdf(), 1);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TCellRect& rect = cells[i]->CellRect;
        const double left = rect.Left * toPoints, right = (rect.Right - border.Right) * toPoints;
        QString shown;
        std::set<int> lineTops;
        for (const poppler::Word& w : words) {
            // A word belongs to this cell when its vertical middle lies within the cell's height
            // and its left edge lies between the cell's left side and the inside of its right
            // border.
            const double middle = w.Box.center().y();
            if (middle < rect.Top * toPoints || middle > rect.Bottom * toPoints ||
                w.Box.left() < left || w.Box.left() >= right)
                continue;
            // A word may reach at most 0.2 point past the inner edge of the right border.
            EXPECT_LE(w.Box.right(), right + 0.2)
                << w.Text.toStdString() << " runs past the right border of its cell";
            shown += w.Text;
            lineTops.insert(int(std::lround(w.Box.top())));
        }
        // Blanks are removed from the expected text because the words come back without the blanks
        // between them; the hyphen stays.
        EXPECT_EQ(shown, QString(cases[i].text).remove(u' ')) << "nothing is cut off";
        // Distinct rounded word tops count how many lines the cell used.
        EXPECT_GE(lineTops.size(), 2u) << cases[i].text.toStdString() << " goes on two lines";
    }
}
