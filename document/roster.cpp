/*
 * Holds the roster document: its scheduling period, its collections of events, absences,
 * preassignments, people, roles, groups, restrictions and report definitions, and its file and
 * sharing state. Load clears the document (unless importing), ReadDocument hands each line inside
 * the root element to ReadTopLevel or ReadImportLine, and AfterLoad resolves patterns and recounts
 * usage. SaveLayout writes the same tags back; SaveInternal uses it both to save (foWrite) and,
 * through Changed, to compare with the file (foCompare). The merged date list fDates is built
 * lazily from the enabled events, and ClearDateArrays empties it whenever the period changes.
 * FileStatus and RWUserID follow the filename through SetFilename, and ClearCollections empties
 * the collections so that referrers go before what they refer to.
 */
#include "document/roster.h"

#include <QDir>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "document/credentials.h"
#include "document/report_parms.h"
#include "document/web_share_controller.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/role_member.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

// A name starting with this prefix is relative to the local web-share mirror; ResolveWebShareName
// replaces the prefix with the mirror path.
const QString kWebSharePrefix = QStringLiteral("[WebShare] ");
// Pattern strips this suffix before looking a name up, so "Choir (inactive)" finds the event
// "Choir".
const QString kInactiveSuffix = QStringLiteral(" (inactive)");
// Joins the four fields of a BuildDates key; BuildDates splits each key back on its first three
// occurrences only.
const QChar kKeySeparator = QChar(0x0001);
// Upper bound on the lines gathered into OldReminderMsg; ReminderMsg lines past it are dropped.
constexpr int kMaxOldReminderLines = 999999;

// Profile sections offered for viewing by default; Clear restores this list, and SaveLayout writes
// the view setting only when its text differs from this list's text.
const TPPMSettings kDefaultPPMView = {pmBiographical,  pmAbsences, pmUsageTargets, pmPreassignments,
                                      pmEnforcedBreak, pmRoles,    pmEvents,       pmAssociations,
                                      pmNotes,         pmSchedule};
// Default editable profile sections, used by Clear and SaveLayout in the same way as
// kDefaultPPMView.
const TPPMSettings kDefaultPPMEdit = {pmBiographical, pmAbsences, pmEvents, pmNotes, pmSchedule};

// The current serial date with the time-of-day fraction cut off.
double Today() {
    return std::trunc(NowSerial());
}

// cleanPath normalises the mirror path, so WebFileOpen can compare it with the cleaned folder of a
// filename.
QString WebShareMirror() {
    return QDir::cleanPath(GlobalSettings().WebShare.LocalMirrorPath);
}

// An opening line of an element (no closing tag on the same line).
bool IsElementStart(const TGlobalIO& io) {
    // "<A>" starts an element; "<A>x</A>" holds a closing tag on its line and is a field; "</A>"
    // is itself a closing tag.
    return !io.XMLTag.isEmpty() && !io.XMLTag.startsWith(u'/') &&
           !io.fText.contains(QLatin1String("</"));
}

// Passes over an element whose opening line was just read, with everything inside it.
void SkipElement(TGlobalIO& io) {
    // The tag is copied because every read replaces io.XMLTag; the loop runs until ReadTagField
    // returns false, as ReadDocument's loop over the root does.
    const QString tag = io.XMLTag;
    while (io.ReadTagField(tag)) {
    }
}

// Case-insensitive ordering used by BuildDates' stable_sort.
bool KeyLess(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

// With mirror "/m", "[WebShare] club.xml" becomes "/m/club.xml"; a name without the prefix is
// returned unchanged.
QString ResolveWebShareName(const QString& name) {
    if (!name.startsWith(kWebSharePrefix))
        return name;
    return WebShareMirror() + u'/' + name.mid(kWebSharePrefix.size());
}

// Only the low 32 bits of the steady clock's milliseconds are kept, so the value wraps about every
// 49.7 days and can turn negative as an int.
int TRoster::TickCount() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<int>(static_cast<quint32>(ms));
}

// Keeps ASCII digits and the first '.' or ',' (as '.'), dropping every other character, then
// rounds to thousandths. "v3.6.06" gives "3.606" and 3.606; "3,6" gives 3.6; text without digits
// gives 0.
double ParseVersion(const QString& text) {
    QString digits;
    bool separatorSeen = false;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
        } else if ((c == u'.' || c == u',') && !separatorSeen) {
            digits += u'.';
            separatorSeen = true;
        }
    }
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok)
        return 0;
    // Rounding to thousandths lets Load and ConfirmVersion compare versions exactly through
    // qRound64(version * 1000).
    return std::round(value * 1000.0) / 1000.0;
}

// Each property as its integer followed by ';': properties with values 0 and 3 give "0;3;"; an
// empty list gives an empty string.
QString PPMSettingsText(const TPPMSettings& settings) {
    QString text;
    for (TProfileManagerProperty property : settings)
        text += QString::number(static_cast<int>(property)) + u';';
    return text;
}

// Reads PPMSettingsText's form back; SkipEmptyParts makes the trailing ';' harmless, and a part
// that is not an integer throws EConvertError. Values are cast to the enum without a range check.
TPPMSettings PPMSettingsFromText(const QString& text) {
    TPPMSettings settings;
    const QStringList parts = text.split(u';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(part).toStdString());
        settings.push_back(static_cast<TProfileManagerProperty>(value));
    }
    return settings;
}

// The program's document: a worker's copy that also reads the application settings.
TRoster::TRoster() : TRoster(TWorkerCopy{}) {
    try {
        GlobalSettings().Load();
    } catch (const std::exception& e) {
        // A damaged setting must not keep the program from starting; the defaults stand.
        DebugLog(QStringLiteral("Application settings not loaded: ") + QString::fromUtf8(e.what()));
    }
    // The global filter is restored from the user setting; SetGlobalFilter also writes the same
    // value back to it.
    SetGlobalFilter(TGlobalIO::GetStrSetting(kGlobalFilterSetting, QString()));
}

