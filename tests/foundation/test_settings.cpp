/*
 * Tests that TGlobalSettings loads its defaults from an empty configuration, writes changed values
 * to the [Options] section of the user ini file under their stored key names, and reads them back.
 * Each test gets a fresh configuration directory from the fixture, writes or inspects the ini file
 * directly through TIniFile, then drives Load and Save. Further cases cover passwords that are
 * read but never saved, locale-dependent decimal separators, malformed or overflowing numbers that
 * must fall back to their own default without disturbing other settings, and number spellings from
 * older files.
 */
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>

#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Fixture giving each test its own configuration directory and a scripted interaction object whose
// log window the bad-number test inspects.
class SettingsTest : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QString UserIni() const { return config.UserDir() + "/Kestrova.ini"; }
    // Restores the C locale and clears the debug flags, so a test that changes them, or fails
    // before resetting them, cannot alter the next test.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        SetDebugFlags(0);
    }

    // Replaces the whole user ini file with an [Options] section holding the given lines, so any
    // earlier content is lost.
    void WriteOptions(const QByteArray& body) { WriteAll(UserIni(), "[Options]\n" + body); }
    // Reads one key back through TIniFile; the sentinel "<absent>" tells an unwritten key apart
    // from one stored as an empty string.
    QString Stored(const QString& name) const {
        return TIniFile(UserIni()).ReadString("Options", name, "<absent>");
    }
};

} // namespace

// The members are first set to non-default values, so the test proves Load assigns every default
// rather than leaving what was already there.
TEST_F(SettingsTest, EmptyConfigurationGivesTheDefaults) {
    TGlobalSettings s;
    s.SaveCompressed = false;
    s.GridFontSize = 20;
    s.Load();

    // The mail folder, the SMS log and both share mirror paths are expected under a folder in the
    // platform documents location.
    const QString mail =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Kestrova";
    EXPECT_EQ(s.OrgTitle, "");
    EXPECT_TRUE(s.SaveCompressed);
    EXPECT_TRUE(s.Listbox_RoleMember);
    EXPECT_FALSE(s.AutoSave);
    EXPECT_EQ(s.AutoSaveMinutes, 5);
    EXPECT_EQ(s.MailAccount.Connections, 1);
    EXPECT_EQ(s.MailAccount.Timeout, 60);
    EXPECT_EQ(s.MailAccount.Port, 25);
    EXPECT_EQ(s.MailAccount.Protocol, 1);
    EXPECT_EQ(s.MailAccount.SMTPAuthMethod, amNone);
    EXPECT_TRUE(s.MailAccount.UseInternalServer);
    EXPECT_EQ(s.MailAccount.EmailFolder, mail);
    EXPECT_EQ(s.SMSHistoryFile, mail + "/SMSLOG.txt");
    EXPECT_TRUE(s.EmailAttachmentAsPDF);
    EXPECT_EQ(s.GridHiliteColor, 0xC0FFFF);
    EXPECT_EQ(s.GridAltRowColor, 0xF0F0F0);
    EXPECT_EQ(s.GridBorderColor, 0x600000);
    EXPECT_EQ(s.PeopleTabFormat, tdNone);
    EXPECT_EQ(s.PeopleShowFilter, ptPerson);
    EXPECT_EQ(s.RMListNameFormat, nfLastnamePrefname);
    EXPECT_EQ(s.GridNameFormat, nfLastnamePrefname);
    EXPECT_EQ(s.GridDateFormatH, "mmm-dd|hh:nn|ddd|<COMMENT>");
    EXPECT_EQ(s.GridDateFormatV, "ddddd ddd hh:mm|<EVENT>|<COMMENT>");
    EXPECT_TRUE(s.ManualEnforcePrefs);
    EXPECT_EQ(s.DefaultHourlyRate, 0.0);
    EXPECT_EQ(s.CurrencyPrefix, "$");
    EXPECT_EQ(s.GridFormat, gfNames);
    EXPECT_EQ(s.GridFontSize, 8);
    EXPECT_EQ(s.MailSentSuccess, -1);
    EXPECT_EQ(s.CalendarFormat, cfICalendar);
    EXPECT_EQ(s.LastLoginPerson, -1);
    EXPECT_EQ(s.WebShare.Port, 21);
    EXPECT_FALSE(s.WebShare.UseOwnServer);
    EXPECT_EQ(s.WebShare.LocalMirrorPath, mail + "/WebShare");
    EXPECT_TRUE(s.ReportShare.UseOwnServer);
    EXPECT_EQ(s.ReportShare.LocalMirrorPath, mail + "/WebShare");

    // Reading defaults stores nothing.
    EXPECT_FALSE(QFile::exists(UserIni()));
}

