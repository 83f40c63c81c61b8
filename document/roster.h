#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "document/build_options.h"
#include "document/file_share.h"
#include "domain/date_rec.h"
#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"

class TDatePattern;
class TDatePatternList;
class TReportParms;
class TReportParmsList;
class TCredentials;
class TPersonList;
class TRole;
class TRoleList;
class TActivity;
class TRoleGroup;
class TEventGroup;
class TRestriction;
class TPerson;
class TTimeSlot;
class TRoleOrGroup;

// Which parts of a personal profile a person may view or edit.
using TPPMSettings = std::vector<TProfileManagerProperty>;

// The document: one roster file in memory, owning every collection of the domain model.
class TRoster : public TrvoBase {
    TRVO_CLASS(TRoster)

public:
    // Makes the document current and loads the application settings; the document starts
    // empty but is not cleared (callers load "UNTITLED" or a file).
    TRoster();
    // A copy of another document for an Auto Fill worker, made and used on the worker's own
    // thread (whose document it becomes): it leaves the application settings alone and is
    // filled by LoadLines.
    struct TWorkerCopy {};
    explicit TRoster(TWorkerCopy);
    ~TRoster() override;
    TRoster(const TRoster&) = delete;
    TRoster& operator=(const TRoster&) = delete;

    void Clear();

    // A millisecond counter like the platform's tick count, for LastSaveTicks: it wraps, so
    // only differences of two readings mean anything.
    static int TickCount();

    // Loading and saving.
    bool Load(const QString& fileToLoad, bool importOnly);
    bool SaveInternal(const QString& saveFile, TOpenMode fileMode);
    // The lines SaveInternal would write, kept in memory; FileObject is left as it is.
    QStringList SaveLines();
    // Reads a document from lines SaveLines made, without a file: the document keeps no name,
    // takes no part in file sharing and keeps no lines. False when the lines could not be read
    // whole.
    bool LoadLines(const QStringList& lines);
    bool Changed();
    // The file that saving under saveFile would replace or remove, when another program has
    // written it since this document was read from it or last saved to it (a second window, a
    // scheduled kestrova-cli run); empty when saving loses nothing of theirs.
    QString ChangedOnDisk(const QString& saveFile) const;
    void SetFilename(const QString& value);
    const QString& Filename() const { return fFilename; }
    const QString& XMLTag() const { return fXMLTag; }

    // Period and dates. Changing either end of the period drops the date arrays.
    double StartDate() const { return fStartDate; }
    double EndDate() const { return fEndDate; }
    void SetStartDate(double value);
    void SetEndDate(double value);
    int SchedulePeriodDays() const;
    bool InSchedulingPeriod(double aDate) const;
    bool InPlanningHorizon(double aDate) const;
    bool InVisibleRange(double aDate) const;

    // The columns of the schedule: the events' occurrences, built on first use.
    const TDateArray& GetDates();
    void SetDates(const TDateArray& value);
    int DateCount();
    int DateCountVisible();
    QString DateStrings(bool shortForm);
    // Drops the date list and every pattern's cached dates, so that all are rebuilt.
    void ClearDateArrays();

    bool GetLocked(double aDate) const;
    void SetLocked(double aDate, bool value);
    // The dates locked or unlocked by hand (the start date's own lock is not among them).
    const TDateArray& LockedDates() const { return fLockedDates; }

    bool GetPref(TOptimiseType type) const { return BuildOptions.GetPref(type); }
    void SetPref(TOptimiseType type, bool value) { BuildOptions.SetPref(type, value); }

    // The event of that name; a trailing " (inactive)" is ignored.
    TDatePattern* Pattern(const QString& aName) const;

    QString GetGlobalFilter() const { return fGlobalFilter; }
    // Also stores the application setting.
    void SetGlobalFilter(const QString& value);

    // Adds an expression to FilterHistory, which stays sorted without case-insensitive
    // duplicates.
    void AddFilterHistory(const QString& expression);

    // Web sharing is on and the open file lies in the web share's local mirror folder.
    bool WebFileOpen() const;

    QString SupportEmailFooter() const;

    double ConstraintScore() const { return fConstraintScore; }

private:
    void SaveLayout(TGlobalIO& io);
    void AfterLoad(bool importOnly);
    void GetFileShareStatus();
    void ReadTopLevel(TGlobalIO& io);
    // Reads the document from FileObject, which holds the lines of the file name; damage tells
    // where reading stopped, refused that the user declined a newer version.
    void ReadDocument(const QString& name, bool importOnly, QString& damage, bool& refused);
    void ReadImportLine(TGlobalIO& io);
    bool ReadWebShareLine(TGlobalIO& io);
    bool ConfirmVersion(const QString& fileName, const QString& versionText);
    void BuildDates();
    void ClearCollections();

