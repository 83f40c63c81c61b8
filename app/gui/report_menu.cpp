/*
 * Builds the main window's Reports menu: five entries open the modal report dialog for one report
 * family, Quick Report builds without the dialog, and the others open reminders, the e-mail queue
 * or a support message. The menu order comes from the addActions calls, not from the order the
 * actions are made: schedules, quick report, address book, labels, inventory, analysis, a
 * separator, then reminders, queue and support.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/gui/email_queue_window.h"
#include "app/gui/main_window.h"
#include "app/gui/reminders_dialog.h"
#include "app/gui/report_dialog.h"
#include "app/gui/support_dialog.h"

void TMainWindow::CreateReportMenu() {
    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Reports"));
    reports->setObjectName(QStringLiteral("mnuReports"));
    QAction* schedules =
        MakeAction(QStringLiteral("actReportSchedules"), QStringLiteral("&Schedules..."), nullptr);
    connect(schedules, &QAction::triggered, this,
            [this] { ShowReportDialog(this, Roster(), rfSchedules); });
    QAction* quick =
        MakeAction(QStringLiteral("actQuickReport"), QStringLiteral("&Quick Report"), nullptr);
    connect(quick, &QAction::triggered, this, [this] { RunQuickReport(this, Roster()); });
    QAction* reminders =
        MakeAction(QStringLiteral("actSendReminders"), QStringLiteral("Send &Reminders"), nullptr);
    // Once ShowReminders returns, the main window's display is updated with the tag "Reminders".
    connect(reminders, &QAction::triggered, this, [this] {
        ShowReminders(this, Roster(), false);
        UpdateDisplay(false, QStringLiteral("Reminders"));
    });
    QAction* inventory =
        MakeAction(QStringLiteral("actReportInventory"), QStringLiteral("&Inventory..."), nullptr);
    connect(inventory, &QAction::triggered, this,
            [this] { ShowReportDialog(this, Roster(), rfInventory); });
    QAction* analysis =
        MakeAction(QStringLiteral("actReportAnalysis"), QStringLiteral("&Analysis..."), nullptr);
    connect(analysis, &QAction::triggered, this,
            [this] { ShowReportDialog(this, Roster(), rfAnalysis); });
    QAction* addressBook = MakeAction(QStringLiteral("actReportAddressBook"),
                                      QStringLiteral("&Address book..."), nullptr);
    connect(addressBook, &QAction::triggered, this,
            [this] { ShowReportDialog(this, Roster(), rfAddressBook); });
    QAction* labels =
        MakeAction(QStringLiteral("actReportLabels"), QStringLiteral("&Labels..."), nullptr);
    connect(labels, &QAction::triggered, this,
            [this] { ShowReportDialog(this, Roster(), rfLabels); });
    reports->addActions({schedules, quick, addressBook, labels, inventory, analysis});
    QAction* queue =
        MakeAction(QStringLiteral("actViewEmailQueue"), QStringLiteral("View Email Queue"), nullptr);
    connect(queue, &QAction::triggered, this, [this] {
        // The queue window comes from EmailQueue(this); its current view is set to itself again
        // before showing, and raise() brings a window already open to the front.
        TfmEmailQueue* window = EmailQueue(this);
        window->SetCurrentView(window->CurrentView());
        window->show();
        window->raise();
    });
    QAction* support = MakeAction(QStringLiteral("actEmailTechSupport"),
                                  QStringLiteral("Email Tech-support"), nullptr);
    connect(support, &QAction::triggered, this, [this] { ContactSupport(this, Roster()); });
    reports->addSeparator();
    reports->addActions({reminders, queue, support});
}
