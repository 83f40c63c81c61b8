/*
 * Builds and queues reminder e-mails for people with turns in a date window. ReminderRows walks
 * the roles, their slots inside the window and each slot's occupants, giving one row per person.
 * The caller may change the rows' ticks, then GenerateReminders composes a merged message for each
 * row ticked for e-mail, attaches files and saves it into the Outbox. Before composing, each
 * person's reminded marks are recorded. A message that cannot be queued gets those marks back, and
 * the attachment copies made for it are removed.
 */
#include "messaging/reminders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/role.h"
#include "engine/time_slot.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"

namespace {

// The window edges are floored, and the upper edge passed is the day after the last one, floor(to)
// + 1.
bool InWindow(double date, double from, double to) {
    return SameDayCompare(2, date, std::floor(from)) &&
           SameDayCompare(4, date, std::floor(to) + 1);
}

bool WantsEmail(const TPerson* p) {
    return p->ReminderMethod == rmEmail || p->ReminderMethod == rmEmailandSMS;
}

bool WantsSMS(const TPerson* p) {
    return p->ReminderMethod == rmSMS || p->ReminderMethod == rmEmailandSMS;
}

// The reminded marks of the person's own turns, so that they can be put back.
std::vector<std::pair<TOccupant*, bool>> OwnMarks(TPerson* person) {
    std::vector<std::pair<TOccupant*, bool>> marks;
    // Only the person's own occupant entry in each of their slots is recorded; other occupants'
    // marks are left out.
    for (TTimeSlot* slot : person->XTimeslots) {
        if (TOccupant* own = slot->FindOccupant(person))
            marks.emplace_back(own, own->Reminded);
    }
    return marks;
}

// The items of a ";"-separated list that AddFileAttachment takes: it stops at the first
// empty one.
int ListedFiles(const QString& list) {
    // Counted the way AddFileAttachment reads the list, so the calendar check can compare counts:
    // "a.ics;b.ics" gives 2, "a.ics;;b.ics" gives 1, and a trailing ";" adds nothing.
    int n = 0;
    for (const QString& item : list.split(u';')) {
        if (item.isEmpty())
            break;
        ++n;
    }
    return n;
}

} // namespace

void NextDaysWindow(double today, int days, double& from, double& to) {
    if (days <= 0) {
        from = to = 0;
        return;
    }
    // Example: today 45000.6 with days 3 gives from 45001 and to 45003, the three following whole
    // days.
    from = std::floor(today) + 1;
    to = std::floor(today) + days;
}

void ApplyReminderDefaults(TReportParms& parms) {
    if (parms.EmailSubject.trimmed().isEmpty())
        parms.EmailSubject = kDefaultReminderSubject;
    // An empty list counts as an empty body, as does one whose lines are all blank.
    bool emptyBody = true;
    for (const QString& line : parms.EmailBody)
        emptyBody = emptyBody && line.trimmed().isEmpty();
    if (emptyBody)
        parms.EmailBody = kDefaultReminderBody;
    if (parms.SMSText.trimmed().isEmpty())
        parms.SMSText = kDefaultReminderSMS;
}

