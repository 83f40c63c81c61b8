#include "tests/updater/test_key.h"
#include "updater/core/campaign.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Builds a local date and time in 2026 on the hour, with minutes at zero and noon by default, so
// rule boundaries can be stated in whole hours.
QDateTime At(int month, int day, int hour = 12) {
    return QDateTime(QDate(2026, month, day), QTime(hour, 0));
}

// Records the dialogs and commands of a campaign run and answers questions from a queue. Campaign
// hand-overs of the block runner are carried out by a campaign runner, as the program does.
class TCampaignHost : public TUpdaterHost {
public:
    // Every host interaction is appended in order as "kind:detail", and tests compare the whole
    // list, so an extra or reordered call fails them.
    QStringList Calls;
    // Each AskYesNo consumes the front answer; a question with the queue empty fails the test and
    // is answered no.
    std::deque<bool> Answers;
    // Bodies served by exact address; any address not in the map makes Download report dsFailed
    // with "no such file".
    QMap<QString, QByteArray> Server;
    // Returned from every RunCommand; a non-zero value makes the runner treat the address as not
    // opened and leave it uncounted.
    int OpenResult = 0;
    // Both callbacks must be set before a block runner hands a campaign over, since calling an
    // empty std::function throws std::bad_function_call.
    std::function<void(const QString&)> OnCampaign;
    std::function<void(const QStringList&)> OnCampaignScript;

    void ShowInformation(const QString& text) override { Calls << "info:" + text; }
    void ShowWarning(const QString& text) override { Calls << "warning:" + text; }
    void ShowError(const QString& text) override { Calls << "error:" + text; }
    bool AskYesNo(const QString& text) override {
        Calls << "ask:" + text;
        // EXPECT rather than ASSERT, so the failure is recorded and the host still returns an
        // answer.
        EXPECT_FALSE(Answers.empty()) << "unexpected question " << text.toStdString();
        if (Answers.empty())
            return false;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    TDownloadStatus Download(const TDownloadRequest& request, TDownloaded& received,
                             QString& error) override {
        Calls << "download:" + request.Address;
        if (!Server.contains(request.Address)) {
            error = "no such file";
            return TDownloadStatus::dsFailed;
        }
        received.Body = Server.value(request.Address);
        received.Origin = DirectOrigin(request.Address);
        return TDownloadStatus::dsOk;
    }
    void CloseWindows(const TWindowTitle&) override {}
    // Records only the block's filename and always reports success, so block tests reach the
    // campaign hand-over that follows an install.
    TStepResult Install(const TUpdateBlock& block, const QByteArray&, const QString&) override {
        Calls << "install:" + block.Filename;
        return {true, {}, {}};
    }
    int RunCommand(const TUpdateCommand& command) override {
        // Arguments are joined with '|', so an opened address shows up as "run:xdg-open <address>"
        // when the command has one argument.
        Calls << "run:" + command.Program + " " + command.Arguments.join('|');
        return OpenResult;
    }
    QString RegisterMove(const QString&, const QString&) override { return {}; }
    void SubmitForm(const QString&, const TVariableList&, const QString&) override {}
    bool Reboot() override { return false; }
    TStepResult CheckInstalledFile(const TUpdateBlock&, const QString&) override {
        return {true, {}, {}};
    }
    void RunCampaign(const QString& address) override { OnCampaign(address); }
    void RunCampaignScript(const QStringList& lines) override { OnCampaignScript(lines); }
    std::array<int, 3> OperatingSystemVersion() override { return {6, 1, 0}; }
};

class UpdateCampaignRunner : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    // The decision log sits in the per-test temporary directory, so each test starts with no
    // logged decisions.
    TRunLog fLog{fDir.path(), "tolvar", true};
    TCampaignHost fHost;

    // One run of the program: the settings file is read afresh, as a new process would.
    void Run(const QString& script, const QDateTime& now) {
        // The first Run happens before any settings file exists, so Load is expected to succeed on
        // a missing file.
        TSettingsFile settings(fDir.filePath("tolvar.ini"));
        ASSERT_TRUE(settings.Load());
        // The client folder and user name replace <CLIENTFOLDER> and <USERNAME> in parsed values
        // and prompts.
        TCampaignRunner runner(fHost, settings, fLog, TPlaceholders{"/opt/kestrova", "ann"});
        // The time is passed in explicitly, so date and interval rules do not depend on the clock.
        runner.Process(script.split('\n'), now);
    }

