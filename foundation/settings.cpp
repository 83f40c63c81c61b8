/*
 * Reads and writes the user's options in the shared configuration files. The list of keys for each
 * record is written once, as a visitor template (VisitShare, VisitOptions). That template is
 * walked either by TLoader, which fills fields from stored settings, or by TSaver, which writes
 * them and records whether every write succeeded. Every Load and Save wraps its work in a
 * TUpdateScope so the configuration is updated in one batch. Loads fill a fresh record, which is
 * assigned only at the end.
 */
#include "foundation/settings.h"

#include <QStandardPaths>

#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/utils.h"

namespace {

// Decimal, or hexadecimal with "$" or "0x" as older versions may have written colours.
int IntFromText(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    if (t.startsWith(u'$') || t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        // The digits after the "$" or "0x" are parsed as unsigned, so a colour with the top bit
        // set converts; the int cast then keeps the bits, e.g. "0x80000000" becomes -2147483648.
        const quint32 bits = t.mid(t.startsWith(u'$') ? 1 : 2).toUInt(&ok, 16);
        value = int(bits);
    } else {
        value = t.toInt(&ok, 10);
    }
    // Empty text, trailing characters or an overflowing number end here; TLoader::Convert catches
    // the exception and keeps the default.
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

// Batches the writes of one Load or Save into a single file update.
class TUpdateScope {
public:
    // The destructor ends the update only when End was not called, so an early exit still pairs
    // BeginUpdate with EndUpdate exactly once.
    TUpdateScope() { ConfigFiles().BeginUpdate(); }
    ~TUpdateScope() {
        if (!fEnded)
            ConfigFiles().EndUpdate();
    }
    // Returns whether the batched write succeeded; afterwards the destructor does nothing.
    bool End() {
        fEnded = true;
        return ConfigFiles().EndUpdate();
    }

private:
    bool fEnded = false;
};

class TLoader {
public:
    // The prefix goes in front of every key, e.g. "WS" with "Port" gives "WSPort", so one record
    // type can be stored several times.
    explicit TLoader(QString prefix = QString()) : fPrefix(std::move(prefix)) {}

    // The field's current value is passed as the default, so a key absent from the file leaves the
    // field as it was.
    void Text(const char* name, QString& field) { field = Get(name, field); }
    void Secret(const char* name, QString& field) {
        // Secrets are read through GetStoredSetting rather than GetSetting.
        field = ConfigFiles().GetStoredSetting(hkCurrentUser, OptionsKey(), field,
                                               fPrefix + QLatin1String(name));
    }
    void Bool(const char* name, bool& field) { field = TextToBool(Get(name, BoolText(field))); }
    void Int(const char* name, int& field) {
        Convert(name, field, QString::number(field),
                [](const QString& text) { return IntFromText(text); });
    }
    void Real(const char* name, double& field) {
        Convert(name, field, RealText(field),
                [](const QString& text) { return RealFromText(text); });
    }
    // A number outside the enumeration keeps the default: code indexes by these values.
    template <class E> void Enum(const char* name, E& field, int count) {
        // With count 3, a stored 5 or -1 leaves the field at its default.
        int v = int(field);
        Int(name, v);
        if (v >= 0 && v < count)
            field = E(v);
    }

private:
    // A value that does not convert keeps its default and is logged by name; it must not cost
    // the user every other setting, which the next save would then overwrite.
    template <class T, class F>
    void Convert(const char* name, T& field, const QString& def, F convert) {
        // The field's own text is the default, so a missing key converts back to the same value.
        const QString text = Get(name, def);
        try {
            field = convert(text);
        } catch (const EConvertError& e) {
            DebugLog(QStringLiteral("Setting %1%2 not read, its default is used: %3")
                         .arg(fPrefix, QLatin1String(name), QString::fromUtf8(e.what())));
        }
    }
    QString Get(const char* name, const QString& def) {
        return ConfigFiles().GetSetting(hkCurrentUser, OptionsKey(), def,
                                        fPrefix + QLatin1String(name));
    }
    QString fPrefix;
};

class TSaver {
public:
    explicit TSaver(QString prefix = QString()) : fPrefix(std::move(prefix)) {}

    void Text(const char* name, const QString& field) { Put(name, field); }
    // Secrets are never written by this visitor; the call only keeps the field lists of both
    // directions identical.
    void Secret(const char*, const QString&) {}
    void Bool(const char* name, bool field) { Put(name, BoolText(field)); }
    void Int(const char* name, int field) { Put(name, QString::number(field)); }
    void Real(const char* name, double field) { Put(name, RealText(field)); }
    template <class E> void Enum(const char* name, E field, int) {
        Put(name, QString::number(int(field)));
    }

    // Starts true and stays false after the first failed write.
    bool ok = true;

private:
    void Put(const char* name, const QString& value) {
        // SaveSetting is evaluated before "&& ok", so every key is still written after an earlier
        // failure; the reverse order would skip the remaining writes.
        ok = ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), value,
                                       fPrefix + QLatin1String(name)) &&
             ok;
    }
    QString fPrefix;
};

