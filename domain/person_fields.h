#pragma once

#include <QString>

#include "domain/people_filter.h"
#include "foundation/settings.h"

class TPerson;
class TTimeSlot;

// Separates the items of list texts that filters test.
inline constexpr QChar kFilterItemSeparator = QChar(0x0001);

// The text of one people field of a person for labels, directories, exports and filters. The
// period is widened to whole days first; nl separates the items of list fields.
QString GetField(TPerson* person, TFilterType AField, const QString& ACustomFieldName,
                 const QString& AReportTitle, double DateFrom, double DateTo,
                 bool IgnorePreviousReminders, const QString& nl);

// Intext with every field code ("[Fullname]", "[Schedule:ddd d mmm]", "[Custom_Shirt]", ...)
// replaced by the person's value, codes found without regard to case. With IsHTML the line break
// is "<br>" and merged values are HTML-escaped, so a name cannot inject markup into the body.
// ADateFormat (caption date notation) dates the schedule's turns when the text names no format
// of its own ("[Schedule:...]"); empty leaves them to DateDisplay.
QString SubstituteText(TPerson* person, const QString& Intext, const QString& AReportTitle,
                       double DateFrom, double DateTo, bool IgnorePreviousReminders, bool IsHTML,
                       const QString& ADateFormat = QString());

// Writes one calendar file per turn of the person (and, for a household or group, of each
// member) into the temporary folder and returns the paths, each followed by ";". The format
// follows the CalendarFormat setting unless one is given.
// The calendar UID of one turn: the organisation, the turn (role, event, start) and both the
// person mailed and the entry whose turn it is. The same turn keeps its UID across sends and
// exports, so a calendar replaces its entry instead of adding a second one.
QString TurnUid(TPerson* recipient, TPerson* entry, TTimeSlot* slot);
QString GetiCalFiles(TPerson* person, double ADateFrom, double ADateTo,
                     bool IgnorePreviousReminders, bool HideEventName, TNameFormat ANameFormat);
// complete, when given, is cleared if a turn's file could not be written.
QString GetiCalFiles(TPerson* person, double ADateFrom, double ADateTo,
                     bool IgnorePreviousReminders, bool HideEventName, TNameFormat ANameFormat,
                     TCalendarFormat format, bool* complete = nullptr);

// Widens a period to whole days: the start to the beginning of its day, the end to the last
// second of its day.
void WidenPeriod(double& DateFrom, double& DateTo);

// The person's turns in the days ADateFrom to ADateTo (both 0: no limit), one line each:
// date, event name unless hidden, role name and the turn's reminder note, parts joined by
// Separator and each line followed by sNewLine (a final CR LF dropped). Fills the person's
// ReminderAttachments; SetReminded marks the person's own turns as reminded. ADateFormat uses
// the caption date notation; empty shows DateDisplay.
QString GetScheduleText(TPerson* person, bool GetHousehold, bool Getgroup, bool Sorted,
                        const QString& sNewLine, const QString& Separator, double ADateFrom,
                        double ADateTo, bool IgnorePreviousReminders, bool SetReminded,
                        bool HideEventName, const QString& ADateFormat = QString());

// Address lines, then town, state and postcode; trimmed of blanks and control characters.
QString FullAddress(TPerson* person, const QString& LineSeparator);
// "Ph: ", "Fax: ", "Mob: " numbers and "Email: " address.
QString PhoneDetails(TPerson* person, const QString& LineSeparator);
QString FullContacts(TPerson* person, const QString& LineSeparator);

// The person's associations, one per item: the other person, event, role and strength.
QString AssociationsText(TPerson* person, const QString& Separator);

// Field 33: the person's preassignment and those of its role memberships, each followed by nl.
QString PreassignmentText(TPerson* person, const QString& nl);
// Field 34: the household's family name, empty without one.
QString HouseholdNameText(TPerson* person);
// Field 35: the household's fixed number; a household's own; else Phone2's fixed number.
QString HomePhoneText(TPerson* person);
// The value of a user-defined field in the person's user fields (name compared without case).
QString UserFieldValue(TPerson* person, const QString& fieldName);
// Field 28: the services counted in the person's usage in the widened period; both dates 0
// count every service.
int ScheduledCount(TPerson* person, double DateFrom, double DateTo);
// "Person", "Household", "Group", "Comment" or "Nil".
QString PersonTypeText(TPerson* person);

// The reminder note of a turn: the role's reminder message for the slot's event and the
// comment entries placed in the slot, as "  <<...>>", or empty.
QString SlotReminderMsg(TTimeSlot* slot);
// The file to attach to reminders for a turn.
QString SlotReminderAttachment(TTimeSlot* slot);
