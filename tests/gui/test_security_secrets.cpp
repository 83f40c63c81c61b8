/*
 * Tests where the mail, web-share and report-share passwords are kept. With the session-bus and
 * display variables removed there is no keyring, so ReadSecret reports srNoKeyring, and
 * SaveSecrets must ask before it writes any password into the user configuration file. With a
 * private keyring, enabled by an environment flag, passwords go only to the keyring, and any copy
 * left in the file is removed. GlobalSettings is reset to defaults around each test so that
 * passwords cannot carry over between tests.
 */
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "app/gui/command_line.h"
#include "app/gui/main_window.h"
#include "app/gui/secret_store.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "tests/support/test_support.h"

namespace {

// No session bus, so no keyring: the passwords stay in memory unless the user agrees to keep
// them in the configuration file.
class SecretStoreWithoutKeyring : public ::testing::Test {
protected:
    // Keeps both variables so TearDown can put them back. A variable that was set but empty stays
    // unset afterwards.
    void SetUp() override {
        fBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        fDisplay = qgetenv("DISPLAY");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        GlobalSettings() = TGlobalSettings();
    }
    void TearDown() override {
        GlobalSettings() = TGlobalSettings();
        if (!fBus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", fBus);
        if (!fDisplay.isEmpty())
            qputenv("DISPLAY", fDisplay);
    }

    // Reads one value under the options key for the current user from the stored configuration,
    // with an empty default when it is absent.
    static QString Stored(const char* name) {
        return ConfigFiles().GetStoredSetting(hkCurrentUser, OptionsKey(), QString(),
                                              QLatin1String(name));
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QByteArray fBus;
    QByteArray fDisplay;
};

} // namespace

TEST_F(SecretStoreWithoutKeyring, PasswordGoesToTheFileOnlyWithConsent) {
    QString value;
    // Without a bus there is no keyring to read from at all.
    ASSERT_EQ(ReadSecret(QStringLiteral("AuthPasswd"), value), srNoKeyring);

    GlobalSettings().MailAccount.SMTPAuthPasswd = QStringLiteral("mail-secret");
    GlobalSettings().ReportShare.Password = QStringLiteral("report-secret");
    // Answering No makes SaveSecrets return false after one Yes/No question. The question names
    // both accounts that have passwords but not the passwords, and nothing is written to the file.
    ui.answers = {mrNo};
    EXPECT_FALSE(SaveSecrets(nullptr));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].buttons, mbYesNo);
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("e-mail account, report share")));
    EXPECT_FALSE(ui.shown[0].text.contains(QStringLiteral("mail-secret")));
    EXPECT_TRUE(Stored("AuthPasswd").isEmpty());
    EXPECT_TRUE(Stored("RSPassword").isEmpty());

    ui.shown.clear();
    // Answering Yes writes both passwords after one question.
    ui.answers = {mrYes};
    EXPECT_TRUE(SaveSecrets(nullptr));
    EXPECT_EQ(ui.shown.size(), 1u);
    const QString file = ConfigFiles().UserConfigFile();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits, which must be read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Values are read back after ResetConfigFiles. The web-share entry is empty because that
    // password was never set.
    ResetConfigFiles();
    EXPECT_EQ(Stored("AuthPasswd"), QStringLiteral("mail-secret"));
    EXPECT_EQ(Stored("RSPassword"), QStringLiteral("report-secret"));
    EXPECT_TRUE(Stored("WSPassword").isEmpty());

    // Read back at start, the file's values stay when the keyring has nothing.
    GlobalSettings() = TGlobalSettings();
    // Load reads the file first. LoadSecrets finds no keyring and leaves the file's password in
    // place.
    GlobalSettings().Load();
    LoadSecrets();
    EXPECT_EQ(GlobalSettings().MailAccount.SMTPAuthPasswd, QStringLiteral("mail-secret"));

    // A password the user removes leaves the file too, without a question.
    GlobalSettings().MailAccount.SMTPAuthPasswd.clear();
    ui.shown.clear();
    ui.answers = {mrYes};
    // The cleared mail password is removed from the file while the report-share one stays. The
    // single question shown still concerns the password that remains.
    EXPECT_TRUE(SaveSecrets(nullptr));
    EXPECT_EQ(ui.shown.size(), 1u);
    ResetConfigFiles();
    EXPECT_TRUE(Stored("AuthPasswd").isEmpty());
    EXPECT_EQ(Stored("RSPassword"), QStringLiteral("report-secret"));
}

