/*
 * Lays out schedule-style reports into a TReport and writes their copies as PDF files into a
 * temporary folder made for the run. TScheduleReportRun::Build sets the page geometry, the folder
 * and the preview file, switches on checked but disabled events for the length of the dispatch
 * through TEventsEnabled, then hands off by report type to the recipient loop, event-per-page,
 * role-per-page or matrix code here, or to generators that receive the run itself. The layouts
 * here build each copy the same way: NewCopy empties body and header, the layout fills them, and
 * WriteCopy writes the PDF and records a TReportCopy or an error. Table layouts add cells first
 * with provisional sizes, measure their texts, let FitColumns choose padding, heading lines and
 * scaling, then fix every cell with Resize. StartProgress, Step and Stopped carry the progress bar
 * and a cancellation that stays set for the rest of the run.
 */
#include "reports/schedule_reports.h"

#include "reports/analysis_reports.h"
#include "reports/inventory_reports.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <stdlib.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/time_slot.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"
#include "reports/address_reports.h"
#include "reports/label_reports.h"
#include "reports/member_reports.h"
#include "reports/profile_reports.h"
#include "reports/report_cells.h"

namespace {

const QString kBuildingReport = QStringLiteral("Building Report...");
// Outer and heading borders; kThin draws the lines inside a table.
constexpr int kFrame = 24;
constexpr int kThin = 9;
// Top edge that opens a day's block when some day holds several dates, so the thin lines between
// that day's dates stay inside it.
constexpr int kDayLine = 34;
// Padding FitColumns starts from before it shrinks, and the default padding of Put and of the
// calendar cells.
constexpr int kStartPadding = 55;
// A copy's name is cut to this many bytes (in UTF-8) before it becomes a file name, leaving
// room for a number and ".pdf" within the 255 bytes a file name may have.
constexpr int kMaxStubBytes = 200;

// Line break inside a cell text: every multi-line text here is joined with it, and blanks turned
// into it give two-line headings.
const QChar kSep = kCaptionBreak;

// Keys of the copies that have no object of their own.
char kMasterCopyKey = 0;
// Only the addresses of these two are used, as keys of fStubs and of TReportCopy; no code here
// reads or writes their values.
char kReportKey = 0;

// Two dates fall on the same day when their DayOf values are equal; the same-day borders,
// AnyDayWithSeveralDates, the calendar and the matrix's day groups all compare this way.
double DayOf(double serial) {
    return DatePartOf(serial);
}

// Carries an entry's role and group pointers into the TRoleOrGroup through which every role query
// here goes, whichever of the two is set.
TRoleOrGroup AsRoleOrGroup(const TRoleEntry& e) {
    TRoleOrGroup rog;
    rog.Role = e.Role;
    rog.RoleGroup = e.Group;
    return rog;
}

// The font comes in by value, so the caller's font keeps its style.
TReportFont Bold(TReportFont font) {
    font.Style |= fsBold;
    return font;
}

// A cell whose layout is set here in full rather than copied from the cell before it.
TReportItem* Put(TReport& r, const QString& text, int width, int height, const TBorder& border,
                 const QColor& back = Qt::white, TAlignment alignment = taLeftJustify,
                 int padding = kStartPadding) {
    TReportItem* it = r.AddText(text);
    // Positions are reset so no placement carries over from the cell before; a width or height of
    // zero leaves that axis sized to the text, so Put(h, text, 0, 0, {}) makes a cell as big as
    // its text.
    it->Horiz = TCellPosition();
    it->Vert = TCellPosition();
    if (width != 0) {
        it->Horiz.AutoSize = false;
        it->Horiz.Size = width;
    }
    if (height != 0) {
        it->Vert.AutoSize = false;
        it->Vert.Size = height;
    }
    it->Horiz.Alignment = alignment;
    it->Border = border;
    it->BackColor = back;
    it->CellPadding = padding;
    // Cleared here; the event page sets it again on its occupant cells and attendance boxes after
    // Put.
    it->HorizontalSeparator = 0;
    return it;
}

// Gives a cell added earlier with provisional sizes its final width, height, border, colour and
// padding once the columns are fitted; its text stays, and both axes are always fixed rather than
// left to the text.
void Resize(TReportItem* it, int width, int height, const TBorder& border, const QColor& back,
            int padding) {
    it->Horiz = TCellPosition();
    it->Vert = TCellPosition();
    it->Horiz.AutoSize = false;
    it->Horiz.Size = width;
    it->Vert.AutoSize = false;
    it->Vert.Size = height;
    it->Border = border;
    it->BackColor = back;
    it->CellPadding = padding;
}

// The shown text of a cell as the layout prints it.
QString Shown(const TReportItem& cell) {
    // A no-slot cell prints nothing, so the column fitting measures it as empty rather than by its
    // stored text.
    return cell.IsNoSlot() ? QString() : cell.Text;
}

QString TwoLine(QString text) {
    // Every blank becomes a line break, so "Lay Reader" prints as two lines and the heading is
    // only as wide as its longest word.
    text.replace(u' ', kSep);
    return text;
}

// Occupant texts carry the grid's marks; a printed list keeps only the lock mark.
QString PrintedOccupants(const QString& text) {
    // Each line is cleaned alone so the lock mark at the start of any line survives: a line of a
    // leading percent sign, two grid marks and a name comes out as the percent sign and the name,
    // and an inner 0x0003 character becomes " - ".
    QStringList lines = text.split(kSep);
    for (QString& line : lines) {
        const bool locked = line.startsWith(u'%');
        QString rest = locked ? line.mid(1) : line;
        while (!rest.isEmpty() && (rest[0] == QChar(0x0004) || rest[0] == QChar(0x0005) ||
                                   rest[0] == QChar(0x0006) || rest[0] == QChar(0x0060)))
            rest.remove(0, 1);
        rest.replace(QChar(0x0003), QStringLiteral(" - "));
        line = locked ? u'%' + rest : rest;
    }
    return lines.join(kSep);
}

QString CellLines(QString text) {
    // The CR-LF pair is replaced first so it becomes one break rather than two; "a\r\nb\n\n" ends
    // as a, one break and b, since the trailing breaks are then chopped.
    text.replace(QStringLiteral("\r\n"), QString(kSep));
    text.replace(u'\r', kSep);
    text.replace(u'\n', kSep);
    while (text.endsWith(kSep))
        text.chop(1);
    return text;
}

// Lines longer than count characters break at their last blank within it, or hard.
QStringList WrapAt(const QString& line, int count) {
    QStringList out;
    QString rest = line;
    // A count of at least 2 keeps the hard break below taking at least one character, so each pass
    // shortens the rest and the loop ends.
    count = std::max(count, 2);
    while (rest.size() > count) {
        // Example with count 10 and "Mary Smith, John": the first ten characters hold a blank at
        // 4, giving "Mary"; then "Smith, John" gives "Smith," and "John" is left over as the last
        // piece.
        int cut = int(rest.left(count).lastIndexOf(u' '));
        // No blank within the limit, or one only at the very start: the line is cut hard at count
        // - 1 characters and nothing is dropped.
        if (cut <= 0) {
            out << rest.left(count - 1);
            rest = rest.mid(count - 1);
        } else {
            out << rest.left(cut);
            rest = rest.mid(cut + 1);
        }
    }
    out << rest;
    return out;
}

// Rows a Sunday-first month grid needs: a 28-day month starting on Sunday fits in 4, a 31-day
// month from Friday or a 30- or 31-day month from Saturday spills into a sixth, every other month
// takes 5.
int WeeksInMonth(const QDate& first) {
    const int days = first.daysInMonth();
    // dayOfWeek gives Monday 1 to Sunday 7, so modulo 7 puts Sunday at 0, matching the grid's
    // first column.
    const int weekday = first.dayOfWeek() % 7; // Sunday 0
    if (days == 28 && weekday == 0)
        return 4;
    if ((days == 31 && weekday == 5) || (days >= 30 && weekday == 6))
        return 6;
    return 5;
}

} // namespace

// Chooses padding, one- or two-line headings, widths and indent for a heading column plus n
// content columns that must fit pageWidth. One-line headings are tried at padding 55, 53 and so on
// down to 27; then two-line headings get one try at 55, and if that fails every width is scaled to
// the page. Example: pageWidth 10000, three columns of 1000 and a heading of 2000 fit at once as
// 1268 each plus 2158, indented (10000 - 5962) / 2 = 2019.
TColumnFit FitColumns(const TColumnContent& content, int pageWidth) {
    TColumnFit fit;
    const int n = int(content.Columns.size());
    int padding = kStartPadding;
    bool twoLine = false;
    for (;;) {
        // Heading and each entry of Columns hold one width per heading layout: index 0 one-line,
        // index 1 two-line.
        const int t = twoLine ? 1 : 0;
        const int heading = content.Heading[t] + 2 * padding + 48;
        // No column is wider than five page widths shared among n + 1 columns; the cap is at least
        // 1 so a tiny page gives no zero width.
        const int cap = std::max(1, int(qint64(pageWidth) * 5 / (n + 1)));
        std::vector<int> widths;
        int widest = 0;
        qint64 sum = 0;
        for (const auto& column : content.Columns) {
            // Body cells get four paddings and the heading cell two, each plus 48, on top of the
            // text width.
            const int w = std::min(column[std::size_t(t)] + 4 * padding + 48, cap);
            widths.push_back(w);
            widest = std::max(widest, w);
            sum += w;
        }
        qint64 total = heading + sum;
        // When every column at the widest width still fits, all are made that wide so the table
        // looks even.
        if (qint64(n) * widest + heading <= pageWidth) {
            std::fill(widths.begin(), widths.end(), widest);
            total = qint64(n) * widest + heading;
        }
        // fit is refilled on each pass, so whichever pass returns hands back its own settings.
        fit.Padding = padding;
        fit.TwoLine = twoLine;
        fit.HeadingWidth = heading;
        fit.Widths = widths;
        if (total <= pageWidth) {
            fit.Indent = int((pageWidth - total) / 2);
            return fit;
        }
        if (twoLine) {
            // Two-line headings at full padding are the last try: the heading column and every
            // width shrink by the same factor and the table starts at the left margin.
            const double factor = double(pageWidth) / double(total);
            fit.HeadingWidth = int(heading * factor);
            for (int& w : fit.Widths)
                w = int(w * factor);
            fit.Indent = 0;
            fit.Scaled = true;
            return fit;
        }
        // Padding steps down by 2 while it is 28 or more; once it has fallen below, the next pass
        // switches to two-line headings and restores the start padding.
        if (padding < 28) {
            twoLine = true;
            padding = kStartPadding;
        } else {
            padding -= 2;
        }
    }
}

