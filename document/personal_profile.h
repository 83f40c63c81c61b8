#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "foundation/settings.h"

class TRoster;
class TPerson;

// A personal profile: a reduced roster centred on one person, which that person checks and
// edits with the profile manager and sends back. The profile cipher is fixed and public, so a
// profile is written as if anyone could read it and read back as if anyone could have made it.

// The settings prefix of the upload-only "profile return" account (PREnabled, PRServerName,
// PRUsername, PRPassword in the keyring, ...) that a profile carries so that the person can send
// it back. Anyone holding a profile can read it, so it must never be the coordinator's own share.
inline const QString kProfileReturnPrefix = QStringLiteral("PR");
TWebShare ProfileReturnAccount();

// The default file name: the temporary folder's "ppmfiles" folder, named after the person.
QString PPMFilename(const TPerson& person);

// Everything a profile for the person holds, as the lines of a tagged data file. The person's
// own data is there in full (but no login), their household's contacts, absences and events;
// everyone else appears by name and ID only. The web share lines are the upload-only
// "profile return" account of the settings, never the coordinator's own share.
// token, when given, is the profile's return token.
QStringList ProfileLines(TRoster& roster, TPerson& person, const QString& token = QString());

// The tag of the return token: a random name under which the coordinator keeps the copy of
// the profile as written, the base against which the returned profile is merged.
inline const QString kProfileTokenTag = QStringLiteral("ProfileToken");
// Where those copies are kept: a folder of the user's configuration, never sent anywhere.
QString ProfileBaseFolder();
QString ProfileBaseFile(const QString& token);

// Writes the profile for the person to fileName (PPMFilename when empty), replacing an
// existing file only once the new one is complete, and keeps its copy as the base of a later
// merge. False with the reason in error when it
// could not be written.
bool SavePPMFile(TRoster& roster, TPerson& person, const QString& fileName, QString& error);

// While alive, the roster's objects save only what a profile for the person may carry: that
// person's memberships, turns, absences and preassignment. Ends however the save ends, so a
// failed profile cannot cut down the next save of the roster.
class TProfileSaveScope {
public:
    TProfileSaveScope(TRoster& roster, TPerson& person);
    ~TProfileSaveScope();
    TProfileSaveScope(const TProfileSaveScope&) = delete;
    TProfileSaveScope& operator=(const TProfileSaveScope&) = delete;

private:
    TPerson& fPerson;
};

// A profile opened by its owner in the profile manager: a roster of its own that is the
// current document while the profile is open (the coordinator's roster, when there is one, is
// set aside meanwhile and restored when the profile goes).
class TOwnProfile {
public:
    TOwnProfile();
    ~TOwnProfile();
    TOwnProfile(const TOwnProfile&) = delete;
    TOwnProfile& operator=(const TOwnProfile&) = delete;

    // False with the reason when the file is no personal profile.
    bool Load(const QString& file, QString& error);
    // Writes the profile back to its file, replacing it only once the new one is complete,
    // with its return token and return account as they came.
    bool Save(QString& error);
    // The profile as Save would write it.
    QStringList Lines() const;

    TRoster& Roster() const { return *fRoster; }
    TPerson* Person() const { return fPerson; }
    const QString& FileName() const { return fFile; }
    // The account the profile goes back through, as the profile names it; whom to trust and
    // whether passwords may travel in clear stay this copy's own choice, never the profile's.
    TWebShare ReturnAccount() const;
    bool Returnable() const;

private:
    std::unique_ptr<TRoster> fRoster;
    TRoster* fPrevious = nullptr;
    TPerson* fPerson = nullptr;
    QString fFile;
    QString fToken;
};
