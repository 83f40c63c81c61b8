/*
 * Builds, writes and reopens a person's personal profile: a cut-down roster document. It holds the
 * roster's settings and patterns, the person in full except for credentials, and the household
 * without its note and e-mail records. Others the profile refers to get name-only entries, and
 * only the absences, preassignments and associations that concern the person are kept.
 * TProfileSaveScope must stay alive while WriteProfile runs, because it sets the statics that the
 * date pattern, role member and time slot save code read. SavePPMFile writes a private base copy
 * keyed by a random token, then the .kvp file. TOwnProfile loads such a file into a roster of its
 * own, switching CurrentRoster while that roster exists, and can write it back.
 */
#include "document/personal_profile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <set>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// The tag of a tagged-file line: "<Tag ...>", "<Tag>value</Tag>" or "</Tag>".
QString LineTag(const QString& line) {
    // Examples: '<Person ID="3">' gives Person, '<Note>x</Note>' gives Note and '</Person>' gives
    // /Person. A line that does not start with '<' gives an empty tag.
    const QString t = line.trimmed();
    if (!t.startsWith(u'<'))
        return QString();
    int end = 1;
    while (end < t.size() && t[end] != u'>' && t[end] != u' ')
        ++end;
    return t.mid(1, end - 1);
}

// The person's element as the roster writes it, less the lines a profile must not carry.
// A dropped element (a login) goes with everything inside it.
void WriteFiltered(TPerson& person, TGlobalIO& io, const std::set<QString>& dropped) {
    // A writer with no file name collects the lines in memory.
    TGlobalIO scratch;
    scratch.Initialise(QString(), foWrite);
    person.Save(scratch);
    QString skipping;
    QStringList kept;
    for (const QString& line : scratch.Lines()) {
        const QString tag = LineTag(line);
        // Inside a dropped element, every line up to and including its closing tag is passed over.
        if (!skipping.isEmpty()) {
            if (tag == u'/' + skipping)
                skipping.clear();
            continue;
        }
        if (dropped.count(tag)) {
            const QString t = line.trimmed();
            // An element start, not a one-line field: skip to its end.
            if (!t.contains(QStringLiteral("</")))
                skipping = tag;
            continue;
        }
        kept << line;
    }
    io.WriteRawLines(kept);
}

// Someone the profile shows but does not belong to: a name and an ID, nothing more.
void WriteNameOnly(TPerson& person, TGlobalIO& io) {
    const QString tag = person.XMLTag();
    // The ID attribute carries IDX; the names are escaped for the markup.
    io.WriteTag(QStringLiteral("%1 ID=\"%2\"").arg(tag).arg(person.IDX));
    io.WriteTagField(QStringLiteral("FamilyName"), HtmlEscape(person.FamilyName()));
    io.WriteTagField(QStringLiteral("PreferredName"), HtmlEscape(person.PreferredName()));
    io.WriteTagField(QStringLiteral("Initials"), HtmlEscape(person.Initials()));
    io.WriteIntField(QStringLiteral("PersonType"), person.PersonType);
    io.WriteTag(u'/' + tag);
}

bool InProfile(const TAssociation& a, const TPerson* person) {
    // The person belongs to an association as its first member, or as the second unless the link
    // runs one way only.
    return a.Person == person || (a.Person2 == person && !a.UniDirectional);
}

void WritePatterns(TDatePatternList& list, const std::set<const TDatePattern*>& own,
                   TGlobalIO& io) {
    // The list's element is always written, and it is empty when none of its patterns is in own.
    io.WriteTag(list.XMLTag());
    for (TDatePattern* pattern : list.Items()) {
        if (own.count(pattern))
            pattern->Save(io);
    }
    io.WriteTag(u'/' + list.XMLTag());
}

} // namespace

TWebShare ProfileReturnAccount() {
    TWebShare account;
    // The account is loaded from the settings stored under the return prefix and always points at
    // a server of its own.
    account.Load(kProfileReturnPrefix);
    account.UseOwnServer = true;
    return account;
}

