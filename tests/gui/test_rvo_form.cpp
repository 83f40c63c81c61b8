/*
 * Checks that a TrvoForm keeps its state between instances that share a name. A form's size and
 * position are stored when it goes out of scope and restored on the next show, moved back onto the
 * primary screen if they lay past its edge. Its CustomSettings string is brought back as well. The
 * tests also check that showing a form puts the branding title into its caption, and that
 * ReadBranding takes from a file only the values it names, keeping the defaults for the rest.
 */
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/gui/branding.h"
#include "app/gui/rvo_form.h"
#include "tests/support/test_support.h"

namespace {

TEST(RvoForm, PlaceIsStoredOnCloseAndRestoredOnScreen) {
    TScopedConfig config;
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    {
        TrvoForm form(QStringLiteral("Probe"));
        form.resize(300, 200);
        form.show();
        form.move(screen.width() + 400, 40);  // past the right edge
        form.resize(320, 210);
    }
    // The second form is resized to 300×200 before showing, so seeing 320×210 proves the stored
    // size replaced it.
    TrvoForm again(QStringLiteral("Probe"));
    again.resize(300, 200);
    again.show();
    const QRect r = again.geometry();
    EXPECT_EQ(r.size(), QSize(320, 210));
    EXPECT_LE(r.right(), screen.width());
    EXPECT_GE(r.left(), 5);
}

TEST(RvoForm, CustomSettingsSurviveAndCaptionFollowsBranding) {
    TScopedConfig config;
    {
        TrvoForm form(QStringLiteral("Custom"));
        form.CustomSettings = QStringLiteral("cols=3");
    }
    TrvoForm again(QStringLiteral("Custom"));
    EXPECT_EQ(again.CustomSettings, QStringLiteral("cols=3"));

    TBranding branding = DefaultBranding();
    branding.Title = QStringLiteral("ParishPlan");
    SetBranding(branding);
    again.setWindowTitle(QStringLiteral("kestrova Options"));
    again.show();
    EXPECT_EQ(again.windowTitle(), QStringLiteral("ParishPlan Options"));
    SetBranding(DefaultBranding());
}

TEST(Branding, FileOverridesOnlyNamedValues) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ZOVEConfig"));
    WriteAll(file, "TITLE=\nSUPPORT_EMAIL = help@example.org\nnonsense line\n");
    // TITLE has an empty value, so the default title is kept, and the line with no '=' is skipped
    // without disturbing the other keys.
    const TBranding b = ReadBranding(file);
    EXPECT_EQ(b.Title, QStringLiteral("Kestrova"));
    EXPECT_EQ(b.SupportEmail, QStringLiteral("help@example.org"));
    EXPECT_EQ(b.SalesEmail, DefaultBranding().SalesEmail);
    EXPECT_EQ(ReadBranding(dir.filePath(QStringLiteral("missing"))).Title, QStringLiteral("Kestrova"));
}

}  // namespace