    // Reads a fresh copy from disk, so it sees only what a run saved; an entry that was never
    // written comes back empty, and the tests read that as "never counted".
    QString Stored(const QString& section, const QString& entry) const {
        TSettingsFile settings(fDir.filePath("tolvar.ini"));
        settings.Load();
        return settings.ReadString(section, entry);
    }

    // The decisions of the campaign log, without their time stamps.
    QStringList Decisions() const {
        QFile file(fLog.Path());
        // With no log file, as when decisions are not logged, the result is an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            messages << line.section('\t', 1);
        return messages;
    }
};

TEST(UpdateCampaignScript, AnnouncementsTakeTheCampaignRulesAndTheirOwnLines) {
    const QStringList lines = {
        "*CampaignOriginator=Yes",
        "Log=Spring",
        "MaxShows=3",
        "AskBefore=Yes",
        "AskBeforePrompt=Hello <USERNAME>|look?",
        "DialogBk=10,20,30",
        "TitleBk=1,2",
        "Bitmap=<CLIENTFOLDER>/b.png",
        "Unknown=1",
        "URL=example.org/a",
        "ShowFrom=2026/3/1",
        "ShowTo=2026/2/30",
        "MaxShows=1",
        "AskAfter=Yes   ",
        "url=ignored.example",
        "URL=https://example.org/b",
        "MaxPerDay=2",
        "DayInterval=x",
        "AskBefore=Yes",
    };
    const TCampaignScript script =
        ParseCampaignScript(lines, TPlaceholders{"/opt/kestrova", "ann"});
    EXPECT_TRUE(script.LogDecisions);
    EXPECT_EQ(script.Name, "Spring");
    EXPECT_EQ(script.DialogBk, (QList<int>{10, 20, 30}));
    // Two numbers are not enough for a colour, so TitleBk is left empty, while DialogBk with three
    // values is kept.
    EXPECT_TRUE(script.TitleBk.isEmpty());
    EXPECT_EQ(script.Bitmap, "/opt/kestrova/b.png");
    ASSERT_EQ(script.Announcements.size(), 2);

    const TAnnouncement& a = script.Announcements[0];
    EXPECT_EQ(a.Address, "http://example.org/a");
    EXPECT_EQ(a.ShowFrom, QDate(2026, 3, 1));
    EXPECT_FALSE(a.ShowTo.has_value()) << "an impossible date sets no limit";
    EXPECT_EQ(a.MaxShows, 1);
    EXPECT_TRUE(a.AskBefore);
    EXPECT_TRUE(a.AskBeforeDeclinesAll);
    // The prompt keeps its placeholder here; the runner tests show <USERNAME> replaced and '|'
    // turned into a line break only when the question is asked.
    EXPECT_EQ(a.AskBeforePrompt, "Hello <USERNAME>|look?");
    EXPECT_TRUE(a.AskAfter);
    EXPECT_FALSE(a.AskAfterDeclinesAll);

    const TAnnouncement& b = script.Announcements[1];
    EXPECT_EQ(b.Address, "https://example.org/b");
    EXPECT_EQ(b.MaxShows, 3);
    EXPECT_EQ(b.MaxPerDay, 2);
    EXPECT_EQ(b.DayInterval, 0);
    EXPECT_FALSE(b.AskAfter);
    // A campaign-level AskBefore declines every announcement, while one written after a URL
    // declines only its own announcement.
    EXPECT_FALSE(b.AskBeforeDeclinesAll) << "its own question declines only this one";

    // The marker must be the first line, and a bare marker counts; the "=No" value parses but
    // turns decision logging off.
    EXPECT_TRUE(IsCampaignScript({"*CampaignOriginator"}));
    EXPECT_FALSE(IsCampaignScript({"[1]", "*CampaignOriginator=Yes"}));
    EXPECT_FALSE(ParseCampaignScript({"*CampaignOriginator=No"}, {}).LogDecisions);
}