// A time that rounds to midnight or to 23:59 is left out, so a period given as whole days shows
// dates only; any other time is printed after the date.
QString ReportTitleDate(double serial) {
    const double time = TimeOfDayOf(serial);
    const int minutes = int(std::lround(time * 24 * 60));
    if (minutes == 0 || minutes == 23 * 60 + 59)
        return FormatDelphiDateTime(QStringLiteral("ddddd"), serial);
    return FormatDelphiDateTime(QStringLiteral("ddddd h:nnam/pm"), serial);
}

// --- the run

struct TScheduleReportRun::TRunProgress {
    int Maximum = 0;
    int Position = 0;
};

// Turns on each checked event that is disabled, for as long as this object lives, and remembers
// exactly those so the destructor turns off no other. Build asks for this only for report types up
// to rtMaster in enum order.
TEventsEnabled::TEventsEnabled(TRoster& roster, const TReportSelection& selection, bool apply)
    : fRoster(roster) {
    if (!apply)
        return;
    for (const TEventEntry& e : selection.Events()) {
        if (e.Checked && !e.Event->Enabled) {
            e.Event->Enabled = true;
            fEnabled.push_back(e.Event);
        }
    }
    // The roster's date arrays are cleared only when some flag actually changed; the destructor
    // does the same after restoring the flags.
    if (!fEnabled.empty())
        fRoster.ClearDateArrays();
}

TEventsEnabled::~TEventsEnabled() {
    for (TDatePattern* event : fEnabled)
        event->Enabled = false;
    if (!fEnabled.empty())
        fRoster.ClearDateArrays();
}

TScheduleReportRun::TScheduleReportRun(TRoster& roster, const TReportParms& definition,
                                       TReportSelection& selection, TPrintPreview& preview)
    : fRoster(roster), fDefinition(definition), fSelection(selection), fPreview(preview),
      fProgress(std::make_unique<TRunProgress>()) {}

TScheduleReportRun::~TScheduleReportRun() {
    // The report removes the copies it wrote; the folder goes once nothing else is in it, or
    // with the preview when the preview still shows the PDF in it.
    fReport.reset();
    // The report goes first so its copies are removed before the folder hold is released;
    // QDir::rmdir takes away only an empty folder, so anything still in it keeps it.
    fFolderHold.Release();
    if (fFolder.isEmpty())
        return;
    const QString pdf = fPreview.PDFFile();
    // The preview's PDF lives in this folder when its parent path equals the folder; then the
    // preview takes the folder over instead of it being removed.
    if (!pdf.isEmpty() && QFileInfo(pdf).absolutePath() == QFileInfo(fFolder).absoluteFilePath())
        fPreview.TakeTempFolder(fFolder);
    else
        QDir().rmdir(fFolder);
}

void TScheduleReportRun::StartProgress(int maximum) {
    fProgress->Maximum = maximum;
    fProgress->Position = 0;
    UserInteraction().ReportProgress(kBuildingReport, 0);
}

void TScheduleReportRun::Step() {
    ++fProgress->Position;
    // Maximum is at least 1 for the division and the percentage is capped at 100, so an empty or
    // overrun count still reports in range: 3 steps of 8 show 37.
    const int max = std::max(1, fProgress->Maximum);
    UserInteraction().ReportProgress(kBuildingReport,
                                     std::min(100, fProgress->Position * 100 / max));
}

bool TScheduleReportRun::Stopped() {
    // Cancellation latches: once StopRequested has been seen, every later call returns true
    // without asking again, until Build clears fCancelled.
    if (!fCancelled && UserInteraction().StopRequested())
        fCancelled = true;
    return fCancelled;
}

namespace {

// A name made fit to stand before ".pdf" in a folder: no separators or control characters, not
// hidden or a path step, and short enough to leave room for a number.
QString SafeStub(const QString& name) {
    QString base = MakeDosName(name).trimmed();
    // Characters come off the end until the UTF-8 form is at most kMaxStubBytes; when the removed
    // character was the low half of a surrogate pair, its high half goes too, so no half pair is
    // left.
    while (base.toUtf8().size() > kMaxStubBytes) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    // Trimmed again because the cut can leave a trailing blank.
    base = base.trimmed();
    // An empty name or one starting with a dot gets a prefix: ".notes" becomes "Copy .notes".
    if (base.isEmpty() || base.startsWith(u'.'))
        base = QStringLiteral("Copy ") + base;
    return base;
}

} // namespace

// Gives each copy key one stub for the whole run, so writing the same key again reuses its name.
// Names are compared case-folded, so after "Smith" a second "SMITH" becomes "SMITH (2)" and a
// third "(3)"; the chosen name is then reserved against later keys.
QString TScheduleReportRun::CopyFileStub(const void* copyKey, const QString& name) {
    if (auto found = fStubs.find(copyKey); found != fStubs.end())
        return found->second;
    const QString base = SafeStub(name);
    QString stub = base;
    for (int n = 2; fUsedStubs.contains(stub.toCaseFolded()); ++n)
        stub = base + QStringLiteral(" (%1)").arg(n);
    fUsedStubs << stub.toCaseFolded();
    fStubs[copyKey] = stub;
    return stub;
}

void TScheduleReportRun::ResetFonts() {
    // Body and page header go back to their default fonts; the footer keeps what StandardFooter
    // set.
    fReport->SetDefaultFont();
    fReport->PageHeader->SetDefaultFont();
}

void TScheduleReportRun::NewCopy() {
    // Each copy starts from an empty body and header; the footer is not cleared here, so one
    // StandardFooter call serves every copy of a run.
    fReport->Clear();
    fReport->PageHeader->Clear();
    ResetFonts();
}

bool TScheduleReportRun::WriteCopy(TPerson* person, const QString& name, const void* key,
                                   bool ownPdf, bool noClose) {
    // Only copies with their own PDF get a stub; the others pass an empty one to Write.
    const QString stub = ownPdf ? CopyFileStub(key, name) : QString();
    // Counting the written PDFs before and after tells whether this Write added a file, and which
    // one is the last.
    const qsizetype before = fReport->WrittenPDFs().size();
    const bool ok = fReport->Write(person, stub, false, noClose);
    // The copy is recorded at the end whatever the outcome; its PdfFile stays empty unless an own
    // PDF was written.
    TReportCopy copy{person, name, QString(), key};
    // With noClose the file is left open, so neither a written name nor an error is recorded for
    // it yet.
    if (ownPdf && !noClose) {
        if (ok && fReport->WrittenPDFs().size() > before) {
            copy.PdfFile = fReport->WrittenPDFs().last();
            // A file that had to take another name keeps that name from later copies too.
            const QString written = QFileInfo(copy.PdfFile).completeBaseName().toCaseFolded();
            if (!fUsedStubs.contains(written))
                fUsedStubs << written;
        } else {
            // The error names the file the PDF box reports, or else the path the stub would have
            // had in the run folder.
            const QString file = fReport->PDFBox->FileName().isEmpty()
                                     ? QDir(fFolder).filePath(stub + QStringLiteral(".pdf"))
                                     : fReport->PDFBox->FileName();
            fErrors << QStringLiteral("The PDF file %1 could not be written: %2")
                           .arg(file, fReport->PDFBox->LastError());
        }
    }
    fCopies.push_back(copy);
    return ok;
}

