/*
 * Unit tests for the update-script parser: single keyword lines through ApplyKeywordLine, whole
 * scripts split into blocks by TUpdateScript after ScriptLines has decoded the bytes, placeholder
 * and message expansion, command lines with version markers, script address splitting and
 * completion, and window title matching. Most tests feed literal text and compare the resulting
 * TUpdateBlock fields or return values with exact expected strings. The expected paths and names
 * all depend on the fixed placeholders below.
 */
#include "updater/core/update_script.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Client folder and user name used by every parse here; expected paths such as
// /opt/kestrova/plugins come from the first, and the <PROGRAMFILES> check expects its parent
// folder.
const TPlaceholders kPlaceholders{QStringLiteral("/opt/kestrova"), QStringLiteral("ann")};

// Applies one line to a fresh block and fails the test, printing the line, if it is not
// recognised; warnings and the end-of-block flag reach the caller only when asked for, otherwise
// local variables absorb them. The script address given here is what appears in warning texts.
TUpdateBlock Parse(const QString& line, QStringList* warnings = nullptr, bool* end = nullptr) {
    TUpdateBlock block;
    QStringList ignored;
    bool endOfBlock = false;
    EXPECT_TRUE(ApplyKeywordLine(block, line, kPlaceholders, QStringLiteral("http://s/u.txt"),
                                 warnings ? *warnings : ignored, endOfBlock))
        << line.toStdString();
    if (end)
        *end = endOfBlock;
    return block;
}

// One keyword line paired with a predicate that must hold on the block it produces.
struct TKeywordCase {
    const char* Line;
    std::function<bool(const TUpdateBlock&)> Holds;
};

