/*
 * Tests TBuildOptions reading and writing. They cover how ReadOptimisePrefs and ReadChoices pair
 * the semicolon-separated number and flag texts, and that default options write exactly the
 * untitled template's BuildOptions block. They check that numbers out of range are clamped or
 * saturated, that legacy preference elements map onto preference pairs, and that the score scales
 * survive Save followed by Load. Read wraps the given inner lines in a BuildOptions element and
 * reads the opening tag before Load reads the fields.
 */
#include <gtest/gtest.h>
#include <limits>

#include "document/build_options.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Pairs fill the positions in order; any position the list leaves out stays value-initialised.
TOptimisePrefs Prefs(std::initializer_list<std::pair<int, bool>> pairs) {
    TOptimisePrefs prefs{};
    int i = 0;
    for (auto [number, enabled] : pairs)
        prefs[i++] = {static_cast<TOptimiseType>(number), enabled};
    return prefs;
}

// Reads a BuildOptions element given as its inner lines.
TBuildOptions Read(const QStringList& inner) {
    TGlobalIO io;
    io.InitialiseFromLines(QStringList{"\t<BuildOptions>"} + inner +
                           QStringList{"\t</BuildOptions>"});
    // The opening tag must be consumed here, because Load reads from the element's fields onward.
    io.ReadTagField(QStringLiteral("BuildOptions"));
    TBuildOptions options;
    options.Load(io);
    return options;
}

} // namespace

TEST(RosterBuildOptions, PairsTexts) {
    struct TCase {
        const char* text;
        TOptimisePrefs expected;
    };
    // As these cases show, every position that the text leaves out is given its own index as its
    // type with the flag false. Surrounding spaces and a lower-case flag are accepted, and an
    // empty text yields the positional defaults.
    const TCase cases[] = {
        {"0;T;1;T;2;T;3;F;4;F;", Prefs({{0, true}, {1, true}, {2, true}, {3, false}, {4, false}})},
        {"4;T;3;F;2;T;1;T;0;T;", Prefs({{4, true}, {3, false}, {2, true}, {1, true}, {0, true}})},
        // An empty number takes the pair's position and leaves the flag for the next pair.
        {"2;T;;1;Yes;", Prefs({{2, true}, {1, false}, {1, true}, {3, false}, {4, false}})},
        {" 3 ; t ;", Prefs({{3, true}, {1, false}, {2, false}, {3, false}, {4, false}})},
        {"", Prefs({{0, false}, {1, false}, {2, false}, {3, false}, {4, false}})},
    };
    for (const TCase& c : cases) {
        TOptimisePrefs prefs{};
        ReadOptimisePrefs(QString::fromLatin1(c.text), prefs);
        EXPECT_EQ(prefs, c.expected) << c.text;
    }

    // Position 9 takes its own index as its default, which is the same choice that number 9 names
    // at position 0, so one choice can appear twice.
    TChoicePrefs choices{};
    ReadChoices(QStringLiteral("9;T;8;F;"), choices);
    EXPECT_EQ(choices[0], (TChoicePref{cbEventPriority, true}));
    EXPECT_EQ(choices[1], (TChoicePref{cbUsageScore, false}));
    EXPECT_EQ(choices[9], (TChoicePref{cbEventPriority, false}));

    TOptimisePrefs prefs{};
    // A number that is not numeric throws EConvertError rather than falling back to a default.
    EXPECT_THROW(ReadOptimisePrefs(QStringLiteral("x;T;"), prefs), EConvertError);
}

TEST(RosterBuildOptions, ClearedValuesWriteTheNewDocumentElement) {
    TGlobalIO io;
    io.Initialise(QString(), foWrite);
    TBuildOptions().Save(io);
    const QStringList template_ = TGlobalIO::UntitledTemplate();
    const qsizetype from = template_.indexOf(QStringLiteral("\t<BuildOptions>"));
    const qsizetype to = template_.indexOf(QStringLiteral("\t</BuildOptions>"));
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    // The writer starts at depth 0 here, the template one level deeper.
    QStringList written;
    for (const QString& line : io.Lines())
        written << u'\t' + line;
    EXPECT_EQ(written, template_.mid(from, to - from + 1));
}