bool TScheduleReportRun::Build() {
    // All per-run state is reset, so a second Build on the same run starts with no copies, errors
    // or reserved names; the folder is kept.
    fPreview.Transcript.clear();
    fCancelled = false;
    fCopies.clear();
    fErrors.clear();
    fStubs.clear();
    fUsedStubs.clear();

    const TReportParms& d = fDefinition;
    const TReportType kind = d.ReportType;
    fReport = std::make_unique<TReport>(&fPreview, QStringLiteral("Report"));
    TReport& r = *fReport;
    r.CreatePDF = true;
    r.Title = d.Name();
    r.ReportType = kind;
    r.RepUnits = mmHiMetric;
    // Report units are hundredths of a millimetre, so an inch of margin is 2540 units and a
    // centimetre 1000: 0.75 inch gives floor(1905) = 1905.
    const int unit = d.MarginUnits == muInches ? 2540 : 1000;
    const auto margin = [unit](double value) {
        // Negative margins become 0 and huge ones stop at 1e7 before the int conversion.
        return int(std::clamp(std::floor(value * unit), 0.0, 1e7));
    };
    r.MarginTop = margin(d.PageMarginTop);
    r.MarginBottom = margin(d.PageMarginBottom);
    r.MarginLeft = margin(d.PageMarginLeft);
    r.MarginRight = margin(d.PageMarginRight);
    // Any orientation value but 1 is taken as 0; page columns and rows are held to 1 through 99.
    r.Orientation = d.Orientation == 1 ? 1 : 0;
    r.Columns = std::clamp(d.PageColumns, 1, 99);
    r.Rows = std::clamp(d.PageRows, 1, 99);
    r.SetPaperType(PaperTypeFromOrdinal(d.PaperType));
    r.SetPageSettings();
    r.BookletStyle = d.BookletStyle;
    r.HideNonScheduledDates = d.HideNonScheduledEvents;
    r.HideNonRecipients = d.HideNonRecipients;
    // An expansion of 0.05 or less, zero and negative values included, means 1.0; larger ones are
    // capped at 20.
    r.SetFontExpansion(d.FontExpansion > 0.05 ? std::min(d.FontExpansion, 20.0) : 1.0);
    r.ReportMeasure = d.ReportMeasure;
    r.MaxTableCols = d.MaxTableCols;
    r.Filter = d.Filter;
    r.Fields = d.Fields;
    fDateFormat = ReportDateFormatString(d.DateFormat, kSep);
    ResetFonts();
    // Column widths the roles keep are reset for each run.
    for (TRole* role : fRoster.Roles->Items())
        role->ResetColWidth();

    const std::vector<TPerson*> people = fSelection.CheckedPeople();
    // A checked list holding only the null entry asks for the master copy alone.
    const bool onlyMaster = people.size() == 1 && people.front() == nullptr;
    const bool recipients = kind == rtIndividual || kind == rtMaster || kind == rtCalendar;
    // For recipient reports with real people the preview file takes the fixed stub "kvtmp" rather
    // than the title; otherwise it is named after the title, and RecipientLoop then lets the
    // master copy share that file instead of writing one of its own.
    fPreviewStub = recipients && !onlyMaster ? QStringLiteral("kvtmp") : r.Title;
    const QString previewFile = SafeStub(fPreviewStub);
    // The preview's name is reserved first so no copy's PDF is given the same file name.
    fUsedStubs << previewFile.toCaseFolded();
    // The folder is made once per run object and kept across Builds, held through fFolderHold
    // until the destructor releases it.
    if (fFolder.isEmpty()) {
        const QString base = ConfigFiles().TempDir();
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("report-XXXXXX"));
        // mkdtemp makes the folder owner-only and never takes one that exists.
        if (!base.isEmpty() && ::mkdtemp(pattern.data())) {
            fFolder = QFile::decodeName(pattern);
            fFolderHold.Hold(fFolder);
        } else {
            // Without a folder the run goes on: the error is kept and the preview writes to the
            // configured temporary PDF file instead.
            fErrors << QStringLiteral("No folder for the report's PDF files could be made in ") +
                           base;
        }
    }
    r.PdfFolder = fFolder;
    fPreview.CreatePDF = true;
    fPreview.PDFBox().SetFileName(
        fFolder.isEmpty()
            ? ConfigFiles().TempPDFFile(fPreviewStub)
            : QDir(fFolder).filePath(previewFile + QStringLiteral(".pdf")));
    fPreview.BeginDoc();

    {
        // The braces end the events' temporary enabling right after the dispatch and before the
        // cancel check; only types up to rtMaster in enum order enable them.
        const TEventsEnabled enabled(fRoster, fSelection, kind <= rtMaster);
        // fDates is read once here, after the events were enabled, so every layout of the run sees
        // the same dates.
        fDates = fSelection.ReportDates();
        switch (kind) {
        case rtIndividual:
        case rtMaster:
        case rtCalendar:
            RecipientLoop();
            break;
        case rtEvent:
            EventPerPage();
            break;
        case rtRolePerPage:
            RolePerPage();
            break;
        case rtMasterII:
            Matrix();
            break;
        case rtRoleInventory:
            RoleInventory(*this);
            break;
        case rtPersonnelInventory:
            PersonnelInventory(*this);
            break;
        case rtRoleDistribution:
            RoleDistribution(*this);
            break;
        case rtEventDistribution:
            EventDistribution(*this);
            break;
        case rtDistributionSummary:
            DistributionSummary(*this);
            break;
        case rtActivity:
            Attendance(*this);
            break;
        case rtSatisfiedPrefs:
            AssociationSatisfaction(*this);
            break;
        case rtAbsences:
            Absences(*this);
            break;
        case rtAbsenceSummary:
            AbsenceSummary(*this);
            break;
        case rtAddressBookSimple:
            PrintAddressBookSimple(*this);
            break;
        case rtAddressbookFamily:
            PrintAddressBookFamily(*this);
            break;
        case rtRoleMembers:
            PrintRoleMembers(*this);
            break;
        case rtPersonalProfile:
            PrintPersonalProfiles(*this);
            break;
        case rtMailingLabels:
        case rtReminderLabels:
        case rtReminder:
        case rtMessage:
            PrintLabels(*this);
            break;
        default:
            break;
        }
    }
    // A cancelled run aborts the preview and returns false; the copies and errors gathered so far
    // stay in their lists.
    if (fCancelled) {
        fPreview.Abort();
        return false;
    }
    return true;
}

// --- shared parts

QString TScheduleReportRun::DatePrintName(const TDateRec& rec, bool twoLine) const {
    // Builds a date's caption from the date format, the event name unless hidden, and the comment,
    // each on its own line. With twoLine every blank also becomes a break; underscores turn into
    // blanks only afterwards, so an event written "Lay_Reader" stays on one line either way.
    QString text;
    if (!fDateFormat.isEmpty()) {
        text = FormatDelphiDateTime(fDateFormat, rec.Date);
        if (!fDefinition.HideEventName)
            text += kSep + rec.Event;
    } else if (!fDefinition.HideEventName) {
        text = rec.Event;
    }
    if (!rec.Comment.isEmpty())
        text += (text.isEmpty() ? QString() : QString(kSep)) + rec.Comment;
    if (twoLine)
        text.replace(u' ', kSep);
    text.replace(u'_', u' ');
    return text;
}

bool TScheduleReportRun::PersonIsOnDate(TPerson* person, const TDateRec& rec) const {
    // Every date counts when non-scheduled dates are not hidden, or when there is no person, as
    // for the master copy.
    if (!fReport->HideNonScheduledDates || !person)
        return true;
    // Otherwise the date stays only if some report role or group relates the person to it.
    for (const TRoleEntry& e : fSelection.ReportRoles())
        if (AsRoleOrGroup(e).RelatedEntity(rec, person))
            return true;
    return false;
}

void TScheduleReportRun::ScheduleHeader(bool rule, int lastIndent) {
    TReport& h = *fReport->PageHeader;
    const int pageWidth = fReport->PageWidth();
    // Header type size follows the width of one page column: a 27900-unit column gives 600, and
    // nothing goes below 350.
    const int s =
        std::max(350, int(pageWidth / double(std::max(1, fReport->Columns)) / 27900.0 * 600));
    h.SetFont(QStringLiteral("Arial"), 2 * s / 3, Qt::black, 0);
    // First line: the organisation title, then the {SPECIAL} field, placed absolutely and marked
    // HasFields so the field is filled in.
    Put(h, fRoster.OrgTitle, 0, 0, {});
    h.SetFont(QStringLiteral("Arial"), 3 * s / 4, Qt::black, fsBold);
    TReportItem* special =
        Put(h, QStringLiteral("{SPECIAL}"), 0, 0, {}, Qt::white, taLeftJustify, 0);
    special->HasFields = true;
    special->Horiz.PosRelative = false;
    special->Horiz.Position = -1;
    special->Vert.Position = s / 2;
    h.AddNewLine(0);
    h.SetFont(QStringLiteral("Arial"), s, Qt::black, 0);
    // The title is centred at half the page width, whatever cells came before it on the line.
    TReportItem* title = Put(h, fReport->Title, 0, 0, {}, Qt::white, taCenter);
    title->Horiz.PosRelative = false;
    title->Horiz.Position = pageWidth / 2;
    title->Vert.Position = -s / 2;
    TReportItem* right = Put(h, QString(), 0, 0, {}, Qt::white, taLeftJustify, 0);
    right->Horiz.PosRelative = false;
    right->Horiz.Position = -1;
    h.AddNewLine(0);
    if (rule) {
        // Optional rule: a text-less cell of width -1000 whose only border is a bottom edge of 20.
        Put(h, QString(), -1000, 0, {0, 0, 0, 20}, Qt::white, taLeftJustify, 0);
        h.AddNewLine(0);
    }
    // The last new line starts at lastIndent, so table headings the caller adds to the header
    // afterwards line up with the fitted table.
    h.AddNewLine(lastIndent);
    h.SetDefaultFont();
}

void TScheduleReportRun::StandardFooter(bool rule) {
    TReport& f = *fReport->PageFooter;
    // Cleared first, so calling this again in a run leaves one footer rather than two.
    f.Clear();
    const int pageWidth = fReport->PageWidth();
    // Footer cells are placed absolutely on both axes rather than after the cell before.
    const auto place = [](TReportItem* it, int left, int fromBottom) {
        it->Horiz.PosRelative = false;
        it->Horiz.Position = left;
        it->Vert.PosRelative = false;
        it->Vert.Position = fromBottom;
    };
    if (rule) {
        f.SetFont(QStringLiteral("Arial"), 200, Qt::black, 0);
        place(Put(f, QString(), -1000, 10, {0, 0, 0, 20}, Qt::white, taLeftJustify, 0), 0, -600);
    }
    f.SetFont(QStringLiteral("Staccato222 BT"), 200, Qt::black, 0);
    // The product line's vertical offset grows with the font expansion: 220 at 1.0, 440 at 2.0.
    place(Put(f, kProductName + QStringLiteral("\u2122 ") + kFileVersionText, 0, 0, {}, Qt::white,
              taLeftJustify, 0),
          0, -int(220 * fReport->FontExpansion()));
    f.SetFont(QStringLiteral("Arial"), 200, Qt::black, 0);
    // Page number and print date are field cells, filled per page from {PAGE} and {DATE}.
    TReportItem* pageNo = Put(f, QStringLiteral("Page: {PAGE}"), 0, 0, {}, Qt::white, taCenter, 50);
    pageNo->HasFields = true;
    place(pageNo, pageWidth / 2, -1);
    TReportItem* printed =
        Put(f, QStringLiteral("Printed: {DATE}"), 0, 0, {}, Qt::white, taLeftJustify, 0);
    printed->HasFields = true;
    place(printed, -1, -1);
    f.SetDefaultFont();
}

