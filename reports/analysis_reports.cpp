/*
 * Produces tabular analysis reports: each person's measure split by role or by event, a
 * role-by-event summary, absences, a day-by-day absence grid, attendance by activity, and how
 * often associated people were rostered together. Each report sets its title and footer, walks the
 * selection's recipients with progress steps, fills the report's Table through FillTable or
 * directly, and prints it with PrintTableChunks. A stop request returns before printing. TMeasurer
 * supplies one person's count, hours, cost or target under a role filter and an event, limited to
 * the selection's period, events and roles.
 */
#include "reports/analysis_reports.h"

#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/captions.h"
#include "foundation/date_format.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "reports/report_cells.h"
#include "reports/schedule_reports.h"

using namespace report_cells;

namespace {

// Holds every measure of one person. Get returns the one the report asked for, and 0 for any value
// outside the switch.
struct TMeasures {
    double Count = 0;
    double Hours = 0;
    double Costs = 0;
    double Target = 0;

    double Get(TReportMeasure m) const {
        switch (m) {
        case rmCount:
            return Count;
        case rmHours:
            return Hours;
        case rmTarget:
            return Target;
        case rmCost:
            return Costs;
        }
        return 0;
    }
};

// A column or row of the analysis tables: a role, a role group, or (neither) all checked roles.
struct TRoleFilter {
    TRole* Role = nullptr;
    TRoleGroup* Group = nullptr;

    bool Any() const { return !Role && !Group; }
    // Any accepts every role. Otherwise the role must be the filter's own role or belong to its
    // group; both may be set, and a match on either counts.
    bool Holds(TRole* role) const {
        return Any() || role == Role || (Group && Group->HasRole(role));
    }
};

class TMeasurer {
public:
    // fTargetScale turns targets per schedule period into targets for the report span: the span in
    // days divided by one less than the period length. A 14-day span over an 8-day period gives 14
    // / 7 = 2. A period of 0 or 1 day gives 0, which makes every target 0.
    explicit TMeasurer(TScheduleReportRun& run)
        : fRoster(run.Roster()), fSelection(run.Selection()),
          fMeasure(run.Definition().ReportMeasure) {
        const int periodDays = fRoster.SchedulePeriodDays();
        fTargetScale = periodDays <= 1
                           ? 0
                           : (fSelection.DateTo() - fSelection.DateFrom()) / double(periodDays - 1);
    }

    TReportMeasure Measure() const { return fMeasure; }

    double Of(TPerson* p, const TRoleFilter& filter, TDatePattern* event) const {
        return Measures(p, filter, event).Get(fMeasure);
    }

    // Counts each accepted slot once, together with its hours. Cost is added only where the person
    // is found among the slot's occupants, at that occupant's effective rate for the slot.
    TMeasures Measures(TPerson* p, const TRoleFilter& filter, TDatePattern* event) const {
        TMeasures m;
        const auto count = [&](TTimeSlot* slot) {
            const double hours = slot->SlotHours();
            m.Count += 1;
            m.Hours += hours;
            if (TOccupant* oc = slot->FindOccupant(p))
                m.Costs += hours * oc->EffectiveRate(slot);
        };
        // A single unscheduled role is measured from the role's own slots in which the person is
        // an occupant, and only when the selection takes that role.
        if (filter.Role && filter.Role->UnScheduled()) {
            if (fSelection.RoleTaken(filter.Role))
                for (TTimeSlot* slot : filter.Role->TimeSlots->Items())
                    if (InPeriod(slot) && slot->FindOccupant(p) && EventTaken(slot, event))
                        count(slot);
        } else {
            // Otherwise the person's own slots are filtered by period, event, taken role and the
            // filter, and slots that counted.Add rejects are skipped.
            TUsage counted;
            for (TTimeSlot* slot : p->XTimeslots) {
                TRole* role = slot->MyRole();
                if (!InPeriod(slot) || !EventTaken(slot, event) || !fSelection.RoleTaken(role) ||
                    !filter.Holds(role))
                    continue;
                if (!counted.Add(slot, true))
                    continue;
                count(slot);
            }
        }
        // The target sums the slot targets of the memberships the filter holds. A membership
        // without an event counts for every event; one bound to another event is skipped. Taken
        // roles and the period are not checked here; the period enters only through fTargetScale.
        for (TRoleMember* rm : p->RoleMembership) {
            TRole* role = rm->MyRole();
            if (!role || !filter.Holds(role))
                continue;
            if (event && rm->Event() && rm->Event() != event)
                continue;
            m.Target += rm->CalcTargetSlots();
        }
        m.Target *= fTargetScale;
        return m;
    }

