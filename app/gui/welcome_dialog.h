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

    // The sample is opened as a copy in the user's documents folder, so that saving never
    // changes the one beside the program: "Sample.ros", or "Sample (2).ros" and so on when a
    // file of that name is already there (it may hold the user's work). The copy's name, or
    // empty with the reason in error.
    static QString CopySampleToDocuments(const QString& sample, QString* error);

private:
    QString fSampleFile;
    QRadioButton* fWizard = nullptr;
    QRadioButton* fNoWizard = nullptr;
    QRadioButton* fRecent = nullptr;
    QRadioButton* fExisting = nullptr;
    QRadioButton* fSample = nullptr;
    QCheckBox* fShowStartup = nullptr;
};
