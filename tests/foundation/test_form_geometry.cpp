/*
 * Checks how a form's remembered position and size are loaded, kept on screen and saved back per
 * form under the current user's settings, along with per-form custom text and caption branding.
 * KeepOnScreen is fed tables of remembered geometries. The fixture tests plant raw strings with
 * Store, call LoadFormGeometry or SaveFormGeometry against kDesigned, and read the raw strings
 * back with Stored. Each fixture test gets its own TScopedConfig and an interaction whose F12 key
 * it can hold down.
 */
#include <gtest/gtest.h>

#include "foundation/config.h"
#include "foundation/form_geometry.h"
#include "tests/support/test_support.h"

namespace {

// Field order is top, left, width, height, state. The loader falls back to this geometry field by
// field, and the saver compares against it.
const TFormGeometry kDesigned{100, 120, 800, 600, wsNormal};

QString Stored(const QString& form, const char* name) {
    return ConfigFiles().GetSetting(hkCurrentUser, ProductKey() + QStringLiteral("Form\\") + form,
                                    QStringLiteral("<none>"), QLatin1String(name));
}

// Writes the raw string without parsing, so tests can plant unreadable or out-of-range values.
void Store(const QString& form, const char* name, const QString& value) {
    ConfigFiles().SaveSetting(hkCurrentUser, ProductKey() + QStringLiteral("Form\\") + form, value,
                              QLatin1String(name));
}

// Reports F12 as held while f12Down is set; every other key, and F12 when released, goes to the
// scripted interaction.
class TF12Interaction : public TScriptedInteraction {
public:
    bool f12Down = false;
    bool KeyIsDown(TKeyCode key) override {
        return (key == vkF12 && f12Down) || TScriptedInteraction::KeyIsDown(key);
    }
};

class FormGeometryTest : public ::testing::Test {
protected:
    TScopedConfig config;
    TF12Interaction ui;
};

} // namespace

// Traced on 1920x1080: a left of 2500 ends at 1920 - 800 = 1120. A width of 2500 becomes 95 % of
// 1920 = 1824, with left 1920 - 1824 = 96. A top of 700 rises to 1080 - 400 - 30 = 650. A zero
// left or top centres both, at 560 and 240. The oversized case would centre at 27, but the bottom
// margin lifts it to 1080 - 1026 - 30 = 24.
TEST(FormGeometryKeepOnScreen, Table) {
    struct TCase {
        TFormGeometry in;
        TFormGeometry out;
    } cases[] = {
        {{100, 100, 800, 600, 0}, {100, 100, 800, 600, 0}},   // fits
        {{100, 0, 800, 600, 0}, {240, 560, 800, 600, 0}},     // left 0 centres
        {{0, 300, 800, 600, 0}, {240, 560, 800, 600, 0}},     // top 0 centres
        {{100, 2500, 800, 600, 0}, {100, 1120, 800, 600, 0}}, // stored beyond the right edge
        {{100, 100, 2500, 600, 0}, {100, 96, 1824, 600, 0}},  // too wide: 95 %, moved left
        {{100, 1900, 1915, 600, 0}, {100, 5, 1915, 600, 0}},  // not left of 5
        {{700, 100, 800, 400, 0}, {650, 100, 800, 400, 0}},   // within 30 of the bottom
        {{100, 100, 800, 1200, 0}, {24, 100, 800, 1026, 0}},  // too tall
        {{50, 100, 800, 1060, 0}, {5, 100, 800, 1060, 0}},    // not above 5
        {{0, 0, 3000, 2000, 0}, {24, 48, 1824, 1026, 0}},     // oversized, centred, lifted
    };
    for (const auto& c : cases) {
        const TFormGeometry g = KeepOnScreen(c.in, 1920, 1080);
        EXPECT_EQ(g, c.out) << c.in.top << "," << c.in.left << " " << c.in.width << "x"
                            << c.in.height << " -> " << g.top << "," << g.left << " " << g.width
                            << "x" << g.height;
    }
}

