#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "document/report_selection.h"
#include "reports/report.h"

class TPerson;
class TRoster;
class TDatePattern;
class TRoleOrGroup;

// Grey of heading and date cells.
inline const QColor kHeadingGrey = QColor(0xCC, 0xCC, 0xCC);

// One copy a run wrote: a recipient's schedule, the master copy, a role's page.
struct TReportCopy {
    // The recipient; null for the master copy and copies without one.
    TPerson* Person = nullptr;
    // What the copy is named after: the recipient's display name, "Master Copy", the role.
    QString Name;
    // The copy's own PDF; empty when it has none (or it could not be written).
    QString PdfFile;
    // What the copy was made for (the recipient, the role, ...): callers that send copies match
    // them by it rather than by Name, which two roles may share.
    const void* Key = nullptr;
};

// How a table's columns share the page: the padding used, whether headings go on two lines,
// the width of the heading column and of every other column, and the indent that centres the
// table.
struct TColumnFit {
    int Padding = 55;
    bool TwoLine = false;
    int HeadingWidth = 0;
    std::vector<int> Widths;
    int Indent = 0;
    bool Scaled = false;
};

// The widest texts of a table, measured with one-line and with two-line headings (index 0 and
// 1): the heading column's and each other column's.
struct TColumnContent {
    int Heading[2] = {0, 0};
    std::vector<std::array<int, 2>> Columns;
};

// Padding first shrinks (55, 53, ... 27), then headings go on two lines, then the table is
// scaled to the page.
TColumnFit FitColumns(const TColumnContent& content, int pageWidth);

// "dd-mmm-yyyy" style titles: the short date, with the time unless it is 00:00 or 23:59.
QString ReportTitleDate(double serial);

// One run of a schedule report from a stored definition, as "OK" of the report dialog and
// kestrova-cli start it: the report document is made from the definition, the generator of
// the kind adds its cells and writes them, once or once per recipient, onto the preview and
// into the PDFs. Progress and the request to stop go through the user interaction.
// Events a definition checks but the roster has switched off are on while a report (or its Word
// document) is made from it, and off again afterwards.
class TEventsEnabled {
public:
    TEventsEnabled(TRoster& roster, const TReportSelection& selection, bool apply);
    ~TEventsEnabled();
    TEventsEnabled(const TEventsEnabled&) = delete;
    TEventsEnabled& operator=(const TEventsEnabled&) = delete;

private:
    TRoster& fRoster;
    std::vector<TDatePattern*> fEnabled;
};

class TScheduleReportRun {
public:
    TScheduleReportRun(TRoster& roster, const TReportParms& definition, TReportSelection& selection,
                       TPrintPreview& preview);
    ~TScheduleReportRun();
    TScheduleReportRun(const TScheduleReportRun&) = delete;
    TScheduleReportRun& operator=(const TScheduleReportRun&) = delete;

    // Empties the transcript, begins the preview document and runs the generator. False when
    // the run was stopped: the preview document is then abandoned. The caller previews the
    // report, or ends the document, when it returns true.
    bool Build();

    TReport& Report() { return *fReport; }
    bool Cancelled() const { return fCancelled; }
    // The copies in the order they were written.
    const std::vector<TReportCopy>& Copies() const { return fCopies; }
    // Files that could not be written, each with its name and the reason.
    const QStringList& Errors() const { return fErrors; }

    // The name (before ".pdf") of the file a copy is written to: the copy's name made safe for
    // a file system and, within the run, distinct from every other copy's and from the
    // report's own PDF (names that differ only by case or by characters a file name cannot
    // hold count as equal). The same copy always gets the same name, so whatever sends the
    // file later finds the one written for that recipient.
    QString CopyFileStub(const void* copyKey, const QString& name);

    // --- the building blocks, public for the generators of other report kinds
    QString DatePrintName(const TDateRec& rec, bool twoLine) const;
    bool PersonIsOnDate(TPerson* person, const TDateRec& rec) const;
    void ScheduleHeader(bool rule, int lastIndent = 0);
    void StandardFooter(bool rule);
    // Prints columns first .. last of the report's Table (column 0 is the heading column).
    bool PrintTable(int firstCol, int lastCol, TPerson* person, TAlignment alignment,
                    int rowsPerPage);
    bool PrintTableChunks(int rowsPerPage, int maxCols, TPerson* person, TAlignment alignment);
    TRoster& Roster() const { return fRoster; }
    const TReportParms& Definition() const { return fDefinition; }
    TReportSelection& Selection() const { return fSelection; }
    // The report dates of the run: the checked events' occurrences in the period.
    const TDateArray& Dates() const { return fDates; }
    // The progress window: its maximum, one step, and whether the user asked to stop.
    void StartProgress(int maximum);
    void Step();
    bool Stopped();
    // Empties the body and the page header for the next copy.
    void NewCopy();
    // Writes the document as it stands: with ownPdf into a PDF named after name (key tells
    // the copy apart), otherwise into the report's own PDF.
    bool WriteCopy(TPerson* person, const QString& name, const void* key, bool ownPdf,
                   bool noClose = false);

private:
    struct TRunProgress;

    void ResetFonts();

    void RecipientLoop();
    bool BuildCopy(TPerson* recipient);
    bool DatesDown(TPerson* recipient, const std::vector<TRoleEntry>& roles);
    bool RolesDown(TPerson* recipient, const std::vector<TRoleEntry>& roles);
    void ContactList();
    bool Calendar(TPerson* recipient);
    void EventPerPage();
    void RolePerPage();
    void Matrix();

    std::vector<TRoleEntry> CopyRoles(TPerson* recipient) const;
    bool AnyDayWithSeveralDates() const;

    TRoster& fRoster;
    const TReportParms& fDefinition;
    TReportSelection& fSelection;
    TPrintPreview& fPreview;
    std::unique_ptr<TReport> fReport;
    QString fDateFormat;
    TDateArray fDates;
    QStringList fContacts;
    std::vector<TReportCopy> fCopies;
    QStringList fErrors;
    std::map<const void*, QString> fStubs;
    QStringList fUsedStubs;
    QString fPreviewStub;
    // This run's own folder for its PDFs, so that no other run, in this process or another,
    // writes over them.
    QString fFolder;
    TTempFileHold fFolderHold;
    std::unique_ptr<TRunProgress> fProgress;
    bool fCancelled = false;
};