    QString fXMLTag;
    QString fFilename;
    // The document's file as it stood when last read or written here.
    TFileStamp fDiskStamp;
    bool fChanged = false;
    double fStartDate = 0;
    double fEndDate = 0;
    TDateArray fDates;
    TDateArray fLockedDates;
    double fConstraintScore = 0;

public:
    double LastAssocScore = 0;
    double LastUsage = 0;
    double LastVariation = 0;
    int LastVacantSlots = 0;
    int LastParticipants = 0;
    double LastCosts = 0;
    int Iterations = 0;
    TGlobalIO FileObject;
    std::unique_ptr<TDatePatternList> Patterns;
    std::unique_ptr<TDatePatternList> Absences;
    std::unique_ptr<TDatePatternList> Preassignments;
    std::unique_ptr<TReportParmsList> Reports;
    std::unique_ptr<TPersonList> Personnel;
    std::unique_ptr<TRoleList> Roles;
    std::unique_ptr<TrvoCollectionOf<TActivity>> Activities;
    std::unique_ptr<TrvoCollectionOf<TRoleGroup>> RoleGroups;
    std::unique_ptr<TrvoCollectionOf<TEventGroup>> EventGroups;
    // Global restriction rules: not a collection, stored one element per rule.
    std::vector<std::unique_ptr<TRestriction>> Restrictions;
    // Some global restriction forbids the person in the slot.
    bool Restricted(TPerson* aPerson, TTimeSlot* aTimeSlot);
    // One shared wrapper, renamed on every call: callers must not hold two results at once.
    TRoleOrGroup* RoleOrGroup(const QString& aName);
    TPerson* PersonBeingEdited() const;
    // One line per scheduled role: its members on that date.
    QString MembersOnDate(const TDateRec& aDateRec, TNameFormat aNameFormat);

    // Schedule upkeep.
    void ClearGrid(bool resetOccupants, bool clearAll);
    void ClearUsage();
    void RefreshUsage();
    void SetPreassignments();
    double EarliestTimeslot();
    void DeletePerson(TPerson* aPerson);
    // Fresh candidate lists: for the slot's role only when a slot is given, else for every role;
    // the occupants already placed are then replayed. Both return true.
    bool ResetPMarrays(TTimeSlot* aTimeSlot = nullptr);
    bool ResetPMarraysR(TRole* aRole);
    void SetPersonalTargets();
    void ClearCells(bool before, double aDateTime);
    TBuildOptions BuildOptions;
    bool AutoImport = false;
    bool FirstLineLabels = false;
    QString ImportPeopleFile;
    QString ImportColumns;
    bool AutoCreateHousehold = false;
    bool ImportDeleteOldRecords = true;
    QString UserDefinedFields;
    QString ExportPeopleFile;
    QString ExportColumns;
    QString ExportColumnTitles;
    bool ExportHouseholds = false;
    bool FilePerRole = false;
    bool ExportFirstLineLabels = true;
    int LastSaveTicks = 0;
    int ReminderDays = 0;
    QString OldReminderSubject;
    QStringList OldReminderMsg;
    // The report definition of the reminders, an item of Reports.
    TReportParms* ReminderParms = nullptr;
    bool AutoReminders = false;
    bool SendICSReminders = false;
    QString SavePassword;
    QString OrgTitle;
    double EnforcedBreakHrs = 0;
    QString LastBackupPath;
    double AlwaysTogetherMinBreak = 0;
    double CurrentVersion = 0;
    double OldVersion = 0;
    TFileStatus FileStatus = fsReadWrite;
    QString RWUserID;
    bool AllowFileSharing = false;
    QStringList FilterHistory;
    TPPMSettings PPMCanViewSettings;
    TPPMSettings PPMCanEditSettings;
    QString MainWindowTitle;
    bool Loading = false;
    bool SecurityEnabled = false;
    // The guest rights; none when the file has no guest login.
    std::unique_ptr<TCredentials> DefaultCredentials;

    // The web share lines of the file last loaded. Only the profile manager, which sends a
    // profile back to where it came from, sets ApplyWebShareLines so that they replace the
    // settings: a file from elsewhere must never point this copy's share at another server.
    TWebShare FileWebShare;
    bool FileHasWebShareLines = false;
    bool ApplyWebShareLines = false;

    // "/READONLY" on the command line: every file opens read-only.
    bool ReadOnlySwitch = false;
    // This copy's part in sharing a file with other copies.
    TFileShare FileShare;
    // Why the sharing status could not be written, when it could not; the file is then
    // read-only.
    QString ShareError;

    // Re-reads the sharing status (the main window does so every second); true when this copy
    // has just gained read-write access after being read-only.
    bool RefreshFileShareStatus();
    void PutFileShareStatus();
    void DeleteFileShareStatus();
    bool FileIsShared() const;

    // Auto Fill: statistics of the current schedule and the objective against the best so far
    // (the Last... fields).
    int VacantSlots();
    int Participants();
    double CountCosts();
    double UsageError();
    double Variation();
    // Cached until the schedule changes (InvalidateConstraintScore).
    double GetConstraintScore();
    void InvalidateConstraintScore() { fConstraintScore = 0; }
    // Identifies the schedule: two schedules with the same text are the same.
    QString Snapshot();
    // The same identity as a 64-bit hash, without building the text.
    quint64 SnapshotHash();
    bool Optimised(int AVacantSlots, int AParticipants, double AUsageError, double AAssocScore,
                   double ACosts, double AVariation) const;

private:
    QString fGlobalFilter;
    std::unique_ptr<TRoleOrGroup> fRoleOrGroup;
    QString fLoadingName;
};

// The document of the calling thread; null until one exists. On the program's own threads it is
// the one document; an Auto Fill worker's thread has its own copy of it (TAutoFill).
inline thread_local TRoster* CurrentRoster = nullptr;

// A "[WebShare] " name stands for that file in the web share's local mirror folder.
QString ResolveWebShareName(const QString& name);

// The program's file version, 4.009.
inline const QString kFileVersionText = QStringLiteral("4.009");

// A version text read leniently: only digits are kept, the first point or comma becomes the
// decimal point, and the result is rounded to three decimals ("v4,009" gives 4.009).
double ParseVersion(const QString& text);

// Profile properties as "0;1;2;" and back.
QString PPMSettingsText(const TPPMSettings& settings);
TPPMSettings PPMSettingsFromText(const QString& text);
