/*
 * Lists, for each checked event and checked role, the members who may serve, on a report copy of
 * its own per role. Every role table shares one layout: Cell adds a plain text cell; MemberNumber
 * picks the number shown; the members are gathered into TListed rows first so that the column
 * widths and type size can be measured before anything is laid out. Each role's copy gets its own
 * page header, carrying the organisation title, the role contact and the table's title and heading
 * rows. Each role's copy is written out before the next begins.
 */
#include "reports/member_reports.h"

#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "reports/label_reports.h"
#include "reports/schedule_reports.h"

namespace {

// Address of this byte is passed to WriteCopy as the key for every copy this report writes.
char kMembersKey = 0;
constexpr int kFrame = 24;
constexpr int kPad = 55;
// Never printed: only measured, to set the width of both phone columns.
const QString kSamplePhone = QStringLiteral("(000) 0000 0000 ");

// A width or height of 0 leaves that side sized to its text; any other value fixes it.
TReportItem* Cell(TReport& r, const QString& text, int width, int height, const TBorder& border,
                  const QColor& back, int padding) {
    TReportItem* it = r.AddText(PrintableLine(text));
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
    it->Border = border;
    it->BackColor = back;
    it->CellPadding = padding;
    it->HorizontalSeparator = 0;
    return it;
}

TReportFont ArialBold(int size) {
    TReportFont f;
    f.Name = QStringLiteral("Arial");
    f.Size = size;
    f.Style = fsBold;
    return f;
}

// The number shown for a member: none for a silent person; the household's entry for a member
// of a household, else the second entry when it holds a number, else the first.
QString MemberNumber(TPerson* p, QString TPhone::*field) {
    if (p->Silent)
        return QString();
    const TPhone* phone = &p->Phone;
    if (TPerson* h = p->GetHousehold())
        phone = &h->Phone;
    else if (!p->Phone2.Fixed.isEmpty() || !p->Phone2.Mobile.isEmpty())
        phone = &p->Phone2;
    const QString number = phone->*field;
    if (number.isEmpty())
        return number;
    return phone->Silent ? QStringLiteral("Silent") : number;
}

struct TListed {
    QString Name;
    QString Phone;
    QString Mobile;
    QString Email;
};

} // namespace

