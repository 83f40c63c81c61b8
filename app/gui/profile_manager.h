#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "document/personal_profile.h"
#include "domain/person.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class TDatePattern;
class TDateSpec;

// The personal profile manager: the person's own side of a profile. It shows the sections the
// roster lets the person see, lets them change the sections they may edit, saves the profile
// back to its file and sends it back through the return account the profile carries.
class TfmProfileManager : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmProfileManager(QWidget* parent = nullptr);
    ~TfmProfileManager() override;

    // Loads the profile; false once the user has been told why.
    bool OpenProfile(const QString& file);
    // Asks for a profile ("Open Kestrova Profile") and loads it; false when none was chosen
    // or it could not be loaded.
    bool AskAndOpen();

    // The start of the program as profile manager: the named profile, or, without one, the
    // one the person picks; false when there is none to show.
    bool Start(const QString& file);

    // "Save": the edits into the profile, the profile to its file.
    bool Save();
    // "Save and Send": saves, then uploads the file under its own name to the return account.
    bool SaveAndSend();

    TOwnProfile& Profile() { return *fProfile; }

    // The file dialog of AskAndOpen (caption, filter); empty when cancelled.
    std::function<QString(const QString&, const QString&)> AskOpenFileName;
    // The rule editor for a new absence rule of a person or a household; true when the rule
    // was accepted.
    std::function<bool(TDatePattern&, TDateSpec&, TPersonType)> RuleEditor;

protected:
    // Edits not saved yet are saved, dropped or kept open, as the person answers.
    void closeEvent(QCloseEvent* event) override;

private:
    struct TContactEdits {
        QGroupBox* Box = nullptr;
        QPlainTextEdit* Address = nullptr;
        QLineEdit* Town = nullptr;
        QLineEdit* State = nullptr;
        QLineEdit* Postcode = nullptr;
        QLineEdit* Phone = nullptr;
        QLineEdit* Mobile = nullptr;
        QLineEdit* Phone2 = nullptr;
        QLineEdit* Mobile2 = nullptr;
        QLineEdit* Email = nullptr;
    };
    struct TAbsenceEdits {
        QGroupBox* Box = nullptr;
        QListWidget* List = nullptr;
        QPushButton* Add = nullptr;
        QPushButton* Delete = nullptr;
    };
    void BuildControls();
    TAbsenceEdits BuildAbsences(const QString& title, const QString& prefix, bool household);
    TContactEdits BuildContacts(const QString& title, const QString& prefix);
    void ShowProfile();
    void ShowContacts(TContactEdits& edits, TPerson* person, bool editable);
    void StoreContacts(const TContactEdits& edits, TPerson& person);
    // The person's absences, or the household's.
    TPerson* AbsenceOwner(bool household) const;
    void ShowAbsences(TAbsenceEdits& edits, TPerson* owner);
    void AddAbsence(bool household);
    void DeleteAbsence(bool household);
    void StoreEdits();
    bool CanView(int section) const;
    bool CanEdit(int section) const;

    std::unique_ptr<TOwnProfile> fProfile;
    // The profile as last loaded or saved, to tell whether there are edits to save.
    QStringList fSavedLines;
    QLabel* fProfileFor = nullptr;
    TContactEdits fContacts;
    TContactEdits fHouseholdContacts;
    TAbsenceEdits fAbsences;
    TAbsenceEdits fHouseholdAbsences;
    QGroupBox* fRoleBox = nullptr;
    QListWidget* fRoles = nullptr;
    QGroupBox* fEventBox = nullptr;
    QListWidget* fEvents = nullptr;
    QGroupBox* fAssociationBox = nullptr;
    QPlainTextEdit* fAssociations = nullptr;
    QGroupBox* fNoteBox = nullptr;
    QPlainTextEdit* fNotes = nullptr;
    QGroupBox* fScheduleBox = nullptr;
    QPlainTextEdit* fSchedule = nullptr;
    QPushButton* fSave = nullptr;
    QPushButton* fSaveAndSend = nullptr;
};
