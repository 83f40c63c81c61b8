/*
 * Builds the cells of table-style reports and chooses which people and roles they cover; the
 * functions share no state and may be called in any order.
 */
#include "reports/report_cells.h"

#include <algorithm>

#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "foundation/captions.h"
#include "foundation/date_format.h"

namespace report_cells {

// A width or height of 0 leaves that axis auto-sized. Both placements are reset first, so any
// placement AddText gave the item is replaced by defaults.
TReportItem* Put(TReport& r, const QString& text, int width, int height, const TBorder& border,
                 const QColor& back, TAlignment alignment, int padding) {
    TReportItem* it = r.AddText(text);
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
    it->HorizontalSeparator = 0;
    return it;
}

QString CellLines(QString text) {
    // "\r\n" is replaced before the single characters; otherwise it would become two breaks. For
    // example, "a\r\nb\r\n" becomes "a", break, "b" once the trailing breaks are chopped.
    text.replace(QStringLiteral("\r\n"), QString(kCaptionBreak));
    text.replace(u'\r', kCaptionBreak);
    text.replace(u'\n', kCaptionBreak);
    while (text.endsWith(kCaptionBreak))
        text.chop(1);
    return text;
}

std::vector<TPerson*> Recipients(const TReportSelection& selection, TNameFormat format) {
    std::vector<TPerson*> people;
    const bool members = selection.MergeRecipient() == mrHouseholdMembers ||
                         selection.MergeRecipient() == mrGroupMembers;
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry)
            continue;
        // When household or group members are merged, a household or group entry expands into its
        // members.
        const std::vector<TPerson*> add =
            members && (entry->PersonType == ptHousehold || entry->PersonType == ptGroup)
                ? entry->GroupMembers
                : std::vector<TPerson*>{entry};
        // Each person is kept once, at the place where it is first seen.
        for (TPerson* p : add)
            if (std::find(people.begin(), people.end(), p) == people.end())
                people.push_back(p);
    }
    // The sort is stable, so names that compare equal without case keep their selection order.
    std::stable_sort(people.begin(), people.end(), [format](TPerson* a, TPerson* b) {
        return a->FormattedName(format).compare(b->FormattedName(format), Qt::CaseInsensitive) < 0;
    });
    return people;
}

bool OnSelectedRole(const TReportSelection& selection, const TPerson* person) {
    // An empty role list, or the clear-all button, means no filter, so every person passes.
    if (selection.Roles().empty() || selection.RolesButton() == cbClearAll)
        return true;
    for (const TRoleEntry& e : selection.Roles()) {
        // A person passes by holding a checked entry's role or any role of its group.
        if (!e.Checked || e.IsSeparator())
            continue;
        if (e.Role && person->HasRole(e.Role))
            return true;
        if (e.Group)
            for (TRole* role : e.Group->Roles())
                if (person->HasRole(role))
                    return true;
    }
    return false;
}

} // namespace report_cells
