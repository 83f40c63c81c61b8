#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "document/roster.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "foundation/settings.h"
#include "foundation/user_interaction.h"

// Structure-aware: the input is a stream of choices, not a file. The first choices pick a
// small made-up roster (with a schedule already filled); the rest rewrite the references in its
// tagged lines: IDs swapped, pointed at missing items or items of another kind, households,
// groups, role patterns and event-copying rules linked into cycles, numbers made huge or
// negative, names emptied, elements duplicated or cut. The result is loaded, filled by Quick
// Fill, saved and loaded again; the second save must give the lines of the first, since a
// reference the program writes and then cannot read back is lost data. Everything depends on
// the input only, so a corpus replays the same way anywhere.

namespace {

class TFuzzInteraction : public TUserInteraction {
public:
    TModalResult ShowMessage(const QString&, const QString&, TMsgDlgType,
                             TMsgButtons buttons) override {
        return buttons == mbYesNo ? mrYes : mrOK;
    }
    std::optional<QString> AskPassword(const QString&, const QString&) override {
        return std::nullopt;
    }
};

// The input as choices; once it runs out every choice is 0.
class TChoices {
public:
    TChoices(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool More() const { return fNext < fSize; }
    int Next(int count) {
        if (fNext >= fSize)
            return 0;
        const int byte = fData[fNext++];
        return count <= 1 ? 0 : byte % count;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fNext = 0;
};

// One line of the tagged text: "<Tag ID="key">" opens an element, "</Tag>" closes it, and
// "<Tag>value</Tag>" is a field.
struct TLine {
    enum TKind { lkOpen, lkField, lkClose, lkOther };
    TKind Kind = lkOther;
    int Depth = 0;
    QString Tag;
    QString Key;
    QString Value;
    // The tag of the element the line lies in.
    QString Parent;

    QString Text() const {
        const QString indent(Depth, u'\t');
        switch (Kind) {
        case lkOpen:
            return indent + u'<' + Tag + (Key.isNull() ? QString() : " ID=\"" + Key + u'"') + u'>';
        case lkClose:
            return indent + "</" + Tag + u'>';
        case lkField:
            return indent + u'<' + Tag + (Key.isNull() ? QString() : " ID=\"" + Key + u'"') +
                   u'>' + Value + "</" + Tag + u'>';
        case lkOther:
            break;
        }
        return Value;
    }
};

std::vector<TLine> Parse(const QStringList& lines) {
    static const QRegularExpression open(QStringLiteral("^(\\t*)<([^/ >]+)( ID=\"([^\"]*)\")?>$"));
    static const QRegularExpression close(QStringLiteral("^(\\t*)</([^>]+)>$"));
    static const QRegularExpression field(
        QStringLiteral("^(\\t*)<([^/ >]+)( ID=\"([^\"]*)\")?>(.*)</([^>]+)>$"));
    std::vector<TLine> out;
    QStringList stack;
    for (const QString& text : lines) {
        TLine line;
        line.Parent = stack.isEmpty() ? QString() : stack.last();
        QRegularExpressionMatch m;
        if ((m = field.match(text)).hasMatch() && m.captured(2) == m.captured(6)) {
            line.Kind = TLine::lkField;
            line.Depth = int(m.captured(1).size());
            line.Tag = m.captured(2);
            line.Key = m.captured(4);
            if (m.captured(3).isEmpty())
                line.Key = QString();
            line.Value = m.captured(5);
        } else if ((m = open.match(text)).hasMatch()) {
            line.Kind = TLine::lkOpen;
            line.Depth = int(m.captured(1).size());
            line.Tag = m.captured(2);
            line.Key = m.captured(3).isEmpty() ? QString() : m.captured(4);
            stack << line.Tag;
        } else if ((m = close.match(text)).hasMatch()) {
            line.Kind = TLine::lkClose;
            line.Depth = int(m.captured(1).size());
            line.Tag = m.captured(2);
            if (!stack.isEmpty())
                stack.removeLast();
            line.Parent = stack.isEmpty() ? QString() : stack.last();
        } else {
            line.Value = text;
        }
        out.push_back(line);
    }
    return out;
}

TFuzzInteraction gUi;
QString gFolder;
TRoster* gRoster = nullptr;

void Prepare() {
    if (gRoster)
        return;
    // Removed at exit; a replay and a fuzzing run may go on at the same time.
    static QTemporaryDir folder(QDir::tempPath() + "/kestrova-fuzz-mutate-XXXXXX");
    gFolder = folder.path();
    QDir().mkpath(gFolder + "/user");
    QDir().mkpath(gFolder + "/machine");
    qputenv("KESTROVA_USER_CONFIG_DIR", (gFolder + "/user").toLocal8Bit());
    qputenv("KESTROVA_MACHINE_CONFIG_DIR", (gFolder + "/machine").toLocal8Bit());
    SetUserInteraction(&gUi);
    gRoster = new TRoster();
}

QStringList SavedLines(const QString& file) {
    GlobalSettings().SaveCompressed = false;
    if (!gRoster->SaveInternal(file, foWrite))
        return {};
    return gRoster->FileObject.Lines();
}

// A made-up roster with its Quick Fill schedule, as lines; made once per choice.
const QStringList& Template(int people, int roles, int weeks, int events, int seed) {
    static QMap<QString, QStringList> made;
    const QString key = QStringLiteral("%1/%2/%3/%4/%5").arg(people).arg(roles).arg(weeks).arg(
        events).arg(seed);
    auto it = made.find(key);
    if (it != made.end())
        return *it;
    TFabricateOptions options;
    options.People = people;
    options.Roles = roles;
    options.Weeks = weeks;
    options.EventsPerWeek = events;
    options.Seed = std::uint32_t(seed);
    FabricateRoster(*gRoster, options);
    SeedEngineRandom(1);
    TAutoFill(*gRoster).Run(true);
    return *made.insert(key, SavedLines(gFolder + "/template.ros"));
}

// The IDs of every kind of item, by the element tag and the tag of the collection around it.
struct TItems {
    QMap<QString, QStringList> IDs;
    QStringList Kinds;
    void Collect(const std::vector<TLine>& lines) {
        IDs.clear();
        for (const TLine& l : lines)
            if (l.Kind == TLine::lkOpen && !l.Key.isNull())
                IDs[l.Parent + u'/' + l.Tag] << l.Key;
        Kinds = IDs.keys();
    }
    // An ID of a chosen kind, or a number that names nothing.
    QString Any(TChoices& c) const {
        static const char* const kOdd[] = {"0",          "-1",          "999",
                                           "2147483647", "-2147483648", "2147483648",
                                           "99999999999999999999", "1e9", "", " 1"};
        if (Kinds.isEmpty() || c.Next(4) == 0)
            return QString::fromLatin1(kOdd[c.Next(int(std::size(kOdd)))]);
        const QStringList& ids = IDs[Kinds[c.Next(int(Kinds.size()))]];
        return ids[c.Next(int(ids.size()))];
    }
    QStringList Of(const QString& kind) const { return IDs.value(kind); }
};

// Where a line of the given kind and tag is, by index; -1 when none is.
int Pick(TChoices& c, const std::vector<TLine>& lines,
         const std::function<bool(const TLine&)>& wanted) {
    std::vector<int> at;
    for (int i = 0; i < int(lines.size()); ++i)
        if (wanted(lines[i]))
            at.push_back(i);
    return at.empty() ? -1 : at[c.Next(int(at.size()))];
}

// The index of the closing line of the element opened at line i.
int ElementEnd(const std::vector<TLine>& lines, int i) {
    for (int j = i + 1; j < int(lines.size()); ++j)
        if (lines[j].Kind == TLine::lkClose && lines[j].Depth == lines[i].Depth)
            return j;
    return int(lines.size()) - 1;
}

TLine Field(int depth, const QString& tag, const QString& value, const QString& parent) {
    TLine l;
    l.Kind = TLine::lkField;
    l.Depth = depth;
    l.Tag = tag;
    l.Value = value;
    l.Parent = parent;
    return l;
}

void Insert(std::vector<TLine>& lines, int at, std::vector<TLine> more) {
    lines.insert(lines.begin() + std::clamp(at, 0, int(lines.size())), more.begin(), more.end());
}

// Every number in a field's value, as (start, length); values like "3;F;F;-1;F;0" or
// "Medium priority;12" hold several.
std::vector<std::pair<int, int>> Numbers(const QString& value) {
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    std::vector<std::pair<int, int>> out;
    auto it = number.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        out.push_back({int(m.capturedStart()), int(m.capturedLength())});
    }
    return out;
}

bool HasNumber(const TLine& l) {
    return l.Kind == TLine::lkField && !Numbers(l.Value).empty();
}

bool IsPerson(const TLine& l) {
    return l.Kind == TLine::lkOpen && l.Tag == QLatin1String("Person") &&
           l.Parent == QLatin1String("Personnel");
}

// Sets a field of the element opened at line `open`, adding the field when it is missing.
void SetField(std::vector<TLine>& lines, int open, const QString& tag, const QString& value) {
    const int end = ElementEnd(lines, open);
    for (int j = open + 1; j < end; ++j)
        if (lines[j].Kind == TLine::lkField && lines[j].Depth == lines[open].Depth + 1 &&
            lines[j].Tag == tag) {
            lines[j].Value = value;
            return;
        }
    Insert(lines, end, {Field(lines[open].Depth + 1, tag, value, lines[open].Tag)});
}

void Mutate(TChoices& c, std::vector<TLine>& lines) {
    TItems items;
    items.Collect(lines);
    const QStringList people = items.Of(QStringLiteral("Personnel/Person"));
    const QStringList events = items.Of(QStringLiteral("Patterns/DatePattern"));
    const QStringList roles = items.Of(QStringLiteral("Roles/Role"));
    auto pickOf = [&c](const QStringList& ids) {
        return ids.isEmpty() ? QStringLiteral("1") : ids[c.Next(int(ids.size()))];
    };
    auto elementWithKey = [&lines](const QString& parent, const QString& tag, const QString& key) {
        for (int i = 0; i < int(lines.size()); ++i)
            if (lines[i].Kind == TLine::lkOpen && lines[i].Parent == parent &&
                lines[i].Tag == tag && lines[i].Key == key)
                return i;
        return -1;
    };

    switch (c.Next(14)) {
    case 0: { // a number of a field points elsewhere
        const int i = Pick(c, lines, HasNumber);
        if (i < 0)
            break;
        const auto numbers = Numbers(lines[i].Value);
        const auto [start, length] = numbers[c.Next(int(numbers.size()))];
        lines[i].Value.replace(start, length, items.Any(c));
        break;
    }
    case 1: { // two fields swap their values
        const int a = Pick(c, lines, HasNumber);
        const int b = Pick(c, lines, HasNumber);
        if (a >= 0 && b >= 0)
            std::swap(lines[a].Value, lines[b].Value);
        break;
    }
    case 2: { // entries made each other's household
        const int a = Pick(c, lines, IsPerson);
        const int b = Pick(c, lines, IsPerson);
        if (a < 0 || b < 0)
            break;
        const QString ka = lines[a].Key;
        const QString kb = lines[b].Key;
        SetField(lines, elementWithKey("Personnel", "Person", ka), "HouseholdID", kb);
        SetField(lines, elementWithKey("Personnel", "Person", kb), "HouseholdID", ka);
        if (c.Next(2))
            SetField(lines, elementWithKey("Personnel", "Person", ka), "PersonType", "1");
        if (c.Next(2))
            SetField(lines, elementWithKey("Personnel", "Person", kb), "PersonType", "1");
        break;
    }
    case 3: { // groups that hold each other, listed by hand
        const int n = 2 + c.Next(3);
        QStringList keys;
        for (int k = 0; k < n; ++k)
            if (const int i = Pick(c, lines, IsPerson); i >= 0)
                keys << lines[i].Key;
        for (const QString& key : keys) {
            const int at = elementWithKey("Personnel", "Person", key);
            SetField(lines, at, "PersonType", "2");
            std::vector<TLine> members;
            for (const QString& other : keys)
                members.push_back(Field(lines[at].Depth + 1, "Member", other, "Person"));
            members.push_back(
                Field(lines[at].Depth + 1, "Member", pickOf(people), "Person"));
            Insert(lines, ElementEnd(lines, at), members);
        }
        break;
    }
    case 4: { // a filtered group
        static const char* const kFilters[] = {
            "Surname Matches \"*\"", "PersonType Contains \"GROUP\"",
            "Groups Matches \"*\"",  "Members Matches \"*\" OR Age .LT. 200",
            "Events Contains \"Sunday Mass\"", "EnforcedBreak Matches \"*\""};
        const int i = Pick(c, lines, IsPerson);
        if (i < 0)
            break;
        SetField(lines, i, "PersonType", "2");
        SetField(lines, i, "GroupMembersFilter",
                 QString::fromLatin1(kFilters[c.Next(int(std::size(kFilters)))]));
        break;
    }
    case 5: { // an event copies another, or itself
        const QString a = pickOf(events);
        const QString b = c.Next(4) == 0 ? a : pickOf(events);
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            const int at = elementWithKey("Patterns", "DatePattern", from);
            if (at < 0)
                continue;
            int specs = -1;
            for (int j = at + 1; j < ElementEnd(lines, at); ++j)
                if (lines[j].Kind == TLine::lkOpen && lines[j].Tag == QLatin1String("DateSpecs"))
                    specs = j;
            if (specs < 0)
                continue;
            const int d = lines[specs].Depth + 1;
            TLine open;
            open.Kind = TLine::lkOpen;
            open.Depth = d;
            open.Tag = "DateSpec";
            open.Key = QString::number(90 + c.Next(10));
            TLine close = open;
            close.Kind = TLine::lkClose;
            close.Key = QString();
            Insert(lines, specs + 1,
                   {open, Field(d + 1, "Excluded", c.Next(3) == 0 ? "T" : "F", "DateSpec"),
                    Field(d + 1, "Interval", "7", "DateSpec"),
                    Field(d + 1, "StartingAt", "2027-01-01", "DateSpec"),
                    Field(d + 1, "DurationHours", "1", "DateSpec"),
                    Field(d + 1, "MatchEventID", to, "DateSpec"), close});
        }
        break;
    }
    case 6: { // a role's pattern is an event, an absence's ID, or another role's pattern
        const int at = elementWithKey("Roles", "Role", pickOf(roles));
        if (at >= 0)
            SetField(lines, at, "Pattern", c.Next(3) == 0 ? items.Any(c) : pickOf(events));
        break;
    }
    case 7: { // a name emptied or made awkward
        static const char* const kNames[] = {"", " ", "\"", "..", "/", "A_01", "&amp;", ".LT."};
        const int i = Pick(c, lines, [](const TLine& l) {
            return l.Kind == TLine::lkField &&
                   (l.Tag == QLatin1String("Name") || l.Tag == QLatin1String("FamilyName") ||
                    l.Tag == QLatin1String("PreferredName"));
        });
        if (i >= 0)
            lines[i].Value = QString::fromLatin1(kNames[c.Next(int(std::size(kNames)))]);
        break;
    }
    case 8: { // an element takes another's ID, or an odd one
        const int i = Pick(c, lines,
                           [](const TLine& l) { return l.Kind == TLine::lkOpen && !l.Key.isNull(); });
        if (i >= 0)
            lines[i].Key = items.Any(c);
        break;
    }
    case 9: { // a line goes
        const int i = Pick(c, lines, [](const TLine& l) { return l.Depth > 0; });
        if (i >= 0)
            lines.erase(lines.begin() + i);
        break;
    }
    case 10: { // a field is repeated in another element of its kind
        const int i = Pick(c, lines, HasNumber);
        if (i < 0)
            break;
        const TLine copy = lines[i];
        const int j = Pick(c, lines, [&copy](const TLine& l) {
            return l.Kind == TLine::lkOpen && l.Tag == copy.Parent;
        });
        if (j >= 0)
            Insert(lines, j + 1, {copy});
        break;
    }
    case 11: { // an entry changes kind
        const int i = Pick(c, lines, IsPerson);
        if (i >= 0)
            SetField(lines, i, "PersonType", QString::number(c.Next(7) - 1));
        break;
    }
    case 12: { // a number becomes huge, negative or not a number
        static const char* const kOdd[] = {"-1",   "0",    "2147483647", "-2147483648",
                                           "1e308", "-1e308", "nan",     "inf",
                                           "4294967296", "0.000001", "-0", "99999"};
        const int i = Pick(c, lines, HasNumber);
        if (i >= 0)
            lines[i].Value = QString::fromLatin1(kOdd[c.Next(int(std::size(kOdd)))]);
        break;
    }
    case 13: { // a role member bound to an event, or to a next event
        const int i = Pick(c, lines, [](const TLine& l) {
            return l.Kind == TLine::lkOpen && l.Tag == QLatin1String("RoleMember");
        });
        if (i >= 0)
            SetField(lines, i, c.Next(2) ? "Event" : "NextEvent",
                     c.Next(3) == 0 ? items.Any(c) : pickOf(events));
        break;
    }
    }
}

// The lines with the items of every collection in a fixed order. A sorted collection places a
// loaded item by its name, and a name made unique on load ("Burke_01") is not saved, so the same
// items may come back in another order; the order alone loses nothing.
QStringList Canonical(const QStringList& lines, int& at, int depth) {
    QStringList out;
    std::vector<QStringList> items;
    auto flush = [&] {
        std::sort(items.begin(), items.end(),
                  [](const QStringList& a, const QStringList& b) { return a.join('\n') < b.join('\n'); });
        for (const QStringList& item : items)
            out << item;
        items.clear();
    };
    static const QRegularExpression item(QStringLiteral("^\\t*<[^/ >]+ ID=\"[^\"]*\">$"));
    static const QRegularExpression open(QStringLiteral("^\\t*<[^/ >]+( ID=\"[^\"]*\")?>$"));
    while (at < lines.size()) {
        const QString& line = lines[at];
        const int indent = int(line.size() - QStringView(line).trimmed().size());
        if (indent < depth)
            break;
        ++at;
        if (open.match(line).hasMatch()) {
            QStringList block{line};
            block << Canonical(lines, at, indent + 1);
            if (at < lines.size())
                block << lines[at++];
            if (item.match(line).hasMatch()) {
                items.push_back(block);
                continue;
            }
            flush();
            out << block;
            continue;
        }
        flush();
        out << line;
    }
    flush();
    return out;
}

QStringList Canonical(const QStringList& lines) {
    int at = 0;
    QStringList out = Canonical(lines, at, 0);
    // A group keeps its members in the order of their names when each was added; a member
    // renamed since keeps its place, so the order after a reload may differ.
    static const QRegularExpression member(QStringLiteral("^\\t*<Member>"));
    for (int i = 0; i < out.size();) {
        int j = i;
        while (j < out.size() && member.match(out[j]).hasMatch())
            ++j;
        std::sort(out.begin() + i, out.begin() + j);
        i = std::max(j, i + 1);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prepare();
    TChoices c(data, size);
    const int people = 4 + c.Next(11);
    const int roles = 1 + c.Next(3);
    const int weeks = 1 + c.Next(3);
    const int events = 1 + c.Next(2);
    const int seed = 1 + c.Next(3);
    std::vector<TLine> lines = Parse(Template(people, roles, weeks, events, seed));
    for (int n = 0; n < 12 && c.More(); ++n)
        Mutate(c, lines);

    QByteArray text;
    for (const TLine& l : lines)
        text += l.Text().toUtf8() + '\n';
    const QString input = gFolder + "/input.ros";
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(text);
    }
    // For a finding: the roster this input makes, as a file for kestrova-cli.
    if (const QString dump = qEnvironmentVariable("KESTROVA_FUZZ_DUMP"); !dump.isEmpty()) {
        QFile f(dump);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text);
    }
    if (!gRoster->Load(input, false))
        return 0;
    // A file read only in part is not saved over; what was read is still filled and saved.
    gRoster->GetDates();
    gRoster->Roles->CheckAllTimeslots();
    SeedEngineRandom(1);
    TAutoFill(*gRoster).Run(true);
    // A comment line of the people list that no slot holds any more is dropped on load, as
    // it should be; a roster with one is not compared.
    const bool unusedComment =
        std::any_of(gRoster->Personnel->Items().begin(), gRoster->Personnel->Items().end(),
                    [](const TPerson* p) { return p->PersonType == ptComment && p->XTimeslots.empty(); });
    const QStringList first = Canonical(SavedLines(gFolder + "/first.ros"));
    if (first.isEmpty() || !gRoster->Load(gFolder + "/first.ros", false) || unusedComment)
        return 0;
    const QStringList second = Canonical(SavedLines(gFolder + "/second.ros"));
    if (first != second) {
        for (int i = 0; i < std::max(first.size(), second.size()); ++i) {
            if (first.value(i) != second.value(i)) {
                std::fprintf(stderr, "saved again differs at line %d:\n  %s\n  %s\n", i + 1,
                             qPrintable(first.value(i)), qPrintable(second.value(i)));
                break;
            }
        }
        std::abort();
    }
    return 0;
}