// Builds the empty collections the document owns and makes it the CurrentRoster, without reading
// the application settings or calling Clear. OldVersion starts equal to CurrentVersion, so a
// document that loaded nothing counts as current.
TRoster::TRoster(TWorkerCopy)
    : fXMLTag(kRootTag),
      Patterns(std::make_unique<TDatePatternList>(this, QStringLiteral("Patterns"))),
      Absences(std::make_unique<TDatePatternList>(this, QStringLiteral("Absences"))),
      Preassignments(std::make_unique<TDatePatternList>(this, QStringLiteral("Preassignments"))),
      Reports(std::make_unique<TReportParmsList>(this)),
      Personnel(std::make_unique<TPersonList>(this)), Roles(std::make_unique<TRoleList>(this)),
      Activities(std::make_unique<TrvoCollectionOf<TActivity>>(this, QStringLiteral("Activities"))),
      RoleGroups(std::make_unique<TrvoCollectionOf<TRoleGroup>>(this)),
      EventGroups(std::make_unique<TrvoCollectionOf<TEventGroup>>(this)),
      CurrentVersion(ParseVersion(kFileVersionText)), OldVersion(CurrentVersion),
      PPMCanViewSettings(kDefaultPPMView), PPMCanEditSettings(kDefaultPPMEdit) {
    // The most recently constructed roster becomes current; the destructor resets CurrentRoster
    // only while it still points here.
    CurrentRoster = this;
}

// The share status is given up while the filename and sharing flags are still set; reports and
// then the collections are emptied before the members are destroyed.
TRoster::~TRoster() {
    DeleteFileShareStatus();
    // Items may still look at the document while they go.
    ReminderParms = nullptr;
    Reports->Clear();
    ClearCollections();
    if (CurrentRoster == this)
        CurrentRoster = nullptr;
}

// Resets every field to the state of a new, untitled document whose period is today alone.
void TRoster::Clear() {
    fDiskStamp = TFileStamp();
    OrgTitle = GlobalSettings().OrgTitle;
    // LastSaveTicks restarts from now, in TickCount's wrapping units.
    LastSaveTicks = TickCount();

    fStartDate = Today();
    fEndDate = fStartDate;

    AutoImport = false;
    FirstLineLabels = false;
    AutoCreateHousehold = false;
    ExportHouseholds = false;
    FilePerRole = false;
    ImportDeleteOldRecords = true;
    ExportFirstLineLabels = true;
    ImportPeopleFile.clear();
    ImportColumns.clear();
    ExportPeopleFile.clear();
    ExportColumns.clear();
    ExportColumnTitles.clear();
    UserDefinedFields.clear();
    LastBackupPath.clear();

    // ClearUsage walks the people and roles, so it runs before ClearCollections destroys them.
    ClearUsage();
    ClearCollections();
    ReminderParms = nullptr;
    Reports->Clear();
    DefaultCredentials.reset();
    ClearDateArrays();
    // Runs while AllowFileSharing still holds the old file's value, so the old file's sharing
    // record or web check-out is given up before the flag is cleared below.
    SetFilename(kUntitled);
    // A new document counts as being of the current file version.
    OldVersion = CurrentVersion;
    SavePassword.clear();
    fChanged = false;
    fLockedDates.clear();
    // Reminder texts of an older file must not leak into the next file loaded.
    OldReminderSubject.clear();
    OldReminderMsg.clear();

    LastAssocScore = 0;
    LastUsage = 0;
    LastVacantSlots = 0;
    LastVariation = 0;
    LastParticipants = 0;
    LastCosts = 0;
    ReminderDays = 0;
    AutoReminders = false;
    SendICSReminders = false;
    EnforcedBreakHrs = 0;

    FileStatus = fsReadWrite;
    RWUserID.clear();
    ShareError.clear();
    AllowFileSharing = false;
    FilterHistory.clear();
    SecurityEnabled = false;

    BuildOptions = TBuildOptions();
    PPMCanViewSettings = kDefaultPPMView;
    PPMCanEditSettings = kDefaultPPMEdit;
}

// --- period and dates

void TRoster::SetStartDate(double value) {
    // An unchanged value keeps the date caches; any other value empties them through
    // ClearDateArrays.
    if (value == fStartDate)
        return;
    fStartDate = value;
    ClearDateArrays();
}

void TRoster::SetEndDate(double value) {
    if (value == fEndDate)
        return;
    fEndDate = value;
    ClearDateArrays();
}

// Days from the look-back start to the end day, both included: start 100, end 106 and LookBackDays
// 7 give first 93 and 106 - 93 + 1 = 14.
int TRoster::SchedulePeriodDays() const {
    const double first = std::trunc(fStartDate) - BuildOptions.LookBackDays;
    return static_cast<int>(std::trunc(fEndDate) - first) + 1;
}

// Only whole days are compared, so any time on the end day still lies in the period.
bool TRoster::InSchedulingPeriod(double aDate) const {
    const double d = std::trunc(aDate);
    return std::trunc(fStartDate) <= d && d <= std::trunc(fEndDate);
}

// Like InSchedulingPeriod, with the first day moved back by LookBackDays.
bool TRoster::InPlanningHorizon(double aDate) const {
    const double d = std::trunc(aDate);
    return std::trunc(fStartDate) - BuildOptions.LookBackDays <= d && d <= std::trunc(fEndDate);
}

// Visible when SameDayCompare in mode 2 accepts the date against the start, or, only with
// LookBackVisible set, against the start moved back by LookBackDays.
bool TRoster::InVisibleRange(double aDate) const {
    if (SameDayCompare(2, aDate, fStartDate))
        return true;
    return BuildOptions.LookBackVisible &&
           SameDayCompare(2, aDate, fStartDate - BuildOptions.LookBackDays);
}

// Builds fDates with one record per dated occurrence of each enabled event that is not a role
// pattern and that the user may view. Each record becomes a text key of date, duration, event name
// and comment, so sorting the keys orders the records first by the text of their date.
void TRoster::BuildDates() {
    std::vector<QString> keys;
    int hEnum = -1;
    TDatePattern* event = nullptr;
    Patterns->EnumReset(hEnum, enEnabled);
    while (Patterns->Enumerate(hEnum, event)) {
        if (event->IsRolePattern || !event->FCanView)
            continue;
        for (const TDateRec& rec : event->GetDates()) {
            keys.push_back(RealFixed(rec.Date, 10) + kKeySeparator +
                           RealFixed(rec.DurationHours, 3) + kKeySeparator + event->Name() +
                           kKeySeparator + rec.Comment);
        }
    }
    // Ordered and de-duplicated without regard to case, the first of equal keys kept.
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const QString& a, const QString& b) {
                               return a.compare(b, Qt::CaseInsensitive) == 0;
                           }),
               keys.end());

    // Locked is always false here; DateStrings sets it from GetLocked when it makes the captions.
    fDates.clear();
    fDates.reserve(keys.size());
    for (const QString& key : keys) {
        // The comment comes last and may hold anything, so split only three times.
        const qsizetype a = key.indexOf(kKeySeparator);
        const qsizetype b = key.indexOf(kKeySeparator, a + 1);
        const qsizetype c = key.indexOf(kKeySeparator, b + 1);
        TDateRec rec;
        rec.Date = RealFromText(key.left(a));
        rec.DurationHours = RealFromText(key.mid(a + 1, b - a - 1));
        rec.Event = key.mid(b + 1, c - b - 1);
        rec.Comment = key.mid(c + 1);
        rec.Locked = false;
        fDates.push_back(std::move(rec));
    }
}

