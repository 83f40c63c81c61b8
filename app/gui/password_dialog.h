#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The password prompt for enciphered files: OK only while something has been typed.
class TPasswordDialog : public QDialog {
    Q_OBJECT

public:
    // An empty caption gives the product name, an empty label "Enter password:".
    TPasswordDialog(QWidget* parent, const QString& caption, const QString& label);

    QString Password() const;
    void accept() override;

private:
    QLabel* fLabel = nullptr;
    QLineEdit* fPassword = nullptr;
    QPushButton* fOK = nullptr;
};

// The typed password, or nothing when cancelled.
std::optional<QString> AskPasswordDialog(QWidget* parent, const QString& caption,
                                         const QString& label);