TEST_F(SecretStoreWithoutKeyring, NothingToKeepAsksNothing) {
    // With no password set, SaveSecrets succeeds without showing anything.
    EXPECT_TRUE(SaveSecrets(nullptr));
    EXPECT_TRUE(ui.shown.empty());
}

// Needs a running keyring: tests/gui/keyring_check.sh starts one in a private session bus and
// sets KESTROVA_KEYRING_TEST.
TEST(SecretStoreWithKeyring, PasswordsLiveInTheKeyringOnly) {
    // Skips unless the keyring script has set the flag to "1".
    if (qgetenv("KESTROVA_KEYRING_TEST") != "1")
        GTEST_SKIP() << "no private keyring; run tests/gui/keyring_check.sh";
    TScopedConfig config;
    TScriptedInteraction ui;
    GlobalSettings() = TGlobalSettings();
    // A copy an earlier run left in the file moves to the keyring.
    ASSERT_TRUE(ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QStringLiteral("old"),
                                          QStringLiteral("WSPassword")));
    GlobalSettings().WebShare.Password = QStringLiteral("share-secret");
    GlobalSettings().MailAccount.SMTPAuthPasswd = QStringLiteral("mail-secret");

    // With a keyring, no consent question is shown.
    EXPECT_TRUE(SaveSecrets(nullptr));
    EXPECT_TRUE(ui.shown.empty());
    QString value;
    EXPECT_EQ(ReadSecret(QStringLiteral("WSPassword"), value), srOK);
    EXPECT_EQ(value, QStringLiteral("share-secret"));
    ResetConfigFiles();
    // After saving, the file entry is empty and the keyring holds the new value.
    EXPECT_TRUE(
        ConfigFiles()
            .GetStoredSetting(hkCurrentUser, OptionsKey(), QString(), QStringLiteral("WSPassword"))
            .isEmpty());

    GlobalSettings() = TGlobalSettings();
    // Loading fills both passwords from the keyring. The report share was never stored, so it
    // stays empty.
    LoadSecrets();
    EXPECT_EQ(GlobalSettings().WebShare.Password, QStringLiteral("share-secret"));
    EXPECT_EQ(GlobalSettings().MailAccount.SMTPAuthPasswd, QStringLiteral("mail-secret"));
    EXPECT_TRUE(GlobalSettings().ReportShare.Password.isEmpty());

    GlobalSettings().MailAccount.SMTPAuthPasswd.clear();
    EXPECT_TRUE(SaveSecrets(nullptr));
    // Clearing a password and saving deletes it from the keyring. The web-share entry is deleted
    // by hand so the keyring is left empty.
    EXPECT_EQ(ReadSecret(QStringLiteral("AuthPasswd"), value), srNotFound);
    EXPECT_EQ(DeleteSecret(QStringLiteral("WSPassword")), srOK);
    GlobalSettings() = TGlobalSettings();
}

// The real start: the window's document reads the settings, whose file holds no passwords (or
// empty ones); the passwords kept in the keyring must still be there once the program runs.
TEST(SecretStoreWithKeyring, KeyringPasswordsSurviveTheStart) {
    if (qgetenv("KESTROVA_KEYRING_TEST") != "1")
        GTEST_SKIP() << "no private keyring; run tests/gui/keyring_check.sh";
    TScopedConfig config;
    TScriptedInteraction ui;
    GlobalSettings() = TGlobalSettings();
    // The file holds an empty mail-password entry, which must not override the keyring's value
    // during start-up.
    ASSERT_TRUE(ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QString(),
                                          QStringLiteral("AuthPasswd")));
    ASSERT_EQ(WriteSecret(QStringLiteral("AuthPasswd"), QStringLiteral("mail-secret")), srOK);
    ASSERT_EQ(WriteSecret(QStringLiteral("WSPassword"), QStringLiteral("share-secret")), srOK);

    {
        // A full start with an empty command line. The settings the main window loads must end
        // with the keyring passwords, and the report-share password stays empty.
        const std::unique_ptr<TMainWindow> window =
            TMainWindow::Start(TCommandLine::Parse(QStringList()));
        EXPECT_EQ(GlobalSettings().MailAccount.SMTPAuthPasswd, QStringLiteral("mail-secret"));
        EXPECT_EQ(GlobalSettings().WebShare.Password, QStringLiteral("share-secret"));
        EXPECT_TRUE(GlobalSettings().ReportShare.Password.isEmpty());
    }
    // Removes both entries so the keyring is left as the test found it.
    EXPECT_EQ(DeleteSecret(QStringLiteral("AuthPasswd")), srOK);
    EXPECT_EQ(DeleteSecret(QStringLiteral("WSPassword")), srOK);
    GlobalSettings() = TGlobalSettings();
}