TEST(UpdateScriptKeywords, EveryKeywordSetsItsValue) {
    // Values are compared exactly: Backup is set by "Yes" but not by "yes", and Message keeps
    // <USERNAME> and | as written while path keywords expand placeholders.
    const TKeywordCase cases[] = {
        {"Filename=http://s/app.bin", [](auto& b) { return b.Filename == "http://s/app.bin"; }},
        {"Zipfile=/u/pack.zip<SaveAs=<TEMPDIR>/pack.zip>",
         [](auto& b) {
             // The <SaveAs=...> suffix is split off the Zipfile value, and its <TEMPDIR> expands
             // to QDir::tempPath().
             return b.Zipfile == "/u/pack.zip" && b.SaveAs == QDir::tempPath() + "/pack.zip";
         }},
        {"TargetFolder=<CLIENTFOLDER>/plugins",
         [](auto& b) { return b.TargetFolder == "/opt/kestrova/plugins" && b.TargetFolderGiven; }},
        {"Backup=Yes", [](auto& b) { return b.Backup; }},
        {"Backup=yes", [](auto& b) { return !b.Backup; }},
        {"Message=Hello <USERNAME>|bye",
         [](auto& b) { return b.Message == "Hello <USERNAME>|bye"; }},
        {"Importance=Optional <Else [7] Permanent>",
         [](auto& b) {
             // The <Else [n] Permanent> suffix fills ElseBlock with n and sets PermanentRefusal,
             // while Importance keeps only the word before it; without Permanent the flag stays
             // false, as the next case checks.
             return b.Optional && b.Importance == "Optional" && b.ElseBlock == 7 &&
                    b.PermanentRefusal;
         }},
        {"Importance=Optional<Else [3]>",
         [](auto& b) { return b.Optional && b.ElseBlock == 3 && !b.PermanentRefusal; }},
        {"Importance=Compulsory", [](auto& b) { return !b.Optional && !b.ElseBlock; }},
        {"WindowTitle=Kestrova <NOWARN><Timeout=750>",
         [](auto& b) {
             // Markers are stripped from the title; without <Timeout=...> the timeout is 5000 ms
             // and NoWarn stays false, as the next case checks.
             return b.WindowTitles.size() == 1 && b.WindowTitles[0].Title == "Kestrova" &&
                    b.WindowTitles[0].NoWarn && b.WindowTitles[0].TimeoutMs == 750;
         }},
        {"WindowTitle=Editor",
         [](auto& b) { return !b.WindowTitles[0].NoWarn && b.WindowTitles[0].TimeoutMs == 5000; }},
        {"ExecBefore=stop.sh now",
         [](auto& b) { return b.ExecBefore == QStringList{"stop.sh now"}; }},
        {"ExecAfter=start.sh", [](auto& b) { return b.ExecAfter == QStringList{"start.sh"}; }},
        {"CheckFile=<CLIENTFOLDER>/kestrova",
         [](auto& b) { return b.CheckFiles == QStringList{"/opt/kestrova/kestrova"}; }},
        {"CheckFileExists=<CLIENTFOLDER>/x",
         [](auto& b) {
             // CheckFileExists fills its own list and leaves CheckFiles empty.
             return b.CheckFileExists == QStringList{"/opt/kestrova/x"} && b.CheckFiles.isEmpty();
         }},
        {"FileVersion=1.2.3.4", [](auto& b) { return b.FileVersion == "1.2.3.4"; }},
        {"FileDate=2024/1/2/3/4/5", [](auto& b) { return b.FileDate == "2024/1/2/3/4/5"; }},
        {"MoveFileEx=/tmp/new.so|<CLIENTFOLDER>/lib.so",
         [](auto& b) {
             // Source and destination are split at the | into one pair, with <CLIENTFOLDER>
             // expanded in the destination.
             return b.MoveFiles.size() == 1 && b.MoveFiles[0].first == "/tmp/new.so" &&
                    b.MoveFiles[0].second == "/opt/kestrova/lib.so";
         }},
        {"SubmitVariable<email>=a=b@c",
         [](auto& b) {
             // The name comes from the angle brackets and the value is everything after the first
             // = that follows them, so a later = stays in the value.
             return b.SubmitVariables.size() == 1 && b.SubmitVariables[0].first == "email" &&
                    b.SubmitVariables[0].second == "a=b@c";
         }},
        {"SubmitForm=http://s/f?u=<USERNAME> Referrer=http://r/",
         [](auto& b) { return b.SubmitForm == "http://s/f?u=ann" && b.Referrer == "http://r/"; }},
        {"LoginAs=bob", [](auto& b) { return b.LoginAs == "bob"; }},
        {"Password=s3cret", [](auto& b) { return b.Password == "s3cret"; }},
        {"Domain=WORK", [](auto& b) { return b.Domain == "WORK"; }},
        {"SHA256= 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 ",
         [](auto& b) {
             // The spaces around the hash are trimmed from the stored value.
             return b.Sha256 == "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
         }},
        {"Reboot", [](auto& b) { return b.Reboot; }},
        {"NoSuccessMessage", [](auto& b) { return b.NoSuccessMessage; }},
        {"FinalMessage=Done", [](auto& b) { return b.FinalMessage == "Done"; }},
        {"IniSectionID=Kestrova", [](auto& b) { return b.IniSectionID == "Kestrova"; }},
        {"CampaignManager=http://s/c.txt<After>",
         [](auto& b) { return b.CampaignManager == "http://s/c.txt" && b.CampaignAfter; }},
        {"CampaignManager=http://s/c.txt<Before>",
         [](auto& b) { return b.CampaignManager == "http://s/c.txt" && !b.CampaignAfter; }},
        {"Title=Update", [](auto& b) { return b.Title == "Update"; }},
        {"Subtitle=Now", [](auto& b) { return b.Subtitle == "Now"; }},
        {"Bitmap=<CLIENTFOLDER>/b.png", [](auto& b) { return b.Bitmap == "/opt/kestrova/b.png"; }},
        {"Icon=<CLIENTFOLDER>/i.png", [](auto& b) { return b.Icon == "/opt/kestrova/i.png"; }},
        {"DialogBk=1,2,3",
         [](auto& b) {
             // Colour keywords take three comma-separated integers; a shorter list is rejected, as
             // the block test further down shows.
             return b.DialogBk == QList<int>{1, 2, 3};
         }},
        {"DialogTxt=4,5,6",
         [](auto& b) {
             return b.DialogTxt == QList<int>{4, 5, 6};
         }},
        {"TitleTxt=7,8,9",
         [](auto& b) {
             return b.TitleTxt == QList<int>{7, 8, 9};
         }},
        {"TitleBk=0,0,255",
         [](auto& b) {
             return b.TitleBk == QList<int>{0, 0, 255};
         }},
        {"Testmode", [](auto& b) { return b.Testmode; }},
    };
    // Each case parses into a fresh block, so fields set by one line never affect the check of
    // another.
    for (const TKeywordCase& c : cases) {
        const TUpdateBlock block = Parse(QString::fromUtf8(c.Line));
        EXPECT_TRUE(c.Holds(block)) << c.Line;
    }
}