bool TScheduleReportRun::AnyDayWithSeveralDates() const {
    // Only neighbouring entries of fDates are compared, so dates of one day are noticed only when
    // they are adjacent in the list.
    for (std::size_t i = 1; i < fDates.size(); ++i)
        if (DayOf(fDates[i].Date) == DayOf(fDates[i - 1].Date))
            return true;
    return false;
}

// --- individual and master schedules, calendar

void TScheduleReportRun::RecipientLoop() {
    const TReportType kind = fDefinition.ReportType;
    const TNameFormat format = fDefinition.NameFormat;
    StandardFooter(false);
    // The contact list is built once per run from every scheduled person and shared by all copies;
    // it is cleared first so an earlier Build leaves nothing behind.
    fContacts.clear();
    if (fDefinition.ShowContactList) {
        for (TPerson* p : fRoster.Personnel->Items())
            if (p->PersonType == ptPerson && fSelection.IsScheduled(p))
                fContacts << p->FormattedName(format) + QStringLiteral(":  ") +
                                 p->SimplePhoneContact();
        // Sorted without regard to case, on the formatted name that starts each line.
        fContacts.sort(Qt::CaseInsensitive);
    }

    const std::vector<TPerson*> entries = fSelection.CheckedPeople();
    // Progress counts checked entries, so a household printed as several members still moves the
    // bar by one step.
    StartProgress(int(entries.size()));
    bool wrote = false;
    // Builds and writes one copy; it returns false on a stop or when the layout could not be
    // built, and the caller then ends the loop. A copy counts as written even when its write
    // failed.
    const auto copyFor = [&](TPerson* person, const QString& headerText, const QString& reportText,
                             const QString& name, const void* key, bool ownPdf) {
        if (Stopped())
            return false;
        NewCopy();
        fReport->PageHeader->SpecialText = headerText;
        fReport->SpecialText = reportText;
        if (!BuildCopy(person) || Stopped())
            return false;
        WriteCopy(person, name, key, ownPdf);
        wrote = true;
        return true;
    };
    for (TPerson* entry : entries) {
        if (Stopped())
            return;
        // The null entry is the master copy: no recipient, keyed by kMasterCopyKey, and given its
        // own PDF only when the preview file is not already named after the title.
        if (!entry) {
            const QString master = QStringLiteral("Master Copy");
            if (!copyFor(nullptr, master, master, fReport->Title, &kMasterCopyKey,
                         fPreviewStub != fReport->Title))
                return;
        } else if ((entry->PersonType == ptHousehold || entry->PersonType == ptGroup) &&
                   (fSelection.MergeRecipient() == mrHouseholdMembers ||
                    fSelection.MergeRecipient() == mrGroupMembers)) {
            // Households and groups expand into their members only under the two member merge
            // choices; on master schedules each member gets a copy, on the other kinds only
            // scheduled members do.
            const std::vector<TPerson*> members = entry->GroupMembers;
            for (TPerson* member : members) {
                if (kind != rtMaster && !fSelection.IsScheduled(member))
                    continue;
                if (!copyFor(member, member->ViewName(), member->FormattedName(format),
                             member->ViewName(), member, true))
                    return;
            }
        } else if (kind == rtMaster || fSelection.IsScheduled(entry)) {
            // Any other entry gets one copy of its own when it is scheduled, or always on a master
            // schedule, with the text of HouseholdMembers as the body's special text.
            if (!copyFor(entry, entry->ViewName(), entry->HouseholdMembers(format),
                         entry->ViewName(), entry, true))
                return;
        }
        Step();
    }
    if (!wrote && !Stopped()) {
        // Nobody to print for: the pages still say what the report is.
        NewCopy();
        ScheduleHeader(false);
        // This page has no own PDF and is keyed by kReportKey.
        WriteCopy(nullptr, fReport->Title, &kReportKey, false);
    }
}

// Calendars are built directly; the other kinds pick their role list and lay dates down the page
// or across it. The contact list follows only a layout that was built.
bool TScheduleReportRun::BuildCopy(TPerson* recipient) {
    bool ok;
    if (fDefinition.ReportType == rtCalendar) {
        ok = Calendar(recipient);
    } else {
        const std::vector<TRoleEntry> roles = CopyRoles(recipient);
        ok = fDefinition.VerticalAxisRoles ? RolesDown(recipient, roles)
                                           : DatesDown(recipient, roles);
    }
    if (ok && fDefinition.ShowContactList)
        ContactList();
    return ok;
}

// An individual copy for a person keeps only role entries, group-only entries dropping out, that
// relate the person to at least one report date; master copies and copies without a recipient keep
// every report role.
std::vector<TRoleEntry> TScheduleReportRun::CopyRoles(TPerson* recipient) const {
    std::vector<TRoleEntry> roles = fSelection.ReportRoles();
    if (fDefinition.ReportType != rtIndividual || !recipient)
        return roles;
    std::vector<TRoleEntry> own;
    for (const TRoleEntry& e : roles) {
        if (!e.Role)
            continue;
        const TRoleOrGroup rog = AsRoleOrGroup(e);
        if (std::any_of(fDates.begin(), fDates.end(),
                        [&](const TDateRec& rec) { return rog.RelatedEntity(rec, recipient); }))
            own.push_back(e);
    }
    return own;
}

