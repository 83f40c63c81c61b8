/*
 * Tests the password, login and user-credentials dialogs, both shown directly and run through
 * their modal entry points. Modal runs are driven by TModalScript: a timer hands each newly active
 * modal dialog to the next scripted action, so the blocking call made by the test returns once
 * that action closes the dialog. The fixture lowers the password-hash iteration count, forgets any
 * login, and enables security on a cleared roster. AddUser gives each person credentials with
 * SysAdmin set and a password. TScriptedInteraction records the messages a dialog shows, so tests
 * can check their text and type.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/gui/branding.h"
#include "app/gui/credentials_dialog.h"
#include "app/gui/login_dialog.h"
#include "foundation/settings.h"
#include "tests/support/fake_mail_program.h"
#include "app/gui/password_dialog.h"
#include "document/credentials.h"
#include "document/password_hash.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "tests/support/test_support.h"

namespace {

// Searches all descendants by object name. When none is found it records a non-fatal failure
// naming the child and returns null.
template <class T> T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Acts on each modal dialog as it opens, in turn, while it lives; a dialog left without an
// action is cancelled so that a test can never hang.
class TModalScript {
public:
    // Must be built before the blocking call it serves. The timer polls every 10 ms, and the call
    // only returns after an action has closed its dialog.
    explicit TModalScript(std::vector<std::function<void(QDialog&)>> actions)
        : fActions(std::move(actions)) {
        fTimer.setInterval(10);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
        fTimer.start();
    }
    // Fails the test when fewer dialogs opened than actions were scripted, and reports how many
    // were left.
    ~TModalScript() { EXPECT_TRUE(fActions.empty()) << fActions.size() << " dialogs not shown"; }

private:
    // A dialog stays active across many ticks, so comparing with fLast gives each dialog exactly
    // one action. Ticks with no modal dialog do nothing.
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == fLast)
            return;
        fLast = dialog;
        // A dialog beyond the script is failed and rejected, so the call that opened it still
        // returns.
        if (fActions.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog->windowTitle().toStdString();
            dialog->reject();
            return;
        }
        // Actions are consumed from the front, so their order must match the order in which the
        // dialogs open.
        auto action = fActions.front();
        fActions.erase(fActions.begin());
        action(*dialog);
    }

    std::vector<std::function<void(QDialog&)>> fActions;
    QTimer fTimer;
    // QPointer turns null when the dialog is destroyed, so a later dialog created at the same
    // address is not mistaken for one already handled.
    QPointer<QDialog> fLast;
};

// item(row) is dereferenced, so row must exist in the list.
void CheckRow(QListWidget* list, int row, bool on) {
    list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
bool Checked(QListWidget* list, int row) {
    return list->item(row)->checkState() == Qt::Checked;
}

class SecurityDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A low iteration count keeps password hashing quick. TearDown passes 0 back, and both
        // SetUp and TearDown forget the login so it cannot leak between tests.
        SetPasswordHashIterations(1000);
        ForgetLogin();
        roster.Clear();
        roster.SecurityEnabled = true;
    }
    void TearDown() override {
        ForgetLogin();
        SetPasswordHashIterations(0);
    }

    // Every user made here is a SysAdmin. A password that SetPassword refuses is flagged without
    // stopping the test.
    TPerson* AddUser(int id, const QString& preferred, const QString& family,
                     const QString& password) {
        TPerson* person = roster.Personnel->AddItem(id);
        person->SetNames(family, preferred, QString());
        person->Credentials = std::make_unique<TCredentials>(person);
        person->Credentials->SysAdmin = true;
        EXPECT_TRUE(person->Credentials->SetPassword(password));
        return person;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
};

} // namespace

TEST(PasswordDialog, OkOnlyWithAPassword) {
    // With an empty title and prompt, the dialog falls back to the product name and the default
    // prompt checked below.
    TPasswordDialog dialog(nullptr, QString(), QString());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), ProductName());
    EXPECT_EQ(Child<QLabel>(dialog, "lblPrompt")->text(), QStringLiteral("Enter password:"));
    auto* box = Child<QLineEdit>(dialog, "edtPassword");
    auto* ok = Child<QPushButton>(dialog, "btnOK");
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(ok->isEnabled());

    // Two typed characters enable OK, and two backspaces that empty the box disable it again.
    QTest::keyClicks(box, QStringLiteral("s3"));
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    // Enter with an empty box does not close the dialog either.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(PasswordDialog, ReturnsTheTypedTextOrNothing) {
    {
        // Checks that the title and prompt passed to AskPasswordDialog reach the dialog, and that
        // the typed text comes back unchanged, including its space.
        TModalScript script({[](QDialog& d) {
            EXPECT_EQ(Child<QLabel>(d, "lblPrompt")->text(), QStringLiteral("Password for x.kve:"));
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Open"));
            QTest::keyClicks(Child<QLineEdit>(d, "edtPassword"), QStringLiteral("Pa ss"));
            QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton);
        }});
        EXPECT_EQ(AskPasswordDialog(nullptr, QStringLiteral("Open"),
                                    QStringLiteral("Password for x.kve:")),
                  std::optional<QString>(QStringLiteral("Pa ss")));
    }

    {
        // Cancel yields nullopt even though text was typed.
        TModalScript script({[](QDialog& d) {
            QTest::keyClicks(Child<QLineEdit>(d, "edtPassword"), QStringLiteral("typed"));
            QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
        }});
        EXPECT_EQ(AskPasswordDialog(nullptr, QString(), QString()), std::nullopt);
    }
}

TEST_F(SecurityDialogsTest, LoginDialogShowsItsChoices) {
    const QStringList users = {QStringLiteral("Ann Admin"), QStringLiteral("Bob Baker")};
    {
        // The index 1 preselects the second user. The two flags are both off here and both on
        // below, which is the difference between a disabled and an enabled Guest button and a
        // hidden and a visible retry notice.
        TLoginDialog dialog(nullptr, users, 1, false, false);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), ProductName() + QStringLiteral(" Login"));
        EXPECT_EQ(Child<QComboBox>(dialog, "cmbUser")->currentText(), users[1]);
        EXPECT_EQ(dialog.focusWidget(), Child<QLineEdit>(dialog, "edtPassword"));
        EXPECT_EQ(Child<QLineEdit>(dialog, "edtPassword")->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnGuest")->isEnabled());
        EXPECT_FALSE(Child<QLabel>(dialog, "lblRetry")->isVisible());
    }
    // Index -1 selects no user, which makes the Login click below fail with a message.
    TLoginDialog dialog(nullptr, users, -1, true, true);
    dialog.show();
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnGuest")->isEnabled());
    auto* retry = Child<QLabel>(dialog, "lblRetry");
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->text(), QStringLiteral("** Incorrect Password - Try again **"));

    // Login without a user keeps the dialog open.
    QTest::mouseClick(Child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
    // The message text is compared exactly as the dialog shows it.
    EXPECT_EQ(ui.ShownTexts(), QStringList{QStringLiteral("User no selected")});
    EXPECT_TRUE(dialog.isVisible());
    // Guest accepts the dialog and reports lcGuest as the choice.
    QTest::mouseClick(Child<QPushButton>(dialog, "btnGuest"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Choice(), TLoginDialog::lcGuest);
}

TEST_F(SecurityDialogsTest, LoginRetriesUntilThePasswordIsRight) {
    AddUser(1, QStringLiteral("Ann"), QStringLiteral("Admin"), QStringLiteral("right"));
    TPerson* bob = AddUser(2, QStringLiteral("Bob"), QStringLiteral("Baker"), QStringLiteral("b"));
    // Builds one scripted login attempt: it checks whether the retry notice is visible, picks the
    // second user (Bob), types the password and clicks Login.
    const auto attempt = [](const QString& password, bool retryShown) {
        return [password, retryShown](QDialog& d) {
            EXPECT_EQ(Child<QLabel>(d, "lblRetry")->isVisible(), retryShown);
            Child<QComboBox>(d, "cmbUser")->setCurrentIndex(1);
            QTest::keyClicks(Child<QLineEdit>(d, "edtPassword"), password);
            QTest::mouseClick(Child<QPushButton>(d, "btnLogin"), Qt::LeftButton);
        };
    };
    {
        // "B" is refused because it differs from "b" in case. A second login dialog then opens
        // with the retry notice shown, and "b" succeeds.
        TModalScript script(
            {attempt(QStringLiteral("B"), false), attempt(QStringLiteral("b"), true)});
        EXPECT_TRUE(RunLoginDialog(nullptr, roster));
    }
    EXPECT_EQ(CurrentLogin().Person, bob);

    {
        // Cancel makes RunLoginDialog return false and leaves no one logged in, as the check after
        // the block shows.
        TModalScript script({[](QDialog& d) {
            QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
        }});
        EXPECT_FALSE(RunLoginDialog(nullptr, roster));
    }
    EXPECT_EQ(CurrentLogin().Person, nullptr);
}

TEST_F(SecurityDialogsTest, ForgottenPasswordIsResetWithAMailedCode) {
    // Stands in for the mail program and keeps the arguments it was called with. Valid() must hold
    // before the reset can be sent.
    TFakeMailProgram mail;
    ASSERT_TRUE(mail.Valid());
    // Saved here and restored at the end of the test, because the test changes the global mail
    // account.
    const TMailAccount old = GlobalSettings().MailAccount;
    GlobalSettings().MailAccount.Protocol = 0;
    GlobalSettings().MailAccount.Address = QStringLiteral("office@example.org");
    AddUser(1, QStringLiteral("Ann"), QStringLiteral("Admin"), QStringLiteral("right"));
    TPerson* bob = AddUser(2, QStringLiteral("Bob"), QStringLiteral("Baker"), QStringLiteral("b"));
    // Bob's address must come out as the last mail argument.
    bob->Email = QStringLiteral("bob@example.org");

    {
        TModalScript script({[&](QDialog& d) {
            auto& login = static_cast<TLoginDialog&>(d);
            EXPECT_TRUE(Child<QPushButton>(d, "btnForgot")->isVisible());
            // With no user picked in the combo box yet, no reset is requested.
            EXPECT_FALSE(login.RequestReset()) << "no user chosen";
            Child<QComboBox>(d, "cmbUser")->setCurrentIndex(1);
            ASSERT_TRUE(login.RequestReset());
            EXPECT_EQ(mail.Args().last(), QStringLiteral("bob@example.org"));
            // Argument 4 holds the message body. It must not contain Bob's current password, and
            // the reset code is taken from it with the regular expression.
            EXPECT_FALSE(mail.Args().value(4).contains(QStringLiteral("b\n")));
            const QString code = QRegularExpression(QStringLiteral("reset code is: ([A-Z0-9]+)"))
                                     .match(mail.Args().value(4))
                                     .captured(1);
            // A new password that does not match its confirmation is refused, and the old password
            // still works.
            EXPECT_FALSE(login.ResetPassword(code, QStringLiteral("fresh"), QStringLiteral("fres")));
            EXPECT_TRUE(bob->Credentials->CheckPassword(QStringLiteral("b")));
            ASSERT_TRUE(login.ResetPassword(code, QStringLiteral("fresh"), QStringLiteral("fresh")));
            // Login is clicked with an empty password box, and the run still succeeds as Bob, so a
            // completed reset leaves the dialog able to log him in.
            QTest::mouseClick(Child<QPushButton>(d, "btnLogin"), Qt::LeftButton);
        }});
        EXPECT_TRUE(RunLoginDialog(nullptr, roster));
    }
    EXPECT_EQ(CurrentLogin().Person, bob);
    EXPECT_TRUE(bob->Credentials->CheckPassword(QStringLiteral("fresh")));
    EXPECT_FALSE(bob->Credentials->CheckPassword(QStringLiteral("b")));
    GlobalSettings().MailAccount = old;
}

TEST_F(SecurityDialogsTest, CredentialsListsAreCoupled) {
    // Two roles, and two date patterns of which one is a role pattern. The event lists hold a
    // single entry, "Mass", so role patterns are left out of them.
    TRole* readers = roster.Roles->AddItem(1);
    readers->SetName(QStringLiteral("Readers"));
    roster.Roles->AddItem(2)->SetName(QStringLiteral("Ushers"));
    roster.Patterns->AddItem(3)->SetName(QStringLiteral("Mass"));
    TDatePattern* rolePattern = roster.Patterns->AddItem(4);
    rolePattern->SetName(QStringLiteral("Role pattern"));
    rolePattern->IsRolePattern = true;
    // Default credentials have no person, so the username box shows "<Guest>" read-only.
    TCredentials credentials;

    TCredentialsDialog dialog(nullptr, roster, credentials);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("User Credentials"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtUsername")->text(), QStringLiteral("<Guest>"));
    EXPECT_TRUE(Child<QLineEdit>(dialog, "edtUsername")->isReadOnly());
    auto* viewRoles = Child<QListWidget>(dialog, "lstViewRoles");
    auto* editRoles = Child<QListWidget>(dialog, "lstEditRoles");
    auto* viewEvents = Child<QListWidget>(dialog, "lstViewEvents");
    auto* editEvents = Child<QListWidget>(dialog, "lstEditEvents");
    EXPECT_EQ(viewRoles->count(), 2);
    ASSERT_EQ(viewEvents->count(), 1);
    EXPECT_EQ(editEvents->item(0)->text(), QStringLiteral("Mass"));

    // The coupling runs one way each direction: ticking an edit entry ticks its view entry,
    // unticking a view entry unticks its edit entry, and ticking a view entry alone leaves the
    // edit entry unticked.
    CheckRow(editRoles, 1, true);
    EXPECT_TRUE(Checked(viewRoles, 1));
    EXPECT_FALSE(Checked(viewRoles, 0));
    CheckRow(viewRoles, 0, true);
    EXPECT_FALSE(Checked(editRoles, 0));
    CheckRow(viewRoles, 1, false);
    EXPECT_FALSE(Checked(editRoles, 1));
    CheckRow(editEvents, 0, true);
    EXPECT_TRUE(Checked(viewEvents, 0));
    CheckRow(viewEvents, 0, false);
    EXPECT_FALSE(Checked(editEvents, 0));
    // Unticking an editable entry leaves the view entry alone.
    CheckRow(editRoles, 0, true);
    CheckRow(editRoles, 0, false);
    EXPECT_TRUE(Checked(viewRoles, 0));

    // Traced from the ticks above, only Readers is left viewable, no role is editable, and no
    // event is ticked, which is what Save writes into the credentials.
    QTest::mouseClick(Child<QPushButton>(dialog, "btnSave"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(credentials.ViewRoles, std::vector<TRole*>{readers});
    EXPECT_TRUE(credentials.EditRoles.empty());
    EXPECT_TRUE(credentials.ViewEvents.empty());
}

TEST_F(SecurityDialogsTest, CredentialsPasswordMustBeConfirmedAndEmptyBoxesKeepIt) {
    TPerson* ann =
        AddUser(1, QStringLiteral("Ann"), QStringLiteral("Admin"), QStringLiteral("old"));
    TRole* readers = roster.Roles->AddItem(5);
    readers->SetName(QStringLiteral("Readers"));
    // The dialog edits these credentials in place, so the checks after it read Ann's own object.
    TCredentials& c = *ann->Credentials;
    c.ViewRoles = {readers};
    c.Readonly = true;

    {
        TCredentialsDialog dialog(nullptr, roster, c);
        dialog.show();
        EXPECT_TRUE(Checked(Child<QListWidget>(dialog, "lstViewRoles"), 0));
        EXPECT_TRUE(Child<QCheckBox>(dialog, "chkSysAdmin")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "chkReadonly")->isChecked());
        auto* password = Child<QLineEdit>(dialog, "edtPassword");
        auto* retype = Child<QLineEdit>(dialog, "edtRetype");
        EXPECT_EQ(retype->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, QStringLiteral("new"));
        // "new" against "New" fails the confirmation. The result is one error message, both boxes
        // emptied, the dialog left open, and the old password kept.
        QTest::keyClicks(retype, QStringLiteral("New"));
        QTest::mouseClick(Child<QPushButton>(dialog, "btnSave"), Qt::LeftButton);

        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("Password confirmation failed. Try again."));
        EXPECT_EQ(ui.shown[0].type, mtError);
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_TRUE(retype->text().isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(c.CheckPassword(QStringLiteral("old")));

        // Saved with empty boxes: the flags and lists are refilled, the password stays.
        Child<QCheckBox>(dialog, "chkReadonly")->setChecked(false);
        Child<QCheckBox>(dialog, "chkEnabled")->setChecked(false);
        CheckRow(Child<QListWidget>(dialog, "lstViewRoles"), 0, false);
        // Both password boxes are now empty, so Save writes the flags and role lists but leaves
        // the password as it was.
        QTest::mouseClick(Child<QPushButton>(dialog, "btnSave"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // SysAdmin was never unticked so it stays set, and the credentials still belong to Ann.
    EXPECT_TRUE(c.CheckPassword(QStringLiteral("old")));
    EXPECT_FALSE(c.Readonly);
    EXPECT_FALSE(c.Enabled);
    EXPECT_TRUE(c.SysAdmin);
    EXPECT_TRUE(c.ViewRoles.empty());
    EXPECT_EQ(c.Person, ann);

    {
        // The modal EditCredentials path: matching boxes and Save return true and replace the
        // password.
        TModalScript script({[](QDialog& d) {
            QTest::keyClicks(Child<QLineEdit>(d, "edtPassword"), QStringLiteral("fresh"));
            QTest::keyClicks(Child<QLineEdit>(d, "edtRetype"), QStringLiteral("fresh"));
            QTest::mouseClick(Child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        }});
        EXPECT_TRUE(EditCredentials(nullptr, roster, c));
    }
    EXPECT_TRUE(c.CheckPassword(QStringLiteral("fresh")));
    EXPECT_FALSE(c.CheckPassword(QStringLiteral("old")));

    {
        // Cancel returns false and discards the typed password.
        TModalScript script({[](QDialog& d) {
            QTest::keyClicks(Child<QLineEdit>(d, "edtPassword"), QStringLiteral("other"));
            QTest::keyClicks(Child<QLineEdit>(d, "edtRetype"), QStringLiteral("other"));
            QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
        }});
        EXPECT_FALSE(EditCredentials(nullptr, roster, c));
    }
    EXPECT_TRUE(c.CheckPassword(QStringLiteral("fresh")));
}
