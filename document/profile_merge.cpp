#include "document/profile_merge.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <map>

#include "document/personal_profile.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/captions.h"
#include "foundation/cipher.h"
#include "foundation/compression.h"
#include "foundation/config.h"
#include "foundation/file_io.h"
#include "foundation/tagged_file.h"
#include "foundation/user_interaction.h"

namespace {

// A field value passes when it is no longer than this; notes and addresses may break lines.
constexpr int kMaxFieldLength = 4000;

using TFields = std::map<QString, std::pair<QString, QString>>; // key -> (label, value)

struct TContactField {
    const char* name;
    std::function<QString&(TPerson&)> field;
};

const std::vector<TContactField>& ContactFields() {
    static const std::vector<TContactField> fields = {
        {"Town", [](TPerson& p) -> QString& { return p.Town; }},
        {"State", [](TPerson& p) -> QString& { return p.State; }},
        {"Postcode", [](TPerson& p) -> QString& { return p.Postcode; }},
        {"Email", [](TPerson& p) -> QString& { return p.Email; }},
        {"Phone", [](TPerson& p) -> QString& { return p.Phone.Fixed; }},
        {"Fax", [](TPerson& p) -> QString& { return p.Phone.Fax; }},
        {"Mobile", [](TPerson& p) -> QString& { return p.Phone.Mobile; }},
        {"Phone 2", [](TPerson& p) -> QString& { return p.Phone2.Fixed; }},
        {"Fax 2", [](TPerson& p) -> QString& { return p.Phone2.Fax; }},
        {"Mobile 2", [](TPerson& p) -> QString& { return p.Phone2.Mobile; }},
    };
    return fields;
}

template <class TList> auto* FindNamed(TList& list, const QString& name) {
    try {
        return list.FindName(name);
    } catch (const std::exception&) {
        return static_cast<decltype(list.FindName(name))>(nullptr);
    }
}

// The coordinator's event for an event of a profile: the one of the same ID, else the one of
// the same name (an event deleted meanwhile has neither).
TDatePattern* OurEvent(TRoster& ours, const TDatePattern* theirs) {
    if (theirs == nullptr)
        return nullptr;
    if (TDatePattern* e = ours.Patterns->FindIndex(theirs->IDX))
        return e;
    return FindNamed(*ours.Patterns, theirs->Name());
}

// The rules of an absence pattern as the file holds them, one line each, unindented.
QString AbsenceRules(TDatePattern* pattern) {
    if (pattern == nullptr || pattern->DateSpecs.Count() == 0)
        return {};
    TGlobalIO io;
    io.Initialise(QString(), foWrite);
    pattern->DateSpecs.Save(io);
    QStringList lines;
    for (const QString& line : io.Lines())
        lines << line.trimmed();
    return lines.join(u'\n');
}

TRole* OurRole(TRoster& ours, const TRole* theirs) {
    if (TRole* r = ours.Roles->FindIndex(theirs->IDX))
        return r;
    return FindNamed(*ours.Roles, theirs->Name());
}

// The fields a profile may change, keyed by what they are in the coordinator's roster, so
// that the base, the returned profile and the roster line up though IDs of events and roles
// or the order of memberships differ.
TFields Fields(TRoster& source, TPerson& person, TRoster& ours) {
    TFields f;
    auto contacts = [&f](TPerson& p, const QString& key, const QString& label) {
        f[key + QStringLiteral("Address")] = {label + QStringLiteral("Address"),
                                              p.Address.join(u'\n')};
        for (const TContactField& c : ContactFields())
            f[key + QLatin1String(c.name)] = {label + QLatin1String(c.name), c.field(p)};
    };
    contacts(person, QStringLiteral("C:"), QStringLiteral("Contacts: "));
    f[QStringLiteral("A:")] = {QStringLiteral("Absences"), AbsenceRules(person.MyAbsences)};
    if (TPerson* h = person.GetHousehold()) {
        contacts(*h, QStringLiteral("H:"), QStringLiteral("Household contacts: "));
        f[QStringLiteral("HA")] = {QStringLiteral("Household absences"),
                                   AbsenceRules(h->MyAbsences)};
    }
    f[QStringLiteral("N")] = {QStringLiteral("Notes"), person.Notes.join(u'\n')};

    for (TRole* role : source.Roles->Items()) {
        TRole* ourRole = OurRole(ours, role);
        if (!ourRole)
            continue;
        for (TRoleMember* m : role->RoleMembers->Items()) {
            if (m->Person() != &person)
                continue;
            TDatePattern* event = m->Event() ? OurEvent(ours, m->Event()) : nullptr;
            if (m->Event() && !event)
                continue;
            const QString key = QStringLiteral("R:%1:%2").arg(ourRole->IDX).arg(
                event ? event->IDX : -1);
            f[key] = {QStringLiteral("Roles: ") + ourRole->Name() +
                          (event ? QStringLiteral(" (") + event->Name() + u')' : QString()),
                      m->Enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")};
        }
    }
    auto events = [&f, &ours](const TPerson& p, const QString& key, const QString& label) {
        for (const TPersonEvent& e : p.Events) {
            if (TDatePattern* event = OurEvent(ours, e.Event))
                f[key + QString::number(event->IDX)] = {label + event->Name(),
                                                        EventPriorityCaption(e.Priority())};
        }
    };
    events(person, QStringLiteral("E:"), QStringLiteral("Events: "));
    if (TPerson* h = person.GetHousehold())
        events(*h, QStringLiteral("HE"), QStringLiteral("Household events: "));
    return f;
}

TProfileManagerProperty SectionOf(const QString& key) {
    if (key.startsWith(QLatin1String("C:")) || key.startsWith(QLatin1String("H:")))
        return pmBiographical;
    if (key.startsWith(QLatin1String("E:")) || key.startsWith(QLatin1String("HE")))
        return pmEvents;
    if (key == QLatin1String("A:") || key == QLatin1String("HA"))
        return pmAbsences;
    if (key.startsWith(QLatin1String("R:")))
        return pmRoles;
    if (key.startsWith(QLatin1String("E:")))
        return pmEvents;
    return pmNotes;
}

// A value the roster would not hold from an import either.
QString ValueProblem(const QString& key, const QString& value) {
    if (value.size() > kMaxFieldLength)
        return QStringLiteral("longer than %1 characters").arg(kMaxFieldLength);
    const bool multiLine = key == QLatin1String("N") || key == QLatin1String("A:") ||
                           key == QLatin1String("HA") || key.endsWith(QLatin1String("Address"));
    for (QChar c : value) {
        if (c.unicode() < 0x20 && !(multiLine && c == u'\n'))
            return QStringLiteral("holds a control character");
    }
    return {};
}

// Domain objects reach their document through CurrentRoster: while a profile's objects are
// read, changed or destroyed, the profile must be the current document, or a person going
// away would take the coordinator's absence pattern with it.
class TCurrentScope {
public:
    explicit TCurrentScope(TRoster* r) : fPrevious(CurrentRoster) { CurrentRoster = r; }
    ~TCurrentScope() { CurrentRoster = fPrevious; }
    TCurrentScope(const TCurrentScope&) = delete;
    TCurrentScope& operator=(const TCurrentScope&) = delete;

private:
    TRoster* fPrevious;
};

// A profile in a roster of its own, which leaves the application's settings alone (its web
// share lines stay in FileWebShare).
struct TLoadedProfile {
    std::unique_ptr<TRoster> roster;
    QString token;
    ~TLoadedProfile() {
        TCurrentScope scope(roster.get());
        roster.reset();
    }
};

// The reader's own message boxes, held back: a damaged profile is reported once, by the caller,
// with the file's name, instead of a box each time it is looked at.
class TQuietReading : public TForwardingInteraction {
public:
    TModalResult ShowMessage(const QString&, const QString& text, TMsgDlgType,
                             TMsgButtons) override {
        Shown = text;
        return mrOK;
    }
    QString Shown;
};

// Far beyond any profile, far below what a returned file could make the reader inflate.
constexpr qint64 kMaxProfileSize = qint64(32) << 20;

// A returned file is anyone's: one that is, or inflates to, more than a profile can be is
// refused before it is turned into text.
bool TooLarge(const QByteArray& bytes) {
    if (bytes.size() > kMaxProfileSize)
        return true;
    const auto inflatesTooFar = [](const QByteArray& data) {
        QString problem;
        return !zDecompressBytes(data, &problem, kMaxProfileSize) &&
               problem.contains(QLatin1String("exceeds"));
    };
    const auto plain = DecipherBytes(bytes, ProfilePassword());
    return inflatesTooFar(bytes) || (plain && inflatesTooFar(*plain));
}

std::unique_ptr<TLoadedProfile> LoadProfile(const QString& file, QString& error) {
    TCurrentScope restore(CurrentRoster);
    const QString name = QFileInfo(file).fileName();
    const QFileInfo info(file);
    if (!info.isFile()) {
        error = file + QStringLiteral(": not found");
        return nullptr;
    }
    if (info.size() > kMaxProfileSize) {
        error = name + QStringLiteral(": too large for a personal profile");
        return nullptr;
    }
    QString readError;
    const auto bytes = ReadWholeFile(file, &readError);
    if (!bytes) {
        error = readError.isEmpty() ? file + QStringLiteral(": cannot be read") : readError;
        return nullptr;
    }
    if (TooLarge(*bytes)) {
        error = name + QStringLiteral(": too large for a personal profile");
        return nullptr;
    }
    TGlobalIO io;
    bool read = false;
    QString shown;
    {
        TQuietReading quiet;
        read = io.InitialiseFromBytes(file, *bytes);
        shown = quiet.Shown;
    }
    if (!read) {
        error = !shown.isEmpty()           ? name + QStringLiteral(": ") + shown
                : io.ErrorText().isEmpty() ? file + QStringLiteral(": cannot be read")
                                           : io.ErrorText();
        return nullptr;
    }
    auto loaded = std::make_unique<TLoadedProfile>();
    loaded->roster = std::make_unique<TRoster>(TRoster::TWorkerCopy{});
    const QString open = u'<' + kProfileTokenTag + u'>';
    for (const QString& line : io.Lines()) {
        const QString t = line.trimmed();
        if (t.startsWith(open)) {
            loaded->token = t.mid(open.size()).section(u'<', 0, 0);
            break;
        }
    }
    if (!loaded->roster->LoadLines(io.Lines())) {
        error = file + QStringLiteral(": the profile is damaged");
        return nullptr;
    }
    return loaded;
}

// A name as a roster file gives it back: on one line, without blanks around it, brackets
// escaped and unescaped. The profile holds names in that form, the roster in memory may not.
QString StoredName(const QString& name) {
    QString line = name;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return HtmlUnescape(HtmlEscape(line).trimmed());
}

bool IsHexToken(const QString& token) {
    if (token.size() != 32)
        return false;
    for (QChar c : token) {
        if (!c.isDigit() && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

} // namespace

TProfileMerge::TProfileMerge(TRoster& roster) : fRoster(roster) {}

TProfileMerge::~TProfileMerge() = default;

bool TProfileMerge::Read(const QString& returnedFile) {
    fChanges.clear();
    fConflicts.clear();
    fRefused.clear();
    fPerson = nullptr;
    fToken.clear();
    auto theirs = LoadProfile(returnedFile, fError);
    if (!theirs)
        return false;
    TPerson* theirPerson = theirs->roster->PersonBeingEdited();
    if (!theirPerson) {
        fError = returnedFile + QStringLiteral(": not a personal profile");
        return false;
    }
    // Only a profile this coordinator wrote can come back; its copy names the person too.
    if (!IsHexToken(theirs->token) || !QFileInfo::exists(ProfileBaseFile(theirs->token))) {
        fError = returnedFile +
                 QStringLiteral(": no profile with its return token was written here");
        return false;
    }
    auto base = LoadProfile(ProfileBaseFile(theirs->token), fError);
    if (!base)
        return false;
    TPerson* basePerson = base->roster->PersonBeingEdited();
    TPerson* ours = fRoster.Personnel->FindIndex(theirPerson->IDX);
    if (!basePerson || basePerson->IDX != theirPerson->IDX || !ours ||
        ours->PersonType != ptPerson ||
        StoredName(ours->FamilyName()) != StoredName(theirPerson->FamilyName()) ||
        StoredName(ours->PreferredName()) != StoredName(theirPerson->PreferredName())) {
        fError = QStringLiteral("The person \"%1\" not found in this %2 datafile!")
                     .arg(theirPerson->ViewName(), kProductName);
        return false;
    }
    // The household is only believed when it is still the one the roster gives the person.
    const TPerson* ourHousehold = ours->GetHousehold();
    auto fields = [&](TLoadedProfile& loaded, TPerson& p) {
        TCurrentScope scope(loaded.roster.get());
        const TPerson* h = p.GetHousehold();
        if (h && (!ourHousehold || h->IDX != ourHousehold->IDX))
            p.SetHousehold(nullptr);
        return Fields(*loaded.roster, p, fRoster);
    };
    const TFields baseFields = fields(*base, *basePerson);
    const TFields newFields = fields(*theirs, *theirPerson);
    const TFields ourFields = Fields(fRoster, *ours, fRoster);
    std::map<QString, QString> keys;
    for (const TFields* f : {&baseFields, &newFields, &ourFields})
        for (const auto& [key, v] : *f)
            keys.emplace(key, v.first);
    auto value = [](const TFields& f, const QString& key) {
        const auto at = f.find(key);
        return at == f.end() ? QString() : at->second.second;
    };
    for (const auto& [key, label] : keys) {
        TProfileFieldChange c{key, label, value(baseFields, key), value(newFields, key),
                              value(ourFields, key)};
        if (c.Theirs == c.Base || c.Theirs == c.Ours)
            continue;
        if (const QString why = ValueProblem(key, c.Theirs); !why.isEmpty()) {
            fError = returnedFile + QStringLiteral(": ") + label + QStringLiteral(" ") + why;
            fChanges.clear();
            fConflicts.clear();
            fRefused.clear();
            return false;
        }
        const bool editable =
            std::find(fRoster.PPMCanEditSettings.begin(), fRoster.PPMCanEditSettings.end(),
                      SectionOf(key)) != fRoster.PPMCanEditSettings.end();
        // A membership or event the roster does not have for the person now cannot be
        // brought back from a profile: only the coordinator gives roles.
        const bool exists = !key.startsWith(QLatin1String("R:")) || ourFields.count(key);
        const bool household = key.startsWith(u'H');
        if (!editable || !exists || (household && !ourHousehold))
            fRefused.push_back(c);
        else if (c.Ours != c.Base)
            fConflicts.push_back(c);
        else
            fChanges.push_back(c);
    }
    fPerson = ours;
    fToken = theirs->token;
    return true;
}

void TProfileMerge::DropBase(const QString& token) {
    if (IsHexToken(token))
        QFile::remove(ProfileBaseFile(token));
}

void TProfileMerge::SetField(const QString& key, const QString& value) {
    TPerson& p = *fPerson;
    const QString kind = key.left(2);
    const QString rest = key.mid(2);
    if (kind == QLatin1String("A:") || kind == QLatin1String("HA")) {
        TPerson* owner = kind == QLatin1String("A:") ? &p : p.GetHousehold();
        TDatePattern* pattern = owner ? owner->EnsureAbsences() : nullptr;
        if (!pattern)
            return;
        pattern->DefaultDateSpec = nullptr;
        pattern->DateSpecs.Clear();
        if (!value.isEmpty()) {
            // Read by the file's own reader: the rules pass the checks of any roster file.
            TGlobalIO io;
            io.InitialiseFromLines(value.split(u'\n'));
            if (io.ReadTagField(QString()) && io.XMLTag == QLatin1String("DateSpecs"))
                pattern->DateSpecs.Load(io);
        }
        pattern->RemoveUnresolvedMatchEvents();
        pattern->IsReferenced = true;
        pattern->ClearDates();
        return;
    }
    if (kind == QLatin1String("C:") || kind == QLatin1String("H:")) {
        TPerson* target = kind == QLatin1String("C:") ? &p : p.GetHousehold();
        if (!target)
            return;
        if (rest == QLatin1String("Address")) {
            target->Address = value.isEmpty() ? QStringList() : value.split(u'\n');
            return;
        }
        for (const TContactField& c : ContactFields()) {
            if (rest == QLatin1String(c.name))
                c.field(*target) = value;
        }
    } else if (key == QLatin1String("N")) {
        p.Notes = value.isEmpty() ? QStringList() : value.split(u'\n');
    } else if (kind == QLatin1String("R:")) {
        const int role = rest.section(u':', 0, 0).toInt();
        const int event = rest.section(u':', 1, 1).toInt();
        TRole* r = fRoster.Roles->FindIndex(role);
        if (!r)
            return;
        for (TRoleMember* m : r->RoleMembers->Items()) {
            if (m->Person() == &p && (m->Event() ? m->Event()->IDX : -1) == event)
                m->Enabled = value == QLatin1String("enabled");
        }
    } else if (kind == QLatin1String("E:") || kind == QLatin1String("HE")) {
        TPerson* owner = kind == QLatin1String("E:") ? &p : p.GetHousehold();
        TDatePattern* event = fRoster.Patterns->FindIndex(rest.toInt());
        if (!owner || !event)
            return;
        if (value.isEmpty())
            owner->RemoveEvent(event);
        else
            owner->AddEvent(event, EventPriorityFromText(value));
    }
}

int TProfileMerge::Apply() {
    if (!fPerson)
        return 0;
    for (const TProfileFieldChange& c : fChanges)
        SetField(c.Key, c.Theirs);
    if (!fChanges.empty())
        if (TPersonList* list = fPerson->People())
            list->MarkChanged();
    return static_cast<int>(fChanges.size());
}

QStringList TProfileMerge::Report() const {
    auto shown = [](const QString& v) {
        return v.isEmpty() ? QStringLiteral("(none)") : QString(v).replace(u'\n', QStringLiteral(" / "));
    };
    QStringList lines;
    for (const TProfileFieldChange& c : fChanges)
        lines << QStringLiteral("change: %1: %2 -> %3").arg(c.Label, shown(c.Ours), shown(c.Theirs));
    for (const TProfileFieldChange& c : fConflicts)
        lines << QStringLiteral("conflict: %1: was %2, the profile has %3, the roster has %4")
                     .arg(c.Label, shown(c.Base), shown(c.Theirs), shown(c.Ours));
    for (const TProfileFieldChange& c : fRefused)
        lines << QStringLiteral("not applied: %1: the profile has %2").arg(c.Label, shown(c.Theirs));
    return lines;
}
