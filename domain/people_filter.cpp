/*
 * Reads people filter texts into conditions and tests people against them. SetText walks the text
 * word by word: each condition is a joining word, a field keyword, an optional NOT, an operator
 * and a value. It is kept as a TFilterElement whose text is upper-cased once, so the tests compare
 * upper-case values. MatchFilterElement picks a test by field (text, number, date or list, with
 * household fallbacks for addresses and phones) and applies NOT, and TPerson::MatchFilter folds
 * the conditions left to right. The keyword and operator tables serve both directions: the dialog
 * writes conditions with them and SetText reads them back.
 */
#include "domain/people_filter.h"

#include <array>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Indexed by TFilterType: the entry at each position is the keyword of the field with that number,
// so a new field's keyword goes in at the same place as its enumerator.
const std::array<QString, ftCustomField + 1> kFieldKeywords = {
    QStringLiteral("Nil"),
    QStringLiteral("PreferredName"),
    QStringLiteral("Surname"),
    QStringLiteral("Fullname"),
    QStringLiteral("Title"),
    QStringLiteral("Address"),
    QStringLiteral("Town"),
    QStringLiteral("Postcode"),
    QStringLiteral("State"),
    QStringLiteral("FixedPhone"),
    QStringLiteral("Cellphone"),
    QStringLiteral("Fax"),
    QStringLiteral("Email"),
    QStringLiteral("Age"),
    QStringLiteral("Birthdate"),
    QStringLiteral("Sex"),
    QStringLiteral("Notes"),
    QStringLiteral("UsageTarget"),
    QStringLiteral("EnforcedBreak"),
    QStringLiteral("Absences"),
    QStringLiteral("Associations"),
    QStringLiteral("Groups"),
    QStringLiteral("Members"),
    QStringLiteral("Roles"),
    QStringLiteral("Rolenames"),
    QStringLiteral("Events"),
    QStringLiteral("PersonType"),
    QStringLiteral("Active"),
    QStringLiteral("ScheduledCount"),
    QStringLiteral("Schedule"),
    QStringLiteral("SchedulePeriod"),
    QStringLiteral("Organisation"),
    QStringLiteral("ReportTitle"),
    QStringLiteral("Preassignment"),
    QStringLiteral("Household"),
    QStringLiteral("HomePhone"),
    QStringLiteral("StartDate"),
    QStringLiteral("Custom_"),
};

// Indexed by TFilterOperator in the same way; FilterOperatorFromText matches these texts exactly,
// so "contains" in lower case is not an operator.
const std::array<QString, foEquals + 1> kOperatorTexts = {
    QStringLiteral("Nil"), QStringLiteral("Contains"), QStringLiteral("Matches"),
    QStringLiteral("<"),   QStringLiteral(">"),        QStringLiteral("="),
};

// Upper-cased because SetText stores every element's text upper-cased; the equality tests compare
// against this form to spot "= <Not Specified>".
const QString kNotSpecifiedUpper = kNotSpecified.toUpper();

// Takes the first blank-separated word off rest by way of SplitFirst and returns it.
QString NextWord(QString& rest) {
    QString word;
    SplitFirst(rest, QStringLiteral(" "), word);
    return word;
}

// A value in double quotes runs to the next quote, whatever it holds; "<Not Specified>" holds a
// blank but is one value.
QString NextValue(QString& rest) {
    QString value;
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.indexOf(u'"', 1);
        // A quote that is never closed takes the rest of the text as the value and ends the parse.
        if (close < 0) {
            value = rest.mid(1);
            rest.clear();
        } else {
            // Skips the closing quote and the blank after it. Example: rest "a b" OR Town ...
            // (with the quotes) gives close 4, value a b and rest OR Town ...
            value = rest.mid(1, close - 1);
            rest = rest.mid(close + 2);
        }
        return value;
    }
    // Taken by its length, plus one for the blank after it; the match ignores case, but the value
    // keeps the case as written.
    if (rest.startsWith(kNotSpecified, Qt::CaseInsensitive)) {
        value = rest.left(kNotSpecified.size());
        rest = rest.mid(kNotSpecified.size() + 1);
        return value;
    }
    return NextWord(rest);
}

// Trims and upper-cases the person's value so that it compares with the upper-cased condition
// text. Contains is a pattern match with '*' on both sides, and "<" and ">" never hold for texts.
bool TextTest(const TFilterElement& e, const QString& rawValue) {
    const QString value = rawValue.trimmed().toUpper();
    switch (e.FilterOperator) {
    case foEquals:
        return value == e.Text || (value.isEmpty() && e.Text == kNotSpecifiedUpper);
    case foContains:
        return MatchPattern(value, u'*' + e.Text + u'*');
    case foMatchPattern:
        return MatchPattern(value, e.Text);
    default:
        return false;
    }
}

