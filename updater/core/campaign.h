#pragma once

#include "updater/core/block_runner.h"
#include "updater/core/run_counters.h"
#include "updater/core/run_log.h"
#include "updater/core/update_script.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One announcement of a campaign script. A limit that the script does not give is no limit,
// except that DayInterval without MaxPerDay spaces every show (see ShowRuleRefusal).
struct TAnnouncement {
    QString Address; // always begins with a scheme
    std::optional<QDate> ShowFrom;
    std::optional<QDate> ShowTo;
    std::optional<int> MaxShows;
    std::optional<int> MaxPerDay;
    int DayInterval = 0;
    bool AskBefore = false;
    QString AskBeforePrompt; // raw; "<USERNAME>" and "|" are expanded when asked
    bool AskAfter = false;
    QString AskAfterPrompt;
    // A question written before the first "URL" line belongs to the whole campaign, so a No to it
    // declines every announcement; one written in an announcement's own lines declines only that.
    bool AskBeforeDeclinesAll = false;
    bool AskAfterDeclinesAll = false;
    QString ResetAsks; // "All", "URL" or empty
};

struct TCampaignScript {
    QString Name; // "Log=": prefixes the sections of the counters
    bool LogDecisions = false;

    QString Title;
    QString Subtitle;
    QString Bitmap; // expanded
    QString Icon;   // expanded
    QList<int> DialogBk;
    QList<int> DialogTxt;
    QList<int> TitleTxt;
    QList<int> TitleBk;

    QList<TAnnouncement> Announcements;
};

bool IsCampaignScript(const QStringList& lines);

// Every "URL" line begins a new announcement, which takes the lines up to the next "URL" line.
// The lines before the first "URL" line belong to the campaign: its name, logging and dialogs,
// and the rules that every announcement starts from.
TCampaignScript ParseCampaignScript(const QStringList& lines, const TPlaceholders& placeholders);

// What the settings file keeps for one announcement.
struct TAnnouncementCounters {
    int ShownCount = 0;
    qint64 LastRun = 0; // seconds since 1970
    int RunTodayCount = 0;
    bool Refuse = false;
};

// The date and frequency rules; the log text of the rule that hides the announcement, or nothing
// when they let it be shown.
std::optional<QString> ShowRuleRefusal(const TAnnouncement& announcement,
                                       const TAnnouncementCounters& counters, const QDateTime& now);

// Decides for every announcement of a campaign script whether to show it, asks the user, opens
// it and keeps the counters in the settings file. The settings file is expected to be loaded.
class TCampaignRunner {
public:
    TCampaignRunner(TUpdaterHost& host, TSettingsFile& settings, TRunLog& log,
                    TPlaceholders placeholders);

    // Downloads the campaign script and processes it; false when the download failed or the
    // script was refused: it must come over https:// all the way or be signed, as update
    // scripts must.
    bool RunAddress(const QString& address, const QDateTime& now = QDateTime::currentDateTime());
    void Process(const QStringList& lines, const QDateTime& now = QDateTime::currentDateTime());

    // "<campaign>-<address>".
    static QString AnnouncementSection(const QString& campaign, const QString& address);
    // The section of "RefuseAll": the campaign name, or "Campaign" when the script gives none.
    static QString CampaignSection(const QString& campaign);

    TAnnouncementCounters ReadCounters(const QString& campaign, const QString& address) const;

private:
    void ProcessAnnouncement(const TCampaignScript& script, const TAnnouncement& announcement,
                             const QDateTime& now);
    // False when the user declined; the refusal is then stored.
    bool Ask(const TCampaignScript& script, const TAnnouncement& announcement, bool before);
    void Decide(const TCampaignScript& script, const TAnnouncement& announcement,
                const QString& text);
    void Store();

    TUpdaterHost& fHost;
    TSettingsFile& fSettings;
    TRunLog& fLog;
    TPlaceholders fPlaceholders;
    bool fErrorShown = false;
};
