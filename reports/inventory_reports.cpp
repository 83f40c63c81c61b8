/*
 * Builds two schedule reports: a page per role and a grid of people against chosen fields.
 * RoleInventory writes one copy per checked, scheduled role. Each copy has a centred block of
 * label and value rows, then a six-column member table sized from measured text, and is written as
 * its own copy with the role attached. PersonnelInventory turns the definition's field keywords
 * into properties and collects each selected person's values. It then fills the report's string
 * grid with people and properties on either axis and prints it in chunks. Both report progress per
 * item and return early once the run is stopped.
 */
#include "reports/inventory_reports.h"

#include <algorithm>

#include "document/roster.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/date_format.h"
#include "reports/report_cells.h"
#include "reports/schedule_reports.h"

using namespace report_cells;

namespace {

// The phone column is sized for a number of this length rather than for the numbers at hand,
// so the inventories of different roles line up.
const QString kSamplePhone = QStringLiteral("(0999) 9999-9999");

// Up to six significant digits, so 1.5 prints as "1.5" and 2.0 as "2".
QString Number(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

void RoleInventory(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const int page = r.PageWidth();
    const int p = kPadding;
    run.StandardFooter(true);

    // Only checked entries with a role that is not UnScheduled are reported; progress counts these
    // alone.
    std::vector<TRole*> roles;
    for (const TRoleEntry& e : run.Selection().Roles())
        if (e.Checked && e.Role && !e.Role->UnScheduled())
            roles.push_back(e.Role);

    run.StartProgress(int(roles.size()));
    for (TRole* role : roles) {
        // Stopping returns at once, so the current role's copy and the empty-case copy below are
        // not written.
        if (run.Stopped())
            return;
        // The copy is started before the header texts are set, and ScheduleHeader is drawn after
        // them so it picks them up.
        run.NewCopy();
        r.PageHeader->SpecialText = role->ContactPerson ? role->ContactPerson->ViewName()
                                                        : QStringLiteral("<Not specified>");
        r.SpecialText = role->Name();
        run.ScheduleHeader(true);
        const TReportFont plain = r.Font;
        const TReportFont bold = Bold(plain);

        const QString events = CellLines(role->ReportEventText());
        const QString compatible = CellLines(role->ReportCompatRolesText());
        const QString notes = CellLines(role->Notes.join(u'\n'));
        // Measured on the widest label it holds, so no label breaks inside its cell.
        int labelText = 0;
        for (const char* label : {"Required by events...", "Required for events...",
                                  "Role compatibility", "Notes"})
            labelText = std::max(labelText, CellTextWidth(bold, QString::fromLatin1(label)));
        // Both padding sides plus a fixed margin are added; with a 100-wide label and padding 10
        // this gives 100 + 40 + 48 = 188.
        const int labelWidth = labelText + 4 * p + 48;
        int valueWidth = 0;
        for (const QString& text : {events, compatible, notes})
            valueWidth = std::max(valueWidth, CellTextWidth(plain, text));
        // The value column is capped at what the label column leaves of the page (never below 1),
        // so long text wraps rather than running off the page.
        valueWidth = std::min(valueWidth + 4 * p + 48, std::max(1, page - labelWidth));
        // Centres the two-column block; a block that fills the page gets indent 0 instead of a
        // negative one.
        const int indent = std::max(0, (page - labelWidth - valueWidth) / 2);
        const TBorder frame{kFrame, kFrame, kFrame, kFrame};

        r.AddNewLine(indent);
        const auto row = [&](const QString& label, const QString& value) {
            // Both cells of a row share the taller of their two heights, so the frames line up.
            const int height = std::max(CellTextHeight(bold, label, labelWidth, 2 * p, frame),
                                        CellTextHeight(plain, value, valueWidth, p, frame));
            r.Font = bold;
            Put(r, label, labelWidth, height, frame, kHeadingGrey, taLeftJustify, 2 * p);
            r.Font = plain;
            Put(r, value, valueWidth, height, frame, Qt::white, taLeftJustify, p);
            r.AddNewLine(indent);
        };
        row(QStringLiteral("Required for events..."), events);
        row(QStringLiteral("Role compatibility"), compatible);
        // The Notes row is left out when there are no notes, while the other two rows always
        // appear, even when empty.
        if (!notes.isEmpty())
            row(QStringLiteral("Notes"), notes);
        // Ends the label block before the member table starts on a fresh line.
        r.AddNewLine(0);

        const auto members = role->RoleMembers->Items();
        if (members.begin() != members.end()) {
            TReportFont small = plain;
            // A quarter smaller than the plain font but never under 150: Size 240 gives 180, and
            // 180 gives 150 instead of 135.
            small.Size = std::max(150, plain.Size * 3 / 4);
            struct TMemberRow {
                QString Cells[6];
            };
            std::vector<TMemberRow> rows;
            for (TRoleMember* rm : members) {
                TPerson* who = rm->Person();
                TMemberRow line;
                line.Cells[0] = CellLines(who ? who->FormattedName(d.NameFormat) : rm->ViewName());
                if (rm->Spare)
                    line.Cells[0] += QStringLiteral(" (spare)");
                line.Cells[1] = who ? who->BestPhoneContact() : QString();
                line.Cells[2] = CellLines(rm->ReportEventText());
                // A break of zero or less leaves the cell blank.
                line.Cells[3] = rm->EnforcedBreakHrs > 0 ? Number(rm->EnforcedBreakHrs) : QString();
                line.Cells[4] = CellLines(rm->ReportUsage());
                line.Cells[5] = QString::number(rm->UsageTarget->Usage.PeriodCount());
                rows.push_back(line);
            }
            const QString headings[6] = {
                QStringLiteral("Role Member"),
                QString(),
                QStringLiteral("Valid Events"),
                QStringLiteral("Enforced") + kCaptionBreak + QStringLiteral("Break"),
                QStringLiteral("Usage Target"),
                QStringLiteral("Actual") + kCaptionBreak + QStringLiteral("Usage")};
            int widths[6];
            for (int c = 0; c < 6; ++c)
                widths[c] = CellTextWidth(bold, headings[c]);
            widths[0] = std::max(widths[0], CellTextWidth(plain, QStringLiteral("(spare")));
            // The phone column is measured on the sample number in the small font; row values do
            // not widen it, which is why column 1 is skipped below.
            widths[1] = CellTextWidth(small, kSamplePhone);
            for (const TMemberRow& line : rows)
                for (int c = 0; c < 6; ++c)
                    if (c != 1)
                        widths[c] = std::max(widths[c], CellTextWidth(plain, line.Cells[c]));
            int total = 0;
            for (int& w : widths) {
                // Each column gets padding on both sides plus the same fixed margin as the role
                // block.
                w += 4 * p + 48;
                total += w;
            }
            // A table wider than the page shares it out in proportion.
            if (total > page)
                for (int& w : widths)
                    w = int(qint64(w) * page / total);
            // A narrow table is centred; a scaled table fills the page and gets indent 0.
            const int tableIndent = std::max(0, (page - std::min(total, page)) / 2);

            r.AddNewLine(tableIndent);
            int headingHeight = 0;
            // One heading height for the whole row, taken from the tallest caption at its column
            // width.
            for (int c = 0; c < 6; ++c)
                headingHeight =
                    std::max(headingHeight, CellTextHeight(bold, headings[c], widths[c], p, frame));
            r.Font = bold;
            for (int c = 0; c < 6; ++c)
                Put(r, headings[c], widths[c], headingHeight, frame, kHeadingGrey,
                    c == 0 ? taLeftJustify : taCenter, p);
            r.AddNewLine(tableIndent);
            for (const TMemberRow& line : rows) {
                int height = 0;
                for (int c = 0; c < 6; ++c)
                    height = std::max(height, CellTextHeight(c == 1 ? small : plain, line.Cells[c],
                                                             widths[c], p, frame));
                for (int c = 0; c < 6; ++c) {
                    r.Font = c == 1 ? small : plain;
                    Put(r, line.Cells[c], widths[c], height, frame, Qt::white,
                        c == 5 ? taCenter : taLeftJustify, p);
                }
                r.Font = plain;
                r.AddNewLine(tableIndent);
            }
        }
        r.Font = plain;
        // Each role's contact can be sent the page of their own role.
        run.WriteCopy(nullptr, role->Name(), role, true);
        // Progress advances once per written role.
        run.Step();
    }
    // With no roles, one copy holding just the header is still written, under the report title and
    // with no role attached.
    if (roles.empty()) {
        run.NewCopy();
        run.ScheduleHeader(true);
        run.WriteCopy(nullptr, r.Title, nullptr, false);
    }
}

void PersonnelInventory(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    r.Title = d.Name() + QStringLiteral(": For schedule ") + QStringLiteral(" from ") +
              ReportTitleDate(s.DateFrom()) + QStringLiteral(" to ") + ReportTitleDate(s.DateTo());
    run.StandardFooter(true);

    std::vector<TPerson*> people;
    // Recipients are kept only when OnSelectedRole accepts them for the selection.
    for (TPerson* p : Recipients(s, d.NameFormat))
        if (OnSelectedRole(s, p))
            people.push_back(p);

    struct TProperty {
        TFilterType Field;
        QString Custom;
        QString Heading;
    };
    std::vector<TProperty> properties;
    // Keywords are separated by ';' with empty pieces skipped. Keywords that resolve to ftNil are
    // dropped, so they get no heading and no values.
    for (const QString& name : d.Fields.split(u';', Qt::SkipEmptyParts)) {
        TProperty property;
        property.Field = FilterTypeFromKeyword(name, &property.Custom);
        if (property.Field == ftNil)
            continue;
        // Custom fields are headed by their custom name; other fields by the keyword itself.
        property.Heading = property.Field == ftCustomField ? property.Custom : name;
        properties.push_back(property);
    }

    run.StartProgress(int(people.size()));
    std::vector<QStringList> values;
    for (TPerson* p : people) {
        if (run.Stopped())
            return;
        QStringList column;
        for (const TProperty& property : properties)
            column << CellLines(GetField(p, property.Field, property.Custom, d.Name(), s.DateFrom(),
                                         s.DateTo(), false, QString(kCaptionBreak)));
        values.push_back(column);
        run.Step();
    }

    TStringGrid& t = r.Table;
    const int personCount = int(people.size());
    const int propertyCount = int(properties.size());
    // Properties take the first grid index and people the second; otherwise the roles swap. Index
    // 0 holds the headings on each axis, and cell (0, 0) is left unset.
    if (d.VerticalAxisRoles) {
        t.SetSize(propertyCount + 1, personCount + 1);
        for (int j = 0; j < propertyCount; ++j)
            t.SetCell(j + 1, 0, properties[std::size_t(j)].Heading);
        for (int i = 0; i < personCount; ++i) {
            t.SetCell(0, i + 1, CellLines(people[std::size_t(i)]->FormattedName(d.NameFormat)));
            for (int j = 0; j < propertyCount; ++j)
                t.SetCell(j + 1, i + 1, values[std::size_t(i)][j]);
        }
    } else {
        t.SetSize(personCount + 1, propertyCount + 1);
        for (int i = 0; i < personCount; ++i)
            t.SetCell(i + 1, 0, CellLines(people[std::size_t(i)]->FormattedName(d.NameFormat)));
        for (int j = 0; j < propertyCount; ++j) {
            t.SetCell(0, j + 1, properties[std::size_t(j)].Heading);
            for (int i = 0; i < personCount; ++i)
                t.SetCell(i + 1, j + 1, values[std::size_t(i)][j]);
        }
    }
    // The grid is printed in chunks limited by the definition's MaxTableCols.
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, taLeftJustify);
}