// The condition's Number was parsed loosely from its text by SetText. Matches tests the decimal
// digits of the value against the pattern, and Contains never holds.
bool NumberTest(const TFilterElement& e, int value) {
    switch (e.FilterOperator) {
    case foLessThan:
        return value < e.Number;
    case foGreatThan:
        return value > e.Number;
    case foEquals:
        return value == e.Number;
    case foMatchPattern:
        return MatchPattern(QString::number(value), e.Text);
    default:
        return false;
    }
}

// The condition text is parsed as a date on every call. Only the three comparisons apply, so
// Contains and Matches never hold for dates.
bool DateTest(const TFilterElement& e, double value) {
    const double date = DateFromText(e.Text);
    switch (e.FilterOperator) {
    case foLessThan:
        return value < date;
    case foGreatThan:
        return value > date;
    case foEquals:
        return value == date;
    default:
        return false;
    }
}

// Unlike TextTest, the value is not trimmed, and Contains needs one whole item equal to the text.
// With items split at kFilterItemSeparator, "Roles Contains Usher" holds for an item USHER but not
// for HEAD USHER.
bool ListTest(const TFilterElement& e, const QString& rawValue) {
    const QString value = rawValue.toUpper();
    switch (e.FilterOperator) {
    case foContains:
        return value.split(kFilterItemSeparator).contains(e.Text);
    case foMatchPattern:
        return MatchPattern(value, e.Text);
    case foEquals:
        return value == e.Text || (value.isEmpty() && e.Text == kNotSpecifiedUpper);
    default:
        return false;
    }
}

bool IsHouseholdOrGroup(const TPerson* person) {
    return person->PersonType == ptHousehold || person->PersonType == ptGroup;
}

// The person's own value, or the household's when the person has none.
template <class TGetter> QString OwnElseHousehold(TPerson* person, TGetter get) {
    QString value = get(person);
    // A value of blanks only counts as none, so the household's value is taken instead.
    if (value.trimmed().isEmpty()) {
        if (TPerson* household = person->Household())
            value = get(household);
    }
    return value;
}

QString PhoneNumber(TPerson* person, QString TPhone::*kind) {
    // Looks in the first phone set, then the second, then the household's first set; the member
    // pointer picks which number of each set is read.
    QString value = person->Phone.*kind;
    if (value.trimmed().isEmpty())
        value = person->Phone2.*kind;
    if (value.trimmed().isEmpty()) {
        if (TPerson* household = person->Household())
            value = household->Phone.*kind;
    }
    return value;
}

bool PostcodeTest(const TFilterElement& e, const QString& postcode) {
    // Less and greater compare postcodes as numbers, read loosely; every other operator compares
    // them as text.
    if (e.FilterOperator == foLessThan || e.FilterOperator == foGreatThan)
        return NumberTest(e, StrToIntLoose(postcode));
    return TextTest(e, postcode);
}

