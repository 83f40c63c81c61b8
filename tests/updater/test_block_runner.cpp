/*
 * Drives TBlockRunner through whole update scripts against TScriptedHost and checks three outputs:
 * the host's call record, the run log without time stamps, and the per-user counters in a settings
 * file inside a temporary folder. A script is a list of numbered blocks. A block whose number is
 * not above its section's stored counter is skipped, and a block that finishes real work stores
 * its number, so running a script again skips what is done. Message-only, declined, failed and
 * test-mode blocks store nothing. Later tests cover the settings file itself, its path, the log
 * line format, and where logs go for an installed program.
 */
#include "tests/updater/scripted_host.h"
#include "updater/core/block_runner.h"
#include "updater/core/run_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <tuple>
#include <utility>

namespace {

const QString kAddress = QStringLiteral("https://updates.example:8080/k/update.txt");

class UpdateBlockRunner : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    // Members are built in declaration order, so the folder exists before the settings path, the
    // counters and the log refer to it.
    TSettingsFile fSettings{fDir.filePath("tolvar.ini")};
    // Entries are stored as Counter<ann>, as the log lines below show.
    TRunCounters fCounters{fSettings, "ann"};
    TRunLog fLog{fDir.path(), "tolvar"};
    TScriptedHost fHost;

    bool Run(const QByteArray& script) {
        // Reloading before each run makes the runner see what the previous run saved.
        fSettings.Load();
        TBlockRunner runner(fHost, fCounters, fLog, "/opt/kestrova", "ann");
        return runner.ProcessScript(kAddress, script);
    }

