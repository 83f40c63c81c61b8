/*
 * Tests the reminder functions. NextDaysWindow picks a date range, ReminderRows lists the people
 * due a reminder for turns in that range, and GenerateReminders queues one Outbox message per
 * emailed row and marks the turns reminded. The fixture builds a roster with one event pattern and
 * two roles, and Turn puts people into dated time slots; the mail folder is a temporary directory
 * set in the global settings. Tests take options from Window and rows from ReminderRows, then
 * check the outcome's queued files and failures, the messages reloaded with LoadMsg, and each
 * turn's Reminded flag.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "engine/time_slot.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "messaging/reminders.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

class RemindersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fOldFolder = GlobalSettings().MailAccount.EmailFolder;
        GlobalSettings().MailAccount.EmailFolder = fMail.path();
        roster.Clear();
        roster.OrgTitle = QStringLiteral("St Mary's");
        // The roster spans a month that holds every turn the tests make. ApplyReminderDefaults
        // gives parms its default subject and body, which one test later overrides.
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
        service = roster.Patterns->AddItem(0);
        service->SetName(QStringLiteral("Sunday Mass"));
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        parms.SetName(QStringLiteral("Reminders"));
        parms.ReportType = rtReminder;
        ApplyReminderDefaults(parms);
    }
    void TearDown() override { GlobalSettings().MailAccount.EmailFolder = fOldFolder; }

    // People default to ptPerson; households and comment entries are made by passing their type.
    TPerson* Person(const QString& family, const QString& preferred, const QString& email,
                    TPersonType type = ptPerson) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        p->Email = email;
        return p;
    }

    TRole* Role(const QString& name) {
        TRole* role = roster.Roles->AddItem(0);
        role->SetName(name);
        return role;
    }

    // Each turn belongs to the single service event and lasts 1.5 hours. Every person is added as
    // an occupant and also given the slot in XTimeslots, so the link exists from both sides.
    TTimeSlot* Turn(TRole* role, double date, std::initializer_list<TPerson*> who) {
        TTimeSlot* slot = role->TimeSlots->AddItem(0);
        slot->SetMyEvent(service);
        slot->SetSlotDate(date);
        slot->DurationHours = 1.5;
        for (TPerson* p : who) {
            slot->NewOccupant(nullptr, p);
            p->XTimeslots.push_back(slot);
        }
        return slot;
    }

    // A window is two day values; calendar asks for an .ics file per turn.
    TReminderOptions Window(double from, double to, bool calendar = false) const {
        TReminderOptions o;
        o.DateFrom = from;
        o.DateTo = to;
        o.AttachCalendar = calendar;
        return o;
    }

    static QStringList Names(const std::vector<TReminderRow>& rows) {
        QStringList names;
        for (const TReminderRow& r : rows)
            names << r.Name;
        return names;
    }

    TScopedConfig config;
    QTemporaryDir fMail;
    QString fOldFolder;
    TRoster roster;
    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TReportParms parms;
};

TEST_F(RemindersTest, NextDaysWindowStartsTomorrowAndCountsWholeDays) {
    // Starting both at -1 shows that NextDaysWindow wrote them.
    double from = -1, to = -1;
    // Monday 3 June 2024 at 15:30: Tuesday to the following Monday, inclusive.
    NextDaysWindow(At(2024, 6, 3, 15, 30), 7, from, to);
    // Seven days from an afternoon start: the window begins the next day and ends seven days after
    // the start day, so the rest of today is left out.
    EXPECT_EQ(from, Day(2024, 6, 4));
    EXPECT_EQ(to, Day(2024, 6, 10));
    NextDaysWindow(At(2024, 6, 3, 15, 30), 0, from, to);
    // A zero day count gives a zero window, checked through the sum of both ends.
    EXPECT_EQ(from + to, 0);

    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Ng"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    TPerson* cat = Person(QStringLiteral("Roe"), QStringLiteral("Cat"), QStringLiteral("cat@example.org"));
    TPerson* dan = Person(QStringLiteral("Fox"), QStringLiteral("Dan"), QStringLiteral("dan@example.org"));
    // Turns today, at the window's first midnight, at 23:59 on its last day, and at the next
    // midnight test both edges: only the middle two are due.
    Turn(reader, At(2024, 6, 3, 9), {ann});   // today: not in the window
    Turn(reader, At(2024, 6, 4, 0), {bob});   // the first day at midnight
    Turn(reader, At(2024, 6, 10, 23, 59), {cat}); // the last day's last minute
    Turn(reader, At(2024, 6, 11, 0), {dan});  // the day after
    NextDaysWindow(At(2024, 6, 3, 15, 30), 7, from, to);
    EXPECT_EQ(Names(ReminderRows(roster, Window(from, to))),
              (QStringList{QStringLiteral("Bob Ng"), QStringLiteral("Cat Roe")}));
    EXPECT_TRUE(ReminderRows(roster, Window(0, 0)).empty()) << "a zero day count lists nobody";
}

TEST_F(RemindersTest, TwoTurnsGiveOneMessageWithTwoCalendarFilesAndASecondRunListsNobody) {
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Ng"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    Turn(reader, At(2024, 6, 2, 9), {ann});
    Turn(usher, At(2024, 6, 5, 18), {ann, bob});
    TTimeSlot* later = Turn(usher, At(2024, 6, 20, 9), {ann}); // outside the window

    const TReminderOptions options = Window(Day(2024, 6, 1), Day(2024, 6, 7), true);
    const auto rows = ReminderRows(roster, options);
    ASSERT_EQ(Names(rows), (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bob Ng")}));
    EXPECT_TRUE(rows[0].Email);
    EXPECT_EQ(rows[0].Address, QStringLiteral("ann@example.org"));
    // Ann has two turns in the window, so her Scheduled text joins them with a single ';'.
    EXPECT_EQ(rows[0].Scheduled.count(u';'), 1) << (rows[0].Scheduled).toStdString();

    const TReminderOutcome out =
        GenerateReminders(parms, rows, options, QStringLiteral("Coord"), QStringLiteral("coord@example.org"));
    EXPECT_TRUE(out.Failures.isEmpty()) << (out.Failures.join(u'\n')).toStdString();
    ASSERT_EQ(out.Queued, 2);
    ASSERT_EQ(QueueFiles(kOutbox).size(), 2);

    TEmailMessage m;
    // Files[0] is expected to be Ann's message, following the row order.
    ASSERT_TRUE(m.LoadMsg(out.Files[0]));
    // The default subject is built from OrgTitle and the person's name; recipients are saved as
    // IDX|Name|Address.
    EXPECT_EQ(m.Subject, QStringLiteral("St Mary's schedule reminder for Ann Lee"));
    EXPECT_EQ(m.FromAddr, QStringLiteral("coord@example.org"));
    EXPECT_EQ(m.Recipients, QStringList{QString::number(ann->IDX) + QStringLiteral("|Ann Lee|ann@example.org")});
    const QString body = m.Bodytext.join(u'\n');
    EXPECT_TRUE(body.contains(QStringLiteral("Reader"))) << (body).toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Usher"))) << (body).toStdString();
    // With AttachCalendar there is one .ics file per turn, copied under Attachments.
    ASSERT_EQ(m.FileAttachments.size(), 2) << (m.FileAttachments.join(u';')).toStdString();
    for (const QString& file : m.FileAttachments) {
        EXPECT_TRUE(file.endsWith(QStringLiteral(".ics"))) << (file).toStdString();
        EXPECT_TRUE(file.startsWith(fMail.path() + QStringLiteral("/Attachments/"))) << (file).toStdString();
        EXPECT_TRUE(ReadAll(file).contains("BEGIN:VEVENT")) << (file).toStdString();
    }
    TEmailMessage second;
    ASSERT_TRUE(second.LoadMsg(out.Files[1]));
    EXPECT_EQ(second.FileAttachments.size(), 1);
    EXPECT_NE(QFileInfo(second.FileAttachments[0]).absolutePath(),
              QFileInfo(m.FileAttachments[0]).absolutePath())
        << "each message keeps its copies apart";

    // Queuing marks every turn in the window, so a second run is empty while the later turn stays
    // unmarked. IgnorePreviousReminders lists both people again.
    EXPECT_TRUE(ReminderRows(roster, options).empty()) << "every turn in the window is marked";
    EXPECT_FALSE(later->Occupants[0]->Reminded)
        << "a turn outside the window is not marked";
    TReminderOptions again = options;
    again.IgnorePreviousReminders = true;
    EXPECT_EQ(ReminderRows(roster, again).size(), 2u);
}

TEST_F(RemindersTest, RowsAreKeyedByPersonAndFollowTheReminderMethod) {
    // A household with no first name supplies the address for John B, who has no address of his
    // own but has a mobile number.
    TPerson* household = Person(QStringLiteral("Smith"), QString(), QStringLiteral("smiths@example.org"), ptHousehold);
    TPerson* johnA = Person(QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("john.a@example.org"));
    TPerson* johnB = Person(QStringLiteral("Smith"), QStringLiteral("John"), QString());
    johnB->SetHousehold(household);
    johnB->Phone.Mobile = QStringLiteral("0400 111 222");
    TPerson* sms = Person(QStringLiteral("Text"), QStringLiteral("Sam"), QStringLiteral("sam@example.org"));
    // Sam prefers SMS and Nora no reminders; the comment entry is an occupant that is not a
    // person.
    sms->ReminderMethod = rmSMS;
    TPerson* none = Person(QStringLiteral("Quiet"), QStringLiteral("Nora"), QStringLiteral("nora@example.org"));
    none->ReminderMethod = rmNoReminders;
    TPerson* note = Person(QStringLiteral("Bring candles"), QString(), QString(), ptComment);
    Turn(reader, At(2024, 6, 2, 9), {johnA, johnB, sms, none, note});

    TReminderOptions options = Window(Day(2024, 6, 1), Day(2024, 6, 7));
    options.OfferSMS = true;
    const auto rows = ReminderRows(roster, options);
    // Three rows: the two Johns stay apart although their names match, Sam gets a row without
    // email, and neither Nora nor the comment gets one. The comment's text shows in the schedule
    // wrapped in << and >>.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Person, johnA);
    EXPECT_EQ(rows[1].Person, johnB);
    EXPECT_EQ(rows[1].Name, rows[0].Name);
    // The household's address; the mobile follows for SMS, but the message goes to the address.
    EXPECT_EQ(rows[1].Address, QStringLiteral("smiths@example.org  <0400 111 222>"));
    EXPECT_TRUE(rows[1].Email);
    EXPECT_EQ(rows[2].Person, sms);
    EXPECT_FALSE(rows[2].Email);
    EXPECT_TRUE(rows[1].Scheduled.contains(QStringLiteral("<<Bring candles>>"))) << (rows[1].Scheduled).toStdString();

    const TReminderOutcome out = GenerateReminders(parms, rows, options, QStringLiteral("Coord"),
                                                   QStringLiteral("coord@example.org"));
    ASSERT_EQ(out.Queued, 2) << (out.Failures.join(u'\n')).toStdString();
    QStringList recipients;
    for (const QString& file : out.Files) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(file));
        recipients << m.Recipients;
    }
    recipients.sort();
    // Saved recipients drop the '  <mobile>' part of the address, so John B keeps only the
    // household address.
    QStringList expected{QString::number(johnA->IDX) + QStringLiteral("|John Smith|john.a@example.org"),
                         QString::number(johnB->IDX) + QStringLiteral("|John Smith|smiths@example.org")};
    expected.sort();
    EXPECT_EQ(recipients, expected);
    // The one not mailed keeps the turn unmarked: the SMS road is not built.
    EXPECT_EQ(Names(ReminderRows(roster, options)), QStringList{QStringLiteral("Sam Text")});
}

TEST_F(RemindersTest, TurnsAreMarkedWhateverTheTextsAndUnmarkedWhenNothingIsQueued) {
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TTimeSlot* first = Turn(reader, At(2024, 6, 2, 9), {ann});
    TTimeSlot* second = Turn(usher, At(2024, 6, 6, 9), {ann});
    const TReminderOptions options = Window(Day(2024, 6, 1), Day(2024, 6, 7), true);

    // A mail folder that is a file: no message can be written.
    const QString blocked = fMail.path() + QStringLiteral("/blocked");
    // A file stands where the mail folder should be.
    WriteAll(blocked, "not a folder");
    GlobalSettings().MailAccount.EmailFolder = blocked;
    TReminderOutcome out;
    // The calendar copies fail first; without them, the message file itself.
    for (const bool calendar : {true, false}) {
        const TReminderOptions attempt = Window(Day(2024, 6, 1), Day(2024, 6, 7), calendar);
        // Each attempt must fail only Ann's message, with her name before the reason, and leave
        // both turns unmarked so that a later run offers them again.
        out = GenerateReminders(parms, ReminderRows(roster, attempt), attempt,
                                QStringLiteral("Coord"), QStringLiteral("coord@example.org"));
        EXPECT_EQ(out.Queued, 0);
        ASSERT_EQ(out.Failures.size(), 1);
        EXPECT_TRUE(out.Failures[0].startsWith(QStringLiteral("Ann Lee: "))) << (out.Failures[0]).toStdString();
        EXPECT_FALSE(first->Occupants[0]->Reminded) << calendar;
        EXPECT_FALSE(second->Occupants[0]->Reminded) << calendar;
        EXPECT_EQ(ReminderRows(roster, attempt).size(), 1u) << "the next run offers the turns again";
    }

    // Texts without "[Schedule]" mark the turns all the same.
    GlobalSettings().MailAccount.EmailFolder = fMail.path();
    // A subject using only [Firstname] and a body without the schedule still mark both turns; the
    // Window passed here has no calendar files.
    parms.EmailSubject = QStringLiteral("Hello [Firstname]");
    parms.EmailBody = QStringList{QStringLiteral("See you soon.")};
    out = GenerateReminders(parms, ReminderRows(roster, options), Window(Day(2024, 6, 1), Day(2024, 6, 7)),
                            QStringLiteral("Coord"), QStringLiteral("coord@example.org"));
    ASSERT_EQ(out.Queued, 1) << (out.Failures.join(u'\n')).toStdString();
    EXPECT_TRUE(first->Occupants[0]->Reminded);
    EXPECT_TRUE(second->Occupants[0]->Reminded);
    TEmailMessage m;
    ASSERT_TRUE(m.LoadMsg(out.Files[0]));
    EXPECT_EQ(m.Subject, QStringLiteral("Hello Ann"));
    EXPECT_EQ(m.Bodytext, QStringList{QStringLiteral("See you soon.")});
}

TEST_F(RemindersTest, ACalendarFileThatCannotBeWrittenFailsTheMessageInsteadOfDroppingTheTurn) {
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TTimeSlot* first = Turn(reader, At(2024, 6, 2, 9), {ann});
    Turn(usher, At(2024, 6, 6, 9), {ann});
    // A folder where the second turn's calendar file goes: it cannot be replaced.
    const QString inTheWay = ConfigFiles().TempDir() + QStringLiteral("Ann Lee_vCal_2.ics");
    QFile::remove(inTheWay); // an earlier run's file
    ASSERT_TRUE(QDir().mkpath(inTheWay));
    WriteAll(inTheWay + QStringLiteral("/keep"), "x");
    const TReminderOptions options = Window(Day(2024, 6, 1), Day(2024, 6, 7), true);
    const TReminderOutcome out =
        GenerateReminders(parms, ReminderRows(roster, options), options, QStringLiteral("Coord"),
                          QStringLiteral("coord@example.org"));
    // The blocking folder is removed before the checks, so a failed ASSERT cannot leave it behind
    // for later runs.
    QDir(inTheWay).removeRecursively();
    // The failure stops the whole message: nothing is queued, and even the first turn, whose file
    // could be written, stays unmarked.
    EXPECT_EQ(out.Queued, 0);
    ASSERT_EQ(out.Failures.size(), 1);
    EXPECT_TRUE(out.Failures[0].contains(QStringLiteral("calendar"))) << out.Failures[0].toStdString();
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty());
    EXPECT_FALSE(first->Occupants[0]->Reminded);
}

// Turns in a role, or at an event, the logged-in user may not view are neither listed nor sent
// nor marked; somebody due only there gets no row.
TEST_F(RemindersTest, TurnsTheUserMayNotViewAreLeftOut) {
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Ng"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    TPerson* cat = Person(QStringLiteral("Roe"), QStringLiteral("Cat"), QStringLiteral("cat@example.org"));
    TDatePattern* vespers = roster.Patterns->AddItem(0);
    vespers->SetName(QStringLiteral("Vespers"));
    Turn(reader, At(2024, 6, 2, 9), {ann});
    TTimeSlot* hidden = Turn(usher, At(2024, 6, 3, 9), {ann, bob});
    TTimeSlot* atVespers = Turn(reader, At(2024, 6, 4, 18), {ann, cat});
    atVespers->SetMyEvent(vespers);
    // The usher role and the Vespers event are hidden from the user. Bob is only in the usher turn
    // and Cat only at Vespers, so neither of them gets a row.
    usher->FCanView = false;
    vespers->FCanView = false;

    const TReminderOptions options = Window(Day(2024, 6, 1), Day(2024, 6, 7), true);
    const auto rows = ReminderRows(roster, options);
    ASSERT_EQ(Names(rows), QStringList{QStringLiteral("Ann Lee")});
    // Ann's schedule holds one turn, so it has no ';'.
    EXPECT_EQ(rows[0].Scheduled.count(u';'), 0) << rows[0].Scheduled.toStdString();
    EXPECT_FALSE(rows[0].Scheduled.contains(QStringLiteral("Usher")));

    const TReminderOutcome out =
        GenerateReminders(parms, rows, options, QStringLiteral("Coord"), QStringLiteral("coord@example.org"));
    ASSERT_EQ(out.Queued, 1) << out.Failures.join(u'\n').toStdString();
    TEmailMessage m;
    ASSERT_TRUE(m.LoadMsg(out.Files[0]));
    const QString body = m.Bodytext.join(u'\n');
    EXPECT_TRUE(body.contains(QStringLiteral("Reader"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("Usher"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("Vespers"))) << body.toStdString();
    EXPECT_EQ(m.FileAttachments.size(), 1) << "one calendar file, for the turn the user may see";
    for (const auto& occupant : hidden->Occupants)
        EXPECT_FALSE(occupant->Reminded) << "a hidden turn is not marked reminded";
    for (const auto& occupant : atVespers->Occupants)
        EXPECT_FALSE(occupant->Reminded);

    // With the rights back, the same turns are due.
    usher->FCanView = true;
    vespers->FCanView = true;
    // With both rights restored, all three people are due, listed in this order.
    EXPECT_EQ(Names(ReminderRows(roster, options)),
              (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Cat Roe"), QStringLiteral("Bob Ng")}));
}

} // namespace