    // Zero always prints as "-". Count has no decimals, cost gets the currency prefix and two
    // decimals, and hours and target get two decimals: 3.5 hours prints as 3.50.
    QString Text(double value) const {
        if (value == 0)
            return QStringLiteral("-");
        switch (fMeasure) {
        case rmCount:
            return QString::number(value, 'f', 0);
        case rmCost:
            return GlobalSettings().CurrencyPrefix + QString::number(value, 'f', 2);
        case rmHours:
        case rmTarget:
            break;
        }
        return QString::number(value, 'f', 2);
    }

private:
    bool InPeriod(TTimeSlot* slot) const {
        return InReportPeriod(slot->SlotDate(), fSelection.DateFrom(), fSelection.DateTo());
    }
    // The slot's event must be checked in the selection and, when an event is given, must be that
    // event.
    bool EventTaken(TTimeSlot* slot, TDatePattern* event) const {
        TDatePattern* own = slot->GetMyEvent();
        return fSelection.EventChecked(own) && (!event || own == event);
    }

    // Read only in the constructor, for the length of the schedule period.
    TRoster& fRoster;
    const TReportSelection& fSelection;
    TReportMeasure fMeasure;
    double fTargetScale = 0;
};

QString PeriodText(const TReportSelection& s) {
    return ReportTitleDate(s.DateFrom()) + QStringLiteral(" to ") + ReportTitleDate(s.DateTo());
}

// Hours and cost are right-justified; count and target are centred.
TAlignment MeasureAlignment(TReportMeasure m) {
    return m == rmHours || m == rmCost ? taRightJustify : taCenter;
}

// One column per checked role entry that is not a separator, in the selection's order.
std::vector<TRoleFilter> CheckedRoleColumns(const TReportSelection& s) {
    std::vector<TRoleFilter> out;
    for (const TRoleEntry& e : s.ReportRoles())
        if (e.Checked && !e.IsSeparator())
            out.push_back({e.Role, e.Group});
    return out;
}

std::vector<TDatePattern*> CheckedEvents(const TReportSelection& s) {
    std::vector<TDatePattern*> out;
    for (const TEventEntry& e : s.Events())
        if (e.Checked)
            out.push_back(e.Event);
    return out;
}

// Precondition: the filter has a role or a group. DistributionSummary tests Any before calling
// this.
QString FilterName(const TRoleFilter& f) {
    return f.Role ? f.Role->Name() : f.Group->Name();
}

// Same precondition as FilterName. For a group, it is enough that the person holds any one of its
// roles.
bool MemberOf(const TPerson* p, const TRoleFilter& f) {
    if (f.Role)
        return p->HasRole(f.Role);
    for (TRole* role : f.Group->Roles())
        if (p->HasRole(role))
            return true;
    return false;
}

// Fills the report's table from row headings, column headings and cells (rows outer), the
// transpose when asked.
void FillTable(TStringGrid& t, const QString& corner, const QStringList& rows,
               const QStringList& cols, const std::vector<QStringList>& cells, bool transpose) {
    // The grid is sized columns first. Untransposed, 2 rows and 3 columns give a 4-by-3 grid with
    // the column headings across row 0. Transposed, the same data gives a 3-by-4 grid with the row
    // headings across the top. Each entry of cells must hold at least cols.size() strings.
    const int nr = int(rows.size());
    const int nc = int(cols.size());
    if (!transpose) {
        t.SetSize(nc + 1, nr + 1);
        t.SetCell(0, 0, corner);
        for (int c = 0; c < nc; ++c)
            t.SetCell(c + 1, 0, cols[c]);
        for (int r = 0; r < nr; ++r) {
            t.SetCell(0, r + 1, rows[r]);
            for (int c = 0; c < nc; ++c)
                t.SetCell(c + 1, r + 1, cells[std::size_t(r)][c]);
        }
        return;
    }
    t.SetSize(nr + 1, nc + 1);
    t.SetCell(0, 0, corner);
    for (int r = 0; r < nr; ++r)
        t.SetCell(r + 1, 0, rows[r]);
    for (int c = 0; c < nc; ++c) {
        t.SetCell(0, c + 1, cols[c]);
        for (int r = 0; r < nr; ++r)
            t.SetCell(r + 1, c + 1, cells[std::size_t(r)][c]);
    }
}

// Builds one row per recipient on a selected role, and one column per checked role (byRole) or per
// checked event, followed by Total. Total is the person's measure over all taken roles and events,
// not the sum of the cells shown.
void Distribution(TScheduleReportRun& run, bool byRole) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    const TMeasurer measurer(run);
    r.Title = d.Name() + QStringLiteral(":  ") + ReportMeasureCaption(d.ReportMeasure) +
              QStringLiteral(" from ") + PeriodText(s);
    run.StandardFooter(true);

