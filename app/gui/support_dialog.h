#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class TRoster;

// "Contact Support": a problem report mailed at once through the user's own account to the
// support address of the settings (nothing is built in).
class TfmContactSupport : public QDialog {
    Q_OBJECT
public:
    TfmContactSupport(TRoster& roster, QWidget* parent = nullptr);

    void AddAttachment(const QString& path);
    // Checks the fields, sends, and closes on success; false (window open) otherwise.
    bool Send();

private:
    TRoster& fRoster;
    QLineEdit* fFromName;
    QLineEdit* fFromAddr;
    QLineEdit* fSubject;
    QPlainTextEdit* fDescription;
    QLineEdit* fAttach;
    QCheckBox* fAttachRoster;
};

void ContactSupport(QWidget* parent, TRoster& roster);
