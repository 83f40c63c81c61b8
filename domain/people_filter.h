#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "foundation/persist.h"

class TPerson;
class TGlobalIO;

// The people fields a filter can test, in the order of their numbers; the same numbers name the
// person field texts.
enum TFilterType : int {
    ftNil,
    ftPreferredName,
    ftSurname,
    ftFullName,
    ftTitle,
    ftAddress,
    ftTown,
    ftPostcode,
    ftState,
    ftFixedphone,
    ftMobile,
    ftFax,
    ftEmail,
    ftAge,
    ftDOB,
    ftSex,
    ftNotes,
    ftFixedUsage,
    ftEnforcedBreak,
    ftAbsences,
    ftAssociations,
    ftGroups,
    ftMembers,
    ftRoles,
    ftRoleNames,
    ftEvents,
    ftPersonType,
    ftActive,
    ftScheduledCount,
    ftSchedule,
    ftPeriod,
    ftOrganisation,
    ftReportTitle,
    ftPreassignment,
    ftHousehold,
    ftHomePhone,
    ftStartDate,
    ftCustomField
};

enum TFilterOperator : int { foNil, foContains, foMatchPattern, foLessThan, foGreatThan, foEquals };

// One condition of a filter text.
struct TFilterElement {
    bool AndOperator = true;
    bool NotOperator = false;
    TFilterType FieldName = ftNil;
    TFilterOperator FilterOperator = foNil;
    QString UserField;
    QString Text;
    int Number = 0;
    bool Household = false;
};

// The value a condition uses for "no value": "=" with it selects the entries whose value is
// empty.
inline const QString kNotSpecified = QStringLiteral("<Not Specified>");
inline const QString kCustomFieldPrefix = QStringLiteral("Custom_");

// The keyword of a field as written in filter texts and merge codes; "Custom_" for a
// user-defined field (the field name follows it).
QString FilterTypeKeyword(TFilterType field);
// The field of a keyword, compared without case; a word starting with "Custom_" is a
// user-defined field whose name (the rest of the word) goes to userField. Unknown words give
// ftNil.
TFilterType FilterTypeFromKeyword(const QString& word, QString* userField = nullptr);

QString FilterOperatorText(TFilterOperator op);
// Compared exactly; anything else is foNil.
TFilterOperator FilterOperatorFromText(const QString& text);

// The field keywords the filter dialog offers: every field from "PreferredName" to "StartDate",
// then "Custom_" + name for each user-defined field of the current roster.
QStringList FilterFieldKeywords();
// The same for an explicit list of user-defined fields (names each followed by ";").
QStringList FilterFieldKeywords(const QString& userDefinedFields);

// The values the filter dialog proposes for a field.
QStringList FilterFieldValues(TFilterType field);

// One condition as the filter dialog appends it to the filter text: joining word, keyword,
// optionally "NOT", operator and the value in double quotes. The first condition of a text is
// written without its joining word.
QString FilterConditionText(bool first, bool andOperator, TFilterType field,
                            const QString& userField, bool notOperator, TFilterOperator op,
                            const QString& value);

// Asked when the filter dialog is closed with OK while a condition is set but not added.
inline const QString kConditionNotAddedQuestion =
    QStringLiteral("You have set a condition but not added it into the filter. Do you want to "
                   "add it?");

// A people filter: a text in the filter language and the conditions read from it.
class TFilter : public TrvoObject {
    TRVO_CLASS(TFilter)

public:
    TFilter() = default;
    explicit TFilter(const QString& text);

    const QString& Text() const { return FilterText; }
    // Stores the text and reads its conditions; a blank text has none.
    void SetText(const QString& value);
    // The filter has at least one condition.
    bool Enabled() const { return !FilterElements.empty(); }
    void AssignFrom(const TFilter* source);

    void LoadField(TGlobalIO& io) override;
    void SaveFields(TGlobalIO& io) override;

    std::vector<TFilterElement> FilterElements;

private:
    QString FilterText;
};

// Evaluates one condition for a person; the dates bound the period fields. Exposed for the
// filter dialog's preview and for tests; TPerson::MatchFilter combines the conditions.
bool MatchFilterElement(TPerson* person, const TFilterElement& element, double startDate,
                        double endDate);