// W is const when saving, because TWebShare::Save is const. The key strings are what the file
// holds; some differ from the field names ("Contact" for Name, "Account" for XAccount), and
// renaming a key orphans the stored value.
template <class W, class V> void VisitShare(W& w, V& v) {
    v.Bool("Enabled", w.Enabled);
    v.Bool("ReadOnly", w.ReadOnly);
    v.Bool("UseOwnServer", w.UseOwnServer);
    v.Text("ServerName", w.ServerName);
    v.Text("Username", w.Username);
    v.Secret("Password", w.Password);
    v.Text("Account", w.XAccount);
    v.Int("Port", w.Port);
    v.Text("InitialPath", w.InitialPath);
    v.Text("LocalMirrorPath", w.LocalMirrorPath);
    v.Text("Contact", w.Name);
    v.Text("Phone", w.Phone);
    v.Text("Email", w.Email);
    v.Bool("PlainFTP", w.PlainFTP);
    v.Text("CAFile", w.CAFile);
    v.Text("S3Endpoint", w.S3Endpoint);
    v.Text("S3Region", w.S3Region);
    v.Text("S3Bucket", w.S3Bucket);
    v.Bool("S3PathStyle", w.S3PathStyle);
    v.Text("S3AccessKey", w.S3AccessKey);
    v.Secret("S3SecretKey", w.S3SecretKey);
    v.Text("HostedServer", w.HostedServer);
    v.Int("HostedPort", w.HostedPort);
    v.Text("HostedUsername", w.HostedUsername);
    v.Secret("HostedPassword", w.HostedPassword);
    v.Text("HostedPath", w.HostedPath);
}

// Each Enum count is the last enumerator plus one, so adding a value after the last one needs its
// count raised, or loading drops the new value.
template <class S, class V> void VisitOptions(S& s, V& v) {
    v.Text("OrgTitle", s.OrgTitle);
    v.Bool("SaveCompressed", s.SaveCompressed);
    v.Bool("OpenRecentFile", s.OpenRecentFile);
    v.Bool("ShowUsage_Personnel", s.ShowUsage_Personnel);
    v.Bool("ShowUsage_RoleMember", s.ShowUsage_RoleMember);
    v.Bool("ListView_RoleMember", s.Listbox_RoleMember);
    v.Bool("ShowActivePersonnel", s.ShowActivePersonnel);
    v.Bool("ShowAllMembers", s.ShowAllMembers);
    v.Bool("AutoSave", s.AutoSave);
    v.Int("AutoSaveMinutes", s.AutoSaveMinutes);
    v.Int("AutoFillThreads", s.AutoFillThreads);
    v.Bool("AutoFillRepair", s.AutoFillRepair);
    v.Bool("BackupReminder", s.BackupReminder);
    v.Text("LastBackupPath", s.LastBackupPath);
    v.Bool("ShowStartup", s.ShowStartup);
    v.Bool("ShowNewFileWizard", s.ShowNewFileWizard);

    // The mail account's fields are stored under unprefixed keys, beside the top-level options.
    auto& m = s.MailAccount;
    v.Text("AccountName", m.Name);
    v.Text("EmailAddress", m.Address);
    v.Text("Host", m.Host);
    v.Bool("UseInternalServer", m.UseInternalServer);
    v.Int("Connections", m.Connections);
    v.Int("Timeout", m.Timeout);
    v.Int("EmailPort", m.Port);
    v.Int("MailProtocol", m.Protocol);
    v.Int("SSL", m.SSL);
    v.Text("AuthLogon", m.SMTPAuthLogon);
    v.Secret("AuthPasswd", m.SMTPAuthPasswd);
    v.Enum("AuthMethod", m.SMTPAuthMethod, amMSN + 1);
    v.Text("EmailFolder", m.EmailFolder);
    v.Bool("AutoSend", m.AutoSend);

    v.Bool("UseAcrobatReaderAsViewer", s.UseAcrobatReaderAsViewer);
    v.Enum("EmailEncodeType", s.EmailEncodeType, etUUencode + 1);
    v.Enum("CalendarFormat", s.CalendarFormat, cfVCalendar + 1);
    v.Int("GridHiliteColor", s.GridHiliteColor);
    v.Int("GridAltRowColor", s.GridAltRowColor);
    v.Text("LastFileName", s.LastFileName);
    v.Enum("PeopleTabFormat", s.PeopleTabFormat, tdNone + 1);
    v.Enum("PeopleShowFilter", s.PeopleShowFilter, ptNil + 1);
    v.Text("LastRosterReport", s.LastRosterReport);
    v.Text("LastInventoryReport", s.LastInventoryReport);
    v.Text("LastAnalysisReport", s.LastAnalysisReport);
    v.Text("LastABReport", s.LastABReport);
    v.Text("LastEmailOnly", s.LastEmailOnly);
    v.Text("LastLabels", s.LastLabels);
    v.Bool("LiteralAlwaysTogether", s.LiteralAlwaysTogether);
    v.Int("RolesPC_ActivePage", s.RolesPC_ActivePage);
    v.Enum("RMListNameFormat", s.RMListNameFormat, nfLastnamePrefname + 1);
    v.Enum("GridNameFormat", s.GridNameFormat, nfLastnamePrefname + 1);
    v.Text("GridDateFormatH", s.GridDateFormatH);
    v.Text("GridDateFormatV", s.GridDateFormatV);
    v.Bool("CheckProgramUpdates", s.CheckProgramUpdates);
    v.Bool("ManualEnforcePrefs", s.ManualEnforcePrefs);
    v.Bool("ShowRolesAsList", s.ShowRolesAsList);
    v.Bool("ShowVacantSlots", s.ShowVacantSlots);
    v.Bool("ShowRuleViolations", s.ShowRuleViolations);
    v.Bool("CostingEnabled", s.CostingEnabled);
    v.Real("DefaultHourlyRate", s.DefaultHourlyRate);
    v.Text("CurrencyPrefix", s.CurrencyPrefix);
    v.Enum("GridFormat", s.GridFormat, gfRoles + 1);
    v.Bool("ShowUnscheduled", s.GridShowUnscheduled);
    v.Text("CountryCode", s.CountryCode);
    v.Text("SMSHistoryFile", s.SMSHistoryFile);
    v.Int("GridFontSize", s.GridFontSize);
    v.Int("MailSentSuccess", s.MailSentSuccess);
    v.Bool("ConvertedToAWS", s.ConvertedToAWS);
    v.Int("LastLoginPerson", s.LastLoginPerson);
}

} // namespace

