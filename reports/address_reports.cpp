/*
 * Builds two printed directories from a schedule report run. Both reports start a new copy,
 * rebuild the page header and footer through AddressFrame, take their people from
 * DirectoryEntries, lay out rows of cells with Cell, step the run's progress per row or block, and
 * end with WriteCopy keyed by the address of kDirectoryKey. A stop request returns before
 * WriteCopy, so nothing is written for a stopped run. The simple report prints one row per person.
 * The family report first folds consecutive people into blocks that share a household, family name
 * and address, then prints each block's heading, adults and children.
 */
#include "reports/address_reports.h"

#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "foundation/config.h"
#include "reports/label_reports.h"
#include "reports/schedule_reports.h"

namespace {

// Only its address matters: both reports pass &kDirectoryKey to WriteCopy, and its value is never
// read in this file.
char kDirectoryKey = 0;
// Height reserved per printed line when asking AddNewPage for room for a family block; a block of
// 2 adults and 1 child asks for (3 + 7) * 322 = 3220.
constexpr int kRowHeight = 322;

// Adds one text cell with fresh positions, no border, a white background and no separator. A width
// of 0 leaves the cell auto-sized; any other width, including the negative values callers pass, is
// stored as a fixed size exactly as given.
TReportItem* Cell(TReport& r, const QString& text, int width, int padding = 55) {
    TReportItem* it = r.AddText(PrintableLine(text));
    it->Horiz = TCellPosition();
    it->Vert = TCellPosition();
    if (width != 0) {
        it->Horiz.AutoSize = false;
        it->Horiz.Size = width;
    }
    it->Border = {};
    it->BackColor = Qt::white;
    it->CellPadding = padding;
    it->HorizontalSeparator = 0;
    return it;
}

// Fixes a cell at an absolute position on both axes instead of letting it flow after the previous
// cell.
void Place(TReportItem* it, int left, int fromBottom) {
    it->Horiz.PosRelative = false;
    it->Horiz.Position = left;
    it->Vert.PosRelative = false;
    it->Vert.Position = fromBottom;
}

// Clears and rebuilds the footer and header of the run's report, so a directory never inherits
// items from an earlier layout. Each part ends with SetDefaultFont, so items added later start
// from the default font, as PrintAddressBookSimple does when it adds to the header.
void AddressFrame(TScheduleReportRun& run) {
    TReport& report = run.Report();
    TReport& f = *report.PageFooter;
    f.Clear();
    const int pageWidth = report.PageWidth();
    f.SetFont(QStringLiteral("Arial"), 50, Qt::black, 0);
    // An empty, thin cell whose bottom border draws the rule above the footer text.
    TReportItem* rule = Cell(f, QString(), -1000, 0);
    rule->Vert.AutoSize = false;
    rule->Vert.Size = 10;
    rule->Border.Bottom = 20;
    Place(rule, 0, -800);
    f.SetFont(QStringLiteral("Staccato222 BT"), 200, Qt::black, 0);
    Place(Cell(f, kProductName + QStringLiteral("\u2122 ") + kFileVersionText, 0, 0), 0,
          -int(220 * report.FontExpansion()));
    f.SetFont(QStringLiteral("Arial"), 200, Qt::black, 0);
    TReportItem* page = Cell(f, QStringLiteral("Page: {PAGE}"), 0, 50);
    page->HasFields = true;
    page->Horiz.Alignment = taCenter;
    Place(page, pageWidth / 2, -1);
    TReportItem* printed = Cell(f, QStringLiteral("Printed: {DATE}"), 0, 0);
    printed->HasFields = true;
    Place(printed, -1, -250);
    f.SetDefaultFont();

    TReport& h = *report.PageHeader;
    h.Clear();
    // The header font size follows the page width and is never below 300: a width of 27900 gives
    // 550, while 13950 would give 275 and is raised to 300. The organisation line uses three
    // quarters of that size.
    const int s = std::max(300, int(pageWidth / 27900.0 * 550));
    h.SetFont(QStringLiteral("Times New Roman"), 3 * s / 4, Qt::black, fsItalic);
    Cell(h, run.Roster().OrgTitle, 0);
    h.SetFont(QStringLiteral("Arial"), s, Qt::black, fsBold);
    TReportItem* title = Cell(h, report.Title, 0);
    title->Horiz.Alignment = taCenter;
    title->Horiz.PosRelative = false;
    title->Horiz.Position = pageWidth / 2;
    h.AddNewLine(0);
    h.SetDefaultFont();
}

// A person counts as silent when they are flagged or when their household is, so a silent
// household hides all its members.
bool IsSilent(const TPerson* p) {
    if (p->Silent)
        return true;
    const TPerson* h = p->GetHousehold();
    return h && h->Silent;
}

// The checked people and the members of the checked households and groups, silent ones left
// out, in household-then-age order.
std::vector<TPerson*> DirectoryEntries(TReportSelection& selection) {
    std::vector<TPerson*> out;
    // Admits only individual people who are not silent and not yet listed, so someone checked
    // directly and also through a checked household appears only once.
    const auto add = [&out](TPerson* p) {
        if (p && p->PersonType == ptPerson && !IsSilent(p) &&
            std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    };
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry)
            continue;
        // A checked household or group contributes its members only when it is not silent itself;
        // each member still goes through the per-person checks in add.
        if (entry->PersonType == ptHousehold || entry->PersonType == ptGroup) {
            if (!entry->Silent)
                for (TPerson* member : entry->GroupMembers)
                    add(member);
        } else {
            add(entry);
        }
    }
    // stable_sort keeps the order in which people were checked when their sort keys are equal.
    std::stable_sort(out.begin(), out.end(), [](TPerson* a, TPerson* b) {
        return a->ProperSortKey() < b->ProperSortKey();
    });
    return out;
}

