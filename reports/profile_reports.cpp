/*
 * Builds one grid per profile recipient and prints each grid as a separate copy.
 * PersonalProfileTables turns the semicolon-separated field list into row headings. It expands
 * checked households or groups into their members when the merge goes to members. For each
 * recipient it fills a grid with one column per person shown and one row per property.
 * PrintPersonalProfiles builds all grids first, then loads each into the report's table in turn
 * and prints it, advancing the run's progress once per copy.
 */
#include "reports/profile_reports.h"

#include <algorithm>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "foundation/date_format.h"
#include "reports/schedule_reports.h"

std::vector<TProfileTable> PersonalProfileTables(const TReportParms& d,
                                                 TReportSelection& selection,
                                                 const QString& reportTitle) {
    const TNameFormat format = d.NameFormat;

    struct TProperty {
        TFilterType Field;
        QString UserField;
        QString Heading;
    };
    std::vector<TProperty> properties;
    // Empty pieces between semicolons are skipped, and a word whose keyword maps to ftNil is
    // dropped, so the rows follow the order of the recognised words only.
    for (const QString& word : d.Fields.split(u';', Qt::SkipEmptyParts)) {
        QString userField;
        const TFilterType field = FilterTypeFromKeyword(word.trimmed(), &userField);
        if (field == ftNil)
            continue;
        // A custom field is headed by its own user field name; every other property is headed by
        // the keyword of its filter type.
        properties.push_back(
            {field, userField, field == ftCustomField ? userField : FilterTypeKeyword(field)});
    }

    std::vector<TPerson*> recipients;
    // When the merge goes to household or group members, a checked household or group stands for
    // its members. Nothing removes duplicates, so a person checked both alone and through a
    // household gets two copies.
    const bool members = selection.MergeRecipient() == mrHouseholdMembers ||
                         selection.MergeRecipient() == mrGroupMembers;
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry)
            continue;
        if (members && (entry->PersonType == ptHousehold || entry->PersonType == ptGroup))
            recipients.insert(recipients.end(), entry->GroupMembers.begin(),
                              entry->GroupMembers.end());
        else
            recipients.push_back(entry);
    }

    std::vector<TProfileTable> tables;
    for (TPerson* person : recipients) {
        std::vector<TPerson*> columns;
        // A household's copy shows the household first and then each member, for example three
        // columns for a household of two. Anyone else gets their household, if GetHousehold
        // returns one, followed by themselves.
        if (person->PersonType == ptHousehold) {
            columns.push_back(person);
            columns.insert(columns.end(), person->GroupMembers.begin(),
                           person->GroupMembers.end());
        } else {
            if (TPerson* h = person->GetHousehold())
                columns.push_back(h);
            columns.push_back(person);
        }
        // The reference is used only within this iteration, so later emplace_back calls that
        // reallocate the vector cannot leave it dangling.
        TProfileTable& profile = tables.emplace_back();
        profile.Person = person;
        TStringGrid& t = profile.Table;
        // Row 0 and column 0 hold the headings. For example, three people and four properties give
        // a grid of 4 columns by 5 rows.
        t.SetSize(int(columns.size()) + 1, int(properties.size()) + 1);
        for (std::size_t c = 0; c < columns.size(); ++c)
            t.SetCell(int(c) + 1, 0, columns[c]->FormattedName(format));
        for (std::size_t p = 0; p < properties.size(); ++p) {
            t.SetCell(0, int(p) + 1, properties[p].Heading);
            for (std::size_t c = 0; c < columns.size(); ++c)
                t.SetCell(int(c) + 1, int(p) + 1,
                          GetField(columns[c], properties[p].Field, properties[p].UserField,
                                   reportTitle, selection.DateFrom(), selection.DateTo(), false,
                                   QString(kCaptionBreak)));
        }
    }
    return tables;
}

void PrintPersonalProfiles(TScheduleReportRun& run) {
    TReport& r = run.Report();
    const std::vector<TProfileTable> tables =
        PersonalProfileTables(run.Definition(), run.Selection(), r.Title);
    // Progress is counted in whole copies: one Step per table.
    run.StandardFooter(true);
    run.StartProgress(int(tables.size()));
    for (const TProfileTable& profile : tables) {
        // Checked before each copy, so copies already printed stay in the output when the run is
        // stopped.
        if (run.Stopped())
            return;
        // The copy's grid is placed in the report's own Table before PrintTable is called, and the
        // column range passed in is taken from that grid.
        r.Table = profile.Table;
        run.PrintTable(1, r.Table.ColCount() - 1, profile.Person, taLeftJustify, 0);
        run.Step();
    }
}