    const std::vector<TRoleFilter> roles = CheckedRoleColumns(s);
    const std::vector<TDatePattern*> events = CheckedEvents(s);
    const int columns = int(byRole ? roles.size() : events.size());

    struct TRow {
        TPerson* Person;
        QString Name;
        double Total;
        QStringList Cells;
    };
    std::vector<TRow> rows;
    const std::vector<TPerson*> people = Recipients(s, d.NameFormat);
    run.StartProgress(int(people.size()));
    for (TPerson* p : people) {
        if (run.Stopped())
            return;
        // Step comes before the role test, so the progress bar also advances for people who are
        // skipped.
        run.Step();
        if (!OnSelectedRole(s, p))
            continue;
        // Names pass through CellLines, and the sort below compares these forms.
        TRow row{p, CellLines(p->FormattedName(d.NameFormat)), measurer.Of(p, {}, nullptr), {}};
        for (int c = 0; c < columns; ++c) {
            if (byRole) {
                const TRoleFilter& f = roles[std::size_t(c)];
                // Untransposed, a role the person does not hold shows N/A instead of a measure;
                // transposed, every cell is measured.
                if (!d.VerticalAxisRoles && !MemberOf(p, f))
                    row.Cells << QStringLiteral("N/A");
                else
                    row.Cells << measurer.Text(measurer.Of(p, f, nullptr));
            } else {
                row.Cells << measurer.Text(measurer.Of(p, {}, events[std::size_t(c)]));
            }
        }
        row.Cells << measurer.Text(row.Total);
        rows.push_back(row);
    }
    // Rows are sorted by the whole part of the total, largest first, then by name ignoring case:
    // totals of 3.7 and 3.2 tie at 3 and fall back to name order.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        const double wa = std::floor(a.Total), wb = std::floor(b.Total);
        if (wa != wb)
            return wa > wb;
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });

    QStringList colHeadings;
    for (int c = 0; c < columns; ++c)
        colHeadings << (byRole ? FilterName(roles[std::size_t(c)])
                               : events[std::size_t(c)]->Name());
    colHeadings << QStringLiteral("Total");
    QStringList rowHeadings;
    std::vector<QStringList> cells;
    for (const TRow& row : rows) {
        rowHeadings << row.Name;
        cells.push_back(row.Cells);
    }
    // Transposed, the roles (or events) run down the side.
    FillTable(r.Table, QString(), rowHeadings, colHeadings, cells, d.VerticalAxisRoles);
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, MeasureAlignment(d.ReportMeasure));
}

} // namespace

void RoleDistribution(TScheduleReportRun& run) {
    Distribution(run, true);
}

void EventDistribution(TScheduleReportRun& run) {
    Distribution(run, false);
}

// A grid of sums over all recipients, with no selected-role check. There is one row per checked
// role plus an Any row, and one column per checked event plus a null-event column; both extras
// print as Total. Total cells are measured directly, not added up from their row or column.
void DistributionSummary(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    const TMeasurer measurer(run);
    r.Title = d.Name() + QStringLiteral(":  ") + ReportMeasureCaption(d.ReportMeasure) +
              QStringLiteral(" from ") + PeriodText(s);
    run.StandardFooter(true);

    std::vector<TRoleFilter> roles = CheckedRoleColumns(s);
    roles.push_back({});
    std::vector<TDatePattern*> events = CheckedEvents(s);
    events.push_back(nullptr);
    const std::vector<TPerson*> people = Recipients(s, d.NameFormat);

    // sums[i][j] holds role filter i under event j; with 2 roles and 3 events it is 3 by 4, the
    // extras included.
    std::vector<std::vector<double>> sums(roles.size(), std::vector<double>(events.size(), 0));
    run.StartProgress(int(people.size()));
    for (TPerson* p : people) {
        if (run.Stopped())
            return;
        for (std::size_t i = 0; i < roles.size(); ++i)
            for (std::size_t j = 0; j < events.size(); ++j)
                sums[i][j] += measurer.Of(p, roles[i], events[j]);
        run.Step();
    }
    QStringList rowHeadings, colHeadings;
    for (const TRoleFilter& f : roles)
        rowHeadings << (f.Any() ? QStringLiteral("Total") : FilterName(f));
    for (TDatePattern* e : events)
        colHeadings << (e ? e->Name() : QStringLiteral("Total"));
    std::vector<QStringList> cells;
    for (const std::vector<double>& line : sums) {
        QStringList row;
        for (double v : line)
            row << measurer.Text(v);
        cells.push_back(row);
    }
    FillTable(r.Table, QString(), rowHeadings, colHeadings, cells, d.VerticalAxisRoles);
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, MeasureAlignment(d.ReportMeasure));
}

