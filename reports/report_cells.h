#pragma once

#include <QString>
#include <vector>

#include "document/report_selection.h"
#include "reports/report.h"

class TPerson;

// Cell helpers the table-based generators share.
namespace report_cells {

constexpr int kFrame = 24;
constexpr int kThin = 9;
constexpr int kPadding = 55;

inline TReportFont Bold(TReportFont font) {
    font.Style |= fsBold;
    return font;
}

// A cell whose layout is set here in full rather than copied from the cell before it.
TReportItem* Put(TReport& r, const QString& text, int width, int height, const TBorder& border,
                 const QColor& back = Qt::white, TAlignment alignment = taLeftJustify,
                 int padding = kPadding);

// Line breaks of any kind become the layout's in-cell line separator; trailing ones go.
QString CellLines(QString text);

// The checked people, or for the two member choices each member of a checked household or
// group in its place; each once, without "<Master copy>", sorted by formatted name.
std::vector<TPerson*> Recipients(const TReportSelection& selection, TNameFormat format);

// The person holds a membership of a checked role, or of a role of a checked role group; true
// for everyone when the roles list is empty or cleared.
bool OnSelectedRole(const TReportSelection& selection, const TPerson* person);

} // namespace report_cells
