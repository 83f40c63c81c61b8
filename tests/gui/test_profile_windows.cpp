/*
 * Tests the round trip of a personal profile between a coordinator's main window and the person's
 * profile manager. SavePPMFile writes Ann's .kvp, TfmProfileManager opens, edits and saves or
 * sends it, and TfmProfileUpdates lists the returned files, shows a field comparison and processes
 * them into the roster, saving it and removing the file. The fixture builds a roster with two
 * patterns, a household, a role and edit rights, saves it in a temporary folder and writes Ann's
 * profile. Helpers read the dialog's grids as pipe-joined rows, and SavedMobile reloads the saved
 * roster to show that processing reached the disk.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/people_panel.h"
#include "app/gui/roster_view.h"
#include "app/gui/profile_manager.h"
#include "app/gui/profile_updates.h"
#include "document/ftp_client.h"
#include "document/personal_profile.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A coordinator's window holding Ann (with a household) in the Reader role for Mass and
// Vespers, saved in its own folder; Ann's profile written to the profile folder, as she
// would get it.
class ProfileWindows : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // The share settings are global; they are kept here and put back in TearDown because some
    // tests replace them.
    TWebShare savedShare = GlobalSettings().WebShare;
    std::unique_ptr<TMainWindow> window;
    // Raw pointers into the window's roster, valid while window lives.
    TPerson* ann = nullptr;
    TPerson* home = nullptr;
    TRole* reader = nullptr;
    TDatePattern* mass = nullptr;
    TDatePattern* vespers = nullptr;
    TRoleMember* atVespers = nullptr;
    QString rosterFile;
    QString profile;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Removes profiles left by earlier tests, so the updates dialog lists only what this test
        // writes.
        QDir(ProfileFolder()).removeRecursively();
        TCommandLine commandLine;
        // Beta makes the profile commands visible, as the command test checks for each mode.
        commandLine.Beta = true;
        window = std::make_unique<TMainWindow>(commandLine);
        GlobalSettings().BackupReminder = false;
        TRoster& roster = window->Roster();
        // Item ids: Mass 1, Vespers 2, household 3, Ann 1, Reader 1. SavedMobile finds Ann by
        // index 1, and the write-profile test expects IDX 1.
        mass = roster.Patterns->AddItem(1);
        mass->SetName("Mass");
        vespers = roster.Patterns->AddItem(2);
        vespers->SetName("Vespers");
        home = roster.Personnel->AddItem(3);
        home->SetNames("Smith", "Home", QString());
        // Making this entry a household gives Ann household fields and household absences in the
        // manager.
        home->PersonType = ptHousehold;
        ann = roster.Personnel->AddItem(1);
        ann->SetNames("Smith", "Ann", QString());
        ann->SetHousehold(home);
        ann->Phone.Mobile = "0400 111 222";
        ann->Email = "ann@old.example";
        // Ann takes part in Mass as an event; Vespers starts unchecked in her event list.
        ann->AddEvent(mass, epMedium);
        reader = roster.Roles->AddItem(1);
        reader->SetName("Reader");
        reader->AddMember(ann, mass);
        // Kept so the edit test can check that unchecking "Reader (Vespers)" disables this
        // membership.
        atVespers = reader->AddMember(ann, vespers);
        // Ann may edit all five sections; the edit-rights test narrows them.
        roster.PPMCanEditSettings = {pmBiographical, pmAbsences, pmRoles, pmEvents, pmNotes};
        QDir().mkpath(dir.filePath("club"));
        rosterFile = dir.filePath("club/club.ros");
        // SaveAs gives the controller a file, so saves made while processing go to rosterFile.
        ASSERT_TRUE(window->Controller().SaveAs(rosterFile));
        // Named "Family, Given.kvp" in the profile folder, which is where FindProfiles looks.
        profile = ProfileFolder() + "Smith, Ann.kvp";
        QString error;
        ASSERT_TRUE(SavePPMFile(roster, *ann, profile, error)) << error.toStdString();
    }
    void TearDown() override {
        // The share client is reset before the window goes, and the share settings are put back
        // last.
        WebShareClient().reset();
        window.reset();
        GlobalSettings().WebShare = savedShare;
    }

    // Ann edits her profile in the profile manager and saves it.
    void AnnEdits(const std::function<void(TfmProfileManager&)>& edit, bool send = false) {
        // A new manager for each call opens whatever path profile holds, so a test reassigns
        // profile to edit another person's file. The ASSERT leaves only this helper, not the test.
        TfmProfileManager manager;
        ASSERT_TRUE(manager.OpenProfile(profile)) << ui.ShownTexts().join('\n').toStdString();
        edit(manager);
        // The click is the save; with send it also tries the profile's return account.
        manager.findChild<QPushButton*>(send ? "btnSaveAndSend" : "btnSave")->click();
    }
    static void SetText(QWidget& w, const char* name, const QString& text) {
        // Fills a line edit when one has the name, otherwise the plain text edit of that name.
        if (auto* line = w.findChild<QLineEdit*>(name))
            line->setText(text);
        else
            w.findChild<QPlainTextEdit*>(name)->setPlainText(text);
    }

    std::unique_ptr<TfmProfileUpdates> Updates() {
        // Processing is wired to the window's FileSave, so it saves the coordinator's roster.
        // FindProfiles fills the file list before the test reads it.
        auto dialog = std::make_unique<TfmProfileUpdates>(
            window->Roster(), [this] { return window->FileSave(); }, window.get());
        dialog->FindProfiles();
        return dialog;
    }
    // The comparison as "field|old|new|status" lines.
    static QStringList Comparison(const TfmProfileUpdates& dialog) {
        // Joins the first four columns of each row, e.g. "Contacts: Mobile|0400 111 222|0400 999
        // 000|Changed".
        QStringList rows;
        QTableWidget* grid = dialog.Comparison();
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << grid->item(r, c)->text();
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList Listed(const TfmProfileUpdates& dialog) {
        // Column 0 is the file name and column 3 its status; an untouched listed file reads
        // "Smith, Ann.kvp|".
        QStringList rows;
        for (int r = 0; r < dialog.Files()->rowCount(); ++r)
            rows << dialog.Files()->item(r, 0)->text() + '|' + dialog.Files()->item(r, 3)->text();
        return rows;
    }
    static void Process(TfmProfileUpdates& dialog) {
        dialog.findChild<QPushButton*>("btnProcess")->click();
    }
    // The saved roster, read back as a second copy would.
    QString SavedMobile() {
        // CurrentRoster is put back after the copy's scope, so the coordinator's roster stays
        // current for the rest of the test.
        TRoster* coordinator = CurrentRoster;
        QString mobile;
        {
            // A worker copy read from disk, apart from the window's roster; Ann is found at index
            // 1.
            TRoster copy{TRoster::TWorkerCopy{}};
            EXPECT_TRUE(copy.Load(rosterFile, false));
            if (TPerson* p = copy.Personnel->FindIndex(1))
                mobile = p->Phone.Mobile;
        }
        CurrentRoster = coordinator;
        return mobile;
    }
};

} // namespace

TEST_F(ProfileWindows, AChangedPhoneIsShownAndProcessedOnceTheRosterIsSaved) {
    AnnEdits([](TfmProfileManager& m) {
        // The manager starts from the values saved in SetUp: Ann's name and her old mobile.
        EXPECT_EQ(m.findChild<QLabel*>("lblProfileFor")->text(), "Profile for: Ann Smith");
        EXPECT_EQ(m.findChild<QLineEdit*>("edtMobile")->text(), "0400 111 222");
        SetText(m, "edtMobile", "0400 999 000");
    });
    auto dialog = Updates();
    // One profile listed, with an empty status before processing.
    ASSERT_EQ(Listed(*dialog), QStringList{"Smith, Ann.kvp|"});
    const QStringList rows = Comparison(*dialog);
    EXPECT_TRUE(rows.contains("Contacts: Mobile|0400 111 222|0400 999 000|Changed"))
        << rows.join('\n').toStdString();
    // Unchanged fields are listed as well; Notes has empty values and the status " Unchanged ",
    // padded with spaces.
    EXPECT_TRUE(rows.contains("Notes||| Unchanged "))
        << rows.join('\n').toStdString();
    EXPECT_EQ(ann->Phone.Mobile, "0400 111 222") << "showing a profile applies nothing";

    // Processing applies the change, saves the roster (SavedMobile reads it from disk), deletes
    // the profile and drops its row.
    Process(*dialog);
    EXPECT_EQ(ann->Phone.Mobile, "0400 999 000");
    EXPECT_EQ(SavedMobile(), "0400 999 000");
    EXPECT_FALSE(QFile::exists(profile));
    EXPECT_TRUE(Listed(*dialog).isEmpty());
}

TEST_F(ProfileWindows, AConflictIsShownAndNeitherAppliedNorDeleted) {
    AnnEdits([](TfmProfileManager& m) {
        SetText(m, "edtEmail", "ann@person.example");
        SetText(m, "memNotes", "Evenings only");
    });
    ann->Email = "ann@coordinator.example";
    auto dialog = Updates();
    const QStringList rows = Comparison(*dialog);
    EXPECT_TRUE(rows.contains("Contacts: Email|ann@coordinator.example|ann@person.example|"
                              "Conflict: changed here too (was ann@old.example); not applied"))
        << rows.join('\n').toStdString();
    // The Notes change is applied and the conflicting Email is not; the file stays and its row
    // reads as shown.
    Process(*dialog);
    EXPECT_EQ(ann->Email, "ann@coordinator.example");
    EXPECT_EQ(ann->Notes, QStringList{"Evenings only"});
    EXPECT_TRUE(QFile::exists(profile)) << "Ann's side of the conflict exists only there";
    EXPECT_EQ(Listed(*dialog), QStringList{"Smith, Ann.kvp|Processed; conflicts not applied"});
}

TEST_F(ProfileWindows, TheReturnedFileStaysWhileTheRosterCannotBeSaved) {
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0400 999 000"); });
    // The roster's folder replaced by a plain file: no save can succeed, not even as root.
    const QString folder = dir.filePath("club");
    // Moved away rather than deleted, so it can be put back for the second pass.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath("club-away")));
    WriteAll(folder, "not a folder");
    auto dialog = Updates();
    // The change is applied in memory although the save fails: status "Applied, roster not saved",
    // the file kept and a message shown.
    Process(*dialog);
    EXPECT_TRUE(QFile::exists(profile));
    EXPECT_EQ(Listed(*dialog), QStringList{"Smith, Ann.kvp|Applied, roster not saved"});
    EXPECT_TRUE(ui.ShownTexts().join('\n').contains("could not be saved"));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(dir.filePath("club-away"), folder));
    // With the folder back, processing again saves the roster and removes the file.
    Process(*dialog);
    EXPECT_EQ(SavedMobile(), "0400 999 000");
    EXPECT_FALSE(QFile::exists(profile));
}

TEST_F(ProfileWindows, TheManagerSavesEditsThatReopeningShows) {
    AnnEdits([](TfmProfileManager& m) {
        // A second save of the same session must still mark Ann as the profile's owner.
        SetText(m, "edtTown", "Shelbyville");
        ASSERT_TRUE(m.Save());
        // A pasted line break would make the coordinator refuse the whole profile.
        SetText(m, "edtTown", "Spring\tfield");
        SetText(m, "edtHouseholdEmail", "home@new.example");
        SetText(m, "memNotes", "Line one\nLine two");
        // Two memberships, Mass then Vespers; unchecking row 1 drops Reader at Vespers.
        auto* roles = m.findChild<QListWidget*>("lstRoles");
        ASSERT_EQ(roles->count(), 2);
        EXPECT_EQ(roles->item(1)->text(), "Reader (Vespers)");
        roles->item(1)->setCheckState(Qt::Unchecked);
        // Checking Vespers adds it next to Mass, which is already checked.
        auto* events = m.findChild<QListWidget*>("lstEvents");
        for (int i = 0; i < events->count(); ++i)
            if (events->item(i)->text() == "Vespers")
                events->item(i)->setCheckState(Qt::Checked);
    });
    {
        TfmProfileManager again;
        ASSERT_TRUE(again.OpenProfile(profile));
        // The tab pasted into the town was saved as a space.
        EXPECT_EQ(again.findChild<QLineEdit*>("edtTown")->text(), "Spring field");
        EXPECT_EQ(again.findChild<QLineEdit*>("edtHouseholdEmail")->text(), "home@new.example");
        EXPECT_EQ(again.findChild<QPlainTextEdit*>("memNotes")->toPlainText(),
                  "Line one\nLine two");
        auto* roles = again.findChild<QListWidget*>("lstRoles");
        EXPECT_EQ(roles->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(roles->item(1)->checkState(), Qt::Unchecked);
        QStringList checked;
        auto* events = again.findChild<QListWidget*>("lstEvents");
        for (int i = 0; i < events->count(); ++i)
            if (events->item(i)->checkState() == Qt::Checked)
                checked << events->item(i)->text();
        EXPECT_EQ(checked, (QStringList{"Mass", "Vespers"}));
    }
    // What was saved is what comes back to the coordinator, field by field.
    auto dialog = Updates();
    // Processing splits the notes into one entry per line, disables atVespers and adds Vespers to
    // Ann's events.
    Process(*dialog);
    EXPECT_EQ(ann->Town, "Spring field");
    EXPECT_EQ(home->Email, "home@new.example");
    EXPECT_EQ(ann->Notes, (QStringList{"Line one", "Line two"}));
    EXPECT_FALSE(atVespers->Enabled);
    EXPECT_GE(ann->EventIndex(vespers), 0);
    EXPECT_FALSE(QFile::exists(profile));
}

TEST_F(ProfileWindows, SectionsOutsideTheEditRightsCannotBeChanged) {
    // Only notes may be edited; biographical data and notes may be viewed; roles may neither be
    // edited nor viewed.
    window->Roster().PPMCanEditSettings = {pmNotes};
    window->Roster().PPMCanViewSettings = {pmBiographical, pmNotes};
    QString error;
    // Written again so the profile carries the narrower rights.
    ASSERT_TRUE(SavePPMFile(window->Roster(), *ann, profile, error));
    TfmProfileManager m;
    ASSERT_TRUE(m.OpenProfile(profile));
    EXPECT_TRUE(m.findChild<QLineEdit*>("edtMobile")->isReadOnly());
    EXPECT_FALSE(m.findChild<QPlainTextEdit*>("memNotes")->isReadOnly());
    // The roles list's container is hidden because roles are not viewable.
    EXPECT_TRUE(m.findChild<QListWidget*>("lstRoles")->parentWidget()->isHidden());
}

TEST_F(ProfileWindows, SaveAndSendWithoutAReturnAccountKeepsTheEdit) {
    // Sending with no return account shows a message, but the save made before sending keeps the
    // note.
    AnnEdits([](TfmProfileManager& m) { SetText(m, "memNotes", "Kept"); }, true);
    EXPECT_TRUE(ui.ShownTexts().join('\n').contains("did not give it a return account"));
    TfmProfileManager again;
    ASSERT_TRUE(again.OpenProfile(profile));
    EXPECT_EQ(again.findChild<QPlainTextEdit*>("memNotes")->toPlainText(), "Kept");
}

// The whole round: the profile goes out with the upload-only return account, Ann sends it back
// through a real FTPS server, and the coordinator finds it on the share and processes it.
TEST_F(ProfileWindows, AProfileSentBackThroughTheShareIsFoundProcessedAndRemoved) {
    // Uploads to the FTPS server land in FtpShareFolder, which the test checks on disk.
    QDir().mkpath(FtpShareFolder());
    const TWebShare share = FtpsShare("Coordinator");
    // Saved under the return prefix, so a profile written afterwards carries this upload account.
    ASSERT_TRUE(share.Save(kProfileReturnPrefix));
    // The return account's password is kept in the keyring; the test sets it directly.
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), share.Password,
                              kProfileReturnPrefix + QStringLiteral("Password"));
    QString error;
    // Written after the account is saved, so that the profile carries it.
    ASSERT_TRUE(SavePPMFile(window->Roster(), *ann, profile, error));
    const QString sent = dir.filePath("Ann's copy.kvp");
    // Moved out of the profile folder, so only the share can bring it back to the coordinator.
    ASSERT_TRUE(QFile::rename(profile, sent));
    profile = sent;
    // Ann's own copy trusts the test's certificate authority; nothing else of her settings.
    GlobalSettings().WebShare = TWebShare();
    GlobalSettings().WebShare.CAFile = share.CAFile;
    // Save and send uploads the file under its own name.
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0411 000 111"); }, true);
    ASSERT_TRUE(QFile::exists(FtpShareFolder() + "/Ann's copy.kvp"))
        << ui.ShownTexts().join('\n').toStdString();

    // With the coordinator's settings pointing at the share, FindProfiles lists the file with a
    // "[WebShare] " prefix.
    GlobalSettings().WebShare = share;
    auto dialog = Updates();
    ASSERT_EQ(Listed(*dialog), QStringList{"[WebShare] Ann's copy.kvp|"});
    EXPECT_TRUE(Comparison(*dialog).contains("Contacts: Mobile|0400 111 222|0411 000 111|Changed"));
    Process(*dialog);
    EXPECT_EQ(SavedMobile(), "0411 000 111");
    // Processing also deletes the file on the share.
    EXPECT_FALSE(QFile::exists(FtpShareFolder() + "/Ann's copy.kvp"));
}

TEST_F(ProfileWindows, HostileNamesStayPlainTextAndOneFileName) {
    // A family name with quotes and a path in it, and a given name with HTML tags.
    ann->SetNames("Smith \"/../x\"", "<b>Ann</b>", QString());
    QString error;
    const QString hostile = PPMFilename(*ann);
    // Whatever the name holds, PPMFilename keeps the file directly in the profile folder.
    ASSERT_TRUE(QDir(QFileInfo(hostile).absolutePath()) == QDir(ProfileFolder())) << hostile.toStdString();
    ASSERT_TRUE(SavePPMFile(window->Roster(), *ann, hostile, error)) << error.toStdString();
    // Only the profile with this name remains, next to the non-profile file written below.
    QFile::remove(profile);
    profile = hostile;
    // Something that is no profile at all, under a name full of quotes.
    WriteAll(ProfileFolder() + "a \"b\" 'c'.kvp", "not a profile");
    const QString shownName = ann->PreferredName() + ' ' + ann->FamilyName();
    AnnEdits([&shownName](TfmProfileManager& m) {
        auto* label = m.findChild<QLabel*>("lblProfileFor");
        // Plain text format shows the tags as they are rather than as markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), "Profile for: " + shownName)
            << label->text().toStdString();
        SetText(m, "edtMobile", "0400 999 000");
    });
    auto dialog = Updates();
    // Two rows: the damaged file and Ann's.
    ASSERT_EQ(dialog->Files()->rowCount(), 2);
    // The damaged one is compared to nothing and processing it removes nothing.
    int damaged = Listed(*dialog).indexOf("a \"b\" 'c'.kvp|");
    ASSERT_GE(damaged, 0);
    // Selecting the damaged row shows no comparison rows and fills the error label.
    dialog->Files()->setCurrentCell(damaged, 0);
    EXPECT_EQ(dialog->Comparison()->rowCount(), 0);
    EXPECT_FALSE(dialog->findChild<QLabel*>("lblCompareError")->text().isEmpty());
    dialog->Files()->selectRow(damaged);
    Process(*dialog);
    EXPECT_TRUE(QFile::exists(ProfileFolder() + "a \"b\" 'c'.kvp"));

    // Ann's row is found by name rather than by position: it is the one not starting with "a \"".
    dialog->Files()->clearSelection();
    int annRow = -1;
    for (int r = 0; r < dialog->Files()->rowCount(); ++r)
        if (!dialog->Files()->item(r, 0)->text().startsWith("a \""))
            annRow = r;
    ASSERT_GE(annRow, 0) << Listed(*dialog).join('\n').toStdString();
    dialog->Files()->setCurrentCell(annRow, 0);
    dialog->Files()->selectRow(annRow);
    Process(*dialog);
    EXPECT_EQ(ann->Phone.Mobile, "0400 999 000") << ui.ShownTexts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(hostile));

    // "Delete Seleted" asks first; No keeps the file, Yes removes it.
    dialog->Files()->selectRow(0);
    // answers holds the reply to the next question asked.
    ui.answers = {mrNo};
    dialog->findChild<QPushButton*>("btnDelete")->click();
    EXPECT_TRUE(QFile::exists(ProfileFolder() + "a \"b\" 'c'.kvp"));
    EXPECT_EQ(ui.shown.back().text, "Are you sure you want to remove this file?");
    ui.answers = {mrYes};
    dialog->findChild<QPushButton*>("btnDelete")->click();
    EXPECT_FALSE(QFile::exists(ProfileFolder() + "a \"b\" 'c'.kvp"))
        << ui.ShownTexts().join('\n').toStdString();
}

TEST_F(ProfileWindows, TheProfileCommandsShowOnlyWithDebugOrBeta) {
    // Mode 0 is plain, 1 Debug and 2 Beta; both actions must be visible in modes 1 and 2 only.
    for (int mode = 0; mode < 3; ++mode) {
        TCommandLine commandLine;
        commandLine.Debug = mode == 1;
        commandLine.Beta = mode == 2;
        TMainWindow w(commandLine);
        for (const char* name : {"actWriteProfile", "actFindProfileUpdates"})
            EXPECT_EQ(w.Action(name)->isVisible(), mode != 0) << name << " mode " << mode;
    }
}

TEST_F(ProfileWindows, AbsencesAddedAndDeletedInTheManagerComeBackToTheirOwners) {
    TDatePattern* away = ann->EnsureAbsences();
    // One ad hoc absence on 6 Jan 2030 before the profile is written, so the manager lists one
    // entry.
    TDateSpec* old = away->DateSpecs.AddItem(0);
    old->Interval = riAdhoc;
    old->StartingAt = Day(2030, 1, 6);
    QString error;
    ASSERT_TRUE(SavePPMFile(window->Roster(), *ann, profile, error));
    AnnEdits([](TfmProfileManager& m) {
        auto* list = m.findChild<QListWidget*>("lstAbsences");
        ASSERT_EQ(list->count(), 1);
        list->setCurrentRow(0);
        // Deleting the selected absence empties the list.
        m.findChild<QPushButton*>("btnDeleteAbsence")->click();
        EXPECT_EQ(list->count(), 0);
        std::vector<TPersonType> owners;
        // RuleEditor is called in place of the absence editor. It records whose absence is edited
        // and fills it in: Ann's on 3 Feb 2030 as an exclusion, the household's on 10 Feb.
        m.RuleEditor = [&owners](TDatePattern&, TDateSpec& spec, TPersonType owner) {
            owners.push_back(owner);
            spec.Interval = riAdhoc;
            spec.StartingAt = Day(2030, 2, owner == ptPerson ? 3 : 10);
            spec.Excluded = owner == ptPerson;
            return true;
        };
        m.findChild<QPushButton*>("btnAddAbsence")->click();
        ASSERT_EQ(list->count(), 1);
        // An excluded date is listed as "NOT absent on ...".
        EXPECT_TRUE(list->item(0)->text().startsWith("NOT absent on "))
            << list->item(0)->text().toStdString();
        m.findChild<QPushButton*>("btnAddHouseholdAbsence")->click();
        EXPECT_EQ(m.findChild<QListWidget*>("lstHouseholdAbsences")->count(), 1);
        EXPECT_EQ(owners, (std::vector<TPersonType>{ptPerson, ptHousehold}));
    });
    auto dialog = Updates();
    Process(*dialog);
    // Ann's old absence is gone and the new one has come back; the household gets its own absence
    // list.
    ASSERT_EQ(ann->MyAbsences->DateSpecs.Count(), 1);
    EXPECT_EQ(ann->MyAbsences->DateSpecs.At(0)->StartingAt, Day(2030, 2, 3));
    EXPECT_TRUE(ann->MyAbsences->DateSpecs.At(0)->Excluded);
    ASSERT_TRUE(home->MyAbsences);
    ASSERT_EQ(home->MyAbsences->DateSpecs.Count(), 1);
    EXPECT_EQ(home->MyAbsences->DateSpecs.At(0)->StartingAt, Day(2030, 2, 10));
}

TEST_F(ProfileWindows, TheManagerAsksForAProfileAndRefusesWhatIsNone) {
    TfmProfileManager m;
    QStringList asked;
    QString answer;
    m.AskOpenFileName = [&](const QString& caption, const QString& filter) {
        asked << caption << filter;
        return answer;
    };
    // An empty answer opens nothing and Save stays disabled.
    EXPECT_FALSE(m.AskAndOpen());
    EXPECT_EQ(asked, (QStringList{"Open Kestrova Profile", "Kestrova Personal Profile (*.kvp)"}));
    EXPECT_FALSE(m.findChild<QPushButton*>("btnSave")->isEnabled());
    // A roster is no profile: it has no owner to show.
    answer = rosterFile;
    // A roster file is refused with a message.
    EXPECT_FALSE(m.AskAndOpen());
    EXPECT_TRUE(ui.ShownTexts().join('\n').contains("not a personal profile"));
    EXPECT_EQ(CurrentRoster, &window->Roster()) << "the coordinator's roster is current again";
    answer = profile;
    EXPECT_TRUE(m.AskAndOpen());
    EXPECT_TRUE(m.findChild<QPushButton*>("btnSave")->isEnabled());
}

TEST_F(ProfileWindows, SaveAndSendToAShareThatCannotBeReachedKeepsTheSavedEdit) {
    TWebShare unreachable;
    unreachable.Enabled = true;
    unreachable.ServerName = "127.0.0.1";
    // A port nobody listens on: the profile folder's own free port is not needed, 1 is closed.
    unreachable.Port = 1;
    unreachable.Username = "ann";
    // Saved as the return account, so the profile written next would be sent there.
    ASSERT_TRUE(unreachable.Save(kProfileReturnPrefix));
    QString error;
    ASSERT_TRUE(SavePPMFile(window->Roster(), *ann, profile, error));
    AnnEdits([](TfmProfileManager& m) { SetText(m, "memNotes", "Still here"); }, true);
    // The connection failure shows a message, but the save done before sending stays.
    EXPECT_TRUE(ui.ShownTexts().join('\n').contains(
        "Unable to open FTP connection. Make sure your Internet connection is open."))
        << ui.ShownTexts().join('\n').toStdString();
    TfmProfileManager again;
    ASSERT_TRUE(again.OpenProfile(profile));
    EXPECT_EQ(again.findChild<QPlainTextEdit*>("memNotes")->toPlainText(), "Still here");
}

TEST_F(ProfileWindows, WriteProfileWritesTheSelectedPersonsProfile) {
    // The view shows the window's roster so the people panel can select Ann.
    window->View()->SetRoster(&window->Roster());
    window->View()->Refresh();
    ASSERT_TRUE(window->View()->PeoplePanel()->SelectPerson(ann));
    const QString out = dir.filePath("for ann.kvp");
    // saveNames answers the next save-file question with out.
    ui.saveNames = {out};
    window->Action("actWriteProfile")->trigger();
    TfmProfileManager m;
    ASSERT_TRUE(m.OpenProfile(out)) << ui.ShownTexts().join('\n').toStdString();
    EXPECT_EQ(m.findChild<QLabel*>("lblProfileFor")->text(), "Profile for: Ann Smith");
    // IDX 1 is Ann's id from SetUp.
    EXPECT_EQ(m.Profile().Person()->IDX, 1);
}

TEST_F(ProfileWindows, AFailedSaveInTheManagerKeepsTheOldFileAndTheEdit) {
    QDir().mkpath(dir.filePath("mine"));
    const QString mine = dir.filePath("mine/ann.kvp");
    // A copy in its own folder, so replacing that folder affects only this file.
    ASSERT_TRUE(QFile::copy(profile, mine));
    // The bytes before the failed save, to show that the failure leaves the file as it was.
    const QByteArray before = ReadAll(mine);
    TfmProfileManager m;
    ASSERT_TRUE(m.OpenProfile(mine));
    SetText(m, "memNotes", "Written once the folder is back");
    // The profile's folder replaced by a plain file: no write can succeed, not even as root.
    ASSERT_TRUE(QDir().rename(dir.filePath("mine"), dir.filePath("mine-away")));
    WriteAll(dir.filePath("mine"), "not a folder");
    // The save fails with "Unable to open file <path>", and the manager keeps the edit.
    EXPECT_FALSE(m.Save());
    EXPECT_TRUE(ui.ShownTexts().join('\n').contains("Unable to open file " + mine))
        << ui.ShownTexts().join('\n').toStdString();
    ASSERT_TRUE(QFile::remove(dir.filePath("mine")));
    ASSERT_TRUE(QDir().rename(dir.filePath("mine-away"), dir.filePath("mine")));
    EXPECT_EQ(ReadAll(mine), before);
    // The same manager saves the kept edit once the folder is back.
    EXPECT_TRUE(m.Save());
    TfmProfileManager again;
    ASSERT_TRUE(again.OpenProfile(mine));
    EXPECT_EQ(again.findChild<QPlainTextEdit*>("memNotes")->toPlainText(),
              "Written once the folder is back");
}

TEST_F(ProfileWindows, SeveralSelectedProfilesAreProcessedTogetherAndNotOnAReadOnlyRoster) {
    // Bob, id 2, is in the Reader role for Mass and gets his own profile.
    TPerson* bob = window->Roster().Personnel->AddItem(2);
    bob->SetNames("Jones", "Bob", QString());
    reader->AddMember(bob, mass);
    QString error;
    const QString bobs = ProfileFolder() + "Jones, Bob.kvp";
    ASSERT_TRUE(SavePPMFile(window->Roster(), *bob, bobs, error));
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0400 999 000"); });
    // AnnEdits opens whatever profile holds, so this edit goes to Bob's file.
    profile = bobs;
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtEmail", "bob@new.example"); });

    auto dialog = Updates();
    ASSERT_EQ(dialog->Files()->rowCount(), 2);
    dialog->Files()->selectAll();
    // No to the question about two files keeps both rows.
    ui.answers = {mrNo};
    dialog->findChild<QPushButton*>("btnDelete")->click();
    EXPECT_EQ(ui.shown.back().text, "Are you sure you want to remove these 2 files?");
    EXPECT_EQ(dialog->Files()->rowCount(), 2);

    // Read-only disables Process, and ProcessSelected returns false without applying anything.
    dialog->SetReadOnly(true);
    EXPECT_FALSE(dialog->findChild<QPushButton*>("btnProcess")->isEnabled());
    EXPECT_FALSE(dialog->ProcessSelected());
    EXPECT_EQ(bob->Email, "");
    dialog->SetReadOnly(false);

    dialog->Files()->selectAll();
    // Both selected rows are applied in one Process; then both files and both rows are gone.
    Process(*dialog);
    EXPECT_EQ(ann->Phone.Mobile, "0400 999 000");
    EXPECT_EQ(bob->Email, "bob@new.example");
    EXPECT_EQ(SavedMobile(), "0400 999 000");
    EXPECT_EQ(dialog->Files()->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(bobs));
    EXPECT_FALSE(QFile::exists(ProfileFolder() + "Smith, Ann.kvp"));
}

TEST_F(ProfileWindows, ClosingTheManagerAsksOnlyAboutEditsNotSaved) {
    {
        TfmProfileManager m;
        ASSERT_TRUE(m.OpenProfile(profile));
        m.show();
        // With no edits the window closes without any question.
        EXPECT_TRUE(m.close());
        EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
    }
    TfmProfileManager m;
    ASSERT_TRUE(m.OpenProfile(profile));
    m.show();
    SetText(m, "memNotes", "Kept on Yes");
    // Cancel keeps the window open; Yes then saves and closes.
    ui.answers = {mrCancel};
    EXPECT_FALSE(m.close());
    EXPECT_EQ(ui.shown.back().text, "Save changes to " + profile + "?");
    ui.answers = {mrYes};
    EXPECT_TRUE(m.close());
    TfmProfileManager again;
    ASSERT_TRUE(again.OpenProfile(profile));
    EXPECT_EQ(again.findChild<QPlainTextEdit*>("memNotes")->toPlainText(), "Kept on Yes");
}

TEST_F(ProfileWindows, FindProfileUpdatesProcessesIntoTheWindowsRosterAndSavesIt) {
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0400 999 000"); });
    int shown = 0;
    // The runner is called instead of showing the dialog and clicks Process once; it is cleared
    // afterwards so it does not stay set.
    SetProfileUpdatesRunner([&](TfmProfileUpdates& dialog) {
        ++shown;
        EXPECT_TRUE(dialog.findChild<QPushButton*>("btnProcess")->isEnabled());
        ASSERT_EQ(dialog.Files()->rowCount(), 1);
        dialog.findChild<QPushButton*>("btnProcess")->click();
    });
    window->Action("actFindProfileUpdates")->trigger();
    SetProfileUpdatesRunner({});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(SavedMobile(), "0400 999 000");
    EXPECT_FALSE(QFile::exists(profile));
}

TEST_F(ProfileWindows, ADamagedProfileIsNamedInItsRowNotByABoxEachTimeItIsSelected) {
    // 64 'x' bytes, which is no readable profile.
    WriteAll(ProfileFolder() + "broken.kvp", QByteArray(64, 'x'));
    auto dialog = Updates();
    ASSERT_EQ(dialog->Files()->rowCount(), 2);
    // The rows may come in either order; the other row is Ann's.
    const int broken = dialog->Files()->item(0, 0)->text() == "broken.kvp" ? 0 : 1;
    // Selecting the broken row twice must not show a box each time; the error goes into its status
    // cell and the compare label.
    for (int pass = 0; pass < 2; ++pass) {
        dialog->Files()->setCurrentCell(1 - broken, 0);
        dialog->Files()->setCurrentCell(broken, 0);
    }
    EXPECT_FALSE(ui.ShownTexts().join('\n').contains("Password invalid"))
        << ui.ShownTexts().join('\n').toStdString();
    const QString status = dialog->Files()->item(broken, 3)->text();
    EXPECT_TRUE(status.contains("broken.kvp") && status.contains("Password invalid or corrupted"))
        << status.toStdString();
    EXPECT_EQ(dialog->findChild<QLabel*>("lblCompareError")->text(), status);
    EXPECT_EQ(dialog->Files()->item(1 - broken, 3)->text(), "");
}

// The copy kept as a profile's base goes once its returned profile has gone, and only then.
TEST_F(ProfileWindows, AKeptCopyGoesWithItsReturnedProfileAndNeverBefore) {
    const auto bases = [] {
        // The kept base copies, sorted by name.
        return QDir(ProfileBaseFolder()).entryList({"*.kvp"}, QDir::Files, QDir::Name);
    };
    const QStringList annsBase = bases();
    // Writing Ann's profile in SetUp kept exactly one base copy.
    ASSERT_EQ(annsBase.size(), 1);
    // Bob's profile is out and never comes back: its copy must stay throughout.
    TPerson* bob = window->Roster().Personnel->AddItem(2);
    bob->SetNames("Jones", "Bob", QString());
    QString error;
    // Bob's profile is written outside the profile folder, so it is never listed, yet its base
    // copy is kept.
    ASSERT_TRUE(SavePPMFile(window->Roster(), *bob, dir.filePath("bob.kvp"), error));
    QStringList bobsBase = bases();
    bobsBase.removeAll(annsBase.first());
    ASSERT_EQ(bobsBase.size(), 1);

    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0400 999 000"); });
    // The same return twice (say, by mail and saved again): the copy is needed until both went.
    ASSERT_TRUE(QFile::copy(profile, ProfileFolder() + "Smith, Ann (again).kvp"));
    auto dialog = Updates();
    ASSERT_EQ(dialog->Files()->rowCount(), 2);
    // The second row is processed first; the base stays because the other row still needs it.
    dialog->Files()->setCurrentCell(1, 0);
    Process(*dialog);
    EXPECT_EQ(ann->Phone.Mobile, "0400 999 000");
    ASSERT_EQ(dialog->Files()->rowCount(), 1);
    EXPECT_TRUE(bases().contains(annsBase.first())) << "the other return still needs it";
    dialog->Files()->setCurrentCell(0, 0);
    Process(*dialog);
    EXPECT_EQ(dialog->Files()->rowCount(), 0) << Listed(*dialog).join('\n').toStdString()
                                              << ui.ShownTexts().join('\n').toStdString();
    // After both returns are processed only Bob's base remains.
    EXPECT_EQ(bases(), bobsBase);

    // A return turned down with "Delete Seleted" takes its copy with it.
    ASSERT_TRUE(SavePPMFile(window->Roster(), *ann, profile, error));
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0400 555 000"); });
    ASSERT_EQ(bases().size(), 2);
    dialog = Updates();
    // Yes to Delete removes the return and its base and applies nothing, so the mobile stays 0400
    // 999 000.
    ui.answers = {mrYes};
    dialog->findChild<QPushButton*>("btnDelete")->click();
    EXPECT_FALSE(QFile::exists(profile));
    EXPECT_EQ(bases(), bobsBase);
    EXPECT_EQ(ann->Phone.Mobile, "0400 999 000");
}

TEST_F(ProfileWindows, LinksAndFoldersInTheProfileFolderAreNotListed) {
    AnnEdits([](TfmProfileManager& m) { SetText(m, "edtMobile", "0400 999 000"); });
    const QString outside = dir.filePath("outside.kvp");
    // Ann's returned profile is moved out; the folder then holds only a file link, a folder link
    // and a real folder, all named *.kvp.
    ASSERT_TRUE(QFile::rename(profile, outside));
    ASSERT_TRUE(QFile::link(outside, ProfileFolder() + "link.kvp"));
    ASSERT_TRUE(QFile::link(ProfileBaseFolder(), ProfileFolder() + "bases.kvp"));
    ASSERT_TRUE(QDir().mkpath(ProfileFolder() + "folder.kvp"));
    auto dialog = Updates();
    // None of them is listed, and processing with everything selected applies nothing and leaves
    // the outside file.
    EXPECT_TRUE(Listed(*dialog).isEmpty()) << Listed(*dialog).join('\n').toStdString();
    dialog->Files()->selectAll();
    Process(*dialog);
    EXPECT_EQ(ann->Phone.Mobile, "0400 111 222");
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(ProfileWindows, StartedForTheManagerWithoutAProfileItAsksForOne) {
    struct TCase {
        QStringList args;
        bool manager;
        QString file;
    };
    // "/profile" in any case, or a .kvp name with any case of extension, selects the manager, and
    // a .kvp name is also the file to open; "/OPEN club.ros" opens a roster instead.
    const std::vector<TCase> cases = {
        {{"/profile"}, true, ""},
        {{"/PROFILE", "/BETA"}, true, ""},
        {{"Ann's.KVP"}, true, "Ann's.KVP"},
        {{"/OPEN", "club.ros"}, false, "club.ros"},
        {{}, false, ""},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = TCommandLine::Parse(c.args);
        EXPECT_EQ(line.ProfileManager(), c.manager) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.OpenFile, c.file) << c.args.join(' ').toStdString();
    }
    EXPECT_TRUE(TCommandLine::UsageText().contains("/PROFILE"));

    int asked = 0;
    QString answer;
    TfmProfileManager m;
    m.AskOpenFileName = [&](const QString& caption, const QString&) {
        ++asked;
        EXPECT_EQ(caption, "Open Kestrova Profile");
        return answer;
    };
    // Start with no file asks once, and an empty answer returns false.
    EXPECT_FALSE(m.Start(QString())) << "none picked: the program ends";
    EXPECT_EQ(asked, 1);
    answer = profile;
    ASSERT_TRUE(m.Start(QString()));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(m.findChild<QLabel*>("lblProfileFor")->text(), "Profile for: Ann Smith");

    TfmProfileManager named;
    named.AskOpenFileName = [&](const QString&, const QString&) {
        ++asked;
        return QString();
    };
    // A named profile opens directly, so asked stays at 2.
    EXPECT_TRUE(named.Start(profile));
    EXPECT_EQ(asked, 2) << "a named profile is opened without asking";
}
