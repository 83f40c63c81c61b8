/*
 * Progress window for web share work. While it exists it takes over the ProgressForwarder and
 * StopPredicate of the Qt interaction object, so progress reports reach SetMessage and Cancel is
 * seen through the stop predicate. The destructor puts the previous handlers back, so nested
 * windows restore correctly only when destroyed in reverse order of creation.
 */
#include "app/gui/web_share_progress.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "app/gui/qt_interaction.h"
#include "foundation/debug_log.h"

TWebShareProgress::TWebShareProgress(const QString& action, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmFTPProgress"));
    setWindowTitle(ProductName() + QStringLiteral(" WebShare"));
    fAction = new QLabel(action, this);
    fAction->setObjectName(QStringLiteral("lblAction"));
    fMessage = new QLabel(this);
    fMessage->setObjectName(QStringLiteral("lblMessage"));
    fBar = new QProgressBar(this);
    fBar->setRange(0, 100);
    fBar->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setText(QStringLiteral("Cancel"));
    // Cancel does not close the window: it only raises the flag that StopPredicate returns, and
    // the running work decides when to stop.
    connect(cancel, &QPushButton::clicked, this, [this] {
        fCancelled = true;
        fMessage->setText(QStringLiteral("Cancelling..."));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fAction);
    layout->addWidget(fMessage);
    layout->addWidget(fBar);
    layout->addWidget(buttons);
    resize(420, 140);

    if (TQtInteraction* ui = QtInteraction()) {
        fOldForwarder = ui->ProgressForwarder;
        fOldStop = ui->StopPredicate;
        ui->ProgressForwarder = [this](const QString& text, int percent) {
            SetMessage(text, percent);
        };
        ui->StopPredicate = [this] { return fCancelled; };
    }
}

TWebShareProgress::~TWebShareProgress() {
    if (TQtInteraction* ui = QtInteraction()) {
        ui->ProgressForwarder = fOldForwarder;
        ui->StopPredicate = fOldStop;
    }
}

void TWebShareProgress::SetMessage(const QString& text, int percent) {
    // Empty text with a negative percent hides the window. Empty text with a percent keeps the
    // last message and only moves the bar, and any negative percent hides the bar.
    if (text.isEmpty() && percent < 0) {
        hide();
        return;
    }
    DebugLog(QStringLiteral("TfmFTPProgress.SetMessage(") + text + u')');
    if (!text.isEmpty())
        fMessage->setText(text);
    fBar->setVisible(percent >= 0);
    if (percent >= 0)
        fBar->setValue(percent);
    if (!isVisible())
        show();
    // Lets pending paint and other non-input events run so the new text shows while the caller
    // keeps working; mouse and key events stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
