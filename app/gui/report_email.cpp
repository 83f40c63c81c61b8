/*
 * Keeps the report mailing now in scope in one function-local static pointer, so a preview opened
 * during a report run can get an "Email report" button for that run. Scopes nest: each saves the
 * pointer it replaced and puts it back when destroyed. ReportMailRequest turns a mailing into the
 * composer's request.
 */
#include "app/gui/report_email.h"

#include <QFileInfo>

#include "app/gui/print_preview_window.h"
#include "document/report_parms.h"
#include "document/report_selection.h"
#include "document/roster.h"
#include "reports/print_preview.h"

namespace {

// Starts null, so OfferReportEmail does nothing outside any scope.
const TReportMailing*& Current() {
    static const TReportMailing* current = nullptr;
    return current;
}

} // namespace

TComposeRequest ReportMailRequest(const TReportMailing& mailing) {
    TComposeRequest request;
    request.Definition = mailing.Definition;
    request.ReportPdf = mailing.ReportPdf;
    if (mailing.Definition)
        request.Title = mailing.Definition->Name();
    if (mailing.Selection) {
        request.DateFrom = mailing.Selection->DateFrom();
        request.DateTo = mailing.Selection->DateTo();
        request.Rows = ReportRecipients(
            *mailing.Selection, mailing.Definition && mailing.Definition->CopyEmailToGroup);
    }
    std::vector<TOwnCopy> copies;
    for (const TReportCopy& copy : mailing.Copies)
        copies.push_back({copy.Person, copy.PdfFile, copy.Key});
    AttachOwnCopies(request.Rows, copies);
    return request;
}

TReportMailingScope::TReportMailingScope(TReportMailing mailing)
    : fMailing(std::move(mailing)), fOuter(Current()) {
    Current() = &fMailing;
}

TReportMailingScope::~TReportMailingScope() {
    Current() = fOuter;
}

void OfferReportEmail(TfmPrintPreview& window, TPrintPreview& document) {
    const TReportMailing* current = Current();
    if (!current || !current->Roster)
        return;
    // The handler keeps its own copy, so it does not read the scope's storage after the scope
    // ends.
    TReportMailing mailing = *current;
    window.SetEmailHandler([mailing, &document](QWidget* parent) {
        TReportMailing m = mailing;
        m.ReportPdf = document.PDFFile();
        // A PDF path naming no existing file is cleared before the request is built.
        if (!m.ReportPdf.isEmpty() && !QFileInfo(m.ReportPdf).isFile())
            m.ReportPdf.clear();
        ComposeMessage(parent, *m.Roster, ReportMailRequest(m));
    });
}
