#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TPerson;

enum TReportType : int {
    rtIndividual,
    rtEvent,
    rtRolePerPage,
    rtMaster,
    rtAddressbookFamily,
    rtAddressBookSimple,
    rtBulkEmail,
    rtMailingLabels,
    rtReminderLabels,
    rtRoleInventory,
    rtPersonnelInventory,
    rtRoleDistribution,
    rtRoleMembers,
    rtActivity,
    rtSatisfiedPrefs,
    rtDistributionSummary,
    rtAbsences,
    rtMasterII,
    rtEventDistribution,
    rtReminder,
    rtCalendar,
    rtMessage,
    rtPersonalProfile,
    rtAbsenceSummary
};
inline constexpr int kReportTypeCount = rtAbsenceSummary + 1;

// What a new definition of the kind is called ("Master Schedule"); empty outside the kinds.
QString ReportTypeTitle(TReportType type);
// The kind whose default title is the trimmed title; rtIndividual when none is.
TReportType ReportTypeFromTitle(const QString& title);

enum TMarginUnits : int { muInches, muCentimeters };

// "Inches", "Centimeters"; empty outside the units.
QString MarginUnitsCaption(TMarginUnits units);

// The date formats a definition chooses by index, such as "dd-mmm-yy;<Day> <Time>".
const QStringList& ReportDateFormats();
// The format string of an entry: "<Time>" becomes "h:mmam/pm", "<Day>" becomes "ddd" and each
// ";" the separator; "Don't show date/time" and an index outside the list give an empty text.
QString ReportDateFormatString(int index, QChar separator);

// Selections of people, events, roles and fields are texts like ";12;17;": each entry followed by
// ";" behind a leading ";", so that every entry can be found enclosed in ";". People and roles
// may instead be one of these words.
inline const QString kSelectAll = QStringLiteral("ALL");
inline const QString kSelectNone = QStringLiteral("NONE");
inline const QString kSelectOnRoster = QStringLiteral("ONROSTER");
// The people entry "<Master copy>".
inline constexpr int kMasterCopyID = -1;

// ";" for no entries.
QString SelectionText(const QStringList& entries);
QString SelectionText(const QList<int>& ids);
bool SelectionHas(const QString& selection, const QString& entry);
bool SelectionHas(const QString& selection, int id);
// A role group's entry in a roles selection: "%" and its ID, so that it never matches a role.
QString RoleGroupEntry(int id);

// A stored report definition: the kind of report, its page, the people, events and roles it
// covers, its options and, for labels and messages, its texts.
class TReportParms : public TrvoCollectionItem {
    TRVO_CLASS(TReportParms)

public:
    explicit TReportParms(TrvoCollection* collection = nullptr);

    TReportType ReportType = rtIndividual;
    int PaperType = 0;
    int Orientation = 0;
    TMarginUnits MarginUnits = muCentimeters;
    double PageMarginTop = 1.0;
    double PageMarginBottom = 1.0;
    double PageMarginLeft = 1.0;
    double PageMarginRight = 1.0;
    int PageColumns = 0;
    int PageRows = 0;
    TNameFormat NameFormat = nfPrefname;
    int DateFormat = 0;
    int MergeRecipient = 0;
    bool VerticalAxisRoles = false;
    bool HideNonScheduledEvents = false;
    double DateFrom = 0;
    double DateTo = 0;
    bool DefaultDates = true;
    double FontExpansion = 1.0;
    bool HideNonRecipients = false;
    bool BookletStyle = false;
    bool HideEventName = false;
    bool ShowAttendanceCols = false;
    bool CombineEventsForEachDay = false;
    bool HideBirthdates = false;
    QString EmailSubject;
    QStringList EmailBody;
    QStringList Template;
    QString SMSText;
    QString Persons;
    QString Events;
    QString Roles;
    TReportMeasure ReportMeasure = rmCount;
    int MaxTableCols = 0;
    QString Filter;
    QString Fields;
    bool CopyEmailToGroup = false;
    bool ShowContactList = false;
    // The user who owns the definition; none when every user may see it. Until people can be
    // looked up the owner is known only by the identifier read from the file.
    TPerson* LoginUser = nullptr;

    int LoginUserID() const { return fLoginUserID; }
    void SetLoginUserID(int id) { fLoginUserID = id; }
    bool HasLoginUser() const { return LoginUser != nullptr || fLoginUserID != 0; }

    // The axis flag, as read by the reports whose axis option speaks of dates.
    bool VerticalAxisDates() const { return VerticalAxisRoles; }

    // Takes the event out of Events, keeping the list's shape (";17;7;" without 7 is ";17;").
    void RemoveEvent(int aEventID);

    // Copies what makes the report; the font factor, the hiding and booklet options, the text
    // message and the owner stay.
    void AssignFrom(TrvoCollectionItem* source) override;

    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    // A definition still titled as its kind covers the roster's schedule period.
    void ApplyDefaultDates();

private:
    int fLoginUserID = 0;
};

class TReportParmsList : public TrvoCollectionOf<TReportParms> {
public:
    explicit TReportParmsList(TrvoBase* owner = nullptr)
        : TrvoCollectionOf<TReportParms>(owner, QStringLiteral("Reports")) {}
};

inline const QString kReminderDefinitionName = QStringLiteral("Reminders");

// After a load: the definition named "Reminders" is the reminder definition. A file without one
// gets a new one with the next free identifier, holding the reminder subject and text that older
// files kept at the top level. Either way it becomes a reminder definition.
TReportParms* EnsureReminderDefinition(TReportParmsList& reports, const QString& oldSubject,
                                       const QStringList& oldBody);