// Built only on demand; an empty result is rebuilt on every call, since emptiness is what marks
// the cache as unbuilt.
const TDateArray& TRoster::GetDates() {
    if (fDates.empty())
        BuildDates();
    return fDates;
}

// Replaces the cache as given; the next ClearDateArrays discards it.
void TRoster::SetDates(const TDateArray& value) {
    fDates = value;
}

int TRoster::DateCount() {
    return static_cast<int>(GetDates().size());
}

// Counts every record from the first one InVisibleRange accepts to the end of the list; later
// records are counted whether visible or not, and no visible record gives 0.
int TRoster::DateCountVisible() {
    const TDateArray& dates = GetDates();
    auto first = std::find_if(dates.begin(), dates.end(),
                              [this](const TDateRec& rec) { return InVisibleRange(rec.Date); });
    return static_cast<int>(dates.end() - first);
}

// One caption per visible date, joined by '\r'; in short form each caption is the date, '\r', then
// the time, so every date takes two lines.
QString TRoster::DateStrings(bool shortForm) {
    // Makes sure fDates is built; the loop then walks fDates itself because it writes each
    // record's Locked flag.
    GetDates();
    QStringList captions;
    for (TDateRec& rec : fDates) {
        if (!InVisibleRange(rec.Date))
            continue;
        rec.Locked = GetLocked(rec.Date);
        if (shortForm) {
            captions << LocaleShortDate(rec.Date) + u'\r' +
                            QLocale().toString(SerialToDateTime(rec.Date).time(),
                                               QLocale::ShortFormat);
        } else {
            captions << DateCaption(GlobalSettings().GridDateFormatV, rec.Date, rec.Locked,
                                    rec.Event, rec.Comment);
        }
    }
    return captions.join(u'\r');
}

// Drops every cached date list (the document's, each role's and those of the three pattern lists),
// so the next reads rebuild them for the current period.
void TRoster::ClearDateArrays() {
    fDates.clear();
    for (TRole* role : Roles->Items())
        role->SetDates(nullptr);
    Patterns->ClearDates();
    Absences->ClearDates();
    Preassignments->ClearDates();
}

// A date that SameDayCompare in mode 4 matches against the start is locked outright; otherwise the
// first record of fLockedDates on the same day (mode 1) decides, and no record means unlocked.
bool TRoster::GetLocked(double aDate) const {
    if (SameDayCompare(4, aDate, fStartDate))
        return true;
    for (const TDateRec& rec : fLockedDates) {
        if (SameDayCompare(1, rec.Date, aDate))
            return rec.Locked;
    }
    return false;
}

// Updates the first same-day record or appends one; an unlocked record stays in the list, but
// SaveLayout writes only locked ones, so it is not stored.
void TRoster::SetLocked(double aDate, bool value) {
    for (TDateRec& rec : fLockedDates) {
        if (SameDayCompare(1, rec.Date, aDate)) {
            rec.Locked = value;
            return;
        }
    }
    TDateRec rec;
    rec.Date = aDate;
    rec.Locked = value;
    fLockedDates.push_back(rec);
}

// --- lookups

TDatePattern* TRoster::Pattern(const QString& aName) const {
    // Any exception from FindName is logged with the name as given and becomes a null result.
    QString name = aName;
    if (name.endsWith(kInactiveSuffix))
        name.chop(kInactiveSuffix.size());
    try {
        return Patterns->FindName(name);
    } catch (const std::exception&) {
        DebugLog(QStringLiteral("    TRoster.Pattern(") + aName + u')');
        return nullptr;
    }
}

// Kept in memory and written to the user setting that the default constructor reads.
void TRoster::SetGlobalFilter(const QString& value) {
    fGlobalFilter = value;
    TGlobalIO::SaveStrSetting(kGlobalFilterSetting, value);
}

// FilterHistory stays sorted without case and free of duplicates that differ only in case. With
// {"age>5", "Zip"}, "AGE>5" is dropped and "name" goes between the two.
void TRoster::AddFilterHistory(const QString& expression) {
    auto less = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    auto at = std::lower_bound(FilterHistory.begin(), FilterHistory.end(), expression, less);
    if (at != FilterHistory.end() && at->compare(expression, Qt::CaseInsensitive) == 0)
        return;
    FilterHistory.insert(at, expression);
}

// A web file needs web sharing enabled with a mirror path, and then either the prefix on the name
// or a folder equal to the mirror.
bool TRoster::WebFileOpen() const {
    const TWebShare& share = GlobalSettings().WebShare;
    if (!share.Enabled || share.LocalMirrorPath.trimmed().isEmpty())
        return false;
    if (fFilename.startsWith(kWebSharePrefix))
        return true;
    const QString folder = FolderOf(fFilename);
    return !folder.isEmpty() && QDir::cleanPath(folder) == WebShareMirror();
}

// A '\r', a rule of 47 '=', the product name with its version, and the OS description, each ended
// by '\r'.
QString TRoster::SupportEmailFooter() const {
    return u'\r' + QString(47, u'=') + u'\r' + kProductName + QStringLiteral(" v") +
           RealText(CurrentVersion) + u'\r' + QStringLiteral("OS: ") + OSDescription() + u'\r';
}

// --- file