    // The messages of the run log, without their time stamps.
    QStringList LogMessages() const {
        QFile file(fLog.Path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            messages << line.section('\t', 1);
        return messages;
    }

    int StoredCounter(const QString& section) {
        // A fresh object reads the file, so only values saved to disk count.
        TSettingsFile reread(fSettings.Path());
        reread.Load();
        return TRunCounters(reread, "ann").Read(section);
    }
};

TEST_F(UpdateBlockRunner, FullBlockRunsItsStepsInOrderAndSecondRunOnlySkips) {
    // Every command returns 3, and the log must report that for both ExecBefore and ExecAfter.
    fHost.ExitCode = 3;
    fHost.Server[QStringLiteral("https://updates.example:8080/files/app.zip")] = "ZIP";
    const QByteArray script = "[1]\r\n"
                              "Message=Hello <USERNAME>|now\r\n"
                              "Zipfile=/files/app.zip\r\n"
                              "TargetFolder=<CLIENTFOLDER>/lib\r\n"
                              "WindowTitle=Kestrova<NOWARN>\r\n"
                              "ExecBefore=\"/usr/bin/my stop\" -a \"b c\"\r\n"
                              "ExecAfter=start<Wait=Yes>\r\n"
                              "MoveFileEx=/tmp/n|/tmp/o\r\n"
                              "SubmitVariable<who>=<USERNAME>\r\n"
                              "SubmitForm=http://forms/x Referrer=http://r\r\n"
                              "LoginAs=bob\r\n"
                              "FinalMessage=All done|bye\r\n"
                              "\r\n"
                              "[2]\r\n"
                              "Filename=https://elsewhere/one.txt\r\n"
                              "IniSectionID=Second\r\n";
    fHost.Server[QStringLiteral("https://elsewhere/one.txt")] = "ONE";
    ASSERT_TRUE(Run(script));

    // Block 1 runs its steps in this order: message, ExecBefore, download as the LoginAs user,
    // window closing, install, success text, ExecAfter, MoveFileEx, then the form. Block 2
    // follows, and FinalMessage comes once at the end. <USERNAME> is filled in the message but
    // sent unchanged in the submitted variable. Block 2 downloads with no user because LoginAs
    // does not carry over, and it installs into the client folder because it has no TargetFolder.
    const QStringList expected = {
        "info:Hello ann\nnow",
        "run:/usr/bin/my stop -a|b c",
        "download:https://updates.example:8080/files/app.zip user=bob",
        "close:Kestrova",
        "install:/opt/kestrova/lib:ZIP@updates.example:8080",
        "info:received ZIP",
        "run:start  wait",
        "move:/tmp/n>/tmp/o",
        "submit:http://forms/x who=<USERNAME> ref=http://r",
        "download:https://elsewhere/one.txt user=",
        "install:/opt/kestrova:ONE@updates.example:8080",
        "info:received ONE",
        "info:All done\nbye",
    };
    EXPECT_EQ(fHost.Calls, expected);
    // Block 1 stores 1 under the script address; block 2 stores 2 under its IniSectionID.
    EXPECT_EQ(StoredCounter(kAddress), 1);
    EXPECT_EQ(StoredCounter("Second"), 2);

    const QStringList log = LogMessages();
    EXPECT_TRUE(log.contains("* Starting to process compulsory block 1...."));
    EXPECT_TRUE(log.contains("ExecBefore returns 3 on command '\"/usr/bin/my stop\" -a \"b c\"'"));
    EXPECT_TRUE(log.contains("ExecAfter returns 3 on command 'start<Wait=Yes>'"));
    EXPECT_TRUE(log.contains("- Target folder = /opt/kestrova/lib"));
    EXPECT_TRUE(log.contains("installed"));
    EXPECT_TRUE(log.contains("MoveFileEx prepared: moving /tmp/n to /tmp/o"));
    EXPECT_TRUE(
        log.contains("Ini counter for section '" + kAddress + "', entry 'Counter<ann>' set to 1"));
    EXPECT_TRUE(log.contains("Ini counter for section 'Second', entry 'Counter<ann>' set to 2"));

    fHost.Calls.clear();
    QFile::remove(fLog.Path());
    // Both blocks are now at their counters, so only the FinalMessage shows and the log holds just
    // the two skip lines.
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(fHost.Calls, QStringList{"info:All done\nbye"});
    EXPECT_EQ(LogMessages(), (QStringList{"Skipping block [1]....", "Skipping block [2]...."}));
}

// A title that trims to nothing is contained in every title: it would close every window on the
// desktop and end their programs.
TEST_F(UpdateBlockRunner, EmptyWindowTitleClosesNothing) {
    fHost.Server[QStringLiteral("https://updates.example:8080/a.bin")] = "A";
    // Three WindowTitle lines name no title: one is left empty once <NOWARN> is taken off, one is
    // blank once <Timeout=10> is taken off, and one is empty outright. Each is logged and skipped,
    // and only Kestrova is closed.
    ASSERT_TRUE(Run("[1]\nFilename=a.bin\nWindowTitle=<NOWARN>\nWindowTitle= \t <Timeout=10>\n"
                    "WindowTitle=\nWindowTitle=Kestrova\nNoSuccessMessage\n"));
    EXPECT_EQ(fHost.Calls.filter("close:"), QStringList{"close:Kestrova"});
    EXPECT_TRUE(fHost.Calls.contains("install:/opt/kestrova:A@updates.example:8080"));
    const QString skipped =
        "Block [1]: a WindowTitle= line names no title, which would match every "
        "window; no window is closed for it.";
    EXPECT_EQ(LogMessages().filter(skipped).size(), 3) << LogMessages().join('\n').toStdString();
}

TEST_F(UpdateBlockRunner, UntrustedFileIsRefusedBeforeAnyWindowIsClosed) {
    fHost.Server[QStringLiteral("http://mirror.example/a.bin")] = "A";
    // A plain http file with no SHA256= line is downloaded but refused before installing, so no
    // window is closed, ExecAfter never runs and the counter stays 0.
    ASSERT_TRUE(Run("[1]\nFilename=http://mirror.example/a.bin\nWindowTitle=Kestrova\n"
                    "ExecAfter=never\n"));
    const QString refusal = "The file http://mirror.example/a.bin was not fetched over https:// "
                            "and the script gives no SHA256= digest for it. The file was not "
                            "installed.";
    EXPECT_EQ(fHost.Calls,
              (QStringList{"download:http://mirror.example/a.bin user=", "error:" + refusal}));
    EXPECT_TRUE(LogMessages().contains(refusal));
    EXPECT_EQ(StoredCounter(kAddress), 0);
}

TEST_F(UpdateBlockRunner, UnsignedScriptOverHttpMayOnlyShowMessages) {
    const QString address = "http://updates.example/news.txt";
    // A plain http script holding only a message block is used without any signature.
    fHost.Server[address] = "[1]\nMessage=News\n";
    fSettings.Load();
    TBlockRunner runner(fHost, fCounters, fLog, "/opt/kestrova", "ann");
    ASSERT_TRUE(runner.RunScript(address));
    EXPECT_EQ(fHost.Calls, (QStringList{"download:" + address + " user=", "info:News"}));

    fHost.Calls.clear();
    fHost.Server[address] = "[1]\nMessage=News\nExecAfter=/bin/true\n";
    // Once the script holds ExecAfter it needs trust, so the runner also fetches the .sig file
    // beside it. Finding none, it refuses the whole script, including the message block.
    EXPECT_FALSE(runner.RunScript(address));
    const QString refusal = "The update script " + address +
                            " was not fetched over https:// and "
                            "carries no signature (" +
                            address + ".sig). The script was not used.";
    EXPECT_EQ(fHost.Calls, (QStringList{"download:" + address + " user=",
                                        "download:" + address + ".sig user=", "error:" + refusal}));
    EXPECT_TRUE(LogMessages().contains(refusal));
}

// Anyone on the way can change a plain http:// script. Blocks that only show their message
// are all it may hold: any other block moves the run counters (a high block number in the
// publisher's section skips every later real update), asks for a restart or posts a form.
TEST_F(UpdateBlockRunner, UnsignedScriptOverHttpChangesNoCounterAndPostsNothing) {
    const QString address = "http://updates.example/news.txt";
    fSettings.WriteInteger("Sec", "Counter<ann>", 4);
    fSettings.Save();
    // Each script tries one thing that an unsigned script may not do: a block number of 99999 that
    // would overwrite Sec, the same block with a message added, a form post, and a restart. Yes
    // answers are queued so that a question would go ahead, but none may be asked.
    for (const char* script : {"[99999]\nIniSectionID=Sec\n",
                               "[99999]\nIniSectionID=Sec\nTargetFolder=/opt\nMessage=x\n",
                               "[5]\nSubmitForm=http://collect.example/x\n", "[6]\nReboot\n"}) {
        fHost.Calls.clear();
        fHost.Answers = {true, true};
        fHost.Server[address] = script;
        fSettings.Load();
        TBlockRunner runner(fHost, fCounters, fLog, "/opt/kestrova", "ann");
        EXPECT_FALSE(runner.RunScript(address)) << script;
        EXPECT_EQ(StoredCounter("Sec"), 4) << script;
        // The counter under the script's own address must stay unwritten as well.
        EXPECT_EQ(StoredCounter(address), 0) << script;
        EXPECT_TRUE(fHost.Calls.filter(QRegularExpression("^(submit|ask|info|reboot)")).isEmpty())
            << script << ": " << fHost.Calls.join(", ").toStdString();
    }
}

TEST_F(UpdateBlockRunner, PlainCounterEntryIsReadWhenNoOwnEntryExists) {
    // Only the plain Counter entry exists, with no Counter<ann>. The runner falls back to it, so
    // block 4 is skipped and block 5 runs.
    fSettings.WriteInteger("Sec", "Counter", 4);
    fSettings.Save();
    ASSERT_TRUE(Run("[4]\nIniSectionID=Sec\nFilename=/a\n[5]\nIniSectionID=Sec\nMessage=five\n"));
    EXPECT_EQ(fHost.Calls, QStringList{"info:five"});
    EXPECT_EQ(LogMessages(), QStringList{"Skipping block [4]...."});
}

TEST_F(UpdateBlockRunner, RegistryCredentialsAreReadFromTheSettingsFile) {
    // A LoginAs value shaped like a registry path is looked up in the settings file, with the part
    // before the last backslash as the section and User as the entry.
    fSettings.WriteString("HKEY_CURRENT_USER\\Software\\Acme", "User", "bob");
    fSettings.Save();
    fHost.Server[QStringLiteral("https://updates.example:8080/a.bin")] = "A";
    ASSERT_TRUE(Run("[1]\nFilename=a.bin\nLoginAs=HKEY_CURRENT_USER\\Software\\Acme\\User\n"
                    "NoSuccessMessage\n"));
    EXPECT_TRUE(fHost.Calls.contains("download:https://updates.example:8080/a.bin user=bob"))
        << fHost.Calls.join('\n').toStdString();
    // A missing entry resolves to empty text, and a value that is not a registry path comes back
    // unchanged.
    EXPECT_EQ(ResolveStoredValue(fSettings, "HKEY_CURRENT_USER\\Software\\Acme\\Missing"), "");
    EXPECT_EQ(ResolveStoredValue(fSettings, "plain"), "plain");
}

TEST_F(UpdateBlockRunner, EachBlockHandsItsDialogLookToTheHost) {
    ASSERT_TRUE(
        Run("[1]\nTitle=Kestrova Update\nSubtitle=New reports\nBitmap=<CLIENTFOLDER>/b.png\n"
            "Icon=<CLIENTFOLDER>/i.png\nDialogBk=255,255,224\nMessage=one\n"
            "[2]\nMessage=two\n"));
    // Block 2 sets no look but still passes its own empty fields, so block 1's look is not
    // repeated for it.
    EXPECT_EQ(fHost.Appearances,
              (QStringList{"Kestrova Update|New reports|/opt/kestrova/b.png|/opt/kestrova/i.png|"
                           "255,255,224",
                           "||||"}))
        << fHost.Appearances.join('\n').toStdString();
}

TEST_F(UpdateBlockRunner, TestmodeRunsEveryTimeWithoutTouchingTheCounter) {
    fHost.Server[QStringLiteral("https://updates.example:8080/a.bin")] = "A";
    // Testmode runs the block on every run and leaves no Counter<ann> entry; NoSuccessMessage
    // hides the received text.
    const QByteArray script = "[1]\nFilename=a.bin\nTestmode\nNoSuccessMessage\n";
    ASSERT_TRUE(Run(script));
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(fHost.Calls.filter("install:").size(), 2);
    EXPECT_TRUE(fHost.Calls.filter("info:").isEmpty()) << "NoSuccessMessage";
    EXPECT_FALSE(fSettings.HasValue(kAddress, "Counter<ann>"));
    EXPECT_TRUE(LogMessages().contains("* Starting to process test-mode compulsory block 1...."));
}

TEST_F(UpdateBlockRunner, MessageOnlyBlockShowsAndTransfersNothing) {
    // The parts of a Message before and after | become two lines, and <USERNAME> becomes ann.
    ASSERT_TRUE(Run("[1]\nMessage=Read the news|at <USERNAME>\n"));
    EXPECT_EQ(fHost.Calls, QStringList{"info:Read the news\nat ann"});
    EXPECT_EQ(StoredCounter(kAddress), 0);
}

TEST_F(UpdateBlockRunner, UnrecognisedLineWarnsAndBlockStillRuns) {
    fHost.Server[QStringLiteral("https://updates.example:8080/a.bin")] = "A";
    // Keywords must match in letter case: filename= is reported as unknown, shown tab-indented and
    // CRLF-ended, yet the block still installs /a.bin and stores 1.
    ASSERT_TRUE(Run("[1]\nfilename=b.bin\nFilename=/a.bin\n"));
    ASSERT_GE(fHost.Calls.size(), 2);
    EXPECT_TRUE(fHost.Calls[0].startsWith("warning:The following script line from block [1]"));
    EXPECT_TRUE(fHost.Calls[0].contains("\tfilename=b.bin\r\n"));
    EXPECT_TRUE(fHost.Calls.contains("install:/opt/kestrova:A@updates.example:8080"));
    EXPECT_EQ(StoredCounter(kAddress), 1);
}

TEST_F(UpdateBlockRunner, DeclinedOptionalBlockContinuesWithElseBlockAndRemembersPermanent) {
    // Declining block 1 jumps to block 3, as <Else [3]> names, so block 2 never shows. Permanent
    // makes the refusal stick, so the second run does not ask again.
    const QByteArray script = "[1]\nMessage=Install extras?\nFilename=/x\n"
                              "Importance=Optional <Else [3] Permanent>\n"
                              "[2]\nMessage=skipped by else\n"
                              "[3]\nMessage=three\n";
    fHost.Answers = {false};
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(fHost.Calls, (QStringList{"ask:Install extras?", "info:three"}));
    EXPECT_TRUE(
        LogMessages().contains("The user clicked 'No' on the Importance=Optional message dialog."));
    EXPECT_EQ(StoredCounter(kAddress), 0);

    fHost.Calls.clear();
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(fHost.Calls, QStringList{"info:three"}) << "a permanent refusal is not asked again";
}

TEST_F(UpdateBlockRunner, AcceptedOptionalBlockRunsAndNonPermanentRefusalAsksAgain) {
    fHost.Server[QStringLiteral("https://updates.example:8080/x")] = "X";
    const QByteArray script = "[1]\nMessage=Extras?\nFilename=/x\nImportance=Optional\n";
    // The first run is answered No without Permanent, so nothing is installed and the counter is
    // unchanged. The second run asks again, gets Yes, installs, and stores 1.
    fHost.Answers = {false, true};
    ASSERT_TRUE(Run(script));
    EXPECT_TRUE(fHost.Calls.filter("install:").isEmpty());
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(fHost.Calls.filter("ask:").size(), 2);
    EXPECT_EQ(fHost.Calls.filter("install:").size(), 1);
    EXPECT_EQ(StoredCounter(kAddress), 1);
}

TEST_F(UpdateBlockRunner, FailedConditionsSkipTheBlock) {
    // Creates an empty file so that one CheckFileExists line is satisfied.
    QFile(fDir.filePath("present")).open(QIODevice::WriteOnly);
    const QByteArray script = "[1]\nFilename=/a\nCheckFile=/k/new\nFileVersion=1.0.0.0\n"
                              "[2]\nFilename=/b\nCheckFileExists=" +
                              fDir.filePath("present").toUtf8() +
                              "\nCheckFileExists=" + fDir.filePath("missing").toUtf8() + "\n";
    ASSERT_TRUE(Run(script));
    // Block 1 asks the host about /k/new, gets "same", and is skipped. Block 2 names one present
    // file and one missing file; the missing one is enough to skip it without any host call.
    EXPECT_EQ(fHost.Calls, QStringList{"check:/k/new"});
    EXPECT_TRUE(LogMessages().contains("Section [1]: same"));
    EXPECT_TRUE(LogMessages().contains("Section [2] not processed because file '" +
                                       fDir.filePath("missing") +
                                       "' does not exist in CheckFileExists keyword line"));
    EXPECT_EQ(StoredCounter(kAddress), 0);
}

TEST_F(UpdateBlockRunner, FailedDownloadShowsErrorAndLeavesCounter) {
    // The failed download ends the block before ExecAfter and before any counter write.
    ASSERT_TRUE(Run("[1]\nFilename=/gone\nExecAfter=never\n"));
    EXPECT_EQ(fHost.Calls,
              (QStringList{"download:https://updates.example:8080/gone user=",
                           "error:Failed to receive a valid HTTP response from the server.  "
                           "(Check download URL in script!)"}));
    EXPECT_EQ(StoredCounter(kAddress), 0);
}

TEST_F(UpdateBlockRunner, BlockDoneCommandAdvancesCounterOnce) {
    // <BlockDone> stores the counter right after that command's log line, before the block ends;
    // the second <BlockDone> does not store it again.
    ASSERT_TRUE(Run("[2]\nExecAfter=a<BlockDone><Wait=Yes>\nExecAfter=b<BlockDone>\n"));
    const QStringList counterLines = LogMessages().filter("Ini counter");
    ASSERT_EQ(counterLines.size(), 1);
    EXPECT_EQ(LogMessages().indexOf(counterLines[0]),
              LogMessages().indexOf("ExecAfter returns 0 on command 'a<BlockDone><Wait=Yes>'") + 1);
    EXPECT_EQ(StoredCounter(kAddress), 2);
}

TEST_F(UpdateBlockRunner, CommandOutsideVersionRangeIsNotRun) {
    // Only new runs, and it is recorded with a trailing space for its empty argument list.
    ASSERT_TRUE(Run("[1]\nExecBefore=old<MaxVer=5,0,0>\nExecBefore=new<MinVer=6,0,0>\n"));
    EXPECT_EQ(fHost.Calls, QStringList{"run:new "});
}

TEST_F(UpdateBlockRunner, RebootAnsweredYesStopsTheRun) {
    fHost.Answers = {true};
    // The four calls are run:x, the restart question, the reboot, and the failure text;
    // FinalMessage and block 2 never show.
    EXPECT_FALSE(Run("[1]\nExecBefore=x\nReboot\nFinalMessage=never\n[2]\nMessage=never\n"));
    ASSERT_EQ(fHost.Calls.size(), 4);
    EXPECT_EQ(fHost.Calls[1], "ask:" + RebootQuestionText());
    EXPECT_EQ(fHost.Calls[2], "reboot");
    EXPECT_EQ(fHost.Calls[3], "error:" + RebootFailedText());
    EXPECT_TRUE(LogMessages().contains("Rebooting...."));
    EXPECT_EQ(StoredCounter(kAddress), 1) << "the block was done before the restart";
}

TEST_F(UpdateBlockRunner, CampaignsBeforeAndAfterAndCampaignScriptHandOver) {
    // A CampaignManager without <After> runs before its block's commands, and one with <After>
    // runs after them.
    ASSERT_TRUE(Run("[1]\nExecBefore=x\nCampaignManager=http://c/b.txt\n"
                    "[2]\nExecBefore=y\nCampaignManager=http://c/a.txt<After>\n"));
    EXPECT_EQ(fHost.Calls, (QStringList{"campaign:http://c/b.txt", "run:x ", "run:y ",
                                        "campaign:http://c/a.txt"}));

    fHost.Calls.clear();
    // A script that starts with *CampaignOriginator goes whole to the campaign script runner, and
    // none of its blocks run here.
    ASSERT_TRUE(Run("*CampaignOriginator=Yes\r\nURL=http://x\r\n[1]\r\nMessage=no\r\n"));
    EXPECT_EQ(fHost.Calls, QStringList{"campaign script:*CampaignOriginator=Yes"});
}

TEST_F(UpdateBlockRunner, UnwritableLogIsReportedOnce) {
    // The log folder does not exist, so every write fails. Two commands would log several lines,
    // but the host shows one error, and it names the folder.
    TRunLog broken(fDir.filePath("no/such/folder"), "tolvar");
    TBlockRunner runner(fHost, fCounters, broken, "/opt/kestrova", "ann");
    fSettings.Load();
    ASSERT_TRUE(runner.ProcessScript(kAddress, "[1]\nExecBefore=a\nExecBefore=b\n"));
    EXPECT_EQ(fHost.Calls.filter("error:").size(), 1);
    EXPECT_TRUE(fHost.Calls.filter("error:")[0].contains("no/such/folder"));
}

using UpdateDownloadProxyRetry = UpdateBlockRunner;

// Each case starts with a fresh host behind a proxy that requires the scripted login. The first
// try carries no proxy login. Each refusal asks for credentials, passing the user tried last, and
// sends the request again. After three asks the runner stops, even with a fourth answer queued,
// and shows the download error.
TEST_F(UpdateDownloadProxyRetry, RefusedTransferAsksForCredentialsAndSendsAgain) {
    const QString file = "https://elsewhere/one.txt";
    const QString plain = "download:" + file + " user=bob";
    const QString refusal = "error:Failed to receive a valid HTTP response from the server.  "
                            "(Check download URL in script!)";
    const QString install = "install:/opt/kestrova:ONE@updates.example:8080";
    const struct {
        const char* Name;
        std::deque<std::pair<QString, QString>> Answers;
        QStringList Calls;
    } cases[] = {
        {"right at once",
         {{"pat", "s3cret"}},
         {plain, "proxy ask:", plain + " proxy=pat:s3cret", install}},
        {"wrong, then right",
         {{"pat", "typo"}, {"pat", "s3cret"}},
         {plain, "proxy ask:", plain + " proxy=pat:typo", "proxy ask:pat",
          plain + " proxy=pat:s3cret", install}},
        {"declined", {}, {plain, "proxy ask:", refusal}},
        {"wrong until the attempts run out",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}},
         {plain, "proxy ask:", plain + " proxy=a:1", "proxy ask:a", plain + " proxy=b:2",
          "proxy ask:b", plain + " proxy=c:3", refusal}},
    };
    for (const auto& c : cases) {
        // A fresh host clears the calls and queues between cases. Testmode keeps block 1 from
        // being skipped by a counter stored in an earlier case.
        fHost = TScriptedHost();
        fHost.Server[file] = "ONE";
        fHost.ProxyLogin = std::pair<QString, QString>("pat", "s3cret");
        fHost.ProxyAnswers = c.Answers;
        ASSERT_TRUE(
            Run("[1]\nFilename=" + file.toUtf8() + "\nLoginAs=bob\nTestmode\nNoSuccessMessage\n"))
            << c.Name;
        EXPECT_EQ(fHost.Calls, c.Calls) << c.Name;
    }
    // No run log line may contain the proxy password.
    for (const QString& line : LogMessages())
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
}

