#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TFilter;
class TPerson;
class TReportParms;
class TRoster;

// The texts a reminder definition starts with when it has none of its own.
inline const QString kDefaultReminderSubject =
    QStringLiteral("[Organisation] schedule reminder for [Fullname]");
inline const QStringList kDefaultReminderBody{
    QStringLiteral("[Fullname] is scheduled in the following roles [SchedulePeriod]:"), QString(),
    QStringLiteral("[Schedule]")};
inline const QString kDefaultReminderSMS =
    QStringLiteral("Hi [Firstname], Just a reminder you are scheduled for [Schedule]");

// "In the next" days counted from today: tomorrow to today + days, whole days. A count of 0
// or less gives no window (both 0).
void NextDaysWindow(double today, int days, double& from, double& to);

// Fills the empty subject, body and SMS text of a reminder definition with the defaults.
void ApplyReminderDefaults(TReportParms& parms);

struct TReminderOptions {
    // The window, whole days, both inclusive; both 0 lists nobody.
    double DateFrom = 0;
    double DateTo = 0;
    bool IgnorePreviousReminders = false;
    bool AttachCalendar = false;
    bool OfferSMS = false;
    // People failing the filter over the window are left out; none: everybody.
    TFilter* Filter = nullptr;
    // Files attached to every message, ";"-separated.
    QString Attach;
};

// One recipient of the reminders: a person with at least one turn due in the window.
struct TReminderRow {
    TPerson* Person = nullptr;
    bool Email = false; // has an address and wants e-mail
    bool SMS = false;   // SMS is offered, has a mobile and wants SMS
    QString Name;
    // The e-mail address, followed by "  <" + mobile + ">" when SMS is offered.
    QString Address;
    // The turns in the window, items joined by ";".
    QString Scheduled;
    // The reminder attachments of those turns, ";"-separated.
    QString Attachments;
};

// The people due in the window, one row per person (two people of the same name get a row
// each), in the order of roles, their slots and occupants.
std::vector<TReminderRow> ReminderRows(TRoster& roster, const TReminderOptions& options);

struct TReminderOutcome {
    int Queued = 0;
    QStringList Files;    // the message files written into the Outbox
    QStringList Failures; // name + ": " + why, for each message that could not be queued
};

// Composes one message per row ticked for e-mail with the definition's subject and body merged
// for the person, attaches the calendar files of the person's turns (when asked), the Attach
// files and the turns' own attachments, and saves it into the Outbox. The person's turns in the
// window are marked reminded; when the message cannot be queued the marks are put back as they
// were, so the next run offers those turns again.
TReminderOutcome GenerateReminders(const TReportParms& parms,
                                   const std::vector<TReminderRow>& rows,
                                   const TReminderOptions& options, const QString& fromName,
                                   const QString& fromAddr);