void TRoster::SetFilename(const QString& value) {
    // Share state is reset and read again only when the name changes; the read-only switch and the
    // window title are applied on every call.
    if (value != fFilename) {
        DeleteFileShareStatus();
        fFilename = value;
        FileStatus = fsReadWrite;
        RWUserID.clear();
        ShareError.clear();
        // The web check-out record takes precedence; ordinary file sharing is consulted only for
        // other files.
        if (WebFileOpen()) {
            // A web file is the user's to change only while its check-out record says so.
            const TShareStatus status = WebShare::LocalStatus(fFilename);
            FileStatus = status.FileStatus;
            RWUserID = status.RWUserID;
        } else if (FileIsShared()) {
            GetFileShareStatus();
        }
    }
    if (ReadOnlySwitch && FileStatus != fsReadOnlyNoChange) {
        FileStatus = fsReadOnlyNoChange;
        // The status file must say so too, or the other copies would take this one for the
        // writer and open the file read-only.
        PutFileShareStatus();
    }
    // For a read-only web file "[WebShare] club.xml" this gives "<product> - [WebShare] club.xml
    // **READONLY**"; FileNameOnly sees the resolved path, so the prefix appears only once.
    MainWindowTitle = kProductName + QStringLiteral(" - ") +
                      (WebFileOpen() ? kWebSharePrefix : QString()) +
                      FileNameOnly(ResolveWebShareName(fFilename)) +
                      (FileStatus != fsReadWrite ? QStringLiteral(" **READONLY**") : QString());
}

// An untitled or unnamed document never takes part in file sharing.
bool TRoster::FileIsShared() const {
    return AllowFileSharing && fFilename != kUntitled && !fFilename.isEmpty();
}

// A status error is shown only while ShareError is empty, so it appears once until SetFilename or
// Clear resets ShareError.
void TRoster::GetFileShareStatus() {
    const TShareStatus status = FileShare.GetFileShareStatus(fFilename);
    FileStatus = status.FileStatus;
    RWUserID = status.RWUserID;
    if (!status.Error.isEmpty() && ShareError.isEmpty()) {
        ShareError = status.Error;
        ShowMessageBox(ShareError, mtWarning, mbOK);
    }
}

// True only when this refresh changed the status from fsReadonly to fsReadWrite; with
// ReadOnlySwitch set the status is forced back to read-only, so the result is then false.
bool TRoster::RefreshFileShareStatus() {
    if (!FileIsShared())
        return false;
    const TFileStatus before = FileStatus;
    GetFileShareStatus();
    if (ReadOnlySwitch)
        FileStatus = fsReadOnlyNoChange;
    return before == fsReadonly && FileStatus == fsReadWrite;
}

void TRoster::PutFileShareStatus() {
    if (FileIsShared())
        FileShare.PutFileShareStatus(fFilename, FileStatus, nullptr);
}

// A web file gives up its check-out; a shared ordinary file has its status record deleted; other
// files have nothing to give up.
void TRoster::DeleteFileShareStatus() {
    if (WebFileOpen()) {
        // Loading the same file again (a revert, a reload) keeps its check-out.
        if (!(Loading && fLoadingName == fFilename))
            WebShare::Release(fFilename);
    } else if (FileIsShared())
        FileShare.DeleteFileShareStatus(fFilename);
}

// In foWrite mode a failure is reported and a success records the disk stamp; in foCompare mode
// nothing is shown, and Changed takes a true result as "no changes".
bool TRoster::SaveInternal(const QString& saveFile, TOpenMode fileMode) {
    const QString name = ResolveWebShareName(saveFile);
    if (!FileObject.Initialise(name, fileMode)) {
        if (fileMode == foWrite)
            ShowMessageBox(QStringLiteral("Unable to open file %1").arg(name), mtError, mbOK);
        return false;
    }
    SaveLayout(FileObject);
    const bool ok = FileObject.Finalise(SavePassword);
    if (ok && fileMode == foWrite)
        fDiskStamp = FileObject.DiskStamp();
    // The target is only opened when the lines are stored, so that is where it can fail.
    if (!ok && fileMode == foWrite)
        ShowMessageBox(QStringLiteral("Unable to open file %1").arg(name), mtError, mbOK);
    return ok;
}

// The same layout as a list of lines, without a file; LoadLines reads such lines back.
QStringList TRoster::SaveLines() {
    TGlobalIO io;
    io.Initialise(QString(), foWrite);
    SaveLayout(io);
    return io.Lines();
}