TEST_F(UpdateDownloadProxyRetry, ScriptDownloadIsRetriedToo) {
    // The script download itself goes through the same ask-and-retry path.
    fHost.Server[kAddress] = "[1]\nMessage=hi\n";
    fHost.ProxyLogin = std::pair<QString, QString>("pat", "s3cret");
    fHost.ProxyAnswers = {{"pat", "s3cret"}};
    fSettings.Load();
    TBlockRunner runner(fHost, fCounters, fLog, "/opt/kestrova", "ann");
    ASSERT_TRUE(runner.RunScript(kAddress));
    EXPECT_EQ(fHost.Calls,
              (QStringList{"download:" + kAddress + " user=", "proxy ask:",
                           "download:" + kAddress + " user= proxy=pat:s3cret", "info:hi"}));
}

TEST(UpdateBlockCounters, SettingsFileKeepsNamesExactly) {
    QTemporaryDir dir;
    // The file's folder does not exist yet: Load of the missing file succeeds, and Save still
    // writes the file there.
    const QString path = dir.filePath("sub/tolvar.ini");
    {
        TSettingsFile settings(path);
        ASSERT_TRUE(settings.Load());
        settings.WriteString("http://s/k\\u.txt", "Counter<Ann Lee>", "3");
        settings.WriteString("Form\\Main", "Left", "x=y");
        ASSERT_TRUE(settings.Save());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Section and entry names are written exactly as given, including backslashes, spaces and
    // angle brackets, a value may itself contain =, and lines end in a bare line feed.
    EXPECT_TRUE(text.contains("[http://s/k\\u.txt]\nCounter<Ann Lee>=3\n"));
    EXPECT_TRUE(text.contains("[Form\\Main]\nLeft=x=y\n"));

    TSettingsFile reread(path);
    ASSERT_TRUE(reread.Load());
    // Lookups ignore letter case in section and entry names.
    EXPECT_EQ(reread.ReadString("form\\main", "LEFT"), "x=y");
    TRunCounters counters(reread, "Ann Lee");
    EXPECT_EQ(counters.Read("http://s/k\\u.txt"), 3);
    // A section with no counter reads as 0.
    EXPECT_EQ(counters.Read("other"), 0);
}

TEST(UpdateBlockCounters, SettingsPathFollowsEnvironment) {
    qputenv("KESTROVA_USER_CONFIG_DIR", "/tmp/kcfg");
    // When the variable is set it decides the folder; otherwise the path is
    // XDG_CONFIG_HOME/Kestrova/tolvar.ini.
    EXPECT_EQ(TolvarSettingsPath(), "/tmp/kcfg/tolvar.ini");
    qunsetenv("KESTROVA_USER_CONFIG_DIR");
    EXPECT_EQ(TolvarSettingsPath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Kestrova/tolvar.ini");
}

TEST(UpdateBlockLog, LinesAreTimeTabMessageAndCampaignHasOwnFile) {
    QTemporaryDir dir;
    TRunLog log(dir.path(), "tolvar");
    TRunLog campaign(dir.path(), "tolvar", true);
    EXPECT_EQ(log.Path(), dir.filePath("tolvar.log"));
    // The campaign log adds _Campaign to the base name.
    EXPECT_EQ(campaign.Path(), dir.filePath("tolvar_Campaign.log"));
    ASSERT_TRUE(log.Write("first"));
    ASSERT_TRUE(log.Write("second"));
    QFile file(log.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Two writes give three pieces because the file ends with a line break, and the time before
    // each tab is not empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\tfirst"));
    EXPECT_FALSE(lines[0].section('\t', 0, 0).isEmpty());
    EXPECT_TRUE(lines[1].endsWith("\tsecond"));
    EXPECT_TRUE(lines[2].isEmpty());
}

} // namespace

// An installed tolvar sits in a system folder; its logs must not be written there.
TEST(RunLogFolder, BesideAnUninstalledProgramElseBesideTheSettings) {
    QTemporaryDir root;
    const QString settings = root.filePath("config/Kestrova/tolvar.ini");

    const QString loose = root.filePath("build/app");
    ASSERT_TRUE(QDir().mkpath(loose));
    // With no resources folder beside it, the program counts as uninstalled and its log stays in
    // the program folder.
    EXPECT_EQ(RunLogFolder(loose, settings), loose);

    const QString bin = root.filePath("usr/bin");
    // Creating the resources path relative to bin makes bin look installed, so the log moves to
    // the settings file's folder.
    ASSERT_TRUE(QDir().mkpath(QDir::cleanPath(bin + "/" KESTROVA_RESOURCES_FROM_BIN)));
    const QString folder = RunLogFolder(bin, settings);
    EXPECT_EQ(folder, root.filePath("config/Kestrova"));
    TRunLog log(folder, "tolvar");
    EXPECT_TRUE(log.Write("Started")) << log.LastError().toStdString();
    // The log file appears in the settings folder, which was not created beforehand, and none is
    // written beside the program.
    EXPECT_TRUE(QFile::exists(root.filePath("config/Kestrova/tolvar.log")));
    EXPECT_FALSE(QFile::exists(bin + "/tolvar.log"));
}