// One row of the show-rule table, checked against a single announcement parsed from its lines.
struct TRuleCase {
    const char* Name;
    const char* Script; // the announcement's lines after its "URL" line
    // In the rows, the first counter is compared with MaxShows, the second is the last show in
    // seconds since the epoch, and the third is compared with MaxPerDay.
    TAnnouncementCounters Counters;
    QDateTime Now;
    const char* Refusal; // nullptr: shown
};

// The previous show at noon on 10 March.
const qint64 kNoonMarch10 = At(3, 10).toSecsSinceEpoch();

// ShowFrom and ShowTo include their whole day: midnight on ShowFrom shows, and 23:00 the day
// before refuses. MaxPerDay counts 24 hours from the last show, so with the last show at noon on
// 10 March, 11:00 next day refuses and 12:00 shows. DayInterval=3 applies once the day's quota is
// used, or on its own after any show. It keeps the announcement hidden until noon on 13 March.
// MaxShows=0 refuses even with nothing shown.
TEST(UpdateCampaignShowRules, EachRuleHidesOnlyInsideItsLimit) {
    const TRuleCase cases[] = {
        {"no limits", "", {5, kNoonMarch10, 9, false}, At(3, 10, 13), nullptr},
        {"before ShowFrom",
         "ShowFrom=2026/3/11",
         {},
         At(3, 10, 23),
         "Not shown - today is before ShowFrom date."},
        {"on ShowFrom", "ShowFrom=2026/3/11", {}, At(3, 11, 0), nullptr},
        {"after ShowTo",
         "ShowTo=2026/3/9",
         {},
         At(3, 10, 0),
         "Not shown - today is after ShowTo date."},
        {"on ShowTo", "ShowTo=2026/3/10", {}, At(3, 10, 23), nullptr},
        {"MaxShows reached",
         "MaxShows=2",
         {2, 0, 0, false},
         At(6, 1),
         "Not shown - MaxShows value exceeded."},
        {"MaxShows zero", "MaxShows=0", {}, At(3, 10), "Not shown - MaxShows value exceeded."},
        {"below MaxShows", "MaxShows=2", {1, 0, 0, false}, At(3, 10), nullptr},
        {"MaxPerDay reached within a day",
         "MaxPerDay=2",
         {2, kNoonMarch10, 2, false},
         At(3, 11, 11),
         "Not shown - MaxPerDay value exceeded."},
        {"MaxPerDay after a full day",
         "MaxPerDay=2",
         {2, kNoonMarch10, 2, false},
         At(3, 11, 12),
         nullptr},
        {"below MaxPerDay", "MaxPerDay=2", {1, kNoonMarch10, 1, false}, At(3, 10, 13), nullptr},
        {"DayInterval not over",
         "MaxPerDay=1\nDayInterval=3",
         {1, kNoonMarch10, 1, false},
         At(3, 13, 11),
         "Not shown - DayInterval value exceeded."},
        {"DayInterval over",
         "MaxPerDay=1\nDayInterval=3",
         {1, kNoonMarch10, 1, false},
         At(3, 13, 12),
         nullptr},
        {"DayInterval with quota left",
         "MaxPerDay=2\nDayInterval=3",
         {1, kNoonMarch10, 1, false},
         At(3, 12),
         nullptr},
        {"DayInterval alone, later the same day",
         "DayInterval=3",
         {1, kNoonMarch10, 1, false},
         At(3, 10, 18),
         "Not shown - DayInterval value exceeded."},
        {"DayInterval alone, not over",
         "DayInterval=3",
         {4, kNoonMarch10, 1, false},
         At(3, 13, 11),
         "Not shown - DayInterval value exceeded."},
        {"DayInterval alone, over",
         "DayInterval=3",
         {4, kNoonMarch10, 1, false},
         At(3, 13, 12),
         nullptr},
        {"DayInterval alone, never shown", "DayInterval=3", {}, At(3, 10), nullptr},
    };
    for (const TRuleCase& c : cases) {
        // Each case's lines go after a URL line, so they land in the single announcement's
        // section.
        const QString script = QString("URL=http://a\n") + c.Script;
        const TCampaignScript parsed = ParseCampaignScript(script.split('\n'), {});
        ASSERT_EQ(parsed.Announcements.size(), 1) << c.Name;
        const auto refusal = ShowRuleRefusal(parsed.Announcements[0], c.Counters, c.Now);
        if (c.Refusal)
            EXPECT_EQ(refusal.value_or("shown").toStdString(), c.Refusal) << c.Name;
        else
            EXPECT_FALSE(refusal.has_value()) << c.Name << ": " << refusal->toStdString();
    }
}

