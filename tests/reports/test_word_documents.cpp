/*
 * Tests two report writers that share one statement interface: a script writer whose statements
 * are checked as text, and a native document writer whose zip package is unpacked and parsed. The
 * script tests build a fresh script, note how many prologue lines its constructor wrote, and
 * compare only the statements appended after that. The hostile-text test turns every typed literal
 * back into text, so no input can close its quotes and add statements. The document tests read
 * parts with libzip and reduce each XML story to paragraphs, table cells and shading fills before
 * comparing. The last test renders both kinds of document to PDF with soffice and checks the
 * layout with the poppler helpers, and it is skipped when soffice is absent.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <zip.h>

#include "reports/docx_writer.h"
#include "reports/report.h"
#include "reports/word_script.h"
#include "tests/reports/poppler.h"

namespace {

// Sizes are in hundredths of a millimetre: 21000 comes out as MillimetersToPoints(210) and the
// 1270 margins as 12.7 mm in the page setup checks below.
TWordPage SmallPage() {
    TWordPage p;
    p.PaperWidth = 21000;
    p.PaperHeight = 29700;
    p.MarginLeft = p.MarginRight = p.MarginTop = p.MarginBottom = 1270;
    // These titles and the printed date reach the header and footer, where the document and render
    // tests look for them.
    p.OrgTitle = QStringLiteral("St Ives Parish");
    p.ReportTitle = QStringLiteral("Rota");
    p.PrintedDate = QStringLiteral("01/02/2027");
    return p;
}

// The statements a writer appended after the prologue.
QStringList After(const TkvVBScript& s, qsizetype from) {
    // Callers pass the size of Lines() taken right after construction, so mid drops exactly the
    // prologue and keeps what the writer added.
    return s.Lines().mid(from);
}

// Reads a script expression of literals, character expressions and "&" back into its text;
// fails the test on anything else, so an expression that would run code is caught.
std::optional<QString> DecodeExpression(const QString& expr) {
    QString out;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < expr.size() && expr[i] == u' ')
            ++i;
    };
    // The parser alternates between a term and an "&". It accepts only when input ends just after
    // a term, so an empty expression or a trailing "&" gives nullopt.
    bool wantTerm = true;
    while (true) {
        skipBlanks();
        if (i >= expr.size())
            return wantTerm ? std::nullopt : std::optional<QString>(out);
        // Between terms only "&" is allowed. Anything else, such as ":" or a second statement,
        // rejects the whole expression.
        if (!wantTerm) {
            if (expr[i] != u'&')
                return std::nullopt;
            ++i;
            wantTerm = true;
            continue;
        }
        // A quoted literal reads a doubled quote as one quote character, so "a""b" decodes to a"b.
        // A literal with no closing quote is rejected.
        if (expr[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < expr.size()) {
                if (expr[i] == u'"') {
                    if (i + 1 < expr.size() && expr[i + 1] == u'"') {
                        out += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                const char16_t c = expr[i].unicode();
                // Control characters, DEL, NEL and the Unicode line and paragraph separators must
                // not appear raw inside a literal, because they could end the script line. The
                // writer has to spell them as Chr terms instead.
                if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029)
                    return std::nullopt;
                out += expr[i++];
            }
            if (!closed)
                return std::nullopt;
        } else if (expr.mid(i, 5) == u"vbTab") {
            out += u'\t';
            i += 5;
        } else {
            // Matches Chr(n) or ChrW(n) with a decimal code at the current position only, because
            // of the anchor on the remaining text. For example, Chr(11) adds character 11.
            static const QRegularExpression chr(QStringLiteral("^ChrW?\\((\\d+)\\)"));
            const auto m = chr.match(expr.mid(i));
            if (!m.hasMatch())
                return std::nullopt;
            out += QChar(char16_t(m.captured(1).toInt()));
            i += m.capturedLength();
        }
        wantTerm = false;
    }
}

// One table-driven case: name labels the failure, write drives the writer through the TWordWriter
// base, and expected holds the exact statements after the prologue.
struct TStatementCase {
    const char* name;
    std::function<void(TWordWriter&)> write;
    QStringList expected;
};

TEST(WordScript, StatementWritersWriteTheirStatements) {
    const QString top = QStringLiteral("objSelection.Cells.Borders.Item(wdBorderTop).LineStyle = ");
    const QString bottom =
        QStringLiteral("objSelection.Cells.Borders.Item(wdBorderBottom).LineStyle = ");
    const std::vector<TStatementCase> cases = {
        {"text with two leading tabs", [](TWordWriter& w) { w.WriteText("\t\tAlto"); },
         {"objSelection.TypeText vbTab & vbTab & \"Alto\""}},
        {"quote doubled", [](TWordWriter& w) { w.WriteText("Anne \"Nan\" Lee"); },
         {"objSelection.TypeText \"Anne \"\"Nan\"\" Lee\""}},
        {"in-cell break, dash mark and underscore",
         [](TWordWriter& w) { w.WriteText(QString("Ann") + QChar(1) + "Bob" + QChar(3) + "a_b"); },
         {"objSelection.TypeText \"Ann\" & Chr(11) & \"Bob - a b\""}},
        {"font with a name",
         [](TWordWriter& w) { w.Font("Arial", 10.5, false, true, false); },
         {"objSelection.Font.Name = \"Arial\"", "objSelection.Font.Size = 10.5",
          "objSelection.Font.Underline = False", "objSelection.Font.Bold = True",
          "objSelection.Font.Italic = False"}},
        {"plain without a size", [](TWordWriter& w) { w.Plain(0); },
         {"objSelection.Font.Underline = False", "objSelection.Font.Bold = False",
          "objSelection.Font.Italic = False"}},
        {"cell borders", [](TWordWriter& w) { w.CellBorders(false, true, true, false); },
         {"objSelection.SelectCell",
          "objSelection.Cells.Borders.item(wdBorderLeft).LineStyle = wdLineStyleNone",
          "objSelection.Cells.Borders.item(wdBorderRight).LineStyle = wdLineStyleSingle",
          top + "wdLineStyleSingle", bottom + "wdLineStyleNone"}},
        {"row height", [](TWordWriter& w) { w.SetRowHeight(28, false); },
         {"objSelection.SelectRow", "objSelection.Rows.HeightRule = wdRowHeightAtLeast",
          "objSelection.Rows.Height = 28"}},
        {"moves",
         [](TWordWriter& w) {
             // Passing true as the second argument adds wdExtend, so the selection grows instead
             // of moving. The moves without it carry no third argument.
             w.MoveRightChars(1, true);
             w.MoveLeftChars(1);
             w.MoveRightCells(2);
             w.MoveRightCells(1, true);
             w.MoveUp(1);
             w.MoveDown(2);
             w.InsertRowsAbove(1);
         },
         {"objSelection.MoveRight wdCharacter, 1, wdExtend", "objSelection.MoveLeft wdCharacter, 1",
          "objSelection.MoveRight wdCell, 2", "objSelection.MoveRight wdCell, 1, wdExtend",
          "objSelection.MoveUp wdLine, 1", "objSelection.MoveDown wdLine, 2",
          "objSelection.InsertRowsAbove 1"}},
        {"table", [](TWordWriter& w) { w.AddTable(2, 3, wafContent); },
         {"objDoc.Tables.Add objSelection.Range, 2, 3, wdWord9TableBehavior, wdAutoFitContent",
          "objSelection.Tables.item(1).Rows.Alignment = wdAlignRowCenter",
          "objSelection.Tables.item(1).Rows.AllowBreakAcrossPages = FALSE"}},
        {"hatch and clear",
         [](TWordWriter& w) {
             w.HatchCell();
             w.ClearHatch();
         },
         {"objSelection.SelectCell", "objSelection.Cells.Shading.Texture = wdTextureDiagonalUp",
          "objSelection.SelectCell", "objSelection.Cells.Shading.Texture = wdTextureNone"}},
        {"recipient cell, marked and not",
         [](TWordWriter& w) {
             // SpecialText lists names separated by "\r". The first cell contains "Mary Smith", so
             // it gets gray shading. The second holds only "Ann Lee", which is not listed, so it
             // gets white. The in-cell separator QChar(1) is typed as Chr(11).
             w.Page().SpecialText = QString("Joe Bloggs\rMary Smith");
             w.RecipientCell(QString("Ann Lee") + QChar(1) + "Mary Smith");
             w.RecipientCell("Ann Lee");
         },
         {"objSelection.SelectCell",
          "objSelection.Cells.Shading.BackgroundPatternColor = wdColorGray20",
          "objSelection.TypeText \"Ann Lee\" & Chr(11) & \"Mary Smith\"",
          "objSelection.SelectCell",
          "objSelection.Cells.Shading.BackgroundPatternColor = wdColorWhite",
          "objSelection.TypeText \"Ann Lee\""}},
        {"standard tabs with an indent", [](TWordWriter& w) { w.StandardTabs(500); },
         {"objSelection.ParagraphFormat.TabStops.ClearAll",
          "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(5), "
          "wdAlignTabLeft, wdTabLeaderSpaces",
          "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(97.3), "
          "wdAlignTabCenter, wdTabLeaderSpaces",
          "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(189.6), "
          "wdAlignTabRight, wdTabLeaderSpaces"}},
        {"seek header and footer",
         [](TWordWriter& w) {
             w.Seek(wstHeader);
             w.Seek(wstFooter);
         },
         {"if objWord.ActiveWindow.ActivePane.View.Type <> wdPrintView then "
          "objWord.ActiveWindow.ActivePane.View.Type = wdPrintView",
          "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekCurrentPageHeader",
          "if objWord.ActiveWindow.ActivePane.View.Type <> wdPrintView then "
          "objWord.ActiveWindow.ActivePane.View.Type = wdPrintView",
          "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekCurrentPageFooter"}},
        {"leave table", [](TWordWriter& w) { w.LeaveTable(); },
         {"objSelection.MoveRight wdCharacter, 1", "objSelection.TypeText \" \""}},
        {"normal style", [](TWordWriter& w) { w.NormalStyle(3, 8); },
         {"objDoc.Styles.Item(\"Normal\").ParagraphFormat.SpaceBefore = 3",
          "objDoc.Styles.Item(\"Normal\").ParagraphFormat.SpaceAfter = 3",
          "objDoc.Styles.Item(\"Normal\").Font.Name = \"Arial\"",
          "objDoc.Styles.Item(\"Normal\").Font.Size = 8"}},
        {"closing a schedule table", [](TWordWriter& w) { w.CloseScheduleTable(); },
         {"objSelection.Tables.Item(1).AutoFitBehavior wdAutoFitContent",
          "objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit",
          "objSelection.SelectRow", "objSelection.Rows.Delete",
          "objSelection.ParagraphFormat.Borders.Item(wdBorderTop).LineStyle = wdLineStyleNone"}},
    };
    // Each case starts on a new script, so page changes such as SpecialText and the cursor
    // position from one case cannot reach the next.
    for (const TStatementCase& c : cases) {
        TkvVBScript s(SmallPage());
        const qsizetype from = s.Lines().size();
        c.write(s);
        EXPECT_EQ(After(s, from), c.expected) << c.name;
    }
}

// The prologue is 55 constant declarations followed by 6 statements that create Word, the document
// and the selection, which makes 61 lines before PageSetup appends anything.
TEST(WordScript, PrologueAndPageSetup) {
    TWordPage page = SmallPage();
    page.Landscape = true;
    page.Columns = 2;
    TkvVBScript s(page);
    const QStringList& l = s.Lines();
    // Asserting the size first keeps the indexing below in range.
    ASSERT_GE(l.size(), 61);
    for (int i = 0; i < 55; ++i)
        EXPECT_TRUE(l[i].startsWith("Const wd")) << l[i].toStdString();
    EXPECT_EQ(l[0], "Const wdAlignParagraphCenter = &H1");
    EXPECT_TRUE(l.contains("Const wdCell = &HC"));
    EXPECT_TRUE(l.contains("Const wdToggle = &H98967E"));
    EXPECT_EQ(l[54], "Const wdWord9TableBehavior = &H1");
    EXPECT_EQ(l.mid(55, 6),
              QStringList({"Set objWord = CreateObject(\"Word.Application\")",
                           "objWord.Visible = True",
                           "objWord.Options.CheckSpellingAsYouType = False",
                           "objWord.Options.CheckGrammarAsYouType = False",
                           "Set objDoc = objWord.Documents.Add",
                           "Set objSelection = objWord.Selection"}));
    // PageSetup appends 18 statements. The width stays at 210 mm even though Landscape is set, and
    // the two columns come last.
    s.PageSetup();
    const QStringList setup = After(s, 61);
    ASSERT_EQ(setup.size(), 18);
    EXPECT_EQ(setup[0], "objDoc.PageSetup.Orientation = wdOrientLandscape");
    EXPECT_EQ(setup[1], "objDoc.PageSetup.PageWidth = objWord.MillimetersToPoints(210)");
    EXPECT_EQ(setup[3], "objDoc.PageSetup.TopMargin = objWord.MillimetersToPoints(12.7)");
    EXPECT_EQ(setup[7], "objDoc.PageSetup.Gutter = 0.0");
    EXPECT_EQ(setup[8], "objDoc.PageSetup.HeaderDistance = objWord.MillimetersToPoints(6.35)");
    EXPECT_EQ(setup[17], "objDoc.PageSetup.TextColumns.SetCount 2");
}

// A German default locale would format decimals with a comma. The expected "10.5" and "12.7" show
// that the writer formats numbers independently of the locale.
TEST(WordScript, NumbersIgnoreTheLocale) {
    // Default-constructing QLocale captures the current default, so it can be restored right after
    // writing and later tests see the original locale.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TkvVBScript s(SmallPage());
    const qsizetype from = s.Lines().size();
    s.Font(QString(), 10.5, false, false, false);
    s.TabStop(waLeft, 1270);
    QLocale::setDefault(old);
    EXPECT_EQ(After(s, from)[0], "objSelection.Font.Size = 10.5");
    EXPECT_TRUE(After(s, from).last().contains("MillimetersToPoints(12.7)"));
}

// Each hostile string travels through titles, the copied header, recipient cells and font names.
// Every resulting line must be either a fixed statement or a literal expression that decodes back
// to the input.
TEST(WordScript, HostileTextCannotLeaveItsLiteral) {
    const QStringList hostile = {
        QStringLiteral("\" : CreateObject(\"WScript.Shell\").Run \"calc"),
        QStringLiteral("Line one\r\nSet x = 1"),
        QStringLiteral("a\nb\rc") + QChar(0x2028) + "d" + QChar(0x85) + "e" + QChar(0x7F),
        QStringLiteral("\"\"\""),
        QStringLiteral("tab\tinside 'rem"),
        QStringLiteral(""),
        QStringLiteral("Zoë Łukasz 日本"),
    };
    // The organisation and report titles reach the script through PageSetup and Footer, so they
    // are checked as well as the strings typed directly.
    TWordPage page = SmallPage();
    page.OrgTitle = hostile[0];
    page.ReportTitle = hostile[1];
    TkvVBScript s(page);
    s.PageSetup();
    s.Footer(true);
    s.CopyHeader(hostile[2], true, true);
    for (const QString& h : hostile) {
        s.AddTable(1, 1, wafFixed);
        s.RecipientCell(h);
        s.Font(h, 8, false, false, false);
    }
    s.Finish();
    // Leading vbTab terms are captured apart from the rest of the expression and left out of the
    // decoded text. Tabs in the middle are decoded as part of the expression.
    static const QRegularExpression text(QStringLiteral("^objSelection\\.TypeText ((vbTab & )*)(.*)$"));
    static const QRegularExpression fontName(QStringLiteral("^objSelection\\.Font\\.Name = (.*)$"));
    QStringList typed;
    for (const QString& line : s.Lines()) {
        // No line may contain a raw control character or line separator, since VBScript ends a
        // statement at a line break.
        for (QChar c : line)
            ASSERT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x85)
                << "raw control character in: " << line.toStdString();
        const auto t = text.match(line);
        const auto f = fontName.match(line);
        if (t.hasMatch() || f.hasMatch()) {
            const auto decoded = DecodeExpression(t.hasMatch() ? t.captured(3) : f.captured(1));
            ASSERT_TRUE(decoded) << "not a plain expression: " << line.toStdString();
            typed << *decoded;
            continue;
        }
        // Every other statement is fixed text: any quote in it belongs to a known literal.
        const QString outside = QString(line).remove(QRegularExpression("\"[^\"]*\""));
        EXPECT_FALSE(outside.contains(u'"')) << line.toStdString();
        EXPECT_FALSE(outside.contains(u':')) << line.toStdString();
    }
    // The writer turns "_" into a space, so the expected text applies the same rule. The empty
    // string must also show up, typed as an empty literal.
    for (const QString& h : hostile) {
        QString expected = h;
        expected.replace(u'_', u' ');
        EXPECT_TRUE(typed.contains(expected)) << h.toStdString();
    }
}

// Text that fits the single-byte Windows-1252 mapping is written one byte per character with CRLF
// line ends, so é becomes 0xE9 and € becomes 0x80. Other text falls back to UTF-16LE with a BOM.
TEST(WordScript, EncodingFollowsTheCharacters) {
    const QByteArray western = EncodeScript({QStringLiteral("a \u00e9\u20ac"), QStringLiteral("b")});
    EXPECT_EQ(western, QByteArray("a \xe9\x80\r\nb\r\n"));
    const QByteArray wide = EncodeScript({QStringLiteral("\u0141\u00f3d\u017a \u65e5")});
    ASSERT_GE(wide.size(), 4);
    EXPECT_EQ(wide.left(2), QByteArray("\xFF\xFE", 2));
    // Skips the two-byte BOM and halves the remaining byte count to get the number of UTF-16 code
    // units.
    const QString back = QString::fromUtf16(reinterpret_cast<const char16_t*>(wide.constData() + 2),
                                            (wide.size() - 2) / 2);
    EXPECT_EQ(back, QStringLiteral("\u0141\u00f3d\u017a \u65e5\r\n"));
}

// A table 4 columns wide, with MaxTableCols 3, splits into two chunks. The first holds the heading
// column plus Jan and Feb, and the second holds the heading column plus Mar, so exactly one page
// break separates them.
TEST(WordScript, TableWriterWritesEachChunk) {
    TPrintPreview preview;
    TReport report(&preview);
    report.ReportType = rtAbsences;
    report.MaxTableCols = 3;
    report.Title = QStringLiteral("Absences");
    report.Table.SetSize(4, 2);
    const QStringList cells = {"", "Jan", "Feb", "Mar", "Ann", "1", "2", "3"};
    // SetCell takes the column and then the row, so i % 4 walks across a row and i / 4 moves down.
    for (int i = 0; i < cells.size(); ++i)
        report.Table.SetCell(i % 4, i / 4, cells[i]);
    TkvVBScript s(SmallPage());
    ASSERT_TRUE(WriteTableBody(s, report));
    const QStringList& l = s.Lines();
    EXPECT_EQ(l.count("objSelection.InsertBreak wdPageBreak"), 1);
    const qsizetype second = l.indexOf("objSelection.InsertBreak wdPageBreak");
    // The second chunk holds the heading column and column 3 only.
    EXPECT_EQ(l.indexOf(QRegularExpression("^objDoc.Tables.Add .*"), second),
              l.indexOf("objDoc.Tables.Add objSelection.Range, 2, 2, wdWord9TableBehavior, "
                        "wdAutoFitContent"));
    QStringList typed;
    // Every TypeText statement begins with the 22 characters "objSelection.TypeText ", so mid(22)
    // keeps just the literal.
    for (qsizetype i = second; i < l.size(); ++i) {
        if (l[i].startsWith("objSelection.TypeText"))
            typed << l[i].mid(22);
    }
    EXPECT_EQ(typed.mid(2), QStringList({"\"\"", "\"Mar\"", "\"Ann\"", "\"3\""}));
    const qsizetype three = l.indexOf("objSelection.TypeText \"3\"");
    // The numeric cell "3" is preceded by a right-alignment statement.
    EXPECT_EQ(l[three - 1], "objSelection.ParagraphFormat.Alignment = wdAlignParagraphRight");
    // The script ends by selecting and deleting the spare row left behind by moving right from the
    // last cell.
    EXPECT_EQ(l.mid(l.size() - 2), QStringList({"objSelection.SelectRow", "objSelection.Rows.Delete"}));
}

// --- the native document

QByteArray ZipEntry(const QByteArray& package, const char* name) {
    zip_error_t err;
    zip_error_init(&err);
    // A freep of 0 means libzip does not free the buffer it reads, which points into package. The
    // package must therefore stay alive until zip_close.
    zip_source_t* src = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &err);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    zip_error_fini(&err);
    // The source is freed here only when opening failed. After a successful open the archive owns
    // the source and zip_close releases it.
    if (!zip) {
        ADD_FAILURE() << "not a zip archive";
        if (src)
            zip_source_free(src);
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    // A missing entry or a short read returns an empty array, and callers reject that with their
    // non-empty assertions.
    if (zip_stat(zip, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(zip, name, 0);
        out.resize(qsizetype(st.size));
        if (!f || zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        if (f)
            zip_fclose(f);
    }
    zip_close(zip);
    return out;
}

// The texts of a story: each table as rows of cells, each cell's paragraphs joined by "|",
// line breaks as "\n"; paragraphs outside tables as "P:" lines.
struct TStoryShape {
    QStringList paragraphs;
    std::vector<std::vector<QStringList>> tables;
    QStringList fills;
};

// depth counts open tables, so rows are recorded only inside one. A paragraph's text is reset when
// it opens and filed when it closes, going to its cell if inside a table and to the top-level list
// otherwise.
TStoryShape ParsePart(const QByteArray& xml) {
    TStoryShape shape;
    QXmlStreamReader r(xml);
    int depth = 0;
    QString text;
    QStringList cellParas;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto n = r.name();
            if (n == u"tbl") {
                ++depth;
                shape.tables.emplace_back();
            } else if (n == u"tr" && depth > 0) {
                shape.tables.back().emplace_back();
            } else if (n == u"tc") {
                cellParas.clear();
            } else if (n == u"p") {
                text.clear();
            } else if (n == u"t") {
                // readElementText consumes the whole text element, so its end element never
                // reaches the end-element branch.
                text += r.readElementText();
            } else if (n == u"br" && r.attributes().value("w:type").isEmpty()) {
                text += u'\n';
            } else if (n == u"tab" && r.attributes().value("w:val").isEmpty()) {
                // A tab character, not a tab stop of the paragraph properties.
                text += u'\t';
            } else if (n == u"shd") {
                shape.fills << r.attributes().value("w:fill").toString();
            }
        } else if (r.isEndElement()) {
            const auto n = r.name();
            if (n == u"tbl")
                --depth;
            else if (n == u"tc")
                shape.tables.back().back() << cellParas.join(u'|');
            else if (n == u"p")
                (depth > 0 ? cellParas : shape.paragraphs) << text;
        }
    }
    // A malformed part fails the test, but the partial shape is still returned.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return shape;
}

// The control character and lone surrogate in the header cannot appear in XML. Each part must
// still parse, and the header survives as "Badtext end" with those two characters dropped.
TEST(WordDocx, EveryPartParses) {
    TDocxWriter w(SmallPage());
    w.Footer(true);
    w.CopyHeader(QStringLiteral("Bad\x02text ") + QChar(0xD800) + "end", true, true);
    w.WriteText(QStringLiteral("<&> \"quotes\""));
    QString error;
    const QByteArray package = w.Package(&error);
    ASSERT_FALSE(package.isEmpty()) << error.toStdString();
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                             "word/document.xml", "word/styles.xml", "word/header1.xml",
                             "word/footer1.xml"}) {
        const QByteArray xml = ZipEntry(package, part);
        ASSERT_FALSE(xml.isEmpty()) << part;
        QXmlStreamReader r(xml);
        while (!r.atEnd())
            r.readNext();
        EXPECT_FALSE(r.hasError()) << part << ": " << r.errorString().toStdString();
    }
    const TStoryShape main = ParsePart(ZipEntry(package, "word/document.xml"));
    EXPECT_TRUE(main.paragraphs.contains("\t\tBadtext end") || main.paragraphs.join("").contains("Badtext end"));
    // Markup characters and quotes must come back unchanged as text, which requires them to be
    // escaped in the XML.
    EXPECT_TRUE(main.paragraphs.join("").contains("<&> \"quotes\""));
    const TStoryShape footer = ParsePart(ZipEntry(package, "word/footer1.xml"));
    ASSERT_EQ(footer.tables.size(), 1u);
    // The footer is a single table whose first cell carries the printed label and date.
    EXPECT_TRUE(footer.tables[0][0][0].contains("Printed: 01/02/2027"));
}

// The first table ends with two rows. Moving right from the last cell added a third, spare row,
// and CloseScheduleTable removed it.
TEST(WordDocx, CursorFollowsTheStatements) {
    TDocxWriter w(SmallPage());
    // Moving right from the last cell adds a row; the spare row is deleted; leaving the table
    // types into the paragraph after it.
    w.AddTable(1, 2, wafContent);
    w.HeadingRow();
    w.MoveRightCells(1);
    w.WriteText("A");
    w.MoveRightCells(1);
    w.WriteText("B");
    w.MoveRightCells(1);
    w.Select(wselCell);
    w.Shading(wshGray20);
    // QChar(1) between names becomes a line break inside the cell, which ParsePart reports as
    // "\n".
    w.WriteText(QString("Ann") + QChar(1) + "Bob" + QChar(1) + "Cy");
    w.MoveRightCells(1);
    w.WriteText("x");
    w.MoveRightCells(1);
    w.CloseScheduleTable();
    w.WriteText("after");
    // A second table whose last cell is left with a character move.
    w.AddTable(1, 1, wafFixed);
    w.WriteText("only");
    // Leaving the table types a space into the following paragraph, so the later text reads "
    // tail".
    w.LeaveTable();
    w.WriteText("tail");
    QString error;
    const TStoryShape main = ParsePart(ZipEntry(w.Package(&error), "word/document.xml"));
    ASSERT_EQ(main.tables.size(), 2u);
    const auto& t = main.tables[0];
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], QStringList({"A", "B"}));
    EXPECT_EQ(t[1], QStringList({"Ann\nBob\nCy", "x"}));
    EXPECT_EQ(main.tables[1][0], QStringList({"only"}));
    EXPECT_TRUE(main.paragraphs.contains("after"));
    EXPECT_TRUE(main.paragraphs.contains(" tail"));
    // CCCCCC is the fill written for the gray 20 shading.
    EXPECT_TRUE(main.fills.contains("CCCCCC"));
}

TEST(WordDocx, TableWriterDropsTheSpareRow) {
    TPrintPreview preview;
    TReport report(&preview);
    report.ReportType = rtAbsences;
    // Three columns and three rows. The check below shows the table keeps exactly those rows, with
    // "Bob" last, because the spare row is dropped.
    report.Table.SetSize(3, 3);
    const QStringList cells = {"", "Jan", "Feb", "Ann", "1", "2", "Bob", "3", "4"};
    for (int i = 0; i < cells.size(); ++i)
        report.Table.SetCell(i % 3, i / 3, cells[i]);
    TDocxWriter w(SmallPage());
    ASSERT_TRUE(WriteTableBody(w, report));
    QString error;
    const TStoryShape main = ParsePart(ZipEntry(w.Package(&error), "word/document.xml"));
    ASSERT_EQ(main.tables.size(), 1u);
    EXPECT_EQ(main.tables[0].size(), 3u);
    EXPECT_EQ(main.tables[0][2], QStringList({"Bob", "3", "4"}));
}

// LibreOffice renders the documents; one start converts them all.
TEST(WordDocx, LibreOfficeRendersTheDocuments) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    TWordPage landscape = SmallPage();
    landscape.Landscape = true;
    // Swapping the paper sides gives a page wider than it is tall, which the PDF size check below
    // expects.
    std::swap(landscape.PaperWidth, landscape.PaperHeight);
    TDocxWriter cell(landscape);
    cell.Footer(false);
    cell.CopyHeader(QStringLiteral("Master Copy"), false, true);
    cell.AddTable(2, 2, wafContent);
    cell.HeadingRow();
    cell.MoveRightCells(2);
    cell.Bold(8);
    cell.WriteText("Readers");
    cell.MoveRightCells(1);
    cell.WriteText("Sun 3 Jan");
    cell.MoveRightCells(1);
    cell.RecipientCell(QString("Ann Alpha") + QChar(1) + "Bob Bravo" + QChar(1) + "Cy Charlie");
    cell.MoveRightCells(1);
    cell.CloseScheduleTable();
    QString error;
    ASSERT_TRUE(cell.SaveToFile(dir.filePath("cell.docx"), &error)) << error.toStdString();

    TPrintPreview preview;
    TReport report(&preview);
    report.ReportType = rtAbsences;
    report.MaxTableCols = 2;
    report.Table.SetSize(3, 2);
    const QStringList cells = {"", "January", "February", "Ann", "11", "12"};
    for (int i = 0; i < cells.size(); ++i)
        report.Table.SetCell(i % 3, i / 3, cells[i]);
    TDocxWriter table(SmallPage());
    ASSERT_TRUE(WriteTableBody(table, report));
    ASSERT_TRUE(table.SaveToFile(dir.filePath("table.docx"), &error)) << error.toStdString();

    QProcess p;
    // A private profile in the temporary directory leaves the user's LibreOffice profile
    // untouched, and one process converts both files.
    p.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                      "--convert-to", "pdf", "--outdir", dir.path(), dir.filePath("cell.docx"),
                      dir.filePath("table.docx")});
    // Waits up to 180000 ms, which is three minutes.
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QString cellPdf = dir.filePath("cell.pdf");
    ASSERT_TRUE(QFile::exists(cellPdf)) << p.readAllStandardOutput().toStdString();
    EXPECT_EQ(poppler::Pages(cellPdf), 1);
    const QStringList size = poppler::PageSize(cellPdf).split(" x ");
    ASSERT_EQ(size.size(), 2);
    EXPECT_GT(size[0].toDouble(), size[1].toDouble()) << "not landscape";
    // The three recipient names are separated by in-cell breaks, so they must stack from top to
    // bottom. Ann and Bob must start within one point of the same left edge.
    const QRectF a = poppler::WordBox(cellPdf, 1, "Alpha");
    const QRectF b = poppler::WordBox(cellPdf, 1, "Bravo");
    const QRectF c = poppler::WordBox(cellPdf, 1, "Charlie");
    ASSERT_FALSE(a.isNull() || b.isNull() || c.isNull());
    EXPECT_LT(a.top(), b.top());
    EXPECT_LT(b.top(), c.top());
    EXPECT_NEAR(poppler::WordBox(cellPdf, 1, "Ann").left(), poppler::WordBox(cellPdf, 1, "Bob").left(), 1.0);
    const QString text = poppler::Text(cellPdf, 1);
    const qsizetype org = text.indexOf("St Ives Parish"), title = text.indexOf("Rota"),
                    readers = text.indexOf("Readers"), printed = text.indexOf("Printed:");
    // The organisation and title come from the header, Readers from the table and Printed: from
    // the footer, so their text order follows the page from top to bottom.
    EXPECT_TRUE(org >= 0 && org < title && title < readers && readers < printed) << text.toStdString();

    const QString tablePdf = dir.filePath("table.pdf");
    ASSERT_TRUE(QFile::exists(tablePdf));
    // Two column chunks, the second on a page of its own.
    EXPECT_EQ(poppler::Pages(tablePdf), 2);
    EXPECT_TRUE(poppler::Text(tablePdf, 1).contains("January"));
    EXPECT_FALSE(poppler::Text(tablePdf, 1).contains("February"));
    EXPECT_TRUE(poppler::Text(tablePdf, 2).contains("February"));
    // This document keeps the portrait A4 sizes, so its page is taller than it is wide.
    const QStringList portrait = poppler::PageSize(tablePdf).split(" x ");
    ASSERT_EQ(portrait.size(), 2);
    EXPECT_LT(portrait[0].toDouble(), portrait[1].toDouble());
}

}  // namespace
