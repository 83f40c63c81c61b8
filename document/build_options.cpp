/*
 * Stores the settings of a build run, which optimisations are enabled, its stop conditions and
 * limits, and several weighting values, and writes them to and reads them from a tagged file.
 * Optimisation preferences and choices are written as flat "number;flag;" lists that ReadPairs
 * reads back into arrays of fixed size. Save leaves out several fields that hold their default
 * value, and Load keeps the current value of any field whose tag is absent. Load clamps integer
 * limits into range as it reads them.
 */
#include "document/build_options.h"

#include <algorithm>
#include <limits>

#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// A stop limit past the edge of its field stops at the edge: "never" is as good as "after two
// thousand million passes". Below 0 a limit means the same as 0 (stop after the first pass).
constexpr int kIntMax = std::numeric_limits<int>::max();
// ConstraintsLimit is the only limit read with the full int range, negatives included.
constexpr int kIntMin = std::numeric_limits<int>::min();
// LookBackDays is clamped to 0..3000 on load.
constexpr int kMaxLookBackDays = 3000;

// Throws EConvertError instead of returning a default, so a malformed number stops the whole read.
int PairNumber(const QString& part) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(part).toStdString());
    return value;
}

// Calls store(position, number, enabled) for each expected pair.
template <class TStore> void ReadPairs(QString text, int count, TStore store) {
    // Reads exactly count pairs, the size of the target array. Extra pairs in the text are
    // ignored, and slots without a pair are filled by the empty-part branch.
    for (int i = 0; i < count; ++i) {
        QString part;
        SplitFirst(text, QStringLiteral(";"), part);
        part = part.trimmed();
        // A missing number puts the slot's own index into the slot, disabled. For example, if text
        // runs out at slot 2, store(2, 2, false) is called.
        if (part.isEmpty()) {
            store(i, i, false);
            continue;
        }
        QString flag;
        SplitFirst(text, QStringLiteral(";"), flag);
        // The number comes from PairNumber and the flag from the field after it, read by
        // TextToBool. For example, "3;True;" fills slot 0 with number 3 and its flag.
        store(i, PairNumber(part), TextToBool(flag.trimmed()));
    }
}

} // namespace

// Writes each preference as its type number and BoolText flag, each followed by ';', in array
// order; ReadOptimisePrefs reads this back by position.
QString OptimisePrefsText(const TOptimisePrefs& prefs) {
    QString text;
    for (const TOptimisePref& pref : prefs)
        text += QString::number(static_cast<int>(pref.OptimiseType)) + u';' +
                BoolText(pref.Enabled) + u';';
    return text;
}

QString ChoicesText(const TChoicePrefs& choices) {
    QString text;
    for (const TChoicePref& choice : choices)
        text += QString::number(static_cast<int>(choice.Choice)) + u';' + BoolText(choice.Enabled) +
                u';';
    return text;
}

// Overwrites prefs slot by slot from the text; the array's size never changes.
void ReadOptimisePrefs(const QString& text, TOptimisePrefs& prefs) {
    ReadPairs(text, static_cast<int>(prefs.size()), [&](int i, int number, bool enabled) {
        prefs[i] = {static_cast<TOptimiseType>(number), enabled};
    });
}

void ReadChoices(const QString& text, TChoicePrefs& choices) {
    ReadPairs(text, static_cast<int>(choices.size()), [&](int i, int number, bool enabled) {
        choices[i] = {static_cast<TChoice>(number), enabled};
    });
}

// Uses the first entry of that type; a type with no entry reads as disabled.
bool TBuildOptions::GetPref(TOptimiseType type) const {
    auto it = std::find_if(OptimisePrefs.begin(), OptimisePrefs.end(),
                           [type](const TOptimisePref& p) { return p.OptimiseType == type; });
    return it != OptimisePrefs.end() && it->Enabled;
}

// Changes only the first entry of that type; a type not in the array is ignored rather than added.
void TBuildOptions::SetPref(TOptimiseType type, bool value) {
    for (TOptimisePref& pref : OptimisePrefs) {
        if (pref.OptimiseType == type) {
            pref.Enabled = value;
            return;
        }
    }
}