// Lays out dates as rows and roles as columns in two passes. Each row is added first with a
// provisional date cell one unit wide and occupant cells from AddOccupantList, so their texts can
// be measured; FitColumns then sets widths, the header gets the role headings and a contact row,
// and finally every cell is resized and bordered. Returns false only on a stop.
bool TScheduleReportRun::DatesDown(TPerson* recipient, const std::vector<TRoleEntry>& roles) {
    TReport& r = *fReport;
    TReport& h = *r.PageHeader;
    const TNameFormat format = fDefinition.NameFormat;
    const TReportFont plain = r.Font;
    const TReportFont bold = Bold(plain);
    // The recipient's names print bold; a row must be tall enough for them wrapped that way.
    const TReportFont occupant = r.HideNonRecipients ? plain : bold;
    const bool severalADay = AnyDayWithSeveralDates();

    struct TRow {
        const TDateRec* Rec;
        TReportItem* DateCell;
        std::vector<TReportItem*> Cells;
        TReportItem* LineBreak;
    };
    std::vector<TRow> rows;
    // Dates on which the recipient has no role are skipped when non-scheduled dates are hidden.
    for (const TDateRec& rec : fDates) {
        if (!PersonIsOnDate(recipient, rec))
            continue;
        TRow row{&rec, nullptr, {}, nullptr};
        // Only the date cell is bold; the plain font is restored for the occupant cells.
        r.SetFont(QString(), 0, Qt::black, fsBold);
        row.DateCell = Put(r, DatePrintName(rec, false), 1, 0, {}, kHeadingGrey);
        r.SetFont(QString(), 0, Qt::black, 0);
        r.Font = plain;
        for (const TRoleEntry& e : roles)
            row.Cells.push_back(r.AddOccupantList(AsRoleOrGroup(e), rec, format, true, recipient));
        row.LineBreak = r.AddNewLine(0);
        rows.push_back(std::move(row));
        if (Stopped())
            return false;
    }

    TColumnContent content;
    // Heading widths are measured for both layouts, the int loop variable passing false and then
    // true as twoLine.
    for (const TRow& row : rows)
        for (int t = 0; t < 2; ++t)
            content.Heading[t] =
                std::max(content.Heading[t], CellTextWidth(bold, DatePrintName(*row.Rec, t)));
    // Each role column must hold its widest occupant text and its name, one-line for index 0 and
    // two-line for index 1.
    for (std::size_t c = 0; c < roles.size(); ++c) {
        const TRoleOrGroup rog = AsRoleOrGroup(roles[c]);
        int widest = 0;
        for (const TRow& row : rows)
            widest = std::max(widest, CellTextWidth(plain, Shown(*row.Cells[c])));
        content.Columns.push_back(
            {std::max(widest, CellTextWidth(bold, rog.PrintName(format, false))),
             std::max(widest, CellTextWidth(bold, rog.PrintName(format, true)))});
    }
    const TColumnFit fit = FitColumns(content, r.PageWidth());
    const int pad = fit.Padding;

    // The heading rows belong to the page header, so every page repeats them.
    ScheduleHeader(false, fit.Indent);
    h.SetFont(QString(), 0, Qt::black, fsBold);
    int headingHeight = 0;
    std::vector<QString> names;
    for (const TRoleEntry& e : roles) {
        // Heading names use the layout the fit chose; the heading row is as tall as the tallest
        // wrapped name.
        names.push_back(AsRoleOrGroup(e).PrintName(format, fit.TwoLine));
        headingHeight = std::max(headingHeight,
                                 CellTextHeight(h.Font, names.back(), fit.Widths[names.size() - 1],
                                                pad, {kFrame, kFrame, kFrame, kFrame}));
    }
    // With no roles the heading row is as tall as an empty cell.
    if (headingHeight == 0)
        headingHeight = CellTextHeight(h.Font, QString(), fit.HeadingWidth, pad, {});
    Put(h, QString(), fit.HeadingWidth, headingHeight, {kFrame, kFrame, kFrame, 0}, kHeadingGrey,
        taLeftJustify, pad);
    for (std::size_t c = 0; c < roles.size(); ++c)
        Put(h, names[c], fit.Widths[c], headingHeight, {kFrame, kFrame, kFrame, kFrame},
            kHeadingGrey, taCenter, pad);
    h.AddNewLine(fit.Indent);
    // A second header row names each role's contact person under its heading, left empty where
    // there is none.
    h.SetFont(QString(), 0, Qt::black, fsItalic);
    Put(h, QStringLiteral("Contact:"), fit.HeadingWidth, 0, {kFrame, kFrame, 0, 0}, Qt::white,
        taRightJustify, pad);
    h.SetFont(QString(), 0, Qt::black, 0);
    for (std::size_t c = 0; c < roles.size(); ++c) {
        TPerson* contact = AsRoleOrGroup(roles[c]).ContactPerson();
        Put(h, contact ? contact->FormattedName(format) : QString(), fit.Widths[c], 0,
            {kThin, kThin, kThin, 0}, Qt::white, taLeftJustify, pad);
    }
    h.AddNewLine(fit.Indent);
    h.SetDefaultFont();

    for (std::size_t i = 0; i < rows.size(); ++i) {
        TRow& row = rows[i];
        // Border choice, e.g. dates A1 and A2 on one day, then B: when some day has several dates,
        // A1 opens with kDayLine and a thin bottom, A2 has thin lines on both, and B opens with
        // kDayLine; when no day has several, every row is framed with kFrame. The last row always
        // closes with kFrame.
        const bool sameDay = i > 0 && DayOf(row.Rec->Date) == DayOf(rows[i - 1].Rec->Date);
        int top = kFrame, bottom = kFrame;
        if (sameDay) {
            top = kThin;
            bottom = severalADay ? kThin : kFrame;
        } else if (severalADay) {
            top = kDayLine;
            bottom = kThin;
        }
        if (i + 1 == rows.size())
            bottom = kFrame;
        const TBorder dateBorder{kFrame, kFrame, top, bottom};
        // A row is as tall as its tallest cell, the date in bold and the occupants in the font
        // their names print in, each wrapped at its fitted width.
        int height = CellTextHeight(bold, DatePrintName(*row.Rec, fit.TwoLine), fit.HeadingWidth,
                                    pad, dateBorder);
        for (std::size_t c = 0; c < row.Cells.size(); ++c)
            height = std::max(height, CellTextHeight(occupant, Shown(*row.Cells[c]),
                                                     fit.Widths[c], pad, dateBorder));
        // The date text is set again in the fitted layout, which may be two-line.
        row.DateCell->Text = DatePrintName(*row.Rec, fit.TwoLine);
        Resize(row.DateCell, fit.HeadingWidth, height, dateBorder, kHeadingGrey, pad);
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            // Only the last column gets the outer frame on its right.
            const int right = c + 1 == row.Cells.size() ? kFrame : kThin;
            Resize(row.Cells[c], fit.Widths[c], height, {kThin, right, top, bottom}, Qt::white,
                   pad);
        }
        // The row's line break takes the fitted indent only now, since the indent was unknown when
        // the row was added.
        row.LineBreak->Horiz.Position = fit.Indent;
    }
    return true;
}

// Lays out the transposed table, roles as rows and the recipient's dates as columns, in the same
// add, measure, fit and resize passes as DatesDown.
bool TScheduleReportRun::RolesDown(TPerson* recipient, const std::vector<TRoleEntry>& roles) {
    TReport& r = *fReport;
    TReport& h = *r.PageHeader;
    const TNameFormat format = fDefinition.NameFormat;
    const TReportFont plain = r.Font;
    const TReportFont bold = Bold(plain);
    // The recipient's names print bold; a row must be tall enough for them wrapped that way.
    const TReportFont occupant = r.HideNonRecipients ? plain : bold;
    const bool severalADay = AnyDayWithSeveralDates();

    std::vector<const TDateRec*> dates;
    for (const TDateRec& rec : fDates)
        if (PersonIsOnDate(recipient, rec))
            dates.push_back(&rec);

    struct TRow {
        const TRoleEntry* Entry;
        TReportItem* NameCell;
        std::vector<TReportItem*> Cells;
        TReportItem* LineBreak;
    };
    std::vector<TRow> rows;
    for (const TRoleEntry& e : roles) {
        const TRoleOrGroup rog = AsRoleOrGroup(e);
        TRow row{&e, nullptr, {}, nullptr};
        r.SetFont(QString(), 0, Qt::black, fsBold);
        row.NameCell = Put(r, rog.PrintName(format, false), 1, 0, {}, kHeadingGrey);
        r.Font = plain;
        for (const TDateRec* rec : dates)
            row.Cells.push_back(r.AddOccupantList(rog, *rec, format, true, recipient));
        row.LineBreak = r.AddNewLine(0);
        rows.push_back(std::move(row));
        if (Stopped())
            return false;
    }

    TColumnContent content;
    for (const TRoleEntry& e : roles)
        for (int t = 0; t < 2; ++t)
            content.Heading[t] = std::max(
                content.Heading[t], CellTextWidth(bold, AsRoleOrGroup(e).PrintName(format, t)));
    for (std::size_t c = 0; c < dates.size(); ++c) {
        int widest = 0;
        for (const TRow& row : rows)
            widest = std::max(widest, CellTextWidth(plain, Shown(*row.Cells[c])));
        content.Columns.push_back(
            {std::max(widest, CellTextWidth(bold, DatePrintName(*dates[c], false))),
             std::max(widest, CellTextWidth(bold, DatePrintName(*dates[c], true)))});
    }
    const TColumnFit fit = FitColumns(content, r.PageWidth());
    const int pad = fit.Padding;
    // Left and right borders of a date column: a date sharing the day of the one before gets a
    // thin left edge, the first date of a day opens with kDayLine when some day has several dates,
    // otherwise both sides are framed. The last column always closes with kFrame.
    const auto dateLines = [&](std::size_t c) {
        const bool sameDay = c > 0 && DayOf(dates[c]->Date) == DayOf(dates[c - 1]->Date);
        if (sameDay)
            return std::pair{kThin, severalADay ? kThin : kFrame};
        if (severalADay)
            return std::pair{kDayLine, kThin};
        return std::pair{kFrame, kFrame};
    };

    ScheduleHeader(false, fit.Indent);
    h.SetFont(QString(), 0, Qt::black, fsBold);
    // The heading row is at least as tall as an empty cell, then as tall as the tallest date
    // heading at its fitted width.
    int headingHeight = CellTextHeight(h.Font, QString(), fit.HeadingWidth, pad, {});
    for (std::size_t c = 0; c < dates.size(); ++c)
        headingHeight =
            std::max(headingHeight, CellTextHeight(h.Font, DatePrintName(*dates[c], fit.TwoLine),
                                                   fit.Widths[c], pad, {0, 0, kFrame, kFrame}));
    Put(h, QString(), fit.HeadingWidth, headingHeight, {kFrame, kFrame, kFrame, 0}, kHeadingGrey,
        taLeftJustify, pad);
    for (std::size_t c = 0; c < dates.size(); ++c) {
        const auto [left, right] = dateLines(c);
        const bool last = c + 1 == dates.size();
        Put(h, DatePrintName(*dates[c], fit.TwoLine), fit.Widths[c], headingHeight,
            {left, last ? kFrame : right, kFrame, kFrame}, kHeadingGrey, taCenter, pad);
    }
    h.AddNewLine(fit.Indent);
    h.SetDefaultFont();

    for (std::size_t i = 0; i < rows.size(); ++i) {
        TRow& row = rows[i];
        // Rows are divided by thin lines; only the last closes with the frame.
        const int bottom = i + 1 == rows.size() ? kFrame : kThin;
        const TBorder nameBorder{kFrame, kFrame, kFrame, kFrame};
        row.NameCell->Text = AsRoleOrGroup(*row.Entry).PrintName(format, fit.TwoLine);
        int height = CellTextHeight(bold, row.NameCell->Text, fit.HeadingWidth, pad, nameBorder);
        for (std::size_t c = 0; c < row.Cells.size(); ++c)
            height = std::max(height, CellTextHeight(occupant, Shown(*row.Cells[c]),
                                                     fit.Widths[c], pad, nameBorder));
        Resize(row.NameCell, fit.HeadingWidth, height, nameBorder, kHeadingGrey, pad);
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            const auto [left, right] = dateLines(c);
            const bool last = c + 1 == row.Cells.size();
            Resize(row.Cells[c], fit.Widths[c], height,
                   {left, last ? kFrame : right, kThin, bottom}, Qt::white, pad);
        }
        row.LineBreak->Horiz.Position = fit.Indent;
    }
    return true;
}