// Keywords match in exact case, a bare keyword must be the whole line, and SubmitVariable needs
// its <name>; each line is refused and none of them changes the block.
TEST(UpdateScriptKeywords, MatchingIsCaseSensitiveAndByPrefix) {
    TUpdateBlock block;
    QStringList warnings;
    bool end = false;
    for (const char* line : {"filename=x", "TESTMODE", "Testmode please", "SubmitVariable=x"})
        EXPECT_FALSE(
            ApplyKeywordLine(block, QString::fromUtf8(line), kPlaceholders, {}, warnings, end))
            << line;
    EXPECT_FALSE(block.Testmode);
    EXPECT_TRUE(block.Filename.isEmpty());
}

TEST(UpdateScriptKeywords, MoveWithoutDestinationWarns) {
    QStringList warnings;
    // The incomplete line is still accepted by Parse, but it adds no pair and leaves exactly one
    // warning naming the line and the script address.
    const TUpdateBlock block = Parse(QStringLiteral("MoveFileEx=/tmp/a"), &warnings);
    EXPECT_TRUE(block.MoveFiles.isEmpty());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Missing or incomplete arguments in line 'MoveFileEx=/tmp/a' for URL "
                           "http://s/u.txt!");
}

TEST(UpdateScriptBlocks, SplitsHeadersTrimsAndWarnsOnUnknownLines) {
    // Carriage returns and trailing spaces or tabs are trimmed, lines before the first header give
    // neither a block nor a warning, and an unknown line warns without ending its block.
    const QByteArray text = "; comment before the first block\r\n"
                            "[1]\r\n"
                            "Message=One   \r\n"
                            "Filename=/a.bin\t\r\n"
                            "Messages=typo\r\n"
                            "\r\n"
                            "[2] \r\n"
                            "DialogBk=1,2\r\n"
                            "Filename=/never.bin\r\n"
                            "[x]\n"
                            "Testmode\n";
    // ScriptLines turns the raw bytes into lines, and NextBlock then hands out one parsed block at
    // a time together with its warnings.
    TUpdateScript script(ScriptLines(text), kPlaceholders, QStringLiteral("http://s/u.txt"));

    auto first = script.NextBlock();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Block.Number, 1);
    EXPECT_EQ(first->Block.Message, "One");
    EXPECT_EQ(first->Block.Filename, "/a.bin");
    ASSERT_EQ(first->Warnings.size(), 1);
    EXPECT_EQ(first->Warnings[0],
              "The following script line from block [1] in the script was not recognised as a "
              "Tolvar keyword line:\r\n\r\n\tMessages=typo\r\n\r\nPlease check syntax, "
              "case-sensitivity etc..");

    // DialogBk with only two numbers warns and ends the parsing of block [2], so its later
    // Filename line is never applied.
    auto second = script.NextBlock();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Block.Number, 2);
    EXPECT_TRUE(second->Block.DialogBk.isEmpty());
    EXPECT_TRUE(second->Block.Filename.isEmpty()) << "a bad colour line ends the block's parsing";
    ASSERT_EQ(second->Warnings.size(), 1);
    EXPECT_TRUE(second->Warnings[0].startsWith("Missing or incomplete arguments in line "
                                               "'DialogBk=1,2'"));

    auto third = script.NextBlock();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Block.Header, "x");
    // A header that is not a number keeps its text in Header and gets Number 0.
    EXPECT_EQ(third->Block.Number, 0);
    EXPECT_TRUE(third->Block.Testmode);
    // After the last block NextBlock returns an empty result.
    EXPECT_FALSE(script.NextBlock());
}