// The second run, months later, is refused because ShownCount already equals MaxShows. The
// counters' section is named from the Log name, a dash and the completed address. Decisions are
// logged because the marker says Yes.
TEST_F(UpdateCampaignRunner, MaxShowsOneIsShownOnceOverTwoRunsWithCountersAndLog) {
    const QString script = "*CampaignOriginator=Yes\nLog=Spring\nURL=example.org/news\nMaxShows=1";
    Run(script, At(3, 10));
    Run(script, At(9, 1));

    EXPECT_EQ(fHost.Calls, QStringList{"run:xdg-open http://example.org/news"});
    const QString section = "Spring-http://example.org/news";
    EXPECT_EQ(Stored(section, "ShownCount"), "1");
    EXPECT_EQ(Stored(section, "LastRun"), QString::number(At(3, 10).toSecsSinceEpoch()));
    EXPECT_EQ(Stored(section, "RunTodayCount"), "1");
    EXPECT_EQ(
        Decisions(),
        (QStringList{"Spring\thttp://example.org/news\tSHOWN!",
                     "Spring\thttp://example.org/news\tNot shown - MaxShows value exceeded."}));
}

// Two runs on 10 March make RunTodayCount 2; a run on 11 March restarts it at 1 while ShownCount
// keeps rising to 3. The bare marker leaves decision logging off.
TEST_F(UpdateCampaignRunner, RunTodayCountRestartsOnANewDay) {
    const QString script = "*CampaignOriginator\nLog=C\nURL=http://a";
    Run(script, At(3, 10, 9));
    Run(script, At(3, 10, 17));
    EXPECT_EQ(Stored("C-http://a", "RunTodayCount"), "2");
    Run(script, At(3, 11, 8));
    EXPECT_EQ(Stored("C-http://a", "RunTodayCount"), "1");
    EXPECT_EQ(Stored("C-http://a", "ShownCount"), "3");
    EXPECT_TRUE(Decisions().isEmpty()) << "decisions are logged only on request";
}

// A declined AskBefore stores Refuse=1 and counts nothing. The next run skips the question and
// logs the earlier refusal. ResetAsks=URL, appended in this URL's section, clears Refuse, so the
// third run asks again; a yes opens the address and stores Refuse=0.
TEST_F(UpdateCampaignRunner, DeclinedUrlStaysHiddenUntilResetAsks) {
    const QString script = "*CampaignOriginator=Yes\nLog=C\nURL=http://a\nAskBefore=Yes\n"
                           "AskBeforePrompt=Show it, <USERNAME>?|Sure?\n";
    fHost.Answers = {false};
    Run(script, At(3, 10));
    Run(script, At(3, 20));
    EXPECT_EQ(Stored("C-http://a", "Refuse"), "1");
    EXPECT_EQ(Stored("C-http://a", "ShownCount"), "");

    fHost.Answers = {true};
    Run(script + "ResetAsks=URL", At(3, 21));
    EXPECT_EQ(fHost.Calls, (QStringList{"ask:Show it, ann?\nSure?", "ask:Show it, ann?\nSure?",
                                        "run:xdg-open http://a"}));
    EXPECT_EQ(Stored("C-http://a", "Refuse"), "0");
    EXPECT_EQ(Decisions(), (QStringList{
                               "C\thttp://a\tUser declined the URL in response to the "
                               "AskBeforePrompt",
                               "C\thttp://a\tNot shown - user previously declined URL",
                               "C\thttp://a\tResetting asks for this URL only",
                               "C\thttp://a\tSHOWN!",
                           }));
}