// Writes the root element; every field tag written here has a branch in ReadTopLevel, and a flag
// written only when it differs from Clear's value reads back as that value when absent.
void TRoster::SaveLayout(TGlobalIO& io) {
    io.WriteTag(fXMLTag);
    io.WriteTagField(QStringLiteral("Password"), SavePassword);
    io.WriteRealField(QStringLiteral("Version"), CurrentVersion);
    io.WriteTagField(QStringLiteral("OrgTitle"), OrgTitle);
    io.WriteDateField(QStringLiteral("StartDate"), fStartDate);
    io.WriteDateField(QStringLiteral("EndDate"), fEndDate);
    if (SecurityEnabled)
        io.WriteBoolField(QStringLiteral("SecurityEnabled"), true);
    // Credentials are stored only while security is on, under the key "0".
    if (SecurityEnabled && DefaultCredentials)
        DefaultCredentials->Save(QStringLiteral("0"), io);
    io.WriteBoolField(QStringLiteral("AutoImport"), AutoImport);
    io.WriteBoolField(QStringLiteral("FirstLineLabels"), FirstLineLabels);
    io.WriteBoolField(QStringLiteral("AutoCreateHousehold"), AutoCreateHousehold);
    io.WriteBoolField(QStringLiteral("ImportDeleteOldRecords"), ImportDeleteOldRecords);
    // Written even when empty: an omitted line would read back as the defaults and hand a
    // person back the rights the coordinator took away.
    const QString view = PPMSettingsText(PPMCanViewSettings);
    // The lists are compared as text, so the default sections in another order count as different
    // and are written.
    if (view != PPMSettingsText(kDefaultPPMView))
        io.WriteTagFieldEx(QStringLiteral("PPMCanViewSettings"), view);
    const QString edit = PPMSettingsText(PPMCanEditSettings);
    if (edit != PPMSettingsText(kDefaultPPMEdit))
        io.WriteTagFieldEx(QStringLiteral("PPMCanEditSettings"), edit);
    io.WriteTagField(QStringLiteral("ExportFile"), ExportPeopleFile);
    if (ExportHouseholds)
        io.WriteBoolField(QStringLiteral("ExportHouseholds"), true);
    if (FilePerRole)
        io.WriteBoolField(QStringLiteral("ExportFilePerRole"), true);
    if (!ExportFirstLineLabels)
        io.WriteBoolField(QStringLiteral("ExportFirstLineLabels"), false);
    io.WriteTagField(QStringLiteral("ExportColumns"), ExportColumns);
    io.WriteIntField(QStringLiteral("ReminderDays"), ReminderDays);
    io.WriteBoolField(QStringLiteral("AutoReminders"), AutoReminders);
    if (SendICSReminders)
        io.WriteBoolField(QStringLiteral("SendICSReminders"), true);
    io.WriteRealField(QStringLiteral("EnforcedBreakHrs"), EnforcedBreakHrs);
    io.WriteTagField(QStringLiteral("ImportPeopleFile"), ImportPeopleFile);
    io.WriteTagField(QStringLiteral("ImportColumns"), ImportColumns);
    io.WriteTagField(QStringLiteral("LastBackupPath"), LastBackupPath);
    if (AllowFileSharing)
        io.WriteBoolField(QStringLiteral("AllowFileSharing"), true);
    io.WriteTagField(QStringLiteral("UserDefinedFields"), UserDefinedFields);
    BuildOptions.Save(io);
    // Only locked dates are written; SetLocked(…, false) records are left out.
    for (const TDateRec& rec : fLockedDates) {
        if (rec.Locked)
            io.WriteDateField(QStringLiteral("LockedDate"), rec.Date);
    }
    // Empty activity, role-group and event-group collections write nothing, and ReadTopLevel then
    // leaves them empty.
    if (Activities->Count() > 0)
        Activities->Save(io);
    for (const QString& filter : FilterHistory)
        io.WriteTagField(QStringLiteral("Filter"), filter);
    Patterns->Save(io);
    // An absence or preassignment nobody refers to, or one without rules, is left behind.
    for (TDatePatternList* list : {Absences.get(), Preassignments.get()}) {
        // The list element is written by hand instead of by the list's own save, so the filter
        // below applies; SaveCollectionExtra adds the list's remaining lines inside it.
        io.WriteTag(list->XMLTag());
        for (TDatePattern* pattern : list->Items()) {
            if (pattern->IsReferenced && pattern->DateSpecs.Count() > 0)
                pattern->Save(io);
        }
        list->SaveCollectionExtra(io);
        io.WriteTag(u'/' + list->XMLTag());
    }
    Personnel->Save(io);
    Roles->Save(io);
    if (RoleGroups->Count() > 0)
        RoleGroups->Save(io);
    if (EventGroups->Count() > 0)
        EventGroups->Save(io);
    // Each restriction is saved under its index as key, in list order.
    for (std::size_t i = 0; i < Restrictions.size(); ++i)
        Restrictions[i]->Save(QString::number(i), io);
    Reports->Save(io);
    io.WriteTag(u'/' + fXMLTag);
}

// Compares the whole layout with the file on each call and caches the answer in fChanged.
bool TRoster::Changed() {
    fChanged = !SaveInternal(fFilename, foCompare);
    return fChanged;
}

// Returns the path last read or written when the coming save would overwrite or remove that file
// and it has changed since; empty without a stamp or without such a clash. SaveTargets is told
// whether a password is set, since that may change the files a save touches.
QString TRoster::ChangedOnDisk(const QString& saveFile) const {
    if (!fDiskStamp.IsSet())
        return {};
    const TSaveTargets targets =
        SaveTargets(ResolveWebShareName(saveFile), !SavePassword.isEmpty());
    bool touched = SameFilePath(targets.written, fDiskStamp.Path);
    for (const QString& removed : targets.removed)
        touched = touched || SameFilePath(removed, fDiskStamp.Path);
    return touched && FileChangedSince(fDiskStamp) ? fDiskStamp.Path : QString();
}

// The scope guard keeps Loading true for the whole load and clears it on every return, including
// the early ones. FileWebShare is reset so only this file's web-share lines are collected.
bool TRoster::Load(const QString& fileToLoad, bool importOnly) {
    struct TLoadingScope {
        bool& flag;
        explicit TLoadingScope(bool& f) : flag(f) { flag = true; }
        ~TLoadingScope() { flag = false; }
    } loadingScope(Loading);

    const QString name = ResolveWebShareName(fileToLoad);
    fLoadingName = name;
    // An import keeps the current document and reads only absences, preassignments and people into
    // it.
    if (!importOnly)
        Clear();
    FileWebShare = TWebShare();
    FileWebShare.LocalMirrorPath.clear();
    FileHasWebShareLines = false;
    DebugLog(QStringLiteral("Load file ") + name);

    if (!FileObject.Initialise(name, foRead)) {
        ShowMessageBox(QStringLiteral("Unable to read from file %1 [%2]")
                           .arg(name)
                           .arg(FileObject.LastError()),
                       mtError, mbOK);
        return false;
    }

    // The stamp is taken right after opening, before any line is read.
    const TFileStamp read = FileObject.DiskStamp();
    bool refused = false;
    QString damage;
    ReadDocument(name, importOnly, damage, refused);
    if (!damage.isEmpty() && !refused) {
        // What was read so far is kept; the user learns where the file is damaged.
        // The message reaches the log: a password line is shown without its value.
        const QString line = LoggableLine(FileObject.fText);
        // LoggableLine masks a value (the password) that must not reach the log; when masking
        // changed the line, the damage text, which may quote that value, is replaced.
        if (line != FileObject.fText.trimmed())
            damage = QStringLiteral("its value cannot be read");
        const QString text =
            QStringLiteral("The file %1 is damaged: reading stopped at line %2 (%3): %4. What "
                           "was read before that line has been kept; the file is open read-only, "
                           "so save it under another name.")
                .arg(name)
                .arg(FileObject.LinesRead())
                .arg(line, damage);
        DebugLog(text);
        ShowMessageBox(text, mtWarning, mbOK);
    }

    // A refusal (the user declined a newer file version) discards what was read; a full load
    // clears the document back to new.
    if (refused) {
        if (!importOnly)
            Clear();
        return false;
    }

    // Files older than 3.606, compared in thousandths, lose their import settings: OldVersion 3.6
    // gives 3600 < 3606.
    if (qRound64(OldVersion * 1000) < 3606) {
        AutoImport = false;
        ImportDeleteOldRecords = false;
        ImportPeopleFile.clear();
        ImportColumns.clear();
    }

    fLoadingName = name;
    // AfterLoad reads fLoadingName to decide whether a reminder definition is added.
    AfterLoad(importOnly);
    if (!importOnly) {
        fDiskStamp = read;
        // Loading is still true and fLoadingName equals name, so DeleteFileShareStatus keeps the
        // check-out of a web file loaded again under the same name.
        SetFilename(name);
        // Saving the part that could be read over the file would lose the rest of it.
        if (!damage.isEmpty()) {
            FileStatus = fsReadOnlyNoChange;
            // The name is unchanged, so this call only reapplies the read-only switch and rebuilds
            // the title with "**READONLY**".
            SetFilename(name);
            PutFileShareStatus();
        }
    }
    DebugLog(QStringLiteral("Load file END"));
    return true;
}

