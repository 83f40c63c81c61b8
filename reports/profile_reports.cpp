#include "reports/profile_reports.h"

#include <algorithm>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "foundation/date_format.h"
#include "reports/schedule_reports.h"

void PrintPersonalProfiles(TScheduleReportRun& run) {
    TReport& r = run.Report();
    TReportSelection& selection = run.Selection();
    const TReportParms& d = run.Definition();
    const TNameFormat format = d.NameFormat;

    struct TProperty {
        TFilterType Field;
        QString UserField;
        QString Heading;
    };
    std::vector<TProperty> properties;
    for (const QString& word : d.Fields.split(u';', Qt::SkipEmptyParts)) {
        QString userField;
        const TFilterType field = FilterTypeFromKeyword(word.trimmed(), &userField);
        if (field == ftNil)
            continue;
        properties.push_back(
            {field, userField, field == ftCustomField ? userField : FilterTypeKeyword(field)});
    }

    std::vector<TPerson*> recipients;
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

    run.StandardFooter(true);
    run.StartProgress(int(recipients.size()));
    for (TPerson* person : recipients) {
        if (run.Stopped())
            return;
        std::vector<TPerson*> columns;
        if (person->PersonType == ptHousehold) {
            columns.push_back(person);
            columns.insert(columns.end(), person->GroupMembers.begin(),
                           person->GroupMembers.end());
        } else {
            if (TPerson* h = person->GetHousehold())
                columns.push_back(h);
            columns.push_back(person);
        }
        TStringGrid& t = r.Table;
        t.SetSize(int(columns.size()) + 1, int(properties.size()) + 1);
        for (std::size_t c = 0; c < columns.size(); ++c)
            t.SetCell(int(c) + 1, 0, columns[c]->FormattedName(format));
        for (std::size_t p = 0; p < properties.size(); ++p) {
            t.SetCell(0, int(p) + 1, properties[p].Heading);
            for (std::size_t c = 0; c < columns.size(); ++c)
                t.SetCell(int(c) + 1, int(p) + 1,
                          GetField(columns[c], properties[p].Field, properties[p].UserField,
                                   r.Title, selection.DateFrom(), selection.DateTo(), false,
                                   QString(kCaptionBreak)));
        }
        run.PrintTable(1, t.ColCount() - 1, person, taLeftJustify, 0);
        run.Step();
    }
}