TProfileSaveScope::TProfileSaveScope(TRoster& roster, TPerson& person) : fPerson(person) {
    TPerson* household = person.GetHousehold();
    const TDatePattern* absence = person.MyAbsences;
    const TDatePattern* preassignment = person.Preassignment;
    const TDatePattern* householdAbsence = household ? household->MyAbsences : nullptr;
    const TrvoCollection* otherAbsences = roster.Absences.get();
    const TrvoCollection* otherPreassignments = roster.Preassignments.get();
    // The lambda captures the pointers by value. A missing household or absence pattern gives a
    // null pointer, which matches no pattern.
    TDatePattern::ProfileSaveFilter = [=](const TDatePattern& p) {
        if (&p == absence || &p == preassignment || &p == householdAbsence)
            return true;
        // Events are written in full; only other people's absences and preassignments
        // stay out.
        const TrvoCollection* in = p.Collection();
        return in != otherAbsences && in != otherPreassignments;
    };
    // The statics hold one profile at a time. The destructor clears all of them together with
    // FEditing, the flag that marks the profile's owner.
    TRoleMember::ProfileSavePerson = &person;
    TTimeSlot::ProfilePerson = &person;
    person.FEditing = true;
}

TProfileSaveScope::~TProfileSaveScope() {
    TDatePattern::ProfileSaveFilter = nullptr;
    TRoleMember::ProfileSavePerson = nullptr;
    TTimeSlot::ProfilePerson = nullptr;
    fPerson.FEditing = false;
}

QString PPMFilename(const TPerson& person) {
    // The sort name may hold "/" or ".."; MakeDosName keeps it one harmless file name.
    return ConfigFiles().TempDir() + QStringLiteral("ppmfiles/") +
           MakeDosName(person.ViewName()) + QStringLiteral(".kvp");
}

namespace {

// Writes the profile; the caller holds the person's TProfileSaveScope. back is the account
// the profile is sent back through, contact whom to ask about it.
void WriteProfile(TRoster& roster, TPerson& person, const QString& token, const TWebShare& back,
                  const TWebShare& contact, TGlobalIO& io) {
    // A roster with no tag of its own uses kRootTag.
    const QString root = roster.XMLTag().isEmpty() ? kRootTag : roster.XMLTag();
    io.WriteTag(root);
    io.WriteRealField(QStringLiteral("Version"), roster.CurrentVersion);
    io.WriteTagField(QStringLiteral("OrgTitle"), roster.OrgTitle);
    io.WriteDateField(QStringLiteral("StartDate"), roster.StartDate());
    io.WriteDateField(QStringLiteral("EndDate"), roster.EndDate());
    // Always written: the profile manager must not fall back to the defaults.
    io.WriteTagFieldEx(QStringLiteral("PPMCanViewSettings"),
                       PPMSettingsText(roster.PPMCanViewSettings));
    io.WriteTagFieldEx(QStringLiteral("PPMCanEditSettings"),
                       PPMSettingsText(roster.PPMCanEditSettings));
    io.WriteRealField(QStringLiteral("EnforcedBreakHrs"), roster.EnforcedBreakHrs);
    io.WriteTagField(kProfileTokenTag, token);

    // The way back is written only for an enabled account with a server name; otherwise WSEnabled
    // is false and no server fields follow.
    const bool returnable = back.Enabled && !back.ServerName.trimmed().isEmpty();
    io.WriteBoolField(QStringLiteral("WSEnabled"), returnable);
    if (returnable) {
        io.WriteBoolField(QStringLiteral("WSUseOwnServer"), true);
        io.WriteTagField(QStringLiteral("WSServerName"), back.ServerName);
        io.WriteTagField(QStringLiteral("WSUsername"), back.Username);
        io.WriteTagField(QStringLiteral("WSPassword"), back.Password);
        io.WriteTagField(QStringLiteral("WSInitialPath"), back.InitialPath);
        io.WriteIntField(QStringLiteral("WSPort"), back.Port);
        io.WriteTagField(QStringLiteral("WSContact"), contact.Name);
        io.WriteTagField(QStringLiteral("WSPhone"), contact.Phone);
        io.WriteTagField(QStringLiteral("WSEmail"), contact.Email);
    }

    roster.Patterns->Save(io);

    TPerson* household = person.GetHousehold();
    // The household's absence pattern goes in with the person's, as the scope's filter allows.
    std::set<const TDatePattern*> absences{person.MyAbsences};
    if (household)
        absences.insert(household->MyAbsences);
    WritePatterns(*roster.Absences, absences, io);
    WritePatterns(*roster.Preassignments, {person.Preassignment}, io);

    // Who else the profile shows: the household, whoever an association of the person names,
    // and the people the roster's restrictions name (so those still read back whole).
    TPersonList& people = *roster.Personnel;
    // The person also lands in shown, but the loop below tests for the person first.
    std::set<const TPerson*> shown;
    std::vector<TAssociation*> associations;
    for (TAssociation* a : people.Constraints->Items()) {
        if (InProfile(*a, &person)) {
            associations.push_back(a);
            shown.insert(a->Person);
            shown.insert(a->Person2);
        }
    }
    for (const auto& r : roster.Restrictions)
        shown.insert(r->Group);
    io.WriteTag(people.XMLTag());
    // People are written in roster order. Anyone who is not the person, the household or in shown
    // is left out entirely.
    for (TPerson* p : people.Items()) {
        if (p == &person)
            WriteFiltered(*p, io, {QStringLiteral("Credentials")});
        else if (p == household)
            WriteFiltered(*p, io,
                          {QStringLiteral("Credentials"), QStringLiteral("Note"),
                           QStringLiteral("LastEmail"), QStringLiteral("LastEmailAddress"),
                           QStringLiteral("LastEmailSubject"), QStringLiteral("LastEmailDate")});
        else if (shown.count(p))
            WriteNameOnly(*p, io);
    }
    // The association list sits inside the people element and holds only the associations
    // collected above.
    io.WriteTag(people.Constraints->XMLTag());
    for (TAssociation* a : associations)
        a->Save(io);
    io.WriteTag(u'/' + people.Constraints->XMLTag());
    io.WriteTag(u'/' + people.XMLTag());

    roster.Roles->Save(io);
    if (roster.RoleGroups->Count() > 0)
        roster.RoleGroups->Save(io);
    if (roster.EventGroups->Count() > 0)
        roster.EventGroups->Save(io);
    // Each restriction is saved with its index as its key.
    for (std::size_t i = 0; i < roster.Restrictions.size(); ++i)
        roster.Restrictions[i]->Save(QString::number(i), io);
    io.WriteTag(u'/' + root);
}

} // namespace

