#pragma once

#include <QString>

#include "foundation/captions.h"

enum TSMTPAuthMethod : int { amNone, amPlain, amLogin, amCramMD5, amNTLM, amMSN };
enum TEncodeType : int { etMime, etUUencode };
enum TTabDisplayAs : int { tdSingleLetter, tdThreeLetter, tdHousehold, tdNone };
enum TNameFormat : int { nfPrefname, nfPrefnameLastname, nfLastnamePrefname };
enum TGridFormat : int { gfNames, gfRoles };
// The calendar files attached to reminders: iCalendar 2.0 (.ics) or the older vCalendar 1.0
// (.vcs) that calendar programs from before iCalendar import.
enum TCalendarFormat : int { cfICalendar, cfVCalendar };

// The application setting that holds the global people filter; the document owns the filter.
inline const QString kGlobalFilterSetting = QStringLiteral("GlobalFilter");

// The user's Documents folder + "/Kestrova": where mail, the SMS log and the web share mirror
// live unless the user chooses otherwise.
QString DefaultEmailFolder();

struct TMailAccount {
    QString Name;
    QString Address;
    QString Host;
    bool UseInternalServer = true;
    int Connections = 1;
    int Timeout = 60;
    int Port = 25;
    int Protocol = 1;
    int SSL = 0;
    QString SMTPAuthLogon;
    // Read when a stored value exists, never written by Save(): passwords belong in the
    // desktop keyring, not in an INI file.
    QString SMTPAuthPasswd;
    TSMTPAuthMethod SMTPAuthMethod = amNone;
    QString EmailFolder = DefaultEmailFolder();
    bool AutoSend = true;
    int MessageType = 0; // not stored
};

// Settings of a web share or the report share; each is stored under the share's prefix
// followed by the value's name ("WSServerName", "RSServerName").
struct TWebShare {
    bool Enabled = false;
    bool ReadOnly = false;
    bool UseOwnServer = false;
    QString ServerName;
    QString Username;
    QString Password; // as SMTPAuthPasswd: read, never written
    QString XAccount;
    int Port = 21;
    QString InitialPath;
    QString LocalMirrorPath = DefaultEmailFolder() + QStringLiteral("/WebShare");
    QString Name;
    QString Phone;
    QString Email;

    // FTP without TLS, where user names and passwords travel in clear: only when the user
    // says so here.
    bool PlainFTP = false;
    // A certificate authority file trusted besides the system's, for servers with a private
    // authority; certificates are always verified.
    QString CAFile;

    // The hosted share, empty until configured. Its S3 bucket: the endpoint ("https://host"
    // or "https://host:port"), region, bucket and addressing style (path style puts the bucket
    // into the path instead of the host name), and the access key.
    QString S3Endpoint;
    QString S3Region;
    QString S3Bucket;
    bool S3PathStyle = false;
    QString S3AccessKey;
    QString S3SecretKey; // as Password
    // Its FTP folder, which older versions used before the bucket.
    QString HostedServer;
    int HostedPort = 21;
    QString HostedUsername;
    QString HostedPassword; // as Password
    QString HostedPath;

    bool operator==(const TWebShare&) const = default;

    // A numeric value that does not convert keeps its default and is logged by name.
    void Load(const QString& prefix);
    bool Save(const QString& prefix) const;
};

// The per-user options of the program, kept in the section Options of the user configuration.
// Colours are Windows colour values (0x00BBGGRR).
struct TGlobalSettings {
    QString OrgTitle;
    bool SaveCompressed = true;
    bool OpenRecentFile = true;
    bool ShowUsage_Personnel = true;
    bool ShowUsage_RoleMember = true;
    bool Listbox_RoleMember = true;
    bool ShowActivePersonnel = false;
    bool ShowAllMembers = true;
    bool AutoSave = false;
    int AutoSaveMinutes = 5;
    // Auto Fill passes made at once, one per worker thread; 0: one per processor core.
    int AutoFillThreads = 0;
    // Auto Fill fills what vacancies it can with chains of moves after its passes.
    bool AutoFillRepair = true;
    bool BackupReminder = true;
    QString LastBackupPath;
    bool ShowStartup = true;
    bool ShowNewFileWizard = true;
    TMailAccount MailAccount;
    bool UseAcrobatReaderAsViewer = false;
    bool EmailAttachmentAsPDF = true; // not stored
    TEncodeType EmailEncodeType = etMime;
    TCalendarFormat CalendarFormat = cfICalendar;
    int GridHiliteColor = 0xC0FFFF;
    int GridAltRowColor = 0xF0F0F0;
    // Not a setting: the default colour of events and role groups, which the roster file
    // leaves out when a colour equals it.
    int GridBorderColor = 0x600000;
    QString LastFileName;
    TTabDisplayAs PeopleTabFormat = tdNone;
    TPersonType PeopleShowFilter = ptPerson;
    QString LastRosterReport;
    QString LastInventoryReport;
    QString LastAnalysisReport;
    QString LastABReport;
    QString LastEmailOnly;
    QString LastLabels;
    bool LiteralAlwaysTogether = false;
    int RolesPC_ActivePage = 0;
    TNameFormat RMListNameFormat = nfLastnamePrefname;
    TNameFormat GridNameFormat = nfLastnamePrefname;
    QString GridDateFormatH = QStringLiteral("mmm-dd|hh:nn|ddd|<COMMENT>");
    QString GridDateFormatV = QStringLiteral("ddddd ddd hh:mm|<EVENT>|<COMMENT>");
    bool CheckProgramUpdates = false;
    bool ManualEnforcePrefs = true;
    bool ShowRolesAsList = true;
    bool ShowVacantSlots = false;
    bool ShowRuleViolations = false;
    bool CostingEnabled = false;
    double DefaultHourlyRate = 0;
    QString CurrencyPrefix = QStringLiteral("$");
    TGridFormat GridFormat = gfNames;
    bool GridShowUnscheduled = false;
    QString CountryCode;
    QString SMSHistoryFile = DefaultEmailFolder() + QStringLiteral("/SMSLOG.txt");
    int GridFontSize = 8;
    int MailSentSuccess = -1;
    bool ConvertedToAWS = false;
    int LastLoginPerson = -1;
    TWebShare WebShare;
    TWebShare ReportShare;

    // Held in memory only.
    QString AdvancedFilter;
    QString OpenFilename;
    QString ImportFileName;
    int fmPerson_ActivePage = 0;

    // Reads every stored option; an absent one takes its default, and so does a stored number
    // that does not convert (logged by name), while the others are read as usual.
    void Load();
    // Writes every stored option (passwords excepted); false when the file could not be
    // written.
    bool Save() const;
};

// The settings of the process.
TGlobalSettings& GlobalSettings();
