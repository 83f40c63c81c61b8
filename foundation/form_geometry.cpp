/*
 * Stores and restores where a form's window was (top, left, width, height and window state) as
 * integer settings of the current user, all under one section per form, and fits such a place onto
 * a screen or a screen area. LoadFormGeometry reads each value with the designed one as its
 * fallback, and SaveFormGeometry writes back only the values that differ from what was loaded. The
 * area overload of KeepOnScreen moves the place into area coordinates, applies the plain screen
 * rules, clamps the framed window into the area and moves it back. The form's custom text shares
 * the same section.
 */
#include "foundation/form_geometry.h"

#include <algorithm>

#include "foundation/config.h"
#include "foundation/utils.h"

namespace {

// Every setting of one form lives in this section: the value of ProductKey() followed by "Form\"
// and the form's name.
QString FormKey(const QString& formName) {
    return ProductKey() + QStringLiteral("Form\\") + formName;
}

// The default is passed as text so a missing value comes back as def; stored text that is not a
// whole integer after trimming, such as "12px", also gives def.
int ReadInt(const QString& key, const char* name, int def) {
    const QString text =
        ConfigFiles().GetSetting(hkCurrentUser, key, QString::number(def), QLatin1String(name));
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : def;
}

void WriteInt(const QString& key, const char* name, int value) {
    ConfigFiles().SaveSetting(hkCurrentUser, key, QString::number(value), QLatin1String(name));
}

} // namespace

TFormGeometry LoadFormGeometry(const QString& formName, const TFormGeometry& designed,
                               bool resizable) {
    const QString key = FormKey(formName);
    // Holding F12 overwrites the stored place with the designed one, so a form lost off screen can
    // be brought back; width and height are stored only for resizable forms, as on loading.
    if (KeyIsDown(vkF12)) {
        WriteInt(key, "WindowState", designed.windowState);
        WriteInt(key, "Top", designed.top);
        WriteInt(key, "Left", designed.left);
        if (resizable) {
            WriteInt(key, "Width", designed.width);
            WriteInt(key, "Height", designed.height);
        }
        return designed;
    }
    TFormGeometry g = designed;
    g.windowState = ReadInt(key, "WindowState", designed.windowState);
    // A stored state outside the enum's range, such as 7, would give a state no window has, so the
    // designed state is used.
    if (g.windowState < wsNormal || g.windowState > wsMaximized)
        g.windowState = designed.windowState;
    g.top = ReadInt(key, "Top", designed.top);
    g.left = ReadInt(key, "Left", designed.left);
    if (resizable) {
        g.width = ReadInt(key, "Width", designed.width);
        g.height = ReadInt(key, "Height", designed.height);
    }
    return g;
}

TFormGeometry KeepOnScreen(TFormGeometry g, int screenWidth, int screenHeight) {
    // Sizes first, so that a centred oversized form does not start off the screen.
    if (g.width > screenWidth)
        g.width = screenWidth * 95 / 100;
    if (g.height > screenHeight)
        g.height = screenHeight * 95 / 100;
    // A 0 in either coordinate counts as never placed, and both are centred. Example: a 1920x1080
    // screen and a form 2000 wide at left 0 give width 1824 and left (1920-1824)/2 = 48.
    if (g.left == 0 || g.top == 0) {
        g.left = (screenWidth - g.width) / 2;
        g.top = (screenHeight - g.height) / 2;
    }
    // Moves the form left so its right edge meets the screen edge, but never further left than 5.
    if (g.left + g.width > screenWidth)
        g.left = std::max(5, screenWidth - g.width);
    // Keeps 30 pixels clear at the bottom. Example: height 1000 at top 200 on a 1080 screen
    // reaches 1200 > 1050, so top becomes max(5, 50) = 50.
    if (g.top + g.height > screenHeight - 30)
        g.top = std::max(5, screenHeight - 30 - g.height);
    return g;
}

TFormGeometry KeepOnScreen(TFormGeometry g, int areaLeft, int areaTop, int areaWidth,
                           int areaHeight, int frameWidth, int frameHeight) {
    // The frame's share on each side: half its width left and right, the rest of its height
    // (the title bar) above.
    const int frameLeft = frameWidth / 2;
    // Example: frameWidth 8 and frameHeight 38 give 4 pixels on each side and 34 above.
    const int frameTop = frameHeight - frameLeft;
    // A 0 is left as is so the plain rules still treat it as unplaced and centre the form.
    if (g.left != 0)
        g.left -= areaLeft;
    if (g.top != 0)
        g.top -= areaTop;
    g = KeepOnScreen(g, areaWidth, areaHeight);
    // Whatever the rules above made of it, the whole window lies on the area, and a place left
    // of or above it comes back.
    g.width = std::max(1, std::min(g.width, areaWidth - frameWidth));
    g.height = std::max(1, std::min(g.height, areaHeight - frameHeight));
    // The place lies between the frame's share and the last position where the framed window still
    // ends inside the area; std::max keeps the upper bound from falling below the lower one, which
    // std::clamp requires. Example: area width 1000, frame 8, width 992 gives bounds 4 and
    // 1000-8+4-992 = 4, so left is 4.
    g.left = std::clamp(g.left, frameLeft, std::max(frameLeft, areaWidth - frameWidth + frameLeft - g.width));
    g.top = std::clamp(g.top, frameTop, std::max(frameTop, areaHeight - frameHeight + frameTop - g.height));
    // Back from area coordinates to screen coordinates.
    g.left += areaLeft;
    g.top += areaTop;
    return g;
}

void SaveFormGeometry(const QString& formName, const TFormGeometry& old, const TFormGeometry& now,
                      bool ctrlHeld) {
    const QString key = FormKey(formName);
    // A maximized or minimized window has no meaningful normal place, so only its state is stored;
    // Ctrl held keeps the remembered place unchanged.
    if (!ctrlHeld && now.windowState == wsNormal) {
        if (now.top != old.top)
            WriteInt(key, "Top", now.top);
        if (now.left != old.left)
            WriteInt(key, "Left", now.left);
        if (now.width != old.width)
            WriteInt(key, "Width", now.width);
        if (now.height != old.height)
            WriteInt(key, "Height", now.height);
    }
    if (now.windowState != old.windowState)
        WriteInt(key, "WindowState", now.windowState);
}

QString LoadFormCustom(const QString& formName) {
    return ConfigFiles().GetSetting(hkCurrentUser, FormKey(formName), QString(),
                                    QStringLiteral("Custom"));
}

void SaveFormCustom(const QString& formName, const QString& custom) {
    ConfigFiles().SaveSetting(hkCurrentUser, FormKey(formName), custom, QStringLiteral("Custom"));
}

// Unchanged when either name is empty or both are equal. Only the first match is replaced, keeping
// the caption's other text: caption "About Alpha", built-in "ALPHA", configured "Beta" gives
// "About Beta".
QString BrandCaption(const QString& caption, const QString& builtInName,
                     const QString& configuredName) {
    if (configuredName.isEmpty() || builtInName.isEmpty() || configuredName == builtInName)
        return caption;
    const qsizetype at = caption.indexOf(builtInName, 0, Qt::CaseInsensitive);
    if (at < 0)
        return caption;
    QString r = caption;
    r.replace(at, builtInName.size(), configuredName);
    return r;
}
