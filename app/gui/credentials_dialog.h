#pragma once

#include <vector>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;
class TCredentials;
class TDatePattern;
class TRole;
class TRoster;

// "User Credentials": the password, the flags and the four check lists of one user.
class TCredentialsDialog : public TrvoForm {
    Q_OBJECT

public:
    TCredentialsDialog(QWidget* parent, TRoster& roster, TCredentials& credentials);

private:
    void SaveClicked();
    // Ticking an editable entry ticks its view entry; unticking a view entry unticks the
    // editable one.
    void EditTicked(QListWidget* view, QListWidgetItem* item);
    void ViewTicked(QListWidget* edit, QListWidgetItem* item);

    TCredentials& fCredentials;
    std::vector<TRole*> fRoles;
    std::vector<TDatePattern*> fEvents;
    QLineEdit* fPassword = nullptr;
    QLineEdit* fRetype = nullptr;
    QCheckBox* fSysAdmin = nullptr;
    QCheckBox* fReadonly = nullptr;
    QCheckBox* fEnabled = nullptr;
    QListWidget* fViewRoles = nullptr;
    QListWidget* fEditRoles = nullptr;
    QListWidget* fViewEvents = nullptr;
    QListWidget* fEditEvents = nullptr;
};

// Shows the dialog; true when the credentials were saved.
bool EditCredentials(QWidget* parent, TRoster& roster, TCredentials& c);
