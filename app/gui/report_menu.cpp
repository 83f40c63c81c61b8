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
    connect(reminders, &QAction::triggered, this, [this] {
        ShowReminders(this, Roster(), false);
        UpdateDisplay(false, QStringLiteral("Reminders"));
    });
    QAction* queue =
        MakeAction(QStringLiteral("actViewEmailQueue"), QStringLiteral("View Email Queue"), nullptr);
    connect(queue, &QAction::triggered, this, [this] {
        TfmEmailQueue* window = EmailQueue(this);
        window->SetCurrentView(window->CurrentView());
        window->show();
        window->raise();
    });
    QAction* support = MakeAction(QStringLiteral("actEmailTechSupport"),
                                  QStringLiteral("Email Tech-support"), nullptr);
    connect(support, &QAction::triggered, this, [this] { ContactSupport(this, Roster()); });
    reports->addActions({schedules, quick});
    reports->addSeparator();
    reports->addActions({reminders, queue, support});
}