// Prints the run's contact list as a grid of equal boxes, as many to a row as fit, the grid
// centred. Example: pageWidth 19000 and a widest entry of 4000 give boxes of 4000 + 110 + 118 =
// 4228, four to a row, indented (19000 - 16912) / 2 = 1044.
void TScheduleReportRun::ContactList() {
    if (fContacts.isEmpty())
        return;
    TReport& r = *fReport;
    r.SetFont(QStringLiteral("Arial"), 200, Qt::black, 0);
    int widest = 0;
    for (const QString& entry : fContacts)
        widest = std::max(widest, CellTextWidth(r.Font, entry));
    const int pad = kStartPadding;
    const int pageWidth = r.PageWidth();
    const int box = std::min(pageWidth, widest + 2 * pad + 118);
    // Each max(1, ...) keeps a zero width from dividing by zero and puts at least one box on a
    // row.
    const int perRow = std::max(1, pageWidth / std::max(1, box));
    const int indent = std::max(0, (pageWidth - box * perRow) / 2);
    r.AddNewLine(indent);
    for (int i = 0; i < fContacts.size(); ++i) {
        Put(r, fContacts[i], box, 0, {kThin, kThin, kThin, kThin}, Qt::white, taLeftJustify, pad);
        // A new line closes each full row and the last, partial one.
        if ((i + 1) % perRow == 0 || i + 1 == fContacts.size())
            r.AddNewLine(indent);
    }
    r.SetDefaultFont();
}

// Prints one month grid per page for each month the selection's period touches, a week per row,
// each day listing its entries as a time plus names, or a time plus the role when only the
// recipient serves. Each printed line of a day cell has a matching person in XOccupants, in the
// same order.
bool TScheduleReportRun::Calendar(TPerson* recipient) {
    TReport& r = *fReport;
    TReport& h = *r.PageHeader;
    const TNameFormat format = fDefinition.NameFormat;
    const int pageWidth = r.PageWidth();
    // Seven day columns share the page width; integer division leaves any remainder unused.
    const int column = pageWidth / 7;
    const std::vector<TRoleEntry> roles = fSelection.ReportRoles();

    // Page header: the organisation and the special text only.
    const int s = std::max(350, int(pageWidth / double(std::max(1, r.Columns)) / 27900.0 * 600));
    // The same size rule and first line as ScheduleHeader, without its title or rule.
    h.SetFont(QStringLiteral("Arial"), 2 * s / 3, Qt::black, 0);
    Put(h, fRoster.OrgTitle, 0, 0, {});
    h.SetFont(QStringLiteral("Arial"), 3 * s / 4, Qt::black, fsBold);
    TReportItem* special =
        Put(h, QStringLiteral("{SPECIAL}"), 0, 0, {}, Qt::white, taLeftJustify, 0);
    special->HasFields = true;
    special->Horiz.PosRelative = false;
    special->Horiz.Position = -1;
    special->Vert.Position = s / 2;
    h.AddNewLine(0);
    h.SetDefaultFont();

    // The roles named at the top of the month: those the recipient serves in or belongs to.
    QStringList roleNames;
    for (const TRoleEntry& e : roles) {
        const TRoleOrGroup rog = AsRoleOrGroup(e);
        // Without a recipient every role is named; with one, a role counts when the recipient is a
        // member or is related to it on any report date.
        const bool own = !recipient || rog.FindMember2(recipient) ||
                         std::any_of(fDates.begin(), fDates.end(), [&](const TDateRec& rec) {
                             return rog.RelatedEntity(rec, recipient);
                         });
        if (own)
            roleNames << e.Name();
    }
    QString rolesText = (roles.size() > 1 ? QStringLiteral("Roles") : QStringLiteral("Role")) +
                        QStringLiteral(": ");
    for (int i = 0; i < roleNames.size(); ++i) {
        // After every fifth name the list breaks onto a new line: names 1 to 5 on the first, 6 to
        // 10 on the next.
        if (i > 0)
            rolesText += (i % 5 == 0) ? QStringLiteral(",") + kSep : QStringLiteral(", ");
        rolesText += roleNames[i];
    }

    // Entries wrap at a character count taken from a sample line of names and a time.
    const QString sample = QStringLiteral("10:00am Mary Smith, John Brown, Anne Jones (Reader)");
    const int sampleWidth = std::max(1, CellTextWidth(r.Font, sample.leftJustified(51, u'x')));
    // Characters per entry line: the column width over the sample's width, times 50, less 6, and
    // never under 4. Example: column 2700 and sample width 9000 give 15 - 6 = 9.
    const int wrapCount = std::max(4, int(qint64(column) * 50 / sampleWidth) - 6);

    const QDate from = SerialToDateTime(fSelection.DateFrom()).date();
    const QDate to = SerialToDateTime(fSelection.DateTo()).date();
    // An invalid start or end date prints nothing, and the copy still counts as built.
    if (!from.isValid() || !to.isValid())
        return true;
    // Months are walked by their first days, so the last month counts even when the period ends
    // mid-month.
    QDate month(from.year(), from.month(), 1);
    const QDate lastMonth(to.year(), to.month(), 1);
    bool firstMonth = true;
    for (; month <= lastMonth; month = month.addMonths(1)) {
        if (Stopped())
            return false;
        if (!firstMonth)
            r.AddNewPage(0);
        firstMonth = false;
        // Rows keep their share of the page, and grow where their text needs more: a turn
        // is never drawn over the next week.
        const int pageHeight = r.PageHeight();
        // The title and weekday rows take at least 7 percent of the page height each.
        const int headRow = pageHeight * 70 / 1000;
        const QString monthTitle =
            FormatDelphiDateTime(QStringLiteral("mmmm yyyy"), EncodeSerial(month));
        // The title row grows past that share when the month name or the role list needs more room
        // at its width.
        const int titleHeight =
            std::max({headRow,
                      CellTextHeight(r.Font, monthTitle, 2 * column, kStartPadding,
                                     {kFrame, 0, kFrame, kFrame}),
                      CellTextHeight(r.Font, rolesText, 5 * column, kStartPadding,
                                     {0, kFrame, kFrame, kFrame})});
        Put(r, monthTitle, 2 * column, titleHeight, {kFrame, 0, kFrame, kFrame}, Qt::white,
            taLeftJustify, kStartPadding);
        Put(r, rolesText, 5 * column, titleHeight, {0, kFrame, kFrame, kFrame}, Qt::white,
            taRightJustify, kStartPadding);
        r.AddNewLine(0);
        for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
            Put(r, QString::fromLatin1(day), column, headRow, {kFrame, kFrame, kFrame, kFrame},
                Qt::white, taCenter, kStartPadding);
        r.AddNewLine(0);

        const int weeks = WeeksInMonth(month);
        // The week rows share 75 percent of the page: integer 750 / weeks gives 187, 150 or 125
        // thousandths, so 5 weeks on a 25000-unit page take 3750 each.
        const int weekShare = pageHeight * (750 / weeks) / 1000;
        // Column of day 1 with Sunday at 0; cells before it and after the last day stay blank.
        const int offset = month.dayOfWeek() % 7;
        struct TDayCell {
            QString Text;
            std::vector<TPerson*> People;
            TBorder Border;
        };
        std::vector<TDayCell> week;
        for (int cell = 0; cell < weeks * 7; ++cell) {
            const int dayNumber = cell - offset + 1;
            const int col = cell % 7, row = cell / 7;
            if (dayNumber < 1 || dayNumber > month.daysInMonth()) {
                // Blank cells draw only the edges on the grid's outer sides, so empty corners
                // close the month's frame without inner lines.
                week.push_back({QString(),
                                {},
                                {col == 0 ? kFrame : 0, col == 6 ? kFrame : 0,
                                 row == 0 ? kFrame : 0, row == weeks - 1 ? kFrame : 0}});
            } else {
                const double day = EncodeSerial(month.addDays(dayNumber - 1));
                // The day number is the first line and its person slot is null; every entry line
                // pushed below adds its own slot, keeping lines and people aligned.
                QStringList lines{QString::number(dayNumber)};
                std::vector<TPerson*> people{nullptr};
                for (const TDateRec& rec : fDates) {
                    // Only dates falling on this day are listed, in fDates order.
                    if (DayOf(rec.Date) != day)
                        continue;
                    for (const TRoleEntry& e : roles) {
                        const TRoleOrGroup rog = AsRoleOrGroup(e);
                        QStringList names;
                        TPerson* shown = nullptr;
                        // onlyRecipient stays true only when every listed person is the recipient;
                        // then the entry shows the role instead of the names.
                        bool onlyRecipient = recipient != nullptr;
                        for (int i = 0; i < rog.Count(); ++i) {
                            TTimeSlot* slot = rog.Item(i)->TimeSlots->GetSlot(rec);
                            if (!slot)
                                continue;
                            for (const auto& oc : slot->Occupants) {
                                if (!oc->Person)
                                    continue;
                                // An occupant that expands to a group lists each group member
                                // instead of the group.
                                const std::vector<TPerson*> listed =
                                    oc->ExpandGroup() ? oc->Person->GroupMembers
                                                      : std::vector<TPerson*>{oc->Person};
                                for (TPerson* p : listed) {
                                    // Related means the recipient or someone related to them; with
                                    // non-recipients hidden and a recipient given, only those are
                                    // listed. The first related person is the one linked to every
                                    // line of this entry.
                                    const bool related =
                                        recipient && (p == recipient || p->IsRelatedTo(recipient));
                                    if (r.HideNonRecipients && recipient && !related)
                                        continue;
                                    names << p->FormattedName(format);
                                    if (related && !shown)
                                        shown = p;
                                    onlyRecipient = onlyRecipient && p == recipient;
                                }
                            }
                        }
                        if (names.isEmpty())
                            continue;
                        QString entry =
                            FormatDelphiDateTime(QStringLiteral("hh:nnampm"), rec.Date) + u' ';
                        if (onlyRecipient) {
                            entry += e.Name();
                        } else {
                            entry += names.join(QStringLiteral(", "));
                            // With several report roles the role's abbreviation, or its name when
                            // that is empty, follows the names in brackets.
                            if (roles.size() > 1)
                                entry +=
                                    QStringLiteral(" (") +
                                    (rog.Abbreviation().isEmpty() ? e.Name() : rog.Abbreviation()) +
                                    u')';
                        }
                        // Each wrapped piece is its own line, and all pieces point at the same
                        // person.
                        for (const QString& piece : WrapAt(entry, wrapCount)) {
                            lines << piece;
                            people.push_back(shown);
                        }
                    }
                }
                week.push_back({lines.join(kSep), people, {kFrame, kFrame, kFrame, kFrame}});
            }
            // Cells gather until the seventh column; then the whole week is written as one row.
            if (col < 6)
                continue;
            // A week row keeps its share and grows to its tallest day text, so its cells stay
            // level and the next week starts below it.
            int height = weekShare;
            for (const TDayCell& c : week)
                height = std::max(height,
                                  CellTextHeight(r.Font, c.Text, column, kStartPadding, c.Border));
            for (const TDayCell& c : week) {
                TReportItem* it = Put(r, c.Text, column, height, c.Border);
                it->XOccupants = c.People;
            }
            r.AddNewLine(0);
            week.clear();
        }
    }
    return true;
}

