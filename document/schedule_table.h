#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "domain/date_rec.h"
#include "foundation/settings.h"

class TDatePattern;
class TPerson;
class TRole;
class TRoster;
class TTimeSlot;

// One line of a cell's occupant text, with its marks taken apart for drawing. The name alone
// identifies the occupant (a person by formatted name, a household or group by name, a comment
// by its text).
struct TOccupantLine {
    QString Name;
    // A role abbreviation or an occupant number; empty when there is none.
    QString Suffix;
    bool Locked = false;
    bool Activity = false;
    bool Reminded = false;
    bool PreAssigned = false;
    bool Violation = false;
    bool Vacant = false;
};

// Splits an occupant text (entries separated by the caption break) into its lines.
std::vector<TOccupantLine> OccupantLines(const QString& text);
// The lines as a person reads them: marks left out, a suffix in brackets, one name per line.
QString ReadableOccupantText(const QString& text);
// A caption ("%" first when locked, the caption break between lines) as display lines.
QString ReadableCaption(const QString& caption);

// The schedule grid as the main window shows it, without the window: the window's model wraps
// it and the exports read it. In gfNames a row is a visible date and a column a displayed role;
// in gfRoles a row is a person and a column a visible date.
class TScheduleTable {
public:
    // Reads the roster's visible dates, roles and people; a null roster gives an empty table.
    void Build(TRoster* roster, TGridFormat format, TNameFormat nameFormat, bool showUnscheduled);

    TRoster* Roster() const { return fRoster; }
    TGridFormat Format() const { return fFormat; }
    TNameFormat NameFormat() const { return fNameFormat; }
    int RowCount() const;
    int ColumnCount() const;

    int DateCount() const { return static_cast<int>(fDates.size()); }
    const TDateArray& Dates() const { return fDates; }
    const std::vector<TRole*>& Roles() const { return fRoles; }
    // The event of a visible date, or null.
    TDatePattern* EventAt(int dateIndex) const;
    TRole* RoleAt(int column) const;
    TTimeSlot* SlotAt(int row, int column) const;
    TPerson* PersonAt(int row) const;

    // The core's text of a cell, marks included (see OccupantLines).
    QString CellText(int row, int column) const;
    // A date's caption as the grid's settings format it ("%" first when the date is locked).
    QString DateCaptionText(int dateIndex, bool vertical) const;
    // The caption of a row or column, marks included; empty outside the table.
    QString RowCaptionText(int row) const;
    QString ColumnCaptionText(int column) const;

    // The grid as displayed, captions included: the first row holds an empty corner and the
    // column captions, every further row its caption and its cells; each cell is its lines.
    std::vector<std::vector<QStringList>> DisplayedRows() const;

private:
    TRoster* fRoster = nullptr;
    TGridFormat fFormat = gfNames;
    TNameFormat fNameFormat = nfLastnamePrefname;
    TDateArray fDates;
    std::vector<TDatePattern*> fEvents;
    std::vector<TRole*> fRoles;
    std::vector<TPerson*> fPeople;
    // Row-major: fSlots[row * columns + column].
    std::vector<TTimeSlot*> fSlots;
};