QString ProfileBaseFolder() {
    // The folder sits beside the user's config file.
    return FolderOf(ConfigFiles().UserConfigFile()) + QStringLiteral("/profile-bases/");
}

QString ProfileBaseFile(const QString& token) {
    return ProfileBaseFolder() + token + QStringLiteral(".kvp");
}

QStringList ProfileLines(TRoster& roster, TPerson& person, const QString& token) {
    // The scope lasts for the whole write, and the lines stay in memory.
    TProfileSaveScope scope(roster, person);
    TGlobalIO io;
    io.Initialise(QString(), foWrite);
    // The way back is the upload-only return account; the coordinator's own share login
    // would be readable by anyone holding the profile.
    WriteProfile(roster, person, token, ProfileReturnAccount(), GlobalSettings().WebShare, io);
    return io.Lines();
}

bool SavePPMFile(TRoster& roster, TPerson& person, const QString& fileName, QString& error) {
    // An empty name means the default location under the temp folder.
    const QString name = fileName.isEmpty() ? PPMFilename(person) : fileName;
    // Only the .kvp name takes the profile cipher; any other name would be written in clear.
    if (!name.endsWith(QStringLiteral(".kvp"), Qt::CaseInsensitive)) {
        error = QStringLiteral("%1: a profile's name must end in .kvp").arg(name);
        return false;
    }
    const QString folder = QFileInfo(name).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Unable to open file %1").arg(name);
        return false;
    }
    TProfileSaveScope scope(roster, person);
    // The token is two 64-bit system random numbers in hex, each padded to 16 digits, 32
    // characters in all. It names the base copy and is written into the profile.
    const QString token =
        QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0') +
        QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    const QString baseName = ProfileBaseFile(token);
    TGlobalIO base;
    // The copies hold people's contacts and notes: for this user's eyes only.
    if (!QDir().mkpath(ProfileBaseFolder()) ||
        !QFile::setPermissions(ProfileBaseFolder(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !base.Initialise(baseName, foWrite)) {
        error = QStringLiteral("Unable to open file %1").arg(baseName);
        return false;
    }
    WriteProfile(roster, person, token, ProfileReturnAccount(), GlobalSettings().WebShare, base);
    // The base copy is finished before the profile file is opened. Its lines are then copied as
    // they are, so both files hold the same text.
    if (!base.Finalise(QString())) {
        error = QStringLiteral("Unable to open file %1").arg(baseName);
        return false;
    }
    TGlobalIO io;
    if (!io.Initialise(name, foWrite)) {
        // When the profile cannot be written, its base copy is removed as well; after a success
        // the base copy stays under its token.
        QFile::remove(baseName);
        error = QStringLiteral("Unable to open file %1").arg(name);
        return false;
    }
    io.WriteRawLines(base.Lines());
    // An empty password: a .kvp name takes the profile cipher. The write is atomic, so a
    // failure leaves the old file, never half a profile.
    if (!io.Finalise(QString())) {
        QFile::remove(baseName);
        error = QStringLiteral("Unable to open file %1").arg(name) +
                (io.ErrorText().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(io.ErrorText()));
        return false;
    }
    return true;
}

// Remembers the current document, to be restored when this object ends.
TOwnProfile::TOwnProfile() : fPrevious(CurrentRoster) {}

TOwnProfile::~TOwnProfile() {
    if (fRoster) {
        // Its objects look at the current document while they go.
        CurrentRoster = fRoster.get();
        fRoster.reset();
    }
    CurrentRoster = fPrevious;
}

bool TOwnProfile::Load(const QString& file, QString& error) {
    TGlobalIO io;
    if (!io.Initialise(file, foRead)) {
        error = io.ErrorText().isEmpty() ? file + QStringLiteral(": cannot be read")
                                         : io.ErrorText();
        return false;
    }
    auto roster = std::make_unique<TRoster>(TRoster::TWorkerCopy{});
    const bool loaded = roster->LoadLines(io.Lines());
    // PersonBeingEdited gives the profile's owner; a document without one is not a profile.
    TPerson* person = loaded ? roster->PersonBeingEdited() : nullptr;
    if (!person) {
        error = file + (loaded ? QStringLiteral(": not a personal profile")
                               : QStringLiteral(": the profile is damaged"));
        // The rejected roster is destroyed while it is the current document. Then the earlier
        // document comes back: this object's roster if one is open, otherwise the one in place at
        // construction.
        CurrentRoster = roster.get();
        roster.reset();
        CurrentRoster = fRoster ? fRoster.get() : fPrevious;
        return false;
    }
    // An open profile is replaced: its roster is destroyed first, as the current document, before
    // the new roster takes over.
    if (fRoster) {
        CurrentRoster = fRoster.get();
        fRoster.reset();
    }
    fRoster = std::move(roster);
    CurrentRoster = fRoster.get();
    fPerson = person;
    fFile = file;
    fToken.clear();
    // The token is read from the raw lines: for '<tag>value</tag>' it is the text up to the next
    // '<'. Without the tag, the token stays empty.
    const QString open = u'<' + kProfileTokenTag + u'>';
    for (const QString& line : io.Lines()) {
        const QString t = line.trimmed();
        if (t.startsWith(open)) {
            fToken = t.mid(open.size()).section(u'<', 0, 0);
            break;
        }
    }
    return true;
}

QStringList TOwnProfile::Lines() const {
    if (!fRoster || !fPerson)
        return {};
    TGlobalIO io;
    io.Initialise(QString(), foWrite);
    {
        TProfileSaveScope scope(*fRoster, *fPerson);
        // The account the profile arrived with is written back as both the way back and the
        // contact.
        WriteProfile(*fRoster, *fPerson, fToken, fRoster->FileWebShare, fRoster->FileWebShare, io);
    }
    // The scope clears the flag that makes the person the profile's owner.
    fPerson->FEditing = true;
    return io.Lines();
}

bool TOwnProfile::Save(QString& error) {
    if (!fRoster || !fPerson) {
        error = QStringLiteral("No profile is open");
        return false;
    }
    TGlobalIO io;
    // The profile goes back into the file it was loaded from.
    if (!io.Initialise(fFile, foWrite)) {
        error = QStringLiteral("Unable to open file %1").arg(fFile);
        return false;
    }
    io.WriteRawLines(Lines());
    if (!io.Finalise(QString())) {
        error = QStringLiteral("Unable to open file %1").arg(fFile) +
                (io.ErrorText().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(io.ErrorText()));
        return false;
    }
    return true;
}

TWebShare TOwnProfile::ReturnAccount() const {
    TWebShare account;
    if (!fRoster)
        return account;
    // The server, login and contact come from the profile. The CA file and the plain-FTP choice
    // come from this user's own settings, and the local mirror is the profile's own folder.
    const TWebShare& carried = fRoster->FileWebShare;
    account.Enabled = carried.Enabled;
    account.UseOwnServer = true;
    account.ServerName = carried.ServerName;
    account.Username = carried.Username;
    account.Password = carried.Password;
    account.InitialPath = carried.InitialPath;
    account.Port = carried.Port;
    account.Name = carried.Name;
    account.Phone = carried.Phone;
    account.Email = carried.Email;
    account.CAFile = GlobalSettings().WebShare.CAFile;
    account.PlainFTP = GlobalSettings().WebShare.PlainFTP;
    account.LocalMirrorPath = FolderOf(fFile);
    return account;
}

bool TOwnProfile::Returnable() const {
    const TWebShare account = ReturnAccount();
    // This is the same test WriteProfile uses for its WSEnabled field.
    return account.Enabled && !account.ServerName.trimmed().isEmpty();
}