// Skips lines until the root tag, then handles each line until the root closes. Any std::exception
// stops reading with its message as damage; otherwise a FileObject failure supplies it. A file
// without a root tag reads nothing.
void TRoster::ReadDocument(const QString& name, bool importOnly, QString& damage,
                           bool& refused) {
    refused = false;
    try {
        bool rootFound = false;
        while (!FileObject.EndOfFile()) {
            FileObject.ReadTagField(fXMLTag);
            if (FileObject.XMLTag == fXMLTag) {
                rootFound = true;
                break;
            }
        }
        while (rootFound && FileObject.ReadTagField(fXMLTag)) {
            if (importOnly) {
                ReadImportLine(FileObject);
                continue;
            }
            // Every Version line is checked; a version newer than this program's asks the user,
            // and "No" sets refused and stops reading.
            if (FileObject.XMLTag == QLatin1String("Version")) {
                OldVersion = ParseVersion(FileObject.XMLValue);
                if (!ConfirmVersion(name, FileObject.XMLValue)) {
                    refused = true;
                    break;
                }
                continue;
            }
            ReadTopLevel(FileObject);
        }
    } catch (const std::exception& e) {
        damage = QString::fromUtf8(e.what());
    }
    if (damage.isEmpty() && !FileObject.Success())
        damage = FileObject.ErrorText();
}

// Reads a document from lines such as SaveLines produces, after clearing; true only without damage
// and without refusal. FileObject is emptied afterwards so it holds no copy of the lines.
bool TRoster::LoadLines(const QStringList& lines) {
    struct TLoadingScope {
        bool& flag;
        explicit TLoadingScope(bool& f) : flag(f) { flag = true; }
        ~TLoadingScope() { flag = false; }
    } loadingScope(Loading);

    Clear();
    FileObject.InitialiseFromLines(lines, kUntitled);
    QString damage;
    bool refused = false;
    ReadDocument(kUntitled, false, damage, refused);
    // A copy has no name: it starts no file sharing and gains no reminder definition.
    AllowFileSharing = false;
    fLoadingName = kUntitled;
    AfterLoad(false);
    FileObject.InitialiseFromLines(QStringList());
    if (!damage.isEmpty())
        DebugLog(QStringLiteral("A copy of the roster could not be read: ") + damage);
    return damage.isEmpty() && !refused;
}

// An import only finishes the people. A full load resolves the roles' patterns, finishes people
// and roles, prepares the credentials, then recounts usage from the slots read.
void TRoster::AfterLoad(bool importOnly) {
    if (importOnly) {
        Personnel->LoadDone();
        return;
    }
    Roles->ResolvePatterns(*this);
    Personnel->LoadDone();
    Roles->LoadDone();
    if (DefaultCredentials)
        DefaultCredentials->Postload();
    RefreshUsage();
    // A new document stays exactly the template, so that it compares equal to it; a file gains
    // its reminder definition when it is first loaded.
    if (fLoadingName != kUntitled)
        ReminderParms = EnsureReminderDefinition(*Reports, OldReminderSubject, OldReminderMsg);
}

// Equal or older versions pass without a question; a newer one goes on only when the user answers
// Yes.
bool TRoster::ConfirmVersion(const QString& fileName, const QString& versionText) {
    if (qRound64(OldVersion * 1000) <= qRound64(CurrentVersion * 1000))
        return true;
    const QString question =
        QStringLiteral("File \"") + FileNameOnly(fileName) + QStringLiteral("\" (v") + versionText +
        QStringLiteral(") is later than version ") + kFileVersionText +
        QStringLiteral(". You may lose data if you proceed. Do you want to continue?");
    return UserInteraction().ShowMessage(kProductName, question, mtConfirmation, mbYesNo) == mrYes;
}

// During an import only absences, preassignments and people are read; people load with
// NoConstraints set, and the guard's destructor clears it even if LoadPeople throws. Any other
// element is skipped whole and single-line fields are ignored.
void TRoster::ReadImportLine(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == Absences->XMLTag())
        Absences->Load(io);
    else if (tag == Preassignments->XMLTag())
        Preassignments->Load(io);
    else if (tag == Personnel->XMLTag()) {
        struct TWithoutAssociations {
            bool& flag;
            explicit TWithoutAssociations(bool& f) : flag(f) { flag = true; }
            ~TWithoutAssociations() { flag = false; }
        } scope(Personnel->NoConstraints);
        Personnel->LoadPeople(io);
    } else if (IsElementStart(io))
        SkipElement(io);
}

