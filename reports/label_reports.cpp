#include "reports/label_reports.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "reports/reminder_marks.h"
#include "reports/schedule_reports.h"

namespace {

char kLabelsKey = 0;
constexpr int kPadding = 10;
// The first line is this many thousandths of the page column wide; the others take their
// natural width and never wrap.
constexpr int kFirstWidthPerMille = 990;
constexpr int kUnwrapped = 1000000;

} // namespace

QString PrintableLine(QString line) {
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return line;
}

void PrintLabels(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    TReportSelection& selection = run.Selection();
    const TNameFormat format = d.NameFormat;

    std::vector<TPerson*> recipients;
    const bool members = selection.MergeRecipient() == mrHouseholdMembers ||
                         selection.MergeRecipient() == mrGroupMembers;
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry)
            continue;
        if (members && (entry->PersonType == ptHousehold || entry->PersonType == ptGroup)) {
            for (TPerson* member : entry->GroupMembers)
                if (std::find(recipients.begin(), recipients.end(), member) == recipients.end())
                    recipients.push_back(member);
        } else if (std::find(recipients.begin(), recipients.end(), entry) == recipients.end()) {
            recipients.push_back(entry);
        }
    }
    std::stable_sort(recipients.begin(), recipients.end(), [format](TPerson* a, TPerson* b) {
        return a->FormattedName(format).compare(b->FormattedName(format), Qt::CaseInsensitive) <
               0;
    });

    run.StartProgress(int(recipients.size()));
    run.NewCopy();
    const int rows = std::max(1, r.Rows);
    const int rowHeight = r.RowHeight();
    const QString templ = d.Template.join(QStringLiteral("\r\n"));
    // A label is one line per template line, so the date and its day or time share a line.
    const QString dateFormat = ReportDateFormatString(d.DateFormat, u' ');
    const int firstWidth = int(std::lround(r.PageWidth() * kFirstWidthPerMille / 1000.0));
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    int onPage = 0;
    for (TPerson* person : recipients) {
        if (run.Stopped())
            return;
        if (onPage == rows) {
            // The next label heads the next page column (or the next sheet).
            r.AddNewPage(0);
            onPage = 0;
        }
        QString filled;
        {
            const TKeepReminderMarks keep(person);
            filled = SubstituteText(person, templ, r.Title, selection.DateFrom(),
                                    selection.DateTo(), false, false, dateFormat);
        }
        const QStringList lines = filled.split(lineEnd);
        int used = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            r.SetFont(QStringLiteral("Arial"), i == 0 ? 250 : 200, Qt::black, 0);
            const QString line = PrintableLine(lines[i]);
            // On a sheet of labels, lines past the label's height would print over the next
            // label: they are cut, though the first line stays so that no label comes out blank.
            // A printed message has its page to itself and runs on instead of losing text.
            used += CellTextHeight(r.Font, line, i == 0 ? firstWidth : kUnwrapped, kPadding, {});
            if (rows > 1 && i > 0 && used > rowHeight)
                break;
            TReportItem* it = r.AddText(line);
            it->Horiz = TCellPosition();
            it->Vert = TCellPosition();
            it->Border = {};
            it->BackColor = Qt::white;
            it->CellPadding = kPadding;
            if (i == 0) {
                it->Horiz.AutoSize = false;
                it->Horiz.Size = -kFirstWidthPerMille;
                it->Vert.PosRelative = false;
                it->Vert.Position = rowHeight * onPage;
            }
            r.AddNewLine(0);
        }
        ++onPage;
        run.Step();
    }
    run.WriteCopy(nullptr, r.Title, &kLabelsKey, false);
}