void PrintRoleMembers(TScheduleReportRun& run) {
    TReport& r = run.Report();
    TReportSelection& selection = run.Selection();
    const TNameFormat format = run.Definition().NameFormat;
    run.StandardFooter(true);
    const int pageWidth = r.PageWidth();
    // Header type scales with the width of one page column and has a floor of 350. A 27900-wide
    // page in one column gives 27900 / 27900 * 600 = 600; in three columns it gives 200, raised to
    // 350.
    const int headerSize =
        std::max(350, int(pageWidth / double(std::max(1, r.Columns)) / 27900.0 * 600));

    std::vector<TDatePattern*> events;
    for (const TEventEntry& e : selection.Events())
        if (e.Checked && e.Event)
            events.push_back(e.Event);
    std::vector<TRoleEntry> entries;
    for (const TRoleEntry& e : selection.Roles())
        if (e.Checked && !e.IsSeparator())
            entries.push_back(e);
    // One step per event and role entry, not per role, since a group entry may stand for several
    // roles; the Step below runs for each pair, even when none of its roles is printed.
    run.StartProgress(int(events.size() * entries.size()));

    bool wrote = false;
    for (TDatePattern* event : events) {
        for (const TRoleEntry& entry : entries) {
            // Stopping returns at once: nothing further is written, not even the fallback copy at
            // the end.
            if (run.Stopped())
                return;
            std::vector<TRole*> roles;
            if (entry.Group)
                roles = entry.Group->Roles();
            else
                roles.push_back(entry.Role);
            for (TRole* role : roles) {
                if (!role || !role->AvailableForEvent(event))
                    continue;
                std::vector<TListed> listed;
                bool marks = false;
                for (TRoleMember* m : role->RoleMembers->Items()) {
                    TPerson* p = m->Person();
                    if (!p || !m->AvailableForEventRM(event))
                        continue;
                    QString name = p->FormattedName(format);
                    if (m->Spare && m->Trainee)
                        name += QStringLiteral(" (sp, trn)");
                    else if (m->Spare)
                        name += QStringLiteral(" (sp)");
                    else if (m->Trainee)
                        name += QStringLiteral(" (trn)");
                    // Any spare or trainee in the table brings in the legend printed under it.
                    marks = marks || m->Spare || m->Trainee;
                    listed.push_back({name, MemberNumber(p, &TPhone::Fixed),
                                      MemberNumber(p, &TPhone::Mobile),
                                      p->Silent ? QString() : p->EmailAddress()});
                }

                run.NewCopy();
                TReport& h = *r.PageHeader;
                TPerson* contact = role->ContactPerson;
                // Shown through the {SPECIAL} field of the contact cell below, which needs
                // HasFields set.
                h.SpecialText = contact ? contact->ViewName() : QStringLiteral("<Not specified>");
                h.SetFont(QStringLiteral("Arial"), 2 * headerSize / 3, Qt::black, fsBold);
                Cell(h, run.Roster().OrgTitle, 0, 0, {}, Qt::white, kPad);
                h.SetFont(QStringLiteral("Arial"), headerSize / 2, Qt::black, fsBold);
                TReportItem* roleContact = Cell(h, QStringLiteral("Role Contact: {SPECIAL}"), 0,
                                                0, {}, Qt::white, 0);
                roleContact->HasFields = true;
                roleContact->Horiz.PosRelative = false;
                roleContact->Horiz.Position = -1;
                roleContact->Vert.Position = headerSize / 2;

                // The largest type at which the four columns fit the page.
                int size = 150, phoneW = 0, nameW = 0, emailW = 0;
                // Candidates are tried from largest to smallest, and the loop stops at the first
                // that fits. When none fits, the widths left are those of the last candidate, 150
                // times the font expansion.
                for (int candidate : {250, 225, 200, 175, 150}) {
                    size = int(candidate * r.FontExpansion());
                    const TReportFont f = ArialBold(size);
                    phoneW = CellTextWidth(f, kSamplePhone) + 4 * kPad;
                    nameW = CellTextWidth(f, QStringLiteral("Role Member"));
                    emailW = CellTextWidth(f, QStringLiteral("Email address"));
                    for (const TListed& l : listed) {
                        nameW = std::max(nameW, CellTextWidth(f, l.Name));
                        emailW = std::max(emailW, CellTextWidth(f, l.Email));
                    }
                    // Name and email widths allow four paddings and a frame width beyond the
                    // widest text.
                    nameW += 4 * kPad + 24;
                    emailW += 4 * kPad + 24;
                    if (2 * phoneW + nameW + emailW <= pageWidth)
                        break;
                }
                int total = 2 * phoneW + nameW + emailW;
                int indent = 0;
                // Still too wide: the phone columns keep their width and name and email shrink in
                // proportion to share what is left, never below zero. Otherwise a quarter of the
                // slack becomes the indent and all columns widen to total + 2 * indent. For a
                // 10000 page and a table of 8000, indent is 500 and the table grows to about 9000.
                if (total > pageWidth) {
                    const double scale =
                        std::max(0.0, double(pageWidth - 2 * phoneW)) / std::max(1, nameW + emailW);
                    nameW = int(nameW * scale);
                    emailW = int(emailW * scale);
                } else {
                    indent = (pageWidth - total) / 4;
                    const double scale = double(total + 2 * indent) / std::max(1, total);
                    phoneW = int(phoneW * scale);
                    nameW = int(nameW * scale);
                    emailW = int(emailW * scale);
                }
                // Recomputed after scaling, since the integer truncation may leave it short of the
                // target.
                total = 2 * phoneW + nameW + emailW;

                const TReportFont headingFont = ArialBold(size);
                h.Font = ArialBold(int(1.25 * size));
                const int titleHeight =
                    CellTextHeight(h.Font, QStringLiteral("X"), total, 2 * kPad, {});
                h.AddNewLine(indent);
                Cell(h, event->Name() + QStringLiteral(":  ") + role->Name(), total, titleHeight,
                     {kFrame, kFrame, kFrame, 0}, kHeadingGrey, 2 * kPad);
                h.AddNewLine(indent);
                h.Font = headingFont;
                const int headingHeight =
                    CellTextHeight(headingFont, QStringLiteral("X"), total, kPad, {});
                Cell(h, QStringLiteral("Role Member"), nameW, headingHeight, {kFrame, 0, 0, kFrame},
                     kHeadingGrey, kPad);
                Cell(h, QStringLiteral("Phone"), phoneW, headingHeight, {0, 0, 0, kFrame},
                     kHeadingGrey, kPad);
                Cell(h, QStringLiteral("Mobile"), phoneW, headingHeight, {0, 0, 0, kFrame},
                     kHeadingGrey, kPad);
                Cell(h, QStringLiteral("Email address"), emailW, headingHeight,
                     {0, kFrame, 0, kFrame}, kHeadingGrey, kPad);
                h.AddNewLine(indent);
                h.SetDefaultFont();

                TReportFont plain = headingFont;
                plain.Style = 0;
                r.Font = plain;
                for (std::size_t i = 0; i < listed.size(); ++i) {
                    // Only the last member row closes the frame underneath.
                    const int bottom = i + 1 == listed.size() ? kFrame : 0;
                    const TListed& l = listed[i];
                    Cell(r, l.Name, nameW, 0, {kFrame, 0, 0, bottom}, Qt::white, kPad);
                    Cell(r, l.Phone, phoneW, 0, {0, 0, 0, bottom}, Qt::white, kPad);
                    Cell(r, l.Mobile, phoneW, 0, {0, 0, 0, bottom}, Qt::white, kPad);
                    Cell(r, l.Email, emailW, 0, {0, kFrame, 0, bottom}, Qt::white, kPad);
                    r.AddNewLine(indent);
                }
                if (marks) {
                    r.AddNewLine(indent);
                    Cell(r, QStringLiteral("sp=spare   trn=trainee"), 0, 0, {0, 0, 0, kFrame},
                         Qt::white, kPad);
                    r.AddNewLine(indent);
                }
                run.WriteCopy(nullptr, r.Title, &kMembersKey, false);
                wrote = true;
            }
            run.Step();
        }
    }
    // When no role could be printed, one copy with just the schedule header is written, so that
    // the run still produces a page.
    if (!wrote) {
        run.NewCopy();
        run.ScheduleHeader(true);
        run.WriteCopy(nullptr, r.Title, &kMembersKey, false);
    }
}
