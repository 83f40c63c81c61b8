#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;

// The web share's progress window ("<product> WebShare"): the running action, its latest
// message and a Cancel button that stops the transfer under way. While it exists it takes the
// program's progress over from the status bar.
class TWebShareProgress : public QDialog {
    Q_OBJECT

public:
    TWebShareProgress(const QString& action, QWidget* parent = nullptr);
    ~TWebShareProgress() override;

    void SetMessage(const QString& text, int percent);
    bool Cancelled() const { return fCancelled; }

private:
    QLabel* fAction;
    QLabel* fMessage;
    QProgressBar* fBar;
    bool fCancelled = false;
    std::function<void(const QString&, int)> fOldForwarder;
    std::function<bool()> fOldStop;
};
