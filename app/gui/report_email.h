#pragma once

#include <vector>

#include "app/gui/compose_dialog.h"
#include "reports/schedule_reports.h"

class QWidget;
class TfmPrintPreview;
class TPrintPreview;
class TReportParms;
class TReportSelection;
class TRoster;

// A report just built from the report dialog, as its preview's "Email report" sends it.
struct TReportMailing {
    TRoster* Roster = nullptr;
    TReportParms* Definition = nullptr;
    TReportSelection* Selection = nullptr;
    // The report's own PDF.
    QString ReportPdf;
    // What the run wrote per recipient.
    std::vector<TReportCopy> Copies;
};

// The composer's request: the selection's recipients (a role inventory's: each role's contact);
// when the run wrote a copy per recipient each row must carry its own (found by person, else by
// the household or group it was listed under; a role's row the copy of that role), so nobody is
// sent a schedule made for somebody else.
TComposeRequest ReportMailRequest(const TReportMailing& mailing);

// While a scope lives, previews shown through OfferReportEmail get the "Email report" button
// for that report.
class TReportMailingScope {
public:
    explicit TReportMailingScope(TReportMailing mailing);
    ~TReportMailingScope();
    TReportMailingScope(const TReportMailingScope&) = delete;
    TReportMailingScope& operator=(const TReportMailingScope&) = delete;

private:
    TReportMailing fMailing;
    const TReportMailing* fOuter;
};

// Registers the e-mail button on a preview of document, when a report run is being previewed.
void OfferReportEmail(TfmPrintPreview& window, TPrintPreview& document);