// The user's documents folder, followed by a folder named after the product.
QString DefaultEmailFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/' +
           kProductName;
}

// A fresh record gives absent keys the class defaults; the result of End is not checked when
// loading.
void TWebShare::Load(const QString& prefix) {
    TWebShare loaded;
    TUpdateScope scope;
    TLoader loader(prefix);
    VisitShare(loaded, loader);
    scope.End();
    *this = loaded;
}

// False when either the batched update or any single write failed.
bool TWebShare::Save(const QString& prefix) const {
    TUpdateScope scope;
    TSaver saver(prefix);
    VisitShare(*this, saver);
    return scope.End() && saver.ok;
}

void TGlobalSettings::Load() {
    // Read into a fresh record: an option absent from the file takes its default, not the value
    // this record held before.
    TGlobalSettings loaded;
    {
        TUpdateScope scope;
        TLoader loader;
        VisitOptions(loaded, loader);
        scope.End();
    }
    // Each share is read under its own prefix and in its own update scope, after the options scope
    // has closed.
    loaded.WebShare.Load(QStringLiteral("WS"));
    loaded.ReportShare.Load(QStringLiteral("RS"));
    // The report share always uses its own server, whatever the file says.
    loaded.ReportShare.UseOwnServer = true;

    // These fields are not in VisitOptions; they are copied from the current record so that
    // assigning the fresh one does not reset them.
    loaded.EmailAttachmentAsPDF = EmailAttachmentAsPDF;
    loaded.AdvancedFilter = AdvancedFilter;
    loaded.OpenFilename = OpenFilename;
    loaded.ImportFileName = ImportFileName;
    loaded.fmPerson_ActivePage = fmPerson_ActivePage;
    loaded.MailAccount.MessageType = MailAccount.MessageType;
    *this = loaded;
}

bool TGlobalSettings::Save() const {
    TUpdateScope scope;
    TSaver saver;
    VisitOptions(*this, saver);
    // Because of the "&&", ReportShare is not saved when WebShare.Save returns false.
    const bool shares =
        WebShare.Save(QStringLiteral("WS")) && ReportShare.Save(QStringLiteral("RS"));
    // All writes have already happened, so the order of these tests only decides the result.
    return scope.End() && saver.ok && shares;
}

// A function-local static: built on the first call and shared by every caller afterwards.
TGlobalSettings& GlobalSettings() {
    static TGlobalSettings settings;
    return settings;
}
