#include "reports/label_reports.h"

#include <QRegularExpression>
#include <algorithm>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "reports/reminder_marks.h"
#include "reports/schedule_reports.h"

namespace {

char kLabelsKey = 0;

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
                                    selection.DateTo(), false, false);
        }
        const QStringList lines = filled.split(lineEnd);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            r.SetFont(QStringLiteral("Arial"), i == 0 ? 250 : 200, Qt::black, 0);
            TReportItem* it = r.AddText(PrintableLine(lines[i]));
            it->Horiz = TCellPosition();
            it->Vert = TCellPosition();
            it->Border = {};
            it->BackColor = Qt::white;
            it->CellPadding = 10;
            if (i == 0) {
                it->Horiz.AutoSize = false;
                it->Horiz.Size = -990;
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
