/*
 * Tests for the timing counters. The fixture turns on debug logging and zeroes every counter.
 * Tests then add time through AddTiming or TScopedTiming and read it back with TimingMs. They also
 * check the tab-separated header and value lines that land in the scripted log window, and writing
 * either line resets the counters.
 */
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

#include "foundation/debug_log.h"
#include "foundation/timing.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

class TimingTest : public ::testing::Test {
protected:
    // The fixture saves the current flags before switching to dfDebug so the destructor can put
    // them back. ResetTimings runs on both ends because the counters outlive any single test.
    TimingTest() : fOldFlags(DebugFlags()) {
        SetDebugFlags(dfDebug);
        ResetTimings();
    }
    ~TimingTest() override {
        SetDebugFlags(fOldFlags);
        ResetTimings();
    }
    // The logged line without its leading time.
    QString Logged(int i) const {
        const QString line = ui.logWindow.at(i);
        // Log lines start with a time and then a space, so everything after the first space is
        // kept. With no space, indexOf gives -1 and mid(0) returns the whole line.
        return line.mid(line.indexOf(u' ') + 1);
    }

    // While it exists, this scripted interaction collects log output in logWindow.
    TScriptedInteraction ui;

private:
    int fOldFlags;
};

} // namespace

TEST_F(TimingTest, HeaderNamesTheCountersInOrder) {
    AddTiming(tcCalcUScore, 5ms);
    LogTimingHeader();
    ASSERT_EQ(ui.logWindow.size(), 1);
    const QStringList names = Logged(0).split(u'\t');
    // The line has 22 fields: an empty leading field, then one field per counter at indexes 1 to
    // 21.
    ASSERT_EQ(names.size(), 22);
    EXPECT_TRUE(names[0].isEmpty());
    EXPECT_EQ(names[1], QStringLiteral("UpdatePossibleMemberArrays"));
    EXPECT_EQ(names[11], QStringLiteral("AvailableRM"));
    EXPECT_EQ(names[21], QStringLiteral("ResetPMarrays"));
    EXPECT_EQ(TimingMs(tcCalcUScore), 0); // writing resets
}

TEST_F(TimingTest, ValuesAddUpAndWritingResets) {
    AddTiming(tcUpdatePossibleMemberArrays, 3ms);
    AddTiming(tcCalcUScore, 1500us);
    // Two 1.5 ms parts make 3 ms, so TimingMs reads 3 and not the 2 that dropping each fraction
    // would give.
    AddTiming(tcCalcUScore, 1500us); // sub-millisecond parts are kept until they add up
    AddTiming(tcResetPMarrays, 7ms);
    EXPECT_EQ(TimingMs(tcCalcUScore), 3);
    LogTimingValues();
    ASSERT_EQ(ui.logWindow.size(), 1);
    QStringList values = Logged(0).split(u'\t');
    ASSERT_EQ(values.size(), 22);
    EXPECT_EQ(values[1], QStringLiteral("3"));
    // Column 2 is tcCalcUScore and column 3 is an untouched counter, which stays 0.
    EXPECT_EQ(values[2], QStringLiteral("3"));
    EXPECT_EQ(values[3], QStringLiteral("0"));
    EXPECT_EQ(values[21], QStringLiteral("7"));

    LogTimingValues();
    values = Logged(1).split(u'\t');
    // After the first write reset them, all 21 counter fields read "0"; the empty leading field is
    // not counted.
    EXPECT_EQ(values.count(QStringLiteral("0")), 21);
}

TEST_F(TimingTest, ScopedTimingAddsElapsedTime) {
    {
        TScopedTiming t(tcSingleBuild);
        std::this_thread::sleep_for(20ms);
    }
    // The check is GE because the sleep can overrun, so only a lower bound holds.
    EXPECT_GE(TimingMs(tcSingleBuild), 20);
    EXPECT_EQ(TimingMs(tcSelectMember), 0);
    EXPECT_EQ(TimingCounterName(tcSingleBuild), QStringLiteral("SingleBuild"));
    // tcCounterCount lies past the last counter and has no name.
    EXPECT_TRUE(TimingCounterName(tcCounterCount).isEmpty());
}

TEST_F(TimingTest, CountersAreSafeAcrossThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                AddTiming(tcCompatible, 1ms);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads × 1000 adds × 1 ms give 4000; any lost update would make the total smaller.
    EXPECT_EQ(TimingMs(tcCompatible), 4000);
}
