/*
 * Implements one user's credentials: three flags, a stored password hash, and four rights lists.
 * The lists start as comma-separated identifier text read from the file, and Postload turns them
 * into item pointers once the current roster's patterns and roles exist. Until that happens
 * SaveFields writes the text back as it was read; after it, SaveFields writes the identifiers of
 * the resolved items. CanView and CanEdit consult only the resolved lists, so rights read from a
 * file count only after Postload. Password work goes to the password_hash functions, and the user
 * name comes from the function installed through SetPersonViewName.
 */
#include "document/credentials.h"

#include <algorithm>
#include <atomic>

#include "document/password_hash.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/role.h"
#include "foundation/tagged_file.h"

namespace {

// Every new person sets it, and Auto Fill's workers make people on threads of their own.
std::atomic<TPersonViewName> gPersonViewName{nullptr};

// "3,7," read from the file: each identifier found in the collection is listed once. The text
// is used up, so that the lists alone are written from now on.
template <class TItem, class TList>
void ResolveIDs(QString& ids, std::vector<TItem*>& items, const TList& collection) {
    // Splitting "3,7," also yields a trailing empty part, which fails toInt and is skipped, as is
    // any non-numeric part. For "3,x,3," the parts are "3", "x", "3" and "", so item 3 is listed
    // once.
    const QStringList parts = ids.split(QLatin1Char(','));
    for (const QString& part : parts) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok)
            continue;
        // An identifier with no item in the collection is dropped without notice. The duplicate
        // check is a linear search, so the cost grows with the square of the list's length.
        TItem* item = collection.FindIndex(id);
        if (item != nullptr && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    // Emptying the text is what makes IDsText write the resolved items instead of echoing the
    // text.
    ids.clear();
}

// Lists still waiting for their items are written as they were read.
template <class TItem>
QString IDsText(const QString& unresolved, const std::vector<TItem*>& items) {
    // Non-empty text means this list was never resolved, for example because no roster was
    // current. Writing it back keeps rights whose items could not yet be looked up.
    if (!unresolved.isEmpty())
        return unresolved;
    QString text;
    // Each identifier is followed by a comma, the same form that is read: items with IDX 3 and 7
    // give "3,7,". An empty list gives empty text.
    for (const TItem* item : items)
        text += QString::number(item->IDX) + QLatin1Char(',');
    return text;
}

// Compares pointers, so a right counts only when that very object is listed.
template <class TItem> bool Listed(const std::vector<TItem*>& items, const TItem* item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

void SetPersonViewName(TPersonViewName viewName) {
    // Only the pointer value itself passes through the atomic, so relaxed ordering is enough for
    // the load in GetUsername.
    gPersonViewName.store(viewName, std::memory_order_relaxed);
}

// ClearAll sets the same defaults as the member initialisers and empties the password.
TCredentials::TCredentials(TPerson* aPerson) : Person(aPerson) {
    ClearAll();
}

void TCredentials::ClearAll() {
    ClearRights();
    fStoredPassword.clear();
}

// Both the identifier text and the resolved lists are emptied, so neither can grant a right after
// clearing. Enabled returns to true.
void TCredentials::ClearRights() {
    Enabled = true;
    SysAdmin = false;
    Readonly = false;
    FEditRoles.clear();
    FViewRoles.clear();
    FEditEvents.clear();
    FViewEvents.clear();
    EditRoles.clear();
    ViewRoles.clear();
    EditEvents.clear();
    ViewEvents.clear();
}

QString TCredentials::GetUsername() const {
    if (Person == nullptr)
        return QStringLiteral("<Guest>");
    // The installed function is read on each call. When none is installed, a person's name is
    // empty rather than "<Guest>".
    const TPersonViewName viewName = gPersonViewName.load(std::memory_order_relaxed);
    return viewName != nullptr ? viewName(Person) : QString();
}

bool TCredentials::SetPassword(const QString& value) {
    // An empty value means removing the password, which always succeeds.
    if (value.isEmpty()) {
        fStoredPassword.clear();
        return true;
    }
    const QString hash = HashPassword(value);
    // An empty hash counts as failure, and the old stored value stays in place.
    if (hash.isEmpty())
        return false;
    fStoredPassword = hash;
    return true;
}

bool TCredentials::CheckPassword(const QString& typed) const {
    return VerifyPassword(typed, fStoredPassword);
}

bool TCredentials::HasVerifiablePassword() const {
    return IsPasswordHash(fStoredPassword);
}

bool TCredentials::CanView(const TRole* role, const TDatePattern* event) const {
    // SysAdmin is checked first, so in CanEdit it also overrides Readonly.
    if (SysAdmin)
        return true;
    // When an event is given, the role is not consulted at all, even if it is listed.
    if (event != nullptr)
        return Listed(ViewEvents, event);
    return role != nullptr && Listed(ViewRoles, role);
}

bool TCredentials::CanEdit(const TRole* role, const TDatePattern* event) const {
    if (SysAdmin)
        return true;
    // Read-only stops every edit by a non-administrator before any list is looked at.
    if (Readonly)
        return false;
    if (event != nullptr)
        return Listed(EditEvents, event);
    return role != nullptr && Listed(EditRoles, role);
}

void TCredentials::Postload() {
    // Without a current roster all four texts stay unresolved and are saved back as read.
    if (CurrentRoster == nullptr)
        return;
    // Events are looked up among the roster's Patterns and roles among its Roles. A second call
    // finds empty text, and ResolveIDs then leaves the lists as they are.
    ResolveIDs(FEditEvents, EditEvents, *CurrentRoster->Patterns);
    ResolveIDs(FViewEvents, ViewEvents, *CurrentRoster->Patterns);
    ResolveIDs(FEditRoles, EditRoles, *CurrentRoster->Roles);
    ResolveIDs(FViewRoles, ViewRoles, *CurrentRoster->Roles);
}

void TCredentials::AssignFrom(const TCredentials* source) {
    // A null source and self-assignment are ignored, and Person is not copied.
    if (source == nullptr || source == this)
        return;
    Enabled = source->Enabled;
    SysAdmin = source->SysAdmin;
    Readonly = source->Readonly;
    fStoredPassword = source->fStoredPassword;
    FEditRoles = source->FEditRoles;
    FViewRoles = source->FViewRoles;
    FEditEvents = source->FEditEvents;
    FViewEvents = source->FViewEvents;
    // The pointer vectors are copied, so both credential sets refer to the same roster items.
    EditRoles = source->EditRoles;
    ViewRoles = source->ViewRoles;
    EditEvents = source->EditEvents;
    ViewEvents = source->ViewEvents;
}

void TCredentials::LoadField(TGlobalIO& io) {
    // Unknown tags are skipped without error. The password is read as an HTML value to match
    // WriteHtmlField in SaveFields.
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Enabled"))
        Enabled = io.XMLBoolValue();
    else if (tag == QLatin1String("SysAdmin"))
        SysAdmin = io.XMLBoolValue();
    else if (tag == QLatin1String("Readonly"))
        Readonly = io.XMLBoolValue();
    else if (tag == QLatin1String("Password"))
        fStoredPassword = io.XMLHtmlValue();
    else if (tag == QLatin1String("EditRoles"))
        FEditRoles = io.XMLValue;
    else if (tag == QLatin1String("ViewRoles"))
        FViewRoles = io.XMLValue;
    else if (tag == QLatin1String("EditEvents"))
        FEditEvents = io.XMLValue;
    else if (tag == QLatin1String("ViewEvents"))
        FViewEvents = io.XMLValue;
}

void TCredentials::SaveFields(TGlobalIO& io) {
    // Each field name matches a tag that LoadField recognises, so every field written here is read
    // back.
    io.WriteBoolField(QStringLiteral("Enabled"), Enabled);
    io.WriteBoolField(QStringLiteral("SysAdmin"), SysAdmin);
    io.WriteBoolField(QStringLiteral("Readonly"), Readonly);
    io.WriteHtmlField(QStringLiteral("Password"), fStoredPassword);
    io.WriteTagField(QStringLiteral("EditRoles"), IDsText(FEditRoles, EditRoles));
    io.WriteTagField(QStringLiteral("ViewRoles"), IDsText(FViewRoles, ViewRoles));
    io.WriteTagField(QStringLiteral("EditEvents"), IDsText(FEditEvents, EditEvents));
    io.WriteTagField(QStringLiteral("ViewEvents"), IDsText(FViewEvents, ViewEvents));
}