// The test before NOT is applied.
bool ElementTest(TPerson* p, const TFilterElement& e, double startDate, double endDate) {
    // Multi-item texts are built with the filter item separator so that ListTest can split them
    // back into items.
    const QString sep(kFilterItemSeparator);
    const QString nl = QStringLiteral("\r\n");
    switch (e.FieldName) {
    case ftPreferredName:
        // Preferred name, age, birth date and start date are never true for households and groups.
        // NOT is applied afterwards, so with NOT every household and group passes.
        return !IsHouseholdOrGroup(p) && TextTest(e, p->PreferredName());
    case ftSurname:
        return TextTest(e, p->FamilyName());
    case ftFullName:
        return TextTest(e, p->ViewName());
    case ftTitle:
        return TextTest(e, p->Title);
    case ftAddress:
        return TextTest(e, OwnElseHousehold(p, [&](TPerson* x) { return x->Address.join(nl); }));
    case ftTown:
        return TextTest(e, OwnElseHousehold(p, [](TPerson* x) { return x->Town; }));
    case ftState:
        return TextTest(e, OwnElseHousehold(p, [](TPerson* x) { return x->State; }));
    case ftPostcode:
        return PostcodeTest(e, OwnElseHousehold(p, [](TPerson* x) { return x->Postcode; }));
    case ftFixedphone:
        return TextTest(e, PhoneNumber(p, &TPhone::Fixed));
    case ftMobile:
        return TextTest(e, PhoneNumber(p, &TPhone::Mobile));
    case ftFax:
        return TextTest(e, PhoneNumber(p, &TPhone::Fax));
    case ftEmail:
        return TextTest(e, p->EmailAddress());
    case ftAge:
        return !IsHouseholdOrGroup(p) && NumberTest(e, p->Age());
    case ftDOB:
        return !IsHouseholdOrGroup(p) && TextTest(e, p->DOB);
    case ftNotes:
        return TextTest(e, p->Notes.join(nl));
    case ftFixedUsage:
        return TextTest(e, p->FixedUsageText(sep));
    case ftEnforcedBreak:
        return TextTest(e, DurationText(p->GetEnforcedBreakHrs()));
    case ftAbsences:
        return TextTest(e, p->AbsencesText(sep));
    case ftAssociations:
        return TextTest(e, AssociationsText(p, sep));
    case ftGroups:
        // A group size of 1 puts the separator after every item, which gives ListTest one item per
        // name.
        return ListTest(e, p->GroupsText(sep, 1));
    case ftMembers:
        return ListTest(e, p->MembersText(sep, 1));
    case ftRoles:
    case ftRoleNames:
        return ListTest(e, p->RolesText(sep, 1, true));
    case ftEvents:
        return ListTest(e, p->EventText(sep, 1, true));
    case ftPersonType:
        return TextTest(e, PersonTypeText(p));
    case ftScheduledCount:
        return NumberTest(e, ScheduledCount(p, startDate, endDate));
    case ftSchedule:
        return TextTest(e, GetScheduleText(p, false, false, true, QStringLiteral(";"),
                                           QStringLiteral(" / "), startDate, endDate, true, false,
                                           false));
    case ftPreassignment:
        return TextTest(e, PreassignmentText(p, sep));
    case ftHousehold:
        return TextTest(e, HouseholdNameText(p));
    case ftHomePhone:
        return TextTest(e, HomePhoneText(p));
    case ftStartDate:
        return !IsHouseholdOrGroup(p) && DateTest(e, p->StartDate);
    case ftCustomField:
        return TextTest(e, p->UserField(e.UserField));
    default:
        return false;
    }
}

} // namespace

// Values outside the enumeration give an empty keyword rather than reading past the table.
QString FilterTypeKeyword(TFilterType field) {
    if (field < ftNil || field > ftCustomField)
        return QString();
    return kFieldKeywords[field];
}

TFilterType FilterTypeFromKeyword(const QString& word, QString* userField) {
    // The prefix is tried first, so any word starting with Custom_ names a user-defined field, and
    // a bare "Custom_" gives an empty field name.
    if (word.startsWith(kCustomFieldPrefix, Qt::CaseInsensitive)) {
        if (userField)
            *userField = word.mid(kCustomFieldPrefix.size());
        return ftCustomField;
    }
    // The loop stops before ftCustomField, whose table entry is reached only by the prefix test
    // above.
    for (int i = ftNil; i < ftCustomField; ++i) {
        if (word.compare(kFieldKeywords[i], Qt::CaseInsensitive) == 0)
            return TFilterType(i);
    }
    return ftNil;
}

QString FilterOperatorText(TFilterOperator op) {
    if (op < foNil || op > foEquals)
        return QString();
    return kOperatorTexts[op];
}

TFilterOperator FilterOperatorFromText(const QString& text) {
    // Starting at foContains keeps the text "Nil" from being read as an operator; any unknown text
    // gives foNil.
    for (int i = foContains; i <= foEquals; ++i) {
        if (text == kOperatorTexts[i])
            return TFilterOperator(i);
    }
    return foNil;
}

QStringList FilterFieldKeywords() {
    // With no current roster there are no user-defined fields to offer.
    return FilterFieldKeywords(CurrentRoster ? CurrentRoster->UserDefinedFields : QString());
}

QStringList FilterFieldKeywords(const QString& userDefinedFields) {
    // Starts after ftNil and stops before ftCustomField, whose entries are added one per
    // user-defined field; empty names between semicolons are skipped.
    QStringList keywords;
    for (int i = ftPreferredName; i < ftCustomField; ++i)
        keywords << kFieldKeywords[i];
    for (const QString& name : userDefinedFields.split(u';', Qt::SkipEmptyParts))
        keywords << kCustomFieldPrefix + name;
    return keywords;
}

QStringList FilterFieldValues(TFilterType field) {
    QStringList values;
    if (field == ftSex)
        values << QStringLiteral("Male") << QStringLiteral("Female");
    else if (field == ftActive)
        values << QStringLiteral("True") << QStringLiteral("False");
    // Every field ends its list with <Not Specified>, which "=" reads as an empty value.
    values << kNotSpecified;
    return values;
}

