#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "document/web_share_controller.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The web share dialog: "Open from web" lists the share's rosters with who holds each, and
// takes the check-out (or a read-only copy) of the chosen one; "Save to web" takes the
// check-out of the name to save under. Result() is then "[WebShare] " and the name.
class TWebShareDialog : public QDialog {
    Q_OBJECT

public:
    enum TMode { wmOpen, wmSave };

    TWebShareDialog(TMode mode, const QString& proposedName, QWidget* parent = nullptr);

    QString Result() const { return fResult; }
    // Open mode: called once a file has been chosen and before its check-out is taken, so that
    // the window can let go of its open file (whose close would otherwise give back a check-out
    // of the same file just taken); false stops there.
    std::function<bool()> BeforeOpen;
    // Lists the share again with the pattern; false when it could not be listed.
    bool Refresh(const QString& pattern = QString());
    int Rows() const;

    void accept() override;

private:
    bool StoreContact();
    const WebShare::TListedFile* Listed(const QString& name) const;

    TMode fMode;
    QString fPattern = QStringLiteral("*.ros");
    QString fResult;
    std::vector<WebShare::TListedFile> fFiles;
    QTableWidget* fGrid;
    QLineEdit* fName;
    QLineEdit* fContact;
    QLineEdit* fPhone;
    QLineEdit* fEmail;
    QRadioButton* fUpdate = nullptr;
    QRadioButton* fReadOnly = nullptr;
    QCheckBox* fOverride = nullptr;
    QPushButton* fRefresh;
};
