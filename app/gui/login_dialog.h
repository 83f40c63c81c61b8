#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TPerson;
class TRoster;

// The login window shown after a file with security on is loaded: one attempt per showing.
class TLoginDialog : public QDialog {
    Q_OBJECT

public:
    // people, when given, are the persons behind users (same order): they make
    // "Forgot your password?" available.
    TLoginDialog(QWidget* parent, const QStringList& users, int preselected, bool guestEnabled,
                 bool showRetry, const std::vector<TPerson*>& people = {});

    enum TChoice { lcCancel, lcLogin, lcGuest };
    TChoice Choice() const { return fChoice; }
    int SelectedUser() const;
    QString Password() const;

    // "Forgot your password?": mails a reset code to the selected user; true when it went.
    bool RequestReset();
    // The code from that mail and the new password typed twice; true when the password changed.
    bool ResetPassword(const QString& code, const QString& password, const QString& confirm);

private:
    void ForgotClicked();
    void LoginClicked();
    void GuestClicked();

    QComboBox* fUsers = nullptr;
    QLineEdit* fPassword = nullptr;
    QLabel* fRetry = nullptr;
    QPushButton* fLogin = nullptr;
    QPushButton* fGuest = nullptr;
    QPushButton* fCancel = nullptr;
    QPushButton* fForgot = nullptr;
    std::vector<TPerson*> fPeople;
    TChoice fChoice = lcCancel;
};

// The login after a load, asking with TLoginDialog; true when the load may go on.
bool RunLoginDialog(QWidget* parent, TRoster& roster);
