#pragma once

#include <QString>
#include <vector>

#include "foundation/persist.h"

class TPerson;
class TRole;
class TDatePattern;

// The rights of one user: a login password and the roles and events the user may see or edit.
// The guest credentials belong to the roster; every other set belongs to a person.
class TCredentials : public TrvoObject {
    TRVO_CLASS(TCredentials)

public:
    explicit TCredentials(TPerson* aPerson = nullptr);

    // Enabled, no administrator, not read-only, no password, no rights; the person stays.
    void ClearAll();
    // As ClearAll, but the password stays.
    void ClearRights();

    // The person's view name, or "<Guest>" without a person.
    QString GetUsername() const;

    // Stores a salted slow hash of the password; an empty value removes the password. False,
    // with the password unchanged, when no hash could be made.
    bool SetPassword(const QString& value);
    // Whether the typed text is the password. Never true for a stored value that is not a hash
    // this program made (an old file's scrambled password), nor without a password.
    bool CheckPassword(const QString& typed) const;
    bool HasPassword() const { return !fStoredPassword.isEmpty(); }
    bool HasVerifiablePassword() const;

    // A system administrator may do everything. Otherwise an event, when given, decides alone;
    // without one the role does. A read-only user edits nothing.
    bool CanView(const TRole* role, const TDatePattern* event) const;
    bool CanEdit(const TRole* role, const TDatePattern* event) const;
    // The password line's value: a hash, or the value an older file held, kept as read.
    const QString& StoredPassword() const { return fStoredPassword; }

    // Turns the identifier lists read from the file into the lists of items, for every kind whose
    // items can be looked up in the current roster. Lists of the other kinds keep their text,
    // which is written back as read, so that no right is lost before it can be resolved.
    void Postload();

    // Copies the flags, the stored password and the four lists; the person stays.
    void AssignFrom(const TCredentials* source);

    void LoadField(TGlobalIO& io) override;
    void SaveFields(TGlobalIO& io) override;

    // Identifier lists as read ("3,7,"), until Postload resolves them.
    QString FEditRoles;
    QString FViewRoles;
    QString FEditEvents;
    QString FViewEvents;

    bool Enabled = true;
    bool SysAdmin = false;
    bool Readonly = false;

    std::vector<TRole*> EditRoles;
    std::vector<TRole*> ViewRoles;
    std::vector<TDatePattern*> EditEvents;
    std::vector<TDatePattern*> ViewEvents;

    TPerson* Person = nullptr;

private:
    QString fStoredPassword;
};

// How GetUsername names a person. The person class installs it: the credentials know a person
// only by its declaration. Without it a person's credentials have an empty user name.
using TPersonViewName = QString (*)(const TPerson* person);
void SetPersonViewName(TPersonViewName viewName);
