#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TRoster;

// The login window shown after a file with security on is loaded: one attempt per showing.
class TLoginDialog : public QDialog {
    Q_OBJECT

public:
    TLoginDialog(QWidget* parent, const QStringList& users, int preselected, bool guestEnabled,
                 bool showRetry);

    enum TChoice { lcCancel, lcLogin, lcGuest };
    TChoice Choice() const { return fChoice; }
    int SelectedUser() const;
    QString Password() const;

private:
    void LoginClicked();
    void GuestClicked();

    QComboBox* fUsers = nullptr;
    QLineEdit* fPassword = nullptr;
    QLabel* fRetry = nullptr;
    QPushButton* fLogin = nullptr;
    QPushButton* fGuest = nullptr;
    QPushButton* fCancel = nullptr;
    TChoice fChoice = lcCancel;
};

// The login after a load, asking with TLoginDialog; true when the load may go on.
bool RunLoginDialog(QWidget* parent, TRoster& roster);