// Lists the recipients on a selected role whose own or household absences in the period are not
// empty, in two fixed columns.
void Absences(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    r.Title = d.Name() + QStringLiteral(":  ") + QStringLiteral(" from ") + PeriodText(s);
    run.StandardFooter(true);
    const QString sep(kCaptionBreak);
    QStringList names;
    std::vector<QStringList> cells;
    const std::vector<TPerson*> people = Recipients(s, d.NameFormat);
    run.StartProgress(int(people.size()));
    for (TPerson* p : people) {
        if (run.Stopped())
            return;
        run.Step();
        if (!OnSelectedRole(s, p))
            continue;
        // Both texts join their entries with kCaptionBreak and pass through CellLines. A person
        // without a household gets an empty second column.
        const QString own = CellLines(p->AbsencesText(sep, s.DateFrom(), s.DateTo()));
        TPerson* h = p->Household();
        const QString household =
            h ? CellLines(h->AbsencesText(sep, s.DateFrom(), s.DateTo())) : QString();
        if (own.isEmpty() && household.isEmpty())
            continue;
        names << CellLines(p->FormattedName(d.NameFormat));
        cells.push_back({own, household});
    }
    FillTable(r.Table, QStringLiteral("Name"), names,
              {QStringLiteral("Absences"), QStringLiteral("Household Absences")}, cells, false);
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, taLeftJustify);
}

// Every recipient gets a row, absent or not. There is one column per day from the floored start to
// the floored end, both included: the 1st to the 7th of a month gives 7 columns, and the cap
// allows at most 3661.
void AbsenceSummary(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    r.Title = d.Name() + QStringLiteral(":  ") + QStringLiteral(" from ") + PeriodText(s);
    run.StandardFooter(true);
    std::vector<double> days;
    // A period of years would make a table nobody can print; a day column per day of at most
    // ten years is plenty.
    const double first = std::floor(s.DateFrom());
    const double last = std::min(std::floor(s.DateTo()), first + 3660);
    for (double day = first; day <= last; day += 1)
        days.push_back(day);
    QStringList headings;
    for (double day : days)
        headings << FormatDelphiDateTime(QStringLiteral("mmm"), day) + kCaptionBreak +
                        FormatDelphiDateTime(QStringLiteral("dd"), day);
    QStringList names;
    std::vector<QStringList> cells;
    const std::vector<TPerson*> people = Recipients(s, d.NameFormat);
    run.StartProgress(int(people.size()));
    for (TPerson* p : people) {
        if (run.Stopped())
            return;
        run.Step();
        names << CellLines(p->FormattedName(d.NameFormat));
        QStringList row;
        for (double day : days)
            row << (p->Absent(day) ? QStringLiteral(" X") : QString());
        cells.push_back(row);
    }
    FillTable(r.Table, QStringLiteral("Name"), names, headings, cells, false);
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, taCenter);
}

