/*
 * Drives the options dialog through its child widgets, found by object name, to check that each
 * setting is loaded from the roster or the global settings and written back when the dialog is
 * accepted. Machine settings must also reach the user configuration file. Each test builds a
 * TfmOptions on the fixture's roster, edits controls, then calls accept or reject and inspects the
 * roster, GlobalSettings() and freshly loaded settings. The fixture copies the global settings
 * before each test and restores them afterwards. It routes prompts and messages through a scripted
 * interaction that hands out queued answers in order and records what was shown. The Email page
 * tests add a fake mail program, whose exit code each test chooses, and a local SMTP server.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/gui/options_dialog.h"
#include "app/gui/web_update.h"
#include "document/roster.h"
#include "domain/fabricate.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/auto_fill.h"
#include "engine/time_slot.h"
#include "foundation/ini_file.h"
#include "foundation/settings.h"
#include "foundation/config.h"
#include "messaging/relay_settings.h"
#include "tests/support/fake_mail_program.h"
#include "tests/support/smtp_test_server.h"
#include "tests/support/test_support.h"

namespace {

// Looks up a named child widget of the requested type. A missing name is reported as a non-fatal
// failure carrying that name, and whatever findChild returned is still passed back to the caller.
template <class T> T* Child(QWidget* parent, const QString& name) {
    T* widget = parent->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// Shared fixture for the dialog tests. The global settings are process-wide, so each test's
// changes must be undone in TearDown or they leak into later tests.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Copies the global settings before anything changes them, then installs the scripted
    // interaction so that dialog prompts draw their answers from ui's queues instead of waiting
    // for a user.
    void SetUp() override {
        saved = GlobalSettings();
        SetUserInteraction(&ui);
    }
    // Detaches the scripted interaction before it is destroyed with the fixture, then puts back
    // the settings copied in SetUp.
    void TearDown() override {
        SetUserInteraction(nullptr);
        GlobalSettings() = saved;
    }

    // Gives the test its own configuration directory; later tests read and write files under
    // config.UserDir().
    TScopedConfig config;
    TGlobalSettings saved;
    TScriptedInteraction ui;
    TRoster roster;
};

// Pairs a tick box's object name with an accessor returning a reference to the flag it edits, so
// the same lambda can both set the start value and read the stored result.
struct TTick {
    const char* control;
    std::function<bool&(TRoster&)> value;
};

// Each entry's accessor points either into the roster or into GlobalSettings(), covering both
// places the dialog loads from and stores to.
TEST_F(OptionsDialogTest, EveryTickBoxIsLoadedAndStored) {
    const std::vector<TTick> ticks = {
        {"chkSecurityEnabled", [](TRoster& r) -> bool& { return r.SecurityEnabled; }},
        {"chkCheckProgramUpdates",
         [](TRoster&) -> bool& { return GlobalSettings().CheckProgramUpdates; }},
        {"chkSaveCompressed", [](TRoster&) -> bool& { return GlobalSettings().SaveCompressed; }},
        {"chkOpenRecentFile", [](TRoster&) -> bool& { return GlobalSettings().OpenRecentFile; }},
        {"chkBackupReminder", [](TRoster&) -> bool& { return GlobalSettings().BackupReminder; }},
        {"chkAutoSave", [](TRoster&) -> bool& { return GlobalSettings().AutoSave; }},
        {"chkAllowFileSharing", [](TRoster& r) -> bool& { return r.AllowFileSharing; }},
        {"chkAutoImport", [](TRoster& r) -> bool& { return r.AutoImport; }},
        {"chkFirstLineLabels", [](TRoster& r) -> bool& { return r.FirstLineLabels; }},
        {"chkAutoCreateHousehold", [](TRoster& r) -> bool& { return r.AutoCreateHousehold; }},
        {"chkImportDeleteOldRecords", [](TRoster& r) -> bool& { return r.ImportDeleteOldRecords; }},
        {"chkLookBackVisible", [](TRoster& r) -> bool& { return r.BuildOptions.LookBackVisible; }},
        {"chkIgnoreConstraints",
         [](TRoster& r) -> bool& { return r.BuildOptions.IgnoreConstraints; }},
        {"chkNFUEventWeighted",
         [](TRoster& r) -> bool& { return r.BuildOptions.NonFixedUsageEventWeighted; }},
        {"chkRandomiseUsageFactor",
         [](TRoster& r) -> bool& { return r.BuildOptions.RandomiseUsageFactor; }},
        {"chkRandomRoleOrder", [](TRoster& r) -> bool& { return r.BuildOptions.RandomRoleOrder; }},
        {"chkRememberRandomRoleOrder",
         [](TRoster& r) -> bool& { return r.BuildOptions.RememberRandomRoleOrder; }},
        {"chkHeuristicsEnabled",
         [](TRoster& r) -> bool& { return r.BuildOptions.HeuristicsEnabled; }},
        {"chkAutoSend", [](TRoster&) -> bool& { return GlobalSettings().MailAccount.AutoSend; }},
        {"chkUseAcrobatReaderAsViewer",
         [](TRoster&) -> bool& { return GlobalSettings().UseAcrobatReaderAsViewer; }},
        {"chkRSEnabled", [](TRoster&) -> bool& { return GlobalSettings().ReportShare.Enabled; }},
        {"chkWSEnabled", [](TRoster&) -> bool& { return GlobalSettings().WebShare.Enabled; }},
        {"chkWSReadOnly", [](TRoster&) -> bool& { return GlobalSettings().WebShare.ReadOnly; }},
        {"chkWSUseOwnServer",
         [](TRoster&) -> bool& { return GlobalSettings().WebShare.UseOwnServer; }},
        {"chkShowStartup", [](TRoster&) -> bool& { return GlobalSettings().ShowStartup; }},
        {"chkShowNewFileWizard",
         [](TRoster&) -> bool& { return GlobalSettings().ShowNewFileWizard; }},
        {"chkManualEnforcePrefs",
         [](TRoster&) -> bool& { return GlobalSettings().ManualEnforcePrefs; }},
        {"chkCostingEnabled", [](TRoster&) -> bool& { return GlobalSettings().CostingEnabled; }},
    };
    // Both starting values, so a box wired to the wrong value cannot pass by chance.
    for (bool start : {false, true}) {
        // Every flag is set before the dialog is built, because the dialog reads its values when
        // it is constructed.
        for (const TTick& t : ticks)
            t.value(roster) = start;
        // A fresh dialog is built for each pass, so the second pass also shows that the values
        // stored by the first pass's accept were overwritten.
        TfmOptions dialog(roster);
        for (const TTick& t : ticks) {
            auto* box = Child<QCheckBox>(&dialog, QString::fromLatin1(t.control));
            EXPECT_EQ(box->isChecked(), start) << t.control;
            // Each box is flipped after its loaded state is checked, so accept has to store the
            // opposite of the start value for every flag.
            box->setChecked(!start);
        }
        // accept() is what copies the widget states back; until then the roster and the settings
        // still hold the start value.
        dialog.accept();
        for (const TTick& t : ticks)
            EXPECT_EQ(t.value(roster), !start) << t.control;
    }
}

// One line-edit case: the text typed into a control, a reader that turns the stored field back
// into a string, and the string expected after accept, which can differ from what was typed when
// the dialog caps or scales the number.
struct TText {
    const char* control;
    const char* typed;
    std::function<QString(TRoster&)> stored;
    const char* expected;
};

// Also covers the combo boxes, the custom-fields memo and the list of ticked entries, then reloads
// the settings to show that they were written out and not only kept in memory.
TEST_F(OptionsDialogTest, TextsAndNumbersAreStored) {
    // Formats doubles with ten significant digits, so 2.25 reads back as "2.25" and not with
    // trailing zeros or rounding noise.
    auto real = [](double v) { return QString::number(v, 'g', 10); };
    // Two entries expect something other than what was typed: look-back days typed as 4000 are
    // stored as 3000, and preference power typed as 50 is stored as 0.5, a hundredth of the typed
    // value.
    const std::vector<TText> texts = {
        {"edtOrgTitle", "Parish Council", [](TRoster& r) { return r.OrgTitle; }, "Parish Council"},
        {"edtAutoSaveMinutes", "12",
         [](TRoster&) { return QString::number(GlobalSettings().AutoSaveMinutes); }, "12"},
        {"edtImportPeopleFile", "/data/people.csv", [](TRoster& r) { return r.ImportPeopleFile; },
         "/data/people.csv"},
        {"edtLookBackDays", "4000",
         [](TRoster& r) { return QString::number(r.BuildOptions.LookBackDays); }, "3000"},
        {"edtNFUExcessTolerance", "2.25",
         [real](TRoster& r) { return real(r.BuildOptions.NonFixedExcessTolerance); }, "2.25"},
        {"edtPreferencePower", "50",
         [real](TRoster& r) { return real(r.BuildOptions.PreferencePower); }, "0.5"},
        {"edtEmailAddress", "office@example.org",
         [](TRoster&) { return GlobalSettings().MailAccount.Address; }, "office@example.org"},
        {"edtAdminName", "Ann", [](TRoster&) { return GlobalSettings().MailAccount.Name; }, "Ann"},
        {"edtHostName", "smtp.example.org",
         [](TRoster&) { return GlobalSettings().MailAccount.Host; }, "smtp.example.org"},
        {"edtPort", "587",
         [](TRoster&) { return QString::number(GlobalSettings().MailAccount.Port); }, "587"},
        {"edtTimeout", "30",
         [](TRoster&) { return QString::number(GlobalSettings().MailAccount.Timeout); }, "30"},
        {"edtRSServerName", "ftp.example.org",
         [](TRoster&) { return GlobalSettings().ReportShare.ServerName; }, "ftp.example.org"},
        {"edtRSPort", "2121",
         [](TRoster&) { return QString::number(GlobalSettings().ReportShare.Port); }, "2121"},
        {"edtWSAccount", "parish", [](TRoster&) { return GlobalSettings().WebShare.XAccount; },
         "parish"},
        {"edtWSContact", "Bob", [](TRoster&) { return GlobalSettings().WebShare.Name; }, "Bob"},
        {"edtDefaultHourlyRate", "12.5",
         [real](TRoster&) { return real(GlobalSettings().DefaultHourlyRate); }, "12.5"},
        {"edtCurrencyPrefix", "EUR ", [](TRoster&) { return GlobalSettings().CurrencyPrefix; },
         "EUR "},
        {"edtCountryCode", "353", [](TRoster&) { return GlobalSettings().CountryCode; }, "353"},
    };
    // Starts with a single ticked entry so that the ticked set checked after accept is shown to be
    // the old entry plus the new one.
    roster.PPMCanViewSettings = {pmRoles};
    TfmOptions dialog(roster);
    for (const TText& t : texts)
        Child<QLineEdit>(&dialog, QString::fromLatin1(t.control))
            ->setText(QString::fromLatin1(t.typed));
    // Protocol, SSL and attachment encoding are chosen by list position, while authentication uses
    // the amCramMD5 value as its position, so list order and enum order must match.
    Child<QComboBox>(&dialog, QStringLiteral("cmbMailProtocol"))->setCurrentIndex(2);
    Child<QComboBox>(&dialog, QStringLiteral("cmbSSL"))->setCurrentIndex(2);
    Child<QComboBox>(&dialog, QStringLiteral("cmbAuthentication"))->setCurrentIndex(amCramMD5);
    Child<QComboBox>(&dialog, QStringLiteral("cmbAttachmentEncoding"))->setCurrentIndex(1);
    // Blank lines and surrounding spaces must vanish: "Skills", an empty line and "  Shirt size "
    // are stored as "Skills;Shirt size;", with each field ended by a semicolon.
    Child<QPlainTextEdit>(&dialog, QStringLiteral("memCustomFields"))
        ->setPlainText(QStringLiteral("Skills\n\n  Shirt size \n"));
    // The list's rows are indexed by the TPPMSettings values, so row pmNotes stands for that
    // permission.
    Child<QListWidget>(&dialog, QStringLiteral("lstPPMCanView"))
        ->item(pmNotes)
        ->setCheckState(Qt::Checked);
    dialog.accept();

    for (const TText& t : texts)
        EXPECT_EQ(t.stored(roster), QString::fromLatin1(t.expected)) << t.control;
    const TGlobalSettings& gs = GlobalSettings();
    // The organisation title typed into the roster control is expected in the global settings as
    // well.
    EXPECT_EQ(gs.OrgTitle, QStringLiteral("Parish Council"));
    EXPECT_EQ(gs.MailAccount.Protocol, 2);
    EXPECT_EQ(gs.MailAccount.SSL, 2);
    EXPECT_EQ(gs.MailAccount.SMTPAuthMethod, amCramMD5);
    // Position 1 of the encoding list maps to etUUencode.
    EXPECT_EQ(gs.EmailEncodeType, etUUencode);
    EXPECT_EQ(roster.UserDefinedFields, QStringLiteral("Skills;Shirt size;"));
    EXPECT_EQ(roster.PPMCanViewSettings, (TPPMSettings{pmRoles, pmNotes}));

    // And the settings reached the user configuration.
    TGlobalSettings reread;
    // A separate TGlobalSettings read back from the configuration shows that accept saved the
    // settings to disk, not just into GlobalSettings().
    reread.Load();
    EXPECT_EQ(reread.AutoSaveMinutes, 12);
    EXPECT_EQ(reread.MailAccount.Host, QStringLiteral("smtp.example.org"));
}

// How many passes Auto Fill makes at once belongs to the machine, not to the roster; 0 stands
// for one per processor core.
TEST_F(OptionsDialogTest, AutoFillThreadsAreAMachineSetting) {
    // Set before the dialog exists so that the spin box has to show the stored 3 when it opens.
    GlobalSettings().AutoFillThreads = 3;
    TfmOptions dialog(roster);
    auto* threads = Child<QSpinBox>(&dialog, QStringLiteral("spnAutoFillThreads"));
    EXPECT_EQ(threads->value(), 3);
    // At 0 the spin box shows a caption instead of the number, filled in with the count that
    // AutoFillThreadsFor(0) resolves to on this machine.
    threads->setValue(0);
    EXPECT_EQ(threads->text(),
              QStringLiteral("One per processor core (%1)").arg(AutoFillThreadsFor(0)));
    threads->setValue(2);
    dialog.accept();
    EXPECT_EQ(GlobalSettings().AutoFillThreads, 2);
    TGlobalSettings reread;
    reread.Load();
    EXPECT_EQ(reread.AutoFillThreads, 2);
    // The raw user settings file must hold the key, which shows that the value is kept per
    // machine.
    const QString ini = QString::fromUtf8(ReadAll(config.UserDir() + "/Kestrova.ini"));
    EXPECT_TRUE(ini.contains(QStringLiteral("AutoFillThreads=2"))) << ini.toStdString();
    // The roster's saved lines must not mention threads, so opening the same roster on another
    // machine does not carry the count across.
    EXPECT_FALSE(roster.SaveLines().join(u'\n').contains(QStringLiteral("Threads")));
}

// The vacancy repair after Auto Fill's passes is on until the user turns it off, and the
// choice stays with the machine.
TEST_F(OptionsDialogTest, AutoFillRepairIsAMachineSettingOnByDefault) {
    // A default-constructed settings object already has repair on, so a new installation starts
    // with it enabled.
    EXPECT_TRUE(TGlobalSettings().AutoFillRepair);
    TfmOptions dialog(roster);
    auto* repair = Child<QCheckBox>(&dialog, QStringLiteral("chkAutoFillRepair"));
    EXPECT_TRUE(repair->isChecked());
    repair->setChecked(false);
    dialog.accept();
    EXPECT_FALSE(GlobalSettings().AutoFillRepair);
    TGlobalSettings reread;
    reread.Load();
    EXPECT_FALSE(reread.AutoFillRepair);
    const QString ini = QString::fromUtf8(ReadAll(config.UserDir() + "/Kestrova.ini"));
    // The stored form of false in the user settings file is "F".
    EXPECT_TRUE(ini.contains(QStringLiteral("AutoFillRepair=F")))
        << ini.toStdString();
    // The repair choice must stay out of the roster's saved lines, in the same way as the thread
    // count.
    EXPECT_FALSE(roster.SaveLines().join(u'\n').contains(QStringLiteral("Repair")));
}

// Text that does not parse as a number leaves the earlier value in place instead of storing zero
// or a partial number, and an emptied file name falls back to the default.
TEST_F(OptionsDialogTest, NumbersThatDoNotConvertKeepTheirValue) {
    GlobalSettings().AutoSaveMinutes = 7;
    GlobalSettings().MailAccount.Port = 465;
    GlobalSettings().DefaultHourlyRate = 9.5;
    GlobalSettings().SMSHistoryFile = QStringLiteral("/tmp/sms.txt");
    // Set directly in hours, which the dialog shows in whatever unit it chooses; a "1x" typed over
    // it must still leave 6 hours.
    roster.EnforcedBreakHrs = 6;
    roster.BuildOptions.PreferencePower = 0.8;
    TfmOptions dialog(roster);
    // "1x" is given to integer and decimal fields alike, so neither kind of conversion may accept
    // the leading digit on its own.
    for (const char* control : {"edtAutoSaveMinutes", "edtPort", "edtDefaultHourlyRate",
                                "edtEnforcedBreak", "edtPreferencePower"})
        Child<QLineEdit>(&dialog, QString::fromLatin1(control))->setText(QStringLiteral("1x"));
    Child<QLineEdit>(&dialog, QStringLiteral("edtSMSHistoryFile"))->clear();
    dialog.accept();

    EXPECT_EQ(GlobalSettings().AutoSaveMinutes, 7);
    EXPECT_EQ(GlobalSettings().MailAccount.Port, 465);
    EXPECT_DOUBLE_EQ(GlobalSettings().DefaultHourlyRate, 9.5);
    EXPECT_DOUBLE_EQ(roster.EnforcedBreakHrs, 6);
    EXPECT_DOUBLE_EQ(roster.BuildOptions.PreferencePower, 0.8);
    // Comparing with a default-constructed object avoids writing the default file name into the
    // test.
    EXPECT_EQ(GlobalSettings().SMSHistoryFile, TGlobalSettings().SMSHistoryFile)
        << "an emptied file name goes back to the default";
}

// Each case types a number and a unit and checks the hours stored: 90 minutes give 1.5, 5 hours
// give 5, 2 days give 48, and 1 month gives 730.5, which equals a twelfth of 365.25 days at 24
// hours each.
TEST_F(OptionsDialogTest, EnforcedBreakUnits) {
    struct TCase {
        double number;
        const char* unit;
        double hours;
    };
    for (const TCase& c : {TCase{90, "Minutes", 1.5}, TCase{5, "Hours", 5}, TCase{2, "Days", 48},
                           TCase{1, "Months", 730.5}}) {
        // A new dialog for each case, on the same roster, so each case also overwrites the break
        // stored by the previous one.
        TfmOptions dialog(roster);
        Child<QLineEdit>(&dialog, QStringLiteral("edtEnforcedBreak"))
            ->setText(QString::number(c.number));
        Child<QComboBox>(&dialog, QStringLiteral("cmbEnforcedBreakUnit"))
            ->setCurrentText(QString::fromLatin1(c.unit));
        dialog.accept();
        EXPECT_DOUBLE_EQ(roster.EnforcedBreakHrs, c.hours) << c.unit;

        // Shown again in the unit it was entered in.
        TfmOptions again(roster);
        EXPECT_EQ(Child<QComboBox>(&again, QStringLiteral("cmbEnforcedBreakUnit"))->currentText(),
                  QString::fromLatin1(c.unit));
        EXPECT_EQ(Child<QLineEdit>(&again, QStringLiteral("edtEnforcedBreak"))->text(),
                  QString::number(c.number));
    }
}

// The first block sets a password that is confirmed; the second reopens the same roster, retypes a
// different confirmation and expects the password to be dropped.
TEST_F(OptionsDialogTest, EncryptionPasswordConfirmedByRetyping) {
    {
        TfmOptions dialog(roster);
        Child<QCheckBox>(&dialog, QStringLiteral("chkSaveEncrypted"))->setChecked(true);
        auto* password = Child<QLineEdit>(&dialog, QStringLiteral("edtSavePassword"));
        password->setText(QStringLiteral("s3cret"));
        // Queues the answer the confirmation prompt will receive; the prompt is triggered by
        // editingFinished on the password field, not by accept.
        ui.passwords.push_back(QStringLiteral("s3cret"));
        emit password->editingFinished();
        EXPECT_EQ(ui.passwordPrompts, QStringList{QStringLiteral("Re-enter password to confirm")});
        EXPECT_EQ(ui.ShownTexts(), QStringList{QStringLiteral("Encryption password is now set.")});
        dialog.accept();
        EXPECT_EQ(roster.SavePassword, QStringLiteral("s3cret"));
        // A single prompt after accept shows that accept does not confirm again a password already
        // confirmed through editingFinished.
        EXPECT_EQ(ui.passwordPrompts.size(), 1) << "a confirmed password is not asked again";
    }
    // Clears the messages from the first block so that ShownTexts() below sees only the second
    // block's messages.
    ui.shown.clear();
    {
        TfmOptions dialog(roster);
        auto* box = Child<QCheckBox>(&dialog, QStringLiteral("chkSaveEncrypted"));
        auto* password = Child<QLineEdit>(&dialog, QStringLiteral("edtSavePassword"));
        // The box starts ticked because the first block stored a password on this roster.
        EXPECT_TRUE(box->isChecked());
        password->setText(QStringLiteral("changed"));
        // The queued confirmation differs from the typed text, which makes the retyped password
        // fail to match.
        ui.passwords.push_back(QStringLiteral("chnaged"));
        emit password->editingFinished();
        EXPECT_EQ(ui.ShownTexts(), QStringList{QStringLiteral("Encryption password not set.")});
        // A failed confirmation empties the field and unticks the box, so accepting afterwards
        // stores no password at all.
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_FALSE(box->isChecked());
        dialog.accept();
        EXPECT_TRUE(roster.SavePassword.isEmpty());
    }
}

// A password typed but never confirmed is checked when OK is pressed, and a cancelled prompt keeps
// the dialog from closing.
TEST_F(OptionsDialogTest, UnconfirmedPasswordIsCheckedOnOk) {
    TfmOptions dialog(roster);
    Child<QCheckBox>(&dialog, QStringLiteral("chkSaveEncrypted"))->setChecked(true);
    Child<QLineEdit>(&dialog, QStringLiteral("edtSavePassword"))->setText(QStringLiteral("abc"));
    // std::nullopt stands for the user cancelling the confirmation prompt.
    ui.passwords.push_back(std::nullopt);
    dialog.accept();
    EXPECT_EQ(ui.ShownTexts(), QStringList{QStringLiteral("Encryption password not set.")});
    // accept() leaves the result at Rejected here, which the test takes as the dialog staying open
    // with nothing stored.
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "the dialog stays open";
    EXPECT_TRUE(roster.SavePassword.isEmpty());
}

// Activities are edited as one name per line; names that stay keep their objects and their
// occupants, and a removed name leaves its occupants with no activity.
TEST_F(OptionsDialogTest, ActivitiesFollowTheLinesAndLeaveOccupants) {
    TFabricateOptions options;
    options.People = 20;
    options.Roles = 2;
    options.Weeks = 2;
    options.EventsPerWeek = 1;
    // Fabricates a small roster and fills it so that there are occupants to hold activities.
    FabricateRoster(roster, options);
    roster.Activities->Clear();
    // AddItem(0) is called for each name, so the list ends up as Usher then Greeter, the order the
    // memo is expected to show.
    for (const char* name : {"Usher", "Greeter"})
        roster.Activities->AddItem(0)->SetName(QString::fromLatin1(name));
    TAutoFill(roster).Run(true);
    std::vector<TOccupant*> occupants;
    for (TRole* role : roster.Roles->Items())
        for (TTimeSlot* slot : role->TimeSlots->Items())
            for (const auto& oc : slot->Occupants)
                occupants.push_back(oc.get());
    // At least two occupants are needed: one on the activity that will be deleted and one on the
    // activity that is kept.
    ASSERT_GE(occupants.size(), 2u);
    TActivity* greeter = roster.Activities->FindName(QStringLiteral("Greeter"));
    occupants[0]->Activity = roster.Activities->FindName(QStringLiteral("Usher"));
    occupants[1]->Activity = greeter;

    TfmOptions dialog(roster);
    auto* lines = Child<QPlainTextEdit>(&dialog, QStringLiteral("memActivities"));
    EXPECT_EQ(lines->toPlainText(), QStringLiteral("Usher\nGreeter"));
    // Replaces Usher with Collector and keeps Greeter; the blank line and the trailing newline
    // must not create empty activities.
    lines->setPlainText(QStringLiteral("Collector\n\nGreeter\n"));
    dialog.accept();

    ASSERT_EQ(roster.Activities->Count(), 2);
    EXPECT_EQ(roster.Activities->At(0)->Name(), QStringLiteral("Collector"));
    // Greeter has to be the same object, not a new one with the same name, or occupants holding it
    // would be left pointing at a deleted activity.
    EXPECT_EQ(roster.Activities->At(1), greeter);
    EXPECT_EQ(occupants[0]->Activity, nullptr);
    EXPECT_EQ(occupants[1]->Activity, greeter);
    // Occupants keep their activity by identifier in the file: a new one needs its own.
    EXPECT_GT(roster.Activities->At(0)->IDX, 0);
    EXPECT_NE(roster.Activities->At(0)->IDX, greeter->IDX);
}

// ShowOptionsDialog runs the dialog modally and blocks, so the checks run from a zero-delay timer
// that fires inside the dialog's own event loop.
TEST_F(OptionsDialogTest, OpensOnTheChosenPageAndCancelStoresNothing) {
    GlobalSettings().AutoSave = false;
    QString shownPage;
    // The timer is queued before the blocking call; by the time it fires the dialog is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfmOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownPage = dialog->CurrentPage();
        Child<QCheckBox>(dialog, QStringLiteral("chkAutoSave"))->setChecked(true);
        // Ticks Auto Save and then cancels, so the flag left false below shows that reject stores
        // nothing.
        dialog->reject();
    });
    // A cancelled dialog makes ShowOptionsDialog return false; the page name given here must be
    // the page that is shown first.
    EXPECT_FALSE(ShowOptionsDialog(nullptr, roster, QStringLiteral("Auto Fill")));
    EXPECT_EQ(shownPage, QStringLiteral("Auto Fill"));
    EXPECT_FALSE(GlobalSettings().AutoSave);
}

// The reset button must set a stored update counter back to "0" and tell the user.
TEST_F(OptionsDialogTest, ResetClearsTheUpdateCounters) {
    {
        // Writes a nonzero counter in its own scope so that the file is written and the object
        // released before the dialog reads it.
        TIniFile ini(TolvarSettingsFile());
        ini.WriteString(QStringLiteral("Update"), QStringLiteral("Counter3"), QStringLiteral("4"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    TfmOptions dialog(roster);
    // A real mouse click on the button, so the button's wiring to the reset is tested, not only
    // the reset itself.
    QTest::mouseClick(Child<QPushButton>(&dialog, QStringLiteral("btnResetUpdates")),
                      Qt::LeftButton);
    EXPECT_EQ(ui.ShownTexts(),
              QStringList{QStringLiteral("All AutoUpdate flags have been reset!")});
    // Reread from the file through a new TIniFile, which shows that the reset reached the file and
    // not only an object in memory.
    EXPECT_EQ(TIniFile(TolvarSettingsFile())
                  .ReadString(QStringLiteral("Update"), QStringLiteral("Counter3"), QString()),
              QStringLiteral("0"));
}


// The Email page's test message and Verify run against a stand-in mail program and a real
// SMTP server on this machine.
class EmailPageTest : public OptionsDialogTest {
protected:
    // Runs the base SetUp first so that settings are copied and the interaction installed before
    // the mail folder setting is changed.
    void SetUp() override {
        OptionsDialogTest::SetUp();
        // Nothing else on the Email page can be tested if the fake mail program could not be
        // prepared.
        ASSERT_TRUE(mailProgram.Valid());
        // Puts the mail folder under the fake program's folder, so sending mail through the user's
        // program stays inside the test's own files.
        GlobalSettings().MailAccount.EmailFolder = mailProgram.Folder() + QStringLiteral("/mail");
    }
    TFakeMailProgram mailProgram;
};

// Checks that a test message needs a name, an address and a host, that a failed send by the user's
// mail program is reported without storing anything, and that success is reported only after a
// real send.
TEST_F(EmailPageTest, TestMessageNeedsItsFieldsAndSaysSentOnlyAfterASend) {
    TfmOptions dialog(roster);
    ASSERT_TRUE(dialog.SelectPage(QStringLiteral("Email")));
    auto* protocol = Child<QComboBox>(&dialog, QStringLiteral("cmbMailProtocol"));
    auto* name = Child<QLineEdit>(&dialog, QStringLiteral("edtAdminName"));
    auto* address = Child<QLineEdit>(&dialog, QStringLiteral("edtEmailAddress"));
    auto* host = Child<QLineEdit>(&dialog, QStringLiteral("edtHostName"));
    // Position 1 of the protocol list is the one on which a missing host name is reported.
    protocol->setCurrentIndex(1);
    name->clear();
    address->clear();
    host->clear();

    // Each row leaves exactly one field empty, so each expected error can come only from that
    // field's check.
    const struct {
        QString name, address, host, error;
    } missing[] = {
        {QString(), QStringLiteral("admin@example.org"), QStringLiteral("127.0.0.1"), QStringLiteral("Admin name is missing")},
        {QStringLiteral("Admin"), QString(), QStringLiteral("127.0.0.1"), QStringLiteral("Email address is missing")},
        {QStringLiteral("Admin"), QStringLiteral("admin@example.org"), QString(), QStringLiteral("Host Name is missing")},
    };
    for (const auto& c : missing) {
        name->setText(c.name);
        address->setText(c.address);
        host->setText(c.host);
        EXPECT_FALSE(dialog.SendTestEmail());
        ASSERT_FALSE(ui.shown.empty());
        // Only the newest message is compared, because the earlier rows' messages stay in
        // ui.shown.
        EXPECT_EQ(ui.shown.back().text, c.error);
    }

    // The user's mail program: a failure is named and keeps the dialog and the stored account.
    protocol->setCurrentIndex(0);
    name->setText(QStringLiteral("Admin"));
    address->setText(QStringLiteral("admin@example.org"));
    // A nonzero exit code makes the send fail.
    mailProgram.ExitWith(4);
    EXPECT_FALSE(dialog.SendTestEmail());
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("could not be sent")))
        << ui.shown.back().text.toStdString();
    // After a failed send, the typed address has not been copied into the stored mail account.
    EXPECT_NE(GlobalSettings().MailAccount.Address, QStringLiteral("admin@example.org"));
    // The success message must not have appeared at any point, not even before the failure
    // message.
    for (const auto& shown : ui.shown)
        EXPECT_FALSE(shown.text.startsWith(QStringLiteral("Test Message sent to: ")));

    mailProgram.ExitWith(0);
    ASSERT_TRUE(dialog.SendTestEmail());
    EXPECT_EQ(ui.shown.back().text, QStringLiteral("Test Message sent to: Admin<admin@example.org>"));
    // A successful test send accepts the dialog, which stores the account; the stored protocol is
    // 0 below.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // QStringList::value returns an empty string for a missing position, so a short argument list
    // fails the comparisons instead of reading out of range.
    const QStringList args = mailProgram.Args();
    EXPECT_EQ(args.value(2), QStringLiteral("Kestrova TEST EMAIL"));
    EXPECT_EQ(args.value(4), QStringLiteral("This is a Kestrova TEST EMAIL."));
    EXPECT_EQ(args.value(5), QStringLiteral("admin@example.org"));
    EXPECT_EQ(GlobalSettings().MailAccount.Protocol, 0);
}

// Verify logs in to a local SMTP server that accepts only one user name and password; a wrong
// password leaves the address unverified, and changing the address drops the verified mark.
TEST_F(EmailPageTest, VerifyLogsInToTheServerAndMarksTheAddress) {
    const QStringList login{QStringLiteral("coord"), QStringLiteral("s3cret")};
    // A server started with login checking and the expected credentials; a port above zero shows
    // that it is listening.
    TSmtpServer server(QStringLiteral("auth"), QString(), login);
    ASSERT_GT(server.Port, 0);
    TfmOptions dialog(roster);
    Child<QComboBox>(&dialog, QStringLiteral("cmbMailProtocol"))->setCurrentIndex(1);
    Child<QLineEdit>(&dialog, QStringLiteral("edtEmailAddress"))->setText(QStringLiteral("coord@example.org"));
    Child<QLineEdit>(&dialog, QStringLiteral("edtHostName"))->setText(QStringLiteral("127.0.0.1"));
    Child<QLineEdit>(&dialog, QStringLiteral("edtPort"))->setText(QString::number(server.Port));
    // A short timeout keeps a failed login from holding up the test.
    Child<QLineEdit>(&dialog, QStringLiteral("edtTimeout"))->setText(QStringLiteral("5"));
    // amPlain is used as a list position, as with the other authentication choices.
    Child<QComboBox>(&dialog, QStringLiteral("cmbAuthentication"))->setCurrentIndex(amPlain);
    Child<QLineEdit>(&dialog, QStringLiteral("edtUserID"))->setText(login[0]);
    auto* password = Child<QLineEdit>(&dialog, QStringLiteral("edtMailPassword"));
    auto* verify = Child<QPushButton>(&dialog, QStringLiteral("btnVerify"));
    auto* label = Child<QLabel>(&dialog, QStringLiteral("lblVerified"));
    EXPECT_EQ(label->text(), QStringLiteral("NOT verified"));
    EXPECT_TRUE(verify->isEnabled());

    password->setText(QStringLiteral("wrong"));
    // The wrong password is refused; the message names the host and port, and the label keeps
    // saying "NOT verified".
    EXPECT_FALSE(dialog.VerifyAccount());
    EXPECT_TRUE(ui.shown.back().text.startsWith(QStringLiteral("The mail server 127.0.0.1 port ")))
        << ui.shown.back().text.toStdString();
    EXPECT_EQ(label->text(), QStringLiteral("NOT verified"));

    password->setText(login[1]);
    ASSERT_TRUE(dialog.VerifyAccount()) << ui.shown.back().text.toStdString();
    EXPECT_EQ(label->text(), QStringLiteral("Verified"));
    // After a successful verify the button is disabled, and the server having received no message
    // shows that verify only logs in.
    EXPECT_FALSE(verify->isEnabled());
    EXPECT_TRUE(server.Received().isEmpty());
    // Another address is not verified by this one's check.
    Child<QLineEdit>(&dialog, QStringLiteral("edtEmailAddress"))->setText(QStringLiteral("other@example.org"));
    // Editing the address resets the label, so the verified mark always belongs to the address
    // that was checked.
    EXPECT_EQ(label->text(), QStringLiteral("NOT verified"));
}

// The SES host, logon and support address are saved, the host with its surrounding spaces trimmed,
// while the SES password must not appear in the user configuration file.
TEST_F(EmailPageTest, SesAccountAndSupportAddressAreStoredButThePasswordIsNotWrittenToTheFile) {
    {
        TfmOptions dialog(roster);
        Child<QComboBox>(&dialog, QStringLiteral("cmbMailProtocol"))->setCurrentIndex(2);
        Child<QLineEdit>(&dialog, QStringLiteral("edtSESHost"))->setText(QStringLiteral(" email-smtp.example.invalid "));
        Child<QLineEdit>(&dialog, QStringLiteral("edtSESUser"))->setText(QStringLiteral("AKIDEXAMPLE"));
        Child<QLineEdit>(&dialog, QStringLiteral("edtSESPassword"))->setText(QStringLiteral("ses-secret-value"));
        Child<QLineEdit>(&dialog, QStringLiteral("edtSupportAddress"))->setText(QStringLiteral("help@example.org"));
        // Answers the question about keeping passwords in the file with no; with that answer the
        // secret must not be written.
        ui.answers.push_back(mrNo); // no keyring here: do not keep passwords in the file
        dialog.accept();
    }
    // Loads the relay settings again from disk, so the checks read what accept wrote and not what
    // is still held in memory.
    LoadRelaySettings();
    EXPECT_EQ(RelaySettings().SESHost, QStringLiteral("email-smtp.example.invalid"));
    EXPECT_EQ(RelaySettings().SESLogon, QStringLiteral("AKIDEXAMPLE"));
    EXPECT_EQ(RelaySettings().SupportAddress, QStringLiteral("help@example.org"));
    const QString file = ConfigFiles().UserConfigFile();
    // The logon written in the file shows that this is the file that was saved, which gives the
    // missing password below its meaning.
    EXPECT_TRUE(ReadAll(file).contains("AKIDEXAMPLE"));
    EXPECT_FALSE(ReadAll(file).contains("ses-secret-value"));
    // The relay settings are global and the fixture does not restore them, so they are reset here
    // before the next test.
    RelaySettings() = TRelaySettings();
}

} // namespace