TEST(UpdateScriptBlocks, SkipToMovesOnlyForward) {
    // SkipTo looks for a later header by number; a block already passed gives false, and after a
    // true result the next NextBlock returns the block it found.
    const QByteArray text = "[1]\nMessage=a\n[2]\nMessage=b\n[5]\nMessage=c\n";
    TUpdateScript script(ScriptLines(text), kPlaceholders, {});
    ASSERT_TRUE(script.NextBlock());
    EXPECT_FALSE(script.SkipTo(1));
    EXPECT_TRUE(script.SkipTo(5));
    EXPECT_EQ(script.NextBlock()->Block.Message, "c");
}

TEST(UpdateScriptText, WindowsEncodedScriptIsRead) {
    // The bytes are not valid UTF-8, and the test expects them read as the Windows code page,
    // where 0xE9 is é and 0x80 is €.
    const QStringList lines = ScriptLines(QByteArray("Message=Caf\xe9 \x80\r\nx"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8("Message=Café €"));
}

TEST(UpdateScriptPlaceholders, FoldersMapToThisMachine) {
    // Folders come from QStandardPaths, so the expected values are computed in the same way rather
    // than written out.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(kPlaceholders.Expand("<MYDOCUMENTS>/r.ros"), docs + "/r.ros");
    EXPECT_EQ(kPlaceholders.Expand("<DESKTOPFOLDER>|<USERNAME>"), desktop + "|ann");
    EXPECT_EQ(kPlaceholders.Expand("<PROGRAMFILES>/k"), "/opt/k");
    EXPECT_EQ(kPlaceholders.Expand("<TEMPDIR>/a<TEMPDIR>"),
              QDir::tempPath() + "/a" + QDir::tempPath());
    EXPECT_EQ(kPlaceholders.Expand("<STARTUP>"),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  "/autostart");
    EXPECT_TRUE(kPlaceholders.Expand("<STARTMENU>").endsWith("/applications"));
    // Placeholders that are not known are left as written.
    EXPECT_EQ(kPlaceholders.Expand("<windir>"), "<windir>");
    // In messages | becomes a line break and <USERNAME> becomes the given name.
    EXPECT_EQ(ExpandMessage("Hi <USERNAME>|Bye", "ann"), "Hi ann\nBye");
}

TEST(UpdateScriptCommands, ProgramArgumentsAndMarkers) {
    // Quotes group words that contain spaces and are removed, and the trailing <...> markers are
    // taken out of the arguments and set flags instead.
    const TUpdateCommand quoted =
        ParseCommand(R"("/opt/my tools/setup" --dir "/a b" -q<Wait=Yes><BlockDone><AsUser>)");
    EXPECT_EQ(quoted.Program, "/opt/my tools/setup");
    EXPECT_EQ(quoted.Arguments, (QStringList{"--dir", "/a b", "-q"}));
    EXPECT_TRUE(quoted.Wait);
    EXPECT_TRUE(quoted.BlockDone);
    EXPECT_TRUE(quoted.AsUser);

    // Markers may also come first and be separated by spaces; the line is split into program and
    // arguments without any shell.
    const TUpdateCommand plain = ParseCommand("<MinVer=5,1,2600>rm -f x;y <Wait=No>");
    EXPECT_EQ(plain.Program, "rm");
    EXPECT_EQ(plain.Arguments, (QStringList{"-f", "x;y"})) << "no shell: ';' is no separator";
    EXPECT_FALSE(plain.Wait);
    ASSERT_TRUE(plain.MinVersion);
    // MinVer accepts commas, while the MaxVer command below uses semicolons.
    EXPECT_EQ(*plain.MinVersion, (std::array<int, 3>{5, 1, 2600}));
    EXPECT_FALSE(plain.MaxVersion);
    // Versions compare part by part: 5.1.2599 is below the 5.1.2600 minimum and 6.0.0 is above it;
    // without MaxVer there is no upper limit.
    EXPECT_FALSE(CommandAllowedOn(plain, {5, 1, 2599}));
    EXPECT_TRUE(CommandAllowedOn(plain, {6, 0, 0}));

    const TUpdateCommand capped = ParseCommand("tool<MaxVer=6;1;0>");
    EXPECT_EQ(capped.Program, "tool");
    EXPECT_TRUE(capped.Arguments.isEmpty());
    // The maximum is inclusive: 6.1.0 passes and 6.1.1 does not.
    EXPECT_TRUE(CommandAllowedOn(capped, {6, 1, 0}));
    EXPECT_FALSE(CommandAllowedOn(capped, {6, 1, 1}));
}

TEST(UpdateScriptAddress, InvocationSplitAndCompletion) {
    EXPECT_TRUE(IsScriptAddress("http://example.org/u.txt"));
    EXPECT_TRUE(IsScriptAddress("https://example.org/u.txt"));
    for (const char* bad : {"HTTP://example.org/u.txt", "ftp://x/u", "/u.txt", ""})
        EXPECT_FALSE(IsScriptAddress(QString::fromUtf8(bad))) << bad;

    // The scheme keeps its ://, the server keeps its port, and the path starts at the first slash
    // after the server.
    const TScriptAddress split = SplitScriptAddress("https://host:8443/updates/u.txt");
    EXPECT_EQ(split.Scheme, "https://");
    EXPECT_EQ(split.Server, "host:8443");
    EXPECT_EQ(split.Path, "/updates/u.txt");
    // Relative addresses, with or without a leading slash, are joined to the script's scheme and
    // server rather than to its folder, and full addresses pass through unchanged.
    EXPECT_EQ(CompleteAddress("/files/a.zip", split), "https://host:8443/files/a.zip");
    EXPECT_EQ(CompleteAddress("a.zip", split), "https://host:8443/a.zip");
    EXPECT_EQ(CompleteAddress("http://other/a.zip", split), "http://other/a.zip");

    const TScriptAddress bare = SplitScriptAddress("http://host");
    EXPECT_EQ(bare.Server, "host");
    EXPECT_TRUE(bare.Path.isEmpty());
}

// A match needs the trimmed wanted title to be found, with exact case, in the window title, here
// at its start or end; a wanted title that is empty or only whitespace, a no-break space included,
// never matches.
TEST(UpdateScriptWindows, TitleMatchingNeverTakesEveryWindow) {
    const struct {
        const char* Window;
        const char* Wanted;
        bool Match;
    } cases[] = {
        {"Kestrova - Club.ros", "Kestrova", true},
        {"Club.ros - Kestrova", "Kestrova", true},
        {"Club.ros - Kestrova", " Kestrova\t", true},
        {"kestrova - Club.ros", "Kestrova", false},
        {"Terminal", "Kestrova", false},
        {"Terminal", "", false},
        {"Terminal", "   ", false},
        {"Terminal", "\t\u00a0", false},
        {"", "", false},
        {" ", " ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowTitleMatches(QString::fromUtf8(c.Window), QString::fromUtf8(c.Wanted)),
                  c.Match)
            << "'" << c.Window << "' / '" << c.Wanted << "'";
}

} // namespace
