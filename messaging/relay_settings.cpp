/*
 * Keeps the relay settings in one lazily loaded static. The first RelaySettings call reads them
 * from the current user's options, and SaveRelaySettings writes back every field except SESPasswd.
 */
#include "messaging/relay_settings.h"

#include "foundation/config.h"

namespace {

TRelaySettings& Stored() {
    static TRelaySettings settings;
    return settings;
}

// Set at the start of LoadRelaySettings, so RelaySettings loads at most once unless
// LoadRelaySettings is called again to reread.
bool& Loaded() {
    static bool loaded = false;
    return loaded;
}

QString Get(const char* name, const QString& def) {
    return ConfigFiles().GetSetting(hkCurrentUser, OptionsKey(), def, QLatin1String(name));
}

bool Put(const char* name, const QString& value) {
    return ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), value, QLatin1String(name));
}

} // namespace

TRelaySettings& RelaySettings() {
    if (!Loaded())
        LoadRelaySettings();
    return Stored();
}

void LoadRelaySettings() {
    Loaded() = true;
    TRelaySettings& s = Stored();
    const TRelaySettings defaults;
    s.SESHost = Get("SESHost", defaults.SESHost).trimmed();
    bool ok = false;
    const int port = Get("SESPort", QString::number(defaults.SESPort)).toInt(&ok);
    // A missing or bad port falls back to 587: "abc" fails toInt, and 0 or 70000 is out of range.
    s.SESPort = ok && port > 0 && port < 65536 ? port : defaults.SESPort;
    s.SESLogon = Get("SESLogon", defaults.SESLogon);
    // Only a value left from an older configuration; the keyring overrides it.
    s.SESPasswd = ConfigFiles().GetStoredSetting(hkCurrentUser, OptionsKey(), QString(),
                                                 QStringLiteral("SESPasswd"));
    s.SupportAddress = Get("SupportAddress", defaults.SupportAddress).trimmed();
    s.LastAttachDir = Get("LastAttachDir", defaults.LastAttachDir);
}

bool SaveRelaySettings() {
    const TRelaySettings& s = RelaySettings();
    bool ok = Put("SESHost", s.SESHost.trimmed());
    // Put is called before the &&, so every field is written even after an earlier failure; ok
    // ends false if any write failed.
    ok = Put("SESPort", QString::number(s.SESPort)) && ok;
    ok = Put("SESLogon", s.SESLogon) && ok;
    ok = Put("SupportAddress", s.SupportAddress.trimmed()) && ok;
    ok = Put("LastAttachDir", s.LastAttachDir) && ok;
    return ok;
}
