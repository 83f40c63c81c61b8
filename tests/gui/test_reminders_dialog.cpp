/*
 * Tests the reminders window in the main window against a filled sample roster. SetUp copies the
 * example roster into a temporary folder, fills it with the command-line tool using a fixed seed,
 * then edits the saved XML to look 7 days ahead and to check automatically on opening. A hook
 * records the person count of each dialog shown and can generate email, and a replaceable clock
 * pins "today"; TearDown resets both. Open() builds a main window from command-line switches,
 * overrides the mail settings, and then loads the file, which is when the automatic check runs.
 * The tests cover when the window appears, queueing and marking turns, filtering, attachments, the
 * sender override and hardcopy printing.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/gui/command_line.h"
#include "app/gui/email_queue_window.h"
#include "app/gui/main_window.h"
#include "app/gui/reminders_dialog.h"
#include "app/gui/report_helpers.h"
#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/person.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "reports/print_preview.h"
#include "reports/report.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// The sample roster filled once, with reminders checked on opening for the next 7 days.
class RemindersWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("Sample.ros");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros", file));
        // Makes the copy writable by its owner, so the tool, WriteAll and later saves can rewrite
        // it even if the source file was read-only.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QProcess cli;
        // A fixed seed keeps the fill repeatable, so the same people are due on the pinned dates
        // in every run.
        cli.start(QStringLiteral(KESTROVA_CLI), {"fill", file, "--quick", "--seed", "1"});
        // Waits up to 120000 ms, two minutes, for the fill.
        ASSERT_TRUE(cli.waitForFinished(120000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        QByteArray text = ReadAll(file);
        // These are plain text replacements; if the sample's element text differs, nothing changes
        // and the reminder checks behave as with the file's own settings.
        text.replace("<ReminderDays>0</ReminderDays>", "<ReminderDays>7</ReminderDays>");
        text.replace("<AutoReminders>F</AutoReminders>", "<AutoReminders>T</AutoReminders>");
        WriteAll(file, text);

        // Runs while each dialog is shown; shown grows by one per showing, and the generate flag
        // decides whether that showing also queues email.
        RemindersShownHook() = [this](TRemindersDialog& d) {
            shown << d.NumPeople();
            if (generate)
                d.GenerateEmail();
        };
        Today(2027, 1, 2);
    }
    void TearDown() override {
        RemindersShownHook() = nullptr;
        RemindersClock() = &NowSerial;
    }

    static void Today(int y, int m, int d) {
        // The clock returns Day's value plus 0.5, half a day past the start of the chosen date,
        // captured by value so it outlives this call.
        RemindersClock() = [=] { return Day(y, m, d) + 0.5; };
    }

    std::unique_ptr<TMainWindow> Open(const QStringList& switches = {}) {
        auto w = std::make_unique<TMainWindow>(TCommandLine::Parse(switches + QStringList{file}));
        // The window has read the settings by now.
        GlobalSettings().BackupReminder = false;
        GlobalSettings().MailAccount.EmailFolder = dir.filePath("mail");
        GlobalSettings().MailAccount.Name = QStringLiteral("Parish Office");
        GlobalSettings().MailAccount.Address = sender;
        GlobalSettings().MailAccount.AutoSend = false;
        w->LoadInitialFile();
        return w;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    QString file;
    QList<int> shown;
    bool generate = false;
    QString sender = QStringLiteral("office@example.org");
};

TEST_F(RemindersWindowTest, OpeningAFileShowsTheWindowOnlyWhenSomeoneIsDueAndTheMarksCanBeSaved) {
    // The read-only switch skips the check altogether, even though people are due on the default
    // date.
    Open({"/READONLY"});
    EXPECT_TRUE(shown.isEmpty()) << "a read-only document is not checked";
    Today(2026, 6, 1);
    Open();
    EXPECT_TRUE(shown.isEmpty()) << "nobody is due: no window";

    Today(2027, 1, 2);
    generate = true;
    {
        auto w = Open();
        // Exactly one showing, with people due and email generated from inside the hook.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_GT(shown[0], 0);
        const QStringList queued = QueueFiles(kOutbox);
        EXPECT_FALSE(queued.isEmpty());
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(queued.value(0)));
        // The sender comes from the MailAccount address set in Open().
        EXPECT_EQ(m.FromAddr, QStringLiteral("office@example.org"));
        EXPECT_TRUE(m.Subject.startsWith(QStringLiteral("St Brendan's Parish schedule reminder for ")))
            << m.Subject.toStdString();
        // The queue window takes over, on the Outbox, listing what was queued.
        TfmEmailQueue* queue = EmailQueue(w.get());
        EXPECT_TRUE(queue->isVisible());
        EXPECT_EQ(queue->CurrentView(), kOutbox);
        EXPECT_EQ(queue->findChild<QTableWidget*>(QStringLiteral("grdMessages"))->rowCount(),
                  queued.size());
        queue->hide();
        QAction* view = w->Action(QStringLiteral("actViewEmailQueue"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text(), QStringLiteral("View Email Queue"));
        view->trigger();
        EXPECT_TRUE(queue->isVisible());
        ASSERT_TRUE(w->Roster().Changed()) << "the marks wait to be saved";
        // Saving writes the reminded marks to the file, so the next Open reads them back.
        ASSERT_TRUE(w->Roster().SaveInternal(file, foWrite));
    }
    Open();
    // The count stays at 1 because the reopened file has nobody due, so no dialog appears.
    EXPECT_EQ(shown.size(), 1) << "the reminded turns are not due again";
}

TEST_F(RemindersWindowTest, MenuShowsTheWindowEvenWhenNobodyIsDue) {
    auto text = ReadAll(file);
    text.replace("<AutoReminders>T</AutoReminders>", "<AutoReminders>F</AutoReminders>");
    WriteAll(file, text);
    auto w = Open();
    EXPECT_TRUE(shown.isEmpty()) << "AutoReminders off: no check";

    QAction* send = w->Action(QStringLiteral("actSendReminders"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->text(), QStringLiteral("Send &Reminders"));
    Today(2026, 6, 1);
    generate = true;
    send->trigger();
    // The menu opens the window with 0 people, where the automatic check would not; generating
    // then reports that nobody is scheduled and queues nothing.
    EXPECT_EQ(shown, QList<int>{0});
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_TRUE(ui.shown.back().text.startsWith(QStringLiteral("There are no people scheduled ")))
        << ui.shown.back().text.toStdString();
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty());

    // Without a sender address nothing is queued, and the user is told where to set it.
    Today(2027, 1, 2);
    // People are due again on 2027-01-02, so only the missing sender can explain the empty queue.
    GlobalSettings().MailAccount.Address.clear();
    ui.shown.clear();
    send->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_GT(shown[1], 0);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("e-mail address"))) << ui.shown.back().text.toStdString();
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty());

    // The window's grid lists each person due once, with a tick for those with an address.
    Today(2027, 1, 2);
    TRemindersDialog dialog(w->Roster(), RemindersClock()());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reminders"));
    // The range starts the day after today: with today 2027-01-02 and 7 reminder days it runs from
    // 01-03 to 01-09.
    EXPECT_EQ(dialog.DateFrom(), Day(2027, 1, 3));
    EXPECT_EQ(dialog.DateTo(), Day(2027, 1, 9));
    ASSERT_GT(dialog.NumPeople(), 0);
    EXPECT_FALSE(dialog.Rows()[0].Scheduled.isEmpty());
}

} // namespace

namespace {

TEST_F(RemindersWindowTest, FilterAttachmentsAndSenderOfTheWindow) {
    auto text = ReadAll(file);
    text.replace("<AutoReminders>T</AutoReminders>", "<AutoReminders>F</AutoReminders>");
    WriteAll(file, text);
    auto w = Open();
    // This dialog is built directly rather than through the hook, so nothing is recorded in shown.
    TRemindersDialog dialog(w->Roster(), RemindersClock()(), w.get());
    const int everybody = dialog.NumPeople();
    ASSERT_GT(everybody, 1);
    TPerson* first = dialog.Rows()[0].Person;
    // The filter keeps only rows whose person shares the first row's family name, which the loop
    // below checks row by row.
    dialog.SetFilterText(QStringLiteral("Surname = ") + first->FamilyName());
    ASSERT_GT(dialog.NumPeople(), 0);
    EXPECT_LT(dialog.NumPeople(), everybody);
    for (const TReminderRow& row : dialog.Rows())
        EXPECT_EQ(row.Person->FamilyName(), first->FamilyName());

    // A listed file that is missing stops the run before anything is queued or marked.
    dialog.AddAttachment(dir.filePath(QStringLiteral("gone.pdf")));
    EXPECT_FALSE(dialog.GenerateEmail());
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("gone.pdf")));
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty());
    const int filtered = dialog.NumPeople();
    // Rebuilding the grid would drop any turn already marked reminded, so an unchanged count shows
    // the failed run marked nothing.
    dialog.UpdateRecipientGrid();
    EXPECT_EQ(dialog.NumPeople(), filtered) << "no turn was marked reminded";
    // Clearing the attachment field removes the missing file before the next run.
    dialog.findChild<QLineEdit*>(QStringLiteral("edtAttach"))->clear();

    const QString rota = dir.filePath(QStringLiteral("rota.pdf"));
    WriteAll(rota, "%PDF rota");
    dialog.AddAttachment(rota);
    // Adding a path already listed leaves the field holding a single path.
    dialog.AddAttachment(rota); // listed once
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edtAttach"))->text(), rota);
    dialog.findChild<QLineEdit*>(QStringLiteral("edtFromName"))->setText(QStringLiteral("Roster Team"));
    dialog.findChild<QLineEdit*>(QStringLiteral("edtFromAddr"))->setText(QStringLiteral("team@example.org"));
    ASSERT_TRUE(dialog.GenerateEmail());
    const QStringList queued = QueueFiles(kOutbox);
    // The number of queue files must match the count the dialog reports as queued.
    ASSERT_EQ(queued.size(), dialog.Outcome().Queued);
    for (const QString& path : queued) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(path));
        EXPECT_EQ(m.FromName, QStringLiteral("Roster Team"));
        EXPECT_EQ(m.FromAddr, QStringLiteral("team@example.org"));
        ASSERT_FALSE(m.FileAttachments.isEmpty());
        EXPECT_EQ(ReadAll(m.FileAttachments.last()), QByteArray("%PDF rota"));
        EXPECT_EQ(m.RecipientAt(0).Name.contains(first->FamilyName()), true);
    }
}

} // namespace

namespace {

// "Hardcopy" prints one reminder for each person due, the subject and body merged for them,
// through the reminder report; the hand-over definition does not stay in the roster.
TEST_F(RemindersWindowTest, HardcopyPrintsTheDueRemindersIntoThePreview) {
    auto text = ReadAll(file);
    text.replace("<AutoReminders>T</AutoReminders>", "<AutoReminders>F</AutoReminders>");
    WriteAll(file, text);
    auto w = Open();
    TRoster& roster = w->Roster();
    // Counted before the hardcopy so the test can show its temporary report definition was removed
    // afterwards.
    const int definitions = roster.Reports->Count();
    QStringList due;
    QString transcript;
    int previews = 0;
    // The hook takes the preview's transcript in place of showing a preview, and counts how many
    // previews were made.
    SetReportPreviewHook([&](TReport& report) {
        ++previews;
        transcript = report.PrintPreview().Transcript;
    });
    RemindersShownHook() = [&](TRemindersDialog& d) {
        // The subject holds a merge field; the checks below expect it to be replaced by each
        // person's view name.
        d.findChild<QLineEdit*>(QStringLiteral("edSubject"))->setText(QStringLiteral("Turns of [Fullname]"));
        for (const TReminderRow& row : d.Rows())
            due << row.Person->ViewName();
        EXPECT_TRUE(d.GenerateHardcopy());
        EXPECT_EQ(d.result(), TRemindersDialog::kHardcopyResult);
    };
    ASSERT_TRUE(ShowReminders(w.get(), roster, false));
    // Clearing the hook stops later previews from writing into these local variables.
    SetReportPreviewHook({});
    ASSERT_FALSE(due.isEmpty());
    EXPECT_EQ(previews, 1);
    for (const QString& name : due)
        EXPECT_TRUE(transcript.contains(QStringLiteral("Subject: Turns of ") + name))
            << name.toStdString() << "\n" << transcript.toStdString();
    // One subject line per person due shows that nobody outside the list was printed.
    EXPECT_EQ(transcript.count(QStringLiteral("Subject: Turns of ")), due.size())
        << "only the people due are printed";
    EXPECT_EQ(roster.Reports->FindIndex(kHardCopyID), nullptr);
    EXPECT_EQ(roster.Reports->Count(), definitions);
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty()) << "a hardcopy queues no mail";

    // Paper is not a sent reminder: the same people are still due afterwards.
    QStringList again;
    // This hook only lists the rows again, without generating anything.
    RemindersShownHook() = [&](TRemindersDialog& d) {
        for (const TReminderRow& row : d.Rows())
            again << row.Person->ViewName();
    };
    ASSERT_TRUE(ShowReminders(w.get(), roster, false));
    EXPECT_EQ(again, due) << "printing must not mark the turns as reminded";
}

} // namespace
