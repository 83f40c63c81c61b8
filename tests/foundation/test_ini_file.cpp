/*
 * Exercises TIniFile, which reads a settings file into memory, looks up sections and keys without
 * regard to case, and writes everything back only on UpdateFile. Tests plant raw bytes with
 * WriteAll, work through TIniFile, then compare the bytes ReadAll returns. A second TIniFile on
 * the same path stands in for a later run or another writer. The write fault hook lets a test make
 * a chosen stage of saving fail.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets a fresh temporary directory. TearDown clears the fault hook so an injected
// failure never reaches the next test.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.path() + "/Kestrova.ini";
    void TearDown() override { SetWriteFaultHook({}); }
};

} // namespace

TEST_F(IniFileTest, SectionNamesWithBackslashesSurviveByteExact) {
    {
        TIniFile ini(path);
        ASSERT_TRUE(ini.WriteString("Form\\Main", "Top", "10"));
        ASSERT_TRUE(ini.WriteString("Form\\Person\\Notes", "Custom", "a\\b"));
        ASSERT_TRUE(ini.WriteString("Options", "OrgTitle", "Riverside"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    // Backslashes are written as they are, and sections are split by one blank line with none
    // after the last. Loading and saving without changes gives the same bytes.
    const QByteArray expected = "[Form\\Main]\nTop=10\n\n"
                                "[Form\\Person\\Notes]\nCustom=a\\b\n\n"
                                "[Options]\nOrgTitle=Riverside\n";
    EXPECT_EQ(ReadAll(path), expected);

    TIniFile again(path);
    EXPECT_EQ(again.ReadSections(), (QStringList{"Form\\Main", "Form\\Person\\Notes", "Options"}));
    EXPECT_EQ(again.ReadString("Form\\Person\\Notes", "Custom", ""), "a\\b");
    ASSERT_TRUE(again.UpdateFile());
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(IniFileTest, LookupIgnoresCaseButKeepsTheWrittenCase) {
    TIniFile ini(path);
    ini.WriteString("Form\\Main", "WindowState", "0");
    EXPECT_EQ(ini.ReadString("FORM\\main", "windowstate", "x"), "0");
    EXPECT_TRUE(ini.ValueExists("form\\MAIN", "WINDOWSTATE"));
    EXPECT_TRUE(ini.SectionExists("form\\main"));

    // The value changes, but the spelling first written for the section and key is kept.
    ini.WriteString("FORM\\MAIN", "WINDOWSTATE", "2");
    EXPECT_EQ(ini.Text(), "[Form\\Main]\nWindowState=2\n");

    // Case is compared beyond ASCII as well.
    ini.WriteString("Ämter", "Größe", "1");
    EXPECT_EQ(ini.ReadString("ÄMTER", "GRÖßE", "none"), "1");
}

TEST_F(IniFileTest, ReadsHandWrittenFilesAndKeepsTheirLayout) {
    WriteAll(path, "\xEF\xBB\xBF; written by hand\r\n"
                   "[Options]\r\n"
                   "  AutoSave = T \r\n"
                   "; keep me\n"
                   "Title=\"  padded  \"\n"
                   "not a value\n"
                   "\n"
                   "[Form\\Main]\n"
                   "Top=5\n"
                   "[options]\n"
                   "Extra=1\n");
    // Loading drops the byte order mark and accepts CRLF. It trims spaces around keys and values,
    // strips quotes around a value and folds the later [options] into the first. None of this
    // marks the file modified.
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Options", "AutoSave", ""), "T");
    EXPECT_EQ(ini.ReadString("Options", "Title", ""), "  padded  ");
    EXPECT_EQ(ini.ReadString("Options", "Extra", ""), "1");
    EXPECT_EQ(ini.ReadSection("Options"), (QStringList{"AutoSave", "Title", "Extra"}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Options", "Form\\Main"}));
    EXPECT_FALSE(ini.Modified());

    // The first write rewrites the whole text. CRLF becomes LF, AutoSave loses its padding, and
    // comments and the line without = stay. Extra moves up into the first Options section, and New
    // follows it, before the blank line.
    ini.WriteString("Options", "New", "v");
    EXPECT_EQ(ini.Text(), "; written by hand\n"
                          "[Options]\n"
                          "AutoSave=T\n"
                          "; keep me\n"
                          "Title=\"  padded  \"\n"
                          "not a value\n"
                          "Extra=1\n"
                          "New=v\n"
                          "\n"
                          "[Form\\Main]\n"
                          "Top=5\n");
}

TEST_F(IniFileTest, ReadsWindows1252AndWritesUtf8) {
    // Bytes that are not valid UTF-8 are read as Windows-1252, as the expected string shows. The
    // file is saved back as UTF-8 with LF endings.
    WriteAll(path, "[Options]\r\nOrgTitle=Caf\xE9 \x80 \x93"
                   "Chor\x94\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Options", "OrgTitle", ""), QString::fromUtf8("Café € “Chor”"));
    ini.WriteString("Options", "Other", "x");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadAll(path),
              QString::fromUtf8("[Options]\nOrgTitle=Café € “Chor”\nOther=x\n").toUtf8());
}

TEST_F(IniFileTest, ValuesRoundTripExactly) {
    const QStringList values = {"",      " lead",           "trail ",    "\"quoted\"", "\"",
                                "a=b=c", "; not a comment", "[Section]", "x\"y\"",     "\t tab"};
    TIniFile ini(path);
    for (int i = 0; i < values.size(); ++i)
        ASSERT_TRUE(ini.WriteString("V", QString("n%1").arg(i), values[i]));
    ASSERT_TRUE(ini.UpdateFile());
    TIniFile again(path);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.ReadString("V", QString("n%1").arg(i), "?"), values[i]) << i;
    // The key count shows that no value was split into further keys.
    EXPECT_EQ(again.ReadSection("V").size(), values.size());
}

TEST_F(IniFileTest, NothingCanInjectLinesIntoTheFile) {
    TIniFile ini(path);
    // Line breaks become single spaces, with the CRLF pair counting as one, so a value can never
    // open a section.
    ASSERT_TRUE(ini.WriteString("Options", "Note", "one\r\n[Security]\nKey=1"));
    EXPECT_EQ(ini.ReadString("Options", "Note", ""), "one [Security] Key=1");
    struct TBad {
        QString section, name;
    };
    // Names and sections that are empty, contain = or a line break, or start with ;, [ or a space
    // are refused with false and leave nothing behind.
    const TBad bad[] = {{"Options", "a=b"}, {"Options", "a\nb"}, {"Options", ""},
                        {"Options", ";x"},  {"Options", "[x]"},  {"Options", " x"},
                        {"A\n[B]", "x"},    {"", "x"},           {" Options", "x"}};
    for (const auto& b : bad)
        EXPECT_FALSE(ini.WriteString(b.section, b.name, "v"))
            << b.section.toStdString() << "/" << b.name.toStdString();
    ASSERT_TRUE(ini.UpdateFile());
    TIniFile again(path);
    EXPECT_EQ(again.ReadSections(), QStringList{"Options"});
    EXPECT_EQ(again.ReadSection("Options"), QStringList{"Note"});
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    WriteAll(path, "[A]\nx=1\ny=2\nX=3\n[B]\nz=1\n");
    TIniFile ini(path);
    // Deletion ignores case in both names and removes every matching key, so x and X both go.
    ini.DeleteKey("a", "X");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_EQ(ini.ReadSection("A"), QStringList{"y"});
    ini.EraseSection("b");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.Modified());
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ReadAll(path), "[A]\ny=2\n");
}

TEST_F(IniFileTest, MissingFileIsEmptyAndIsCreatedOnUpdate) {
    TIniFile ini(path);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadString("Options", "x", "def"), "def");
    // Reading never creates the file; only UpdateFile does.
    EXPECT_FALSE(QFile::exists(path));
    ini.WriteString("Options", "x", "1");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadAll(path), "[Options]\nx=1\n");

    // With an empty path the file lives in memory only, and UpdateFile fails with a message.
    TIniFile memoryOnly{QString()};
    memoryOnly.WriteString("Options", "x", "1");
    QString error;
    EXPECT_FALSE(memoryOnly.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(IniFileTest, FailedWriteKeepsOldFileAndPendingChanges) {
    WriteAll(path, "[Options]\nx=old\n");
    TIniFile ini(path);
    ini.WriteString("Options", "x", "new");
    // Failing the rename stage leaves the old file whole and the change pending, so a later
    // UpdateFile still writes it.
    SetWriteFaultHook([](TWriteStage stage, qint64) { return stage == wsRename; });
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ReadAll(path), "[Options]\nx=old\n");
    SetWriteFaultHook({});
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadAll(path), "[Options]\nx=new\n");
}

TEST_F(IniFileTest, RefreshSeesAnotherWriterUnlessChangesArePending) {
    TIniFile mine(path);
    mine.WriteString("Options", "a", "1");
    ASSERT_TRUE(mine.UpdateFile());

    TIniFile other(path);
    other.WriteString("Options", "b", "2");
    ASSERT_TRUE(other.UpdateFile());

    mine.Refresh();
    EXPECT_EQ(mine.ReadString("Options", "b", ""), "2");

    mine.WriteString("Options", "a", "mine");
    other.WriteString("Options", "c", "3");
    ASSERT_TRUE(other.UpdateFile());
    // With a change of its own pending, Refresh keeps the in-memory value rather than taking the
    // other writer's.
    mine.Refresh();
    EXPECT_EQ(mine.ReadString("Options", "a", ""), "mine");
}
