/*
 * Tests the report window's publish action against an FTPS test server. Each fixture prints one
 * page to a PDF through a print preview, points the global report share at the server folder, and
 * puts the previous share back in TearDown. Window() wraps that preview in a window whose
 * upload-dialog hook counts each run, hands the live dialog to the test's inDialog script, and
 * reports acceptance from the dialog's result. The tests then edit the dialog's fields by object
 * name and check the uploaded bytes, the message last shown through the scripted interaction, or
 * that the share folder stayed empty.
 */
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/gui/print_preview_window.h"
#include "app/gui/upload_report_dialog.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

// "Publish report to Web server" in the report window, against a real FTPS server.
class PublishReport : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Copied when the fixture is built, before SetUp replaces the share, so TearDown restores it
    // even after a dialog has written new values into it.
    TWebShare saved = GlobalSettings().ReportShare;
    TPrintPreview preview;
    // Each test sets this before the dialog opens; an empty std::function throws bad_function_call
    // when called, so tests that expect no dialog count on it never being reached.
    std::function<void(TfmUploadReport&)> inDialog;
    // Counts hook runs across every window a test creates, not only the latest one.
    int dialogsShown = 0;

    void SetUp() override {
        QDir().mkpath(FtpShareFolder());
        GlobalSettings().ReportShare = FtpsShare("Ann");
        preview.CreatePDF = true;
        // The space in the name matters: the first test expects the dialog to offer exactly this
        // base name as the server file name.
        preview.PDFBox().SetFileName(dir.filePath("Rota March.pdf"));
        preview.BeginDoc();
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(400);
        preview.Canvas()->setFont(font);
        preview.Canvas()->drawText(QPointF(2000, 3000), QStringLiteral("March rota"));
        preview.EndDoc();
        // An ASSERT in SetUp stops the test, so no test runs without a real PDF to offer.
        ASSERT_TRUE(QFile::exists(preview.PDFFile()));
    }
    void TearDown() override { GlobalSettings().ReportShare = saved; }

    std::unique_ptr<TfmPrintPreview> Window() {
        auto w = std::make_unique<TfmPrintPreview>(preview);
        w->RunUploadDialog = [this](TfmUploadReport& dialog) {
            ++dialogsShown;
            inDialog(dialog);
            // A refused accept() leaves the result Rejected, so the window sees the dialog as
            // cancelled unless the script's last accept passed validation.
            return dialog.result() == QDialog::Accepted;
        };
        return w;
    }
    static QLineEdit* Edit(TfmUploadReport& dialog, const char* name) {
        return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // Gives an empty string when nothing was shown, so the failure messages below never read past
    // an empty list.
    QString LastShown() const { return ui.shown.empty() ? QString() : ui.shown.back().text; }
};

} // namespace

TEST_F(PublishReport, TheDialogOffersThePdfUnderItsNameAndUploadsIt) {
    QString offeredLocal, offeredServer;
    inDialog = [&](TfmUploadReport& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Upload Report");
        offeredLocal = Edit(dialog, "edtLocalFile")->text();
        offeredServer = Edit(dialog, "edtServerFile")->text();
        // Renaming the server file proves the upload uses the edited name rather than the one
        // offered.
        Edit(dialog, "edtServerFile")->setText("rota.pdf");
        dialog.accept();
    };
    auto w = Window();
    w->show();
    QAction* publish = w->findChild<QAction*>("tbUpload");
    ASSERT_TRUE(publish);
    EXPECT_TRUE(publish->isVisible());
    // The checks below assume the hook has already run by the time trigger() returns.
    publish->trigger();
    EXPECT_EQ(offeredLocal, preview.PDFFile());
    EXPECT_EQ(offeredServer, "Rota March.pdf");
    QFile uploaded(FtpShareFolder() + "/rota.pdf");
    // If the file is missing, the last message shown is printed to explain why.
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly)) << LastShown().toStdString();
    QFile local(preview.PDFFile());
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), local.readAll());
}

TEST_F(PublishReport, RefusalsKeepTheDialogOpenAndCancelUploadsNothing) {
    // A blank name and a port that is no number are refused in the dialog itself; Cancel then
    // leaves the settings and the share as they were.
    const int port = GlobalSettings().ReportShare.Port;
    inDialog = [&](TfmUploadReport& dialog) {
        Edit(dialog, "edtServerFile")->setText("  ");
        dialog.accept();
        // The dialog rejects the accept itself and stays in the script, so both refusals happen
        // within one showing.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(LastShown(), "Server filename is blank!");
        Edit(dialog, "edtServerFile")->setText("rota.pdf");
        Edit(dialog, "edtRSPort")->setText("21x");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(LastShown().contains("'21x' is not a valid port")) << LastShown().toStdString();
        dialog.reject();
    };
    auto w = Window();
    w->PublishReport();
    // One showing shows that neither refusal reopened the dialog through the window.
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(GlobalSettings().ReportShare.Port, port);
    EXPECT_EQ(QDir(FtpShareFolder()).entryList(QDir::Files), QStringList());
}

TEST_F(PublishReport, AHostileNameOrAnOffSwitchIsRefusedWithItsReason) {
    struct TCase {
        const char* what;
        const char* name;
        bool enabled;
        const char* message;
    } cases[] = {
        {"out of the folder", "../rota.pdf", true, "not a valid web share file name"},
        {"uploading switched off in the dialog", "rota.pdf", false,
         "Report uploading is not enabled"},
    };
    // Each case gets a fresh window and a cleared message list, so LastShown only reflects that
    // case.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.shown.clear();
        inDialog = [&](TfmUploadReport& dialog) {
            Edit(dialog, "edtServerFile")->setText(c.name);
            dialog.findChild<QCheckBox*>("chkRSEnabled")->setChecked(c.enabled);
            dialog.accept();
        };
        // The temporary window is destroyed at the end of this statement, after publishing has
        // finished.
        Window()->PublishReport();
        EXPECT_TRUE(LastShown().contains(c.message)) << LastShown().toStdString();
        // What the dialog was given is kept, as the options page keeps it.
        EXPECT_EQ(GlobalSettings().ReportShare.Enabled, c.enabled);
    }
    EXPECT_EQ(QDir(FtpShareFolder()).entryList(QDir::Files), QStringList());
    // "../rota.pdf" resolved from the share folder would land in its parent, so this checks the
    // name did not escape the share.
    EXPECT_FALSE(QFile::exists(FtpShareFolder() + "/../rota.pdf"));
}

TEST_F(PublishReport, TheViewerHasNoPublishButtonAndAMissingPdfIsNamed) {
    auto viewer = Window();
    // Viewer mode alone must hide the action; the window is never shown here.
    viewer->SetViewerMode(true);
    EXPECT_FALSE(viewer->findChild<QAction*>("tbUpload")->isVisible());

    const QString pdf = preview.PDFFile();
    // With the PDF removed, the window must refuse before the dialog opens, which is why
    // dialogsShown stays 0 while the path appears in the message.
    QFile::remove(pdf);
    inDialog = [](TfmUploadReport& dialog) { dialog.accept(); };
    Window()->PublishReport();
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_TRUE(LastShown().contains(pdf)) << LastShown().toStdString();
}