// Sets a spread of members, saves, then loads into a fresh object. The checks also pin which
// members are not stored: MessageType reads back as 0 after being set to 1,
// ReportShare.UseOwnServer reads back true after being set false, and AdvancedFilter is neither
// written nor touched by Load.
TEST_F(SettingsTest, ChangedValuesRoundTripUnderTheirSettingNames) {
    TGlobalSettings s;
    s.OrgTitle = "Riverside Food Bank";
    s.Listbox_RoleMember = false;
    s.AutoSaveMinutes = 15;
    s.MailAccount.Name = "Coordinator";
    s.MailAccount.Port = 587;
    s.MailAccount.SMTPAuthMethod = amCramMD5;
    s.MailAccount.MessageType = 1;
    s.EmailEncodeType = etUUencode;
    s.CalendarFormat = cfVCalendar;
    s.GridHiliteColor = 0x0000FF;
    s.PeopleTabFormat = tdHousehold;
    s.PeopleShowFilter = ptGroup;
    s.GridNameFormat = nfPrefname;
    s.GridShowUnscheduled = true;
    s.DefaultHourlyRate = 12.5;
    s.GridFormat = gfRoles;
    s.LastLoginPerson = 42;
    s.WebShare.Enabled = true;
    s.WebShare.XAccount = "bucket-account";
    s.WebShare.Port = 2121;
    s.WebShare.Name = "Ann";
    s.WebShare.S3Bucket = "kestrova-riverside";
    s.WebShare.S3PathStyle = true;
    s.WebShare.HostedPort = 990;
    s.ReportShare.ServerName = "reports.example.org";
    s.ReportShare.UseOwnServer = false;
    s.AdvancedFilter = "in memory";
    ASSERT_TRUE(s.Save());

    // Booleans are stored as T or F, and enumerations and colours as decimal numbers, so 0x0000FF
    // is stored as 255.
    EXPECT_EQ(Stored("ListView_RoleMember"), "F");
    EXPECT_EQ(Stored("ShowUnscheduled"), "T");
    EXPECT_EQ(Stored("AccountName"), "Coordinator");
    EXPECT_EQ(Stored("EmailPort"), "587");
    EXPECT_EQ(Stored("AuthMethod"), "3");
    EXPECT_EQ(Stored("GridHiliteColor"), "255");
    EXPECT_EQ(Stored("WSAccount"), "bucket-account");
    EXPECT_EQ(Stored("WSContact"), "Ann");
    EXPECT_EQ(Stored("RSServerName"), "reports.example.org");
    // Members left at their defaults are expected to be absent from the file, unlike the share
    // groups checked below.
    EXPECT_EQ(Stored("EmailAttachmentAsPDF"), "<absent>");
    EXPECT_EQ(Stored("GridBorderColor"), "<absent>");
    EXPECT_EQ(Stored("AdvancedFilter"), "<absent>");
    // Both share groups are expected to write all 23 of their keys, changed or not, under the WS
    // and RS prefixes.
    const QStringList names = TIniFile(UserIni()).ReadSection("Options");
    EXPECT_EQ(names.filter(QRegularExpression("^WS")).size(), 23);
    EXPECT_EQ(names.filter(QRegularExpression("^RS")).size(), 23);
    EXPECT_EQ(Stored("WSS3Bucket"), "kestrova-riverside");
    EXPECT_EQ(Stored("WSS3PathStyle"), "T");
    EXPECT_EQ(Stored("WSHostedPort"), "990");

    // The reload happens in a fresh object after ResetConfigFiles, so every value checked below
    // has come through the ini file.
    ResetConfigFiles();
    TGlobalSettings r;
    // Set before Load to show that Load leaves this member alone.
    r.AdvancedFilter = "kept";
    r.Load();
    EXPECT_EQ(r.OrgTitle, s.OrgTitle);
    EXPECT_FALSE(r.Listbox_RoleMember);
    EXPECT_EQ(r.AutoSaveMinutes, 15);
    EXPECT_EQ(r.MailAccount.Name, "Coordinator");
    EXPECT_EQ(r.MailAccount.Port, 587);
    EXPECT_EQ(r.MailAccount.SMTPAuthMethod, amCramMD5);
    EXPECT_EQ(r.MailAccount.MessageType, 0);
    EXPECT_EQ(r.EmailEncodeType, etUUencode);
    EXPECT_EQ(r.CalendarFormat, cfVCalendar);
    EXPECT_EQ(r.GridHiliteColor, 0x0000FF);
    EXPECT_EQ(r.PeopleTabFormat, tdHousehold);
    EXPECT_EQ(r.PeopleShowFilter, ptGroup);
    EXPECT_EQ(r.GridNameFormat, nfPrefname);
    EXPECT_TRUE(r.GridShowUnscheduled);
    EXPECT_EQ(r.DefaultHourlyRate, 12.5);
    EXPECT_EQ(r.GridFormat, gfRoles);
    EXPECT_EQ(r.LastLoginPerson, 42);
    EXPECT_TRUE(r.WebShare.Enabled);
    EXPECT_EQ(r.WebShare.XAccount, "bucket-account");
    EXPECT_EQ(r.WebShare.Port, 2121);
    EXPECT_EQ(r.WebShare.Name, "Ann");
    EXPECT_EQ(r.WebShare.S3Bucket, "kestrova-riverside");
    EXPECT_TRUE(r.WebShare.S3PathStyle);
    EXPECT_EQ(r.WebShare.HostedPort, 990);
    EXPECT_FALSE(r.WebShare.PlainFTP);
    EXPECT_EQ(r.ReportShare.ServerName, "reports.example.org");
    EXPECT_TRUE(r.ReportShare.UseOwnServer);
    EXPECT_EQ(r.AdvancedFilter, "kept");
}