// AskAfter before the first URL is a campaign question, asked after a is opened; a no stores
// RefuseAll=1 in the section named after the Log name alone. The second run then neither opens nor
// asks anything.
TEST_F(UpdateCampaignRunner, CampaignQuestionDeclinesAllUntilResetAll) {
    const QString script = "*CampaignOriginator=Yes\nLog=C\nAskAfter=Yes\nAskAfterPrompt=Again?\n"
                           "URL=http://a\nURL=http://b\n";
    fHost.Answers = {false};
    Run(script, At(3, 10));
    EXPECT_EQ(fHost.Calls, (QStringList{"run:xdg-open http://a", "ask:Again?"}));
    EXPECT_EQ(Stored("C", "RefuseAll"), "1");

    fHost.Calls.clear();
    Run(script, At(3, 12));
    EXPECT_TRUE(fHost.Calls.isEmpty());

    // The reset is written in the lines of the second announcement: the first one, decided
    // before it, stays hidden in this run.
    fHost.Answers = {true};
    // Answer queued for the AskAfter question that follows showing b.
    Run(script + "ResetAsks=All", At(3, 13));
    EXPECT_EQ(fHost.Calls, (QStringList{"run:xdg-open http://b", "ask:Again?"}));
    EXPECT_EQ(Decisions(), (QStringList{
                               "C\thttp://a\tSHOWN!",
                               "C\thttp://a\tUser declined ALL in response to the AskAfterPrompt",
                               "C\thttp://b\tNot shown - user previously declined ALL",
                               "C\thttp://a\tNot shown - user previously declined ALL",
                               "C\thttp://b\tNot shown - user previously declined ALL",
                               "C\thttp://a\tNot shown - user previously declined ALL",
                               "C\thttp://b\tResetting ALL asks (ResetAsks=All)",
                               "C\thttp://b\tSHOWN!",
                           }));
}

// An announcement's own AskBefore refusal is also lifted by ResetAsks=All. The script has no
// marker line, yet Process still runs it.
TEST_F(UpdateCampaignRunner, ResetAllAlsoBringsBackAnAnnouncementDeclinedAlone) {
    const QString script = "Log=C\nURL=http://a\nAskBefore=Yes\nAskBeforePrompt=See?\n";
    fHost.Answers = {false};
    Run(script, At(3, 10));
    fHost.Answers = {true};
    Run(script + "ResetAsks=All", At(3, 11));
    EXPECT_EQ(fHost.Calls, (QStringList{"ask:See?", "ask:See?", "run:xdg-open http://a"}));
}

// The command's exit code 2 means the address was not opened, so ShownCount stays unwritten and
// the decision records the code in parentheses.
TEST_F(UpdateCampaignRunner, AnAddressThatCannotBeOpenedIsNotCounted) {
    fHost.OpenResult = 2;
    Run("*CampaignOriginator=Yes\nLog=C\nURL=http://a\nMaxShows=1", At(3, 10));
    EXPECT_EQ(Stored("C-http://a", "ShownCount"), "");
    EXPECT_EQ(Decisions(),
              QStringList{"C\thttp://a\tNot shown - the address could not be opened (2)."});
}

// A script whose first line is the campaign marker is handed to OnCampaignScript instead of being
// run as update blocks. "CampaignManager=" with the "<After>" suffix runs once the block's file is
// installed, as the order of Calls shows: download, install, then the campaign's download and
// show. Both runners share one settings object, so both shows are counted in the same file.
TEST_F(UpdateCampaignRunner, BlockRunnerHandsCampaignScriptsAndCampaignManagerOver) {
    TSettingsFile settings(fDir.filePath("tolvar.ini"));
    ASSERT_TRUE(settings.Load());
    TRunCounters counters(settings, "ann");
    TRunLog blockLog(fDir.path(), "tolvar");
    TCampaignRunner campaigns(fHost, settings, fLog, TPlaceholders{"/opt/kestrova", "ann"});
    fHost.OnCampaign = [&](const QString& address) { campaigns.RunAddress(address); };
    fHost.OnCampaignScript = [&](const QStringList& lines) { campaigns.Process(lines); };
    fHost.Server["https://c/after.txt"] = "*CampaignOriginator\r\nLog=C\r\nURL=http://after\r\n";
    fHost.Server["https://u/f.txt"] = "F";
    TBlockRunner runner(fHost, counters, blockLog, "/opt/kestrova", "ann");

    ASSERT_TRUE(runner.ProcessScript("https://u/s.txt", "*CampaignOriginator\r\nLog=C\r\n"
                                                        "URL=http://direct\r\n"));
    ASSERT_TRUE(runner.ProcessScript(
        "https://u/s.txt",
        "[1]\r\nFilename=f.txt\r\nCampaignManager=https://c/after.txt<After>\r\n"));

    EXPECT_EQ(fHost.Calls, (QStringList{"run:xdg-open http://direct", "download:https://u/f.txt",
                                        "install:f.txt", "download:https://c/after.txt",
                                        "run:xdg-open http://after"}));
    EXPECT_EQ(Stored("C-http://direct", "ShownCount"), "1");
    EXPECT_EQ(Stored("C-http://after", "ShownCount"), "1");
}