// Dispatches one line inside the root by its tag; unknown single-line tags are ignored and unknown
// element starts are skipped whole.
void TRoster::ReadTopLevel(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    auto is = [&tag](const char* name) { return tag == QLatin1String(name); };

    if (is("Password"))
        SavePassword = io.XMLValue;
    else if (is("OrgTitle"))
        OrgTitle = io.XMLValue;
    else if (is("StartDate") || is("EndDate")) {
        // An unreadable date reads as day 0: a period from 1899 that every command would then
        // build and fill day by day. The new document's date stays instead.
        const double date = io.XMLDateValue();
        if (date <= 0)
            DebugLog(QStringLiteral("Load: unreadable ") + tag + QStringLiteral(" \"") +
                     io.XMLValue + QStringLiteral("\" ignored"));
        else if (is("StartDate"))
            SetStartDate(date);
        else
            SetEndDate(date);
    }
    else if (is("SecurityEnabled"))
        SecurityEnabled = io.XMLBoolValue();
    else if (is("AutoImport"))
        AutoImport = io.XMLBoolValue();
    else if (is("FirstLineLabels"))
        FirstLineLabels = io.XMLBoolValue();
    else if (is("AutoCreateHousehold"))
        AutoCreateHousehold = io.XMLBoolValue();
    else if (is("ImportDeleteOldRecords"))
        ImportDeleteOldRecords = io.XMLBoolValue();
    else if (is("PPMCanViewSettings"))
        PPMCanViewSettings = PPMSettingsFromText(io.XMLValue);
    else if (is("PPMCanEditSettings"))
        PPMCanEditSettings = PPMSettingsFromText(io.XMLValue);
    else if (is("ExportFile"))
        ExportPeopleFile = io.XMLValue;
    else if (is("ExportHouseholds"))
        ExportHouseholds = io.XMLBoolValue();
    else if (is("ExportFilePerRole"))
        FilePerRole = io.XMLBoolValue();
    else if (is("ExportFirstLineLabels"))
        ExportFirstLineLabels = io.XMLBoolValue();
    else if (is("ExportColumns"))
        ExportColumns = io.XMLValue;
    else if (is("ReminderDays"))
        ReminderDays = static_cast<int>(io.XMLIntValue());
    else if (is("AutoReminders"))
        AutoReminders = io.XMLBoolValue();
    else if (is("SendICSReminders"))
        SendICSReminders = io.XMLBoolValue();
    else if (is("EnforcedBreakHrs"))
        EnforcedBreakHrs = io.XMLRealValue();
    else if (is("MinBreak"))
        EnforcedBreakHrs = static_cast<double>(io.XMLIntValue());
    else if (is("ImportPeopleFile"))
        ImportPeopleFile = io.XMLValue;
    else if (is("ImportColumns"))
        ImportColumns = io.XMLValue;
    else if (is("LastBackupPath"))
        LastBackupPath = io.XMLValue;
    else if (is("AllowFileSharing"))
        AllowFileSharing = io.XMLBoolValue();
    else if (is("UserDefinedFields"))
        UserDefinedFields = io.XMLValue;
    else if (is("BuildOptions"))
        BuildOptions.Load(io);
    else if (is("LockedDate"))
        SetLocked(io.XMLDateValue(), true);
    else if (is("Filter"))
        AddFilterHistory(io.XMLValue);
    else if (is("Credentials")) {
        // Each Credentials element replaces any earlier one.
        DefaultCredentials = std::make_unique<TCredentials>(nullptr);
        DefaultCredentials->Load(io);
    } else if (tag == Reports->XMLTag())
        Reports->Load(io);
    else if (tag == Personnel->XMLTag())
        Personnel->LoadPeople(io);
    else if (tag == Roles->XMLTag())
        Roles->Load(io);
    else if (tag == Activities->XMLTag())
        Activities->Load(io);
    else if (tag == RoleGroups->XMLTag())
        RoleGroups->Load(io);
    else if (tag == EventGroups->XMLTag())
        EventGroups->Load(io);
    else if (is("Restriction")) {
        // Restrictions are appended in file order, matching the index keys SaveLayout writes.
        auto restriction = std::make_unique<TRestriction>();
        restriction->Load(io);
        Restrictions.push_back(std::move(restriction));
    }
    else if (tag == Patterns->XMLTag())
        Patterns->Load(io);
    else if (tag == Absences->XMLTag())
        Absences->Load(io);
    else if (tag == Preassignments->XMLTag())
        Preassignments->Load(io);
    else if (is("ReminderSubject"))
        OldReminderSubject = io.XMLHtmlValue();
    else if (is("ReminderMsg")) {
        // Lines beyond kMaxOldReminderLines are dropped, keeping the first ones read.
        if (OldReminderMsg.size() < kMaxOldReminderLines)
            OldReminderMsg.append(io.XMLHtmlValue());
    } else if (ReadWebShareLine(io))
        return;
    // Elements of collections that do not exist yet are passed over whole, so that their
    // inner lines are not taken for the document's own.
    else if (IsElementStart(io))
        SkipElement(io);
}

// Web-share lines go to the application settings when ApplyWebShareLines is set, otherwise to the
// file's own FileWebShare; any other tag returns false so ReadTopLevel goes on testing it.
bool TRoster::ReadWebShareLine(TGlobalIO& io) {
    TWebShare& share = ApplyWebShareLines ? GlobalSettings().WebShare : FileWebShare;
    const QString& tag = io.XMLTag;
    auto is = [&tag](const char* name) { return tag == QLatin1String(name); };
    if (is("WSEnabled"))
        share.Enabled = io.XMLBoolValue();
    else if (is("WSUseOwnServer"))
        share.UseOwnServer = io.XMLBoolValue();
    else if (is("WSServerName"))
        share.ServerName = io.XMLValue;
    else if (is("WSUsername"))
        share.Username = io.XMLValue;
    else if (is("WSPassword"))
        share.Password = io.XMLValue;
    else if (is("WSInitialPath"))
        share.InitialPath = io.XMLValue;
    else if (is("WSPort"))
        share.Port = static_cast<int>(io.XMLIntValue());
    else if (is("WSContact"))
        share.Name = io.XMLValue;
    else if (is("WSPhone"))
        share.Phone = io.XMLValue;
    else if (is("WSEmail"))
        share.Email = io.XMLValue;
    else if (is("WSReadOnly"))
        share.ReadOnly = io.XMLBoolValue();
    else
        return false;
    // Records that the file carried web-share lines, whichever target received them.
    FileHasWebShareLines = true;
    return true;
}

void TRoster::ClearCollections() {
    // Rules and groups refer to roles and people, slots to people: each goes before what it
    // points at.
    Restrictions.clear();
    RoleGroups->Clear();
    EventGroups->Clear();
    Roles->Clear();
    Personnel->Clear();
    Activities->Clear();
    Preassignments->Clear();
    Absences->Clear();
    Patterns->Clear();
}

// True at the first restriction whose ViolatedEx reports a violation; with no restrictions the
// answer is false.
bool TRoster::Restricted(TPerson* aPerson, TTimeSlot* aTimeSlot) {
    for (const auto& restriction : Restrictions) {
        if (restriction->ViolatedEx(aPerson, aTimeSlot))
            return true;
    }
    return false;
}

// One shared object is renamed on each call, so a pointer returned earlier carries the newest
// name.
TRoleOrGroup* TRoster::RoleOrGroup(const QString& aName) {
    if (!fRoleOrGroup)
        fRoleOrGroup = std::make_unique<TRoleOrGroup>();
    fRoleOrGroup->SetName(aName);
    return fRoleOrGroup.get();
}

