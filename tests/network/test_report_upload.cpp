/*
 * Tests publishing a PDF report through WebShare::UploadReport to the FTPS report share. The
 * fixture points GlobalSettings().ReportShare at a test FTPS share for contact Ann, creates the
 * share folder and writes a small PDF into a temporary folder. TearDown restores the share that
 * was set before. Each test reads back the file the server stored and the messages the scripted
 * interaction recorded.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/web_share_controller.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Publishing a report to the organisation's own FTPS server, the report share of the settings.
class ReportUpload : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Members are initialised before SetUp runs, so this copy holds the share as it was before the
    // test replaced it.
    TWebShare saved = GlobalSettings().ReportShare;
    QString pdf = dir.filePath("kvtmp1.pdf");

    void SetUp() override {
        GlobalSettings().ReportShare = FtpsShare("Ann");
        QDir().mkpath(FtpShareFolder());
        WriteAll(pdf, "%PDF-1.4 schedule");
    }
    void TearDown() override { GlobalSettings().ReportShare = saved; }
    // Gives an empty string when nothing was shown, so it can always be streamed into assertion
    // output.
    QString LastShown() const { return ui.shown.empty() ? QString() : ui.shown.back().text; }
};

} // namespace

TEST_F(ReportUpload, PublishesUnderTheServerNameAndReplacesTheLastOne) {
    ASSERT_TRUE(WebShare::UploadReport(pdf, "schedule.pdf")) << LastShown().toStdString();
    EXPECT_EQ(ReadAll(FtpShareFolder() + "/schedule.pdf"), "%PDF-1.4 schedule");
    WriteAll(pdf, "%PDF-1.4 next month");
    // The padded name must reach the same server file, so blanks around the name are trimmed and
    // this upload replaces the first one.
    ASSERT_TRUE(WebShare::UploadReport(pdf, " schedule.pdf "));
    EXPECT_EQ(ReadAll(FtpShareFolder() + "/schedule.pdf"), "%PDF-1.4 next month");
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ReportUpload, RefusesWhatCannotBePublishedAndSaysWhy) {
    struct TCase {
        const char* what;
        QString server;
        bool enabled;
        int port;
        const char* message;
    } cases[] = {
        {"uploading off", "schedule.pdf", false, 0, "Report uploading is not enabled"},
        {"blank name", "  ", true, 0, "Server filename is blank!"},
        {"path out of the folder", "../schedule.pdf", true, 0, "not a valid web share file name"},
        {"folder in the name", "sub/schedule.pdf", true, 0, "not a valid web share file name"},
        {"nobody answers", "schedule.pdf", true, 1, "Unable to open FTP connection."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.shown.clear();
        // Each case rebuilds the share so the previous case's port or Enabled flag never carries
        // over; port 1 is where nothing answers.
        GlobalSettings().ReportShare = FtpsShare("Ann", c.port);
        GlobalSettings().ReportShare.Enabled = c.enabled;
        EXPECT_FALSE(WebShare::UploadReport(pdf, c.server));
        EXPECT_TRUE(LastShown().contains(c.message)) << LastShown().toStdString();
    }
    // No refused case may leave a file in the share folder or one level above it.
    EXPECT_EQ(QDir(FtpShareFolder()).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(QFile::exists(FtpShareFolder() + "/../schedule.pdf"));
}