// A screen area that starts elsewhere (a panel above, a second screen) and a window frame: the
// whole window, frame included, ends inside the area, from wherever it was remembered.
TEST(FormGeometryKeepOnScreen, AreaAndFrame) {
    struct TCase {
        TFormGeometry in;
        TFormGeometry out;
    } cases[] = {
        {{200, 300, 800, 600, 0}, {200, 300, 800, 600, 0}},   // fits: unchanged
        {{-500, -900, 800, 600, 0}, {70, 4, 800, 600, 0}},    // above and left of the area
        {{5000, 6000, 800, 600, 0}, {414, 476, 800, 600, 0}}, // below and right of it
        {{0, 0, 3000, 2000, 0}, {70, 32, 1216, 953, 0}},      // larger: 95 %, centred
        {{100, 100, 1276, 1000, 0}, {70, 4, 1272, 970, 0}},   // fits only without a frame
    };
    // An area of 1280x1004 at 0,40 (a 36-pixel panel above), a frame of 4 a side and 30 above.
    for (const auto& c : cases) {
        // The arguments are the area's left 0, top 40, width 1280 and height 1004, then the
        // frame's total width 8 and height 34. From above-left the window lands at 0 + 4 and 40 +
        // 30 = 70. From below-right it lands at 1280 - 4 - 800 = 476 and 1044 - 30 - 600 = 414. A
        // window of 1276x1000 shrinks only to the area less the frame, 1272x970, not to 95 %.
        const TFormGeometry g = KeepOnScreen(c.in, 0, 40, 1280, 1004, 8, 34);
        EXPECT_EQ(g, c.out) << c.in.top << "," << c.in.left << " " << c.in.width << "x"
                            << c.in.height << " -> " << g.top << "," << g.left << " " << g.width
                            << "x" << g.height;
        EXPECT_GE(g.left - 4, 0);
        EXPECT_GE(g.top - 30, 40);
        EXPECT_LE(g.left + g.width + 4, 1280);
        EXPECT_LE(g.top + g.height + 4, 40 + 1004);
    }
}

TEST_F(FormGeometryTest, LoadsStoredValuesOverDesignedOnes) {
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Person"), kDesigned, true), kDesigned);

    Store(QStringLiteral("Person"), "Top", QStringLiteral("10"));
    Store(QStringLiteral("Person"), "Left", QStringLiteral("20"));
    Store(QStringLiteral("Person"), "Width", QStringLiteral("1000"));
    Store(QStringLiteral("Person"), "Height", QStringLiteral("700"));
    // A stored state of 2 reads as maximised.
    Store(QStringLiteral("Person"), "WindowState", QStringLiteral("2"));
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Person"), kDesigned, true),
              (TFormGeometry{10, 20, 1000, 700, wsMaximized}));
    // A fixed-size form keeps its designed size.
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Person"), kDesigned, false),
              (TFormGeometry{10, 20, 800, 600, wsMaximized}));
    // Other forms are kept apart.
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Role"), kDesigned, true), kDesigned);
}

// Each value falls back on its own. The unreadable top and the out-of-range state give the
// designed 100 and normal, while the readable left of 33 is still used.
TEST_F(FormGeometryTest, UnreadableValuesFallBackToDesigned) {
    Store(QStringLiteral("Person"), "Top", QStringLiteral("high"));
    Store(QStringLiteral("Person"), "WindowState", QStringLiteral("9"));
    Store(QStringLiteral("Person"), "Left", QStringLiteral("33"));
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Person"), kDesigned, true),
              (TFormGeometry{100, 33, 800, 600, wsNormal}));
}