QString FilterConditionText(bool first, bool andOperator, TFilterType field,
                            const QString& userField, bool notOperator, TFilterOperator op,
                            const QString& value) {
    // Example: not first, AND, ftTown, NOT, foEquals and Perth give AND Town NOT = followed by
    // Perth as Quoted writes it. The words are joined with single blanks, the form SetText reads
    // back.
    QStringList words;
    if (!first)
        words << (andOperator ? QStringLiteral("AND") : QStringLiteral("OR"));
    words << (field == ftCustomField ? kCustomFieldPrefix + userField : FilterTypeKeyword(field));
    if (notOperator)
        words << QStringLiteral("NOT");
    words << FilterOperatorText(op) << Quoted(value);
    return words.join(u' ');
}

// --- TFilter

TFilter::TFilter(const QString& text) {
    SetText(text);
}

void TFilter::SetText(const QString& value) {
    // The text is kept as given; only the elements are rebuilt, starting from none.
    FilterText = value;
    FilterElements.clear();
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return;
    // An AND is put in front so that the first condition has the same five-part shape as the
    // others, and AND is neutral because MatchFilter starts from true. Example: Town = Perth OR
    // Age < 18 gives an AND element for Town with text PERTH, and an OR element for Age with
    // foLessThan and Number 18.
    QString rest = QStringLiteral("AND ") + trimmed;
    while (!rest.isEmpty()) {
        TFilterElement e;
        // Any joining word other than AND, OR included, makes an OR condition.
        e.AndOperator = NextWord(rest) == QLatin1String("AND");
        e.FieldName = FilterTypeFromKeyword(NextWord(rest), &e.UserField);
        QString word = NextWord(rest);
        // NOT sits between the keyword and the operator.
        if (word == QLatin1String("NOT")) {
            e.NotOperator = true;
            word = NextWord(rest);
        }
        e.FilterOperator = FilterOperatorFromText(word);
        // The value is read once and kept in two forms: upper-cased text for the text tests and a
        // loosely parsed number for the number tests.
        const QString text = NextValue(rest);
        e.Text = text.toUpper();
        e.Number = StrToIntLoose(text);
        FilterElements.push_back(e);
    }
}

void TFilter::AssignFrom(const TFilter* source) {
    // A null source leaves the filter as it is.
    if (source)
        SetText(source->Text());
}

void TFilter::LoadField(TGlobalIO& io) {
    // Only the Filter tag belongs to a filter; other tags are ignored.
    if (io.XMLTag == QLatin1String("Filter"))
        SetText(io.XMLHtmlValue());
}

void TFilter::SaveFields(TGlobalIO& io) {
    // Filters hold "<" and "<Not Specified>", so the text goes in its escaped form.
    io.WriteHtmlField(QStringLiteral("Filter"), FilterText);
}

bool MatchFilterElement(TPerson* person, const TFilterElement& element, double startDate,
                        double endDate) {
    // Fields that describe a report rather than a person never match, and NOT is not applied to
    // them.
    switch (element.FieldName) {
    case ftNil:
    case ftPeriod:
    case ftOrganisation:
    case ftReportTitle:
        return false;
    case ftSex: {
        // The first letter of the condition text is compared with Sex(), which gives M, F or an
        // empty text. Any operator but "=" inverts the result, and NOT is not consulted for this
        // field.
        const bool same = element.Text.left(1) == person->Sex();
        return element.FilterOperator == foEquals ? same : !same;
    }
    case ftActive:
        // An operator other than "=" makes the result NOT alone, which is true only with NOT. With
        // "=", True or False is compared by its first letter with the Enabled flag.
        if (element.FilterOperator != foEquals)
            return element.NotOperator;
        return (element.Text.left(1) == (person->Enabled ? u"T" : u"F")) != element.NotOperator;
    default:
        return ElementTest(person, element, startDate, endDate) != element.NotOperator;
    }
}

bool TPerson::MatchFilter(TFilter* aFilter, double aStartDate, double aEndDate) {
    // No filter, or a filter without conditions, matches everyone.
    bool result = true;
    if (!aFilter)
        return result;
    // Example: A AND B OR C is (A and B) or C, since B is evaluated only while the result is true
    // and C only once it is false. Likewise A OR B AND C is (A or B) and C, as the conditions fold
    // strictly left to right.
    for (const TFilterElement& element : aFilter->FilterElements) {
        // Without precedence: an element counts only where it can change the result so far.
        if (element.AndOperator == result)
            result = MatchFilterElement(this, element, aStartDate, aEndDate);
    }
    return result;
}
