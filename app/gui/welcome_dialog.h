#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QRadioButton;

enum TWelcomeChoice { wcNewWithWizard, wcNewWithoutWizard, wcRecent, wcExisting, wcSample };

// The welcome screen shown at start instead of a file.
class TWelcomeDialog : public QDialog {
    Q_OBJECT
public:
    // programFolder holds the sample file; empty: the folder of the program.
    explicit TWelcomeDialog(QWidget* parent = nullptr, const QString& programFolder = QString());

    TWelcomeChoice Choice() const;
    // The sample roster: "Sample.ros" in the program folder.
    QString SampleFile() const { return fSampleFile; }

    // OK stores "Show this screen on start up" in ShowStartup.
    void accept() override;

private:
    QString fSampleFile;
    QRadioButton* fWizard = nullptr;
    QRadioButton* fNoWizard = nullptr;
    QRadioButton* fRecent = nullptr;
    QRadioButton* fExisting = nullptr;
    QRadioButton* fSample = nullptr;
    QCheckBox* fShowStartup = nullptr;
};
