#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TRoster;
class TPerson;

// One field of a returned profile: its value when the profile was written (base), in the
// returned profile (theirs) and in the coordinator's roster now (ours).
struct TProfileFieldChange {
    QString Key;
    // What the field is, for people: "Contacts: Email", "Roles: Reader (Mass)".
    QString Label;
    QString Base;
    QString Theirs;
    QString Ours;
};

// A returned personal profile compared with the copy written for the person and with the
// roster. Only what the person changed is applied, field by field; a field the coordinator
// changed too, to something else, is a conflict and is left alone. The profile cipher is
// public, so the profile is only believed as far as its return token matches a copy this
// coordinator wrote, for that same person, and its values pass the checks of an import.
class TProfileMerge {
public:
    explicit TProfileMerge(TRoster& roster);
    ~TProfileMerge();
    TProfileMerge(const TProfileMerge&) = delete;
    TProfileMerge& operator=(const TProfileMerge&) = delete;

    // Reads and compares; false with Error() set when the profile cannot be used at all.
    bool Read(const QString& returnedFile);
    const QString& Error() const { return fError; }
    TPerson* Person() const { return fPerson; }
    // The return token of a profile Read accepted: the name of the copy kept as its base.
    const QString& Token() const { return fToken; }

    // Fields the person changed that can be applied.
    const std::vector<TProfileFieldChange>& Changes() const { return fChanges; }
    // Fields both sides changed, differently: never applied.
    const std::vector<TProfileFieldChange>& Conflicts() const { return fConflicts; }
    // Fields the person changed that are not applied: outside the roster's edit rights, or
    // naming an event, role or membership the roster no longer has.
    const std::vector<TProfileFieldChange>& Refused() const { return fRefused; }

    // Applies Changes() to the roster; returns how many fields changed.
    int Apply();

    // Removes the copy kept under token once no returned profile needs it any more.
    static void DropBase(const QString& token);

    // Lines for a report: "change", "conflict" and "not applied" entries.
    QStringList Report() const;

private:
    void SetField(const QString& key, const QString& value);

    TRoster& fRoster;
    TPerson* fPerson = nullptr;
    QString fToken;
    QString fError;
    std::vector<TProfileFieldChange> fChanges;
    std::vector<TProfileFieldChange> fConflicts;
    std::vector<TProfileFieldChange> fRefused;
};
