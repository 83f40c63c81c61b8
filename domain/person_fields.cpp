/*
 * Turns a person's data into text for reports, message templates and calendar files. GetField
 * returns one field chosen by filter type, and SubstituteText replaces bracketed codes in a
 * template; both build their values from the same helpers (FullAddress, AssociationsText,
 * HomePhoneText, GetScheduleText and others). GetScheduleText lists the turns of the person, and
 * optionally of its household and groups, within a date range. Along the way it can mark the
 * person's own occupancy as reminded, and it refills person->ReminderAttachments. GetiCalFiles
 * writes one calendar file per visible turn into the temporary folder and returns their paths.
 * Dates are doubles whose whole part is the day, and a range of 0 to 0 means no limit.
 */
#include "domain/person_fields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "document/roster.h"
#include "domain/calendar_file.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/captions.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/utils.h"

namespace {

// Line ending for notes, and the suffix GetScheduleText strips from its result.
const QString kCRLF = QStringLiteral("\r\n");
// One second less than a day: the end of a widened period.
constexpr double kOneSecond = 1.1574e-5;
// The title of the reminder report: schedules merged for it mark the turns reminded.
const QString kRemindersTitle = QStringLiteral("Reminders");

// Blanks and control characters, as the platform's Trim removes them.
QString TrimControls(const QString& text) {
    // Any character at or below U+0020 counts as a blank, so "\t 12 Main St \r" gives "12 Main
    // St".
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

// Removes at most one trailing copy of the suffix; an empty suffix leaves the text as it is.
QString DropSuffix(const QString& text, const QString& suffix) {
    if (!suffix.isEmpty() && text.endsWith(suffix))
        return text.left(text.size() - suffix.size());
    return text;
}

QString DropPrefix(const QString& text, const QString& prefix) {
    if (!prefix.isEmpty() && text.startsWith(prefix))
        return text.mid(prefix.size());
    return text;
}

// Both bounds 0 means no range, so every date passes; any pair that sums to zero is treated the
// same way. Otherwise both bounds go to SameDayCompare, the upper one as the day after dateTo.
bool InDays(double date, double dateFrom, double dateTo) {
    if (dateFrom + dateTo == 0)
        return true;
    return SameDayCompare(2, date, dateFrom) && SameDayCompare(4, date, dateTo + 1);
}

// key is the fixed-width date text the schedule lines are sorted by; text is the line shown.
struct TScheduleLine {
    QString key;
    QString text;
};

} // namespace

// Stretches a range to whole days: 45000.7 and 45002.3 become 45000.0 and 45002.999988, one second
// before day 45003 starts.
void WidenPeriod(double& DateFrom, double& DateTo) {
    DateFrom = std::floor(DateFrom);
    DateTo = std::floor(DateTo) + 1 - kOneSecond;
}

// Each non-blank address line is trimmed and followed by the separator, then town, state and
// postcode come on one line with fixed spacing. The final trim removes the padding, so an address
// with no data gives an empty string, which callers test to fall back to the household's address.
QString FullAddress(TPerson* person, const QString& LineSeparator) {
    QString text;
    for (const QString& line : person->Address) {
        const QString trimmed = TrimControls(line);
        if (!trimmed.isEmpty())
            text += trimmed + LineSeparator;
    }
    text += person->Town + QStringLiteral("   ") + person->State + QStringLiteral("    ") +
            person->Postcode;
    return TrimControls(text);
}

// Each part is added only when present, each with its label and a trailing separator. The e-mail
// line has no separator, and DropSuffix removes the one left after the mobile line when there is
// no e-mail.
QString PhoneDetails(TPerson* person, const QString& LineSeparator) {
    QString text;
    if (!person->Phone.Fixed.isEmpty())
        text += QStringLiteral("Ph: ") + person->Phone.Fixed + LineSeparator;
    if (!person->Phone.Fax.isEmpty())
        text += QStringLiteral("Fax: ") + person->Phone.Fax + LineSeparator;
    if (!person->Phone.Mobile.isEmpty())
        text += QStringLiteral("Mob: ") + person->Phone.Mobile + LineSeparator;
    const QString email = person->EmailAddress();
    if (!email.isEmpty())
        text += QStringLiteral("Email: ") + email;
    return DropSuffix(text, LineSeparator);
}

// DropPrefix covers an empty address and DropSuffix covers empty phone details; when both are
// empty, the lone separator is removed and the result is empty.
QString FullContacts(TPerson* person, const QString& LineSeparator) {
    const QString text =
        FullAddress(person, LineSeparator) + LineSeparator + PhoneDetails(person, LineSeparator);
    return DropSuffix(DropPrefix(text, LineSeparator), LineSeparator);
}

// A household first gets the keep-together strength that applies to all its members. Then every
// association in the list's Constraints that names this person on either side adds a line about
// the other party. Lines for self-associations or a missing other party are skipped.
QString AssociationsText(TPerson* person, const QString& Separator) {
    QString text;
    if (person->PersonType == ptHousehold)
        text += QStringLiteral("All members: ") +
                ConstraintStrengthCaption(person->KeepTogether()) + Separator;
    TPersonList* people = person->People();
    if (people && people->Constraints) {
        for (TAssociation* a : people->Constraints->Items()) {
            if (a->Person != person && a->Person2 != person)
                continue;
            TPerson* other = a->Person == person ? a->Person2 : a->Person;
            if (!other || other == person)
                continue;
            text += other->ViewName() + QStringLiteral(" / ") + a->EventText() +
                    QStringLiteral(" / ") + a->RoleText() +
                    (a->SameRole ? QStringLiteral(" (SAME ROLE)") : QString()) +
                    QStringLiteral(" / ") + ConstraintStrengthCaption(a->CompatibleStrength) +
                    Separator;
        }
    }
    return DropSuffix(text, Separator);
}

// The person's own preassignment comes first, then one line per role membership that has a
// preassignment, prefixed by the role's name. Every line, including the last, ends with nl.
QString PreassignmentText(TPerson* person, const QString& nl) {
    QString text;
    if (person->Preassignment)
        text += person->Preassignment->Description(true, true) + nl;
    for (TRoleMember* rm : person->RoleMembership) {
        if (!rm || !rm->Preassignment)
            continue;
        TRole* role = rm->MyRole();
        text += (role ? role->Name() : QString()) + QStringLiteral(": ") +
                rm->Preassignment->Description(true, true) + nl;
    }
    return text;
}

QString HouseholdNameText(TPerson* person) {
    TPerson* household = person->Household();
    return household ? household->FamilyName() : QString();
}

// A household shows its own fixed phone and a member shows its household's; anyone else falls back
// to the second phone set.
QString HomePhoneText(TPerson* person) {
    if (person->PersonType == ptHousehold)
        return person->Phone.Fixed;
    if (TPerson* household = person->Household())
        return household->Phone.Fixed;
    return person->Phone2.Fixed;
}

QString UserFieldValue(TPerson* person, const QString& fieldName) {
    return person->UserField(fieldName);
}

QString PersonTypeText(TPerson* person) {
    return PersonTypeCaption(person->PersonType);
}

// No usage record gives 0. A 0-to-0 range counts every turn, so callers must pass the dates before
// widening them.
int ScheduledCount(TPerson* person, double DateFrom, double DateTo) {
    if (!person->Usage)
        return 0;
    if (DateFrom + DateTo == 0)
        return person->Usage->AllCount();
    WidenPeriod(DateFrom, DateTo);
    return person->Usage->VariableCount(DateFrom, DateTo);
}

// Collects the valid event's reminder message and the names of any comment entries placed in the
// slot. With message "Bring keys" and one comment named "Parking closed", the result is "  <<Bring
// keys; Parking closed>>". It is empty when there is nothing to collect.
QString SlotReminderMsg(TTimeSlot* slot) {
    QString text;
    if (TValidRoleEvent* entry = slot->ValidEvent()) {
        if (!entry->ReminderMessage.isEmpty())
            text += entry->ReminderMessage + QStringLiteral("; ");
    }
    for (const auto& occupant : slot->Occupants) {
        if (occupant->Person && occupant->Person->PersonType == ptComment)
            text += occupant->Person->Name() + QStringLiteral("; ");
    }
    if (text.isEmpty())
        return QString();
    return QStringLiteral("  <<") + DropSuffix(text, QStringLiteral("; ")) + QStringLiteral(">>");
}

// Turns in a role or at an event the logged-in user may not view are neither shown to them nor
// sent (nor marked reminded) on their behalf.
static bool VisibleTurn(TTimeSlot* slot) {
    const TRole* role = slot->MyRole();
    const TDatePattern* event = slot->GetMyEvent();
    // A slot with no role or no event is not hidden on that count.
    return (!role || role->FCanView) && (!event || event->FCanView);
}

QString SlotReminderAttachment(TTimeSlot* slot) {
    TValidRoleEvent* entry = slot->ValidEvent();
    return entry ? entry->ReminderAttachment : QString();
}

QString GetScheduleText(TPerson* person, bool GetHousehold, bool Getgroup, bool Sorted,
                        const QString& sNewLine, const QString& Separator, double ADateFrom,
                        double ADateTo, bool IgnorePreviousReminders, bool SetReminded,
                        bool HideEventName, const QString& ADateFormat) {
    // The attachment list is filled as a side effect of this call, so it starts empty each time.
    person->ReminderAttachments.clear();
    std::vector<TScheduleLine> lines;

    // label names the household or group whose turn this is; it is empty for the person's own
    // turns.
    auto gather = [&](TPerson* entry, const QString& label) {
        for (TTimeSlot* slot : entry->XTimeslots) {
            TDatePattern* event = slot->GetMyEvent();
            if (!event || !VisibleTurn(slot))
                continue;
            const double date = slot->SlotDate();
            if (!InDays(date, ADateFrom, ADateTo))
                continue;
            // Only the person's own occupancy carries the reminded mark; a household's or
            // group's turn is listed every time and never marked.
            TOccupant* own = entry == person ? slot->FindOccupant(person) : nullptr;
            // When previous reminders are not ignored, a turn already marked reminded for the
            // person is left out of the list.
            if (!IgnorePreviousReminders && own && own->Reminded)
                continue;
            const QString dateText =
                ADateFormat.isEmpty() ? DateDisplay(date) : FormatDelphiDateTime(ADateFormat, date);
            // The mark is set while the text is being built, so a turn counts as reminded as soon
            // as it is listed.
            if (SetReminded && own)
                own->Reminded = true;
            const QString attachment = SlotReminderAttachment(slot);
            // A reminder attachment is added only if the file exists and is not already in the
            // ";"-joined list.
            if (!attachment.isEmpty() && QFileInfo::exists(attachment) &&
                !person->ReminderAttachments.contains(attachment))
                person->ReminderAttachments += attachment + u';';
            TRole* role = slot->MyRole();
            QString text = dateText + Separator;
            if (!HideEventName)
                text += event->Name() + Separator;
            text += (role ? role->Name() : QString()) + SlotReminderMsg(slot);
            if (!label.isEmpty())
                text += Separator + QStringLiteral(" (") + label + u')';
            // The width of 12 pads small numbers with leading spaces, so string order matches date
            // order for non-negative dates up to 99999.999999. For example, "    9.500000" sorts
            // before "45000.500000".
            lines.push_back({QString::asprintf("%12.6f", date), text});
        }
    };

    gather(person, QString());
    if (GetHousehold) {
        if (TPerson* household = person->Household())
            gather(household, household->Name() + QStringLiteral(" household"));
    }
    if (Getgroup) {
        for (TPerson* group : person->Groups)
            gather(group, group->Name() + QStringLiteral(" group"));
    }

    // Lines on the same date and time are ordered by text without regard to case; otherwise the
    // order of gathering stands.
    if (Sorted) {
        std::stable_sort(lines.begin(), lines.end(),
                         [](const TScheduleLine& a, const TScheduleLine& b) {
                             if (a.key != b.key)
                                 return a.key < b.key;
                             return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
                         });
    }

    QString result;
    for (const TScheduleLine& line : lines)
        result += line.text + sNewLine;
    // Drops the ";" left after the last attachment path.
    person->ReminderAttachments = DropSuffix(person->ReminderAttachments, QStringLiteral(";"));
    // Only a CR LF at the end is removed; when sNewLine is something else, the last line keeps its
    // separator.
    return DropSuffix(result, kCRLF);
}

QString GetField(TPerson* person, TFilterType AField, const QString& ACustomFieldName,
                 const QString& AReportTitle, double DateFrom, double DateTo,
                 bool IgnorePreviousReminders, const QString& nl) {
    // The unwidened dates keep the 0-to-0 meaning of "no limit" for ScheduledCount. After
    // widening, 0 and 0 become 0 and 0.999988, which no longer sum to zero.
    const double rawFrom = DateFrom;
    const double rawTo = DateTo;
    WidenPeriod(DateFrom, DateTo);
    switch (AField) {
    case ftPreferredName:
        return person->PreferredName();
    case ftSurname:
        return person->FamilyName();
    case ftFullName:
        return person->ViewName();
    case ftTitle:
        return person->Title;
    case ftAddress: {
        QString address = FullAddress(person, nl);
        TPerson* household = person->Household();
        if (address.isEmpty() && household)
            address = FullAddress(household, nl);
        return address;
    }
    case ftTown:
        return person->Town;
    case ftPostcode:
        return person->Postcode;
    case ftState:
        return person->State;
    case ftFixedphone:
        return person->Phone.Fixed;
    case ftMobile:
        return person->Phone.Mobile;
    case ftFax:
        return person->Phone.Fax;
    case ftEmail:
        return person->EmailAddress();
    case ftAge:
        return QString::number(person->Age());
    case ftDOB:
        return person->DOB;
    case ftSex:
        return person->Sex();
    case ftNotes: {
        QString notes;
        for (const QString& line : person->Notes)
            notes += line + kCRLF;
        return notes;
    }
    case ftFixedUsage:
        return person->FixedUsageText(nl);
    case ftEnforcedBreak:
        return DurationText(person->GetEnforcedBreakHrs());
    case ftAbsences:
        return person->AbsencesText(nl);
    case ftAssociations:
        return AssociationsText(person, nl);
    case ftGroups:
        return person->GroupsText(nl, 3);
    case ftMembers:
        return person->MembersText(nl, 3);
    case ftRoles:
        return person->RolesText(nl, 3, false);
    case ftRoleNames:
        return person->RolesText(nl, 3, true);
    case ftEvents:
        return person->EventText(nl, 3, false);
    case ftPersonType:
        return PersonTypeText(person);
    case ftActive:
        return person->Enabled ? QStringLiteral("Active") : QStringLiteral("Inactive");
    case ftScheduledCount:
        return QString::number(ScheduledCount(person, rawFrom, rawTo));
    case ftSchedule:
        // Flooring the widened dates gives whole day numbers again: 45002.999988 becomes 45002,
        // and 0 to 0 stays 0 to 0, so the unlimited case survives. Turns are marked reminded only
        // when the report title is "Reminders".
        return GetScheduleText(person, false, false, true, nl, QStringLiteral(" / "),
                               std::floor(DateFrom), std::floor(DateTo), IgnorePreviousReminders,
                               AReportTitle == kRemindersTitle, false);
    case ftPeriod:
        return DateRangeText(DateTo, DateFrom);
    case ftOrganisation:
        return CurrentRoster ? CurrentRoster->OrgTitle : QString();
    case ftReportTitle:
        return AReportTitle;
    case ftPreassignment:
        return PreassignmentText(person, nl);
    case ftHousehold:
        return HouseholdNameText(person);
    case ftHomePhone:
        return HomePhoneText(person);
    case ftStartDate:
        return DateDisplay(person->StartDate);
    case ftCustomField:
        return person->UserField(ACustomFieldName);
    default:
        return QString();
    }
}

namespace {

// Replaces every occurrence of code (without regard to case) by the value, which is computed only
// when the code occurs: a schedule value marks turns reminded. The search goes on behind each
// inserted value, so a value holding its own code is inserted once.
template <class F> void ReplaceCode(QString& text, const QString& code, F value) {
    qsizetype pos = text.indexOf(code, 0, Qt::CaseInsensitive);
    if (pos < 0)
        return;
    // The value is computed once, and only if the code occurs at all; every occurrence then gets
    // that same text.
    const QString v = value();
    while (pos >= 0) {
        text.replace(pos, code.size(), v);
        pos = text.indexOf(code, pos + v.size(), Qt::CaseInsensitive);
    }
}

// Escaping comes first, so the "<br>" put in for the break mark is not escaped. The private-use
// mark passes through toHtmlEscaped unchanged.
QString HtmlValue(const QString& value, QChar lineBreak) {
    return value.toHtmlEscaped().replace(lineBreak, QStringLiteral("<br>"));
}

} // namespace

QString SubstituteText(TPerson* person, const QString& Intext, const QString& AReportTitle,
                       double DateFrom, double DateTo, bool IgnorePreviousReminders, bool IsHTML,
                       const QString& ADateFormat) {
    // HTML values are built with a private line-break mark, escaped, and the mark then becomes
    // "<br>"; plain text uses CR LF directly.
    const QChar htmlBreak(0xE000);
    const QString nl = IsHTML ? QString(htmlBreak) : kCRLF;
    TPerson* household = person->Household();
    // When either the person or the household is silent, every code flagged isSilent is replaced
    // by an empty string.
    const bool silent = person->Silent || (household && household->Silent);
    // Unwidened dates are kept for [ScheduledCount], as in GetField.
    const double rawFrom = DateFrom;
    const double rawTo = DateTo;
    WidenPeriod(DateFrom, DateTo);

    QString text = Intext;
    QString scheduleFormat = ADateFormat;
    const QString scheduleLead = QStringLiteral("[Schedule:");
    // Only the first "[Schedule:...]" is handled, and its lead is matched with case. Its text plus
    // a time part becomes the schedule's date format, so "[Schedule:ddd d mmm]" gives "ddd d mmm
    // h:nnam/pm". The code is rewritten to "[Schedule]" so that the Schedule code further down
    // replaces it.
    const qsizetype lead = text.indexOf(scheduleLead);
    if (lead >= 0) {
        const qsizetype close = text.indexOf(u']', lead);
        if (close >= 0) {
            const qsizetype formatStart = lead + scheduleLead.size();
            scheduleFormat =
                text.mid(formatStart, close - formatStart) + QStringLiteral(" h:nnam/pm");
            text.replace(lead, close - lead + 1, QStringLiteral("[Schedule]"));
        }
    }

    // The silent test runs inside the deferred value, so a suppressed field is never computed.
    auto put = [&](const QString& keyword, auto value, bool isSilent = false) {
        ReplaceCode(text, u'[' + keyword + u']', [&]() {
            if (isSilent && silent)
                return QString();
            const QString v = value();
            return IsHTML ? HtmlValue(v, htmlBreak) : v;
        });
    };
    auto code = [&](const char* keyword, auto value, bool isSilent = false) {
        put(QString::fromLatin1(keyword), value, isSilent);
    };

    // Codes are replaced one after another over the whole text. A code that appears inside a value
    // inserted earlier is therefore replaced too, but a code inside a value inserted later is not.
    code("PreferredName", [&] { return person->PreferredName(); });
    code("FIRSTNAME", [&] { return person->PreferredName(); });
    code("Surname", [&] { return person->FamilyName(); });
    code("Household", [&] { return HouseholdNameText(person); });
    code("Fullname", [&] { return person->ViewName(); });
    code("Title", [&] { return person->Title; });
    code(
        "Address",
        [&] {
            QString address = FullAddress(person, nl);
            if (address.isEmpty() && household)
                address = FullAddress(household, nl);
            return address;
        },
        true);
    code("Town", [&] { return person->Town; }, true);
    code("Postcode", [&] { return person->Postcode; }, true);
    code("State", [&] { return person->State; }, true);
    code("FixedPhone", [&] { return person->Phone.Fixed; }, true);
    code("HomePhone", [&] { return HomePhoneText(person); }, true);
    code("Cellphone", [&] { return person->Phone.Mobile; }, true);
    code("Fax", [&] { return person->Phone.Fax; }, true);
    // This uses the person's own address only; GetField's ftEmail goes through EmailAddress, which
    // falls back to the household's.
    code("Email", [&] { return person->Email; }, true);
    code("Age", [&] { return QString::number(person->Age()); });
    code("StartDate", [&] { return LocaleShortDate(person->StartDate); });
    code("Birthdate", [&] { return person->DOB; });
    code("Sex", [&] { return person->Sex(); });
    code("Notes", [&] {
        QString notes;
        for (const QString& line : person->Notes)
            notes += line + kCRLF;
        return notes;
    });
    code("Groups", [&] { return person->GroupsText(nl, 3); });
    code("Members", [&] { return person->MembersText(nl, 3); });
    code("Roles", [&] { return person->RolesText(nl, 3, false); });
    code("Rolenames", [&] { return person->RolesText(nl, 3, true); });
    code("Events", [&] { return person->EventText(nl, 3, false); });
    code("PersonType", [&] { return PersonTypeText(person); });
    code("Active", [&] {
        return person->Enabled ? QStringLiteral("Active") : QStringLiteral("Inactive");
    });
    code("ScheduledCount",
         [&] { return QString::number(ScheduledCount(person, rawFrom, rawTo)); });
    // The dates are floored as in GetField. Turns are marked reminded only for the "Reminders"
    // report title, and the format taken from "[Schedule:...]" applies here.
    code("Schedule", [&] {
        return GetScheduleText(person, false, false, true, nl, QStringLiteral(" / "),
                               std::floor(DateFrom), std::floor(DateTo), IgnorePreviousReminders,
                               AReportTitle == kRemindersTitle, false, scheduleFormat);
    });
    code("SchedulePeriod", [&] { return DateRangeText(DateTo, DateFrom); });
    code("WHEN", [&] { return DateRangeText(DateTo, DateFrom); });
    auto orgTitle = [&] { return CurrentRoster ? CurrentRoster->OrgTitle : QString(); };
    code("ORG", orgTitle);
    code("Organisation", orgTitle);
    code("ReportTitle", [&] { return AReportTitle; });
    code("UsageTarget", [&] { return person->FixedUsageText(nl); });
    code("Associations", [&] { return AssociationsText(person, nl); });
    code("EnforcedBreak", [&] { return DurationText(person->GetEnforcedBreakHrs()); });
    // Absences are listed from the start of the period with no upper bound.
    code("Absences", [&] { return person->AbsencesText(nl, DateFrom, 0); });
    code("Preassignment", [&] {
        return person->Preassignment ? person->Preassignment->Description(true, true)
                                     : QString();
    });
    // The roster's user-defined field names are separated by ";". Each name becomes a code
    // "[Custom_name]", and empty names are skipped.
    if (CurrentRoster) {
        for (const QString& name : CurrentRoster->UserDefinedFields.split(u';')) {
            if (!name.isEmpty())
                put(QStringLiteral("Custom_") + name, [&] { return person->UserField(name); });
        }
    }
    return text;
}

// The same recipient, entry, role, event and date always give the same UID, so exporting a turn
// again reproduces its identifier. The parts are joined with U+001F so that adjacent parts cannot
// run together into the same key.
QString TurnUid(TPerson* recipient, TPerson* entry, TTimeSlot* slot) {
    TRole* role = slot->MyRole();
    TDatePattern* event = slot->GetMyEvent();
    const QString key = QStringList{CurrentRoster ? CurrentRoster->OrgTitle : QString(),
                                    role ? QString::number(role->IDX) : QString(),
                                    role ? role->Name() : QString(),
                                    event ? QString::number(event->IDX) : QString(),
                                    QString::asprintf("%.6f", slot->SlotDate()),
                                    QString::number(recipient->IDX),
                                    QString::number(entry->IDX)}
                            .join(QChar(0x1f));
    // The first 32 hex digits are kept, which is 128 bits of the SHA-256 hash.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QString::fromLatin1(hash) + QStringLiteral("@kestrova");
}

namespace {

// Comparison is of canonical paths, which resolve links and "..". canonicalPath is empty for a
// directory that does not exist, and that case is refused.
bool InsideFolder(const QString& path, const QString& folder) {
    const QString dir = QFileInfo(path).absoluteDir().canonicalPath();
    return !dir.isEmpty() && dir == QDir(folder).canonicalPath();
}

// The steps run in this order: the folder is created, containment is checked, any old file is
// deleted, and only then is the file written. QSaveFile writes to a temporary file and replaces
// the target on commit, so a failed write leaves no partial file. The byte count is also checked.
bool WriteCalendarFile(const QString& path, const QString& folder, const QByteArray& content) {
    if (!ForceFolderFor(path))
        return false;
    if (!InsideFolder(path, folder)) {
        DebugLog(QStringLiteral("GetiCalFiles: refused a file outside ") + folder +
                 QStringLiteral(": ") + path);
        return false;
    }
    if (!DeleteFileChecked(QStringLiteral("GetiCalFiles"), path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        DebugLog(QStringLiteral("GetiCalFiles: cannot write ") + path + QStringLiteral(": ") +
                 file.errorString());
        return false;
    }
    return true;
}

} // namespace

// Uses the calendar format from the global settings and does not report completeness.
QString GetiCalFiles(TPerson* person, double ADateFrom, double ADateTo,
                     bool IgnorePreviousReminders, bool HideEventName, TNameFormat ANameFormat) {
    return GetiCalFiles(person, ADateFrom, ADateTo, IgnorePreviousReminders, HideEventName,
                        ANameFormat, GlobalSettings().CalendarFormat);
}

// complete may be null. When given, it starts true and becomes false if the temporary folder is
// missing or any file fails to be written.
QString GetiCalFiles(TPerson* person, double ADateFrom, double ADateTo,
                     bool IgnorePreviousReminders, bool HideEventName, TNameFormat ANameFormat,
                     TCalendarFormat format, bool* complete) {
    QString result;
    int counter = 0;
    if (complete)
        *complete = true;
    const QString folder = ConfigFiles().TempDir();
    if (folder.isEmpty()) {
        if (complete)
            *complete = false;
        return result;
    }
    // The person's name becomes part of a file name: the safe-name routine removes "/" and the
    // other separators, and a very long name is cut so the name stays within file system limits,
    // which count UTF-8 bytes (255), not characters.
    QString stem = MakeDosName(person->ViewName()).left(100);
    // The paths are returned as a ";"-separated list.
    stem.replace(u';', u',');
    // left(100) can cut a surrogate pair in half; the lone high surrogate is dropped.
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    // Characters are removed until the UTF-8 form fits 100 bytes. For example, 100 three-byte
    // characters (300 bytes) shrink to 33 characters, or 99 bytes.
    while (stem.toUtf8().size() > 100) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    const bool ical = format == cfICalendar;
    const QDateTime stamp = QDateTime::currentDateTimeUtc();

    // For a household or group, the members' turns are exported as well as the entry's own.
    std::vector<TPerson*> entries{person};
    if (person->PersonType == ptHousehold || person->PersonType == ptGroup) {
        for (TPerson* member : person->GroupMembers) {
            if (member)
                entries.push_back(member);
        }
    }
    for (TPerson* entry : entries) {
        for (TTimeSlot* slot : entry->XTimeslots) {
            TDatePattern* event = slot->GetMyEvent();
            if (!event || !VisibleTurn(slot) || !InDays(slot->SlotDate(), ADateFrom, ADateTo))
                continue;
            if (!IgnorePreviousReminders) {
                // This looks up the recipient's occupancy, not the member's, so a member's turn is
                // skipped only if the recipient itself is marked in that slot. This function never
                // sets the mark.
                TOccupant* own = slot->FindOccupant(person);
                if (own && own->Reminded)
                    continue;
            }
            // The counter advances before the write, so each turn gets its own number and a failed
            // write leaves a gap in the numbering.
            ++counter;
            TRole* role = slot->MyRole();
            QString summary = person->ViewName() + QStringLiteral(" / ");
            if (!HideEventName)
                summary += event->Name() + QStringLiteral(" / ");
            summary += role ? role->Name() : QString();
            // A member's turn is prefixed with that member's name in the chosen format, so the
            // recipient can tell whose turn it is.
            if (entry != person)
                summary = entry->FormattedName(ANameFormat) + u' ' + summary;
            const TCalendarEntry calendarEntry{slot->SlotDate(), slot->SlotHours(), summary,
                                               TurnUid(person, entry, slot)};

            // File names follow the pattern stem + "_vCal_" + number, ending in ".ics" for
            // iCalendar and ".vcs" otherwise; for example, "stem_vCal_3.ics".
            const QString path = folder + stem + QStringLiteral("_vCal_") +
                                 QString::number(counter) +
                                 (ical ? QStringLiteral(".ics") : QStringLiteral(".vcs"));
            if (!WriteCalendarFile(path, folder,
                                   ical ? ICalendarText(calendarEntry, stamp)
                                        : VCalendarText(calendarEntry))) {
                if (complete)
                    *complete = false;
                continue;
            }
            // Each path is followed by ";", including the last one.
            result += path + u';';
        }
    }
    return result;
}