// --- event per page

void TScheduleReportRun::EventPerPage() {
    // One copy per report date: a table of roles and their occupants, with an attendance column
    // per activity when asked, written into the main report rather than into PDFs of their own.
    TReport& r = *fReport;
    const TNameFormat format = fDefinition.NameFormat;
    // A wider padding of its own; FitColumns is not used here.
    constexpr int pad = 82;
    StandardFooter(true);
    const TReportFont bold = Bold(r.Font);
    const TReportFont plain = r.Font;
    std::vector<TRoleEntry> entries;
    for (const TRoleEntry& e : fSelection.Roles())
        if (e.Checked && !e.IsSeparator())
            entries.push_back(e);
    // The label column is as wide as the roster's print labels or any checked role name in bold,
    // plus four paddings and 48.
    int labelWidth = CellTextWidth(bold, CellLines(fRoster.Roles->PrintLabels(format, false)));
    for (const TRoleEntry& e : entries)
        labelWidth = std::max(labelWidth, CellTextWidth(bold, e.Name()));
    labelWidth += 4 * pad + 48;
    const bool attendance = fDefinition.ShowAttendanceCols;
    std::vector<TActivity*> activities;
    if (attendance)
        for (TActivity* a : fRoster.Activities->Items())
            activities.push_back(a);

    StartProgress(int(fDates.size()));
    for (const TDateRec& rec : fDates) {
        if (Stopped())
            return;
        NewCopy();
        r.PageHeader->SpecialText = rec.Event;
        r.SpecialText = rec.Event;
        // Looked up by the date's event name; roles not available for that event are left out
        // below.
        TDatePattern* event = fRoster.Pattern(rec.Event);
        const QString heading = DatePrintName(rec, false);
        int dateWidth = CellTextWidth(bold, heading);
        // The occupant column fits the date heading or any role's members on the date, whichever
        // is widest.
        for (const TRoleEntry& e : entries)
            dateWidth = std::max(
                dateWidth,
                CellTextWidth(bold, CellLines(AsRoleOrGroup(e).MembersOnDate(rec, format, true))));
        dateWidth += 4 * pad + 48;
        int total = labelWidth + dateWidth;
        std::vector<int> activityWidths;
        int widest = std::max(labelWidth, dateWidth);
        for (TActivity* a : activities) {
            activityWidths.push_back(CellTextWidth(bold, a->PrintName(false)) + 4 * pad + 48);
            widest = std::max(widest, activityWidths.back());
        }
        const int pageWidth = r.PageWidth();
        if (!activities.empty()) {
            // When every activity column at the widest width still fits, all take that width;
            // otherwise each keeps its own.
            if (labelWidth + dateWidth + widest * int(activities.size()) <= pageWidth) {
                std::fill(activityWidths.begin(), activityWidths.end(), widest);
                total = labelWidth + dateWidth + widest * int(activities.size());
            } else {
                for (int w : activityWidths)
                    total += w;
            }
        }
        double factor = 1;
        int indent = 0;
        // A table too wide for the page shrinks the date and activity columns only, the label
        // column keeping its width. Example: page 10000, label 2000, date 6000, two activities of
        // 2000 give a total of 12000 and factor 8000 / 10000 = 0.8, so the date column is 4800 and
        // each activity 1600.
        if (total > pageWidth)
            factor = double(pageWidth - labelWidth) / double(std::max(1, total - labelWidth));
        else
            indent = (pageWidth - total) / 2;
        const int shownDate = int(dateWidth * factor);
        for (int& w : activityWidths)
            if (factor < 1)
                w = int(w * factor);

        ScheduleHeader(true, indent);
        TReport& h = *r.PageHeader;
        h.SetFont(QString(), 0, Qt::black, fsBold);
        int headingHeight = CellTextHeight(h.Font, heading, shownDate, pad, {});
        for (std::size_t i = 0; i < activities.size(); ++i)
            headingHeight =
                std::max(headingHeight, CellTextHeight(h.Font, activities[i]->PrintName(false),
                                                       activityWidths[i], pad, {}));
        headingHeight += 48;
        const TBorder all{kFrame, kFrame, kFrame, kFrame};
        Put(h, QString(), labelWidth, headingHeight, all, kHeadingGrey, taLeftJustify, pad);
        Put(h, heading, shownDate, headingHeight, all, kHeadingGrey, taLeftJustify, pad);
        for (std::size_t i = 0; i < activities.size(); ++i)
            Put(h, activities[i]->PrintName(false), activityWidths[i], headingHeight, all,
                kHeadingGrey, taCenter, pad);
        h.AddNewLine(indent);
        h.SetDefaultFont();

        for (const TRoleEntry& e : entries) {
            TRoleOrGroup rog = AsRoleOrGroup(e);
            if (!rog.AvailableForEvent(event))
                continue;
            // Occupants print without the grid's marks except the lock mark; their line count
            // sizes the attendance boxes.
            const QString occupants =
                PrintedOccupants(rog.OccupantsAsText(rec, format, true, nullptr, true, true));
            const int lineCount = int(occupants.split(kSep).size());
            const int height = std::max(CellTextHeight(bold, e.Name(), labelWidth, pad, all),
                                        CellTextHeight(plain, occupants, shownDate, pad, all));
            r.Font = bold;
            Put(r, e.Name(), labelWidth, height, all, kHeadingGrey, taLeftJustify, pad);
            r.Font = plain;
            TReportItem* cell =
                Put(r, occupants, shownDate, height, all, Qt::white, taLeftJustify, pad);
            if (!activities.empty())
                cell->HorizontalSeparator = 8;
            for (std::size_t i = 0; i < activities.size(); ++i) {
                // Each attendance box holds lineCount - 1 breaks, so it has as many lines as the
                // occupant cell beside it, and takes the same separator setting.
                TReportItem* box = Put(r, QString(lineCount - 1, kSep), activityWidths[i], height,
                                       all, Qt::white, taCenter, pad);
                box->HorizontalSeparator = 8;
            }
            r.AddNewLine(indent);
            if (Stopped())
                return;
        }
        // Copies are written without a key or own PDF, named after the event.
        WriteCopy(nullptr, rec.Event, nullptr, false);
        Step();
    }
    // With no dates a header-only page keeps the report from being empty.
    if (fDates.empty()) {
        NewCopy();
        ScheduleHeader(true);
        WriteCopy(nullptr, fReport->Title, &kReportKey, false);
    }
}

// --- role per page

void TScheduleReportRun::RolePerPage() {
    // One copy per checked role entry: the usual table for that single role with no recipient,
    // followed by the role's notes, each copy with its own PDF named after the entry.
    TReport& r = *fReport;
    StandardFooter(false);
    std::vector<TRoleEntry> entries;
    for (const TRoleEntry& e : fSelection.Roles())
        if (e.Checked && !e.IsSeparator())
            entries.push_back(e);
    StartProgress(int(entries.size()));
    for (const TRoleEntry& e : entries) {
        if (Stopped())
            return;
        NewCopy();
        r.PageHeader->SpecialText = QStringLiteral("Role: ") + e.Name();
        r.SpecialText = e.Name();
        // The table's orientation follows VerticalAxisRoles as in the recipient copies.
        const bool ok =
            fDefinition.VerticalAxisRoles ? RolesDown(nullptr, {e}) : DatesDown(nullptr, {e});
        if (!ok || Stopped())
            return;
        const QString notes = CellLines(AsRoleOrGroup(e).Notes());
        if (!notes.isEmpty()) {
            r.AddNewLine(0);
            Put(r, notes, 0, 0, {});
        }
        // The role pointer, or the group pointer when there is no role, keys the copy, so its PDF
        // name stays the same within the run.
        const void* key =
            e.Role ? static_cast<const void*>(e.Role) : static_cast<const void*>(e.Group);
        WriteCopy(nullptr, e.Name(), key, true);
        Step();
    }
    if (entries.empty()) {
        NewCopy();
        ScheduleHeader(false);
        WriteCopy(nullptr, fReport->Title, &kReportKey, false);
    }
}

// --- the person-by-date matrix and the table printer

