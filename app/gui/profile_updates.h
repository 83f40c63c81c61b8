#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class TMainWindow;
class TRoster;

// The coordinator's side of personal profiles: the returned profiles found in the profile
// folder and on the web share, each compared field by field with the copy written for the
// person and with the roster, applied on request. A returned file goes only once the roster
// holding its changes has been saved.
class TfmProfileUpdates : public QDialog {
    Q_OBJECT
public:
    // saveRoster saves the roster the changes went into; false when it could not.
    TfmProfileUpdates(TRoster& roster, std::function<bool()> saveRoster,
                      QWidget* parent = nullptr);
    ~TfmProfileUpdates() override;

    // "Find Profile Updates": lists the profile folder and, with web sharing, the share.
    void FindProfiles();
    // "Process Selected": applies what the selected profiles changed, saves the roster, then
    // removes each profile that left nothing behind. A profile with conflicts is kept.
    bool ProcessSelected();
    // "Delete Seleted", after the question.
    bool DeleteSelected();
    // Nothing can be applied to a roster that cannot be saved.
    void SetReadOnly(bool readOnly);

    QTableWidget* Files() const { return fFiles; }
    QTableWidget* Comparison() const { return fCompare; }

private:
    struct TListed {
        QString Shown;
        QString LocalPath;
        QString RemoteName; // the share's name; empty for a file of the profile folder
        QDateTime Created;
        QString Status;
        // The return token, once the profile has been read and accepted.
        QString Token;
    };
    void ShowFiles();
    void ShowComparison();
    // The profile's file on this computer; a web share file is downloaded first.
    bool LocalCopy(TListed& listed, QString& error);
    bool RemoveProfile(const TListed& listed, QString& error);
    // Drops the kept copy under the token of a profile that has gone, unless a file still
    // listed holds that token.
    void DropBase(const QString& token);
    std::vector<int> SelectedRows() const;

    TRoster& fRoster;
    std::function<bool()> fSaveRoster;
    std::vector<TListed> fListed;
    QTableWidget* fFiles = nullptr;
    QTableWidget* fCompare = nullptr;
    QLabel* fCompareError = nullptr;
    QPushButton* fProcess = nullptr;
    QPushButton* fDelete = nullptr;
    bool fReadOnly = false;
};

// How "Find Profile Updates" shows its dialog (exec by default); tests replace it.
void SetProfileUpdatesRunner(std::function<void(TfmProfileUpdates&)> runner);

// The profile commands of the People menu, shown with "/DEBUG" or "/BETA": writing the profile
// of the selected person and finding returned profiles.
void AddProfileCommands(TMainWindow& window, QMenu* menu);
// Writes the profile of the selected person, asking where; false once the user has been told
// why not.
bool WriteSelectedProfile(TMainWindow& window);
// The profile folder: where written profiles go and returned ones are looked for.
QString ProfileFolder();