// Passwords come from two places: the mail password from a separate registry-style ini file, the
// share password and S3 key from [Options]. Save must write none of the new values, and the old
// share password already in the file is expected to stay as it was.
TEST_F(SettingsTest, PasswordsAreReadButNeverWritten) {
    WriteAll(config.UserDir() + "/Kestrova-registry.ini",
             "[HKEY_CURRENT_USER\\Software\\Orvane\\Kestrova\\Options]\nAuthPasswd=old-mail\n");
    WriteOptions("WSPassword=old-share\nWSS3SecretKey=old-key\n");
    TGlobalSettings s;
    s.Load();
    EXPECT_EQ(s.WebShare.S3SecretKey, "old-key");
    EXPECT_EQ(s.MailAccount.SMTPAuthPasswd, "old-mail");
    EXPECT_EQ(s.WebShare.Password, "old-share");
    EXPECT_EQ(Stored("AuthPasswd"), "<absent>");

    s.MailAccount.SMTPAuthPasswd = "new-mail";
    s.ReportShare.Password = "new-report";
    s.WebShare.HostedPassword = "new-hosted";
    s.WebShare.S3SecretKey = "new-key";
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Stored("WSHostedPassword"), "<absent>");
    EXPECT_EQ(Stored("AuthPasswd"), "<absent>");
    EXPECT_EQ(Stored("RSPassword"), "<absent>");
    EXPECT_EQ(Stored("WSPassword"), "old-share");
    // Searches the whole file, so a new password saved under any key name would also be caught.
    EXPECT_FALSE(ReadAll(UserIni()).contains("new-"));
}

// With German as the default locale, 12.5 is stored as 12,5; reading must accept that and also an
// older value written with a decimal point.
TEST_F(SettingsTest, RealsFollowTheDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German));
    TGlobalSettings s;
    s.DefaultHourlyRate = 12.5;
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Stored("DefaultHourlyRate"), "12,5");
    TGlobalSettings r;
    r.Load();
    EXPECT_EQ(r.DefaultHourlyRate, 12.5);

    // A value written under a decimal point still reads.
    WriteOptions("DefaultHourlyRate=7.25\n");
    // Load runs again on the same object, so the second value must replace the first rather than
    // be skipped.
    r.Load();
    EXPECT_EQ(r.DefaultHourlyRate, 7.25);
}