// Writes the BuildOptions block. Every stop flag and limit is always written, while the fields
// below are written only when they differ from their default.
void TBuildOptions::Save(TGlobalIO& io) const {
    io.WriteTag(QStringLiteral("BuildOptions"));
    io.WriteTagField(QStringLiteral("OptimisePrefs"), OptimisePrefsText(OptimisePrefs));
    io.WriteBoolField(QStringLiteral("StopOnIteration"), StopOnIteration);
    io.WriteBoolField(QStringLiteral("StopOnTime"), StopOnTime);
    io.WriteBoolField(QStringLiteral("StopOnNoChange"), StopOnNoChange);
    io.WriteBoolField(QStringLiteral("StopOnUsage"), StopOnUsage);
    io.WriteBoolField(QStringLiteral("StopOnConstraints"), StopOnConstraints);
    io.WriteIntField(QStringLiteral("IterationLimit"), IterationLimit);
    io.WriteIntField(QStringLiteral("TimeLimit"), TimeLimit);
    io.WriteIntField(QStringLiteral("NoChangeLimit"), NoChangeLimit);
    io.WriteRealField(QStringLiteral("UsageLimit"), UsageLimit);
    io.WriteIntField(QStringLiteral("ConstraintsLimit"), ConstraintsLimit);
    io.WriteBoolField(QStringLiteral("RandomiseUsageFactor"), RandomiseUsageFactor);
    // A LookBackDays of 0 is not written, and Load leaves the field unchanged when the tag is
    // absent.
    if (LookBackDays > 0)
        io.WriteIntField(QStringLiteral("LookBackDays"), LookBackDays);
    // Each of these flags is written only when true, so a missing line reads back as false only if
    // the field already starts out false.
    const std::pair<const char*, bool> flags[] = {
        {"AutoCalcLBD", AutoCalcLBD},
        {"LookBackVisible", LookBackVisible},
        {"RandomRoleOrder", RandomRoleOrder},
        {"RememberRandomRoleOrder", RememberRandomRoleOrder},
        {"IgnoreConstraints", IgnoreConstraints},
        {"NFUEventWeighted", NonFixedUsageEventWeighted},
    };
    for (const auto& [tag, value] : flags) {
        if (value)
            io.WriteBoolField(QLatin1String(tag), true);
    }
    // The tolerance is omitted when it equals 1, and HeuristicsEnabled is written only when it is
    // false.
    if (NonFixedExcessTolerance != 1)
        io.WriteTagFieldEx(QStringLiteral("NFUExcessTolerance"), RealText(NonFixedExcessTolerance));
    if (!HeuristicsEnabled)
        io.WriteBoolField(QStringLiteral("HeuristicsEnabled"), false);
    // A reader takes a missing line for the default (5 and 1), not for 0, so these are always
    // written.
    io.WriteTagFieldEx(QStringLiteral("UsageScoreMax"), RealText(UsageScoreMax));
    io.WriteTagFieldEx(QStringLiteral("PreferencePower"), RealText(PreferencePower));
    io.WriteTagField(QStringLiteral("PMChoices"), ChoicesText(Choices));
    io.WriteTag(QStringLiteral("/BuildOptions"));
}

// Reads tags until ReadTagField reports the end of the BuildOptions block. Unknown tags are
// ignored, and fields whose tags are absent keep their present values.
void TBuildOptions::Load(TGlobalIO& io) {
    // Each known tag sets its field when it is read, so a later tag overrides an earlier one that
    // sets the same field. For example, OptimiseUsage after OptimisePrefs changes the otUsage
    // entry.
    while (io.ReadTagField(QStringLiteral("BuildOptions"))) {
        const QString& tag = io.XMLTag;
        // IterationLimit, TimeLimit and NoChangeLimit are clamped to 0 or more on load, so a
        // stored -5 reads back as 0.
        if (tag == QLatin1String("OptimisePrefs"))
            ReadOptimisePrefs(io.XMLValue, OptimisePrefs);
        else if (tag == QLatin1String("OptimiseUsage"))
            SetPref(otUsage, io.XMLBoolValue());
        else if (tag == QLatin1String("OptimiseConstraints"))
            SetPref(otAssociations, io.XMLBoolValue());
        else if (tag == QLatin1String("StopOnIteration"))
            StopOnIteration = io.XMLBoolValue();
        else if (tag == QLatin1String("StopOnTime"))
            StopOnTime = io.XMLBoolValue();
        else if (tag == QLatin1String("StopOnNoChange"))
            StopOnNoChange = io.XMLBoolValue();
        else if (tag == QLatin1String("StopOnUsage"))
            StopOnUsage = io.XMLBoolValue();
        else if (tag == QLatin1String("StopOnConstraints"))
            StopOnConstraints = io.XMLBoolValue();
        else if (tag == QLatin1String("IterationLimit"))
            IterationLimit = io.XMLIntValueClamped(0, kIntMax);
        else if (tag == QLatin1String("TimeLimit"))
            TimeLimit = io.XMLIntValueClamped(0, kIntMax);
        else if (tag == QLatin1String("NoChangeLimit"))
            NoChangeLimit = io.XMLIntValueClamped(0, kIntMax);
        else if (tag == QLatin1String("UsageLimit"))
            UsageLimit = io.XMLRealValue();
        else if (tag == QLatin1String("ConstraintsLimit"))
            ConstraintsLimit = io.XMLIntValueClamped(kIntMin, kIntMax);
        else if (tag == QLatin1String("RandomiseUsageFactor"))
            RandomiseUsageFactor = io.XMLBoolValue();
        else if (tag == QLatin1String("LookBackDays"))
            LookBackDays = io.XMLIntValueClamped(0, kMaxLookBackDays);
        else if (tag == QLatin1String("AutoCalcLBD"))
            AutoCalcLBD = io.XMLBoolValue();
        else if (tag == QLatin1String("LookBackVisible"))
            LookBackVisible = io.XMLBoolValue();
        else if (tag == QLatin1String("RandomRoleOrder"))
            RandomRoleOrder = io.XMLBoolValue();
        else if (tag == QLatin1String("RememberRandomRoleOrder"))
            RememberRandomRoleOrder = io.XMLBoolValue();
        else if (tag == QLatin1String("IgnoreConstraints"))
            IgnoreConstraints = io.XMLBoolValue();
        else if (tag == QLatin1String("NFUEventWeighted"))
            NonFixedUsageEventWeighted = io.XMLBoolValue();
        else if (tag == QLatin1String("NFUExcessTolerance"))
            NonFixedExcessTolerance = io.XMLRealValue();
        else if (tag == QLatin1String("HeuristicsEnabled"))
            HeuristicsEnabled = io.XMLBoolValue();
        else if (tag == QLatin1String("UsageScoreMax"))
            UsageScoreMax = io.XMLRealValue();
        else if (tag == QLatin1String("PreferencePower"))
            PreferencePower = io.XMLRealValue();
        else if (tag == QLatin1String("PMChoices"))
            ReadChoices(io.XMLValue, Choices);
    }
}