std::vector<TReminderRow> ReminderRows(TRoster& roster, const TReminderOptions& options) {
    std::vector<TReminderRow> rows;
    // Returned empty before any walk when both edges are 0.
    if (options.DateFrom == 0 && options.DateTo == 0)
        return rows;
    const double from = std::floor(options.DateFrom);
    const double to = std::floor(options.DateTo);
    std::vector<TPerson*> seen;
    for (TRole* role : roster.Roles->Items()) {
        // A role the logged-in user may not view is no business of theirs, its turns included.
        if (role->UnScheduled() || !role->ScheduleThisRole || !role->FCanView)
            continue;
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            if (!InWindow(slot->SlotDate(), from, to))
                continue;
            if (const TDatePattern* event = slot->GetMyEvent(); event && !event->FCanView)
                continue;
            for (const auto& occupant : slot->Occupants) {
                TPerson* p = occupant->Person;
                // The Reminded test is per occupant entry, and seen is filled only after every
                // test passes. A person skipped on an already reminded turn can therefore still
                // get a row from a later turn not yet reminded.
                if (!p || (!options.IgnorePreviousReminders && occupant->Reminded))
                    continue;
                // Keyed by the person: two people who share a name are two recipients.
                if (std::find(seen.begin(), seen.end(), p) != seen.end())
                    continue;
                // Comment-type people and those who chose no reminders are never listed, whatever
                // their turns.
                if (p->PersonType == ptComment || p->ReminderMethod == rmNoReminders)
                    continue;
                // A filter that exists but is not enabled lets everybody through.
                if (options.Filter && options.Filter->Enabled() &&
                    !p->MatchFilter(options.Filter, from, to))
                    continue;
                seen.push_back(p);
                TReminderRow row;
                row.Person = p;
                const QString email = p->EmailAddress().trimmed();
                const QString mobile = p->BestMobileContact();
                // Email needs both an address and a method that includes e-mail; SMS also needs
                // OfferSMS.
                row.Email = !email.isEmpty() && WantsEmail(p);
                row.SMS = options.OfferSMS && !mobile.isEmpty() && WantsSMS(p);
                row.Name = p->ViewName();
                row.Address = email;
                // The mobile is shown in the address whenever SMS is offered and a mobile exists,
                // even if the person wants no SMS.
                if (options.OfferSMS && !mobile.isEmpty())
                    row.Address += QStringLiteral("  <") + mobile + u'>';
                row.Scheduled = GetScheduleText(p, false, false, true, QStringLiteral(";"),
                                                QStringLiteral(" / "), from, to, true, false,
                                                false);
                // Drops the last separator, e.g. "A;B;" becomes "A;B".
                if (row.Scheduled.endsWith(u';'))
                    row.Scheduled.chop(1);
                row.Attachments = p->ReminderAttachments;
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

TReminderOutcome GenerateReminders(const TReportParms& parms,
                                   const std::vector<TReminderRow>& rows,
                                   const TReminderOptions& options, const QString& fromName,
                                   const QString& fromAddr) {
    TReminderOutcome outcome;
    const double from = std::floor(options.DateFrom);
    const double to = std::floor(options.DateTo);
    // The definition's body as one CRLF-joined text, merged once per person. The [Schedule] test
    // below looks at it and the subject regardless of case.
    const QString body = parms.EmailBody.join(QStringLiteral("\r\n"));
    const QString schedule = QStringLiteral("[Schedule]");
    const bool mergesSchedule = parms.EmailSubject.contains(schedule, Qt::CaseInsensitive) ||
                                body.contains(schedule, Qt::CaseInsensitive);
    TEmailMessage probe;
    probe.Bodytext = parms.EmailBody;
    // HTML or plain is decided once, from the unmerged body, and passed to every body merge.
    const bool html = probe.IsHtmlBody();
    // Every message gets its own attachment folder: a message deleted from the queue takes its
    // copies with it and must not take another message's.
    const QString session = probe.SessionName;
    int n = 0;

    for (const TReminderRow& row : rows) {
        if (!row.Email || !row.Person)
            continue;
        TPerson* p = row.Person;
        const auto marks = OwnMarks(p);
        TEmailMessage m;
        // n is bumped before use, so the first message is session + "-1" and the second session +
        // "-2". Each name gives the message its own attachment folder.
        m.SessionName = session + QStringLiteral("-") + QString::number(++n);
        // Undoes the work for one row. It puts the recorded marks back and deletes only the copies
        // inside this message's folder under MailFolder()/Attachments, leaving files elsewhere
        // untouched. It removes that folder if it is left empty, then records and logs the
        // failure.
        auto fail = [&](const QString& why) {
            for (const auto& [occupant, reminded] : marks)
                occupant->Reminded = reminded;
            // The copies made for this message go too.
            const QString copies = QDir(MailFolder() + QStringLiteral("/Attachments/") +
                                        MakeDosName(m.SessionName))
                                       .absolutePath();
            for (const QString& file : m.FileAttachments) {
                if (QFileInfo(file).absolutePath() == copies)
                    QFile::remove(file);
            }
            QDir().rmdir(copies);
            outcome.Failures << row.Name + QStringLiteral(": ") + why;
            DebugLog(QStringLiteral("Reminders: ") + row.Name + QStringLiteral(": ") + why);
        };

        m.FromName = fromName;
        m.FromAddr = fromAddr;
        if (!mergesSchedule)
            GetScheduleText(p, false, false, true, QStringLiteral("NL"), QStringLiteral(" / "),
                            from, to, true, true, false);
        m.Bodytext = QStringList{SubstituteText(p, body, parms.Name(), from, to, true, html)};
        // Calendars are attached first, so FileAttachments then holds only them and its size can
        // be compared with the listed count. For example, two listed files and one copied fails
        // the row.
        if (options.AttachCalendar) {
            bool complete = true;
            const QString calendars = GetiCalFiles(p, from, to, true, false, nfLastnamePrefname,
                                                   GlobalSettings().CalendarFormat, &complete);
            m.AddFileAttachment(calendars, true);
            // A calendar that could not be made or attached stops this person's message; the other
            // rows go on.
            if (!complete || m.FileAttachments.size() < ListedFiles(calendars)) {
                fail(QStringLiteral("a calendar file could not be attached"));
                continue;
            }
        }
        if (!options.Attach.isEmpty())
            m.AddFileAttachment(options.Attach, true);
        if (!row.Attachments.isEmpty())
            m.AddFileAttachment(row.Attachments, true);
        // The subject is merged from the definition's unmerged subject, never as HTML.
        m.Subject = SubstituteText(p, parms.EmailSubject, parms.Name(), from, to, true, false);
        m.AddRecipient(p->IDX, p->ViewName(), row.Address);
        // A message that cannot be saved is failed like one with a missing calendar, so its marks
        // come back.
        if (!m.SaveMsg(kOutbox)) {
            fail(QStringLiteral("the message could not be written into ") +
                 TEmailMessage::LongPathName(kOutbox));
            continue;
        }
        // Only saved messages are counted and have their file name listed.
        ++outcome.Queued;
        outcome.Files << m.FileName;
    }
    return outcome;
}
