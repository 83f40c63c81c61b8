/*
 * These tests check where DebugLog sends a message under the debug flags: to the log window
 * recorded by the scripted interaction, to the log file named by the config, or both, and how
 * "CLR" clears them. The fixture stores the global flags and zeroes them, so each test turns on
 * only what it checks, then puts the old flags back.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "tests/support/test_support.h"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    // The flags are global, so they are zeroed for each test and restored afterwards.
    DebugLogTest() : fOldFlags(DebugFlags()) { SetDebugFlags(0); }
    ~DebugLogTest() override { SetDebugFlags(fOldFlags); }

    QString LogFile() { return ConfigFiles().LogFile(); }
    // Empty lines are skipped, so a file truncated by "CLR" reads as no lines.
    QStringList LogLines() {
        return QString::fromUtf8(ReadAll(LogFile())).split(u'\n', Qt::SkipEmptyParts);
    }

    TScopedConfig config;
    TScriptedInteraction ui;

private:
    int fOldFlags;
};

// "<time> <msg>" in the locale's long time form, e.g. "14:03:59 hello".
const QRegularExpression kWindowLine(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d (.*)$"));

} // namespace

// With no flags an ordinary message goes nowhere, and no log file is created.
TEST_F(DebugLogTest, SilentWithoutFlags) {
    DebugLog(QStringLiteral("quiet"));
    EXPECT_TRUE(ui.logWindow.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(LogFile()));
}

// A message starting with '#' reaches the window even without the debug flag, but it still does
// not reach the file.
TEST_F(DebugLogTest, HashMessageShowsWindowWithoutDebugFlag) {
    DebugLog(QStringLiteral("#look here"));
    ASSERT_EQ(ui.logWindow.size(), 1);
    const auto m = kWindowLine.match(ui.logWindow[0]);
    ASSERT_TRUE(m.hasMatch()) << ui.logWindow[0].toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("#look here"));
    EXPECT_FALSE(QFileInfo::exists(LogFile()));
}

TEST_F(DebugLogTest, DebugFlagShowsEveryLineAndMarksShift) {
    SetDebugFlags(dfDebug);
    DebugLog(QStringLiteral("one"));
    // With shift held, the window line is prefixed with '>' before the time.
    ui.shiftDown = true;
    DebugLog(QStringLiteral("two"));
    ASSERT_EQ(ui.logWindow.size(), 2);
    EXPECT_TRUE(kWindowLine.match(ui.logWindow[0]).hasMatch());
    EXPECT_TRUE(ui.logWindow[1].startsWith(u'>'));
    EXPECT_TRUE(kWindowLine.match(ui.logWindow[1].mid(1)).hasMatch());
    EXPECT_TRUE(ui.logWindow[1].endsWith(QStringLiteral(" two")));

    // "CLR" is a command: it empties the window and is not shown as a line.
    DebugLog(QStringLiteral("CLR"));
    EXPECT_TRUE(ui.logWindowCleared);
    EXPECT_TRUE(ui.logWindow.isEmpty());
}

// dfLog writes to the file only. File lines carry the date and end the stamp with "> ", whereas
// window lines use only the time and a blank.
TEST_F(DebugLogTest, LogFlagAppendsDatedLinesAndClrTruncates) {
    SetDebugFlags(dfLog);
    DebugLog(QStringLiteral("first"));
    DebugLog(QStringLiteral("second"));
    EXPECT_TRUE(ui.logWindow.isEmpty());
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("> first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("> second")));
    // Short date, a blank, the long time, then the message.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^.+ \\d{1,2}:\\d\\d:\\d\\d> second$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();

    DebugLog(QStringLiteral("CLR"));
    EXPECT_TRUE(QFileInfo::exists(LogFile()));
    // "CLR" truncates the file to zero bytes but leaves it in place.
    EXPECT_EQ(QFileInfo(LogFile()).size(), 0);
    DebugLog(QStringLiteral("after"));
    lines = LogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("> after")));
}

TEST_F(DebugLogTest, BothFlagsFeedWindowAndFile) {
    SetDebugFlags(dfLog | dfDebug);
    DebugLog(QStringLiteral("both"));
    EXPECT_EQ(ui.logWindow.size(), 1);
    EXPECT_EQ(LogLines().size(), 1);
    DebugLog(QStringLiteral("CLR"));
    EXPECT_TRUE(ui.logWindowCleared);
    EXPECT_TRUE(LogLines().isEmpty());
}

// A log file that cannot be opened is skipped without stopping the window output.
TEST_F(DebugLogTest, UnwritableLogFileIsIgnored) {
    SetDebugFlags(dfLog | dfDebug);
    // A folder where the log file should be: the file cannot be opened.
    ASSERT_TRUE(QDir().mkpath(LogFile()));
    DebugLog(QStringLiteral("still shown"));
    ASSERT_EQ(ui.logWindow.size(), 1);
    EXPECT_TRUE(ui.logWindow[0].endsWith(QStringLiteral(" still shown")));
}

TEST_F(DebugLogTest, LogFileIsCreatedForItsOwnerOnly) {
    SetDebugFlags(dfLog);
    // The usual umask would leave a new file readable by everyone.
    const mode_t oldMask = ::umask(022);
    // Both an ordinary message and "CLR", which truncates, must create a missing file as 0600.
    for (const char* first : {"first line", "CLR"}) {
        SCOPED_TRACE(first);
        QFile::remove(LogFile());
        DebugLog(QLatin1String(first));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(LogFile()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    ::umask(oldMask);
}