// Each case puts one malformed or overflowing value between valid lines. That value must keep its
// default, the lines before and after it must still load, exactly one log line must name the key,
// and saving afterwards must keep the user's other values. 4294967321 is 2^32 + 25, so a value cut
// to 32 bits would equal the default port 25; only the log check tells a refused value from a
// wrapped one.
TEST_F(SettingsTest, ABadNumberKeepsItsDefaultAndCostsNoOtherSetting) {
    struct TCase {
        const char* line;
        const char* name; // as it must appear in the log
        std::function<bool(const TGlobalSettings&)> keptDefault;
    };
    // Default-constructed settings that each case compares its kept value against.
    const TGlobalSettings d;
    const TCase cases[] = {
        {"AutoSaveMinutes=5 min", "AutoSaveMinutes",
         [&](const TGlobalSettings& s) { return s.AutoSaveMinutes == d.AutoSaveMinutes; }},
        {"AutoSaveMinutes=99999999999999", "AutoSaveMinutes",
         [&](const TGlobalSettings& s) { return s.AutoSaveMinutes == d.AutoSaveMinutes; }},
        {"EmailPort=4294967321", "EmailPort",
         [&](const TGlobalSettings& s) { return s.MailAccount.Port == d.MailAccount.Port; }},
        {"GridHiliteColor=yellow", "GridHiliteColor",
         [&](const TGlobalSettings& s) { return s.GridHiliteColor == d.GridHiliteColor; }},
        {"GridAltRowColor=$1FFFFFFFF", "GridAltRowColor",
         [&](const TGlobalSettings& s) { return s.GridAltRowColor == d.GridAltRowColor; }},
        {"WSPort=", "WSPort",
         [&](const TGlobalSettings& s) { return s.WebShare.Port == d.WebShare.Port; }},
        {"RSPort=21a", "RSPort",
         [&](const TGlobalSettings& s) { return s.ReportShare.Port == d.ReportShare.Port; }},
        {"EmailEncodeType=mime", "EmailEncodeType",
         [&](const TGlobalSettings& s) { return s.EmailEncodeType == d.EmailEncodeType; }},
        {"DefaultHourlyRate=ten", "DefaultHourlyRate",
         [&](const TGlobalSettings& s) { return s.DefaultHourlyRate == d.DefaultHourlyRate; }},
    };
    // Debug logging is switched on so that each refusal reaches the log window.
    SetDebugFlags(dfDebug);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        ResetConfigFiles();
        ui.logWindow.clear();
        // The bad line sits between valid ones to show that reading continues past it.
        WriteOptions(
            QByteArray("Host=smtp.example.org\nAccountName=Parish Office\n") + c.line +
            "\nLastFileName=/data/choir.ros\nGridFontSize=11\nWSServerName=ftp.example.org\n");
        TGlobalSettings s;
        s.Load();
        EXPECT_TRUE(c.keptDefault(s));
        EXPECT_EQ(s.MailAccount.Host, "smtp.example.org");
        EXPECT_EQ(s.MailAccount.Name, "Parish Office");
        EXPECT_EQ(s.LastFileName, "/data/choir.ros");
        EXPECT_EQ(s.GridFontSize, 11);
        EXPECT_EQ(s.WebShare.ServerName, "ftp.example.org");
        EXPECT_EQ(ui.logWindow.filter(QLatin1String(c.name)).size(), 1)
            << ui.logWindow.join(u'\n').toStdString();

        // Saving what was read keeps the user's values.
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(Stored("Host"), "smtp.example.org");
        EXPECT_EQ(Stored("AccountName"), "Parish Office");
        EXPECT_EQ(Stored("LastFileName"), "/data/choir.ros");
    }
    SetDebugFlags(0);
}

// Older files may hold colours as $-prefixed hex, numbers padded with spaces, and enumeration
// values out of range. $0000FF00 reads as 0x00FF00 and 15790320 as 0xF0F0F0.
TEST_F(SettingsTest, NumbersFromOlderVersionsAreAccepted) {
    WriteOptions("GridHiliteColor=$0000FF00\n"
                 "GridAltRowColor= 15790320 \n"
                 "MailSentSuccess=-1\n"
                 "PeopleTabFormat=9\n"
                 "GridFormat=-1\n");
    TGlobalSettings s;
    s.Load();
    EXPECT_EQ(s.GridHiliteColor, 0x00FF00);
    EXPECT_EQ(s.GridAltRowColor, 0xF0F0F0);
    EXPECT_EQ(s.MailSentSuccess, -1);
    // Values outside an enumeration fall back to the default.
    EXPECT_EQ(s.PeopleTabFormat, tdNone);
    EXPECT_EQ(s.GridFormat, gfNames);
}