void TScheduleReportRun::Matrix() {
    // Fills the report's table with people against dates and prints it in column chunks.
    TReport& r = *fReport;
    const TNameFormat format = fDefinition.NameFormat;
    // The title gains the period, each end shown without a time when it is midnight or 23:59.
    r.Title = fDefinition.Name() + QStringLiteral(":  ") + QStringLiteral(" from ") +
              ReportTitleDate(fSelection.DateFrom()) + QStringLiteral(" to ") +
              ReportTitleDate(fSelection.DateTo());
    StandardFooter(true);

    const std::vector<TPerson*> people = report_cells::Recipients(fSelection, format);

    // Every dated occurrence of the period, whichever event it belongs to.
    TDateArray dates;
    for (const TDateRec& rec : fRoster.GetDates())
        if (InReportPeriod(rec.Date, fSelection.DateFrom(), fSelection.DateTo()))
            dates.push_back(rec);

    QStringList headings;
    std::vector<std::vector<const TDateRec*>> groups;
    if (fDefinition.CombineEventsForEachDay) {
        const QString dayFormat = QStringLiteral("ddddd") + kSep + QStringLiteral("ddd");
        for (const TDateRec& rec : dates) {
            // Consecutive dates on the same day share a group and one heading of date and weekday;
            // dates of one day that are not adjacent would get two groups.
            if (groups.empty() || DayOf(groups.back().front()->Date) != DayOf(rec.Date)) {
                groups.push_back({});
                headings << FormatDelphiDateTime(dayFormat, rec.Date);
            }
            groups.back().push_back(&rec);
        }
    } else {
        for (const TDateRec& rec : dates) {
            groups.push_back({&rec});
            headings << DatePrintName(rec, true);
        }
    }

    StartProgress(int(people.size()));
    std::vector<QStringList> cells;
    for (TPerson* p : people) {
        if (Stopped())
            return;
        QStringList row;
        for (const auto& group : groups) {
            if (!fDefinition.CombineEventsForEachDay) {
                // Without combining, a person's roles for the one date are listed one per line.
                row << p->GridRoles(*group.front(), QString(kSep), true);
                continue;
            }
            QStringList entries;
            for (const TDateRec* rec : group) {
                const QString roles = p->GridRoles(*rec, QStringLiteral(", "), true);
                if (roles.isEmpty())
                    continue;
                // Combined cells list each date the person serves on as its time, then the event
                // name and a slash unless hidden, then the roles joined by commas; dates without
                // roles are left out.
                QString entry = FormatDelphiDateTime(QStringLiteral("hh:nn "), rec->Date);
                if (!fDefinition.HideEventName)
                    entry += rec->Event + u'/';
                entries << entry + roles;
            }
            row << entries.join(kSep);
        }
        cells.push_back(row);
        Step();
    }

    TStringGrid& t = r.Table;
    const auto personHeading = [&](TPerson* p) {
        QString text = p->FormattedName(format);
        if (fDefinition.ShowContactList)
            text += QStringLiteral(":  ") + p->SimplePhoneContact();
        return text;
    };
    // SetSize and SetCell take the column first: with VerticalAxisRoles people run across the top
    // and dates down the side, otherwise dates across and people down. Cell (0, 0) is not set
    // here.
    if (fDefinition.VerticalAxisRoles) {
        t.SetSize(int(people.size()) + 1, int(groups.size()) + 1);
        for (std::size_t i = 0; i < people.size(); ++i)
            t.SetCell(int(i) + 1, 0, personHeading(people[i]));
        for (int g = 0; g < headings.size(); ++g) {
            t.SetCell(0, g + 1, headings[g]);
            for (std::size_t i = 0; i < people.size(); ++i)
                t.SetCell(int(i) + 1, g + 1, cells[i][g]);
        }
    } else {
        t.SetSize(int(groups.size()) + 1, int(people.size()) + 1);
        for (int g = 0; g < headings.size(); ++g)
            t.SetCell(g + 1, 0, headings[g]);
        for (std::size_t i = 0; i < people.size(); ++i) {
            t.SetCell(0, int(i) + 1, personHeading(people[i]));
            for (int g = 0; g < headings.size(); ++g)
                t.SetCell(g + 1, int(i) + 1, cells[i][g]);
        }
    }
    // No rows-per-page limit and no person: the chunks are written as plain report copies.
    PrintTableChunks(0, fDefinition.MaxTableCols, nullptr, taLeftJustify);
}

// Prints the table as chunks of columns, each repeating the heading column. maxCols counts that
// column, so maxCols 4 with 9 data columns prints 1-3, 4-6 and 7-9; a maxCols of 1 or less prints
// every column at once. A table with only the heading column prints that alone.
bool TScheduleReportRun::PrintTableChunks(int rowsPerPage, int maxCols, TPerson* person,
                                          TAlignment alignment) {
    const int cols = fReport->Table.ColCount();
    if (maxCols <= 1)
        maxCols = std::max(2, cols);
    // firstCol 1 and lastCol 0 make an empty column range.
    if (cols <= 1)
        return PrintTable(1, 0, person, alignment, rowsPerPage);
    const int chunk = maxCols - 1;
    for (int first = 1; first < cols; first += chunk) {
        if (Stopped())
            return false;
        if (!PrintTable(first, std::min(cols - 1, first + chunk - 1), person, alignment,
                        rowsPerPage))
            return false;
    }
    return true;
}

// Writes columns firstCol to lastCol as one copy with the heading column first; widths, padding
// and heading layout come from FitColumns, and fit.Widths is indexed from firstCol.
bool TScheduleReportRun::PrintTable(int firstCol, int lastCol, TPerson* person,
                                    TAlignment alignment, int rowsPerPage) {
    TReport& r = *fReport;
    const TStringGrid& t = r.Table;
    NewCopy();
    r.PageHeader->SpecialText = person ? person->ViewName() : QString();
    r.SpecialText = person ? person->FormattedName(fDefinition.NameFormat) : QString();
    const TReportFont plain = r.Font;
    const TReportFont bold = Bold(plain);

    // Only the column headings go on two lines; the heading column keeps its texts whole.
    TColumnContent content;
    for (int row = 0; row < t.RowCount(); ++row)
        content.Heading[0] = std::max(content.Heading[0], CellTextWidth(bold, t.Cell(0, row)));
    // Heading[1] equals Heading[0], so the heading column is no narrower in the two-line layout.
    content.Heading[1] = content.Heading[0];
    for (int c = firstCol; c <= lastCol; ++c) {
        int body = 0;
        for (int row = 1; row < t.RowCount(); ++row)
            body = std::max(body, CellTextWidth(plain, t.Cell(c, row)));
        content.Columns.push_back({std::max(body, CellTextWidth(bold, t.Cell(c, 0))),
                                   std::max(body, CellTextWidth(bold, TwoLine(t.Cell(c, 0))))});
    }
    const TColumnFit fit = FitColumns(content, r.PageWidth());
    const int pad = fit.Padding;
    const auto heading = [&fit](const QString& text) { return fit.TwoLine ? TwoLine(text) : text; };

    ScheduleHeader(false, fit.Indent);
    TReport& h = *r.PageHeader;
    h.SetFont(QString(), 0, Qt::black, fsBold);
    int headingHeight = CellTextHeight(h.Font, t.Cell(0, 0), fit.HeadingWidth, pad, {});
    for (int c = firstCol; c <= lastCol; ++c)
        headingHeight =
            std::max(headingHeight, CellTextHeight(h.Font, heading(t.Cell(c, 0)),
                                                   fit.Widths[std::size_t(c - firstCol)], pad,
                                                   {kFrame, kFrame, kFrame, kFrame}));
    Put(h, t.Cell(0, 0), fit.HeadingWidth, headingHeight, {kFrame, kFrame, kFrame, 0},
        kHeadingGrey, taLeftJustify, pad);
    for (int c = firstCol; c <= lastCol; ++c)
        Put(h, heading(t.Cell(c, 0)), fit.Widths[std::size_t(c - firstCol)], headingHeight,
            {kFrame, kFrame, kFrame, kFrame}, kHeadingGrey, taCenter, pad);
    h.AddNewLine(fit.Indent);
    h.SetDefaultFont();

    // Hours and cost values always align right; other measures use the alignment given.
    const bool rightAligned = r.ReportMeasure == rmHours || r.ReportMeasure == rmCost;
    // Example: with rowsPerPage 20, rows 21 and 41 each start a new page.
    for (int row = 1; row < t.RowCount(); ++row) {
        // A page holds rowsPerPage rows: a forced break starts each further group.
        if (rowsPerPage > 0 && row > 1 && (row - 1) % rowsPerPage == 0)
            r.AddNewPage(0);
        const bool last = row + 1 == t.RowCount();
        // Rows are divided by thin lines; only the last row closes with the frame.
        const TBorder headBorder{kFrame, kFrame, kThin, last ? kFrame : kThin};
        int height =
            CellTextHeight(bold, t.Cell(0, row), fit.HeadingWidth, pad, headBorder);
        for (int c = firstCol; c <= lastCol; ++c)
            height = std::max(height, CellTextHeight(plain, t.Cell(c, row),
                                                     fit.Widths[std::size_t(c - firstCol)], pad,
                                                     headBorder));
        r.Font = bold;
        Put(r, t.Cell(0, row), fit.HeadingWidth, height, headBorder, kHeadingGrey,
            taLeftJustify, pad);
        r.Font = plain;
        for (int c = firstCol; c <= lastCol; ++c)
            Put(r, t.Cell(c, row), fit.Widths[std::size_t(c - firstCol)], height,
                {kThin, c == lastCol ? kFrame : kThin, kThin, last ? kFrame : kThin}, Qt::white,
                rightAligned ? taRightJustify : alignment, pad);
        r.AddNewLine(fit.Indent);
    }
    // A person's table gets its own PDF keyed by the person; otherwise the chunk is written under
    // kReportKey without one.
    if (person)
        return WriteCopy(person, person->ViewName(), person, true);
    return WriteCopy(nullptr, r.Title, &kReportKey, false);
}
