#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "Upload Report": where a report's PDF is published (the report share of the settings) and
// under which name. OK stores the share settings, as the Report page of the options does.
class TfmUploadReport : public QDialog {
    Q_OBJECT
public:
    TfmUploadReport(const QString& reportFile, QWidget* parent = nullptr);

    QString ServerFileName() const;
    void accept() override;

private:
    QCheckBox* fEnabled = nullptr;
    QLineEdit* fServer = nullptr;
    QLineEdit* fUser = nullptr;
    QLineEdit* fPassword = nullptr;
    QLineEdit* fPath = nullptr;
    QLineEdit* fPort = nullptr;
    QLineEdit* fLocalFile = nullptr;
    QLineEdit* fServerFile = nullptr;
};