TEST(RosterBuildOptions, LookBackDaysClampedAndLegacyPreferences) {
    // LookBackDays is clamped into 0..3000.
    EXPECT_EQ(Read({"<LookBackDays>5000</LookBackDays>"}).LookBackDays, 3000);
    EXPECT_EQ(Read({"<LookBackDays>-4</LookBackDays>"}).LookBackDays, 0);
    EXPECT_EQ(Read({"<LookBackDays>12</LookBackDays>"}).LookBackDays, 12);

    // Both legacy elements set to F switch off otUsage and otAssociations, while otVacancies keeps
    // its default of true.
    const TBuildOptions legacy =
        Read({"<OptimiseUsage>F</OptimiseUsage>", "<OptimiseConstraints>F</OptimiseConstraints>"});
    EXPECT_FALSE(legacy.GetPref(otUsage));
    EXPECT_FALSE(legacy.GetPref(otAssociations));
    EXPECT_TRUE(legacy.GetPref(otVacancies));

    TBuildOptions options;
    options.SetPref(otUsage, false);
    EXPECT_FALSE(options.GetPref(otUsage));
    options.SetPref(otCosts, true);
    EXPECT_TRUE(options.GetPref(otCosts));
    // GetPref looks the type up among the pairs, so once no pair holds otCosts it reads false.
    options.OptimisePrefs[4].OptimiseType = otVacancies; // no pair holds otCosts any more
    EXPECT_FALSE(options.GetPref(otCosts));
}

TEST(RosterBuildOptions, StopLimitsPastTheirFieldStopAtItsEdge) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Values past int's range saturate at INT_MAX or INT_MIN. NoChangeLimit stops at 0, while
    // ConstraintsLimit keeps negative values.
    const TBuildOptions o = Read(
        {"<IterationLimit>4294967297</IterationLimit>", "<TimeLimit>99999999999999</TimeLimit>",
         "<NoChangeLimit>-3</NoChangeLimit>", "<ConstraintsLimit>-4294967297</ConstraintsLimit>",
         "<LookBackDays>99999999999999999999999</LookBackDays>"});
    EXPECT_EQ(o.IterationLimit, kMax);
    EXPECT_EQ(o.TimeLimit, kMax);
    EXPECT_EQ(o.NoChangeLimit, 0);
    EXPECT_EQ(o.ConstraintsLimit, kMin);
    EXPECT_EQ(o.LookBackDays, 3000);
    EXPECT_EQ(Read({"<ConstraintsLimit>-12</ConstraintsLimit>"}).ConstraintsLimit, -12);
    // Trailing words make the number unreadable and throw instead of being truncated.
    EXPECT_THROW(Read({"<IterationLimit>20 passes</IterationLimit>"}), EConvertError);
}

TEST(RosterBuildOptions, ScoreScalesRoundTripWhateverTheirValue) {
    const double values[] = {0, 5, 1, 2.5, -1, 0.001};
    for (double usage : values) {
        for (double power : values) {
            SCOPED_TRACE(QStringLiteral("UsageScoreMax %1, PreferencePower %2")
                             .arg(usage)
                             .arg(power)
                             .toStdString());
            TBuildOptions written;
            written.UsageScoreMax = usage;
            written.PreferencePower = power;
            TGlobalIO io;
            io.Initialise(QString(), foWrite);
            written.Save(io);
            // Dropping the first and last lines removes the element's own tags, which Read adds
            // back.
            const TBuildOptions read = Read(io.Lines().mid(1, io.Lines().size() - 2));
            EXPECT_EQ(read.UsageScoreMax, usage);
            EXPECT_EQ(read.PreferencePower, power);
        }
    }
}