// A value that is only whitespace counts as empty, so a blank address of the person's own falls
// back to the household's.
QString Or(const QString& own, const QString& fallback) {
    return own.trimmed().isEmpty() ? fallback : own;
}

// The address on one line: its non-empty parts joined by ", ".
QString OneLineAddress(TPerson* p) {
    // Null gives an empty string, which lets callers pass a household that does not exist.
    if (!p)
        return QString();
    // Each line is trimmed and blank lines are dropped: the lines "12 High St", " " and "Town "
    // become "12 High St, Town".
    QStringList parts = FullAddress(p, QStringLiteral("\n")).split(u'\n');
    for (QString& part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// True for everyone when no roles are listed or the roles button is cbClearAll. Otherwise true
// when the person holds the role of any checked entry, or any role of a checked group. Separator
// entries are ignored.
bool OnRole(TReportSelection& selection, TPerson* p) {
    const std::vector<TRoleEntry>& roles = selection.Roles();
    if (roles.empty() || selection.RolesButton() == cbClearAll)
        return true;
    for (const TRoleEntry& e : roles) {
        if (!e.Checked || e.IsSeparator())
            continue;
        if (e.Group) {
            for (TRole* role : e.Group->Roles())
                if (p->HasRole(role))
                    return true;
        } else if (p->HasRole(e.Role)) {
            return true;
        }
    }
    return false;
}

// An empty number stays empty, so the word Silent appears only where a number exists and the phone
// is flagged silent.
QString ShownNumber(const TPhone& phone, const QString& number) {
    if (number.isEmpty())
        return number;
    return phone.Silent ? QStringLiteral("Silent") : number;
}

} // namespace

// Order matters here. NewCopy comes before AddressFrame, and the rule and column headings are
// added to the page header after AddressFrame has rebuilt it, so they follow the organisation and
// title lines.
void PrintAddressBookSimple(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TNameFormat format = run.Definition().NameFormat;
    run.NewCopy();
    AddressFrame(run);
    TReport& h = *r.PageHeader;
    h.SetFont(QStringLiteral("Arial"), 50, Qt::black, 0);
    TReportItem* rule = Cell(h, QString(), -990, 0);
    rule->Border.Top = 5;
    h.AddNewLine(0);
    struct TColumn {
        QString Heading;
        int Share;
    };
    // Widths are passed to Cell as shares. The headings and every data row use the same shares, so
    // the columns line up.
    const TColumn columns[] = {{QStringLiteral("Name"), 130},  {QStringLiteral("Address"), 289},
                               {QStringLiteral("Phone"), 110}, {QStringLiteral("Fax"), 110},
                               {QStringLiteral("Mobile"), 110}, {QStringLiteral("Email"), 250}};
    h.SetFont(QStringLiteral("Arial"), 200, Qt::black, fsItalic);
    for (const TColumn& c : columns)
        Cell(h, c.Heading, -c.Share);
    h.AddNewLine(0);
    h.SetDefaultFont();

    const std::vector<TPerson*> entries = DirectoryEntries(run.Selection());
    run.StartProgress(int(entries.size()));
    r.SetFont(QStringLiteral("Arial"), 200, Qt::black, 0);
    for (TPerson* p : entries) {
        // Returning here skips WriteCopy, so a stopped run writes nothing.
        if (run.Stopped())
            return;
        TPerson* household = p->GetHousehold();
        const TPhone none;
        const TPhone& home = household ? household->Phone : none;
        // Each phone field comes from the person when they have that number, judged by the
        // person's own silent flag. Otherwise it comes from the household's phone, judged by the
        // household's flag. Without a household, the default-constructed none is read.
        const auto number = [&](QString TPhone::*field) {
            if (!(p->Phone.*field).isEmpty())
                return ShownNumber(p->Phone, p->Phone.*field);
            return ShownNumber(home, home.*field);
        };
        // The address falls back in the same way, from the person's own to the household's.
        const QString address = Or(OneLineAddress(p), OneLineAddress(household));
        const QString texts[] = {p->FormattedName(format), address,
                                 number(&TPhone::Fixed),  number(&TPhone::Fax),
                                 number(&TPhone::Mobile), p->EmailAddress()};
        for (std::size_t i = 0; i < std::size(columns); ++i)
            Cell(r, texts[i], -columns[i].Share);
        r.AddNewLine(0);
        run.Step();
    }
    run.WriteCopy(nullptr, r.Title, &kDirectoryKey, false);
}

void PrintAddressBookFamily(TScheduleReportRun& run) {
    TReport& r = run.Report();
    TReportSelection& selection = run.Selection();
    const TReportParms& d = run.Definition();
    run.NewCopy();
    AddressFrame(run);
    // Only the three individual and household merge modes list anyone. Any other mode leaves
    // entries empty, so the copy holds only the header and the footer.
    const int merge = selection.MergeRecipient();
    std::vector<TPerson*> entries;
    if (merge == mrIndividuals || merge == mrHouseholds || merge == mrHouseholdMembers)
        for (TPerson* p : DirectoryEntries(selection))
            if (OnRole(selection, p))
                entries.push_back(p);

    struct TBlock {
        TPerson* Household = nullptr;
        QString FamilyName;
        std::vector<TPerson*> Adults;
        std::vector<TPerson*> Children;
    };
    // Entries arrive sorted, so each block is a run of consecutive people.
    std::vector<TBlock> blocks;
    QString lastAddress;
    for (TPerson* p : entries) {
        TPerson* household = p->GetHousehold();
        const QString family = household ? household->Name() : p->FamilyName();
        // The key used to compare neighbours: the address of the household (or of the person) on
        // one line, plus the home fixed phone.
        const QString address = FullAddress(household ? household : p, QStringLiteral(";")) +
                                u' ' + (household ? household->Phone.Fixed : p->Phone.Fixed);
        // A new block starts when the household, the family name or the address key differs from
        // the previous person's. Two people without a household but with the same family name,
        // address and phone therefore share one block.
        if (blocks.empty() || blocks.back().Household != household ||
            blocks.back().FamilyName != family || address != lastAddress)
            blocks.push_back({household, family, {}, {}});
        // lastAddress always holds the previous person's key. Each person then joins the block's
        // adults or children according to IsAdult.
        lastAddress = address;
        (p->IsAdult() ? blocks.back().Adults : blocks.back().Children).push_back(p);
    }

    run.StartProgress(int(blocks.size()));
    const auto font = [&r](int size, TFontStyles style) {
        r.SetFont(QStringLiteral("Arial"), size, Qt::black, style);
    };
    for (const TBlock& b : blocks) {
        if (run.Stopped())
            return;
        // Every block holds at least the person that opened it, so first is never taken from an
        // empty list.
        TPerson* first = !b.Adults.empty() ? b.Adults.front() : b.Children.front();
        TPerson* home = b.Household ? b.Household : first;
        // Without a household, the block's phone is the first person's Phone2, while that person's
        // Phone is printed on their own row.
        const TPhone& homePhone = b.Household ? b.Household->Phone : first->Phone2;
        const QStringList lines = FullAddress(home, QStringLiteral("\n")).split(u'\n');
        // Address lines past the end print as empty cells.
        const auto line = [&lines](int i) { return i < lines.size() ? lines[i] : QString(); };
        // Passes the estimated height of the whole block: one line per person plus seven lines of
        // heading.
        r.AddNewPage(int(b.Adults.size() + b.Children.size() + 7) * kRowHeight);

        font(200, 0);
        // An empty cell 200 tall with a top border, which draws the separator above each block.
        TReportItem* rule = Cell(r, QString(), -1000, 0);
        rule->Vert.AutoSize = false;
        rule->Vert.Size = 200;
        rule->Border.Top = 20;
        r.AddNewLine(0);
        font(300, fsBold);
        Cell(r, b.FamilyName, -280, 10);
        font(200, fsBold);
        Cell(r, QStringLiteral("Ph  ") + ShownNumber(homePhone, homePhone.Fixed), -370);
        Cell(r, line(0), -340);
        r.AddNewLine(0);

        const QString fax = ShownNumber(homePhone, homePhone.Fax);
        const QString email = home->Email;
        font(200, 0);
        // The second heading line shows the fax when there is one and the email otherwise. When
        // there is a fax, the email moves to the third line. An extra line is added after the
        // third line only when both are shown.
        TReportItem* second =
            Cell(r, fax.isEmpty() ? email : QStringLiteral("Fax ") + fax, -370);
        second->Horiz.PosRelative = false;
        second->Horiz.Position = int(r.PageWidth() * 0.28);
        second->Vert.Position = -120;
        font(200, fsBold);
        Cell(r, line(1), -340);
        r.AddNewLine(0);
        font(200, 0);
        Cell(r, QString(), -280);
        Cell(r, fax.isEmpty() ? QString() : email, -370);
        font(200, fsBold);
        Cell(r, line(2), -340);
        if (!fax.isEmpty() && !email.isEmpty())
            r.AddNewLine(0);
        r.AddNewLine(0);

        font(150, fsItalic);
        // Two blank cells of 150 and 130 fill the width of the name column (280), so the Wrk, Mob
        // and email headings sit above the person columns.
        Cell(r, QString(), -150);
        Cell(r, QString(), -130);
        Cell(r, QStringLiteral("Wrk"), -150);
        Cell(r, QStringLiteral("Mob"), -150);
        Cell(r, QStringLiteral("email"), -400);
        r.AddNewLine(0);

        const auto person = [&](TPerson* p, bool adult) {
            // Members who share the block's family name show their preferred name only; others
            // also show their own family name.
            const bool ownFamily = p->FamilyName() == b.FamilyName;
            QString name = ownFamily ? p->PreferredName()
                                     : p->PreferredName() + u' ' + p->FamilyName();
            // The birthdate is added only when the person allows it, the report does not hide
            // birthdates and DOB is set. Children of another family get one space before it;
            // everyone else gets three.
            if (p->ShowBirthday() && !d.HideBirthdates && !p->DOB.isEmpty())
                name += (adult || ownFamily ? QStringLiteral("   ") : QStringLiteral(" ")) +
                        p->DOB;
            font(200, adult ? fsBold : 0);
            Cell(r, name, -280);
            font(200, 0);
            Cell(r, ShownNumber(p->Phone, p->Phone.Fixed), -150);
            Cell(r, ShownNumber(p->Phone, p->Phone.Mobile), -150);
            Cell(r, p->Email, -400);
            // A personal fax goes on its own line under the person's row, after a small italic
            // label.
            if (!p->Phone.Fax.isEmpty()) {
                r.AddNewLine(0);
                font(150, fsItalic);
                Cell(r, QStringLiteral("Fax"), -30);
                font(200, 0);
                Cell(r, ShownNumber(p->Phone, p->Phone.Fax), -150);
            }
            r.AddNewLine(0);
        };
        for (TPerson* p : b.Adults)
            person(p, true);
        for (TPerson* p : b.Children)
            person(p, false);
        r.AddNewLine(0);
        run.Step();
    }
    run.WriteCopy(nullptr, r.Title, &kDirectoryKey, false);
}