// A campaign script opens addresses on the user's desktop, so one named by "CampaignManager=" is
// held to the rule of update scripts: https:// all the way, or a valid signature.
TEST_F(UpdateCampaignRunner, CampaignScriptFromAnUpdateBlockMustBeTrusted) {
    // Only the publisher's public key is stored, so a stranger's signature must not match.
    TTestKey publisher;
    TTestKey stranger;
    const QByteArray campaign = "*CampaignOriginator=Yes\r\nLog=C\r\nURL=http://offer\r\n";
    const struct {
        const char* Name;
        const char* Address;
        QByteArray Signature; // empty: no ".sig" on the server
        const char* Refusal;  // nullptr: the announcement is shown
    } cases[] = {
        {"https", "https://c/a.txt", {}, nullptr},
        {"http, signed", "http://c/b.txt", publisher.Sign(campaign), nullptr},
        {"http, unsigned",
         "http://c/c.txt",
         {},
         "was not fetched over https:// and carries no "
         "signature (http://c/c.txt.sig)"},
        {"http, signed by someone else", "http://c/d.txt", stranger.Sign(campaign),
         "The signature of the update script http://c/d.txt does not match"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new settings file holding just the publisher key, so counters
        // and earlier refusals do not carry over.
        QFile::remove(fDir.filePath("tolvar.ini"));
        TSettingsFile settings(fDir.filePath("tolvar.ini"));
        settings.WriteString("Security", "PublisherKey", publisher.Public().toBase64());
        ASSERT_TRUE(settings.Save());
        fHost.Calls.clear();
        fHost.Server.clear();
        fHost.Server[c.Address] = campaign;
        if (!c.Signature.isEmpty())
            fHost.Server[QString(c.Address) + ".sig"] = c.Signature;

        TCampaignRunner campaigns(fHost, settings, fLog, TPlaceholders{"/opt/kestrova", "ann"});
        fHost.OnCampaign = [&](const QString& address) { campaigns.RunAddress(address); };
        TRunCounters counters(settings, "ann");
        TRunLog blockLog(fDir.path(), "tolvar");
        TBlockRunner runner(fHost, counters, blockLog, "/opt/kestrova", "ann");
        // The block script is accepted even when its campaign is refused, so the refusal shows
        // only as an error dialog.
        ASSERT_TRUE(runner.ProcessScript(
            "https://u/s.txt", "[1]\r\nCampaignManager=" + QByteArray(c.Address) + "\r\n"))
            << c.Name;

        const QStringList errors = fHost.Calls.filter("error:");
        if (c.Refusal) {
            EXPECT_TRUE(fHost.Calls.filter("run:").isEmpty()) << c.Name;
            // A refused campaign reports exactly one error dialog, opens nothing and counts
            // nothing.
            ASSERT_EQ(errors.size(), 1) << c.Name << ": " << fHost.Calls.join('\n').toStdString();
            EXPECT_TRUE(errors[0].contains(c.Refusal)) << c.Name << ": " << errors[0].toStdString();
            EXPECT_EQ(Stored("C-http://offer", "ShownCount"), "") << c.Name;
        } else {
            EXPECT_EQ(fHost.Calls.filter("run:"), QStringList{"run:xdg-open http://offer"})
                << c.Name << ": " << fHost.Calls.join('\n').toStdString();
            EXPECT_TRUE(errors.isEmpty()) << c.Name;
        }
    }
}

} // namespace