// Counts placements that carry an activity, by person and by activity, then adds a Total row.
// People who are not scheduled in the selection, or who have no such placement, are left out.
void Attendance(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    TRoster& roster = run.Roster();
    r.Title = d.Name() + QStringLiteral(":  ") + PeriodText(s);
    run.StandardFooter(true);

    std::vector<TActivity*> activities;
    for (TActivity* a : roster.Activities->Items())
        activities.push_back(a);

    // Placements of the entry itself, with the activity (or any activity when null).
    const auto own = [&](TPerson* p, const TActivity* activity) {
        int n = 0;
        for (TTimeSlot* slot : p->XTimeslots) {
            if (!InReportPeriod(slot->SlotDate(), s.DateFrom(), s.DateTo()) ||
                !s.EventChecked(slot->GetMyEvent()) || !s.RoleTaken(slot->MyRole()))
                continue;
            const TOccupant* oc = slot->FindOccupant(p);
            // Only placements whose occupant record carries an activity are counted.
            if (oc && oc->Activity && (!activity || oc->Activity == activity))
                ++n;
        }
        return n;
    };
    // A person's count also includes the placements of their household and of their groups, so one
    // household placement counts once for each listed member.
    const auto count = [&](TPerson* p, const TActivity* activity) {
        int n = own(p, activity);
        if (TPerson* h = p->Household())
            n += own(h, activity);
        for (TPerson* g : p->Groups)
            n += own(g, activity);
        return n;
    };

    std::vector<int> totals(activities.size(), 0);
    QStringList names;
    std::vector<QStringList> cells;
    const std::vector<TPerson*> people = Recipients(s, d.NameFormat);
    run.StartProgress(int(people.size()));
    for (TPerson* p : people) {
        if (run.Stopped())
            return;
        run.Step();
        if (!s.IsScheduled(p) || count(p, nullptr) <= 0)
            continue;
        names << CellLines(p->FormattedName(d.NameFormat));
        QStringList row;
        for (std::size_t i = 0; i < activities.size(); ++i) {
            const int n = count(p, activities[i]);
            totals[i] += n;
            row << (n == 0 ? QStringLiteral("-") : QString::number(n));
        }
        cells.push_back(row);
    }
    QStringList totalRow;
    for (int n : totals)
        totalRow << (n == 0 ? QStringLiteral("-") : QString::number(n));
    // The Total row is added even when nobody qualifies.
    names << QStringLiteral("Total");
    cells.push_back(totalRow);
    QStringList headings;
    for (TActivity* a : activities)
        headings << a->PrintName(false);
    FillTable(r.Table, QString(), names, headings, cells, false);
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, taCenter);
}