// The second load, with F12 released, still gives the designed place. This shows that the first
// load wrote it over the planted -4000 and 5.
TEST_F(FormGeometryTest, F12StoresTheDesignedPlace) {
    Store(QStringLiteral("Main"), "Top", QStringLiteral("-4000"));
    Store(QStringLiteral("Main"), "Width", QStringLiteral("5"));
    ui.f12Down = true;
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Main"), kDesigned, true), kDesigned);
    ui.f12Down = false;
    EXPECT_EQ(LoadFormGeometry(QStringLiteral("Main"), kDesigned, true), kDesigned);
}

// Fields are compared with the design, not with what is stored. The top of 100 equals the designed
// top, so the stored 7 stays, while left and width differ and are written.
TEST_F(FormGeometryTest, SavesOnlyWhatChanged) {
    Store(QStringLiteral("Main"), "Top", QStringLiteral("7"));
    const TFormGeometry now{100, 300, 900, 600, wsNormal};
    SaveFormGeometry(QStringLiteral("Main"), kDesigned, now, false);
    EXPECT_EQ(Stored(QStringLiteral("Main"), "Top"), QStringLiteral("7")); // unchanged: left alone
    EXPECT_EQ(Stored(QStringLiteral("Main"), "Left"), QStringLiteral("300"));
    EXPECT_EQ(Stored(QStringLiteral("Main"), "Width"), QStringLiteral("900"));
    EXPECT_EQ(Stored(QStringLiteral("Main"), "Height"), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(QStringLiteral("Main"), "WindowState"), QStringLiteral("<none>"));
}

// A true last argument writes no position. A maximised state writes its state but no position,
// even when that flag is true.
TEST_F(FormGeometryTest, CtrlOrAnAbnormalStateKeepsThePlace) {
    const TFormGeometry moved{1, 2, 3, 4, wsNormal};
    SaveFormGeometry(QStringLiteral("A"), kDesigned, moved, true);
    EXPECT_EQ(Stored(QStringLiteral("A"), "Left"), QStringLiteral("<none>"));

    const TFormGeometry maximised{1, 2, 3, 4, wsMaximized};
    SaveFormGeometry(QStringLiteral("B"), kDesigned, maximised, false);
    EXPECT_EQ(Stored(QStringLiteral("B"), "Left"), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(QStringLiteral("B"), "WindowState"), QStringLiteral("2"));

    SaveFormGeometry(QStringLiteral("C"), kDesigned, maximised, true);
    EXPECT_EQ(Stored(QStringLiteral("C"), "WindowState"), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("C"), "Top"), QStringLiteral("<none>"));
}

TEST_F(FormGeometryTest, CustomSettingsRoundTrip) {
    EXPECT_TRUE(LoadFormCustom(QStringLiteral("Grid")).isEmpty());
    SaveFormCustom(QStringLiteral("Grid"), QStringLiteral("cols=3;sort=name"));
    EXPECT_EQ(LoadFormCustom(QStringLiteral("Grid")), QStringLiteral("cols=3;sort=name"));
    EXPECT_TRUE(LoadFormCustom(QStringLiteral("Other")).isEmpty());
}

// Only the first match of the built name, found without regard to case, is replaced. A brand equal
// to the built name, an empty brand or a caption without the name leaves the caption unchanged.
TEST(FormGeometryBrandCaption, ReplacesFirstOccurrenceWithoutCase) {
    const QString built = QStringLiteral("Kestrova");
    EXPECT_EQ(BrandCaption(QStringLiteral("About KESTROVA - kestrova"), built,
                           QStringLiteral("Roster Pro")),
              QStringLiteral("About Roster Pro - kestrova"));
    EXPECT_EQ(BrandCaption(QStringLiteral("Kestrova Options"), built, built),
              QStringLiteral("Kestrova Options"));
    EXPECT_EQ(BrandCaption(QStringLiteral("Kestrova Options"), built, QString()),
              QStringLiteral("Kestrova Options"));
    EXPECT_EQ(BrandCaption(QStringLiteral("Options"), built, QStringLiteral("X")),
              QStringLiteral("Options"));
}
