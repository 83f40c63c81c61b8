#include "foundation/form_geometry.h"

#include <algorithm>

#include "foundation/config.h"
#include "foundation/utils.h"

namespace {

QString FormKey(const QString& formName) {
    return ProductKey() + QStringLiteral("Form\\") + formName;
}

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
    if (g.left == 0 || g.top == 0) {
        g.left = (screenWidth - g.width) / 2;
        g.top = (screenHeight - g.height) / 2;
    }
    if (g.left + g.width > screenWidth)
        g.left = std::max(5, screenWidth - g.width);
    if (g.top + g.height > screenHeight - 30)
        g.top = std::max(5, screenHeight - 30 - g.height);
    return g;
}

void SaveFormGeometry(const QString& formName, const TFormGeometry& old, const TFormGeometry& now,
                      bool ctrlHeld) {
    const QString key = FormKey(formName);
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