// Rates each compatibility constraint by how often its members were rostered together on the
// report's days.
void AssociationSatisfaction(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const TReportParms& d = run.Definition();
    const TReportSelection& s = run.Selection();
    TRoster& roster = run.Roster();
    r.Title = d.Name() + QStringLiteral(":  ") + PeriodText(s);
    run.StandardFooter(true);

    struct TSubject {
        std::vector<TPerson*> Members;
        TConstraintStrength Strength = csNil;
        TDatePattern* Event = nullptr;
        const TRoleOrGroup* Roles = nullptr;
        bool OneWay = false;
        QStringList Fields;
    };
    std::vector<TSubject> subjects;
    // An association takes part only when both people are set and its compatible strength is not
    // csNil. Its text is split at tabs and padded to seven fields, so f[0] to f[6] below always
    // exist.
    for (TAssociation* a : roster.Personnel->Constraints->Items()) {
        if (!a->Person || !a->Person2 || a->CompatibleStrength == csNil)
            continue;
        TSubject subject;
        subject.Members = {a->Person, a->Person2};
        subject.Strength = a->CompatibleStrength;
        subject.Event = a->Event;
        // Roles limit the matching only when the association's role-or-group is assigned.
        subject.Roles = a->RRG && a->RRG->IsAssigned() ? a->RRG.get() : nullptr;
        subject.OneWay = a->UniDirectional;
        subject.Fields = a->AsText(nullptr, d.NameFormat).split(u'\t');
        subject.Fields.resize(std::max<qsizetype>(subject.Fields.size(), 7));
        subjects.push_back(subject);
    }
    // Every household, and any other entry with a KeepTogether strength, becomes a subject when it
    // has two or more members. Its only text field is the strength caption followed by the member
    // names.
    for (TPerson* p : roster.Personnel->Items()) {
        const bool household = p->PersonType == ptHousehold;
        if (!household && p->KeepTogether() == csNil)
            continue;
        if (p->GroupMembers.size() < 2)
            continue;
        TSubject subject;
        subject.Members = p->GroupMembers;
        subject.Strength = p->KeepTogether();
        QStringList names;
        for (TPerson* m : p->GroupMembers)
            names << m->FormattedName(d.NameFormat);
        subject.Fields = QStringList{ConstraintStrengthCaption(subject.Strength) +
                                     QStringLiteral(" ") + names.join(u',')};
        subject.Fields.resize(7);
        subjects.push_back(subject);
    }

    // One entry per day that has a report date.
    std::vector<double> days;
    // Report dates become day numbers. Adding 1e-9 keeps a value that lies a hair below midnight
    // on the following day. Only consecutive equal days are merged.
    for (const TDateRec& rec : run.Dates()) {
        const double day = std::floor(rec.Date + 1e-9);
        if (days.empty() || days.back() != day)
            days.push_back(day);
    }
    // A member counts as scheduled on a day when any of their slots falls on that day and matches
    // the subject's event and roles, where those are set.
    const auto scheduled = [&](TPerson* p, double day, const TSubject& subject) {
        for (TTimeSlot* slot : p->XTimeslots) {
            if (std::floor(slot->SlotDate() + 1e-9) != day)
                continue;
            if (subject.Event && slot->GetMyEvent() != subject.Event)
                continue;
            if (subject.Roles && !subject.Roles->HasRole(slot->MyRole()))
                continue;
            return true;
        }
        return false;
    };

    QStringList rows;
    run.StartProgress(int(subjects.size()));
    for (const TSubject& subject : subjects) {
        if (run.Stopped())
            return;
        run.Step();
        int together = 0;
        int apart = 0;
        double sum = 0;
        for (double day : days) {
            // For a one-way constraint, only days on which the first member is present and
            // scheduled are counted.
            if (subject.OneWay) {
                TPerson* first = subject.Members.front();
                if (first->Absent(day) || !scheduled(first, day, subject))
                    continue;
            }
            // m counts the members present, and l those of them who are scheduled. Days with at
            // most one member present, or with nobody scheduled, are ignored.
            int m = 0;
            int l = 0;
            for (TPerson* member : subject.Members) {
                if (member->Absent(day))
                    continue;
                ++m;
                if (scheduled(member, day, subject))
                    ++l;
            }
            if (m <= 1 || l <= 0)
                continue;
            // Each day scores (l - 1) / (m - 1): with 3 present and 2 scheduled it adds 0.5. When
            // everyone present is scheduled, the day adds 1 and counts as together; any smaller
            // score counts as apart.
            sum += double(l - 1) / double(m - 1);
            if (l == m)
                ++together;
            else
                ++apart;
        }
        // A subject with no counted day gets no row.
        if (together + apart == 0)
            continue;
        const TConstraintStrength k = subject.Strength;
        QString violation;
        // Major means a never-together pair met, or an always-together set was split. Minor covers
        // the same cases for the strong variants, and is tested only after Major.
        if ((k == csNever && together > 0) || (k == csAlways && apart > 0))
            violation = QStringLiteral("Major");
        else if (((k == csNever || k == csStrongAnti) && together > 0) ||
                 ((k == csStrong || k == csAlways) && apart > 0))
            violation = QStringLiteral("Minor");
        const QStringList& f = subject.Fields;
        const auto yes = [](const QString& text) {
            return text.isEmpty() ? QString() : QStringLiteral("Yes");
        };
        // % Together is the average of the daily scores: a pair together on one day and apart on
        // another gives (1 + 0) / 2 = 50%. Fields 5 and 6 print as Yes when they are not empty.
        QStringList cells{CellLines(f[0]),
                          CellLines(f[1]),
                          CellLines(f[2]),
                          f[3],
                          f[4],
                          yes(f[5]),
                          yes(f[6]),
                          QString::number(together),
                          QString::number(apart),
                          QString::number(sum / (together + apart) * 100, 'f', 0) + u'%',
                          violation};
        // Each row starts with its strength number and a tab, so the text sort below groups rows
        // by strength. The prefix is dropped again when the grid is filled.
        rows << QString::number(int(k)) + u'\t' + cells.join(u'\t');
    }
    rows.sort();

    TStringGrid& t = r.Table;
    const QStringList headings{
        QStringLiteral("Constraint"), QStringLiteral("Name1"),    QStringLiteral("Name2"),
        QStringLiteral("Role"),       QStringLiteral("Event"),    QStringLiteral("SameRole"),
        QStringLiteral("One way"),    QStringLiteral("Together"), QStringLiteral("Apart"),
        QStringLiteral("% Together"), QStringLiteral("Violation")};
    // Eleven columns and one heading row, plus a row per subject. Cells beyond the headings are
    // ignored.
    t.SetSize(int(headings.size()), int(rows.size()) + 1);
    for (int c = 0; c < headings.size(); ++c)
        t.SetCell(c, 0, headings[c]);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList cells = rows[i].split(u'\t').mid(1);
        for (int c = 0; c < cells.size() && c < headings.size(); ++c)
            t.SetCell(c, i + 1, cells[c]);
    }
    run.PrintTableChunks(0, d.MaxTableCols, nullptr, taLeftJustify);
}