// The first person whose FEditing flag is set, or null when no one is being edited.
TPerson* TRoster::PersonBeingEdited() const {
    for (TPerson* person : Personnel->Items()) {
        if (person->FEditing)
            return person;
    }
    return nullptr;
}

// The members of each role with ScheduleThisRole set, one role's text after another, joined by
// '\r'.
QString TRoster::MembersOnDate(const TDateRec& aDateRec, TNameFormat aNameFormat) {
    QStringList lines;
    for (TRole* role : Roles->Items()) {
        if (role->ScheduleThisRole)
            lines << role->MembersOnDate(aDateRec, aNameFormat, false, false);
    }
    return lines.join(u'\r');
}

// With clearAll each editable role gets fresh empty slots for its dates in the scheduling period
// and every locked date is dropped. With only resetOccupants, editable unlocked roles lose their
// occupants, except slots on locked dates, disabled slots and slots whose event is disabled or not
// editable.
void TRoster::ClearGrid(bool resetOccupants, bool clearAll) {
    DebugLog(QStringLiteral("ClearGrid ResetOccupants=") + BoolText(resetOccupants) +
             QStringLiteral("; ClearAll=") + BoolText(clearAll));
    if (resetOccupants || clearAll) {
        // Clearing removes what it finds whatever locks the occupants carry.
        struct TManualEdit {
            TManualEdit() { SetManualEditMode(true); }
            ~TManualEdit() { SetManualEditMode(false); }
        } manualEdit;
        for (TRole* role : Roles->Items()) {
            if (role->FCanEdit && clearAll) {
                role->TimeSlots->Clear();
                // The role's cached dates are dropped first so GetDates below rebuilds them for
                // the current period.
                role->SetDates(nullptr);
                role->SetLocked(false);
                for (const TDateRec& rec : role->GetDates()) {
                    if (InSchedulingPeriod(rec.Date))
                        role->TimeSlots->AddTimeslot(rec);
                }
                fLockedDates.clear();
            } else if (role->FCanEdit && !role->Locked()) {
                // CheckTimeslots runs before the slots are walked, so the loop sees the role's
                // checked slot list.
                role->CheckTimeslots();
                for (TTimeSlot* slot : role->TimeSlots->Items()) {
                    TDatePattern* event = slot->GetMyEvent();
                    if (event && (!event->Enabled || !event->FCanEdit))
                        continue;
                    if (GetLocked(slot->SlotDate()) || !slot->Enabled)
                        continue;
                    slot->ClearOccupants();
                }
            }
        }
    }
    // The roles' preassignments are applied on every call, even when both flags are false.
    Roles->SetPreassignments();
    // A person's own preassignments go with the members' ones: the members' pass above takes
    // every preassigned turn away, and a build starts from here.
    if (resetOccupants || clearAll)
        SetPreassignments();
    // Reset to 0 after every clear, whatever it held before.
    fConstraintScore = 0;
    DebugLog(QStringLiteral("ClearGrid END"));
}

// Zeroes every usage counter: each person's, their usage targets', each role member's target and
// each build candidate's; each person's XTimeslots list is emptied too.
void TRoster::ClearUsage() {
    for (TPerson* person : Personnel->Items()) {
        person->Usage->Clear();
        for (const auto& target : person->UsageTargets)
            target->Usage.Clear();
        person->XTimeslots.clear();
    }
    for (TRole* role : Roles->Items()) {
        for (TRoleMember* member : role->RoleMembers->Items())
            member->UsageTarget->Usage.Clear();
        // The build candidates count turns too; a slot they kept would outlive its removal.
        for (const auto& roleEvent : role->RoleEvents->Items()) {
            for (TRoleEventMember* candidate : roleEvent->Members.Items())
                candidate->Usage.Clear();
        }
    }
}

// Usage is counted again from scratch over every slot of every role.
void TRoster::RefreshUsage() {
    DebugLog(QStringLiteral("RefreshUsage"));
    ClearUsage();
    for (TRole* role : Roles->Items()) {
        for (TTimeSlot* slot : role->TimeSlots->Items())
            slot->RefreshUsage();
    }
}

// Does nothing when the document has no dates or no person has a preassignment.
void TRoster::SetPreassignments() {
    if (GetDates().empty())
        return;
    const auto& people = Personnel->Items();
    if (std::none_of(people.begin(), people.end(),
                     [](const TPerson* p) { return p->Preassignment != nullptr; }))
        return;
    // A person is placed through the build records of its memberships: the first pass of a
    // session meets roles that have none yet.
    for (TRole* role : Roles->Items()) {
        if (role->RoleEvents->Count() == 0)
            role->SetRoleMemberTargets();
    }
    for (TPerson* person : people) {
        if (person->Preassignment)
            person->SetPreassignments();
    }
}

// Starts at the period start; only with LookBackDays above 0 does the test hold, and then the
// earliest whole day of any person's XTimeslots wins. Start 200, LookBackDays 7 and a slot at
// 195.5 give 195.
double TRoster::EarliestTimeslot() {
    double result = fStartDate;
    if (result > fStartDate - BuildOptions.LookBackDays) {
        for (TPerson* person : Personnel->Items()) {
            for (TTimeSlot* slot : person->XTimeslots)
                result = std::min(result, std::trunc(slot->SlotDate()));
        }
    }
    return result;
}

// Removes, in this order, the person's associations, memberships and turns, restriction references
// and own preassignment pattern, then the person, then the related-person links; null does
// nothing.
void TRoster::DeletePerson(TPerson* aPerson) {
    if (!aPerson)
        return;
    // Walks backwards so deleting an entry leaves the indices still to visit valid.
    for (int i = Personnel->Constraints->Count() - 1; i >= 0; --i) {
        TAssociation* association = Personnel->Constraints->At(i);
        if (association->Person == aPerson || association->Person2 == aPerson)
            Personnel->Constraints->Delete(i);
    }
    // Memberships and turns point at the person: they go before it does.
    for (TRole* role : Roles->Items())
        role->RemovePerson(aPerson);
    for (const auto& restriction : Restrictions) {
        if (restriction->Group == aPerson)
            restriction->Group = nullptr;
    }
    if (aPerson->Preassignment) {
        TDatePattern* pattern = aPerson->Preassignment;
        aPerson->Preassignment = nullptr;
        Preassignments->DestroyItem(pattern);
    }
    Personnel->DestroyItem(aPerson);
    Personnel->ClearRelatedPersons();
    // The constraint score is reset to 0 after the removal.
    fConstraintScore = 0;
}
